// The whole main frame on the simulated lab: the instruments and cameras are
// found as hardware would be, the panes fill with live values, the camera
// windows show the vessel (in a large frame, at a size on which a zone can
// be drawn), and the window closes cleanly.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstdio>
#include <string>
#include <vector>

#include "instruments/ui/flow_pane.h"
#include "instruments/ui/heater_pane.h"
#include "instruments/ui/microscope_pane.h"
#include "platform/ui/icon_button.h"
#include "shell/frame/frame_cameras.h"
#include "tests/shell/frame_simlab/frame_on_lab.h"
#include "tests/support/test_support.h"
#include "tests/support/ui/ui_test_support.h"
#include "video/ui/camera_pane.h"

namespace ORV {
namespace {

bool Filled(QLineEdit* edit) { return edit != nullptr && !edit->text().trimmed().isEmpty(); }

TEST(MainFrameOnTheSimulatedLab, ShowsLiveValuesAndCamerasThenClosesCleanly) {
  ORV::Test::SandboxedHome home;
  ASSERT_TRUE(ORV::Test::PrepareLab("2"));
  std::unique_ptr<CMainFrame> frame = ORV::Test::ShowFrameOnLab(1600, 1000);
  ASSERT_NE(frame, nullptr);

  // The lab's heat controller makes it an incubation chamber system with
  // both cameras in windows of their own.
  EXPECT_EQ(frame->ProductType(), kIncubationChamber);
  ASSERT_EQ(frame->AtWork()->CameraCount(), 2);
  ASSERT_EQ(frame->CameraWindows().size(), 2u);
  auto* flow = dynamic_cast<CFlowPane*>(frame->PaneOf(PaneKind::Flow));
  auto* heater = dynamic_cast<CHeaterPane*>(frame->PaneOf(PaneKind::Heater));
  auto* microscope = dynamic_cast<CMicroscopePane*>(frame->PaneOf(PaneKind::Microscope));
  ASSERT_NE(flow, nullptr);
  ASSERT_NE(heater, nullptr);
  ASSERT_NE(microscope, nullptr);
  EXPECT_NE(frame->PaneOf(PaneKind::Multi), nullptr);

  // The camera windows host the analysis control; the camera pane is bound
  // to the first and starts each camera's capture in turn.
  std::vector<FrameCameraWnd*> windows;
  for (CameraWindow* window : frame->CameraWindows()) {
    auto* wnd = dynamic_cast<FrameCameraWnd*>(window);
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(wnd->HasControl());
    windows.push_back(wnd);
  }
  auto* pane = dynamic_cast<Video::CCameraPane*>(frame->PaneOf(PaneKind::CameraPane));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->Model().CameraIndex(), 0);
  for (int i : {1, 0}) {
    ASSERT_TRUE(pane->SetCameraWindow(frame->AtWork()->CameraCaptions()[i], windows[i], i));
    pane->ConnectCamera();
    EXPECT_TRUE(windows[i]->IsCapturing()) << i;
  }
  EXPECT_EQ(pane->CaptureButton()->text(), QStringLiteral("Stop"));
  auto camerasLive = [&] {
    for (FrameCameraWnd* wnd : windows)
      if (wnd->Model().VideoWidth() <= 0) return false;
    return true;
  };
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil(
      [&] {
        return frame->StartupChainDone() && camerasLive() && Filled(flow->FlowEdit()) &&
               Filled(heater->CurrentEdit(0)) && Filled(microscope->LightEdit());
      },
      60000));
  EXPECT_TRUE(flow->isVisible());
  EXPECT_TRUE(heater->isVisible());

  ORV::Test::SaveUiArtifact(*frame, "main_window");

  EXPECT_TRUE(frame->close());
  EXPECT_TRUE(frame->IsClosed());
  frame.reset();
}

// Starts the capture of every camera window of `frame` through the camera
// pane; true once each shows its camera's picture.
bool CaptureEveryCamera(CMainFrame& frame) {
  auto* pane = dynamic_cast<Video::CCameraPane*>(frame.PaneOf(PaneKind::CameraPane));
  if (pane == nullptr) return false;
  std::vector<FrameCameraWnd*> windows;
  for (CameraWindow* window : frame.CameraWindows()) {
    auto* wnd = dynamic_cast<FrameCameraWnd*>(window);
    if (wnd == nullptr) return false;
    windows.push_back(wnd);
  }
  for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i) {
    const auto at = static_cast<std::size_t>(i);
    if (!pane->SetCameraWindow(frame.AtWork()->CameraCaptions()[at], windows[at], i)) return false;
    pane->ConnectCamera();
  }
  return ORV::Test::ProcessEventsUntil(
      [&] {
        for (FrameCameraWnd* wnd : windows)
          if (wnd->Model().VideoWidth() <= 0) return false;
        return true;
      },
      60000);
}

class MainFrameOnTheSimulatedLabAtDpi : public ::testing::TestWithParam<int> {};

TEST_P(MainFrameOnTheSimulatedLabAtDpi, TwoCameraPicturesUseTheRoomOfA2560By1440Frame) {
  const int dpi = GetParam();
  ORV::Test::SandboxedHome home;
  ORV::Test::ScopedDpi scoped(dpi);
  ASSERT_TRUE(ORV::Test::PrepareLab("2"));
  std::unique_ptr<CMainFrame> frame = ORV::Test::ShowFrameOnLab(2560 * dpi / 96, 1440 * dpi / 96);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return frame->StartupChainDone(); }, 60000));
  ASSERT_EQ(frame->CameraWindows().size(), 2u);
  ASSERT_TRUE(CaptureEveryCamera(*frame));
  // Each picture far larger than the thumbnail the windows once kept (about
  // 200 x 150 at 96 dpi), with the frame's middle keeping its room.
  for (CameraWindow* window : frame->CameraWindows()) {
    auto* wnd = dynamic_cast<FrameCameraWnd*>(window);
    QWidget* picture = wnd->ControlWidget();
    const int width = picture->width() * 96 / dpi, height = picture->height() * 96 / dpi;
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] {
      return picture->width() * 96 / dpi >= 400 && picture->height() * 96 / dpi >= 300;
    })) << "the picture at 96 dpi: "
        << width << " x " << height;
    EXPECT_LE(wnd->height(), frame->height() / 2);
    std::printf("camera window %d x %d, picture %d x %d at %d dpi\n", wnd->width(), wnd->height(), picture->width(),
                picture->height(), dpi);
  }
  ORV::Test::RunUntilIdle();
  ORV::Test::SaveUiArtifact(*frame, "main_window_simlab_2560x1440_" + std::to_string(dpi));
  EXPECT_TRUE(frame->close());
  frame.reset();
}

INSTANTIATE_TEST_SUITE_P(Scales, MainFrameOnTheSimulatedLabAtDpi, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
}  // namespace ORV
