// A marker moved on a trace window's graph, as the user moves it (pressed
// with Ctrl held, let go at another time), moves whole: its copy on every
// camera and its action, once each, at the new time, and nothing of it stays
// at the old one: in the record, in every camera's window, in the saved file
// and in the file opened again by a program started afresh. With one camera
// and with two; on a collection just stopped and on an experiment opened
// from its file.
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/trace_kinds.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"
#include "views/ui/action_view.h"

namespace ORV::E2E {
namespace {

using namespace FrameCommand;
using Marker = std::tuple<std::uint32_t, std::string, std::uint32_t>;  // time, text, camera

const std::string kKeyText = "Drug A";

std::vector<Marker> Sorted(std::vector<Marker> markers, const std::string& text) {
  std::erase_if(markers, [&](const Marker& m) { return std::get<1>(m) != text; });
  std::sort(markers.begin(), markers.end());
  return markers;
}
std::vector<Marker> RecordMarkers(ExperimentData& experiment, const std::string& text) {
  std::vector<Marker> markers;
  for (const MarkerData2& m : Markers(experiment)) markers.emplace_back(m.time, m.text, m.camera);
  return Sorted(markers, text);
}
std::vector<std::uint32_t> RecordActionTimes(ExperimentData& experiment, const std::string& text) {
  std::vector<std::uint32_t> times;
  for (const ActionData& a : Actions(experiment))
    if (a.text == text) times.push_back(a.time);
  return times;
}
std::vector<std::uint32_t> SavedActionTimes(const ORV::Test::SavedExperiment& saved, const std::string& text) {
  std::vector<std::uint32_t> times;
  for (const auto& [time, actionText] : saved.actions)
    if (actionText == text) times.push_back(time);
  return times;
}
// The marker's copies at `time`, one per camera of `cameras`.
std::vector<Marker> Copies(std::uint32_t time, int cameras) {
  std::vector<Marker> copies;
  for (int c = 0; c < cameras; ++c) copies.emplace_back(time, kKeyText, static_cast<std::uint32_t>(c));
  return copies;
}

// The times (seconds from the start) at which the window draws the marker.
std::vector<double> DrawnAt(Views::TraceViewWindow& window) {
  std::vector<double> times;
  for (const DrawnMarker& m : MarkersDrawn(window))
    if (m.caption == kKeyText) times.push_back(m.x);
  return times;
}

// The action sheet's rows of the marker: their times.
std::vector<std::uint32_t> SheetRowTimes(CMainFrame& frame) {
  std::vector<std::uint32_t> times;
  for (UI::CChildFrame* child : Documents(frame, UI::CChildFrame::kActionSheet))
    if (auto* sheet = FindWidget<Views::CActionView>(*child))
      for (std::size_t row = 0; row < sheet->RowCount(); ++row)
        if (sheet->RowText(row) == kKeyText) times.push_back(sheet->RowTime(row));
  return times;
}

// Drags the marker the window draws at `from` seconds to `to` seconds, as
// the user does: Ctrl held, the marker pressed, the mouse let go at `to`.
void DragMarker(Views::TraceViewWindow& window, double from, double to) {
  const GraphPlaces places(window);
  ASSERT_TRUE(places.Valid()) << "the graph told where the mouse was";
  QWidget& graph = *window.GraphWidget();
  const int row = graph.height() / 2;
  const QPoint press(places.Of(from, 0.0).x(), row), release(places.Of(to, 0.0).x(), row);
  ORV::Test::MousePress(graph, Qt::LeftButton, Qt::ControlModifier, press);
  ORV::Test::MouseMove(graph, release, Qt::LeftButton, Qt::ControlModifier);
  ORV::Test::MouseRelease(graph, Qt::LeftButton, Qt::ControlModifier, release);
}

double Seconds(ExperimentData& experiment, std::uint32_t time) {
  return static_cast<std::int32_t>(time - experiment.startTick.load()) / 1000.0;
}

// The diameter windows of the frame, camera 1's first.
std::vector<Views::TraceViewWindow*> DiameterWindows(CMainFrame& frame) {
  std::vector<Views::TraceViewWindow*> windows;
  for (Views::TraceViewWindow* window : TraceWindows(frame))
    if (window->View().TraceCode() == kTraceVesselDiameter) windows.push_back(window);
  std::stable_sort(windows.begin(), windows.end(), [](Views::TraceViewWindow* a, Views::TraceViewWindow* b) {
    return a->View().CurrentCamera() < b->View().CurrentCamera();
  });
  return windows;
}

// A collection with a diameter window of each camera, in which the marker
// key F5 is pressed four seconds in and the record goes on three seconds
// past it; then the collection stops. The marker's time.
std::uint32_t CollectWithMarker(ProgramRig& rig, int cameras) {
  ExperimentData& experiment = rig.Experiment();
  rig.Settings().HotKeys[4] = kKeyText;
  rig.Frame().AtWork()->UpdateMarkerButtons();
  EXPECT_NO_FATAL_FAILURE(rig.CaptureAndDrawZones());
  const std::vector<Views::TraceViewWindow*> windows =
      OpenTraceViews(rig.Frame(), std::vector<int>(static_cast<std::size_t>(cameras), kTraceVesselDiameter));
  EXPECT_EQ(windows.size(), static_cast<std::size_t>(cameras));
  for (std::size_t c = 0; c < windows.size(); ++c) windows[c]->View().OnSelectCamera(static_cast<int>(c));
  EXPECT_NO_FATAL_FAILURE(rig.StartCollection());
  const auto past = [&](std::uint32_t ms) {
    return WaitFor([&] {
      const std::vector<std::uint32_t> t = PressureTimes(experiment);
      return !t.empty() && static_cast<std::int32_t>(t.back() - ms) >= 0;
    });
  };
  EXPECT_TRUE(past(experiment.startTick.load() + 4000));
  rig.Frame().SendMessage(WM_HOTKEY, IDHOT_F1 + 4, 0);
  EXPECT_TRUE(WaitFor([&] { return RecordMarkers(experiment, kKeyText).size() == static_cast<std::size_t>(cameras); }));
  const std::uint32_t time = std::get<0>(RecordMarkers(experiment, kKeyText).front());
  EXPECT_TRUE(past(time + 3000));
  EXPECT_NO_FATAL_FAILURE(rig.StopCollection());
  EXPECT_TRUE(RunUntilIdle());
  return time;
}

// Moves the marker drawn at `from` in `window` three seconds earlier and
// checks the record, the action sheet and every window: the marker's copies
// (one per camera) and its action, once each, at one new time near the
// drop. Returns that time.
std::uint32_t MoveAndCheck(ProgramRig& rig, Views::TraceViewWindow& window, std::uint32_t from, int cameras) {
  ExperimentData& experiment = rig.Experiment();
  const double to = Seconds(experiment, from) - 3.0;
  EXPECT_GT(to, 0.5);
  EXPECT_TRUE(ShowTraceWindow(rig.Frame(), window));
  EXPECT_NO_FATAL_FAILURE(DragMarker(window, Seconds(experiment, from), to));
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<Marker> markers = RecordMarkers(experiment, kKeyText);
    return !markers.empty() && std::get<0>(markers.front()) != from;
  })) << "the marker moved";
  EXPECT_TRUE(RunUntilIdle());
  const std::vector<Marker> moved = RecordMarkers(experiment, kKeyText);
  if (moved.empty()) return from;
  const std::uint32_t time = std::get<0>(moved.front());
  EXPECT_NEAR(Seconds(experiment, time), to, 0.5) << "where it was let go";
  EXPECT_EQ(moved, Copies(time, cameras)) << "every camera's copy, once, at the new time";
  EXPECT_EQ(RecordActionTimes(experiment, kKeyText), std::vector<std::uint32_t>{time}) << "its action, once";
  EXPECT_EQ(SheetRowTimes(rig.Frame()), std::vector<std::uint32_t>{time}) << "the action sheet's row";
  for (Views::TraceViewWindow* shown : DiameterWindows(rig.Frame())) {
    EXPECT_EQ(DrawnAt(*shown).size(), 1u) << "camera " << shown->View().CurrentCamera() + 1 << "'s window";
    for (const double x : DrawnAt(*shown))
      EXPECT_NEAR(x, Seconds(experiment, time), 1e-6) << "camera " << shown->View().CurrentCamera() + 1;
  }
  return time;
}

// The file holds the marker's copies and its action once, at `time`; a
// program started afresh opens it so.
void ExpectSavedAt(const std::string& path, std::uint32_t time, int cameras) {
  {
    ProgramRig reader({}, {}, {}, cameras);
    ASSERT_TRUE(reader.Up());
    const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(path, reader.Settings());
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(Sorted(saved.markers, kKeyText), Copies(time, cameras)) << "the file's markers";
    EXPECT_EQ(SavedActionTimes(saved, kKeyText), std::vector<std::uint32_t>{time}) << "the file's actions";

    reader.dialogs.Answer(path);
    ASSERT_TRUE(reader.Router().Execute(kFileOpen));
    ASSERT_EQ(reader.Experiment().mode.load(), kModeFile);
    EXPECT_EQ(RecordMarkers(reader.Experiment(), kKeyText), Copies(time, cameras)) << "opened again";
    EXPECT_EQ(RecordActionTimes(reader.Experiment(), kKeyText), std::vector<std::uint32_t>{time});
    EXPECT_EQ(SheetRowTimes(reader.Frame()), std::vector<std::uint32_t>{time});
  }
}

// Two cameras: F5 marks both; the collection stops, and camera 1's window
// drags its marker three seconds earlier. Camera 2's copy and the action
// follow; Save As writes it so, and a fresh program opens it so.
TEST(MovedMarkers, AMarkerMovedInOneCamerasWindowMovesOnEveryCameraWithItsActionAndIsSavedSo) {
  ORV::Test::TempDir work;
  const std::string path = work / "moved.tvx";
  std::uint32_t time = 0;
  {
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    const std::uint32_t marked = CollectWithMarker(rig, 2);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Views::TraceViewWindow*> windows = DiameterWindows(rig.Frame());
    ASSERT_EQ(windows.size(), 2u);
    ASSERT_EQ(windows[0]->View().CurrentCamera(), 0);
    ASSERT_TRUE(WaitFor([&] { return DrawnAt(*windows[0]).size() == 1 && DrawnAt(*windows[1]).size() == 1; }));
    time = MoveAndCheck(rig, *windows[0], marked, 2);
    ASSERT_NE(time, marked);
    rig.dialogs.Answer(work / "moved");
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  }
  ExpectSavedAt(path, time, 2);
}

// One camera: the collection is saved and opened again, and its window
// drags the marker three seconds earlier; the action goes with it. Save As
// writes it so, and a fresh program opens it so.
TEST(MovedMarkers, AMarkerMovedOnAnOpenedExperimentOfOneCameraTakesItsActionAlong) {
  ORV::Test::TempDir work;
  std::uint32_t time = 0;
  {
    ProgramRig rig({}, {}, {}, 1);
    ASSERT_TRUE(rig.Up());
    ASSERT_EQ(rig.Frame().CameraWindows().size(), 1u);
    const std::uint32_t marked = CollectWithMarker(rig, 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "recorded"));
    const std::vector<Views::TraceViewWindow*> windows = DiameterWindows(rig.Frame());
    ASSERT_EQ(windows.size(), 1u) << "the file reopens its window";
    ASSERT_TRUE(WaitFor([&] { return DrawnAt(*windows[0]).size() == 1; }));
    time = MoveAndCheck(rig, *windows[0], marked, 1);
    ASSERT_NE(time, marked);
    rig.dialogs.Answer(work / "moved");
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  }
  ExpectSavedAt(work / "moved.tvx", time, 1);
}

}  // namespace
}  // namespace ORV::E2E
