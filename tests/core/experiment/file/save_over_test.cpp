// Saving with its videos over an earlier experiment that has its own beside
// it, the save failing or cut short (the program killed) at each of its
// steps: each video copy, the file write, the rename and the removal of the
// earlier videos. Until the new file is in place the earlier one and every
// video it names stay as they were and open as before; a failed save takes
// its copies and temporary files away at once, and the journal of one cut
// short lets the next start do so, or finish the removal the save began.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "core/experiment/save_journal.h"
#include "tests/core/experiment/file/file_fixture.h"
#include "tests/support/cut_save_files.h"
#include "tests/support/saved_experiment.h"

namespace ORV::Test {
namespace {

namespace fs = std::filesystem;

// An experiment of two cameras saved with its videos as "exp.tvx"; the
// record then holds another collection with other videos.
class SaveOverAnEarlierExperiment : public ExperimentFileFixture {
 protected:
  SaveOverAnEarlierExperiment() {
    EXPECT_TRUE(data().AddCamera("cam-a"));
    EXPECT_TRUE(data().AddCamera("cam-b"));
    data().mode = kModeLive;
    fs::create_directory(dir_ / "rec");
    fs::create_directory(dir_ / "exp");
    Collect("a", 0xA0);
    EXPECT_EQ(SaveIn("exp", "exp.tvx"), 1) << log_.Dump();
    earlier_ = ReadSavedExperiment(dir_ / "exp/exp.tvx", *data().configuration);
    earlierBytes_ = ReadAll(dir_ / "exp/exp.tvx");
    Collect("b", 0xB0);
    context_.saveJournal = dir_ / "state/SaveJournal";
    // What the new collection's file holds, saved elsewhere.
    fs::create_directory(dir_ / "ref");
    EXPECT_EQ(SaveIn("ref", "exp.tvx"), 1) << log_.Dump();
    later_ = ReadSavedExperiment(dir_ / "ref/exp.tvx", *data().configuration);
    data().modified = true;
  }

  // A collection `name`: a pressure sample and, per camera, its recorded
  // video of `fill` bytes and analysis records.
  void Collect(const std::string& name, std::uint8_t fill) {
    PMK4xData3 sample;
    sample.time = fill;
    data().Update([&](ExperimentContents& c) {
      c.pressureSamples.clear();
      c.pressureSamples.push_back(sample);
      c.sourceVideoFiles.clear();
      c.analysisFiles.clear();
      return 0;
    });
    for (int camera = 0; camera < 2; ++camera) {
      const std::string video = dir_ / ("rec/" + name + std::to_string(camera) + ".avi");
      WriteAll(video, std::vector<std::uint8_t>(1000 + 100 * camera, static_cast<std::uint8_t>(fill + camera)));
      AnalysisData record;
      record.scaleFactor = fill;
      const auto raw = Stored<AnalysisData::kSize>(record);
      const std::string analysis = dir_ / ("rec/" + name + "_Analysis_" + std::to_string(camera) + ".dta");
      WriteAll(analysis, std::vector<std::uint8_t>(raw.begin(), raw.end()));
      data().Update([&](ExperimentContents& c) {
        c.sourceVideoFiles.push_back(video);
        c.analysisFiles.push_back(analysis);
        return 0;
      });
    }
    data().modified = true;
  }

  int SaveIn(const std::string& folder, const std::string& name, bool withVideo = true) {
    return SaveExperiment(data(), dir_ / (folder + "/" + name), name, withVideo, host_.windows, context_);
  }

  std::set<std::string> Names(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / folder)) names.insert(entry.path().filename());
    return names;
  }

  std::vector<std::string> Differences(const SavedExperiment& from) {
    return ReadSavedExperiment(dir_ / "exp/exp.tvx", *data().configuration).DifferencesFrom(from);
  }

  SavedExperiment earlier_;
  SavedExperiment later_;
  std::vector<std::uint8_t> earlierBytes_;
};

TEST_F(SaveOverAnEarlierExperiment, FailedOrCutAtAnyStepTheEarlierOneStaysOrTheNewOneIsWhole) {
  const std::set<std::string> earlierFiles{"exp.tvx", "exp_0.avi", "exp_1.avi"};
  const std::set<std::string> laterFiles{"exp.tvx", "exp_0 (2).avi", "exp_1 (2).avi"};
  ASSERT_EQ(Names("exp"), earlierFiles);
  ASSERT_EQ(earlier_.videoPaths, (std::vector<std::string>{dir_ / "exp/exp_0.avi", dir_ / "exp/exp_1.avi"}));
  ASSERT_NE(earlier_.videos, later_.videos);
  struct Case {
    const char* name;
    SaveStep step;
    int at;
  };
  const Case cases[] = {
      {"the first video copy", SaveStep::Copy, 0},
      {"the second video copy", SaveStep::Copy, 1},
      {"the experiment file's first write", SaveStep::Write, 0},
      {"the experiment file's write, part-way", SaveStep::Write, 40},
      {"the rename over the earlier file", SaveStep::Rename, 0},
      {"the removal of the first earlier video", SaveStep::RemoveOld, 0},
      {"the removal of the second earlier video", SaveStep::RemoveOld, 1},
  };
  for (const bool kill : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kill ? "cut short at " : "failed at ") + c.name);
      const bool afterRename = c.step == SaveStep::RemoveOld;
      CutSaveFiles files(c.step, c.at, kill ? SaveCut::Freeze : SaveCut::Fail);
      context_.files = &files;
      const int saved = SaveIn("exp", "exp.tvx");
      context_.files = nullptr;
      ASSERT_TRUE(files.Happened());
      EXPECT_EQ(saved, afterRename ? 1 : 0);
      if (!afterRename) {
        EXPECT_EQ(ReadAll(dir_ / "exp/exp.tvx"), earlierBytes_);
        EXPECT_TRUE(data().modified.load()) << "the experiment stays changed";
      }
      if (!kill && !afterRename) {
        EXPECT_EQ(Names("exp"), earlierFiles) << "the save took its copies away";
        EXPECT_FALSE(fs::exists(context_.saveJournal));
      }
      // The next start.
      EXPECT_EQ(fs::exists(context_.saveJournal), kill || afterRename);
      EXPECT_TRUE(FinishInterruptedSave(context_.saveJournal));
      EXPECT_FALSE(fs::exists(context_.saveJournal));
      EXPECT_EQ(Names("exp"), afterRename ? laterFiles : earlierFiles);
      EXPECT_EQ(Differences(afterRename ? later_ : earlier_), std::vector<std::string>{});

      // Saved again in place of what is there now (the earlier experiment
      // back for the next case).
      ASSERT_EQ(SaveIn("exp", "exp.tvx"), 1);
      EXPECT_EQ(Differences(later_), std::vector<std::string>{});
      EXPECT_EQ(Names("exp"), afterRename ? earlierFiles : laterFiles) << "the earlier videos went";
      Collect("a", 0xA0);
      ASSERT_EQ(SaveIn("exp", "exp.tvx"), 1);
      // Over a file whose videos have the first names, the copies take the
      // others; saved once more, the first again.
      if (afterRename) {
        ASSERT_EQ(SaveIn("exp", "exp.tvx"), 1);
      }
      ASSERT_EQ(Names("exp"), earlierFiles);
      EXPECT_EQ(Differences(earlier_), std::vector<std::string>{});
      earlierBytes_ = ReadAll(dir_ / "exp/exp.tvx");
      Collect("b", 0xB0);
    }
  }
}

// A collection saved without its videos over the earlier experiment: the
// earlier videos go with the file that named them (a video pane would show
// them with the new one). The experiment opened from the file and saved in
// place without video keeps them.
TEST_F(SaveOverAnEarlierExperiment, ACollectionSavedWithoutVideoTakesTheEarlierVideosAway) {
  ASSERT_EQ(SaveIn("exp", "exp.tvx", false), 1);
  EXPECT_EQ(Names("exp"), std::set<std::string>{"exp.tvx"});
  EXPECT_FALSE(fs::exists(context_.saveJournal));
  const SavedExperiment saved = ReadSavedExperiment(dir_ / "exp/exp.tvx", *data().configuration);
  EXPECT_EQ(saved.videoPaths, (std::vector<std::string>{"", ""}));

  Collect("a", 0xA0);
  ASSERT_EQ(SaveIn("exp", "exp.tvx"), 1);
  ASSERT_EQ(OpenExperiment(data(), dir_ / "exp/exp.tvx", context_), 1);
  ASSERT_EQ(SaveIn("exp", "exp.tvx", false), 1);
  EXPECT_EQ(Names("exp"), (std::set<std::string>{"exp.tvx", "exp_0.avi", "exp_1.avi"}));
}

// The journal holds its paths whatever they are made of; one that is not a
// journal is left out and removed; one whose folder is not there waits.
TEST(SaveJournalFile, KeepsItsPathsIgnoresWhatIsNoJournalAndWaitsForItsFolder) {
  TempDir dir;
  const SaveJournal journal{dir / "a b.tvx", {dir / "a b_0 (2).avi", dir / "\xC3\xA9_1.avi"}, {dir / "a b_0.avi"}};
  ASSERT_TRUE(WriteSaveJournal(dir / "state/SaveJournal", journal));
  EXPECT_EQ(ReadSaveJournal(dir / "state/SaveJournal"), journal);
  EXPECT_EQ(ReadSaveJournal(dir / "none"), std::nullopt);
  ASSERT_TRUE(OS::AtomicWriteFile(dir / "damaged", std::string("TX5SAVE1\x05\0ab", 12)));
  EXPECT_EQ(ReadSaveJournal(dir / "damaged"), std::nullopt);
  MemoryEventLog log;
  EXPECT_TRUE(FinishInterruptedSave(dir / "damaged"));
  EXPECT_FALSE(fs::exists(dir / "damaged"));

  // The save's folder is not there (its disk not mounted): the journal
  // waits for it.
  const SaveJournal elsewhere{dir / "unmounted/exp.tvx", {dir / "unmounted/exp_0.avi"}, {}};
  ASSERT_TRUE(WriteSaveJournal(dir / "state/SaveJournal", elsewhere));
  EXPECT_FALSE(FinishInterruptedSave(dir / "state/SaveJournal"));
  EXPECT_EQ(ReadSaveJournal(dir / "state/SaveJournal"), elsewhere);
  ASSERT_TRUE(OS::EnsureDir(dir / "unmounted"));
  ASSERT_TRUE(OS::AtomicWriteFile(dir / "unmounted/exp_0.avi", std::string("copy")));
  EXPECT_TRUE(FinishInterruptedSave(dir / "state/SaveJournal"));
  EXPECT_FALSE(fs::exists(dir / "unmounted/exp_0.avi"));
  EXPECT_FALSE(fs::exists(dir / "state/SaveJournal"));
}

}  // namespace
}  // namespace ORV::Test
