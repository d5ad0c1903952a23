/*
 * Fans each view-wide change out to the registered trace views and turns their graph selections
 * into data-sheet rows. views_ keeps registration order, and its first entry is the main view the
 * time window reads. Range and span changes update each view's stored ranges and then push them to
 * its graph through dispatch calls. The export takes each view's statistic through StatisticRow,
 * adds each row to the experiment before the sheet shows it, and names the views that gave no
 * values in one message.
 */
#include "shell/glue/trace_glue.h"

#include <algorithm>

#include "core/base/format_text.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/session_records.h"
#include "graph_control/graph_interface.h"
#include "platform/com/caller.h"
#include "platform/ui/string_ids.h"

namespace ORV::Shell {

namespace Dispid = Graph::Dispid;

TraceGlue::TraceGlue(ExperimentData& experiment, TraceGlueHost& host, std::function<std::string(std::uint32_t)> texts)
    : experiment_(experiment), host_(host), texts_(std::move(texts)) {}

void TraceGlue::RegisterView(GlueTraceView& view) {
  // The search makes a second registration a no-op, so the first registration's place in the order
  // decides the main view.
  if (std::find(views_.begin(), views_.end(), &view) == views_.end()) views_.push_back(&view);
}

void TraceGlue::UnregisterView(GlueTraceView& view) {
  std::erase(views_, &view);
  // Resetting to 0, 0 makes Selection().Exists() false once no view remains.
  if (views_.empty()) selection_ = {};
}

void TraceGlue::SelectTraceRange(const GlueTraceView* source, double start, double stop) {
  selection_ = {start, stop};
  for (GlueTraceView* view : views_) {
    // The source view already shows the user's selection; a null source skips none.
    if (view == source) continue;
    const Com::Dispatcher graph(view->GraphControl());
    if (view->SelectAll())
      graph.Invoke(Dispid::SelectTrace, start, stop);
    else
      graph.Invoke(Dispid::SelectTrace, 0.0, 0.0);
  }
}

void TraceGlue::SetTimeRange(double start, double end) {
  for (GlueTraceView* view : views_) {
    const Com::Dispatcher graph(view->GraphControl());
    // The reference time is the window's start; SetTimeSpan uses it to place a new span.
    view->SetReferenceTime(start);
    view->SetXRange(start, end);
    if (view->AutoRange()) {
      // With the automatic range the graph first gets the X window, then reports the data's min
      // and max in it; that Y range is stored and sent in the final call with flag 0.
      graph.Invoke<bool>(Dispid::SetRange, start, end, -2.0, -2.0, std::int32_t{1});
      double min = 0.0, max = 0.0;
      graph.Invoke(Dispid::GetRangesMinAndMax, &min, &max);
      // A flat trace still gets a Y range the graph can draw.
      if (min == max) max += 0.5;
      // A flat trace at 3 gets Y 3..3.5.
      view->SetYRange(min, max);
    }
    graph.Invoke<bool>(Dispid::SetRange, start, end, view->YMin(), view->YMax(), std::int32_t{0});
  }
}

void TraceGlue::SetTimeSpan(int seconds) {
  for (GlueTraceView* view : views_) {
    view->SetTimeSpan(seconds);
    const double reference = view->ReferenceTime();
    // A reference past the span ends the window there: reference 100, span 30 gives 70..100;
    // otherwise the start stays: start 5, span 30 gives 5..35.
    if (reference > seconds)
      view->SetXRange(reference - seconds, reference);
    else
      view->SetXRange(view->XStart(), view->XStart() + seconds);
    // No Y range is fetched here; the stored one goes out with the view's auto-range flag.
    Com::Dispatcher(view->GraphControl())
        .Invoke<bool>(Dispid::SetRange, view->XStart(), view->XEnd(), view->YMin(), view->YMax(),
                      std::int32_t{view->AutoRange() ? 1 : 0});
  }
}

void TraceGlue::SetLiveTrace(bool on) {
  // Kept so views made later start with it; TraceViewLink's constructor reads it.
  live_ = on;
  for (GlueTraceView* view : views_) view->SetFollowLive(on);
  host_.SetCommandText(ID_TRACE_START_STOP_BUTTON, texts_(on ? UI::kStopLiveTraceString : UI::kStartLiveTraceString));
}

void TraceGlue::RefreshDataView() {
  if (DataSheetRows* sheet = host_.DataSheet()) sheet->Refresh();
}

std::string TraceGlue::CameraName(int camera) const {
  // An opened experiment uses the file's camera names; an index out of range gives an empty name.
  const bool fromFile = experiment_.mode.load() == kModeFile;
  return experiment_.Read([&](const ExperimentContents& c) {
    const std::vector<std::string>& names = fromFile ? c.fileCameraNames : c.cameraNames;
    return camera >= 0 && static_cast<std::size_t>(camera) < names.size() ? names[std::size_t(camera)] : std::string();
  });
}

TraceGlue::Statistic TraceGlue::StatisticRow(GlueTraceView& view, std::int32_t method, CalculationData& row) const {
  const Com::Dispatcher graph(view.GraphControl());
  double start = 0.0, stop = 0.0;
  graph.Invoke(Dispid::GetActiveSelection, &start, &stop);
  const std::int32_t kind = view.TraceKind();
  const int camera = view.CameraIndex();
  // A trace without a zone is stored with zone -1 ("none"); a camera trace
  // that follows no zone has nothing to measure.
  const int zone = view.FollowsZone() ? view.ZoneOfCamera(camera) : -1;
  // A selection start of 0 or less, or NaN, counts as no selection and the view is not asked.
  if (!(start > 0.0) || kind == kTraceNone) return Statistic::kNotAsked;
  // A zone of 0 here is a camera trace following no zone, reported as having no values so the user
  // hears of it.
  if (IsVesselTraceKind(kind) && zone == 0) return Statistic::kNoValues;

  const double value = graph.Invoke<double>(Dispid::CalculateAnalysisValue, static_cast<std::int16_t>(method));
  const std::int32_t points = graph.Invoke<std::int32_t>(Dispid::GetNumberOfCalculatedAnalysisPoints);
  const double sd = graph.Invoke<double>(Dispid::GetStandardDeviationOfCalculatedAnalysisPoints);
  const double se = graph.Invoke<double>(Dispid::GetStandardErrorOfCalculatedAnalysisPoints);
  // A statistic over no points failed: its value is no measurement, and the
  // count, SD and SE may be left from an earlier one.
  if (points == 0) return Statistic::kNoValues;

  // The marker at the selection's stop for this camera; with several cameras it becomes "name:
  // marker".
  std::string comment = experiment_.FindMarkerText(stop, static_cast<std::uint32_t>(camera));
  if (experiment_.CameraCount() > 1) comment = CameraName(camera) + ": " + comment;

  // Reset so nothing of the caller's row survives.
  row = CalculationData{};
  row.kind = method;
  row.traceKind = kind;
  // A custom trace by the identity the experiment holds the view's trace
  // under, which names it whatever the user's scripts hold under the view's
  // number by then.
  if (IsCustomTraceId(kind)) {
    const std::int32_t held = experiment_.IdentityOf(kind, view.CustomDefinition());
    // A negative identity means none is held, and the view's own kind stays.
    if (held >= 0) row.traceKind = held;
  }
  row.zone = zone;
  row.value = value;
  row.selectionEnd = stop;
  row.selectionStart = start;
  row.group = CalculationData::kGroupHead;
  row.comment = CutCalculationComment(comment);
  row.count = points;
  row.sd = sd;
  row.standardError = se;
  return Statistic::kRow;
}

void TraceGlue::ExportToDataSheet(std::int32_t method) {
  DataSheetRows* sheet = host_.DataSheet();
  // A newly opened sheet is filled with the session's calculations before new rows are added; if
  // none can be made, nothing is exported.
  if (!sheet) {
    sheet = host_.OpenDataSheet();
    if (!sheet) return;
    sheet->Refresh();
  }
  if (method == CalculationData::kVideoMeasurement) {
    // This method reads no views: each row taken from the data pad goes to the session, then the
    // sheet.
    for (const CalculationData& row : experiment_.DataPad().TakeRows()) {
      experiment_.AddCalculationData(row);
      sheet->AddMeasurementRow(row);
    }
    return;
  }
  std::string leftOut;
  for (GlueTraceView* view : views_) {
    CalculationData row;
    switch (StatisticRow(*view, method, row)) {
      case Statistic::kRow:
        // Added to the session first, since the sheet shows only records the session already
        // holds.
        experiment_.AddCalculationData(row);
        sheet->AddMeasurementRow(row);
        break;
      case Statistic::kNoValues:
        // Titles are quoted and joined by commas: "A", "B".
        leftOut += (leftOut.empty() ? "\"" : ", \"") + view->Title() + "\"";
        break;
      case Statistic::kNotAsked:
        break;
    }
  }
  // Views with no trace or no selection are never named.
  if (!leftOut.empty()) host_.Tell(FormatText(texts_(UI::kDataSheetLeftOutString), {leftOut}));
}

}  // namespace ORV::Shell
