// Auto Threshold in the whole main frame on the simulated lab's brightfield
// camera: the ribbon's switch reaches the camera window, whose zone then
// chooses its own cut-offs and measures the vessel's lumen, and the
// window's cut-off sliders show, disabled, what the zone chose.
#include <gtest/gtest.h>

#include <QSlider>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/sim/sim_lab.h"
#include "shell/frame/frame_cameras.h"
#include "shell/frame/frame_command_host.h"
#include "tests/shell/frame_simlab/frame_on_lab.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/video/ui/simlab_camera_window.h"
#include "video/ui/camera_pane.h"

namespace ORV {
namespace {

namespace D = AnalysisView::Dispid;
using Video::SliderId;

TEST(AutoThresholdOnTheSimulatedLab, TheRibbonSwitchHasTheCameraZoneChooseItsCutOffs) {
  ORV::Test::SandboxedHome home;
  unsetenv("ORV_SIMLAB_VESSEL");  // the lab's default picture
  ASSERT_TRUE(ORV::Test::PrepareLab("1"));
  Configuration& configuration = ORV::Test::SharedConfiguration();
  ASSERT_FALSE(configuration.AutoThreshold);
  std::unique_ptr<CMainFrame> frame = ORV::Test::ShowFrameOnLab(1500, 940);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return frame->StartupChainDone(); }, 60000));
  ASSERT_EQ(frame->CameraWindows().size(), 1u);
  auto* window = dynamic_cast<FrameCameraWnd*>(frame->CameraWindows()[0]);
  ASSERT_NE(window, nullptr);

  UI::CommandRouter& router = frame->Router();
  ASSERT_TRUE(router.Execute(FrameCommand::kAutoThreshold));
  EXPECT_TRUE(configuration.AutoThreshold);
  router.UpdateIdle();
  EXPECT_TRUE(router.QueryState(FrameCommand::kAutoThreshold).checked);

  auto* pane = dynamic_cast<Video::CCameraPane*>(frame->PaneOf(PaneKind::CameraPane));
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->SetCameraWindow(frame->AtWork()->CameraCaptions()[0], window, 0));
  pane->ConnectCamera();
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return window->Model().VideoWidth() > 0; }, 60000));
  // A zone across the vessel as a user draws it: the vessel runs down the
  // middle of the picture, about a fifth of its width, and the zone takes
  // half the picture's width (background half the vessel's width or more
  // on either side). Then a click in it to select it.
  // The mouse comes after whatever the window had yet to do (its layout for
  // the camera's picture, on a loaded machine), and where the window is then.
  QWidget* video = window->ControlWidget();
  ASSERT_TRUE(ORV::Test::RunUntilIdle());
  double w = video->width(), h = video->height();
  ORV::Test::DragOnControl(video, {w * 0.25, h * 0.3}, {w * 0.75, h * 0.6});
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return window->Model().ZoneCount() == 1; }, 60000));
  ASSERT_TRUE(ORV::Test::RunUntilIdle());
  w = video->width(), h = video->height();
  ORV::Test::DragOnControl(video, {w * 0.5, h * 0.45}, {w * 0.5, h * 0.45});
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return window->Model().SelectedZone() == 0; }));

  // The zone chose its own cut-offs (the defaults are 3.0 and find no lumen
  // on this picture; the camera window's own tests measure the vessel with
  // them), and the window's disabled sliders show them.
  const Com::Dispatcher control = window->Control();
  const auto cutOff = [&](int dispid) { return control.Invoke<double>(dispid, std::int32_t{0}); };
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil(
      [&] { return cutOff(D::GetAnalysisCutOff) != 3.0 && cutOff(D::GetInnerAnalysisCutOff) != 3.0; }, 60000));
  const auto shown = [&](SliderId id, int dispid) {
    return window->Slider(id)->value() == static_cast<int>(cutOff(dispid) * 100);
  };
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] {
    return shown(SliderId::OuterCutOff, D::GetAnalysisCutOff) &&
           shown(SliderId::InnerCutOff, D::GetInnerAnalysisCutOff);
  }));
  EXPECT_FALSE(window->Slider(SliderId::OuterCutOff)->isEnabled());
  EXPECT_FALSE(window->Slider(SliderId::InnerCutOff)->isEnabled());

  // The zone measures the lumen: the newest measurement the frame's
  // sampling placed holds the lumen's edges within the walls, at the
  // preparation's inner diameter and wall thickness.
  std::optional<ZoneData> measured;
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil(
      [&] {
        measured = window->Model().NewestMeasurement();
        return measured && measured->zoneCount == 1 && measured->innerRight[0] > measured->innerLeft[0];
      },
      30000));
  const ZoneData& m = *measured;
  const Sim::VesselGeometry vessel = ORV::Test::ProcessLab().GetPreparation()->Read().vessel;
  const double perMicron = (m.outerRight[0] - m.outerLeft[0]) / vessel.outerDiameter;  // the calibration's units
  std::printf("outer %.1f inner %.1f walls %.1f %.1f (the preparation: %.1f %.1f %.1f um)\n",
              m.outerRight[0] - m.outerLeft[0], m.innerRight[0] - m.innerLeft[0], m.innerLeft[0] - m.outerLeft[0],
              m.outerRight[0] - m.innerRight[0], vessel.outerDiameter, vessel.lumenDiameter, vessel.WallThickness());
  EXPECT_NEAR(perMicron, 1.0, 0.02);
  EXPECT_NEAR((m.innerRight[0] - m.innerLeft[0]) / perMicron, vessel.lumenDiameter, 3.0);
  EXPECT_NEAR((m.innerLeft[0] - m.outerLeft[0]) / perMicron, vessel.WallThickness(), 2.0);
  EXPECT_NEAR((m.outerRight[0] - m.innerRight[0]) / perMicron, vessel.WallThickness(), 2.0);
  ORV::Test::SaveUiArtifact(*frame, "main_window_auto_threshold");

  EXPECT_TRUE(frame->close());
  frame.reset();
}

}  // namespace
}  // namespace ORV
