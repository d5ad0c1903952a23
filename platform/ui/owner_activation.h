#pragma once
// After a modal dialog or message box closes, the window it belonged to
// takes the keyboard again. Desktops that give the focus back by themselves
// make this a no-op; without one (a bare X server, some minimal window
// managers) no window of the program would be active, and the main
// window's keys (Ctrl+S, the function keys' markers) would do nothing until
// the user clicked into it. A modal window that closed before the window
// system made it active (it does so once the window is gone) is no more
// holding the keyboard than no window is.
#include <QPointer>
#include <QWidget>

namespace ORV::UI {

// When no modal window is up: shows the notices held back meanwhile, which
// take the keyboard; else, when no window of the program has it (or a
// hidden one, the window that just closed), gives it to the newest notice
// not answered yet or, without one, to `owner`'s window (null: none).
void ReturnKeyboardTo(QWidget* owner);

class OwnerActivation {
 public:
  // `owner` may be null (nothing is done then).
  explicit OwnerActivation(QWidget* owner) : window_(owner ? owner->window() : nullptr) {}
  ~OwnerActivation();
  OwnerActivation(const OwnerActivation&) = delete;
  OwnerActivation& operator=(const OwnerActivation&) = delete;

 private:
  QPointer<QWidget> window_;
};

}  // namespace ORV::UI
