#include "shell/frame/frame_layout.h"

#include <QMainWindow>

#include "shell/frame/frame_services.h"

namespace ORV {

FrameLayout::FrameLayout(QMainWindow& window, FrameHost& host) : window_(window), host_(host) {
  UI::KeptLayout kept = host_.ReadWorkspaceState();
  keptDocks_ = {std::move(kept.dockState), {}, kept.dockArea};
  restored_ = !keptDocks_.dockState.isEmpty();
  if (restored_ && !kept.geometry.isEmpty()) window_.restoreGeometry(kept.geometry);
}

void FrameLayout::RestorePanes() {
  if (keptDocks_.dockState.isEmpty()) return;
  restored_ = UI::RestoreDocks(window_, keptDocks_);
  keptDocks_ = {};
}

void FrameLayout::KeepLiveLayout() { liveLayout_ = UI::LayoutOf(window_); }

void FrameLayout::Save(bool review, const std::function<void()>& layOutLive) {
  if (review && !liveLayout_.dockState.isEmpty()) {
    // The live panes as they were when the review began, in the window's
    // place as it is now.
    UI::KeptLayout live = liveLayout_;
    live.geometry = window_.saveGeometry();
    host_.SaveWorkspaceState(live);
    return;
  }
  if (review) {
    if (!layOutLive) return;
    // Laid out live again here, the docks are stored before the window has
    // placed them, with sizes half the review's; so this is only for a
    // review whose layout was reset, which had docked every pane at home.
    layOutLive();
  }
  host_.SaveWorkspaceState(UI::LayoutOf(window_));
}

void FrameLayout::Clean() { host_.CleanWorkspaceState(); }

}  // namespace ORV
