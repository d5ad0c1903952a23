#include "platform/ui/owner_activation.h"

#include <QApplication>

#include "platform/ui/message_box.h"

namespace ORV::UI {

void ReturnKeyboardTo(QWidget* owner) {
  if (QApplication::activeModalWidget() != nullptr) return;
  // The notices that came while the modal window was open show now, and
  // take the keyboard.
  if (ShowHeldNotices()) return;
  // A hidden active window is the modal window itself, made active by the
  // window system only after it had closed (its answer came late, as on a
  // busy machine), or a notice just answered: it holds the keyboard no more
  // than no window does.
  const QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active->isVisible()) return;
  // A notice not answered yet has it before the window.
  if (QWidget* notice = OpenNotice()) {
    notice->activateWindow();
    return;
  }
  QWidget* window = owner ? owner->window() : nullptr;
  if (window && window->isVisible()) window->activateWindow();
}

OwnerActivation::~OwnerActivation() { ReturnKeyboardTo(window_); }

}  // namespace ORV::UI
