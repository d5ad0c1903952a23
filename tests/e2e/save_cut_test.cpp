// Save As over an earlier experiment saved with its videos, on the whole
// program, the save failing at each of its steps through the experiment
// file's seam: each video copy, the file write, the rename over the earlier
// file, the removal of the earlier videos. Until the new file is in place
// the user is told, the earlier experiment reopens with its own data and
// videos, and nothing else lies beside it; a removal that failed once the
// new file was in place is finished by the next save. The new file holds
// what the user saw, reopens showing it and saves again the same.
#include <filesystem>
#include <set>

#include "core/experiment/experiment_file.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/cut_save_files.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"
#include "video/ui/video_pane.h"
#include "views/ui/action_view.h"

namespace ORV::E2E {
namespace {

namespace fs = std::filesystem;
using namespace FrameCommand;
using ORV::Test::SaveCut;
using ORV::Test::SaveStep;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// What the user sees of the experiment: the action sheet's rows and the
// markers, in time order.
struct Shown {
  std::vector<std::pair<std::uint32_t, std::string>> actions;
  std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> markers;
  bool operator==(const Shown&) const = default;
};

Shown WhatIsShown(CMainFrame& frame, ExperimentData& experiment) {
  Shown shown;
  for (UI::CChildFrame* child : Documents(frame, UI::CChildFrame::kActionSheet)) {
    if (auto* sheet = FindWidget<Views::CActionView>(*child))
      for (std::size_t row = 0; row < sheet->RowCount(); ++row)
        shown.actions.emplace_back(sheet->RowTime(row), sheet->RowText(row));
  }
  for (const MarkerData2& m : Markers(experiment)) shown.markers.emplace_back(m.time, m.text, m.camera);
  std::sort(shown.actions.begin(), shown.actions.end());
  std::sort(shown.markers.begin(), shown.markers.end());
  return shown;
}

Shown WhatIsSaved(const ORV::Test::SavedExperiment& saved) {
  Shown shown{saved.actions, saved.markers};
  std::sort(shown.actions.begin(), shown.actions.end());
  std::sort(shown.markers.begin(), shown.markers.end());
  return shown;
}

// A collection of both cameras with their videos and an F1 marker.
void Collect(ProgramRig& rig) {
  ExperimentData& experiment = rig.Experiment();
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] { return ZoneRecords(experiment, 1) > 30; }));
  rig.Frame().SendMessage(WM_HOTKEY, IDHOT_F1, 0);
  ASSERT_TRUE(WaitFor([&] { return ZoneRecords(experiment, 1) > 60; }));
  rig.StopCollection();
}

// The seam of the experiment file for one save.
class SaveThrough {
 public:
  explicit SaveThrough(ExperimentFileSystem& files) { SetExperimentFileSystemForTesting(&files); }
  ~SaveThrough() { SetExperimentFileSystemForTesting(nullptr); }
};

TEST(SaveCut, ASaveAsOverAnEarlierExperimentThatFailsAtAnyStepKeepsIt) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  CMainFrame& frame = rig.Frame();
  ORV::Test::TempDir work;
  const std::string target = work / "exp.tvx";
  rig.Settings().HotKeys[0] = "Drug A";
  frame.AtWork()->UpdateMarkerButtons();
  rig.CaptureAndDrawZones();
  ASSERT_TRUE(rig.Router().Execute(kRecordVideo));
  ASSERT_TRUE(frame.AtWork()->RecordVideo());

  // ---- the earlier experiment, saved with its videos ----
  ASSERT_NO_FATAL_FAILURE(Collect(rig));
  rig.dialogs.Answer(work / "exp");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  const std::set<std::string> earlierFiles{"exp.tvx", "exp_0.avi", "exp_1.avi"};
  ASSERT_EQ(Names(work.path()), earlierFiles);
  const ORV::Test::SavedExperiment earlier = ORV::Test::ReadSavedExperiment(target, rig.Settings());
  ASSERT_EQ(earlier.videos.size(), 2u);
  for (const auto& video : earlier.videos) ASSERT_GT(video.size(), 1000u);

  // ---- another collection, saved over it ----
  ASSERT_NO_FATAL_FAILURE(Collect(rig));
  const Shown seen = WhatIsShown(frame, experiment);
  const std::size_t recorded = PressureTimes(experiment).size();
  struct Case {
    const char* name;
    SaveStep step;
    int at;
  };
  const Case cases[] = {
      {"the first video copy", SaveStep::Copy, 0},
      {"the second video copy", SaveStep::Copy, 1},
      {"the experiment file's write", SaveStep::Write, 0},
      {"the rename over the earlier file", SaveStep::Rename, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = rig.boxes.Shown().size();
    ORV::Test::CutSaveFiles files(c.step, c.at, SaveCut::Fail);
    {
      SaveThrough through(files);
      rig.dialogs.Answer(work / "exp");
      rig.Router().Execute(kFileSaveAs);
    }
    ASSERT_TRUE(files.Happened());
    EXPECT_EQ(rig.BoxesWith("Failed to save experiment to file \"" + target + "\"", boxes), 1)
        << Lines(rig.BoxTexts(boxes));
    EXPECT_EQ(Names(work.path()), earlierFiles) << "no copy and no hidden file is left";
    const ORV::Test::SavedExperiment now = ORV::Test::ReadSavedExperiment(target, rig.Settings());
    EXPECT_EQ(now.DifferencesFrom(earlier), std::vector<std::string>{}) << Lines(now.DifferencesFrom(earlier));
    EXPECT_TRUE(experiment.modified.load()) << "the experiment stays changed";
    EXPECT_EQ(WhatIsShown(frame, experiment), seen);
  }

  // ---- the removal of the earlier videos fails once the new file is in
  // place: the save is done, the earlier video that stayed goes with the
  // next save ----
  const std::size_t boxes = rig.boxes.Shown().size();
  ORV::Test::CutSaveFiles files(SaveStep::RemoveOld, 0, SaveCut::Fail);
  {
    SaveThrough through(files);
    rig.dialogs.Answer(work / "exp");
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  }
  ASSERT_TRUE(files.Happened());
  EXPECT_EQ(rig.BoxTexts(boxes), std::vector<std::string>{});
  EXPECT_FALSE(experiment.modified.load());
  EXPECT_EQ(Names(work.path()), (std::set<std::string>{"exp.tvx", "exp_0 (2).avi", "exp_1 (2).avi", "exp_0.avi"}));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(target, rig.Settings());
  EXPECT_EQ(WhatIsSaved(saved), seen);
  EXPECT_EQ(saved.pressure.size(), recorded);
  EXPECT_NE(saved.videos, earlier.videos);
  for (const auto& video : saved.videos) EXPECT_GT(video.size(), 1000u);

  experiment.modified = true;  // a change since
  ASSERT_TRUE(rig.Router().Execute(kFileSave));
  EXPECT_EQ(Names(work.path()), earlierFiles);
  const ORV::Test::SavedExperiment inPlace = ORV::Test::ReadSavedExperiment(target, rig.Settings());
  EXPECT_EQ(inPlace.DifferencesFrom(saved), std::vector<std::string>{}) << Lines(inPlace.DifferencesFrom(saved));

  // ---- opened: it shows what the user saw, its videos play; saved again,
  // the same ----
  rig.dialogs.Answer(target);
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  EXPECT_EQ(WhatIsShown(frame, experiment), seen);
  for (int camera = 0; camera < 2; ++camera) {
    auto* pane = dynamic_cast<Video::CVideoPane*>(frame.PaneOf(PaneKind::Video, camera));
    ASSERT_NE(pane, nullptr) << camera;
    EXPECT_TRUE(pane->Images().Model().VideoLoaded()) << "camera " << camera << "'s video shows";
  }
  rig.dialogs.Answer(work / "again");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment again = ORV::Test::ReadSavedExperiment(work / "again.tvx", rig.Settings());
  EXPECT_EQ(again.DifferencesFrom(saved), std::vector<std::string>{}) << Lines(again.DifferencesFrom(saved));
}

}  // namespace
}  // namespace ORV::E2E
