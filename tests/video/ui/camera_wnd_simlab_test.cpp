// The camera window with the real analysis control capturing a camera of the
// simulated lab: zones drawn with the mouse, calibrated zone records in the
// camera's queue, the profile panels, and renders of it all.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "analysis_control/analysis_interface.h"
#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/zone_data_queue.h"
#include "platform/os/registry_store.h"
#include "platform/sim/sim_lab.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/string_table.h"
#include "tests/support/simulated_lab.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/video/ui/simlab_camera_window.h"
#include "video/ui/camera_wnd.h"

namespace ORV::Video {
namespace {

namespace D = AnalysisView::Dispid;

// Starts this process's simulated lab with one camera showing `vessel`;
// false when the lab was started with another vessel already (the test
// binary run by hand rather than through CTest).
bool UseLab(const char* vessel) {
  static std::string started;
  if (!started.empty()) return started == vessel;
  started = vessel;
  setenv("ORV_SIMLAB", "1", 1);
  setenv("ORV_SIMLAB_CAMERAS", "1", 1);
  setenv("ORV_SIMLAB_VESSEL", vessel, 1);
  ORV::Test::ProcessLab();
  return true;
}

// What a camera window on the simulated lab needs: a sandboxed home, the
// control's registry, an experiment with its clock (the camera calibrated
// to `micronsPerPixel`) and the zone queue.
struct LabWindowSetting {
  explicit LabWindowSetting(float micronsPerPixel) {
    experiment.SetClock(clock);
    experiment.configuration->Calibration[0] = micronsPerPixel;
  }
  CameraWndSetup Setup() {
    CameraWndSetup setup;
    setup.experiment = &experiment;
    setup.queue = queue;
    setup.factory = &factory;
    return setup;
  }
  ORV::Test::SandboxedHome home;
  OS::RegistryStore store;
  const Com::ControlFactory factory{store, {ORV_ANALYSIS_CONTROL_DIR}, &ORV::Test::ProcessLab()};
  ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  ORV::Test::TestClock clock;
  std::shared_ptr<ZoneDataHolderQueue> queue = std::make_shared<ZoneDataHolderQueue>();
};

// Starts the window's capture of the lab's first camera; true once its
// picture has come and the control's widget has its size.
bool StartCapture(CameraWnd& w) {
  const Com::Dispatcher control = w.Control();
  std::string name;
  control.Invoke(D::GetCameraName, std::int32_t{0}, &name);
  if (control.Invoke<std::int16_t>(D::StartCapture, name) != 1) return false;
  w.SetCameraCaption(QString::fromStdString(name));
  return ORV::Test::ProcessEventsUntil([&] { return w.Model().VideoWidth() > 0 && w.ControlWidget()->width() > 100; });
}

// Saves the window's render once the camera has delivered a few frames
// more and the repaints they posted have run: a render taken as soon as a
// zone is drawn or moved may otherwise show a picture the view has not
// drawn yet (on a loaded machine, a black one).
void SaveRender(CameraWnd& w, const std::string& name) {
  const std::uint64_t from = w.Model().FrameCount();
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.Model().FrameCount() >= from + 4; })) << name;
  w.Client()->update();
  ORV::Test::RunUntilIdle();
  ORV::Test::SaveUiArtifact(w, name);
}

TEST(CameraWndSimLabTest, CapturesASimulatedVesselAndQueuesCalibratedRecords) {
  if (!UseLab("live")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  LabWindowSetting lab(0.5f);
  const std::shared_ptr<ZoneDataHolderQueue>& queue = lab.queue;

  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    CameraWnd w(*lab.experiment.configuration, lab.Setup());
    w.resize(w.Scale(1000), w.Scale(330));
    ASSERT_EQ(w.Create(), 0);
    w.show();
    const Com::Dispatcher control = w.Control();
    control.Invoke(D::SetMaxZones, std::int16_t{4});
    ASSERT_GE(control.Invoke<std::uint32_t>(D::GetCameraCount), 1u);
    ASSERT_TRUE(StartCapture(w));

    QWidget* video = w.ControlWidget();
    const double vw = video->width(), vh = video->height();
    for (double top : {0.2, 0.6}) {
      const int before = w.Model().ZoneCount();
      ORV::Test::DragOnControl(video, {vw * 0.06, vh * top}, {vw * 0.94, vh * (top + 0.15)});
      ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.Model().ZoneCount() > before; }));
    }
    // Records come once all zones of a frame are analysed; the frames
    // analysed before the second zone came (many on a loaded machine) give
    // records of one zone, and so can those of the window before, queued
    // until it stopped: the ones queued so far are let go.
    {
      std::lock_guard lock(queue->mutex);
      queue->batches[0].pending.clear();
    }
    std::deque<ZoneData> records;
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] {
      std::lock_guard lock(queue->mutex);
      const std::deque<ZoneData>& pending = queue->batches[0].pending;
      return !pending.empty() && pending.back().zoneCount == 2 &&
             std::count_if(pending.begin(), pending.end(), [](const ZoneData& z) { return z.zoneCount == 2; }) >= 5;
    }));
    {
      // Hand the newest record to the batch as the sampler does, for the panels.
      std::lock_guard lock(queue->mutex);
      ZoneDataBatch& b = queue->batches[0];
      records = b.pending;
      b.entries[0] = b.pending.back();
      b.count = 1;
      b.pending.clear();
    }
    // Both zones' column profiles reach the window's profile panels.
    ASSERT_TRUE(
        ORV::Test::ProcessEventsUntil([&] { return !w.Model().Profile(0).empty() && !w.Model().Profile(1).empty(); }));
    const ZoneData& r = records.back();
    EXPECT_EQ(r.zoneCount, 2);
    EXPECT_EQ(r.valid, 1u);
    for (std::size_t z = 0; z < 2; ++z) {
      EXPECT_GT(r.outerRight[z], r.outerLeft[z]) << z;
      EXPECT_GE(r.innerLeft[z], r.outerLeft[z]) << z;
      EXPECT_LE(r.innerRight[z], r.outerRight[z]) << z;
    }
    SaveRender(w, "camera_wnd_simlab_" + std::to_string(dpi));
    control.Invoke(D::StopCapture);
  }
}

TEST(CameraWndSimLabTest, AutoThresholdMeasuresTheBrightfieldVesselAndTheSlidersShowItsCutOffs) {
  if (!UseLab("brightfield")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  LabWindowSetting lab(1.0f);  // the lab's brightfield camera: 1 um per pixel
  const std::shared_ptr<ZoneDataHolderQueue>& queue = lab.queue;
  CameraWnd w(*lab.experiment.configuration, lab.Setup());
  w.resize(1000, 330);
  ASSERT_EQ(w.Create(), 0);
  w.show();
  w.EnableAutoThreshold(true);
  const Com::Dispatcher control = w.Control();
  ASSERT_TRUE(StartCapture(w));
  QWidget* video = w.ControlWidget();
  // A zone across the vessel as a user draws it: the vessel runs down the
  // middle of the picture, about a fifth of its width, and the zone takes
  // half the picture's width.
  const double vw = video->width(), vh = video->height();
  ORV::Test::DragOnControl(video, {vw * 0.25, vh * 0.3}, {vw * 0.75, vh * 0.6});
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.Model().ZoneCount() == 1; }));
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] {
    std::lock_guard lock(queue->mutex);
    return queue->batches[0].pending.size() >= 20;
  }));
  ZoneData r;
  {
    std::lock_guard lock(queue->mutex);
    r = queue->batches[0].pending.back();
  }
  // Walls and lumen, at the diameters the lab's camera draws now.
  const Sim::VesselGeometry now = ORV::Test::ProcessLab().GetPreparation()->Read().vessel;
  EXPECT_NEAR(r.outerRight[0] - r.outerLeft[0], now.outerDiameter, 3.0);
  EXPECT_NEAR(r.innerRight[0] - r.innerLeft[0], now.lumenDiameter, 3.0);
  EXPECT_GT(r.innerLeft[0], r.outerLeft[0]);
  EXPECT_LT(r.innerRight[0], r.outerRight[0]);
  // Selected, the zone's cut-off sliders come to show what it chose, disabled.
  ORV::Test::DragOnControl(video, {vw * 0.5, vh * 0.45}, {vw * 0.5, vh * 0.45});
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.Model().SelectedZone() == 0; }));
  const auto chosen = [&w] {
    return w.Slider(SliderId::OuterCutOff)->value() != 300 && w.Slider(SliderId::InnerCutOff)->value() != 300;
  };
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil(chosen));
  EXPECT_EQ(w.Slider(SliderId::OuterCutOff)->value(),
            static_cast<int>(control.Invoke<double>(D::GetAnalysisCutOff, std::int32_t{0}) * 100));
  EXPECT_FALSE(w.Slider(SliderId::OuterCutOff)->isEnabled());
  EXPECT_FALSE(w.Slider(SliderId::InnerCutOff)->isEnabled());
  SaveRender(w, "camera_wnd_simlab_brightfield");
  control.Invoke(D::StopCapture);
}

// Of the next `frames` frames the window's camera delivers, on how many
// `holds` held when the window had handled it; -1 when they did not come.
int FramesWhere(CameraWnd& w, int frames, const std::function<bool()>& holds) {
  const std::uint64_t from = w.Model().FrameCount();
  int held = 0, seen = 0;
  const bool came = ORV::Test::ProcessEventsUntil([&] {
    if (w.Model().FrameCount() > from + static_cast<std::uint64_t>(seen)) {
      ++seen;
      held += holds() ? 1 : 0;
    }
    return seen >= frames;
  });
  return came ? held : -1;
}

// A camera window on the lab at the scale in force, capturing the lab's
// first camera with Auto Threshold on (unless told otherwise), with one zone
// drawn across the vessel.
struct WindowWithZone {
  // True once the window captures and holds its zone.
  bool Open(bool autoThreshold = true) {
    w.resize(w.Scale(1000), w.Scale(400));
    if (w.Create() != 0) return false;
    w.show();
    w.EnableAutoThreshold(autoThreshold);
    if (!StartCapture(w)) return false;
    ORV::Test::DragOnControlAt(w.ControlWidget(), {0.25, 0.3}, {0.75, 0.6});
    return ORV::Test::ProcessEventsUntil([&] { return w.Model().ZoneCount() == 1; });
  }
  LabWindowSetting lab{1.0f};
  CameraWnd w{*lab.experiment.configuration, lab.Setup()};
};

TEST(CameraWndSimLabTest, APictureTooDarkForTheWallSearchIsToldOverIt) {
  if (!UseLab("brightfield")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    WindowWithZone window;
    ASSERT_TRUE(window.Open());
    LabWindowSetting& lab = window.lab;
    CameraWnd& w = window.w;
    const Com::Dispatcher control = w.Control();
    QWidget* video = w.ControlWidget();
    const auto pictureState = [&] { return control.Invoke<std::int32_t>(D::GetZonePictureState, std::int32_t{0}); };
    const auto lumenMeasured = [&] {
      std::lock_guard lock(lab.queue->mutex);
      const std::deque<ZoneData>& pending = lab.queue->batches[0].pending;
      return !pending.empty() && pending.back().innerRight[0] > pending.back().innerLeft[0];
    };
    // At the camera's own gain the zone measures the vessel and the window
    // says nothing of the light.
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil(lumenMeasured));
    EXPECT_EQ(pictureState(), 0);
    EXPECT_FALSE(w.PictureAdviceLabel()->isVisible());

    // The camera's gain turned down to 15 of 100 (the picture at 30% of its
    // light): no cut-off tells the walls from the background, the zone says
    // so, and the window tells the user across the bottom of the picture.
    ASSERT_EQ(control.Invoke<std::int16_t>(D::SetGainValue, std::int32_t{15}), 1);
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return pictureState() == 1; })) << pictureState();
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.PictureAdviceLabel()->isVisible(); }));
    EXPECT_EQ(w.PictureAdviceLabel()->text().toStdString(), UI::LoadString(UI::kPictureTooDarkString));
    EXPECT_TRUE(video->parentWidget()->geometry().contains(w.PictureAdviceLabel()->geometry())) << dpi;
    SaveRender(w, "camera_wnd_simlab_too_dark_" + std::to_string(dpi));

    // The gain back: the vessel is measured again and the word goes.
    ASSERT_EQ(control.Invoke<std::int16_t>(D::SetGainValue, std::int32_t{50}), 1);
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return pictureState() == 0 && lumenMeasured(); }));
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return !w.PictureAdviceLabel()->isVisible(); }));
    control.Invoke(D::StopCapture);
  }
}

// Invert image ticked on a picture of a dark vessel on a light background,
// with Auto Threshold on or off: the inverted picture shows no walls, and
// the window says that the inversion hides them and to untick it, not that
// the picture is too dark or too bright (nor anything else of it), over the
// picture and in the zone's panel, on every frame. Unticked, the zone is
// back to `plain` (its state before) and the word goes. Renders go under
// `render`.
void ExpectInvertImageToldAsSuch(bool autoThreshold, std::int32_t plain, const std::string& render) {
  const std::string inverted = UI::LoadString(UI::kPictureInvertedString);
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(std::string(autoThreshold ? "Auto Threshold on" : "Auto Threshold off") + " at " +
                 std::to_string(dpi));
    ORV::Test::ScopedDpi scoped(dpi);
    WindowWithZone window;
    ASSERT_TRUE(window.Open(autoThreshold));
    CameraWnd& w = window.w;
    const Com::Dispatcher control = w.Control();
    const auto state = [&] { return control.Invoke<std::int32_t>(D::GetZonePictureState, std::int32_t{0}); };
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return state() == plain; })) << state();

    control.Invoke(D::InvertThreshold, std::int16_t{1});
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return state() != plain; })) << state();
    // (Where the zone had its word before, the window changes it on its
    // next look.)
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] {
      return w.PictureAdviceLabel()->isVisible() && w.PictureAdviceLabel()->text().toStdString() == inverted;
    })) << w.PictureAdviceLabel()->text().toStdString();
    EXPECT_EQ(FramesWhere(w, 20, [&] { return state() == 7; }), 20);
    EXPECT_EQ(w.PictureAdviceLabel()->text().toStdString(), inverted);
    EXPECT_EQ(w.Model().PanelDrawing(0, 200, 200, ZoneData{}).note, inverted);
    if (autoThreshold) SaveRender(w, render + "_" + std::to_string(dpi));

    control.Invoke(D::InvertThreshold, std::int16_t{0});
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return state() == plain; })) << state();
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] {
      return !w.PictureAdviceLabel()->isVisible() || w.PictureAdviceLabel()->text().toStdString() != inverted;
    }));
    control.Invoke(D::StopCapture);
  }
}

// The lab's plain picture, which the default cut-offs and Auto Threshold
// measure: inverted, its light background turns too dark for the wall
// search, which is no fault of the lamp.
TEST(CameraWndSimLabTest, InvertImageOnAPlainPictureIsToldAsTheInversionNotAsTooDark) {
  if (!UseLab("live")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  for (const bool autoThreshold : {true, false})
    ExpectInvertImageToldAsSuch(autoThreshold, 0, "camera_wnd_simlab_inverted");
}

// The lab's brightfield picture, which Auto Threshold measures and the
// default cut-offs miss (state 6).
TEST(CameraWndSimLabTest, InvertImageOnABrightfieldPictureIsToldAsTheInversion) {
  if (!UseLab("brightfield")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  ExpectInvertImageToldAsSuch(true, 0, "camera_wnd_simlab_inverted_brightfield");
  ExpectInvertImageToldAsSuch(false, 6, "camera_wnd_simlab_inverted_brightfield");
}

TEST(CameraWndSimLabTest, CutOffsThatMissTheVesselInABrightPictureSaySoAndWhatToDo) {
  if (!UseLab("brightfield")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    // Auto Threshold off and the default cut-offs, as the program starts.
    WindowWithZone window;
    ASSERT_TRUE(window.Open(false));
    CameraWnd& w = window.w;
    const Com::Dispatcher control = w.Control();
    ASSERT_EQ(control.Invoke<double>(D::GetAnalysisCutOff, std::int32_t{0}), 3.0);
    // A second zone across the vessel, wider, as another user draws it.
    ORV::Test::DragOnControlAt(w.ControlWidget(), {0.1, 0.65}, {0.9, 0.9});
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.Model().ZoneCount() == 2; }));
    const auto state = [&](std::int32_t zone) { return control.Invoke<std::int32_t>(D::GetZonePictureState, zone); };
    // The picture is bright (the vessel's background about 180 of 255), so
    // the light is not what keeps the cut-offs from its walls: each zone
    // says that the cut-offs find none, on every frame, and so does the
    // window, with what to do, over the picture and in each zone's panel.
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return state(0) == 6 && state(1) == 6; }))
        << state(0) << " " << state(1);
    const std::string missed = UI::LoadString(UI::kCutOffsMissWallsString);
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.PictureAdviceLabel()->isVisible(); }));
    EXPECT_EQ(w.PictureAdviceLabel()->text().toStdString(), missed);
    EXPECT_EQ(FramesWhere(w, 30, [&] { return state(0) == 6 && state(1) == 6; }), 30);
    for (int zone = 0; zone < 2; ++zone)
      EXPECT_EQ(w.Model().PanelDrawing(zone, 200, 200, ZoneData{}).note, missed) << zone;
    SaveRender(w, "camera_wnd_simlab_cut_offs_miss_" + std::to_string(dpi));

    // Auto Threshold ticked: both zones measure the vessel, and the word goes.
    w.EnableAutoThreshold(true);
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return state(0) == 0 && state(1) == 0; }))
        << state(0) << " " << state(1);
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return !w.PictureAdviceLabel()->isVisible(); }));
    EXPECT_TRUE(w.Model().PanelDrawing(0, 200, 200, ZoneData{}).note.empty());
    control.Invoke(D::StopCapture);
  }
}

TEST(CameraWndSimLabTest, AZoneDraggedPartlyOutOfThePictureIsToldOverIt) {
  if (!UseLab("brightfield")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    WindowWithZone window;
    ASSERT_TRUE(window.Open());
    CameraWnd& w = window.w;
    const Com::Dispatcher control = w.Control();
    QWidget* video = w.ControlWidget();
    // Dragged left (pressed off its middle, where the pivot's handle is)
    // until part of it lies outside the picture: the zone says so, and the
    // window tells the user across the bottom of the picture.
    ORV::Test::DragOnControlAt(video, {0.4, 0.45}, {0.1, 0.45});
    const auto pictureState = [&] { return control.Invoke<std::int32_t>(D::GetZonePictureState, std::int32_t{0}); };
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return pictureState() == 5; })) << pictureState();
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.PictureAdviceLabel()->isVisible(); }));
    EXPECT_EQ(w.PictureAdviceLabel()->text().toStdString(), UI::LoadString(UI::kZoneOutsidePictureString));
    EXPECT_TRUE(video->parentWidget()->geometry().contains(w.PictureAdviceLabel()->geometry())) << dpi;
    SaveRender(w, "camera_wnd_simlab_zone_outside_" + std::to_string(dpi));
    control.Invoke(D::StopCapture);
  }
}

TEST(CameraWndSimLabTest, ThePictureUsesTheRoomOfALargeFrameAndTakesAZoneThere) {
  if (!UseLab("brightfield")) GTEST_SKIP() << "this process's simulated lab shows another vessel; run the test alone";
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    LabWindowSetting lab(1.0f);
    // The window docked below a frame's middle on a 2560 x 1440 screen, at
    // the size the program's frame lays camera windows out with.
    QMainWindow frame;
    frame.setCentralWidget(new QWidget(&frame));
    UI::PaneManager panes(frame);
    UI::PaneLayout layout;
    layout.defaultSize96 = layout.minimumSize96 = QSize(400, 160);
    layout.allowedSides = UI::CBRS_ALIGN_BOTTOM | UI::CBRS_ALIGN_TOP;
    layout.homeSide = UI::CBRS_ALIGN_BOTTOM;
    CameraWnd* docked = panes.Create<CameraWnd>(layout, *lab.experiment.configuration, lab.Setup());
    ASSERT_NE(docked, nullptr);
    CameraWnd& w = *docked;
    frame.resize(w.Scale(2560), w.Scale(1440));
    frame.show();
    w.EnableAutoThreshold(true);
    ASSERT_TRUE(StartCapture(w));
    // The picture grows to use the window's width, far beyond a thumbnail
    // (a 160-high window showed it at about 175 x 130).
    QWidget* video = w.ControlWidget();
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return video->height() >= w.Scale(400); }))
        << video->width() << " x " << video->height();
    EXPECT_LE(w.height(), frame.height() / 2) << "the frame's middle keeps its room";
    // A zone drawn across the vessel on it is measured.
    const double vw = video->width(), vh = video->height();
    ORV::Test::DragOnControl(video, {vw * 0.25, vh * 0.3}, {vw * 0.75, vh * 0.6});
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.Model().ZoneCount() == 1; }));
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] {
      std::lock_guard lock(lab.queue->mutex);
      const std::deque<ZoneData>& pending = lab.queue->batches[0].pending;
      return pending.size() >= 10 && pending.back().innerRight[0] > pending.back().innerLeft[0];
    }));
    SaveRender(w, "camera_wnd_simlab_large_" + std::to_string(dpi));
    w.Control().Invoke(D::StopCapture);
  }
}

}  // namespace
}  // namespace ORV::Video
