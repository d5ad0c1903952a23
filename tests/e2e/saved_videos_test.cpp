// The videos of an experiment go with its saves on the whole program,
// whatever the Record Video switch says after they were recorded and
// whether or not they come with analysis records: every save copies them
// beside its file, which names them, and the file opens with them, each
// frame reviewed at the time it was taken.
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/time_text.h"
#include "platform/ui/ribbon_bar.h"
#include "shell/frame/frame_ids.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "video/ui/add_measurement_dialog.h"
#include "video/ui/video_pane.h"

namespace ORV::E2E {
namespace {

using namespace FrameCommand;

// A collection recorded with video on both cameras, stopped, Record Video
// turned off and saved with Save As: the file names both videos, copied
// beside it from the recordings; after a new start of the program (the
// collection's running backup gone with the first) the file opens with its
// videos shown and holds what it held.
TEST(SavedVideos, ACollectionKeepsItsVideosWhenRecordVideoIsTurnedOffBeforeItsSave) {
  ORV::Test::TempDir work;
  const std::string file = work / "vessel.tvx";
  ORV::Test::SavedExperiment saved;
  {
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    ExperimentData& experiment = rig.Experiment();
    UI::CommandRouter& router = rig.Router();
    rig.CaptureAndDrawZones();
    ASSERT_TRUE(router.Execute(kRecordVideo));
    ASSERT_TRUE(rig.Frame().AtWork()->RecordVideo());
    rig.StartCollection();
    ASSERT_TRUE(WaitFor([&] { return ZoneRecords(experiment, 0) > 30 && ZoneRecords(experiment, 1) > 30; }));
    rig.StopCollection();
    ASSERT_TRUE(router.Execute(kRecordVideo));
    ASSERT_FALSE(rig.Frame().AtWork()->RecordVideo()) << "the next collection records no video";
    const std::string backup = experiment.BackupFolder();
    const std::vector<std::vector<char>> recorded = {ORV::Test::FileBytes(backup + "/Record_0.avi"),
                                                     ORV::Test::FileBytes(backup + "/Record_1.avi")};
    for (const std::vector<char>& video : recorded) ASSERT_GT(video.size(), 1000u);

    rig.dialogs.Answer(work / "vessel");
    ASSERT_TRUE(router.Execute(kFileSaveAs));
    saved = ORV::Test::ReadSavedExperiment(file, rig.Settings());
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(saved.videoPaths, (std::vector<std::string>{work / "vessel_0.avi", work / "vessel_1.avi"}));
    EXPECT_EQ(saved.videos, recorded);
    for (std::size_t camera = 0; camera < 2; ++camera) EXPECT_GT(saved.analysis[camera].size(), 10u) << camera;
  }
  {
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    rig.dialogs.Answer(file);
    ASSERT_TRUE(rig.Router().Execute(kFileOpen));
    ASSERT_EQ(rig.Experiment().mode.load(), kModeFile);
    for (int camera = 0; camera < 2; ++camera) {
      auto* pane = dynamic_cast<Video::CVideoPane*>(rig.Frame().PaneOf(PaneKind::Video, camera));
      ASSERT_NE(pane, nullptr) << camera;
      EXPECT_TRUE(pane->Images().Model().VideoLoaded()) << "camera " << camera + 1 << "'s video shows";
    }
    const ORV::Test::SavedExperiment again = ORV::Test::ReadSavedExperiment(file, rig.Settings());
    EXPECT_TRUE(again.DifferencesFrom(saved).empty()) << ::testing::PrintToString(again.DifferencesFrom(saved));
  }
}

// Writes `path`, an experiment of two cameras whose entries name the videos
// `videos` (written here) without analysis records, as the format allows.
void WriteExperimentWithBareVideos(const std::string& path, const std::vector<std::string>& videos,
                                   Configuration& configuration) {
  WriteExperimentByHand(path, configuration, 1000, 1000 + 200 * 19, true, [&](ExperimentContents& c) {
    c.title = "Videos without records";
    for (std::size_t camera = 0; camera < videos.size(); ++camera) {
      std::ofstream(videos[camera], std::ios::binary) << std::string(3000 + 100 * camera, char('a' + camera));
      c.fileCameraNames.push_back("Camera " + std::to_string(camera + 1));
      c.videoFiles[camera] = videos[camera];
    }
    for (std::uint32_t i = 0; i < 20; ++i) {
      PMK4xData3 sample;
      sample.time = 1000 + 200 * i;
      sample.p1 = 60.0f;
      c.pressureSamples.push_back(sample);
    }
  });
}

// A file whose videos come without analysis records (another program or an
// older version writes such files) opens without a word, and Save As keeps
// its videos: copied beside the new file and named by it, the experiment
// otherwise as it was.
TEST(SavedVideos, AnOpenedFileWhoseVideosHaveNoAnalysisRecordsKeepsThemThroughSaveAs) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ORV::Test::TempDir work;
  const std::string file = work / "bare.tvx";
  ASSERT_NO_FATAL_FAILURE(
      WriteExperimentWithBareVideos(file, {work / "bare_0.avi", work / "bare_1.avi"}, rig.Settings()));
  const ORV::Test::SavedExperiment bare = ORV::Test::ReadSavedExperiment(file, rig.Settings());
  ASSERT_EQ(bare.result, 1);
  ASSERT_EQ(bare.videoPaths, (std::vector<std::string>{work / "bare_0.avi", work / "bare_1.avi"}));
  ASSERT_EQ(bare.analysis.size(), 2u);
  ASSERT_TRUE(bare.analysis[0].empty() && bare.analysis[1].empty()) << "no analysis records";

  const std::size_t shown = rig.boxes.Shown().size();
  rig.dialogs.Answer(file);
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(rig.Experiment().mode.load(), kModeFile);
  rig.dialogs.Answer(work / "kept");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  EXPECT_EQ(rig.BoxTexts(shown), std::vector<std::string>{}) << "nothing left out, nothing to tell";

  const ORV::Test::SavedExperiment kept = ORV::Test::ReadSavedExperiment(work / "kept.tvx", rig.Settings());
  EXPECT_EQ(kept.videoPaths, (std::vector<std::string>{work / "kept_0.avi", work / "kept_1.avi"}));
  EXPECT_TRUE(kept.DifferencesFrom(bare).empty()) << ::testing::PrintToString(kept.DifferencesFrom(bare));
}

// A collection recorded with video on both cameras (until each has more
// than `zoneRecords` zone records), stopped, saved with Save As to `name`
// (".tvx" added) and opened again; `saved`: what the file holds.
void RecordSaveAndOpen(ProgramRig& rig, const std::string& name, ORV::Test::SavedExperiment& saved,
                       std::size_t zoneRecords = 30) {
  ExperimentData& experiment = rig.Experiment();
  rig.CaptureAndDrawZones();
  ASSERT_TRUE(rig.Router().Execute(kRecordVideo));
  rig.StartCollection();
  ASSERT_TRUE(
      WaitFor([&] { return ZoneRecords(experiment, 0) > zoneRecords && ZoneRecords(experiment, 1) > zoneRecords; }));
  rig.StopCollection();
  rig.dialogs.Answer(name);
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  saved = ORV::Test::ReadSavedExperiment(name + ".tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);
  rig.dialogs.Answer(name + ".tvx");
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
}

// A reopened experiment whose video of camera 1 is gone (deleted, or left
// behind when the file was moved) is saved without that video and without
// the analysis records of its frames, which belong to it: the user is told
// of both. The new file holds the rest as it was, camera 2's video and
// records included.
TEST(SavedVideos, AVideoLeftOutOfASaveIsToldWithTheAnalysisRecordsThatGoWithIt) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  UI::CommandRouter& router = rig.Router();
  ORV::Test::TempDir work;
  ORV::Test::SavedExperiment recorded;
  ASSERT_NO_FATAL_FAILURE(RecordSaveAndOpen(rig, work / "recorded", recorded));
  ASSERT_EQ(recorded.videoPaths, (std::vector<std::string>{work / "recorded_0.avi", work / "recorded_1.avi"}));
  ASSERT_GT(recorded.analysis[0].size(), 10u);
  ASSERT_GT(recorded.analysis[1].size(), 10u);
  ASSERT_TRUE(std::filesystem::remove(work / "recorded_0.avi"));
  const std::size_t shown = rig.boxes.Shown().size();
  rig.dialogs.Answer(work / "again");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  const std::vector<std::string> told = rig.BoxTexts(shown);
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
  const std::string leftOut = "the video of camera 1, \"" + work / "recorded_0.avi" +
                              "\", and the analysis records of its " + std::to_string(recorded.analysis[0].size()) +
                              " frames";
  EXPECT_NE(told[0].find(leftOut), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find("camera 2"), std::string::npos) << told[0];

  // Opened again as the user would, the new file holds camera 2's video
  // and records, none of camera 1's, and the rest as before.
  ORV::Test::SavedExperiment again = ORV::Test::ReadSavedExperiment(work / "again.tvx", rig.Settings());
  ASSERT_EQ(again.result, 1);
  EXPECT_EQ(again.videoPaths, (std::vector<std::string>{"", work / "again_1.avi"}));
  EXPECT_TRUE(again.analysis[0].empty());
  ORV::Test::SavedExperiment expected = recorded;
  expected.analysis[0].clear();
  expected.videos[0].clear();
  EXPECT_TRUE(again.DifferencesFrom(expected).empty()) << ::testing::PrintToString(again.DifferencesFrom(expected));
}

// A camera stopped while an opened experiment is reviewed (from the camera
// pane's button) leaves the experiment as it was opened: saved afterwards,
// the file holds what the opened one held, its videos included.
TEST(SavedVideos, ACameraStoppedDuringAReviewLeavesTheOpenedExperimentAsItWas) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  UI::CommandRouter& router = rig.Router();
  ORV::Test::TempDir work;
  ORV::Test::SavedExperiment recorded;
  ASSERT_NO_FATAL_FAILURE(RecordSaveAndOpen(rig, work / "recorded", recorded));
  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(rig.Frame().PaneOf(PaneKind::CameraPane));
  ASSERT_NE(cameraPane, nullptr);
  ASSERT_TRUE(rig.Frame().AtWork()->AttachCameraPane(0));
  ASSERT_TRUE(rig.Frame().CameraWindows()[0]->IsCapturing());
  cameraPane->CaptureButton()->click();
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_FALSE(rig.Frame().CameraWindows()[0]->IsCapturing()) << "the camera stopped";
  EXPECT_EQ(experiment.mode.load(), kModeFile) << "the opened experiment is still shown";

  rig.dialogs.Answer(work / "again");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment again = ORV::Test::ReadSavedExperiment(work / "again.tvx", rig.Settings());
  EXPECT_TRUE(again.DifferencesFrom(recorded).empty()) << ::testing::PrintToString(again.DifferencesFrom(recorded));
}

// The time a camera's frame was taken, from its video's first frame, as
// the analysis records of the saved experiment say.
double TakenAt(const ORV::Test::SavedExperiment& saved, int camera, int frame) {
  const std::vector<AnalysisData>& records = saved.analysis[std::size_t(camera)];
  return (double(records[std::size_t(frame)].frameTime) - double(records.front().frameTime)) / 1000.0;
}

// A reopened experiment of two cameras reviewed at a moment, and a length
// measured on a frame: the time under each camera's picture is the time its
// frame was taken, from the start of its video, as the frame's analysis
// record says (the two cameras started together, so both show one moment);
// the measurement comes to the data sheet with that time, and the file
// saved afterwards keeps it.
TEST(SavedVideos, AReviewedFrameShowsAndStoresTheTimeItWasTaken) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  ORV::Test::SavedExperiment recorded;
  ASSERT_NO_FATAL_FAILURE(RecordSaveAndOpen(rig, work / "timed", recorded, 60));
  std::vector<Video::VideoPaneImages*> images;
  for (int camera = 0; camera < 2; ++camera) {
    auto* pane = dynamic_cast<Video::CVideoPane*>(rig.Frame().PaneOf(PaneKind::Video, camera));
    ASSERT_NE(pane, nullptr) << camera;
    ASSERT_TRUE(pane->Images().VideoLoaded()) << camera;
    images.push_back(&pane->Images());
  }
  auto* position = rig.Frame().Ribbon()->FindByID<UI::RibbonEdit>(ID_TIMESPAN_EDIT);
  ASSERT_NE(position, nullptr);
  for (const char* moment : {"2", "0:03"}) {
    SCOPED_TRACE(testing::Message() << "at " << moment);
    position->SetEditText(moment);
    rig.Router().UpdateIdle();
    ASSERT_TRUE(rig.Router().QueryState(ID_TIMESPAN_EDIT).enabled);
    ASSERT_TRUE(rig.Router().Execute(ID_TIMESPAN_EDIT));
    for (int camera = 0; camera < 2; ++camera) {
      const Video::VideoPaneModel& model = images[std::size_t(camera)]->Model();
      const int frame = model.CurrentFrame();
      ASSERT_LT(std::size_t(frame), recorded.analysis[std::size_t(camera)].size()) << "camera " << camera + 1;
      const double taken = TakenAt(recorded, camera, frame);
      EXPECT_NEAR(model.CurrentTime(), taken, 1e-9) << "camera " << camera + 1 << ", frame " << frame;
      EXPECT_EQ(model.TimeText(), FormatTimeSecondsFraction(taken) + " / " + model.DurationText())
          << "camera " << camera + 1 << ", frame " << frame;
    }
  }

  // A line drawn on camera 2's picture, its label clicked: the data pad's
  // dialog shows the frame's time, and Add puts the measurement on the data
  // sheet with it.
  Video::VideoPaneImages& picture = *images[1];
  const int frame = picture.Model().CurrentFrame();
  const double taken = TakenAt(recorded, 1, frame);
  const QPoint from(picture.width() / 4, picture.height() / 2), to(picture.width() / 2, picture.height() / 2);
  ORV::Test::MousePress(picture, Qt::LeftButton, Qt::NoModifier, from);
  ORV::Test::MouseMove(picture, to, Qt::LeftButton);
  ORV::Test::MouseRelease(picture, Qt::LeftButton, Qt::NoModifier, to);
  ASSERT_TRUE(WaitFor([&] { return !picture.Model().LabelRect().Empty(); })) << "the line's label is drawn";
  const Video::PaneRect label = picture.Model().LabelRect();
  const QPoint onLabel((label.left + label.right) / 2, (label.top + label.bottom) / 2);
  std::string shownTime;
  ModalAnswer<Video::AddMeasurementToDataPad> answer([&](Video::AddMeasurementToDataPad& dialog) {
    shownTime = dialog.TimeField()->text().toStdString();
    dialog.TextField()->setText(QStringLiteral("lumen"));
    dialog.AddButton()->click();
  });
  ORV::Test::MousePress(picture, Qt::LeftButton, Qt::NoModifier, onLabel);
  ORV::Test::MouseRelease(picture, Qt::LeftButton, Qt::NoModifier, onLabel);
  ASSERT_TRUE(answer.Answered()) << "the data pad's dialog";
  EXPECT_EQ(shownTime, FormatTimeSecondsFraction(taken));
  const auto measurements = [&] {
    return experiment.Read([](const ExperimentContents& c) {
      std::vector<CalculationData> rows;
      for (const CalculationData& row : c.calculations)
        if (row.kind == CalculationData::kVideoMeasurement) rows.push_back(row);
      return rows;
    });
  };
  std::vector<CalculationData> added = measurements();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].group, 2) << "camera 2";
  EXPECT_EQ(added[0].comment, "lumen");
  EXPECT_DOUBLE_EQ(added[0].selectionStart, taken);
  Views::CDataView* sheet = DataSheet(rig.Frame());
  ASSERT_NE(sheet, nullptr);
  const Views::DataSheetTable* table = sheet->Model().Table(CalculationData::kVideoMeasurement);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows.size(), 1u);
  EXPECT_EQ(table->rows[0][1], FormatTimeSecondsFraction(taken)) << "the data sheet's time";

  // Saved and opened again, the file keeps the measurement at that time.
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "measured"));
  added = measurements();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_DOUBLE_EQ(added[0].selectionStart, taken);
  EXPECT_EQ(added[0].comment, "lumen");
}

}  // namespace
}  // namespace ORV::E2E
