/*
 * Connects the trace time window to the ribbon, the experiment record and the frame. The window
 * reads and writes the ribbon's position and span edits and its slider through the host. The host
 * takes the recorded length and the shown mode from the record. Video panes, navigation and the
 * status bar go through optional frame callbacks. `RegisterTimeWindowCommands` binds each ribbon
 * command to a window action and an enable rule.
 */
#include "shell/glue/ui/ribbon_time_window.h"

#include "core/experiment/experiment_data.h"
#include "platform/ui/command_router.h"
#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/ribbon_model.h"
#include "platform/ui/string_table.h"
#include "shell/glue/trace_glue.h"

namespace ORV::Shell {

RibbonTimeWindowHost::RibbonTimeWindowHost(UI::RibbonModel& ribbon, ExperimentData& experiment, QWidget* messageOwner,
                                           TimeWindowFrameParts parts)
    : ribbon_(ribbon), experiment_(experiment), messageOwner_(messageOwner), parts_(std::move(parts)) {}

std::string RibbonTimeWindowHost::EditText(std::uint32_t id) const {
  // An edit that is not on the ribbon reads as empty text.
  const auto* edit = ribbon_.FindByID<UI::RibbonEdit>(id);
  return edit ? edit->GetEditText() : std::string();
}

void RibbonTimeWindowHost::SetEditText(std::uint32_t id, const std::string& text) {
  if (auto* edit = ribbon_.FindByID<UI::RibbonEdit>(id)) edit->SetEditText(text);
}

void RibbonTimeWindowHost::ShowSlider(const TimeSlider& slider) {
  auto* s = ribbon_.FindByID<UI::RibbonSlider>(ID_TIMESPAN_SLIDER);
  // With no slider on the ribbon, nothing is shown and nothing fails.
  if (!s) return;
  s->SetRange(slider.minimum, slider.maximum);
  s->SetPageSize(slider.page);
  s->SetPos(slider.position);
}

std::uint32_t RibbonTimeWindowHost::RecordedLength() const {
  // While a collection runs the stop tick is not set yet: no length.
  const std::uint32_t start = experiment_.startTick.load();
  const std::uint32_t stop = experiment_.stopTick.load();
  // The difference is divided by 1000 and the remainder dropped: start 2000 and stop 65500 give
  // 63. A stop not past the start gives 0.
  return stop > start ? (stop - start) / 1000 : 0;
}

// True only in file mode, so a live or idle experiment counts as not opened.
bool RibbonTimeWindowHost::ShowingOpenedExperiment() const { return experiment_.mode.load() == kModeFile; }

void RibbonTimeWindowHost::ShowVideoAt(double seconds) {
  // Each frame part may be empty, and calling an empty one does nothing. The same holds for the
  // four methods below.
  if (parts_.showVideoAt) parts_.showVideoAt(seconds);
}

void RibbonTimeWindowHost::SetNavigationPosition(int seconds) {
  if (parts_.setNavigationPosition) parts_.setNavigationPosition(seconds);
}

void RibbonTimeWindowHost::SetNavigationSpan(int seconds) {
  if (parts_.setNavigationSpan) parts_.setNavigationSpan(seconds);
}

void RibbonTimeWindowHost::ResetNavigation(int position, int start, int length, int span) {
  if (parts_.resetNavigation) parts_.resetNavigation(position, start, length, span);
}

void RibbonTimeWindowHost::InvalidateStatusBar() {
  if (parts_.invalidateStatusBar) parts_.invalidateStatusBar();
}

void RibbonTimeWindowHost::RefuseNumber(const std::string& name, const NumberBox& box, const std::string& typed) {
  // The typed text goes to the refusal box unchanged, converted to a `QString`.
  UI::ShowNumberRefusal(messageOwner_, name, box, QString::fromStdString(typed));
}

void RegisterTimeWindowCommands(UI::CommandRouter& router, UI::RibbonModel& ribbon, TraceTimeWindow& window,
                                TraceGlue& glue, ExperimentData& experiment) {
  // The two edits say what they take as the user types.
  if (auto* edit = ribbon.FindByID<UI::RibbonEdit>(ID_TIMESPAN_EDIT))
    edit->SetNumberBox(TraceTimeWindow::PositionBox());
  // The span edit gets the window's span box, and the position edit above it gets the position
  // box.
  if (auto* edit = ribbon.FindByID<UI::RibbonEdit>(ID_SCALETIME_EDIT_TIME))
    edit->SetNumberBox(TraceTimeWindow::SpanBox());
  router.OnCommand(ID_TIMESPAN_EDIT, [&window] { window.OnTimePosition(); });
  router.OnUpdate(ID_TIMESPAN_EDIT, [&glue, &ribbon](UI::CmdUI& ui) {
    // The position edit needs a main view and a trace that is not live.
    const bool enabled = glue.MainView() != nullptr && !glue.LiveTrace();
    if (!enabled) {
      // While the edit is disabled, its text is cleared on every update, so it shows no stale
      // position.
      if (auto* edit = ribbon.FindByID<UI::RibbonEdit>(ID_TIMESPAN_EDIT)) edit->SetEditText({});
    }
    ui.Enable(enabled);
  });
  router.OnCommand(ID_TIMESPAN_SLIDER, [&window, &ribbon] {
    if (const auto* s = ribbon.FindByID<UI::RibbonSlider>(ID_TIMESPAN_SLIDER))
      window.MoveSlider(1, OS::LPARAM{s->GetPos()} - window.Slider().minimum);
  });
  router.OnUpdate(ID_TIMESPAN_SLIDER, [&glue, &experiment](UI::CmdUI& ui) {
    // Disabled only when the trace is live while the experiment is not in live mode. A live trace
    // during a live collection keeps the slider usable.
    ui.Enable(!(glue.LiveTrace() && experiment.mode.load() != kModeLive));
  });
  router.OnCommand(ID_SCALETIME_EDIT_TIME, [&window] { window.OnSpan(); });
  // Unlike the position edit, the span edit stays enabled during a live trace.
  router.OnUpdate(ID_SCALETIME_EDIT_TIME, [&glue](UI::CmdUI& ui) { ui.Enable(glue.MainView() != nullptr); });
  router.OnCommand(ID_SCALETIME_BTN_x2, [&window] { window.OnZoomIn(); });
  // Zoom In, Zoom Out and Expand View leave their enable rules to the window itself.
  router.OnUpdate(ID_SCALETIME_BTN_x2, [&window](UI::CmdUI& ui) { ui.Enable(window.CanZoomIn()); });
  router.OnCommand(ID_SCALETIME_BTN_DIVIDE2, [&window] { window.OnZoomOut(); });
  router.OnUpdate(ID_SCALETIME_BTN_DIVIDE2, [&window](UI::CmdUI& ui) { ui.Enable(window.CanZoomOut()); });
  router.OnCommand(ID_EXPAND_VIEW_BUTTON, [&window] { window.OnExpandView(); });
  router.OnUpdate(ID_EXPAND_VIEW_BUTTON, [&window](UI::CmdUI& ui) { ui.Enable(window.CanExpandView()); });
}

}  // namespace ORV::Shell
