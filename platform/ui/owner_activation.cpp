#include "platform/ui/owner_activation.h"

#include <QApplication>

namespace ORV::UI {

void ReturnKeyboardTo(QWidget* owner) {
  QWidget* window = owner ? owner->window() : nullptr;
  if (!window || !window->isVisible() || QApplication::activeModalWidget() != nullptr) return;
  // A hidden active window is the modal window itself, made active by the
  // window system only after it had closed (its answer came late, as on a
  // busy machine), or a notice just answered: it holds the keyboard no more
  // than no window does.
  const QWidget* active = QApplication::activeWindow();
  if (active == nullptr || !active->isVisible()) window->activateWindow();
}

OwnerActivation::~OwnerActivation() { ReturnKeyboardTo(window_); }

}  // namespace ORV::UI
