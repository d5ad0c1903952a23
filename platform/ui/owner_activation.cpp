#include "platform/ui/owner_activation.h"

#include <QApplication>

namespace ORV::UI {

void ReturnKeyboardTo(QWidget* owner) {
  QWidget* window = owner ? owner->window() : nullptr;
  if (!window || !window->isVisible() || QApplication::activeModalWidget() != nullptr) return;
  const QWidget* active = QApplication::activeWindow();
  if (active == nullptr || !active->isVisible()) window->activateWindow();
}

OwnerActivation::~OwnerActivation() { ReturnKeyboardTo(window_); }

}  // namespace ORV::UI
