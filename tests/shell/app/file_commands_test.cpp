// The experiment file commands against a fake experiment and a fake frame
// that record what the commands do, in order.
#include "shell/app/file_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/ui/string_ids.h"

using namespace ORV;
using namespace ORV::Shell;

namespace {

using Calls = std::vector<std::string>;

// Plays the experiment for the commands. Each call with an effect appends its name and arguments
// to the shared call list, and the public fields below set what the queries return. A test sets
// fields, runs a command, then reads back which calls were made and in what order.
class FakeExperiment : public ExperimentAccess {
 public:
  explicit FakeExperiment(Calls& calls) : calls_(calls) {}
  std::string FileName() const override { return name; }
  std::string FilePath() const override { return path; }
  void SetFileName(const std::string& n) override { name = n; }
  void SetFilePath(const std::string& p) override { path = p; }
  bool Modified() const override { return modified; }
  std::string Title() const override { return title; }
  std::uint16_t FileVersion() const override { return fileVersion; }
  // The version the program writes is fixed at 5. A fileVersion other than 5 makes the loaded file
  // count as an older format, so SaveExperiment goes through Save As instead of saving in place.
  std::uint16_t CurrentVersion() const override { return 5; }
  std::uint32_t Mode() const override { return mode; }
  // Logged as "mode N", which is how the close's switch, from 1 to 2 in the close test, shows up
  // in the expected list.
  void SetMode(std::uint32_t m) override {
    mode = m;
    calls_.push_back("mode " + std::to_string(m));
  }
  bool HasVideos() const override { return videos; }
  bool FileExists(const std::string& p) const override { return existing.count(p) > 0; }
  OS::FileCheck CheckFile(const std::string& p) const override {
    const auto found = problems.find(p);
    return found != problems.end() ? found->second : OS::FileCheck{};
  }
  int LastSaveError() const override { return saveError; }
  std::string LastSaveFailure() const override { return saveFailure; }
  std::vector<std::string> SaveLeftOut() const override { return leftOut; }
  // Any result of 1 or more counts as opened and switches the mode to 1. Results below 1 leave the
  // mode as it was, which the refused-file cases rely on.
  int Open(const std::string& p, ProgressHook*) override {
    calls_.push_back("Open " + p);
    if (openResult >= 1) mode = 1;
    return openResult;
  }
  // The trial read the commands run before anything is closed. With checkResult unset it answers
  // as the open would, so one field drives both steps; setting checkResult apart lets a file pass
  // its trial yet fail the open.
  int CheckOpens(const std::string& p, ProgressHook*) override {
    calls_.push_back("Check " + p);
    return checkResult.value_or(openResult);
  }
  // The logged text ends in " video" only when withVideo is set. A successful save clears
  // modified, as the written file holds every change, while a failed one leaves it set.
  bool Save(const std::string& p, const std::string& n, bool withVideo, ProgressHook*) override {
    calls_.push_back("Save " + p + " " + n + (withVideo ? " video" : ""));
    if (saveSucceeds) modified = false;
    return saveSucceeds;
  }
  void Clear() override { calls_.push_back("Clear"); }
  void StartAtClockNow() override { calls_.push_back("StartAtClockNow"); }
  void ResetStores() override { calls_.push_back("ResetStores"); }
  void DiscardBackupBuffer() override { calls_.push_back("DiscardBackupBuffer"); }
  void RetireBackup() override { calls_.push_back("RetireBackup"); }
  std::vector<std::string> UnreadParts() const override { return unread; }
  std::string LastUsedFolder() const override { return lastFolder; }
  void SetLastUsedFolder(const std::string& f) override { lastFolder = f; }

  // Empty by default; an empty name is one of the cases in which SaveExperiment does not save in
  // place.
  std::string name, path, lastFolder, title;
  bool modified = false;
  std::uint16_t fileVersion = 5;
  // Starts at 2; mode 0 is collection, during which every open is refused, and a successful Open
  // sets 1.
  std::uint32_t mode = 2;
  bool videos = false;
  std::set<std::string> existing;
  int openResult = 1;
  std::optional<int> checkResult;  // what the trial read gives; as the open when unset
  bool saveSucceeds = true;
  // ENOSPC by default, which is the reason SaveFailed builds into its expected message; tests that
  // want the save's own words, or no reason at all, set this to 0.
  int saveError = ENOSPC;
  std::string saveFailure;                        // the save's own reason, in words
  std::map<std::string, OS::FileCheck> problems;  // paths that are no readable file
  std::vector<std::string> unread;                // parts the open left out
  std::vector<std::string> leftOut;               // parts the save left out

 private:
  // The same list FakeHost writes to, so the experiment's and the frame's calls interleave in the
  // order they happen.
  Calls& calls_;
};

// Plays the frame: dialogs answer from the public fields, views and sheets are a counter and
// flags, and each action is logged to the same list as the experiment's calls.
class FakeHost : public FileCommandsHost {
 public:
  explicit FakeHost(Calls& calls) : calls_(calls) {}
  // Returns the preset answer whatever the question; the id is logged so a test can tell the
  // changed-experiment question from others.
  SaveAnswer AskSaveChanges(std::uint32_t id) override {
    calls_.push_back("ask " + std::to_string(id));
    return answer;
  }
  void ShowMessage(std::uint32_t id, Icon icon) override {
    calls_.push_back("message " + std::to_string(id) + (icon == Icon::Error ? " error" : " warning"));
  }
  // Logs the message id, the path, the reason's text id, the reason's detail in parentheses when
  // it has one, then error or warning. The expected strings in the tests, SaveFailed among them,
  // are built in exactly this shape.
  void ShowFileMessage(std::uint32_t id, const std::string& p, const UI::FileReason& reason, Icon icon) override {
    calls_.push_back("file message " + std::to_string(id) + " " + p + " " + std::to_string(reason.textId) +
                     (reason.detail.empty() ? "" : " (" + reason.detail + ")") +
                     (icon == Icon::Error ? " error" : " warning"));
  }
  // Both dialogs return the same pickedPath, so a test that answers Yes to the save question and
  // then opens from the menu has one path serve both; nullopt acts as a cancelled dialog.
  std::optional<std::string> AskOpenPath(const std::string& folder) override {
    calls_.push_back("open dialog in '" + folder + "'");
    return pickedPath;
  }
  std::optional<std::string> AskSavePath(const std::string& folder, const std::string& fileName) override {
    calls_.push_back("save dialog in '" + folder + "' offering '" + fileName + "'");
    return pickedPath;
  }
  bool AskExperimentDetails() override {
    calls_.push_back("details");
    return detailsOk;
  }
  // Runs the work at once with no progress hook, logging the caption first, so expected lists show
  // "progress <caption>" just before the work's own calls.
  int RunWithProgress(const std::string& caption, const std::function<int(ProgressHook*)>& work) override {
    calls_.push_back("progress " + caption);
    return work(nullptr);
  }
  void ShowClosingProgress(bool on) override { calls_.push_back(on ? "closing progress on" : "closing progress off"); }
  void OpenTraceWindow() override { calls_.push_back("OpenTraceWindow"); }
  int TraceViewCount() const override { return traceViews; }
  // Lowers the count only when viewsClose is set. With it cleared the count never falls, which is
  // how the trace view test makes a view that will not close.
  void CloseLastTraceView() override {
    calls_.push_back("CloseLastTraceView");
    if (viewsClose) --traceViews;
  }
  void ClearDataSheet() override { calls_.push_back("ClearDataSheet"); }
  void ClearActionSheet() override { calls_.push_back("ClearActionSheet"); }
  void SetDrawNoSaveDataOnViews(bool v) override { calls_.push_back(std::string("NoSaveData ") + (v ? "on" : "off")); }
  bool IsDataSheetOpen() const override { return dataSheet; }
  void CloseDataSheet() override {
    calls_.push_back("CloseDataSheet");
    dataSheet = false;
  }
  bool IsActionSheetOpen() const override { return actionSheet; }
  void OpenActionSheet() override {
    calls_.push_back("OpenActionSheet");
    actionSheet = true;
  }
  void RefreshActionSheet() override { calls_.push_back("RefreshActionSheet"); }
  void RefreshDataSheet() override { calls_.push_back("RefreshDataSheet"); }
  void StopVideoPlayback() override { calls_.push_back("StopVideoPlayback"); }
  void UpdatePaneLayout() override { calls_.push_back("UpdatePaneLayout"); }
  bool LiveTrace() const override { return liveTrace; }
  void SetLiveTrace(bool on) override {
    liveTrace = on;
    calls_.push_back(std::string("LiveTrace ") + (on ? "on" : "off"));
  }
  void SetTimeSliderForLoaded() override { calls_.push_back("SetTimeSliderForLoaded"); }
  void ResetVideoPanes() override { calls_.push_back("ResetVideoPanes"); }
  void ClearVideoPanes() override { calls_.push_back("ClearVideoPanes"); }
  void AddRecentFile(const std::string& p) override { calls_.push_back("recent " + p); }

  // Defaults: answer No, nothing picked, details accepted, no trace views, views that do close, no
  // sheets open and the live trace on.
  SaveAnswer answer = SaveAnswer::No;
  std::optional<std::string> pickedPath;
  bool detailsOk = true;
  int traceViews = 0;
  bool viewsClose = true;
  bool dataSheet = false;
  bool actionSheet = false;
  bool liveTrace = true;

 private:
  Calls& calls_;
};

// The list is declared before the fakes and the fakes before commands_, since members are built in
// declaration order and each later one takes a reference to an earlier one.
class FileCommands : public ::testing::Test {
 protected:
  Calls calls_;
  FakeExperiment experiment_{calls_};
  FakeHost host_{calls_};
  ExperimentFileCommands commands_{experiment_, host_};

  // True when the call appears anywhere in the list; order is checked separately by comparing
  // whole lists.
  bool Called(const std::string& call) const { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); }
};

std::string Id(std::uint32_t id) { return std::to_string(id); }

// The message of a failed save to `path` on a full disk (the fake's reason).
std::string SaveFailed(const std::string& path) {
  // The path given is the one written, with .tvx already added; the detail is strerror(ENOSPC),
  // matching the fake's default saveError.
  return "file message " + Id(UI::kSaveFailedNamedString) + " " + path + " " + Id(UI::kFileReasonSystemString) + " (" +
         std::strerror(ENOSPC) + ") error";
}

}  // namespace

// Each case resets the log, the mode and the views, opens /data/a.tvx by name, and checks the
// message, whether it opened and, when it did, the order of the steps after the read.
TEST_F(FileCommands, OpenResultsGiveTheirMessagesAndARefusedFileLeavesTheExperimentAsItWas) {
  // A refused file's message names it and the reason; `message` is then the
  // reason's text.
  const std::string damaged = "file message " + Id(UI::kFileCannotOpenNamedString) + " /data/a.tvx " +
                              Id(UI::kFileReasonDamagedExperimentString);
  // Results 0, -2, -4 and -15 all give the damaged-file reason, -3 the newer-file reason, and -1 a
  // message with no file. Result 2 opens with a warning and 1 opens silently.
  const struct {
    int result;
    std::string message;  // empty: none
    bool error;
    bool opened;
  } cases[] = {
      {0, damaged, true, false},
      {-4, damaged, true, false},
      {-15, damaged, true, false},
      {-1, "message " + Id(UI::kSelectedFileMadeDifferentString), true, false},
      {-2, damaged, true, false},
      {-3,
       "file message " + Id(UI::kFileCannotOpenNamedString) + " /data/a.tvx " +
           Id(UI::kFileReasonNewerExperimentString),
       true, false},
      {2, "message " + Id(UI::kSelectedExperimentFileMadeString), false, true},
      {1, "", false, true},
  };
  for (const auto& c : cases) {
    calls_.clear();
    experiment_.mode = 2;
    experiment_.openResult = c.result;
    host_.traceViews = 2;
    host_.liveTrace = false;
    host_.actionSheet = false;
    const bool opened = commands_.OpenExperimentCommand("/data/a.tvx");
    EXPECT_EQ(opened, c.opened) << c.result;
    if (!c.message.empty()) {
      EXPECT_TRUE(Called(c.message + (c.error ? " error" : " warning"))) << c.result;
    }
    EXPECT_EQ(Called("recent /data/a.tvx"), c.opened) << c.result;
    EXPECT_EQ(Called("OpenActionSheet"), c.opened) << c.result;
    if (c.opened) {
      EXPECT_EQ(host_.traceViews, 0) << "the trace windows close before the file is read: " << c.result;
      // Only the calls from the real read onwards are compared. Messages are filtered out so that
      // result 2, whose warning falls among these steps, matches the same list as result 1.
      const Calls after(std::find(calls_.begin(), calls_.end(), "Open /data/a.tvx"), calls_.end());
      const Calls expected = {"Open /data/a.tvx",   "LiveTrace off",          "NoSaveData off",
                              "UpdatePaneLayout",   "OpenActionSheet",        "RefreshActionSheet",
                              "recent /data/a.tvx", "SetTimeSliderForLoaded", "ResetVideoPanes"};
      Calls rest = after;
      rest.erase(std::remove_if(rest.begin(), rest.end(),
                                [](const std::string& s) {
                                  return s.rfind("message", 0) == 0 || s.rfind("file message", 0) == 0;
                                }),
                 rest.end());
      EXPECT_EQ(rest, expected) << c.result;
    } else {
      // The file was read on trial only: the experiment, its views and its
      // video stay as they were.
      EXPECT_EQ(host_.traceViews, 2) << c.result;
      // A refused file never reaches Open: the only calls are the progress caption, the trial
      // check and the message, so no view was closed and nothing was cleared.
      EXPECT_EQ(calls_, (Calls{"progress Loading from file..", "Check /data/a.tvx", c.message + " error"})) << c.result;
    }
  }

  // A file that passed its trial and then fails (changed meanwhile): told.
  calls_.clear();
  // The trial says 1 but the open itself returns -2, so Open is called and its failure gives the
  // damaged message with no recent file added.
  experiment_.checkResult = 1;
  experiment_.openResult = -2;
  EXPECT_FALSE(commands_.OpenExperimentCommand("/data/a.tvx"));
  EXPECT_TRUE(Called("Open /data/a.tvx"));
  EXPECT_TRUE(Called(damaged + " error"));
  EXPECT_FALSE(Called("recent /data/a.tvx"));

  // A file that opened in part says which parts it left out.
  calls_.clear();
  // Unset so the trial follows openResult again, which is now 1.
  experiment_.checkResult.reset();
  experiment_.openResult = 1;
  // The unread parts are joined with "; " into the reason's detail, as the expected message shows.
  experiment_.unread = {"the last 2 of 5 actions", "the calibration"};
  ASSERT_TRUE(commands_.OpenExperimentCommand("/data/a.tvx"));
  EXPECT_TRUE(Called("file message " + Id(UI::kExperimentOpenedPartlyString) + " /data/a.tvx " +
                     Id(UI::kFileReasonUnreadPartsString) + " (the last 2 of 5 actions; the calibration) warning"));
}

TEST_F(FileCommands, EveryOpenPathRefusesDuringCollectionAndAsksWhenChanged) {
  // Collecting: nothing happens on any path (menu, recent file, drop).
  experiment_.mode = 0;
  experiment_.modified = true;
  EXPECT_FALSE(commands_.OpenExperimentCommand(std::nullopt));
  EXPECT_FALSE(commands_.OpenExperimentCommand("/data/recent.tvx"));
  EXPECT_TRUE(calls_.empty());

  // Changed, "No": opens without saving.
  experiment_.mode = 2;
  host_.answer = SaveAnswer::No;
  // modified is still true from above, so the question comes first. With No nothing is saved,
  // hence no details dialog.
  EXPECT_TRUE(commands_.OpenExperimentCommand("/data/dropped.tvx"));
  EXPECT_EQ(calls_.front(), "ask " + Id(UI::kCurrentExperimentHasChangedString));
  EXPECT_FALSE(Called("details"));

  // Changed, "Yes", and the save is cancelled: the open is abandoned.
  calls_.clear();
  experiment_.mode = 2;
  experiment_.modified = true;
  host_.answer = SaveAnswer::Yes;
  // Yes leads into Save As, as no file name is set; refused details end that save, and the open
  // with it.
  host_.detailsOk = false;
  EXPECT_FALSE(commands_.OpenExperimentCommand("/data/dropped.tvx"));
  EXPECT_FALSE(Called("Open /data/dropped.tvx"));

  // Changed, "Yes", and the save fails: abandoned too.
  calls_.clear();
  host_.detailsOk = true;
  host_.pickedPath = "/data/keep";
  experiment_.saveSucceeds = false;
  // The picked path answers the save dialog here: /data/keep gets .tvx added and is saved under
  // the name keep. The failed save stops the open before its own dialog and before the backup
  // buffer is discarded.
  EXPECT_FALSE(commands_.OpenExperimentCommand(std::nullopt));
  EXPECT_TRUE(Called("Save /data/keep.tvx keep"));
  EXPECT_TRUE(Called(SaveFailed("/data/keep.tvx")));
  EXPECT_FALSE(Called("open dialog in ''"));
  EXPECT_FALSE(Called("DiscardBackupBuffer"));

  // The menu's open asks for the file in the last used folder.
  calls_.clear();
  // Unchanged, so no question. The last folder exists in the fake, so the dialog opens there, and
  // its cancel leaves it as the only call.
  experiment_.modified = false;
  experiment_.lastFolder = "/data/";
  experiment_.existing = {"/data/"};
  host_.pickedPath = std::nullopt;
  EXPECT_FALSE(commands_.OpenExperimentCommand(std::nullopt));
  EXPECT_EQ(calls_, Calls{"open dialog in '/data/'"});
}

TEST_F(FileCommands, SaveNamesAndFoldersFollowTheRules) {
  // Each picked path with the file written, which gets .tvx added unless the path already holds
  // .tvx. The last used folder that follows is the written file's parent with a trailing slash.
  const struct {
    std::string picked;
    std::string written;
    std::string folder;
  } cases[] = {
      {"/data/exp", "/data/exp.tvx", "/data/"},
      {"/data/exp.tvx", "/data/exp.tvx", "/data/"},
      {"/data/a.TVX", "/data/a.TVX.tvx", "/data/"},                  // capitals are not the extension
      {"/data/old.tvx/exp", "/data/old.tvx/exp", "/data/old.tvx/"},  // the whole path is searched
      {"/data/exp.tv", "/data/exp.tv.tvx", "/data/"},                // the folder is the parent, not a trimmed name
  };
  for (const auto& c : cases) {
    calls_.clear();
    host_.pickedPath = c.picked;
    EXPECT_TRUE(commands_.SaveExperimentAs()) << c.picked;
    // The name passed to Save is the last part of the picked path, not of the written one: for
    // /data/exp it is exp.
    EXPECT_TRUE(Called("Save " + c.written + " " + c.picked.substr(c.picked.find_last_of('/') + 1))) << c.picked;
    EXPECT_TRUE(Called("RetireBackup")) << c.picked;
    EXPECT_TRUE(Called("recent " + c.written)) << "the file saved is a recent file: " << c.picked;
    EXPECT_FALSE(Called("DiscardBackupBuffer")) << "the saved experiment stays whole: " << c.picked;
    EXPECT_EQ(experiment_.lastFolder, c.folder) << c.picked;
    EXPECT_EQ(experiment_.path, c.written) << "the next save goes to the file written";
  }
}

TEST_F(FileCommands, SaveAsOpensInTheLastFolderOfferingTheTitleAsName) {
  // The dialog offers the title plus .tvx, or Untitled when the title is empty, with each / : and
  // ? replaced by _ (a/b: 37.5 C? gives a_b_ 37.5 C_). A last folder that does not exist gives an
  // empty folder.
  const struct {
    std::string title;
    std::string lastFolder;
    bool folderExists;
    std::string dialog;
  } cases[] = {
      {"Rat aorta 3", "/data/", true, "save dialog in '/data/' offering 'Rat aorta 3.tvx'"},
      {"", "/data/", true, "save dialog in '/data/' offering 'Untitled.tvx'"},
      {"a/b: 37.5 C?", "/gone/", false, "save dialog in '' offering 'a_b_ 37.5 C_.tvx'"},
  };
  for (const auto& c : cases) {
    calls_.clear();
    experiment_.title = c.title;
    experiment_.lastFolder = c.lastFolder;
    experiment_.existing.clear();
    if (c.folderExists) experiment_.existing.insert(c.lastFolder);
    host_.pickedPath = std::nullopt;
    // Details come first, then the dialog; the dialog's cancel returns false with nothing saved.
    EXPECT_FALSE(commands_.SaveExperimentAs()) << "cancelled in the file dialog";
    EXPECT_EQ(calls_, (Calls{"details", c.dialog})) << c.title;
  }
}

// With Cancel each of the three commands stops at its question, so the log is just three questions
// and the mode, flag and views are untouched.
TEST_F(FileCommands, CancelOnTheSaveQuestionLeavesEverythingAsItWas) {
  experiment_.mode = 1;
  experiment_.modified = true;
  host_.traceViews = 1;
  host_.answer = SaveAnswer::Cancel;
  const std::string question = "ask " + Id(UI::kCurrentExperimentHasChangedString);
  // Open from the menu, a recent file or a drop; and close.
  EXPECT_FALSE(commands_.OpenExperimentCommand(std::nullopt));
  EXPECT_FALSE(commands_.OpenExperimentCommand("/data/other.tvx"));
  EXPECT_FALSE(commands_.CloseExperiment());
  EXPECT_EQ(calls_, (Calls{question, question, question})) << "nothing saved, opened, closed or discarded";
  EXPECT_TRUE(experiment_.modified);
  EXPECT_EQ(experiment_.mode, 1u);
  EXPECT_EQ(host_.traceViews, 1);
}

TEST_F(FileCommands, SaveGoesInPlaceOnlyForTheProgramsOwnExistingFile) {
  // Only an existing file with a name and version 5 is saved in place. Each other case goes to
  // Save As, which the refused details end, so its log shows details instead of Save.
  const struct {
    std::string name;
    bool exists;
    std::uint16_t version;
    bool inPlace;
  } cases[] = {
      {"exp.tvx", true, 5, true},
      {"exp.tvx", true, 3, false},  // read in an older format: Save As
      {"exp.tvx", false, 5, false},
      {"", true, 5, false},
  };
  for (const auto& c : cases) {
    calls_.clear();
    experiment_.name = c.name;
    experiment_.path = "/data/exp.tvx";
    experiment_.existing.clear();
    if (c.exists) experiment_.existing.insert("/data/exp.tvx");
    experiment_.fileVersion = c.version;
    // Refused details stop the Save As branch right after its first step, so no dialog or save
    // follows.
    host_.detailsOk = false;
    commands_.SaveExperiment();
    EXPECT_EQ(Called("details"), !c.inPlace) << c.name << " " << c.exists << " " << c.version;
    EXPECT_EQ(Called("Save /data/exp.tvx exp.tvx"), c.inPlace);
    EXPECT_EQ(Called("recent /data/exp.tvx"), c.inPlace) << "a file saved in place is a recent file too";
  }
  // Videos go along exactly when the experiment has them, recorded (modes
  // 0 and 2) or opened (mode 1).
  experiment_.existing.insert("/data/exp.tvx");
  experiment_.fileVersion = 5;
  experiment_.name = "exp.tvx";
  // The video flag on Save follows HasVideos alone, whatever the mode.
  for (const std::uint32_t mode : {0u, 1u, 2u}) {
    for (const bool videos : {false, true}) {
      calls_.clear();
      experiment_.mode = mode;
      experiment_.videos = videos;
      commands_.SaveExperiment();
      EXPECT_TRUE(Called(std::string("Save /data/exp.tvx exp.tvx") + (videos ? " video" : ""))) << mode;
    }
  }
}

// A failed save logs only the progress, the save and its message: no RetireBackup, no recent file,
// and the last folder stays.
TEST_F(FileCommands, AFailedSaveKeepsTheBackupAndTheFolder) {
  experiment_.lastFolder = "/before/";
  experiment_.saveSucceeds = false;
  EXPECT_FALSE(commands_.SaveExperimentToFile("/ro/exp.tvx", "exp.tvx"));
  EXPECT_EQ(calls_, (Calls{"progress Saving experiment...", "Save /ro/exp.tvx exp.tvx", SaveFailed("/ro/exp.tvx")}));
  EXPECT_EQ(experiment_.lastFolder, "/before/");
  EXPECT_FALSE(commands_.SaveExperimentToFile("", "x")) << "an empty path does nothing";

  // Save As that fails leaves the record naming the file it named before,
  // changed.
  experiment_.name = "old.tvx";
  experiment_.path = "/data/old.tvx";
  experiment_.modified = true;
  // /full/new is written as /full/new.tvx and fails; the earlier name, path and changed flag stay
  // as they were.
  host_.pickedPath = "/full/new";
  EXPECT_FALSE(commands_.SaveExperimentAs());
  EXPECT_TRUE(Called(SaveFailed("/full/new.tvx")));
  EXPECT_FALSE(Called("recent /full/new.tvx")) << "a file not written is no recent file";
  EXPECT_EQ(experiment_.name, "old.tvx");
  EXPECT_EQ(experiment_.path, "/data/old.tvx");
  EXPECT_TRUE(experiment_.modified);
}

// A failed save's message gives its reason: the system's, else the save's
// own in words, else that it is not known.
TEST_F(FileCommands, AFailedSaveGivesItsReason) {
  experiment_.saveSucceeds = false;
  const std::string words = "no free name was found beside it for the copy of camera 1's video";
  // Order of reasons: a nonzero system error wins even when there are words. With error 0 the
  // save's own words become the detail, and with neither the reason carries no detail.
  const struct {
    int error;
    std::string failure;
    std::string reason;
  } cases[] = {
      {ENOSPC, "", Id(UI::kFileReasonSystemString) + " (" + std::strerror(ENOSPC) + ")"},
      {0, words, Id(UI::kFileReasonSaveProblemString) + " (" + words + ")"},
      {0, "", Id(UI::kFileReasonUnknownString)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    calls_.clear();
    experiment_.saveError = c.error;
    experiment_.saveFailure = c.failure;
    // /data/b is written as /data/b.tvx, and the message names that path.
    EXPECT_FALSE(commands_.SaveExperimentToFile("/data/b", "b.tvx"));
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back(), "file message " + Id(UI::kSaveFailedNamedString) + " /data/b.tvx " + c.reason + " error");
  }
}

// A save that had to leave a video out (its file was gone) has saved the
// rest: it counts as saved and says which video it left out; a failed save
// says only that it failed.
TEST_F(FileCommands, ASaveThatLeftAVideoOutSaysWhichVideo) {
  const std::string first = "the video of camera 1, \"/old/a_0.avi\"";
  const std::string second = "the video of camera 3, \"/old/a_2.avi\"";
  struct Case {
    std::vector<std::string> leftOut;
    bool saves;
    Calls calls;
  };
  const std::string told = "file message " + Id(UI::kSavedWithoutPartsString) + " /data/b.tvx " +
                           Id(UI::kFileReasonMissingVideosString) + " (";
  // Left-out parts go into a warning shown right after the save, before RetireBackup and the
  // recent file, joined with "; ". A failed save ignores them and shows only its failure.
  const Case cases[] = {
      {{first},
       true,
       {"progress Saving experiment...", "Save /data/b.tvx b.tvx", told + first + ") warning", "RetireBackup",
        "recent /data/b.tvx"}},
      {{first, second},
       true,
       {"progress Saving experiment...", "Save /data/b.tvx b.tvx", told + first + "; " + second + ") warning",
        "RetireBackup", "recent /data/b.tvx"}},
      {{first}, false, {"progress Saving experiment...", "Save /data/b.tvx b.tvx", SaveFailed("/data/b.tvx")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.leftOut) + (c.saves ? "" : ", failed"));
    calls_.clear();
    experiment_.leftOut = c.leftOut;
    experiment_.saveSucceeds = c.saves;
    EXPECT_EQ(commands_.SaveExperimentToFile("/data/b", "b.tvx"), c.saves);
    EXPECT_EQ(calls_, c.calls);
  }
}

TEST_F(FileCommands, APathThatIsNoReadableFileIsToldBeforeAnythingIsAskedOrClosed) {
  const struct {
    OS::FileProblem problem;
    std::uint32_t reason;
  } cases[] = {
      {OS::FileProblem::Missing, UI::kFileReasonMissingString},
      {OS::FileProblem::Folder, UI::kFileReasonFolderString},
      {OS::FileProblem::NotAFile, UI::kFileReasonNotAFileString},
      {OS::FileProblem::LinkLoop, UI::kFileReasonLinkLoopString},
      {OS::FileProblem::Empty, UI::kFileReasonEmptyString},
      {OS::FileProblem::NotAllowed, UI::kFileReasonNotAllowedString},
  };
  for (const auto& c : cases) {
    calls_.clear();
    experiment_.mode = 1;
    experiment_.modified = true;
    host_.traceViews = 2;
    // CheckFile returns this result for this path only, so the open is refused on it.
    experiment_.problems["/data/x.tvx"] = OS::FileCheck{c.problem, 0, 0};
    // Named (command line, recent file, drop) and chosen in the dialog.
    EXPECT_FALSE(commands_.OpenExperimentCommand("/data/x.tvx"));
    host_.pickedPath = "/data/x.tvx";
    host_.answer = SaveAnswer::No;
    // From the menu the question comes first, answered No; then the dialog picks the same path and
    // the check refuses it. Either way Open and Clear never run.
    EXPECT_FALSE(commands_.OpenExperimentCommand(std::nullopt));
    const std::string told =
        "file message " + Id(UI::kFileCannotOpenNamedString) + " /data/x.tvx " + Id(c.reason) + " error";
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), told), 2) << told;
    EXPECT_FALSE(Called("Open /data/x.tvx"));
    EXPECT_FALSE(Called("Clear"));
    EXPECT_EQ(host_.traceViews, 2) << "the open experiment's views stay";
    EXPECT_EQ(experiment_.mode, 1u);
    EXPECT_TRUE(experiment_.modified);
    // The named path is told before the save question; the dialog comes
    // after it.
    EXPECT_EQ(calls_.front(), told);
  }
}

// An unchanged experiment closes without a question. Two trace views give two closes, the open
// data sheet is closed, the closed action sheet is opened, and the mode goes from 1 to 2, all
// inside the closing progress.
TEST_F(FileCommands, CloseResetsInOrderAndKeepsDataTheUserChoseToKeep) {
  host_.traceViews = 2;
  host_.dataSheet = true;
  host_.actionSheet = false;
  experiment_.mode = 1;
  ASSERT_TRUE(commands_.CloseExperiment());
  EXPECT_EQ(calls_, (Calls{"closing progress on", "Clear", "StartAtClockNow", "ResetStores", "mode 2",
                           "CloseLastTraceView", "CloseLastTraceView", "ClearDataSheet", "UpdatePaneLayout",
                           "NoSaveData on", "CloseDataSheet", "OpenActionSheet", "RefreshActionSheet",
                           "ClearVideoPanes", "LiveTrace off", "closing progress off"}))
      << "nothing changed: no question, no discard";
  // After a close the views are set to draw that no data is to be saved, and DrawNoSaveData
  // reports it.
  EXPECT_TRUE(commands_.DrawNoSaveData());

  // No: closes, then discards the running backup.
  calls_.clear();
  experiment_.modified = true;
  host_.answer = SaveAnswer::No;
  ASSERT_TRUE(commands_.CloseExperiment());
  EXPECT_EQ(calls_.front(), "ask " + Id(UI::kCurrentExperimentHasChangedString));
  ASSERT_GE(calls_.size(), 2u);
  // With No the close runs as above and only then discards the backup buffer, followed by a second
  // StartAtClockNow.
  EXPECT_EQ(calls_[calls_.size() - 2], "DiscardBackupBuffer");
  EXPECT_EQ(calls_.back(), "StartAtClockNow") << "the time starts at the close from the clock the discard left";

  // Yes and a failed save: nothing is cleared, the backup stays.
  calls_.clear();
  // Set up for an in-place save: named, existing and version 5. A failing save makes the close
  // return false before anything is cleared.
  experiment_.modified = true;
  experiment_.name = "exp.tvx";
  experiment_.path = "/data/exp.tvx";
  experiment_.existing = {"/data/exp.tvx"};
  experiment_.saveSucceeds = false;
  host_.answer = SaveAnswer::Yes;
  EXPECT_FALSE(commands_.CloseExperiment());
  EXPECT_FALSE(Called("Clear"));
  EXPECT_FALSE(Called("DiscardBackupBuffer"));
  EXPECT_TRUE(experiment_.modified);

  // Yes and a save: saved (its backup retired), then closed.
  calls_.clear();
  experiment_.saveSucceeds = true;
  EXPECT_TRUE(commands_.CloseExperiment());
  EXPECT_TRUE(Called("Save /data/exp.tvx exp.tvx"));
  EXPECT_TRUE(Called("RetireBackup"));
  EXPECT_TRUE(Called("Clear"));
}

// Three views that never close: the count stays at 3, yet exactly three closes are tried before
// the loop ends. With the action sheet open, clearing it is the last step.
TEST_F(FileCommands, TraceViewsCloseFromTheLastAndAStuckViewEndsTheLoop) {
  host_.traceViews = 3;
  host_.viewsClose = false;
  host_.actionSheet = true;
  commands_.CloseAllTraceViews();
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "CloseLastTraceView"), 3);
  EXPECT_EQ(calls_.back(), "ClearActionSheet");

  calls_.clear();
  // OnFileNew only opens a new trace window; it asks nothing and touches nothing of the
  // experiment.
  commands_.OnFileNew();
  EXPECT_EQ(calls_, Calls{"OpenTraceWindow"});
}
