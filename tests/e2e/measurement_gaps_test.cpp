// What the whole program on the simulated lab says of measurements that did
// not happen. A zone dragged partly out of the picture cannot be measured:
// its camera goes on delivering and being recorded, the zone is a gap in its
// traces and the camera window says why, and nobody is told of a lost camera.
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis_control/analysis_interface.h"
#include "core/base/trace_kinds.h"
#include "platform/ui/string_table.h"
#include "shell/fault_watch.h"
#include "tests/e2e/program_rig.h"

namespace ORV::E2E {
namespace {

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

}  // namespace
}  // namespace ORV::E2E
