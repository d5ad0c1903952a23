/*
 * Adapts a CPelmoraView to the GlueTraceView interface that TraceGlue drives, forwarding most
 * calls straight to the view. The constructor copies the glue's live flag into the view before
 * registering, and the destructor unregisters, so the glue holds the link only while it exists.
 */
#include "shell/glue/trace_view_link.h"

#include <algorithm>

#include "custom_traces/custom_trace_context.h"
#include "views/trace_view.h"

namespace ORV::Shell {

TraceViewLink::TraceViewLink(TraceGlue& glue, Views::CPelmoraView& view, bool selectAll)
    : glue_(glue), view_(view), selectAll_(selectAll) {
  // Set before registering, so a view made while live trace is off starts off.
  view_.SetLive(glue_.LiveTrace());
  glue_.RegisterView(*this);
}

TraceViewLink::~TraceViewLink() { glue_.UnregisterView(*this); }

Com::IDispatch* TraceViewLink::GraphControl() { return view_.Graph().target(); }
std::int32_t TraceViewLink::TraceKind() const { return view_.TraceCode(); }
int TraceViewLink::CameraIndex() const { return view_.CurrentCamera(); }
// A negative zone becomes 0, which StatisticRow treats as following none.
int TraceViewLink::ZoneOfCamera(int camera) const { return std::max(0, view_.SelectedZone(camera)); }
bool TraceViewLink::FollowsZone() const { return view_.IsCameraTrace(); }
bool TraceViewLink::AskMarkerAtClockTime() { return view_.AskMarkerAtClockTime(); }
std::string TraceViewLink::Title() const { return view_.Document().Title(); }

std::shared_ptr<const Traces::CustomTraces> TraceViewLink::CustomDefinition() const {
  const auto& trace = view_.CustomTrace();
  // A view without a custom trace gives null, as for a built-in kind.
  return trace ? trace->GetTrace() : nullptr;
}
int TraceViewLink::TimeSpan() const { return view_.WindowLength(); }
void TraceViewLink::SetTimeSpan(int seconds) { view_.SetWindowLength(seconds); }
double TraceViewLink::XStart() const { return view_.XMin(); }
double TraceViewLink::XEnd() const { return view_.XMax(); }
void TraceViewLink::SetXRange(double start, double end) { view_.SetXRange(start, end); }
double TraceViewLink::YMin() const { return view_.YMin(); }
double TraceViewLink::YMax() const { return view_.YMax(); }
void TraceViewLink::SetYRange(double min, double max) { view_.SetYRange(min, max); }
bool TraceViewLink::AutoRange() const { return view_.AutoRangeNow(); }
void TraceViewLink::SetFollowLive(bool on) {
  // Read before the change so that only a switch from off to on jumps to the newest window.
  const bool was = view_.Live();
  view_.SetLive(on);
  // Switched on, a view that has live data shows the newest window at once
  // rather than with the next sample.
  if (on && !was && view_.CurrentTime() > 0.0) view_.ShowNewestWindow();
}

}  // namespace ORV::Shell
