/*
 * Keeps the trace views' visible time window in step with the position and span edits, the slider,
 * the navigation bar and the video panes. Each change ends in TraceGlue calls (SetTimeSpan,
 * SetTimeRange) that move every registered view, and in host calls that update the controls. The
 * span is shared with the configuration through the traceTimeSpan_ reference, so later position
 * moves use it for the window's end. Zoom In and Expand View push the main view's previous start
 * and whole-second span onto history_, and Zoom Out pops the newest entry back through SetWindow.
 */
#include "shell/glue/time_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/time_text.h"
#include "shell/glue/trace_glue.h"

namespace ORV::Shell {
namespace {

// Whole seconds as the edits show them; a time before the start shows as 0.
std::string SecondsText(double seconds) {
  // The negated test also sends NaN to 0, since every comparison with NaN is false.
  if (!(seconds > 0.0)) return FormatTimeSeconds(0);
  // Larger values are cut to the uint32 maximum before the cast, whose result would otherwise be
  // undefined.
  return FormatTimeSeconds(
      static_cast<std::uint32_t>(std::min(seconds, double(std::numeric_limits<std::uint32_t>::max()))));
}

// Saturates rather than wraps: 5000000000 becomes INT_MAX, and anything below INT_MIN becomes
// INT_MIN.
int ToInt(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Only references are held, so the glue, the host and the configuration's span must outlive this
// object.
TraceTimeWindow::TraceTimeWindow(TraceGlue& glue, TimeWindowHost& host, std::int32_t& traceTimeSpan)
    : glue_(glue), host_(host), traceTimeSpan_(traceTimeSpan) {}

// Span comes first, then start. The negated test refuses NaN as well as spans below 1.
void TraceTimeWindow::SetWindow(double span, double start) {
  if (!(span >= 1.0)) return;
  // Truncates toward zero, so span 12.7 stores 12; huge spans are cut to INT_MAX first so the
  // conversion cannot overflow.
  const int seconds = ToInt(static_cast<std::int64_t>(std::min(span, double(std::numeric_limits<int>::max()))));
  host_.SetEditText(ID_SCALETIME_EDIT_TIME, SecondsText(seconds));
  traceTimeSpan_ = seconds;
  glue_.SetTimeSpan(seconds);
  glue_.SetTimeRange(start, start + span);
  // No source and -1, -1 clear the selection in every view, and the remembered stop of -1 makes
  // Selection().Exists() false.
  glue_.SelectTraceRange(nullptr, -1.0, -1.0);
  host_.SetEditText(ID_TIMESPAN_EDIT, SecondsText(start));
  // Reads back the whole-second position just written, so the final range is that start plus the
  // stored span: start 30.6, span 12.7 shows 0:00:30 and ends as 30..42.
  OnTimePosition();
  host_.SetNavigationSpan(seconds);
  host_.InvalidateStatusBar();
  host_.SetEditText(ID_SCALETIME_EDIT_TIME, SecondsText(seconds));
}

void TraceTimeWindow::OnTimePosition() {
  const std::string text = host_.EditText(ID_TIMESPAN_EDIT);
  const NumberReading reading = ReadNumberBox(text, PositionBox());
  if (!reading.Taken()) {
    host_.RefuseNumber("The position", PositionBox(), text);
    return;
  }
  auto value = static_cast<std::int64_t>(reading.value);
  const std::uint32_t length = host_.RecordedLength();
  // A length of 0 means none is known, so no cap applies; a capped value is written back so the
  // edit matches what is shown.
  if (length != 0 && value > std::int64_t{length}) {
    value = length;
    host_.SetEditText(ID_TIMESPAN_EDIT, SecondsText(double(value)));
  }
  // std::max keeps the clamp's bounds ordered even if maximum is below minimum.
  slider_.position =
      ToInt(std::clamp<std::int64_t>(value, slider_.minimum, std::max(slider_.minimum, slider_.maximum)));
  host_.ShowSlider(slider_);
  // The views take the edit's value, not the clamped slider position.
  const double position = static_cast<double>(value);
  glue_.SetTimeRange(position, position + traceTimeSpan_);
  if (host_.ShowingOpenedExperiment()) {
    host_.ShowVideoAt(position);
    host_.SetNavigationPosition(ToInt(value));
  }
}

void TraceTimeWindow::MoveSlider(OS::WPARAM origin, OS::LPARAM lParam) {
  // Any posted value is taken, but no sum may overflow.
  const std::int64_t delta = ToInt(lParam);
  std::int64_t position = 0;
  // Origin 0 adds to the current position, 1 to the minimum, 2 to the maximum; any other origin
  // leaves 0, which the clamp lifts to the minimum. Position 40, range 0..300, delta -50 at origin
  // 0 gives -10, clamped to 0.
  switch (origin) {
    case 0:
      position = std::int64_t{slider_.position} + delta;
      break;
    case 1:
      position = std::int64_t{slider_.minimum} + delta;
      break;
    case 2:
      position = std::int64_t{slider_.maximum} + delta;
      break;
    default:
      break;
  }
  slider_.position =
      ToInt(std::clamp<std::int64_t>(position, slider_.minimum, std::max(slider_.minimum, slider_.maximum)));
  host_.ShowSlider(slider_);
  // Unlike OnTimePosition, the views here follow the clamped slider position.
  const double at = slider_.position;
  glue_.SetTimeRange(at, at + traceTimeSpan_);
  host_.SetEditText(ID_TIMESPAN_EDIT, SecondsText(at));
  if (host_.ShowingOpenedExperiment()) {
    host_.ShowVideoAt(at);
    host_.SetNavigationPosition(slider_.position);
  }
}

void TraceTimeWindow::OnSpan() {
  // A span below one second would give every view an empty or reversed
  // window and be kept in the settings.
  const std::string text = host_.EditText(ID_SCALETIME_EDIT_TIME);
  const NumberReading reading = ReadNumberBox(text, SpanBox());
  if (!reading.Taken()) {
    host_.RefuseNumber("The time span", SpanBox(), text);
    return;
  }
  auto value = static_cast<std::int64_t>(reading.value);
  const std::uint32_t length = host_.RecordedLength();
  // cut records whether the recording capped the value, so the edit is rewritten only then: length
  // 120 and a typed 0:05:00 give 120, shown as 0:02:00.
  const bool cut = length != 0 && value > std::int64_t{length};
  if (cut) value = length;
  const int seconds = ToInt(value);
  traceTimeSpan_ = seconds;
  glue_.SetTimeSpan(seconds);
  host_.SetNavigationSpan(seconds);
  // The slider's page follows the span.
  slider_.page = seconds;
  host_.ShowSlider(slider_);
  if (cut) host_.SetEditText(ID_SCALETIME_EDIT_TIME, SecondsText(seconds));
}

void TraceTimeWindow::ShowSpan(std::int64_t seconds) {
  // A length that rounds to nothing is shown as it is, so that the span
  // command refuses it rather than reading a wrapped value.
  host_.SetEditText(ID_SCALETIME_EDIT_TIME, seconds < 1 ? std::to_string(seconds) : SecondsText(double(seconds)));
}

bool TraceTimeWindow::MainWindow(double& start, double& span) const {
  const GlueTraceView* main = glue_.MainView();
  if (!main) return false;
  start = main->XStart();
  // Raised to whole seconds: a window of 10.0..22.3 gives span 13.
  span = std::ceil(main->XEnd() - main->XStart());
  return true;
}

bool TraceTimeWindow::CanZoomIn() const {
  double start = 0.0, span = 0.0;
  if (!MainWindow(start, span)) return false;
  // span - 2q is 0.75 span, so zooming in needs a span of at least 4/3 s; as the span is whole, 2
  // is the smallest that passes.
  const double q = span * 0.125;
  return span - 2.0 * q >= 1.0;
}

void TraceTimeWindow::OnZoomIn() {
  double start = 0.0, span = 0.0;
  if (!MainWindow(start, span)) return;
  const double q = span * 0.125;
  if (!(span - 2.0 * q >= 1.0)) return;
  // The current window is pushed before it changes so Zoom Out can restore it; its span is already
  // whole.
  history_.push_back({start, ToInt(static_cast<std::int64_t>(span))});
  // The new window is the middle three quarters: start 0, span 80 gives q 10 and the window
  // 10..70.
  SetWindow(6.0 * q, start + q);
}

void TraceTimeWindow::OnZoomOut() {
  // Entries are popped newest first, so repeated Zoom Outs retrace the zooms and expands in
  // reverse.
  if (history_.empty()) return;
  const ZoomEntry entry = history_.back();
  history_.pop_back();
  SetWindow(entry.span, entry.start);
}

bool TraceTimeWindow::CanExpandView() const {
  const SelectedRange selection = glue_.Selection();
  return glue_.MainView() != nullptr && selection.Exists() && selection.stop - selection.start >= 1.0;
}

void TraceTimeWindow::OnExpandView() {
  double start = 0.0, span = 0.0;
  if (!MainWindow(start, span)) return;
  history_.push_back({start, ToInt(static_cast<std::int64_t>(span))});
  const SelectedRange selection = glue_.Selection();
  // The selection's length is raised to whole seconds: 12.2..15.5 gives span 4 from 12.2.
  if (selection.Exists() && selection.stop > selection.start)
    SetWindow(std::ceil(selection.stop - selection.start), selection.start);
}

// Only shrinks the span: 600 against a 300 s recording becomes 300; an unknown length or a span of
// 0 or less leaves it unchanged. The length is returned either way.
std::uint32_t TraceTimeWindow::FitSpanToRecording() {
  const std::uint32_t length = host_.RecordedLength();
  if (length > 0 && traceTimeSpan_ > 0 && static_cast<std::uint32_t>(traceTimeSpan_) > length) {
    traceTimeSpan_ = static_cast<std::int32_t>(length);
    host_.SetEditText(ID_SCALETIME_EDIT_TIME, SecondsText(traceTimeSpan_));
  }
  return length;
}

void TraceTimeWindow::ResetSlider() {
  const std::uint32_t length = FitSpanToRecording();
  // The fields are minimum, maximum, page, position: 0..length, a page of the span, at 0.
  slider_ = {0, ToInt(length), traceTimeSpan_, 0};
  host_.ShowSlider(slider_);
  glue_.SetTimeRange(0.0, traceTimeSpan_);
  host_.ResetNavigation(0, 0, ToInt(length), traceTimeSpan_);
  host_.InvalidateStatusBar();
}

void TraceTimeWindow::ShowOpenedExperiment() {
  double start = 0.0, span = 0.0;
  if (!MainWindow(start, span)) {
    ResetSlider();
    return;
  }
  // The windows show what the file says; only the slider, the position
  // edit and the navigation follow them.
  const std::uint32_t length = FitSpanToRecording();
  // Negative starts become 0 and starts past the end become the length: -3.5 gives 0, and 400 with
  // length 300 gives 300.
  const int position =
      ToInt(std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(start, 0.0)), 0, std::int64_t{length}));
  slider_ = {0, ToInt(length), traceTimeSpan_, position};
  host_.ShowSlider(slider_);
  host_.SetEditText(ID_TIMESPAN_EDIT, SecondsText(position));
  host_.ResetNavigation(position, 0, ToInt(length), traceTimeSpan_);
  host_.InvalidateStatusBar();
}

bool TraceTimeWindow::HandleMessage(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM lParam) {
  if (message == WM_TIME_POSITION) {
    MoveSlider(wParam, lParam);
    return true;
  }
  if (message == WM_TIME_SPAN) {
    // To the nearest whole second.
    ShowSpan((std::int64_t{ToInt(lParam)} + 500) / 1000);
    // ShowSpan writes the rounded value and OnSpan reads it back, so the message obeys the typed
    // span's refusal and capping: 2499 ms gives 2, 2500 gives 3, and -1499 gives 0, which is
    // refused.
    OnSpan();
    return true;
  }
  return false;
}

}  // namespace ORV::Shell
