// An experiment saved again and again on the whole program: a collection
// with video, a function-key marker, a marker added from the ribbon and a
// data-sheet row is saved with Save As, saved in place with Ctrl+S after a
// change, saved under another name unchanged, opened and saved once more,
// opened and saved in place after a change beside its own videos, and
// opened and saved after the user deleted one of its videos. Every file
// holds the same markers, actions, videos, times, rows and records as the
// first (but for the rows added in between and the deleted video), and the
// experiment that stays open keeps them all. The camera windows keep their
// size through an opened experiment, and through a quit and a new start.
#include <QTest>
#include <filesystem>

#include "core/base/trace_kinds.h"
#include "shell/frame/frame_markers.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "video/ui/video_pane.h"

namespace ORV::E2E {
namespace {

namespace fs = std::filesystem;
using namespace FrameCommand;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// One range of the trace view's diameter goes to the data sheet as a row.
void AddDataSheetRow(ProgramRig& rig, Views::TraceViewWindow& view, double from) {
  ExperimentData& experiment = rig.Experiment();
  const auto rows = [&] { return experiment.Read([](const ExperimentContents& c) { return c.calculations.size(); }); };
  const std::size_t before = rows();
  view.View().SelectRange(from, from + 2.0);
  view.View().OnGraphSelectTrace(from, from + 2.0);
  rig.Router().UpdateIdle();
  ASSERT_TRUE(rig.Router().Execute(kDataExport));
  ASSERT_TRUE(WaitFor([&] { return rows() > before; })) << "the range reaches the data sheet";
}

// Ctrl+S pressed in the main window.
void PressSave(ProgramRig& rig) {
  rig.Frame().activateWindow();
  QApplication::setActiveWindow(&rig.Frame());
  rig.Router().UpdateIdle();
  QTest::keySequence(&rig.Frame(), QKeySequence(QKeySequence::Save));
  RunUntilIdle();
}

std::size_t Count(const std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>>& markers,
                  const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(markers.begin(), markers.end(), [&](const auto& m) { return std::get<1>(m) == text; }));
}

TEST(RepeatedSaves, EveryFileHoldsTheWholeExperimentAndTheOpenOneKeepsIt) {
  // The plain picture, which the default cut-offs measure: the data-sheet
  // rows need measured frames.
  setenv("ORV_SIMLAB_VESSEL", "live", 1);
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  CMainFrame& frame = rig.Frame();
  UI::CommandRouter& router = rig.Router();
  Configuration& settings = rig.Settings();
  ORV::Test::TempDir work;

  // ---- a collection with video, a diameter trace in view ----
  rig.CaptureAndDrawZones();
  ASSERT_TRUE(router.Execute(kRecordVideo));
  ASSERT_TRUE(frame.AtWork()->RecordVideo());
  settings.HotKeys[0] = "Drug A";
  frame.AtWork()->UpdateMarkerButtons();
  router.Execute(Shell::ID_FILE_NEW);
  ASSERT_FALSE(TraceWindows(frame).empty());
  Views::TraceViewWindow& view = *TraceWindows(frame).back();
  view.View().OnShowTraceKind(kTraceVesselDiameter);
  rig.StartCollection();
  const auto recorded = [&](std::size_t n) {
    return WaitFor([&] { return ZoneRecords(experiment, 0) >= n && ZoneRecords(experiment, 1) >= n; });
  };
  ASSERT_TRUE(recorded(30));

  // ---- F1, then a marker of the user's own text from the ribbon ----
  frame.SendMessage(WM_HOTKEY, IDHOT_F1, 0);
  ASSERT_TRUE(RecordMorePressures(experiment, 3)) << "the added marker comes at a later moment";
  router.UpdateIdle();
  ASSERT_TRUE(router.Execute(IDC_ADD_MARKER_BUTTON));
  ASSERT_TRUE(WaitFor([&] { return rig.answers.markerTexts == 1; }));
  ASSERT_TRUE(recorded(ZoneRecords(experiment, 0) + 20));
  rig.StopCollection();
  AddDataSheetRow(rig, view, 1.0);

  const auto liveMarkers = Markers(experiment);
  const auto liveActions = Actions(experiment);
  ASSERT_GE(liveMarkers.size(), 5u) << "F1 and the stop on both cameras, and the added marker";
  const std::uint32_t lastSample = experiment.lastSampleTime.load();

  // ---- Save As ----
  rig.dialogs.Answer(work / "a");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment first = ORV::Test::ReadSavedExperiment(work / "a.tvx", settings);
  ASSERT_EQ(first.result, 1);
  EXPECT_EQ(Count(first.markers, "Drug A"), 2u);
  EXPECT_EQ(Count(first.markers, "Added"), 1u);
  EXPECT_EQ(first.markers.size(), liveMarkers.size());
  EXPECT_EQ(first.actions.size(), liveActions.size());
  EXPECT_EQ(first.calculations.size(),
            experiment.Read([](const ExperimentContents& c) { return c.calculations.size(); }));
  EXPECT_EQ(first.lastSampleTime, lastSample);
  ASSERT_EQ(first.videos.size(), 2u);
  for (std::size_t camera = 0; camera < 2; ++camera) {
    EXPECT_GT(first.videos[camera].size(), 1000u) << camera;
    EXPECT_GT(first.analysis[camera].size(), 10u) << camera;
  }

  // The experiment that stays open keeps what it showed.
  EXPECT_EQ(Markers(experiment), liveMarkers);
  EXPECT_EQ(Actions(experiment), liveActions);
  ASSERT_TRUE(RunOnForFrames(frame));
  EXPECT_EQ(experiment.lastSampleTime.load(), lastSample) << "the saved experiment's time stands still";

  // ---- a change, saved in place with Ctrl+S ----
  AddDataSheetRow(rig, view, 3.0);
  ASSERT_TRUE(experiment.modified.load());
  PressSave(rig);
  ASSERT_TRUE(WaitFor([&] { return !experiment.modified.load(); })) << "Ctrl+S saves";
  const ORV::Test::SavedExperiment second = ORV::Test::ReadSavedExperiment(work / "a.tvx", settings);
  EXPECT_EQ(second.DifferencesFrom(first),
            std::vector<std::string>{"data-sheet rows (" + std::to_string(second.calculations.size()) + " / " +
                                     std::to_string(first.calculations.size()) + ")"})
      << Lines(second.DifferencesFrom(first));
  EXPECT_GT(second.calculations.size(), first.calculations.size());

  // ---- Save As another name, nothing changed ----
  rig.dialogs.Answer(work / "b");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment third = ORV::Test::ReadSavedExperiment(work / "b.tvx", settings);
  EXPECT_TRUE(third.DifferencesFrom(second).empty()) << Lines(third.DifferencesFrom(second));
  EXPECT_TRUE(fs::exists(work / "b_0.avi") && fs::exists(work / "b_1.avi"));

  // ---- opened in the program: its sheets and video panes show it; saved
  // again from there, and closed and opened once more ----
  rig.dialogs.Answer(work / "b.tvx");
  ASSERT_TRUE(router.Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  EXPECT_EQ(Markers(experiment).size(), liveMarkers.size());
  EXPECT_EQ(Actions(experiment), liveActions);
  for (int camera = 0; camera < 2; ++camera) {
    auto* pane = dynamic_cast<Video::CVideoPane*>(frame.PaneOf(PaneKind::Video, camera));
    ASSERT_NE(pane, nullptr) << camera;
    EXPECT_TRUE(pane->Images().Model().VideoLoaded()) << "camera " << camera << "'s video shows";
  }
  rig.dialogs.Answer(work / "c");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment fourth = ORV::Test::ReadSavedExperiment(work / "c.tvx", settings);
  EXPECT_TRUE(fourth.DifferencesFrom(second).empty()) << Lines(fourth.DifferencesFrom(second));
  EXPECT_EQ(Markers(experiment).size(), liveMarkers.size()) << "the opened experiment keeps its markers";
  EXPECT_EQ(Actions(experiment), liveActions);

  ASSERT_TRUE(router.Execute(kFileClose));
  rig.dialogs.Answer(work / "c.tvx");
  ASSERT_TRUE(router.Execute(kFileOpen));
  rig.dialogs.Answer(work / "d");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment fifth = ORV::Test::ReadSavedExperiment(work / "d.tvx", settings);
  EXPECT_TRUE(fifth.DifferencesFrom(second).empty()) << Lines(fifth.DifferencesFrom(second));

  // ---- b opened again, a row added and saved in place with Ctrl+S: the
  // videos beside it are its own and stay as they are ----
  const std::vector<char> video0 = ORV::Test::FileBytes(work / "b_0.avi");
  const std::vector<char> video1 = ORV::Test::FileBytes(work / "b_1.avi");
  ASSERT_GT(video0.size(), 1000u);
  rig.dialogs.Answer(work / "b.tvx");
  ASSERT_TRUE(router.Execute(kFileOpen));
  ASSERT_FALSE(TraceWindows(frame).empty()) << "b reopens its trace window";
  AddDataSheetRow(rig, *TraceWindows(frame).back(), 5.0);
  ASSERT_TRUE(experiment.modified.load());
  const std::size_t files = rig.dialogs.Asked().size();
  PressSave(rig);
  ASSERT_TRUE(WaitFor([&] { return !experiment.modified.load(); })) << "Ctrl+S saves";
  EXPECT_EQ(rig.dialogs.Asked().size(), files) << "in place, without a file dialog";
  EXPECT_EQ(ORV::Test::FileBytes(work / "b_0.avi"), video0);
  EXPECT_EQ(ORV::Test::FileBytes(work / "b_1.avi"), video1);
  rig.dialogs.Answer(work / "b.tvx");
  ASSERT_TRUE(router.Execute(kFileOpen));
  EXPECT_EQ(Markers(experiment).size(), liveMarkers.size());
  EXPECT_EQ(experiment.Read([](const ExperimentContents& c) { return c.calculations.size(); }),
            second.calculations.size() + 1);
  for (int camera = 0; camera < 2; ++camera) {
    auto* pane = dynamic_cast<Video::CVideoPane*>(frame.PaneOf(PaneKind::Video, camera));
    ASSERT_NE(pane, nullptr) << camera;
    EXPECT_TRUE(pane->Images().Model().VideoLoaded()) << "camera " << camera << "'s video shows";
  }
  const ORV::Test::SavedExperiment sixth = ORV::Test::ReadSavedExperiment(work / "b.tvx", settings);
  EXPECT_EQ(sixth.DifferencesFrom(second),
            std::vector<std::string>{"data-sheet rows (" + std::to_string(second.calculations.size() + 1) + " / " +
                                     std::to_string(second.calculations.size()) + ")"})
      << Lines(sixth.DifferencesFrom(second));
  EXPECT_EQ(sixth.videoPaths, (std::vector<std::string>{work / "b_0.avi", work / "b_1.avi"}));

  // ---- c opened, its first video deleted by the user, saved as e: the
  // second camera keeps its video and records, the user is told which
  // video was left out ----
  rig.dialogs.Answer(work / "c.tvx");
  ASSERT_TRUE(router.Execute(kFileOpen));
  ASSERT_TRUE(fs::remove(work / "c_0.avi"));
  const std::size_t boxes = rig.boxes.Shown().size();
  rig.dialogs.Answer(work / "e");
  ASSERT_TRUE(router.Execute(kFileSaveAs));
  EXPECT_EQ(rig.BoxesWith("without some of its parts: the video of camera 1, \"" + (work / "c_0.avi") + "\"", boxes), 1)
      << Lines(rig.BoxTexts(boxes));
  const ORV::Test::SavedExperiment seventh = ORV::Test::ReadSavedExperiment(work / "e.tvx", settings);
  EXPECT_EQ(seventh.DifferencesFrom(second),
            (std::vector<std::string>{
                "video analysis records of camera 1: 0 / " + std::to_string(second.analysis[0].size()) + " records",
                "video contents"}))
      << Lines(seventh.DifferencesFrom(second));
  ASSERT_EQ(seventh.videos.size(), 2u);
  EXPECT_EQ(seventh.videos[1], second.videos[1]);
  EXPECT_FALSE(fs::exists(work / "e_0.avi"));
}

}  // namespace
}  // namespace ORV::E2E

namespace ORV::E2E {
namespace {

// Ctrl+S of an experiment never saved asks for its name, as Save As does;
// the stop's dialogs give the keyboard back to the main window, so the key
// reaches it without a click.
TEST(RepeatedSaves, CtrlSOfACollectionNeverSavedAsksForItsName) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ORV::Test::TempDir work;
  rig.Frame().activateWindow();
  QApplication::setActiveWindow(&rig.Frame());
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] { return PressureSamples(rig.Experiment()) > 10; }));
  rig.StopCollection();
  ASSERT_TRUE(rig.Experiment().modified.load());
  const int details = rig.answers.experimentDetails;
  rig.dialogs.Answer(work / "first");
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &rig.Frame(); }))
      << "the main window has the keyboard again";
  QWidget* focus = QApplication::focusWidget();
  QTest::keySequence(focus ? focus : &rig.Frame(), QKeySequence(QKeySequence::Save));
  RunUntilIdle();
  EXPECT_EQ(rig.answers.experimentDetails, details + 1) << "the details are asked";
  EXPECT_TRUE(std::filesystem::exists(work / "first.tvx"));
  EXPECT_FALSE(rig.Experiment().modified.load());
}

}  // namespace
}  // namespace ORV::E2E

namespace ORV::E2E {
namespace {

// The camera windows' sizes, in order.
std::vector<QSize> CameraWindowSizes(CMainFrame& frame) {
  std::vector<QSize> sizes;
  for (CameraWindow* window : frame.CameraWindows()) sizes.push_back(window->Pane().size());
  return sizes;
}

// A collection of both cameras with their video, saved as `path`.
void CollectWithVideoAndSaveAs(ProgramRig& rig, const std::string& path) {
  rig.CaptureAndDrawZones();
  ASSERT_TRUE(rig.Router().Execute(kRecordVideo));
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] { return ZoneRecords(rig.Experiment(), 1) > 30; }));
  rig.StopCollection();
  rig.dialogs.Answer(path);
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  ASSERT_TRUE(RunUntilIdle());
}

// An opened experiment shows its videos in place of the camera windows;
// closed, the camera windows come back as they were.
TEST(ReviewLayout, OpenThenCloseGivesTheCameraWindowsTheirSizeBack) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ORV::Test::TempDir work;
  CMainFrame& frame = rig.Frame();
  ASSERT_NO_FATAL_FAILURE(CollectWithVideoAndSaveAs(rig, work / "review"));
  const std::vector<QSize> before = CameraWindowSizes(frame);
  ASSERT_EQ(before.size(), 2u);

  rig.dialogs.Answer(work / "review.tvx");
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_TRUE(rig.Router().Execute(kFileClose));
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<QSize> after = CameraWindowSizes(frame);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i].width(), before[i].width(), 4) << "camera window " << i + 1;
    EXPECT_NEAR(after[i].height(), before[i].height(), 4) << "camera window " << i + 1;
  }
  ORV::Test::SaveUiArtifact(frame, "e2e_review_closed");
}

// The main window of every start at one size, out of the maximised state of
// a first start (the start-up places a window of no kept layout over the
// whole screen), so that the sizes of its panes can be compared.
void PlaceTheWindow(CMainFrame& frame) {
  frame.setWindowState(Qt::WindowNoState);
  frame.resize(1600, 1000);
  ASSERT_TRUE(WaitFor([&] { return !frame.isMaximized() && frame.size() == QSize(1600, 1000); }));
  ASSERT_TRUE(RunUntilIdle());
}

// The camera windows after the program is quit and started again keep the
// size they had before an experiment was opened: quit after the opened
// experiment was closed, and quit while it was open (its video panes in
// their place).
TEST(ReviewLayout, TheCameraWindowsKeepTheirSizeAfterARestart) {
  ORV::Test::TempDir work;
  const std::string settings = work / "settings.dat";
  const std::string review = work / "review.tvx";
  std::vector<QSize> before;
  const auto expectSizesAsBefore = [&](CMainFrame& frame, const char* after) {
    const std::vector<CameraWindow*> windows = frame.CameraWindows();
    ASSERT_EQ(windows.size(), before.size()) << after;
    const std::vector<QSize> sizes = CameraWindowSizes(frame);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_TRUE(windows[i]->Pane().isVisible()) << after << ": camera window " << i + 1;
      EXPECT_NEAR(sizes[i].width(), before[i].width(), 4) << after << ": camera window " << i + 1;
      EXPECT_NEAR(sizes[i].height(), before[i].height(), 4) << after << ": camera window " << i + 1;
    }
  };
  {
    SettingsOfOneStart start(settings);
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    PlaceTheWindow(rig.Frame());
    ASSERT_NO_FATAL_FAILURE(CollectWithVideoAndSaveAs(rig, work / "review"));
    before = CameraWindowSizes(rig.Frame());
    ASSERT_EQ(before.size(), 2u);
    rig.dialogs.Answer(review);
    ASSERT_TRUE(rig.Router().Execute(kFileOpen));
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(rig.Router().Execute(kFileClose));
    ASSERT_TRUE(RunUntilIdle());
  }
  {
    SettingsOfOneStart start(settings);
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    PlaceTheWindow(rig.Frame());
    expectSizesAsBefore(rig.Frame(), "a restart after Open and Close");
    ORV::Test::SaveUiArtifact(rig.Frame(), "e2e_review_restarted");
    rig.dialogs.Answer(review);
    ASSERT_TRUE(rig.Router().Execute(kFileOpen));
    ASSERT_EQ(rig.Experiment().mode.load(), kModeFile);
    ASSERT_TRUE(RunUntilIdle());
  }
  {
    SettingsOfOneStart start(settings);
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    PlaceTheWindow(rig.Frame());
    expectSizesAsBefore(rig.Frame(), "a restart after a quit with the experiment open");
    for (int camera = 0; camera < 2; ++camera) {
      UI::DockingPane* video = rig.Frame().PaneOf(PaneKind::Video, camera);
      EXPECT_TRUE(video == nullptr || !video->isVisible()) << "video pane " << camera + 1 << " shows no review";
    }
    ORV::Test::SaveUiArtifact(rig.Frame(), "e2e_review_quit_open_restarted");
  }
}

}  // namespace
}  // namespace ORV::E2E

namespace ORV::E2E {
namespace {

// The video panes' sizes, in order.
std::vector<QSize> VideoPaneSizes(CMainFrame& frame) {
  std::vector<QSize> sizes;
  for (int camera = 0; camera < 2; ++camera)
    if (UI::DockingPane* video = frame.PaneOf(PaneKind::Video, camera)) sizes.push_back(video->size());
  return sizes;
}

// Quit while an opened experiment is shown, start again, and again, with
// the layout each close keeps in the settings: every start shows the camera
// windows at the sizes they had in live work, and every review its video
// panes at the sizes of the first.
TEST(ReviewLayout, EveryStartAfterAQuitDuringAReviewHasTheLiveSizes) {
  ORV::Test::TempDir work;
  const std::string settings = work / "settings.dat";
  const std::string review = work / "review.tvx";
  std::vector<QSize> live, firstReview;
  {
    SettingsOfOneStart start(settings);
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    PlaceTheWindow(rig.Frame());
    ASSERT_NO_FATAL_FAILURE(CollectWithVideoAndSaveAs(rig, work / "review"));
    live = CameraWindowSizes(rig.Frame());
    ASSERT_EQ(live.size(), 2u);
  }
  for (int run = 2; run <= 5; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    SettingsOfOneStart start(settings);
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    CMainFrame& frame = rig.Frame();
    PlaceTheWindow(frame);
    const std::vector<QSize> sizes = CameraWindowSizes(frame);
    ASSERT_EQ(sizes.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
      EXPECT_TRUE(frame.CameraWindows()[i]->Pane().isVisible()) << "camera window " << i + 1;
      EXPECT_NEAR(sizes[i].width(), live[i].width(), 1) << "camera window " << i + 1;
      EXPECT_NEAR(sizes[i].height(), live[i].height(), 1) << "camera window " << i + 1;
    }
    rig.dialogs.Answer(review);
    ASSERT_TRUE(rig.Router().Execute(kFileOpen));
    ASSERT_EQ(rig.Experiment().mode.load(), kModeFile);
    ASSERT_TRUE(RunUntilIdle());
    const std::vector<QSize> videos = VideoPaneSizes(frame);
    ASSERT_EQ(videos.size(), 2u);
    if (firstReview.empty()) firstReview = videos;
    for (std::size_t i = 0; i < videos.size(); ++i) {
      EXPECT_NEAR(videos[i].width(), firstReview[i].width(), 1) << "video pane " << i + 1;
      EXPECT_NEAR(videos[i].height(), firstReview[i].height(), 1) << "video pane " << i + 1;
    }
    if (run == 5) ORV::Test::SaveUiArtifact(frame, "e2e_review_fifth_start");
  }
}

}  // namespace
}  // namespace ORV::E2E
