// The whole program ended from outside during a collection, each in a
// process of its own (the probe program): a kill, after which the next start,
// without the settings that named the backup's folder, offers the running
// backup and imports everything older than a second, with no lock or marker
// of the killed process in its way; a terminate or hang-up
// (a logout, a shutdown), which stops the collection without any question,
// closes the running backup with everything in it, and ends the program; and
// a runtime folder that another user made first, which neither stops the
// program nor its single-instance marker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core/base/configuration.h"
#include "core/experiment/backup_files.h"
#include "core/experiment/experiment_data.h"
#include "custom_traces/custom_scripts_index.h"
#include "platform/os/child_process.h"
#include "platform/os/folders.h"
#include "tests/e2e/probe/probe_process.h"
#include "tests/shell/app/app_test_fixture.h"
#include "tests/support/custom_scripts.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Collecting(const Report& r) { return r.contains("mode") && r.at("mode") == 0; }

// The running backup folder of the sandboxed user.
std::string BackupFolderWithIndex() {
  const std::string base = OS::ProductStateDir() + "/ORV-TX5";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    if (entry.is_directory() && fs::exists(entry.path() / kBackupIndexName)) return entry.path().string();
  }
  return {};
}

class ProcessFaults : public ::testing::Test {
 protected:
  ProcessFaults() {
    setenv("ORV_SIMLAB", "1", 1);
    setenv("ORV_SIMLAB_CAMERAS", "2", 1);
  }
  ORV::Test::AppSandbox sandbox_;
  ORV::Test::TempDir dir_;
};

TEST_F(ProcessFaults, AfterAKillTheNextStartImportsEverythingOlderThanASecond) {
  Report kept;
  {
    Probe first(dir_ / "first");
    ASSERT_TRUE(first.WaitFor("ready"));
    first.Command("start");
    ASSERT_TRUE(Collecting(first.WaitForStatus(Collecting)));
    first.Command("marker");
    const Report status = first.WaitForStatus(
        [](const Report& r) { return r.at("pressures") > 60 && r.at("zones0") > 10 && r.at("markers") > 0; });
    ASSERT_GT(status.at("pressures"), 60u);
    // What the record held before the kill, which comes once the running
    // backup's files hold as much (the backup hands them to the system four
    // times a second, however long the test takes to see it).
    kept = first.Read("status");
    const Report flushed = first.WaitForStatus([&](const Report& r) {
      return r.at("backupPressures") >= kept.at("pressures") && r.at("backupZones0") >= kept.at("zones0");
    });
    ASSERT_GE(flushed.at("backupPressures"), kept.at("pressures")) << "the backup takes the record's samples";
    ASSERT_GE(flushed.at("backupZones0"), kept.at("zones0"));
    ::kill(first.Child().Pid(), SIGKILL);
    ASSERT_TRUE(first.Child().WaitFor(30s));
    EXPECT_EQ(first.Child().TermSignal(), SIGKILL);
  }
  // The settings, which named the backup's folder, are gone too.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  const fs::path settings = fs::path(config) / "Orvanta" / "registry.dat";
  ASSERT_TRUE(fs::exists(settings));
  fs::remove(settings);

  Probe second(dir_ / "second");
  ASSERT_TRUE(second.WaitFor("ready")) << "no lock or marker of the killed process stops the start";
  const std::vector<std::string> boxes = second.Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Experiment data found in backup - Import data from backup?");
  const Report imported = second.Read("ready");
  EXPECT_EQ(imported.at("mode"), 1u) << "the backup stands as an experiment read from a file";
  EXPECT_EQ(imported.at("modified"), 1u) << "closing asks to save it";
  EXPECT_GE(imported.at("pressures"), kept.at("pressures"));
  EXPECT_GE(imported.at("lastPressure"), kept.at("lastPressure"));
  EXPECT_GE(imported.at("zones0"), kept.at("zones0"));
  EXPECT_GE(imported.at("lastZone0"), kept.at("lastZone0"));
  EXPECT_GE(imported.at("markers"), kept.at("markers"));
  std::cout << "kept a second before the kill: " << kept.at("pressures") << " pressure samples, " << kept.at("zones0")
            << " zone records; imported: " << imported.at("pressures") << ", " << imported.at("zones0") << "\n";
  second.Command("quit");
  EXPECT_TRUE(second.Child().WaitFor(60s));
}

// A kill during a collection of two cameras in which a marker key marked
// both, the running backup's marker and action stores lost with it (their
// files gone: the backup's marker stream alone keeps the markers): the next
// start's import brings each camera's copy back on its camera and the
// marker's action once, and Save As writes them so.
TEST_F(ProcessFaults, AnImportFromTheMarkerStreamPutsEachCopyOnItsCameraWithOneAction) {
  {
    Probe first(dir_ / "first");
    ASSERT_TRUE(first.WaitFor("ready"));
    first.Command("start");
    ASSERT_TRUE(Collecting(first.WaitForStatus(Collecting)));
    ASSERT_TRUE(first.Run("marker"));
    const Report status =
        first.WaitForStatus([](const Report& r) { return r.at("markers") >= 2 && r.at("pressures") > 20; });
    ASSERT_EQ(status.at("markers"), 2u) << "one copy per camera";
    ::kill(first.Child().Pid(), SIGKILL);
    ASSERT_TRUE(first.Child().WaitFor(30s));
  }
  const std::string base = OS::ProductStateDir() + "/ORV-TX5";
  const std::string folder = BackupFolderWithIndex();
  ASSERT_FALSE(folder.empty());
  ASSERT_GT(fs::file_size(BackupStreamPath(folder, kMarkerStreamPrefix, 0)), 0u) << "the marker stream holds them";
  for (const auto& entry : fs::directory_iterator(base)) {
    const std::string name = entry.path().filename();
    if (name.rfind(kMarkerStoreName, 0) == 0 || name.rfind(kActionStoreName, 0) == 0) fs::remove_all(entry.path());
  }

  Probe second(dir_ / "second");
  ASSERT_TRUE(second.WaitFor("ready"));
  const std::vector<std::string> boxes = second.Boxes();
  ASSERT_FALSE(boxes.empty());
  ASSERT_EQ(boxes.front(), "Experiment data found in backup - Import data from backup?");
  const std::string path = dir_ / "imported.tvx";
  ASSERT_TRUE(second.Run("saveas " + (dir_ / "imported")));
  second.Command("quit");
  EXPECT_TRUE(second.Child().WaitFor(60s));

  Configuration configuration;
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(path, configuration);
  ASSERT_EQ(saved.result, 1);
  std::vector<std::uint32_t> cameras;
  std::set<std::uint32_t> times;
  for (const auto& [time, text, camera] : saved.markers) {
    if (text != "Probe marker") continue;
    cameras.push_back(camera);
    times.insert(time);
  }
  std::sort(cameras.begin(), cameras.end());
  EXPECT_EQ(cameras, (std::vector<std::uint32_t>{0, 1})) << "a copy on each camera";
  EXPECT_EQ(times.size(), 1u) << "at one time";
  const auto actions = std::count_if(saved.actions.begin(), saved.actions.end(),
                                     [](const auto& a) { return a.second == "Probe marker"; });
  EXPECT_EQ(actions, 1) << "the marker's action, once";
}

// The usual order of work: a collection, its stop, then a range of the
// stopped record exported to the data sheet, a second one given a comment,
// the first deleted, and the program killed before anything was saved. The
// sheet is in the running backup as each step leaves it, and the next start's
// import brings back the row left, with its comment.
TEST_F(ProcessFaults, ADataSheetRowMadeAfterTheStopIsImportedAfterAKill) {
  // The plain picture, which the default cut-offs measure: a row needs
  // measured frames.
  setenv("ORV_SIMLAB_VESSEL", "live", 1);
  Report made;
  {
    Probe first(dir_ / "first");
    ASSERT_TRUE(first.WaitFor("ready"));
    ASSERT_TRUE(first.Run("start"));
    ASSERT_TRUE(Collecting(first.WaitForStatus(Collecting)));
    // More than the three seconds the row spans (15 pictures a second).
    ASSERT_GT(first.WaitForStatus([](const Report& r) { return r.at("zones0") > 75; }).at("zones0"), 75u);
    ASSERT_TRUE(first.Run("stop"));
    ASSERT_EQ(first.Read("status").at("mode"), 2u);
    ASSERT_TRUE(first.Run("pressurerow"));
    made = first.Read("status");
    ASSERT_EQ(made.at("rows"), 1u) << "the range reached the data sheet";
    EXPECT_EQ(made.at("backupRows"), 1u) << "the running backup holds the row";
    // A second row, given a comment; then the first deleted.
    ASSERT_TRUE(first.Run("pressurerow"));
    ASSERT_TRUE(first.Run("comment 1 after the drug, 1,5 mm"));
    ASSERT_TRUE(first.Run("deleterow 0"));
    made = first.Read("status");
    ASSERT_EQ(made.at("rows"), 1u);
    ASSERT_EQ(made.at("commentedRows"), 1u);
    EXPECT_EQ(made.at("backupRows"), 1u) << "the running backup holds the row left";
    ::kill(first.Child().Pid(), SIGKILL);
    ASSERT_TRUE(first.Child().WaitFor(30s));
    EXPECT_EQ(first.Child().TermSignal(), SIGKILL);
  }
  Probe second(dir_ / "second");
  ASSERT_TRUE(second.WaitFor("ready"));
  const std::vector<std::string> boxes = second.Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Experiment data found in backup - Import data from backup?");
  const Report imported = second.Read("ready");
  EXPECT_EQ(imported.at("mode"), 1u);
  EXPECT_EQ(imported.at("rows"), 1u) << "the row left after the stop is back, the deleted one is not";
  EXPECT_EQ(imported.at("commentedRows"), 1u) << "with its comment";
  EXPECT_EQ(imported.at("zones0"), made.at("zones0"));
  second.Command("quit");
  EXPECT_TRUE(second.Child().WaitFor(60s));
}

// The data sheet's mean table as the probe's "sheet" report gives it:
// each trace's caption and its row's value.
std::map<std::string, std::string> SheetRows(const std::string& dir) {
  std::map<std::string, std::string> rows;
  std::ifstream in(dir + "/sheet");
  for (std::string line; std::getline(in, line);)
    if (const auto tab = line.find('\t'); tab != std::string::npos) rows[line.substr(0, tab)] = line.substr(tab + 1);
  return rows;
}

// A data-sheet row of a custom trace made during a collection comes back
// under its own trace's name and with its value at the next start after a
// kill, although the user deleted that script and made another meanwhile,
// which took the deleted one's number.
TEST_F(ProcessFaults, ACustomTracesRowInTheBackupKeepsItsNameThroughScriptChangesAndAKill) {
  ASSERT_TRUE(ORV::Test::WriteCustomScripts(Traces::CustomScriptsFolder(), {{"K2", "return P1 * 2"}}));
  std::map<std::string, std::string> made;
  {
    const std::string dir = dir_ / "first";
    Probe first(dir);
    ASSERT_TRUE(first.WaitFor("ready"));
    ASSERT_TRUE(first.Run("customwindow 0"));
    first.Command("start");
    ASSERT_TRUE(Collecting(first.WaitForStatus(Collecting)));
    // Two seconds of samples: the row's range is 0.5 to 1.5 s.
    const Report status = first.WaitForStatus(
        [](const Report& r) { return r.at("pressures") > 0 && r.at("lastPressure") > r.at("startTick") + 2000; });
    ASSERT_GT(status.at("lastPressure"), status.at("startTick") + 2000);
    ASSERT_TRUE(first.Run("row"));
    ASSERT_TRUE(first.Run("sheet"));
    made = SheetRows(dir);
    ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(made);
    ASSERT_TRUE(made.contains("K2")) << ::testing::PrintToString(made);
    ASSERT_TRUE(first.Run("deletescript K2"));
    ASSERT_TRUE(first.Run("newscript X return 7"));
    ASSERT_GT(first.WaitForStatus([](const Report& r) { return r.at("backupCalculationBytes") > 0; })
                  .at("backupCalculationBytes"),
              0u)
        << "the backup holds the row";
    ::kill(first.Child().Pid(), SIGKILL);
    ASSERT_TRUE(first.Child().WaitFor(30s));
  }
  const Traces::CustomTraceList scripts = Traces::LoadCustomScriptsIndex(Traces::CustomScriptsFolder());
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_EQ(scripts.front()->GetTrace()->Name, "X");

  const std::string dir = dir_ / "second";
  Probe second(dir);
  ASSERT_TRUE(second.WaitFor("ready"));
  const std::vector<std::string> boxes = second.Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Experiment data found in backup - Import data from backup?");
  ASSERT_EQ(second.Read("ready").at("mode"), 1u);
  ASSERT_TRUE(second.Run("sheet"));
  EXPECT_EQ(SheetRows(dir), made);
  second.Command("quit");
  EXPECT_TRUE(second.Child().WaitFor(60s));
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Save As over an experiment saved with its videos, the program killed
// inside the first video copy, before the rename over the earlier file, or
// before the removal of the earlier videos that follows it: the earlier
// experiment, or the new one once it is in place, opens whole with its
// videos, and the next start clears the hidden files and the copies the
// save left; that start's program opens the file and saves it again the
// same.
TEST_F(ProcessFaults, AKillDuringASaveLeavesAWholeExperimentAndTheNextStartClearsWhatTheSaveLeft) {
  const struct {
    const char* where;
    const char* killAt;
    bool replaced;  // the new file was in place
  } cases[] = {{"inside the first video copy", "copy 0", false},
               {"before the rename", "rename 0", false},
               {"before the removal of the earlier videos", "removeold 0", true}};
  const std::set<std::string> firstNames{"exp.tvx", "exp_0.avi", "exp_1.avi"};
  const std::set<std::string> otherNames{"exp.tvx", "exp_0 (2).avi", "exp_1 (2).avi"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ORV::Test::SandboxedHome home;  // a user of its own
    const std::string folder = dir_ / c.killAt;
    const std::string work = folder + "/work";
    fs::create_directories(work);
    const std::string target = work + "/exp.tvx";
    Configuration settings;
    ORV::Test::SavedExperiment earlier;
    {
      Probe probe(folder + "/run");
      ASSERT_TRUE(probe.WaitFor("ready"));
      ASSERT_TRUE(probe.Run("video"));
      for (int collection = 0; collection < 2; ++collection) {
        ASSERT_TRUE(probe.Run("start"));
        ASSERT_TRUE(Collecting(probe.WaitForStatus(Collecting)));
        const std::uint64_t zones = probe.Read("status").at("zones0");
        const Report status = probe.WaitForStatus([&](const Report& r) { return r.at("zones0") > zones + 40; });
        ASSERT_GT(status.at("zones0"), zones + 40);
        ASSERT_TRUE(probe.Run("stop"));
        if (collection == 1) break;
        ASSERT_TRUE(probe.Run("saveas " + target));
        ASSERT_EQ(Names(work), firstNames);
        earlier = ORV::Test::ReadSavedExperiment(target, settings);
        ASSERT_EQ(earlier.videos.size(), 2u);
      }
      ASSERT_TRUE(probe.Run("killat " + std::string(c.killAt)));
      probe.Command("saveas " + target);
      ASSERT_TRUE(probe.Child().WaitFor(120s));
      EXPECT_EQ(probe.Child().TermSignal(), SIGKILL);
    }
    const ORV::Test::SavedExperiment inPlace = ORV::Test::ReadSavedExperiment(target, settings);
    ASSERT_EQ(inPlace.result, 1);
    if (c.replaced) {
      EXPECT_NE(inPlace.videos, earlier.videos) << "the new experiment";
      for (const auto& video : inPlace.videos) EXPECT_GT(video.size(), 1000u);
    } else {
      EXPECT_EQ(inPlace.DifferencesFrom(earlier), std::vector<std::string>{}) << "the earlier experiment";
    }
    std::cout << c.where << ": left " << ::testing::PrintToString(Names(work)) << "\n";

    // The next start.
    Probe next(folder + "/next");
    ASSERT_TRUE(next.WaitFor("ready"));
    EXPECT_EQ(Names(work), c.replaced ? otherNames : firstNames);
    EXPECT_EQ(ORV::Test::ReadSavedExperiment(target, settings).DifferencesFrom(inPlace), std::vector<std::string>{});
    ASSERT_TRUE(next.Run("open " + target));
    ASSERT_TRUE(next.Run("saveas " + work + "/again"));
    const ORV::Test::SavedExperiment again = ORV::Test::ReadSavedExperiment(work + "/again.tvx", settings);
    EXPECT_EQ(again.DifferencesFrom(inPlace), std::vector<std::string>{});
    next.Command("quit");
    EXPECT_TRUE(next.Child().WaitFor(60s));
  }
}

TEST_F(ProcessFaults, TerminateOrHangUpStopsTheCollectionWithoutAQuestionAndKeepsItsBackup) {
  const struct {
    const char* what;
    int signal;
    bool dialogOpen;
  } cases[] = {{"terminate", SIGTERM, false}, {"hang-up with a dialog open", SIGHUP, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ORV::Test::SandboxedHome home;  // a user of its own: no backup of the case before
    const std::string folder = dir_ / c.what;
    Report final;
    {
      Probe probe(folder + "/run");
      ASSERT_TRUE(probe.WaitFor("ready"));
      probe.Command("start");
      ASSERT_TRUE(Collecting(probe.WaitForStatus(Collecting)));
      const Report status = probe.WaitForStatus([](const Report& r) { return r.at("pressures") > 40; });
      if (c.dialogOpen) {
        probe.Command("dialog");
        ASSERT_EQ(probe.WaitForStatus([](const Report& r) { return r.at("modal") == 1; }).at("modal"), 1u)
            << "the dialog is open";
      }
      const std::size_t boxesBefore = probe.Read("status").at("boxes");
      const auto sent = Clock::now();
      ::kill(probe.Child().Pid(), c.signal);
      ASSERT_TRUE(probe.Child().WaitFor(60s)) << "the program ends without anyone answering";
      const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
      std::cout << c.what << ": ended " << seconds << " s after the signal\n";
      EXPECT_EQ(probe.Child().ExitStatus(), std::optional<int>(0)) << "an orderly end";
      final = probe.Read("final");
      // No question was asked. A camera starved of processor time for 3 s
      // (a heavily loaded machine) is told as lost, as the program is meant
      // to: that notice is the camera watch's, not a question of the end.
      const std::vector<std::string> boxes = probe.Boxes();
      for (std::size_t i = boxesBefore; i < boxes.size(); ++i) {
        EXPECT_NE(boxes[i].find(" delivers no picture: "), std::string::npos)
            << "no question was asked: " << ::testing::PrintToString(boxes);
      }
      EXPECT_EQ(final.at("mode"), 2u) << "the collection was stopped";
      EXPECT_GE(final.at("pressures"), status.at("pressures"));
    }
    // The running backup was flushed and closed with every sample in it.
    const std::string backup = BackupFolderWithIndex();
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(fs::file_size(backup + "/Pressure_0.dta"), final.at("pressures") * 124u);
    if (c.dialogOpen) continue;
    // ... and the next start offers it.
    Probe next(folder + "/next");
    ASSERT_TRUE(next.WaitFor("ready"));
    const std::vector<std::string> boxes = next.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "Experiment data found in backup - Import data from backup?");
    EXPECT_EQ(next.Read("ready").at("pressures"), final.at("pressures"));
    next.Command("quit");
    EXPECT_TRUE(next.Child().WaitFor(60s));
  }
}

TEST_F(ProcessFaults, ARuntimeFolderAnotherUserMadeFirstNeitherStopsTheProgramNorItsMarker) {
  // The shared temporary folder of this test, with the runtime folder's name
  // taken first: by a link to elsewhere, or (as root) by a folder of another
  // user.
  const std::string tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  ::chmod(tmp.c_str(), 01777);
  const std::string shared = tmp + "/orvanta-" + std::to_string(::getuid());
  ORV::Test::TempDir elsewhere;
  if (::geteuid() == 0) {
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  } else {
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), shared.c_str()), 0);
  }
  setenv("TMPDIR", tmp.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");

  Probe first(dir_ / "first");
  ASSERT_TRUE(first.WaitFor("ready")) << "the program starts";
  EXPECT_TRUE(first.Boxes().empty()) << ::testing::PrintToString(first.Boxes());
  // A second instance is still found, through the marker in the user's own
  // folder.
  Probe second(dir_ / "second");
  ASSERT_TRUE(second.Child().WaitFor(120s));
  EXPECT_FALSE(fs::exists(dir_ / "second/ready"));
  const std::vector<std::string> boxes = second.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes.front(), "One instance of the application is already running ");
  first.Command("quit");
  EXPECT_TRUE(first.Child().WaitFor(60s));
  // Nothing was made in, or changed about, the folder that is not the
  // user's.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  if (::geteuid() == 0) {
    EXPECT_TRUE(fs::is_empty(shared));
    struct stat st {};
    ASSERT_EQ(::lstat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
  }
  EXPECT_TRUE(fs::exists(OS::ProductStateDir() + "/run"));
}

}  // namespace
}  // namespace ORV::E2E
