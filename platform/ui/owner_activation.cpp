#include "platform/ui/owner_activation.h"

#include <QApplication>

namespace ORV::UI {

OwnerActivation::~OwnerActivation() {
  if (!window_ || !window_->isVisible() || QApplication::activeModalWidget() != nullptr) return;
  // A hidden active window is the modal window itself, made active by the
  // window system only after it had closed (its answer came late, as on a
  // busy machine): it holds the keyboard no more than no window does.
  const QWidget* active = QApplication::activeWindow();
  if (active == nullptr || !active->isVisible()) window_->activateWindow();
}

}  // namespace ORV::UI
