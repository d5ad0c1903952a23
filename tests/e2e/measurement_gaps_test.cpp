// What the whole program on the simulated lab says of measurements that did
// not happen. A zone dragged partly out of the picture cannot be measured:
// its camera goes on delivering and being recorded, the zone is a gap in its
// traces and the camera window says why, and nobody is told of a lost camera.
// A span in which nothing was stored (a camera that stopped, an instrument
// that was unplugged) is a gap in the trace views, never a line across it,
// live and after the experiment is saved and opened again.
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "analysis_control/analysis_interface.h"
#include "core/base/trace_kinds.h"
#include "graph_control/graph_interface.h"
#include "platform/ui/string_table.h"
#include "shell/fault_watch.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

namespace fs = std::filesystem;
using namespace FrameCommand;

// The lab's plain picture, which the default cut-offs measure (the lab is
// started once per process, by the first rig).
void UsePlainPicture() { setenv("ORV_SIMLAB_VESSEL", "live", 1); }

// The diameter trace's points (ms of the experiment clock) stamped after `from`.
std::vector<TracePoint> DiameterAfter(ExperimentData& experiment, std::uint32_t from) {
  std::vector<TracePoint> after;
  for (const TracePoint& p : Trace(experiment, kTraceVesselDiameter, 0))
    if (p.time > from) after.push_back(p);
  return after;
}

TEST(MeasurementGaps, AZoneDraggedPartlyOutOfThePictureIsAGapTheWindowExplainsNotALostCamera) {
  UsePlainPicture();
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ExperimentData& experiment = rig.Experiment();
  auto* window = dynamic_cast<FrameCameraWnd*>(rig.Frame().CameraWindows()[0]);
  ASSERT_NE(window, nullptr);
  const Com::Dispatcher control = window->Control();
  const auto pictureState = [&] {
    return control.Invoke<std::int32_t>(AnalysisView::Dispid::GetZonePictureState, std::int32_t{0});
  };
  const auto measured = [&](std::uint32_t from) {
    const std::vector<TracePoint> after = DiameterAfter(experiment, from);
    return std::count_if(after.begin(), after.end(), [](const TracePoint& p) { return std::isfinite(p.value); });
  };
  ASSERT_TRUE(WaitFor([&] { return measured(0) > 10; })) << "the zone measures the vessel";

  // The zone dragged to the left, as the user drags it (pressed off its
  // middle, where the pivot's handle is), until a fourth of it lies outside
  // the picture.
  QWidget* video = window->ControlWidget();
  const std::size_t boxesBefore = rig.boxes.Shown().size();
  const WatchedSource camera{kCameraSource, 0};
  FaultWatch& faults = *rig.Frame().Faults();
  ORV::Test::DragOnControlAt(video, {0.35, 0.47}, {0.05, 0.47});
  ASSERT_TRUE(WaitFor([&] { return pictureState() == 5 || faults.IsLost(camera); })) << "the zone was moved";
  const std::uint32_t dragged = rig.Now();

  // Longer than a camera may stay silent before it is taken as lost, its
  // frames go on being recorded, the zone not found in them.
  const std::uint32_t watched = dragged + 2 * FaultWatch::kCameraSilenceMs;
  ASSERT_TRUE(WaitFor([&] { return rig.Now() > watched; }));
  EXPECT_EQ(pictureState(), 5) << "the zone says it reaches outside the picture";
  EXPECT_FALSE(faults.IsLost(camera));
  EXPECT_EQ(rig.boxes.Shown().size(), boxesBefore) << ::testing::PrintToString(rig.BoxTexts(boxesBefore));
  EXPECT_FALSE(ActionStarting(experiment, faults.NameOf(camera) + " lost"));
  const std::vector<TracePoint> outside = DiameterAfter(experiment, dragged + 1000);
  EXPECT_GT(outside.size(), 10u) << "the camera's records go on while its zone is outside the picture";
  for (const TracePoint& p : outside) EXPECT_FALSE(std::isfinite(p.value)) << "a gap at " << p.time;
  // The window says why, over the picture.
  EXPECT_TRUE(WaitFor([&] { return window->PictureAdviceLabel()->isVisible(); }));
  EXPECT_EQ(window->PictureAdviceLabel()->text().toStdString(), UI::LoadString(UI::kZoneOutsidePictureString));
  ORV::Test::SaveUiArtifact(*window, "e2e_zone_outside_picture");

  // Dragged back inside, the zone measures again and the word goes.
  ORV::Test::DragOnControlAt(video, {0.3, 0.47}, {0.6, 0.47});
  ASSERT_TRUE(WaitFor([&] { return pictureState() != 5; }));
  const std::uint32_t back = rig.Now();
  EXPECT_TRUE(WaitFor([&] { return measured(back + 500) > 10; })) << "measured again";
  EXPECT_TRUE(WaitFor([&] { return !window->PictureAdviceLabel()->isVisible(); }));
  rig.StopCollection();
}

// One point of a trace view's graph (seconds from the experiment's start).
struct Plotted {
  double x;
  double y;
};

std::vector<Plotted> GraphPoints(Views::TraceViewWindow& window) {
  Com::Dispatcher& graph = window.View().Graph();
  const auto last = graph.Invoke<std::int32_t>(Graph::Dispid::NearestIndexFromValue, 1e12, std::int16_t{0});
  std::vector<Plotted> points;
  for (std::int32_t i = 0; i <= last; ++i) {
    points.push_back({graph.Get<double>(Graph::Dispid::ElementXValue, i, std::int16_t{0}),
                      graph.Get<double>(Graph::Dispid::ElementYValue, i, std::int16_t{0})});
  }
  return points;
}

// Checks that the graph has measurements before `from` and after `to`
// (seconds) and draws no line from one to the other.
void ExpectNoLineAcross(const std::vector<Plotted>& points, double from, double to, const char* what) {
  SCOPED_TRACE(what);
  const auto finite = [](const Plotted& p) { return std::isfinite(p.y); };
  EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const Plotted& p) { return finite(p) && p.x < from; }));
  EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const Plotted& p) { return finite(p) && p.x > to; }));
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Plotted &a = points[i], &b = points[i + 1];
    EXPECT_FALSE(a.x < from && b.x > to && finite(a) && finite(b))
        << "a line from " << a.x << " s (" << a.y << ") to " << b.x << " s (" << b.y << ")";
  }
}

// Two new trace views, of camera 1's diameter and of the inlet pressure.
std::pair<Views::TraceViewWindow*, Views::TraceViewWindow*> OpenDiameterAndInlet(ProgramRig& rig) {
  const std::size_t before = TraceWindows(rig.Frame()).size();
  rig.Router().Execute(Shell::ID_FILE_NEW);
  rig.Router().Execute(Shell::ID_FILE_NEW);
  if (!WaitFor([&] { return TraceWindows(rig.Frame()).size() == before + 2; })) return {};
  const std::vector<Views::TraceViewWindow*> windows = TraceWindows(rig.Frame());
  windows[before]->View().OnShowTraceKind(kTraceVesselDiameter);
  windows[before + 1]->View().OnShowTraceKind(kTraceInlet);
  return {windows[before], windows[before + 1]};
}

TEST(MeasurementGaps, ASpanWithNothingStoredIsAGapInTheTracesLiveAndAfterReopening) {
  UsePlainPicture();
  ProgramRig rig;
  ORV::Test::TempDir work;
  ASSERT_TRUE(rig.Up());
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ExperimentData& experiment = rig.Experiment();
  ASSERT_TRUE(WaitFor([&] { return PressureTimes(experiment).size() > 20 && ZoneTimes(experiment, 0).size() > 20; }));
  const auto [diameter, inlet] = OpenDiameterAndInlet(rig);
  ASSERT_TRUE(diameter && inlet);

  // Camera 1 stops and the multi interface is unplugged; both are back
  // once they are noticed.
  FaultWatch& faults = *rig.Frame().Faults();
  const WatchedSource camera{kCameraSource, 0}, multi{kDeviceMultiInterface, 0};
  ASSERT_TRUE(rig.Lab().SetFault("camera1", Sim::LabFault::kStopped));
  ASSERT_TRUE(rig.Lab().SetFault("multi", Sim::LabFault::kUnplugged));
  ASSERT_TRUE(WaitFor([&] { return faults.IsLost(camera) && faults.IsLost(multi); }));
  const std::uint32_t noticed = rig.Now();
  ASSERT_TRUE(rig.Lab().SetFault("camera1", Sim::LabFault::kNone));
  ASSERT_TRUE(rig.Lab().SetFault("multi", Sim::LabFault::kNone));
  const std::uint32_t cleared = rig.Now();
  ASSERT_TRUE(WaitFor([&] { return !faults.IsLost(camera) && !faults.IsLost(multi); }));
  const auto countAfter = [&](const std::vector<std::uint32_t>& times) {
    return std::count_if(times.begin(), times.end(), [&](std::uint32_t t) { return t > cleared + 1000; });
  };
  ASSERT_TRUE(WaitFor([&] {
    return countAfter(PressureTimes(experiment)) > 20 && countAfter(ZoneTimes(experiment, 0)) > 20;
  })) << "both are recorded again";

  // The views' seconds of the span in which nothing was stored.
  const double from = (noticed - experiment.startTick.load()) / 1000.0;
  const double to = (cleared - experiment.startTick.load()) / 1000.0;
  const auto drawnBeyond = [&](Views::TraceViewWindow* view) {
    const std::vector<Plotted> points = GraphPoints(*view);
    return !points.empty() && points.back().x > to + 1.0;
  };
  ASSERT_TRUE(WaitFor([&] { return drawnBeyond(diameter) && drawnBeyond(inlet); }));
  ExpectNoLineAcross(GraphPoints(*diameter), from, to, "live diameter");
  ExpectNoLineAcross(GraphPoints(*inlet), from, to, "live inlet pressure");
  ORV::Test::SaveUiArtifact(rig.Frame(), "e2e_gaps_live");
  rig.StopCollection();

  // Saved and opened again, the traces replotted from the file show the
  // same gap.
  const std::string saved = work / "gaps.tvx";
  rig.dialogs.Answer(work / "gaps");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  ASSERT_TRUE(fs::exists(saved));
  rig.dialogs.Answer(saved);
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  const auto [reopenedDiameter, reopenedInlet] = OpenDiameterAndInlet(rig);
  ASSERT_TRUE(reopenedDiameter && reopenedInlet);
  ExpectNoLineAcross(GraphPoints(*reopenedDiameter), from, to, "reopened diameter");
  ExpectNoLineAcross(GraphPoints(*reopenedInlet), from, to, "reopened inlet pressure");
}

}  // namespace
}  // namespace ORV::E2E
