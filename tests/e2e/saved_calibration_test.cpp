// The calibration a saved experiment holds, on the whole program with two
// cameras recording video: the one its records were measured with, however
// the cameras are calibrated between the collection's stop and the save.
// Each collection is saved after camera 1 was calibrated anew, once with
// Save As and once by the "save first?" question of the next start; each
// file's calibration block holds every camera's scale and the magnification
// of its collection, as its running backup does; and opened again, a length
// drawn across the vessel's walls on camera 1's video agrees with the
// diameter its trace shows.
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/base/trace_kinds.h"
#include "core/experiment/backup_files.h"
#include "shell/frame_plan.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/ui/ui_test_support.h"
#include "video/ui/calibrate_camera_dlg.h"
#include "video/ui/camera_pane.h"
#include "video/ui/video_pane.h"

namespace ORV::E2E {
namespace {

using namespace FrameCommand;
using Values = std::array<float, 5>;  // the scales of cameras 1 to 4, then the magnification

Values ConfiguredCalibration(const Configuration& settings) {
  return {settings.Calibration[0], settings.Calibration[1], settings.Calibration[2], settings.Calibration[3],
          settings.Magnification};
}

// Camera 1 calibrated from the camera pane as a user does: the magnification
// typed in, a rectangle drawn on the camera's still, its width given as
// `microns`, and Close.
void CalibrateCameraOne(ProgramRig& rig, const char* magnification, const char* microns) {
  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(rig.Frame().PaneOf(PaneKind::CameraPane));
  ASSERT_NE(cameraPane, nullptr);
  ASSERT_TRUE(rig.Frame().AtWork()->AttachCameraPane(0));
  ModalAnswer<Video::CCalibrateCameraDlg> answer([&](Video::CCalibrateCameraDlg& dialog) {
    dialog.askLength = [microns] { return std::optional<QString>(QString::fromLatin1(microns)); };
    dialog.Magnification()->setEditText(QString::fromLatin1(magnification));
    dialog.DrawnRectangle({200, 150}, {400, 300});
    dialog.OnCalibrate();
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("Close")) button->click();
    if (dialog.isVisible()) dialog.reject();
  });
  cameraPane->CalibrateButton()->click();
  ASSERT_TRUE(answer.Answered());
}

// Records with video until both cameras hold `records` more zone records.
void Record(ProgramRig& rig, std::size_t records) {
  ExperimentData& experiment = rig.Experiment();
  const std::size_t target = ZoneRecords(experiment, 0) + records;
  ASSERT_TRUE(WaitFor([&] { return ZoneRecords(experiment, 0) >= target && ZoneRecords(experiment, 1) >= target; }));
}

// The running backup's block of the experiment's calibration, in the order
// of the experiment values.
Values BackupCalibration(ExperimentData& experiment) {
  std::ifstream in(BackupStreamPath(experiment.BackupFolder(), kExtraDataStreamPrefix, 0), std::ios::binary);
  std::array<float, 5> stored{};
  in.read(reinterpret_cast<char*>(stored.data()), sizeof stored);
  EXPECT_TRUE(in) << "the backup's block";
  return {stored[1], stored[2], stored[3], stored[4], stored[0]};
}

// Opens `path`, shows camera 1's video half-way through its collection and
// draws a line from the outer wall to the outer wall of its zone: the
// length the video pane measures, against the diameters camera 1's trace
// shows (their smallest and largest).
struct Measured {
  float length = 0;
  float smallest = 0;
  float largest = 0;
};
Measured MeasureOnTheVideo(ProgramRig& rig, const std::string& path) {
  Measured measured;
  if (rig.Experiment().modified) rig.boxes.Answer(UI::IDNO);
  rig.dialogs.Answer(path);
  EXPECT_TRUE(rig.Router().Execute(kFileOpen));
  EXPECT_EQ(rig.Experiment().mode.load(), kModeFile);
  const std::vector<TracePoint> trace = Trace(rig.Experiment(), kTraceVesselDiameter, 0);
  std::vector<float> diameters;
  for (const TracePoint& point : trace)
    if (std::isfinite(point.value) && point.value > 0) diameters.push_back(point.value);
  EXPECT_GT(diameters.size(), 20u);
  if (diameters.empty()) return measured;
  measured.smallest = *std::min_element(diameters.begin(), diameters.end());
  measured.largest = *std::max_element(diameters.begin(), diameters.end());

  auto* pane = dynamic_cast<Video::CVideoPane*>(rig.Frame().PaneOf(PaneKind::Video, 0));
  EXPECT_NE(pane, nullptr);
  if (pane == nullptr) return measured;
  Video::VideoPaneImages& picture = pane->Images();
  EXPECT_TRUE(picture.Model().VideoLoaded());
  const double middle = (trace[trace.size() / 2].time - rig.Experiment().startTick.load()) / 1000.0;
  rig.Frame().AtWork()->ShowVideoAt(middle);
  EXPECT_TRUE(RunUntilIdle());
  EXPECT_TRUE(picture.Model().FrameValid()) << middle;
  const std::vector<Video::ZoneOverlay> zones = picture.Model().Zones();
  EXPECT_FALSE(zones.empty());
  if (zones.empty()) return measured;
  EXPECT_TRUE(zones[0].outer) << "both walls found on the frame";
  const int y = static_cast<int>((zones[0].top + zones[0].bottom) / 2);
  const QPoint from(static_cast<int>(std::lround(zones[0].outerLeft)), y);
  const QPoint to(static_cast<int>(std::lround(zones[0].outerRight)), y);
  ORV::Test::MousePress(picture, Qt::LeftButton, Qt::NoModifier, from);
  ORV::Test::MouseMove(picture, to, Qt::LeftButton);
  ORV::Test::MouseRelease(picture, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_TRUE(RunUntilIdle());
  measured.length = picture.Model().LineLength();
  // What the wall-to-wall line may miss: a window pixel at either end.
  const float pixel = float(picture.Model().VideoWidth()) * picture.Model().ScaleFactor() /
                      float(picture.Model().WindowWidth()) * picture.Model().Calibration();
  measured.smallest -= 2 * pixel;
  measured.largest += 2 * pixel;
  return measured;
}

TEST(SavedCalibration, EachFileHoldsTheCalibrationOfItsCollectionAndALengthOnItsVideoAgreesWithItsTrace) {
  setenv("ORV_SIMLAB_VESSEL", "still", 1);
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  Configuration& settings = rig.Settings();
  UI::CommandRouter& router = rig.Router();
  ORV::Test::TempDir work;
  rig.CaptureAndDrawZones();
  ASSERT_TRUE(router.Execute(kRecordVideo));
  ASSERT_TRUE(rig.Frame().AtWork()->RecordVideo());

  // ---- the first collection, saved with Save As after a calibration ----
  const Values first = ConfiguredCalibration(settings);
  rig.StartCollection();
  ASSERT_NO_FATAL_FAILURE(Record(rig, 40));
  rig.StopCollection();
  ASSERT_NO_FATAL_FAILURE(CalibrateCameraOne(rig, "20", "100"));
  const Values second = ConfiguredCalibration(settings);
  ASSERT_EQ(second[4], 20.0f);
  ASSERT_NE(second[0], first[0]) << "camera 1 calibrated anew";
  EXPECT_EQ(BackupCalibration(experiment), first);
  rig.dialogs.Answer(work / "first");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment firstFile = ORV::Test::ReadSavedExperiment(work / "first.tvx", settings);
  ASSERT_EQ(firstFile.result, 1);
  EXPECT_EQ(firstFile.calibration, first) << "the calibration of the collection, not the one of the save";

  // ---- the second, saved by the next start's question ----
  rig.StartCollection();
  ASSERT_NO_FATAL_FAILURE(Record(rig, 40));
  rig.StopCollection();
  EXPECT_EQ(BackupCalibration(experiment), second);
  ASSERT_NO_FATAL_FAILURE(CalibrateCameraOne(rig, "40", "50"));
  ASSERT_NE(ConfiguredCalibration(settings), second);
  ASSERT_TRUE(experiment.modified.load());
  const std::size_t shown = rig.boxes.Shown().size();
  rig.boxes.Answer(UI::IDYES);  // save first
  rig.dialogs.Answer(work / "second");
  ASSERT_TRUE(router.Execute(ID_START_STOP_BUTTON));
  ASSERT_EQ(rig.Frame().Collection()->CollectionState(), kCollecting);
  EXPECT_EQ(rig.BoxesWith("Save before starting new capture?", shown), 1)
      << ::testing::PrintToString(rig.BoxTexts(shown));
  const ORV::Test::SavedExperiment secondFile = ORV::Test::ReadSavedExperiment(work / "second.tvx", settings);
  ASSERT_EQ(secondFile.result, 1);
  EXPECT_EQ(secondFile.calibration, second) << "the calibration of the collection, not the one of the save";
  rig.StopCollection();

  // ---- each file opened again: a length on camera 1's video agrees with its trace ----
  for (const char* name : {"first.tvx", "second.tvx"}) {
    SCOPED_TRACE(name);
    const Measured m = MeasureOnTheVideo(rig, work / name);
    std::cout << name << ": " << m.length << " µm on the video, the trace within " << m.smallest << " to " << m.largest
              << " µm\n";
    EXPECT_GE(m.length, m.smallest) << "the trace shows " << m.smallest << " to " << m.largest << " µm";
    EXPECT_LE(m.length, m.largest) << "the trace shows " << m.smallest << " to " << m.largest << " µm";
  }
}

}  // namespace
}  // namespace ORV::E2E
