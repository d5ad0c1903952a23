/*
 * Adapts the working frame to the callbacks that the ribbon time-window host calls, builds that
 * host and the trace time window on it, and registers the time-window commands. The lambdas keep a
 * reference to the frame, which must outlive this object. Every navigation change reads the bar's
 * range, edits one part of it, sets it back, and redraws the status bar.
 */
#include "shell/frame/frame_time_window.h"

#include "core/base/configuration.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_window.h"
#include "shell/frame/status_elements.h"
#include "shell/frame/working_frame.h"

namespace ORV {
namespace {

// The navigation bar with one part of its range changed, redrawn.
template <typename Change>
void ChangeNavigation(WorkingFrame& frame, Change change) {
  // Without a navigation bar the change is dropped, and the status bar is not redrawn either.
  CNavigationControllerBar* bar = frame.NavigationBar();
  if (!bar) return;
  NavigationRange range = bar->Range();
  change(range);
  bar->SetRange(range);
  if (UI::RibbonStatusBar* status = frame.StatusBar()) status->update();
}

Shell::TimeWindowFrameParts FrameParts(WorkingFrame& frame) {
  Shell::TimeWindowFrameParts parts;
  parts.showVideoAt = [&frame](double seconds) { frame.ShowVideoAt(seconds); };
  parts.setNavigationPosition = [&frame](int seconds) {
    ChangeNavigation(frame, [seconds](NavigationRange& r) { r.position = seconds; });
  };
  parts.setNavigationSpan = [&frame](int seconds) {
    ChangeNavigation(frame, [seconds](NavigationRange& r) { r.windowLength = static_cast<std::uint32_t>(seconds); });
  };
  parts.resetNavigation = [&frame](int position, int start, int length, int span) {
    ChangeNavigation(frame, [=](NavigationRange& r) {
      // A negative span is stored as 0: position 30, start 0, length 600 and span -5 give the
      // range 0 to 600 at 30 with a window of 0.
      r = NavigationRange{start, start + length, position, static_cast<std::uint32_t>(span < 0 ? 0 : span)};
    });
  };
  parts.invalidateStatusBar = [&frame] {
    if (UI::RibbonStatusBar* status = frame.StatusBar()) status->update();
  };
  return parts;
}

}  // namespace

// host_ is declared before window_, so it is built first; window_ is given host_ and needs it to
// exist.
FrameTimeWindow::FrameTimeWindow(WorkingFrame& work, Shell::TraceGlue& glue, ExperimentData& experiment,
                                 Configuration& configuration)
    : host_(work.Window().Ribbon().Model(), experiment, &work.Window().Widget(), FrameParts(work)),
      window_(glue, host_, configuration.TraceTimeSpan) {
  Shell::RegisterTimeWindowCommands(work.Window().Router(), work.Window().Ribbon().Model(), window_, glue, experiment);
}

}  // namespace ORV
