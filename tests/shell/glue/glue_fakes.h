/*
 * Tests drive the glue through these fakes by setting their public fields beforehand and reading
 * what they recorded afterwards. A FakeView owns a FakeGraph and hands it out as its graph
 * control; the graph logs each dispatch call as a Call and answers the range, selection and
 * statistic members from its own fields. FakeGlueHost reaches its FakeSheet only once opened, Text
 * supplies the glue's strings, and FakeTimeHost keeps the last edit texts, slider and navigation
 * values and every refusal.
 */
#pragma once
// Fakes around the trace glue: a graph that records every dispatch call and
// answers the selection and statistic queries, trace views with plain
// fields, a data sheet that records its rows, and the frame's hosts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/experiment/session_records.h"
#include "graph_control/graph_interface.h"
#include "platform/ui/string_ids.h"
#include "shell/glue/time_window.h"
#include "shell/glue/trace_glue.h"

namespace ORV::Shell::Test {

// One dispatch call: the member and its numeric arguments (by-reference
// arguments are left out).
struct Call {
  Com::DISPID id;
  std::vector<double> args;
  // The defaulted equality lets tests compare expected calls with EXPECT_EQ, and the stream
  // operator below makes gtest print a failing Call as its member id and arguments.
  bool operator==(const Call&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << c.id << "(";
  for (double a : c.args) os << a << " ";
  return os << ")";
}

class FakeGraph final : public Com::IDispatch {
 public:
  // Each variant holding a double, a 32-bit or a 16-bit integer adds its value to the Call in
  // argument order; any other variant, such as a pointer, adds nothing. The call is logged before
  // the switch, so members the fake does not answer are still recorded, and every call returns
  // S_OK.
  Com::HRESULT Invoke(Com::DISPID id, unsigned, std::span<const Com::Variant> args, Com::Variant* result) override {
    Call call{id, {}};
    for (const Com::Variant& a : args) {
      if (a.Holds<double>()) call.args.push_back(a.Get<double>());
      if (a.Holds<std::int32_t>()) call.args.push_back(a.Get<std::int32_t>());
      if (a.Holds<std::int16_t>()) call.args.push_back(a.Get<std::int16_t>());
    }
    calls.push_back(call);
    Com::Variant out;
    switch (id) {
      case Graph::Dispid::SetRange:
        out = Com::Variant(true);
        break;
      // Needs at least two arguments whose first two hold double pointers; dataMin and dataMax are
      // written through them and the result stays an empty Variant.
      case Graph::Dispid::GetRangesMinAndMax:
        *args[0].Get<double*>() = dataMin;
        *args[1].Get<double*>() = dataMax;
        break;
      // Reports selStart and selStop the same way; both are 0 unless a test sets them.
      case Graph::Dispid::GetActiveSelection:
        *args[0].Get<double*>() = selStart;
        *args[1].Get<double*>() = selStop;
        break;
      case Graph::Dispid::CalculateAnalysisValue:
        out = Com::Variant(value);
        break;
      case Graph::Dispid::GetNumberOfCalculatedAnalysisPoints:
        out = Com::Variant(points);
        break;
      case Graph::Dispid::GetStandardDeviationOfCalculatedAnalysisPoints:
        out = Com::Variant(sd);
        break;
      case Graph::Dispid::GetStandardErrorOfCalculatedAnalysisPoints:
        out = Com::Variant(se);
        break;
      default:
        break;
    }
    // A null result is allowed; members not matched above hand back a default Variant.
    if (result) *result = out;
    return Com::S_OK;
  }

  std::vector<Call> calls;
  // The range the graph reports for its data, 2 to 8 unless a test sets other values.
  double dataMin = 2.0, dataMax = 8.0;
  double selStart = 0.0, selStop = 0.0;
  double value = 0.0;
  std::int32_t points = 0;
  double sd = 0.0, se = 0.0;
};

class FakeView final : public GlueTraceView {
 public:
  explicit FakeView(bool withGraph = true) : hasGraph(withGraph) {}
  // Constructing with withGraph false gives a view whose graph control is null, while the
  // FakeGraph member still exists.
  Com::IDispatch* GraphControl() override { return hasGraph ? &graph : nullptr; }
  std::int32_t TraceKind() const override { return kind; }
  int CameraIndex() const override { return camera; }
  // Only the view's own camera has a zone; any other camera index gets 0.
  int ZoneOfCamera(int c) const override { return c == camera ? zone : 0; }
  int TimeSpan() const override { return span; }
  void SetTimeSpan(int seconds) override { span = seconds; }
  double ReferenceTime() const override { return reference; }
  void SetReferenceTime(double s) override { reference = s; }
  double XStart() const override { return xStart; }
  double XEnd() const override { return xEnd; }
  void SetXRange(double s, double e) override { xStart = s, xEnd = e; }
  double YMin() const override { return yMin; }
  double YMax() const override { return yMax; }
  void SetYRange(double lo, double hi) override { yMin = lo, yMax = hi; }
  bool AutoRange() const override { return autoRange; }
  void SetFollowLive(bool on) override { followLive = on; }
  bool SelectAll() const override { return selectAll; }
  // True for a camera-driven trace or a kind from 1 to 10, so the default kind 5 follows a zone.
  bool FollowsZone() const override { return cameraDriven || (kind >= 1 && kind <= 10); }
  // Counts a marker only while collecting and returns whether one was taken.
  bool AskMarkerAtClockTime() override {
    if (collecting) ++clockMarkers;
    return collecting;
  }
  std::string Title() const override { return title; }

  FakeGraph graph;
  bool hasGraph;
  std::int32_t kind = 5;
  int camera = 0;
  int zone = 1;
  int span = 60;
  double reference = 0.0;
  double xStart = 0.0, xEnd = 60.0;
  double yMin = -1.0, yMax = 1.0;
  bool autoRange = false;
  bool followLive = false;
  bool selectAll = false;
  std::string title = "Zone 1:Outer Diameter";
  bool cameraDriven = false;  // a custom trace that follows a zone
  bool collecting = false;    // the record collects: "Add" takes the clock's time
  int clockMarkers = 0;
};

class FakeSheet final : public DataSheetRows {
 public:
  void AddMeasurementRow(const CalculationData& record) override { rows.push_back(record); }
  void Refresh() override { ++refreshes; }
  std::vector<CalculationData> rows;
  int refreshes = 0;
};

class FakeGlueHost final : public TraceGlueHost {
 public:
  // The sheet is reachable only once open is set, directly or through OpenDataSheet.
  DataSheetRows* DataSheet() override { return open ? &sheet : nullptr; }
  // Each attempt is counted; setting canOpen to false makes the attempt fail and return null.
  DataSheetRows* OpenDataSheet() override {
    ++opens;
    open = canOpen;
    return DataSheet();
  }
  // Keeps the last text per command id and always reports success.
  bool SetCommandText(std::uint32_t id, const std::string& text) override {
    texts[id] = text;
    return true;
  }
  void Tell(const std::string& text) override { told.push_back(text); }
  FakeSheet sheet;
  std::vector<std::string> told;
  bool open = false;
  bool canOpen = true;
  int opens = 0;
  std::map<std::uint32_t, std::string> texts;
};

// The string lookup handed to TraceGlue: only three ids have texts, and any other yields an empty
// string.
inline std::string Text(std::uint32_t id) {
  switch (id) {
    case UI::kStartLiveTraceString:
      return "Start Live Trace";
    case UI::kStopLiveTraceString:
      return "Stop Live Trace";
    case UI::kDataSheetLeftOutString:
      return "No row for %s.";
    default:
      return "";
  }
}

class FakeTimeHost final : public TimeWindowHost {
 public:
  // Uses find, so reading an id that was never set returns an empty string without adding it to
  // edits.
  std::string EditText(std::uint32_t id) const override {
    const auto it = edits.find(id);
    return it == edits.end() ? std::string() : it->second;
  }
  void SetEditText(std::uint32_t id, const std::string& text) override { edits[id] = text; }
  void ShowSlider(const TimeSlider& s) override { slider = s; }
  std::uint32_t RecordedLength() const override { return length; }
  bool ShowingOpenedExperiment() const override { return opened; }
  void ShowVideoAt(double seconds) override { videoAt.push_back(seconds); }
  void SetNavigationPosition(int s) override { navPosition = s; }
  void SetNavigationSpan(int s) override { navSpan = s; }
  void ResetNavigation(int position, int start, int len, int span) override {
    navPosition = position, navStart = start, navLength = len, navSpan = span;
  }
  void InvalidateStatusBar() override { ++statusInvalidated; }
  // Stores the box's minimum only for a time box and -1 otherwise, so one record lets a test check
  // both the form and the least value.
  void RefuseNumber(const std::string& name, const NumberBox& box, const std::string& typed) override {
    refusals.push_back({name, box.form == NumberBox::Form::Time ? box.minimum : -1.0, typed});
  }

  std::map<std::uint32_t, std::string> edits;
  TimeSlider slider;
  std::uint32_t length = 0;
  bool opened = false;
  std::vector<double> videoAt;
  // All start at -1 so a test can tell a value never set from a real position or span.
  int navPosition = -1, navSpan = -1, navStart = -1, navLength = -1;
  int statusInvalidated = 0;
  struct Refusal {
    std::string name;
    double least = 0.0;  // the time box's least value
    std::string typed;
    bool operator==(const Refusal&) const = default;
  };
  std::vector<Refusal> refusals;
};

}  // namespace ORV::Shell::Test
