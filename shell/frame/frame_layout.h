#pragma once
// The main window's layout between runs, with one owner: the layout kept at
// the last close is read once, as the window is made. The window takes its
// place (size, position, maximised) at once; the docks' state waits for the
// panes, which are made once the instruments are found, and is given to
// them once, as it was at the size it was kept at and then fitted to the
// window's size. A place the user gave the window meanwhile stays: the kept
// geometry is not applied a second time, and the docks share the new size
// as they would share a resize.
//
// While a file is reviewed its video panes take the camera windows' room:
// the live layout as it stood when the review began is kept here, and
// whatever stores the layout during the review (the close, a settings
// export) stores that one, without changing the window, so that every start
// shows the live panes at the sizes they had. The reset-layout command
// forgets the stored layout. GUI thread.
#include <QByteArray>
#include <functional>

#include "platform/ui/workspace_store.h"

class QMainWindow;

namespace ORV {

class FrameHost;

class FrameLayout {
 public:
  // Reads the layout kept in `host`'s store and gives `window` its place;
  // both outlive this.
  FrameLayout(QMainWindow& window, FrameHost& host);
  FrameLayout(const FrameLayout&) = delete;
  FrameLayout& operator=(const FrameLayout&) = delete;

  // False when no layout was kept from an earlier run (the first start), or
  // the panes refused the one kept.
  bool Restored() const { return restored_; }
  // The panes made take the places they had at the last close; once, and
  // nothing when none was kept.
  void RestorePanes();

  // A review begins: the live layout as it stands, before the review's
  // panes change it.
  void KeepLiveLayout();
  // The layout of a reset during a review is what the close keeps.
  void ForgetLiveLayout() { liveLayout_ = {}; }
  // Stores the layout the next start shows: the window's as it stands or,
  // during a review (`review`), the live one kept when it began, in the
  // window's place as it is now; neither changes the window. A review whose
  // layout was reset has none kept: `layOutLive`, when given (the close),
  // lays the live panes out to be stored; without it (a settings export,
  // which leaves the screen as it is) the stored layout stays forgotten, as
  // the reset left it, and the next start docks every pane at home.
  void Save(bool review, const std::function<void()>& layOutLive = {});
  // Forgets the stored layout: the next start docks every pane at home.
  void Clean();

 private:
  QMainWindow& window_;
  FrameHost& host_;
  // The docks' state read at the start, until the panes take it.
  UI::KeptLayout keptDocks_;
  bool restored_ = false;
  UI::KeptLayout liveLayout_;
};

}  // namespace ORV
