/*
 * Builds a control's creation parameters from a host widget and turns the opaque handles in those
 * parameters and in a created control back into widgets. ControlWindow is the control's widget, a
 * child of the host that posts to the host's message target. ControlSite makes one control through
 * a factory and gives its window a layout when the host has none.
 */
#include "platform/ui/control_host.h"

#include <QVBoxLayout>

#include "core/base/dpi.h"

namespace ORV::UI {

Com::CreateParams ControlCreateParams(QWidget* host, std::int32_t childId,
                                      std::shared_ptr<OS::MessageTarget> parentMessages) {
  Com::CreateParams params;
  params.parent = host;
  params.childId = childId;
  params.parentMessages = std::move(parentMessages);
  params.hostDpi = &QueryDpi;
  return params;
}

// The cast holds only because the parent was stored from a QWidget pointer.
QWidget* ControlParentWidget(const Com::CreateParams& params) { return static_cast<QWidget*>(params.parent); }

QWidget* ControlWidget(const Com::Control& control) { return static_cast<QWidget*>(control.Window()); }

ControlWindow::ControlWindow(const Com::CreateParams& params)
    : QWidget(ControlParentWidget(params)), childId_(params.childId), parentMessages_(params.parentMessages) {
  setObjectName(QStringLiteral("control-%1").arg(childId_));
  show();
}

bool ControlWindow::PostToParent(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM lParam) const {
  // False when there is no message target or the post fails.
  return parentMessages_ && parentMessages_->PostMessage(message, wParam, lParam);
}

Com::HRESULT ControlSite::Create(QWidget* host, std::string_view progId, std::int32_t childId,
                                 std::shared_ptr<OS::MessageTarget> parentMessages,
                                 const Com::ControlFactory& factory) {
  // Drops any earlier control first, so a failed Create leaves the site empty.
  Destroy();
  const Com::HRESULT hr =
      factory.Create(progId, ControlCreateParams(host, childId, std::move(parentMessages)), control_);
  if (Com::Failed(hr)) return hr;
  QWidget* w = widget();
  // A windowless control, or no host, still returns success with nothing placed.
  if (!w || !host) return hr;
  if (!host->layout()) {
    layout_ = new QVBoxLayout(host);
    layout_->setContentsMargins(0, 0, 0, 0);
  }
  // Adds the window only to the layout this site made; a host with its own layout places the
  // window itself.
  if (host->layout() == layout_) layout_->addWidget(w);
  return hr;
}

void ControlSite::Destroy() { control_.reset(); }

}  // namespace ORV::UI
