// What happens after a collection's stop, on the whole program with two
// capturing cameras, read back from the saved file: the experiment clock runs
// on, so a function-key marker and a camera's calibration made seconds after
// the stop carry their own times, while the samples of the collection end at
// its stop marker.
//
// The test's own clock is the system's tick count, which the experiment
// clock follows while it runs: what the experiment clock counted between two
// moments is bounded by the test's readings around them, however loaded the
// machine. Nothing waits for a time: the moments lie a second of the cameras'
// pictures apart.
#include <QPushButton>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/tick_source.h"
#include "platform/ui/ribbon_status_bar.h"
#include "shell/frame_plan.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "video/ui/calibrate_camera_dlg.h"
#include "video/ui/camera_pane.h"

namespace ORV::E2E {
namespace {

std::int64_t Apart(std::uint32_t later, std::uint32_t earlier) { return static_cast<std::int32_t>(later - earlier); }

// The calibration dialog answered as a user calibrates: a rectangle drawn on
// the camera's still, 100 µm given as its width, and Close.
void Calibrate(Video::CCalibrateCameraDlg& dialog) {
  dialog.askLength = [] { return std::optional<QString>(QStringLiteral("100")); };
  dialog.DrawnRectangle({200, 150}, {400, 300});
  dialog.OnCalibrate();
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Close")) button->click();
  if (dialog.isVisible()) dialog.reject();
}

// The test's tick count read just before and just after what made a stamp
// of the file.
struct Mark {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
};

TEST(TheClockAfterTheStop, AMarkerAndACalibrationAfterTheStopCarryTheirOwnTimesInTheSavedFile) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  CMainFrame& frame = rig.Frame();
  ORV::Test::TempDir work;
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ASSERT_TRUE(RecordMorePressures(experiment, 10));

  const std::uint32_t stopAsked = OS::GetTickCount();
  rig.StopCollection();
  const std::uint32_t stopDone = OS::GetTickCount();
  const std::size_t recorded = PressureSamples(experiment);
  UI::StatusBarElement* elapsed = frame.StatusBar()->FindLabelled("Elapsed time");
  ASSERT_NE(elapsed, nullptr);
  const std::string elapsedAtTheStop = elapsed->Text();

  // A second of pictures later, F3.
  ASSERT_TRUE(RunOnForFrames(frame));
  rig.Settings().HotKeys[2] = "Washout";
  frame.AtWork()->UpdateMarkerButtons();
  Mark key;
  key.before = OS::GetTickCount();
  frame.SendMessage(WM_HOTKEY, IDHOT_F1 + 2, 0);
  key.after = OS::GetTickCount();

  // Another second later, camera 1 is calibrated from the camera pane.
  ASSERT_TRUE(RunOnForFrames(frame));
  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(frame.PaneOf(PaneKind::CameraPane));
  ASSERT_NE(cameraPane, nullptr);
  ASSERT_TRUE(frame.AtWork()->AttachCameraPane(0));
  ModalAnswer<Video::CCalibrateCameraDlg> calibration(Calibrate);
  Mark calibrated;
  calibrated.before = OS::GetTickCount();
  cameraPane->CalibrateButton()->click();
  calibrated.after = OS::GetTickCount();
  ASSERT_TRUE(calibration.Answered());
  EXPECT_EQ(PressureSamples(experiment), recorded) << "the stopped record took no samples";
  EXPECT_EQ(elapsed->Text(), elapsedAtTheStop) << "the status bar keeps the collection's length";

  rig.dialogs.Answer(work / "after");
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "after.tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);

  // Each marker of the file, per camera; the action of each.
  const auto markersNamed = [&](const std::string& text) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;  // time, camera
    for (const auto& [time, markerText, camera] : saved.markers)
      if (markerText == text) found.emplace_back(time, camera);
    return found;
  };
  const auto actionNamed = [&](const std::string& text) -> const std::pair<std::uint32_t, std::string>* {
    for (const auto& action : saved.actions)
      if (action.second == text) return &action;
    return nullptr;
  };
  const auto stops = markersNamed("Data collection stopped");
  ASSERT_EQ(stops.size(), 2u) << "one stop marker per camera";
  const std::uint32_t stoppedAt = stops[0].first;
  const auto keys = markersNamed("Washout");
  ASSERT_EQ(keys.size(), 2u) << "the key marks both cameras";
  EXPECT_EQ(keys[0].first, keys[1].first);
  const std::uint32_t keyAt = keys[0].first;
  std::string calibrationText;
  for (const auto& [time, text, camera] : saved.markers)
    if (text.find("Calibrated") != std::string::npos) calibrationText = text;
  const auto calibrations = markersNamed(calibrationText);
  ASSERT_EQ(calibrations.size(), 1u) << "the calibration marks its camera";
  EXPECT_EQ(calibrations[0].second, 0u);
  const std::uint32_t calibratedAt = calibrations[0].first;
  ASSERT_NE(actionNamed("Washout"), nullptr);
  EXPECT_EQ(actionNamed("Washout")->first, keyAt);
  ASSERT_NE(actionNamed(calibrationText), nullptr);
  EXPECT_EQ(actionNamed(calibrationText)->first, calibratedAt);

  // The experiment clock counted between the stop and each moment what the
  // test's clock counted, within the test's readings around them.
  EXPECT_GE(Apart(keyAt, stoppedAt), Apart(key.before, stopDone)) << "F3 " << keyAt << ", stop " << stoppedAt;
  EXPECT_LE(Apart(keyAt, stoppedAt), Apart(key.after, stopAsked));
  EXPECT_GE(Apart(calibratedAt, keyAt), Apart(calibrated.before, key.after))
      << "calibrated " << calibratedAt << ", F3 " << keyAt;
  EXPECT_LE(Apart(calibratedAt, keyAt), Apart(calibrated.after, key.before));

  // The collection's samples end at its stop marker: what was stamped after
  // it was taken while the stop was under way.
  ASSERT_EQ(saved.pressure.size(), recorded);
  const std::int64_t stopping = Apart(stopDone, stopAsked);
  ASSERT_FALSE(saved.pressure.empty());
  EXPECT_LE(Apart(saved.pressure.back().time, stoppedAt), stopping)
      << "a sample at " << saved.pressure.back().time << " after the stop at " << stoppedAt;
  for (const std::vector<ZoneData>& zones : saved.zones) {
    ASSERT_FALSE(zones.empty());
    EXPECT_LE(Apart(zones.back().time, stoppedAt), stopping) << "a zone record after the stop";
  }
}

// A calibration is the live program's: made while a saved experiment is
// shown from its file, it goes into that file neither as a marker nor as an
// action, and leaves it unchanged.
TEST(TheClockAfterTheStop, ACalibrationWhileAFileIsShownGoesNotIntoThatFile) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  CMainFrame& frame = rig.Frame();
  ORV::Test::TempDir work;
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ASSERT_TRUE(RecordMorePressures(experiment, 10));
  rig.StopCollection();
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "reviewed"));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  const std::size_t markers = experiment.MarkerCount();

  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(frame.PaneOf(PaneKind::CameraPane));
  ASSERT_NE(cameraPane, nullptr);
  ASSERT_TRUE(frame.AtWork()->AttachCameraPane(0));
  ASSERT_TRUE(cameraPane->CalibrateButton()->isEnabled()) << "the camera captures during the review";
  ModalAnswer<Video::CCalibrateCameraDlg> calibration(Calibrate);
  cameraPane->CalibrateButton()->click();
  ASSERT_TRUE(calibration.Answered());
  EXPECT_EQ(experiment.MarkerCount(), markers);
  EXPECT_FALSE(experiment.modified.load()) << "the shown experiment is as saved";

  rig.dialogs.Answer(work / "resaved");
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "resaved.tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);
  for (const auto& [time, text, camera] : saved.markers) EXPECT_EQ(text.find("Calibrated"), std::string::npos) << text;
  for (const auto& action : saved.actions) EXPECT_EQ(action.second.find("Calibrated"), std::string::npos);
}

}  // namespace
}  // namespace ORV::E2E
