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
  // During a review the docks are laid out as live work had them. (Laid out
  // live again here, the docks would be saved before the window has placed
  // them, with sizes half the review's, and each start would split the
  // camera windows' row differently.)
  if (review && (liveLayout_.dockState.isEmpty() || !UI::RestoreDocks(window_, liveLayout_))) layOutLive();
  host_.SaveWorkspaceState(UI::LayoutOf(window_));
}

void FrameLayout::Clean() { host_.CleanWorkspaceState(); }

}  // namespace ORV
