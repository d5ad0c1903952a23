// What the whole program on the simulated lab says of measurements that did
// not happen. A zone dragged partly out of the picture cannot be measured:
// its camera goes on delivering and being recorded, the zone is a gap in its
// traces and the camera window says why, and nobody is told of a lost camera.
// A zone whose vessel the user's cut-offs miss is told as such, not as a
// picture too dark, at every start of the program.
// A span in which nothing was stored (a camera that stopped, an instrument
// that was unplugged) is a gap in the trace views, never a line across it,
// live and after the experiment is saved and opened again; and a frame with
// such a span on each side is drawn all the same. A custom trace whose script
// fails is a gap whose view says why, and an export to the data sheet names
// it as left out.
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <tuple>

#include "analysis_control/analysis_interface.h"
#include "core/base/trace_kinds.h"
#include "graph_control/graph_interface.h"
#include "platform/com/control.h"
#include "platform/ui/painting.h"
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
  FaultWatch& faults = rig.Frame().AtWork()->Faults();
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

TEST(MeasurementGaps, CutOffsThatMissTheVesselOfABrightPictureAreToldSoAtEveryStart) {
  // The lab's own picture (brightfield, a background of about grey 180):
  // with Auto Threshold off, as the program starts, the default cut-offs
  // find no walls in a zone drawn across the vessel. The window says so,
  // and what to do, rather than that the picture is too dark; and says the
  // same after the program was quit and started again.
  unsetenv("ORV_SIMLAB_VESSEL");
  ORV::Test::TempDir work;
  const std::string settings = work / "settings.dat";
  const std::string missed = UI::LoadString(UI::kCutOffsMissWallsString);
  for (const int start : {1, 2}) {
    SCOPED_TRACE("start " + std::to_string(start));
    SettingsOfOneStart settingsOfThisStart(settings);
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    ASSERT_FALSE(rig.Settings().AutoThreshold);
    // The zone across half the picture's width, the vessel in its middle,
    // as users draw it.
    ASSERT_TRUE(CaptureAndDrawZones(rig.Frame(), {0.25, 0.35}, {0.75, 0.6}));
    auto* window = dynamic_cast<FrameCameraWnd*>(rig.Frame().CameraWindows()[0]);
    ASSERT_NE(window, nullptr);
    const Com::Dispatcher control = window->Control();
    const auto pictureState = [&] {
      return control.Invoke<std::int32_t>(AnalysisView::Dispid::GetZonePictureState, std::int32_t{0});
    };
    const auto told = [&] {
      return window->PictureAdviceLabel()->isVisible() && window->PictureAdviceLabel()->text().toStdString() == missed;
    };
    EXPECT_TRUE(WaitFor([&] { return pictureState() == 6 && told(); }))
        << pictureState() << ": " << window->PictureAdviceLabel()->text().toStdString();
    EXPECT_TRUE(RunOnForFrames(rig.Frame()));
    EXPECT_EQ(pictureState(), 6) << "steadily";
    EXPECT_TRUE(told());
    EXPECT_EQ(window->Model().PanelDrawing(0, 200, 200, ZoneData{}).note, missed) << "the zone's panel too";
    ORV::Test::SaveUiArtifact(*window, "e2e_cut_offs_miss_start_" + std::to_string(start));
    ORV::Test::SaveUiArtifact(rig.Frame(), "e2e_cut_offs_miss_frame_" + std::to_string(start));
    if (start == 2) break;

    // Ticked, Auto Threshold measures the zone and the word goes; unticked,
    // it comes back.
    ASSERT_TRUE(rig.Router().Execute(kAutoThreshold));
    EXPECT_TRUE(WaitFor([&] { return pictureState() == 0 && !window->PictureAdviceLabel()->isVisible(); }));
    ASSERT_TRUE(rig.Router().Execute(kAutoThreshold));
    ASSERT_FALSE(rig.Settings().AutoThreshold);
  }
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
  const std::vector<Views::TraceViewWindow*> views = OpenTraceViews(rig.Frame(), {kTraceVesselDiameter, kTraceInlet});
  if (views.size() != 2) return {};
  return {views[0], views[1]};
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
  FaultWatch& faults = rig.Frame().AtWork()->Faults();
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
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "gaps"));
  const auto [reopenedDiameter, reopenedInlet] = OpenDiameterAndInlet(rig);
  ASSERT_TRUE(reopenedDiameter && reopenedInlet);
  ExpectNoLineAcross(GraphPoints(*reopenedDiameter), from, to, "reopened diameter");
  ExpectNoLineAcross(GraphPoints(*reopenedInlet), from, to, "reopened inlet pressure");
}

// The measurements of a graph with a gap (or the trace's end) on each side,
// but for the graph's newest point, which its window may not show yet.
std::vector<Plotted> LonePoints(const std::vector<Plotted>& points) {
  std::vector<Plotted> lone;
  const auto finite = [&](std::size_t i) { return std::isfinite(points[i].y); };
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    if (finite(i) && (i == 0 || !finite(i - 1)) && !finite(i + 1)) lone.push_back(points[i]);
  return lone;
}

// Checks that the view's graph, as it paints now, marks each of the points
// in the trace's colour at the pixel its graph puts it, wide enough to be
// seen (5 pixels at 96 DPI).
void ExpectDrawn(Views::TraceViewWindow& window, const std::vector<Plotted>& points, const std::string& render) {
  SCOPED_TRACE(render);
  ORV::Test::SaveUiArtifact(window, render);
  const QImage image = ORV::Test::RenderAtUnitScale(*window.GraphWidget());
  const GraphPlaces places(window);  // no event handled since the paint: the same ranges
  ASSERT_TRUE(places.Valid()) << "the graph told where the mouse was";
  const QRgb trace = UI::FromColorRef(static_cast<std::uint32_t>(Views::kTraceLineColor)).rgb();
  const auto isTrace = [&](int x, int y) { return image.valid(x, y) && image.pixel(x, y) == trace; };
  for (const Plotted& p : points) {
    const QPoint at = places.Of(p.x, p.y);
    int widest = 0;
    for (int y = at.y() - 1; y <= at.y() + 1; ++y) {
      for (int x = at.x() - 1; x <= at.x() + 1; ++x) {
        if (!isTrace(x, y)) continue;
        int x0 = x, x1 = x;
        while (isTrace(x0 - 1, y)) --x0;
        while (isTrace(x1 + 1, y)) ++x1;
        widest = std::max(widest, x1 - x0 + 1);
      }
    }
    EXPECT_GE(widest, 5) << "the measurement at " << p.x << " s (" << p.y << ") is not drawn at " << at.x() << ", "
                         << at.y();
  }
}

// A camera whose frames come far apart (each a gap in the diameter trace
// before and after it) is measured in every frame it delivers, and each
// measurement is drawn by a live trace view, and by a view of the saved
// experiment opened again over the same time.
TEST(MeasurementGaps, AFrameWithAGapOnEachSideIsDrawnLiveAndAfterReopening) {
  UsePlainPicture();
  ProgramRig rig;
  ORV::Test::TempDir work;
  ASSERT_TRUE(rig.Up());
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ExperimentData& experiment = rig.Experiment();
  ASSERT_TRUE(WaitFor([&] { return ZoneTimes(experiment, 0).size() > 20; }));
  const std::vector<Views::TraceViewWindow*> opened = OpenTraceViews(rig.Frame(), {kTraceVesselDiameter});
  ASSERT_EQ(opened.size(), 1u);
  Views::TraceViewWindow& live = *opened[0];
  live.View().ApplyTraceSettings();  // the values' range: Auto range, as the settings offer it
  ASSERT_TRUE(WaitFor([&] { return GraphPoints(live).size() > 20; }));

  // Camera 1 hands on one frame in 30 from now on: one every two seconds,
  // each after a span five times its usual spacing and more.
  const std::shared_ptr<Sim::VesselCamera> camera = rig.Lab().Camera(0);
  ASSERT_NE(camera, nullptr);
  const double sparseFrom = (rig.Now() - experiment.startTick.load()) / 1000.0;
  camera->DeliverOnlyEvery(30);
  // Every frame again however the test ends: the lab serves the process.
  struct EveryFrameAgain {
    Sim::VesselCamera& camera;
    ~EveryFrameAgain() { camera.DeliverOnlyEvery(0); }
  } again{*camera};
  const auto loneSince = [&] {
    std::vector<Plotted> lone = LonePoints(GraphPoints(live));
    std::erase_if(lone, [&](const Plotted& p) { return p.x < sparseFrom; });
    return lone;
  };
  ASSERT_TRUE(WaitFor([&] { return loneSince().size() >= 3; })) << "frames with a gap on each side";
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<Plotted> lone = loneSince();
  const double from = live.View().XMin(), to = live.View().XMax();
  ExpectDrawn(live, lone, "e2e_lone_frames_live");
  rig.StopCollection();

  // Saved and opened again, a view of the same span draws them too.
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "lone"));
  const std::vector<Views::TraceViewWindow*> reopened = OpenTraceViews(rig.Frame(), {kTraceVesselDiameter});
  ASSERT_EQ(reopened.size(), 1u);
  reopened[0]->View().SetVisibleRange(from, to);
  ASSERT_TRUE(RunUntilIdle());
  ExpectDrawn(*reopened[0], lone, "e2e_lone_frames_reopened");
}

TEST(MeasurementGaps, ACustomTraceWhoseScriptFailsIsAGapItsViewSaysWhyAndTheDataSheetExportNamesIt) {
  UsePlainPicture();
  ProgramRig rig;
  ORV::Test::TempDir work;
  ASSERT_TRUE(rig.Up());
  rig.CaptureAndDrawZones();
  ExperimentData& experiment = rig.Experiment();
  // A custom trace of the instruments whose script fails on every sample.
  const std::vector<std::int32_t> kept =
      KeepCustomTraces(experiment, {{"Broken ratio", "local t = nil; return t + 1"}});
  ASSERT_EQ(kept.size(), 1u);
  const std::int32_t identity = kept[0];
  ASSERT_GE(identity, kFirstCustomTraceIdentity);
  rig.StartCollection();
  const std::string told =
      "The custom trace \"Broken ratio\" has no value where its script fails: "
      "script:1: attempt to perform arithmetic on a nil value (local 't')";
  ASSERT_TRUE(WaitFor([&] { return PressureTimes(experiment).size() > 20; }));

  const auto [diameter, inlet] = OpenDiameterAndInlet(rig);
  ASSERT_TRUE(diameter && inlet);
  Views::TraceViewWindow* custom = diameter;
  ASSERT_TRUE(custom->View().OnCommand(Views::kCmdFirstCustomTrace + identity - kFirstCustomTraceIdentity));
  ASSERT_EQ(custom->View().TraceCode(), identity);
  // The view says why it shows nothing, and its samples, replotted and
  // live, are gaps.
  EXPECT_TRUE(WaitFor([&] { return custom->PlotHint()->isVisible(); }));
  EXPECT_EQ(custom->PlotHint()->text().toStdString(), told);
  const std::size_t before = PressureTimes(experiment).size();
  ASSERT_TRUE(RecordMorePressures(experiment, 10));
  ASSERT_TRUE(WaitFor([&] { return custom->View().QueuedRecords() == 0 && GraphPoints(*custom).size() > before; }));
  for (const Plotted& p : GraphPoints(*custom)) EXPECT_FALSE(std::isfinite(p.y)) << "a value at " << p.x << " s";
  for (UI::CChildFrame* child : Documents(rig.Frame(), UI::CChildFrame::kTraceView))
    if (FindWidget<Views::TraceViewWindow>(*child) == custom) rig.Frame().Documents()->setActiveSubWindow(child);
  ASSERT_TRUE(RunUntilIdle());
  ORV::Test::SaveUiArtifact(rig.Frame(), "e2e_custom_trace_failed");

  // A range of both views to the data sheet (a range selected in one view
  // selects it in every view): the inlet pressure's row comes, and the user
  // is told that the custom trace has none.
  ASSERT_TRUE(rig.Router().Execute(kSelectAllTraces));
  const double end = (rig.Now() - experiment.startTick.load()) / 1000.0;
  inlet->View().SelectRange(end / 4, end);
  inlet->View().OnGraphSelectTrace(end / 4, end);
  ASSERT_TRUE(RunUntilIdle());
  const std::size_t boxes = rig.boxes.Shown().size();
  ASSERT_TRUE(rig.Router().Execute(kDataExport));
  ASSERT_TRUE(WaitFor([&] { return DataSheet(rig.Frame()) != nullptr; }));
  EXPECT_EQ(experiment.Read([](const ExperimentContents& c) { return c.calculations.size(); }), 1u);
  ASSERT_EQ(rig.boxes.Shown().size(), boxes + 1) << ::testing::PrintToString(rig.BoxTexts(boxes));
  const std::string leftOut = rig.boxes.Shown()[boxes].text.toStdString();
  EXPECT_NE(leftOut.find("Broken ratio\""), std::string::npos) << leftOut;
  EXPECT_EQ(leftOut.find("Inlet"), std::string::npos) << leftOut;
  rig.StopCollection();

  // Saved and opened again, the trace replotted from the file says the same.
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "broken"));
  const auto [reopened, unused] = OpenDiameterAndInlet(rig);
  ASSERT_TRUE(reopened);
  ASSERT_EQ(experiment.GetCustomTrace(identity)->GetTrace()->Name, "Broken ratio");
  ASSERT_TRUE(reopened->View().OnCommand(Views::kCmdFirstCustomTrace + identity - kFirstCustomTraceIdentity));
  EXPECT_TRUE(WaitFor([&] { return reopened->PlotHint()->isVisible(); }));
  EXPECT_EQ(reopened->PlotHint()->text().toStdString(), told);
  const std::vector<Plotted> replotted = GraphPoints(*reopened);
  EXPECT_FALSE(replotted.empty());
  for (const Plotted& p : replotted) EXPECT_FALSE(std::isfinite(p.y)) << "a value at " << p.x << " s";
}

}  // namespace
}  // namespace ORV::E2E
