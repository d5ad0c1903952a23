// The camera window with a recording stand-in for the analysis control
// registered under the control's ProgID: its creation, the failure when the
// control is missing, its widgets following the control's events, and its
// renders.
#include "video/ui/camera_wnd.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "analysis_control/analysis_interface.h"
#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/zone_data_queue.h"
#include "platform/os/registry_store.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/message_box.h"
#include "platform/ui/string_table.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"
#include "tests/support/ui/layout_check.h"
#include "tests/support/ui/ui_test_support.h"
#include "video/ui/camera_pane.h"

namespace ORV::Video {
namespace {

namespace E = AnalysisView::EventId;

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class CameraWndTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(factory.RegisterLibrary(ORV_RECORDING_CONTROL), Com::S_OK); }

  std::unique_ptr<CameraWnd> Make(const Com::ControlFactory& f) {
    CameraWndSetup setup;
    setup.cameraIndex = 0;
    setup.cameraType = 3;
    setup.experiment = &experiment;
    setup.queue = queue;
    setup.factory = &f;
    return std::make_unique<CameraWnd>(*experiment.configuration, std::move(setup));
  }
  std::string Record(CameraWnd& w) { return w.Control().Invoke<std::string>(1000); }
  void Fire(CameraWnd& w, Com::DISPID id, std::vector<Com::Variant> args) {
    ASSERT_EQ(w.EventSink().Invoke(id, Com::DISPATCH_METHOD, args, nullptr), Com::S_OK);
  }
  // A window made and shown at 1000 x 330 (96 DPI), its control showing a
  // 640 x 480 picture with `zones` zones drawn.
  std::unique_ptr<CameraWnd> Shown(int zones) {
    auto w = Make(factory);
    w->resize(w->Scale(1000), w->Scale(330));
    EXPECT_EQ(w->Create(), 0);
    w->show();
    Fire(*w, E::DimensionsChanged, {Com::Variant(std::int32_t{640}), Com::Variant(std::int32_t{480})});
    std::vector<Com::Variant> outline(8, Com::Variant(std::int32_t{10}));
    outline.emplace_back(0.0f);
    for (int i = 0; i < zones; ++i) Fire(*w, E::ZoneCreated, outline);
    return w;
  }

  // Gives each of the first `zones` zones a profile with two walls (at 60
  // and 128 of 200 pixels) and queues one measurement of them: outer edges
  // at 30 and 70 µm (60 and 140 pixels at 0.5 µm a pixel), inner ones at
  // 36 and 64.
  void Measure(CameraWnd& w, int zones) {
    std::vector<std::uint8_t> profile(200, 10);
    for (int x = 60; x < 72; ++x) profile[std::size_t(x)] = 200;
    for (int x = 128; x < 140; ++x) profile[std::size_t(x)] = 200;
    for (std::int32_t zone = 0; zone < zones; ++zone)
      Fire(w, E::RawZoneData, {Com::Variant(zone), Com::Variant(profile.data()), Com::Variant(std::int32_t{200})});
    std::lock_guard lock(queue->mutex);
    ZoneDataBatch& b = queue->batches[0];
    b.count = 1;
    b.entries[0].zoneCount = static_cast<std::int16_t>(zones);
    for (std::size_t z = 0; z < static_cast<std::size_t>(zones); ++z) {
      b.entries[0].outerLeft[z] = 30.0f;
      b.entries[0].outerRight[z] = 70.0f;
      b.entries[0].innerLeft[z] = 36.0f;
      b.entries[0].innerRight[z] = 64.0f;
    }
  }

  ORV::Test::SandboxedHome home;
  OS::RegistryStore store;
  Com::ControlFactory factory{store, {}};
  ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  std::shared_ptr<ZoneDataHolderQueue> queue = std::make_shared<ZoneDataHolderQueue>();
};

TEST_F(CameraWndTest, CreatesTheControlAndCallsItInOrder) {
  experiment.configuration->ZoneBorderColor = 0x8B0000;
  experiment.configuration->ZoneOuterEdgeColor = 0x0000FF;
  experiment.configuration->ZoneInnerEdgeColor = 0x2FFFAD;
  auto w = Make(factory);
  w->resize(900, 360);
  ASSERT_EQ(w->Create(), 0);
  ASSERT_NE(w->ControlWidget(), nullptr);
  const std::string record = Record(*w);
  const std::string expected = "65(clock) 55(3) 40(" + std::to_string(0x8B0000) + ") 41(" + std::to_string(0x0000FF) +
                               ") 42(" + std::to_string(0x2FFFAD) + ") 67(0) 69(0)";
  EXPECT_TRUE(record.starts_with(expected)) << record;
  EXPECT_EQ(w->Slider(SliderId::OuterCutOff)->value(), 300);
}

TEST_F(CameraWndTest, MissingControlIsLoggedAsABadInstallation) {
  ORV::Test::MemoryEventLog log;
  UI::ScriptedMessageBoxes boxes;
  OS::RegistryStore empty;
  const Com::ControlFactory nowhere(empty, {});
  auto w = Make(nowhere);
  EXPECT_EQ(w->Create(), -1);
  EXPECT_NE(log.Dump().find("CameraWnd::OnCreate() - Unable to create ORVAnalysisView Control Interface - Bad "
                            "installation"),
            std::string::npos)
      << log.Dump();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Unable to locate ORVCameraView Control");
  EXPECT_EQ(boxes.Shown()[0].caption, "Error");
  EXPECT_EQ(w->ControlWidget(), nullptr);
}

TEST_F(CameraWndTest, WidgetsFollowZoneSelectionAndButtons) {
  auto w = Make(factory);
  w->resize(900, 360);
  ASSERT_EQ(w->Create(), 0);
  EXPECT_FALSE(w->Slider(SliderId::OuterLeft)->isEnabled());
  EXPECT_FALSE(w->ManualTrackingBox()->isEnabled());
  EXPECT_FALSE(w->StepButton(SliderId::OuterCutOff, +1)->isEnabled());
  // The cut-offs are the user's while auto threshold is off.
  w->EnableAutoThreshold(false);
  Fire(*w, E::ZoneSelected, {Com::Variant(std::int32_t{0})});
  EXPECT_TRUE(w->Slider(SliderId::OuterLeft)->isEnabled());
  EXPECT_TRUE(w->ManualTrackingBox()->isEnabled());
  EXPECT_TRUE(w->ManualTrackingBox()->isChecked());  // the stand-in answers "auto tracking off"
  w->StepButton(SliderId::OuterCutOff, -1)->click();
  EXPECT_EQ(w->Slider(SliderId::OuterCutOff)->value(), 295);
  EXPECT_NE(Record(*w).find(" 68(0,"), std::string::npos) << Record(*w);
}

TEST_F(CameraWndTest, RendersWithZonesAndProfilePanels) {
  experiment.configuration->Calibration[0] = 0.5f;
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    auto w = Shown(2);
    w->SetCameraCaption("DMx 41AU02 SIM-1");
    Fire(*w, E::ZoneSelected, {Com::Variant(std::int32_t{0})});
    Measure(*w, 2);
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w->isVisible(); }));
    ORV::Test::SaveUiArtifact(*w, "camera_wnd_" + std::to_string(dpi));
  }
}

// On a screen of two device pixels to the unit, the zones' panels are drawn
// at that resolution (the numbers and arrows have detail finer than a
// unit), not as a picture of one pixel per unit enlarged.
TEST_F(CameraWndTest, TheZonePanelsAreDrawnAtTheScreensResolution) {
  experiment.configuration->Calibration[0] = 0.5f;
  auto w = Shown(1);
  Fire(*w, E::ZoneSelected, {Com::Variant(std::int32_t{0})});
  Measure(*w, 1);
  ASSERT_TRUE(ORV::Test::RunUntilIdle());
  QWidget* client = w->Client();
  const CameraWindowLayout l = w->Model().Layout(client->width(), client->height());
  ASSERT_EQ(l.panels.size(), 1u);
  const Box& panel = l.panels[0];
  QImage image(client->size() * 2, QImage::Format_RGB32);
  image.setDevicePixelRatio(2);
  image.fill(Qt::magenta);
  client->render(&image);
  // Blocks of 2 x 2 device pixels that are not of one colour.
  int detailed = 0;
  for (int y = panel.top * 2; y < panel.bottom * 2; y += 2)
    for (int x = panel.left * 2; x < panel.right * 2; x += 2) {
      const QRgb c = image.pixel(x, y);
      detailed += image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c;
    }
  EXPECT_GT(detailed, 20);
}

TEST_F(CameraWndTest, APictureTooDarkForEveryCutOffIsToldOverThePicture) {
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    auto w = Shown(1);
    EXPECT_FALSE(w->PictureAdviceLabel()->isVisible());
    // The control's zone says its picture is too dark at any cut-off: the
    // window says so across the bottom of the picture.
    w->Control().Invoke(1001, std::int32_t{AnalysisView::Dispid::GetZonePictureState}, std::int32_t{1});
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w->PictureAdviceLabel()->isVisible(); }));
    EXPECT_EQ(w->PictureAdviceLabel()->text().toStdString(), UI::LoadString(UI::kPictureTooDarkString));
    const QRect picture = w->ControlWidget()->parentWidget()->geometry();
    EXPECT_TRUE(picture.contains(w->PictureAdviceLabel()->geometry())) << dpi;
    ORV::Test::SaveUiArtifact(*w, "camera_wnd_too_dark_" + std::to_string(dpi));
    // Light enough again: the word goes.
    w->Control().Invoke(1001, std::int32_t{AnalysisView::Dispid::GetZonePictureState}, std::int32_t{0});
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return !w->PictureAdviceLabel()->isVisible(); }));
  }
}

TEST_F(CameraWndTest, TheWordOverThePictureShowsWholeInASmallWindow) {
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    auto w = Shown(1);
    // As small as a frame lays out two camera windows side by side at the
    // bottom of an 800 x 800 screen, the picture a thumbnail: the word
    // takes the window's width below the picture's top.
    w->resize(w->Scale(160), w->Scale(130));
    w->Control().Invoke(1001, std::int32_t{AnalysisView::Dispid::GetZonePictureState}, std::int32_t{6});
    QLabel* advice = w->PictureAdviceLabel();
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return advice->isVisible(); }));
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    EXPECT_EQ(advice->text().toStdString(), UI::LoadString(UI::kCutOffsMissWallsString));
    const QRect picture = w->ControlWidget()->parentWidget()->geometry();
    EXPECT_TRUE(w->Client()->rect().contains(advice->geometry())) << dpi;
    EXPECT_TRUE(picture.intersects(advice->geometry())) << dpi;
    EXPECT_LE(advice->heightForWidth(advice->width()), advice->height()) << "the whole text shows, at " << dpi;
    ORV::Test::SaveUiArtifact(*w, "camera_wnd_small_advice_" + std::to_string(dpi));
    // Back at a large size, the word takes the window's own font again.
    w->resize(w->Scale(1000), w->Scale(330));
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    EXPECT_EQ(advice->font().pointSizeF(), w->HeaderFont().pointSizeF());
  }
}

// A window narrower than the header's usual places (the rotate buttons end
// 176 after the picture's frame) keeps its buttons inside, each whole and
// clear of the others and of the caption, which gives up its room first.
TEST_F(CameraWndTest, TheHeaderStaysInsideASmallWindow) {
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    auto w = Shown(1);
    w->SetCameraCaption("DMx 41AU02 SIM-1");
    for (const QSize size : {QSize(180, 140), QSize(160, 130), QSize(120, 110)}) {
      ORV::Test::LayOut(*w, size * dpi / 96);
      ASSERT_TRUE(ORV::Test::RunUntilIdle());
      (void)w->grab();  // the caption painted at this size
      EXPECT_EQ(Joined(ORV::Test::PaneLayoutProblems(*w)), "") << size.width() << " at " << dpi;
    }
    ORV::Test::SaveUiArtifact(*w, "camera_wnd_small_" + std::to_string(dpi));
  }
}

TEST_F(CameraWndTest, CameraPaneStartsTheAttachedWindowsCapture) {
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    auto w = Make(factory);
    w->resize(w->Scale(900), w->Scale(330));
    ASSERT_EQ(w->Create(), 0);
    CameraPaneHooks hooks;
    hooks.deviceName = [](int) { return std::string("DMx 41AU02 SIM-1"); };
    CCameraPane pane(*experiment.configuration, &experiment, false, hooks);
    ASSERT_EQ(pane.Create(), 0);
    {
      // The stand-in already captures: switching to this camera asks first.
      UI::ScriptedMessageBoxes boxes({UI::IDYES});
      ASSERT_TRUE(pane.SetCameraWindow("Camera 1", w.get(), 0));
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text.toStdString(), UI::LoadString(180));
    }
    EXPECT_NE(Record(*w).find(" 2()"), std::string::npos) << "the running capture is stopped";
    experiment.mode = kModeLive;
    pane.UpdateCommands();
    EXPECT_FALSE(pane.CaptureButton()->isEnabled());  // collecting, and not this pane's capture
    experiment.mode = kModeNone;
    pane.UpdateCommands();
    EXPECT_TRUE(pane.CaptureButton()->isEnabled());
    EXPECT_EQ(pane.MagnificationField()->text(), "1.0");
    pane.show();
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return pane.isVisible(); }));
    ORV::Test::SaveUiArtifact(pane, "camera_pane_" + std::to_string(dpi));
  }
}

}  // namespace
}  // namespace ORV::Video
