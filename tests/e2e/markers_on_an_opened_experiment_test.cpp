// A marker added while an experiment read from its file is shown, on the
// whole program, lands inside the experiment, whichever command adds it: a
// function key at the end of its record, the same in the program that
// recorded the file and in one started afresh to open it; Home > Add and a
// double click on a trace window's graph at the time they name, or at the
// record's end for a time past it; Save As keeps them there.
#include <QPoint>
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/base/trace_kinds.h"
#include "platform/ui/ribbon_bar.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_markers.h"
#include "shell/frame_plan.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

const std::string kKeyText = "Reviewed";

// F3 on the experiment the program shows, then Save As under `stem`.
void MarkWithF3AndSaveAs(ProgramRig& rig, const std::string& stem) {
  ASSERT_EQ(rig.Experiment().mode.load(), kModeFile);
  rig.Settings().HotKeys[2] = kKeyText;
  rig.Frame().AtWork()->UpdateMarkerButtons();
  const std::size_t markers = rig.Experiment().MarkerCount();
  rig.Frame().SendMessage(WM_HOTKEY, IDHOT_F1 + 2, 0);
  ASSERT_EQ(rig.Experiment().MarkerCount(), markers + 2) << "one marker per camera";
  rig.dialogs.Answer(stem);
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileSaveAs));
}

// The times of the file's markers of the key, one per camera.
std::vector<std::uint32_t> KeyMarkerTimes(const ORV::Test::SavedExperiment& saved) {
  std::vector<std::uint32_t> times;
  for (const auto& [time, text, camera] : saved.markers)
    if (text == kKeyText) times.push_back(time);
  return times;
}

TEST(MarkersOnAnOpenedExperiment, AKeyMarksTheEndOfTheRecordWhicheverProgramOpenedIt) {
  ORV::Test::TempDir work;
  const std::string recorded = work / "recorded";
  std::uint32_t start = 0, end = 0;
  std::vector<std::uint32_t> byTheRecorder, byAFreshProgram;
  {
    // The program that recorded the experiment opens it again, a second of
    // its cameras' pictures after the stop.
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    rig.CaptureAndDrawZones();
    rig.StartCollection();
    ASSERT_TRUE(RecordMorePressures(rig.Experiment(), 10));
    rig.StopCollection();
    ASSERT_TRUE(RunOnForFrames(rig.Frame()));
    rig.SaveAsAndOpen(recorded);
    MarkWithF3AndSaveAs(rig, work / "by the recorder");
    const ORV::Test::SavedExperiment original = ORV::Test::ReadSavedExperiment(recorded + ".tvx", rig.Settings());
    ASSERT_EQ(original.result, 1);
    ASSERT_FALSE(original.pressure.empty());
    start = original.startTick;
    end = original.lastSampleTime;
    // The record's end: its newest sample of any kind.
    std::uint32_t newest = original.pressure.back().time;
    const auto take = [&](const auto& list) {
      if (!list.empty() && static_cast<std::int32_t>(list.back().time - newest) > 0) newest = list.back().time;
    };
    take(original.flow);
    for (const auto& zones : original.zones) take(zones);
    for (const auto& microscope : original.microscope) take(microscope);
    EXPECT_EQ(end, newest) << "the record ends with its newest sample";
    byTheRecorder = KeyMarkerTimes(ORV::Test::ReadSavedExperiment(work / "by the recorder.tvx", rig.Settings()));
  }
  {
    // A program started afresh opens it.
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    rig.dialogs.Answer(recorded + ".tvx");
    ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileOpen));
    MarkWithF3AndSaveAs(rig, work / "by a fresh program");
    byAFreshProgram = KeyMarkerTimes(ORV::Test::ReadSavedExperiment(work / "by a fresh program.tvx", rig.Settings()));
  }

  const double length = static_cast<std::int32_t>(end - start) / 1000.0;
  for (const auto& [who, times] :
       {std::pair{"the recorder", byTheRecorder}, std::pair{"a fresh program", byAFreshProgram}}) {
    SCOPED_TRACE(who);
    ASSERT_EQ(times.size(), 2u) << "one marker per camera, kept by Save As";
    for (const std::uint32_t time : times) {
      EXPECT_EQ(time, end) << "at " << static_cast<std::int32_t>(time - start) / 1000.0 << " s of a " << length
                           << "-s record";
    }
  }
}

// The newest marker of `text` in the record; the default marker when none.
MarkerData2 NewestMarker(ExperimentData& experiment, const std::string& text) {
  MarkerData2 newest;
  for (const MarkerData2& m : Markers(experiment))
    if (m.text == text) newest = m;
  return newest;
}

// An experiment of about eight seconds opened from its file, whose diameter
// window shows twenty seconds: Home > Add (with a range of the window
// selected) marks the record's end, not the graph's right edge; a double
// click on the graph past the record's end marks its end too, and one inside
// it the time clicked. Save As keeps them inside.
TEST(MarkersOnAnOpenedExperiment, AddAndADoubleClickMarkInsideTheRecord) {
  ORV::Test::TempDir work;
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  rig.CaptureAndDrawZones();
  ASSERT_EQ(OpenTraceViews(rig.Frame(), {kTraceVesselDiameter}).size(), 1u);
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::uint32_t> t = PressureTimes(experiment);
    return !t.empty() && static_cast<std::int32_t>(t.back() - experiment.startTick.load()) > 8000;
  }));
  rig.StopCollection();
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "recorded"));
  const std::uint32_t start = experiment.startTick.load(), end = experiment.lastSampleTime.load();
  const double length = static_cast<std::int32_t>(end - start) / 1000.0;
  Views::TraceViewWindow* diameter = nullptr;
  for (Views::TraceViewWindow* window : TraceWindows(rig.Frame()))
    if (window->View().TraceCode() == kTraceVesselDiameter) diameter = window;
  ASSERT_NE(diameter, nullptr) << "the file reopens the diameter window";
  Views::TraceViewWindow& window = *diameter;
  ASSERT_TRUE(ShowTraceWindow(rig.Frame(), window));
  // View > Position at the record's middle: the window shows past its end.
  auto* position = rig.Frame().Ribbon()->FindByID<UI::RibbonEdit>(ID_TIMESPAN_EDIT);
  ASSERT_NE(position, nullptr);
  position->SetEditText(std::to_string(static_cast<int>(length / 2)));
  rig.Router().UpdateIdle();
  ASSERT_TRUE(rig.Router().Execute(ID_TIMESPAN_EDIT));
  ASSERT_TRUE(RunUntilIdle());
  const TraceWindowState shown = window.View().State();
  ASSERT_GT(shown.visibleEnd, length + 3.5) << "the window shows past the record's end";

  // Home > Add, a range selected; the marker's text is typed in.
  const std::size_t before = rig.answers.markerTexts;
  window.View().SelectRange(1.0, 3.0);
  window.View().OnGraphSelectTrace(1.0, 3.0);
  rig.Router().UpdateIdle();
  ASSERT_TRUE(rig.Router().Execute(IDC_ADD_MARKER_BUTTON));
  ASSERT_TRUE(WaitFor([&] { return static_cast<std::size_t>(rig.answers.markerTexts) == before + 1; }));
  ASSERT_TRUE(RunUntilIdle());
  const MarkerData2 added = NewestMarker(experiment, "Added");
  ASSERT_FALSE(added.text.empty()) << "Add marked the experiment";
  EXPECT_EQ(added.time, end) << "Add marked " << static_cast<std::int32_t>(added.time - start) / 1000.0 << " s of a "
                             << length << "-s record";

  // Double clicks on the graph: past the end, and a second and a half into
  // what the window shows.
  rig.answers.SetMarkerText("Clicked past");
  const GraphPlaces places(window);
  ASSERT_TRUE(places.Valid());
  QWidget& graph = *window.GraphWidget();
  const int row = graph.height() / 2;
  ORV::Test::MouseDClick(graph, Qt::LeftButton, Qt::NoModifier, QPoint(places.Of(length + 2.5, 0.0).x(), row));
  ASSERT_TRUE(WaitFor([&] { return !NewestMarker(experiment, "Clicked past").text.empty(); }));
  const MarkerData2 past = NewestMarker(experiment, "Clicked past");
  EXPECT_EQ(past.time, end) << "a double click past the end marked "
                            << static_cast<std::int32_t>(past.time - start) / 1000.0 << " s of a " << length
                            << "-s record";
  rig.answers.SetMarkerText("Clicked inside");
  ORV::Test::MouseDClick(graph, Qt::LeftButton, Qt::NoModifier,
                         QPoint(places.Of(shown.visibleStart + 1.5, 0.0).x(), row));
  ASSERT_TRUE(WaitFor([&] { return !NewestMarker(experiment, "Clicked inside").text.empty(); }));
  const MarkerData2 inside = NewestMarker(experiment, "Clicked inside");
  EXPECT_NEAR(static_cast<std::int32_t>(inside.time - start) / 1000.0, shown.visibleStart + 1.5, 0.25)
      << "the time clicked";

  // Save As keeps them where they were put, each with its action.
  rig.dialogs.Answer(work / "marked");
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "marked.tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);
  for (const MarkerData2& put : {added, past, inside}) {
    SCOPED_TRACE(put.text);
    EXPECT_EQ(std::count(saved.markers.begin(), saved.markers.end(), std::make_tuple(put.time, put.text, 0u)), 1);
    EXPECT_EQ(std::count(saved.actions.begin(), saved.actions.end(), std::make_pair(put.time, put.text)), 1);
  }
}

}  // namespace
}  // namespace ORV::E2E
