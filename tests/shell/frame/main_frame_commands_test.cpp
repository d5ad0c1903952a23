// The main frame's ribbon commands: the update rules as one table, and what
// the commands ask of the camera windows and the frame, against fakes that
// write down every call in order.
#include "shell/frame/main_frame_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis_control/analysis_interface.h"
#include "core/base/configuration.h"
#include "core/settings/settings_archive.h"
#include "tests/support/test_support.h"

namespace ORV {
namespace {

using namespace FrameCommand;
using Log = std::vector<std::string>;

class FakeCamera final : public CommandCamera {
 public:
  // The log is held by reference, so it must outlive the camera; the fixture declares its log
  // before the cameras for that reason. A window built with control false stands for one that the
  // per-camera loops must pass over.
  FakeCamera(int index, Log& log, bool control = true) : index_(index), log_(log), control_(control) {}
  // Returned unchanged by PlayVideoFile; the refused cases in the playback test set it to the
  // analysis view's result codes one by one.
  int playAnswer = 1;
  // Answered by IsVideoPlaying; StopFilePlayback only stops a window whose answer is true and that
  // has a control.
  bool playing = false;
  // Answered by IsVideoPause; the go-to and transport tests set it on camera 1 and then expect a
  // one-frame seek after the move.
  bool paused = false;

  bool HasControl() const override { return control_; }
  void SetAutoThreshold(bool on) override { Note("auto", on); }
  void InvertThreshold(bool on) override { Note("invert", on); }
  void IgnoreLumen(bool on) override { Note("lumen", on); }
  void SetVideoScaleFactor(int factor) override { Note("factor", factor); }
  // The path is logged between quotes, so a stop that plays an empty path shows as "cam1 play ''".
  int PlayVideoFile(const std::string& path) override {
    log_.push_back(Name() + " play '" + path + "'");
    return playAnswer;
  }
  bool IsVideoPlaying() override { return playing; }
  bool IsVideoPause() override { return paused; }
  void PauseCapture() override { log_.push_back(Name() + " pause"); }
  void ResumeCapture() override { log_.push_back(Name() + " resume"); }
  void VideoBackward() override { log_.push_back(Name() + " backward"); }
  void VideoForward() override { log_.push_back(Name() + " forward"); }
  void SeekFramesFromCurrentPosition(int frames) override { Note("seek", frames); }
  // Narrowed to int only for the log; the go-to test sends 62, which fits.
  void SetCurrentVideoTimeInSeconds(std::int64_t seconds) override { Note("time", static_cast<int>(seconds)); }
  void ApplyZoneColors() override { log_.push_back(Name() + " colors"); }
  void ClosePane() override { log_.push_back(Name() + " close"); }

 private:
  std::string Name() const { return "cam" + std::to_string(index_); }
  // A bool argument is promoted to int, so Note("invert", true) on camera 0 writes "cam0 invert
  // 1"; every camera line has the form "cam<index> <what> <value>".
  void Note(const char* what, int value) { log_.push_back(Name() + " " + what + " " + std::to_string(value)); }
  int index_;
  Log& log_;
  bool control_;
};

// Stands in for the frame. Calls that act or open a dialog append one line to the shared log,
// while pure queries (snapshot, counts, windows, combo texts, recent files, ribbon colour) log
// nothing, so each expected log lists only actions and questions in order. Each answer comes from
// a public field that a test sets before it runs a command.
class FakeHost final : public FrameCommandHost {
 public:
  explicit FakeHost(Log& log) : log_(log) {}
  // Returned as a copy by Snapshot, so a test can change it between two runs of one command.
  FrameCommandState state;
  int recordCameras = 0;
  // Borrowed pointers; the fixture's cameras vector owns the fakes.
  std::vector<CommandCamera*> windows;
  // An index into windows that is not checked here; the transport test sets 5 with two windows and
  // expects nothing done.
  int current = 0;
  bool recordVideo = false;
  // An empty optional means the dialog was cancelled; the same holds for the save, colour and name
  // answers below.
  std::optional<std::string> openAnswer;
  std::optional<std::string> saveAnswer;
  std::optional<std::uint32_t> colorAnswer;
  std::optional<std::string> nameAnswer;
  // The answer to AskYesNo, and to AskSaveChanges whenever cancel is false.
  bool yes = false;
  bool cancel = false;  // the answer to a "save changes?" question
  bool saveOk = true;
  bool attachOk = true;
  int comboSelection = 0;
  std::string gotoText;
  // Starts at -1; the quality test shows that -1 and 4 both leave the factor and the cameras
  // untouched.
  int quality = -1;
  // Returned by ImportSettingsArchive; only kSettingsOk leads on to the question through the
  // callback.
  int importResult = 0;
  // The answer to AskOkCancel; false declines the restart that an import asks about.
  bool ok = true;
  // A recent-file command at kRecentFileFirst + i opens entry i of this list.
  std::vector<std::string> recent;

  FrameCommandState Snapshot() override { return state; }
  int RecordCameraCount() override { return recordCameras; }
  std::vector<CommandCamera*> CameraWindows() override { return windows; }
  int CurrentCamera() override { return current; }
  bool RecordVideoEnabled() const override { return recordVideo; }
  void SetRecordVideoEnabled(bool on) override {
    recordVideo = on;
    Note("record video " + std::to_string(on));
  }
  std::optional<std::string> AskOpenFile(const std::string& ext, const std::string&) override {
    Note("open dialog " + ext);
    return openAnswer;
  }
  std::optional<std::string> AskSaveFile(const std::string& ext, const std::string&) override {
    Note("save dialog " + ext);
    return saveAnswer;
  }
  std::optional<std::uint32_t> AskColor(std::uint32_t initial) override {
    Note("color dialog " + std::to_string(initial));
    return colorAnswer;
  }
  std::optional<std::string> AskWorkspaceName(const std::string& initial) override {
    Note("name dialog '" + initial + "'");
    return nameAnswer;
  }
  bool AskYesNo(const std::string& text) override {
    Note("ask " + text);
    return yes;
  }
  bool AskOkCancel(const std::string& text) override {
    Note("ok? " + text);
    return ok;
  }
  SaveAnswer AskSaveChanges(const std::string& text) override {
    Note("ask " + text);
    // Cancel wins over yes: cancel true gives Cancel whatever yes holds, otherwise yes picks Yes
    // or No.
    return cancel ? SaveAnswer::Cancel : yes ? SaveAnswer::Yes : SaveAnswer::No;
  }
  void ShowError(const std::string& text) override { Note("error " + text); }
  // Gives 0x100 plus the edge's value without logging, so the outer-colour command stores 0x101,
  // as its test expects.
  std::uint32_t RibbonZoneColor(ZoneEdge edge) override { return 0x100 + static_cast<std::uint32_t>(edge); }
  void ShowRibbonZoneColor(ZoneEdge edge, std::uint32_t color) override {
    Note("ribbon color " + std::to_string(static_cast<int>(edge)) + " " + std::to_string(color));
  }
  int CameraComboSelection() override { return comboSelection; }
  // A fixed name, so every attach in the log ends in "Camera X".
  std::string CameraComboText() override { return "Camera X"; }
  void SelectCameraComboName(const std::string& name) override { Note("combo select " + name); }
  std::string GotoText() override { return gotoText; }
  void ClearGotoText() override {
    gotoText.clear();
    Note("goto cleared");
  }
  int QualityComboSelection() override { return quality; }
  // Fixed at 3, the value the trace-export test expects kept in the configuration.
  int TraceExportSelection() override { return 3; }
  void ReloadRibbonBackground() override { Note("ribbon background"); }
  // The result comes from attachOk; when it is false the commands set the combo back to
  // CurrentCameraName, "Camera A".
  bool AttachCameraWindow(int index, const std::string& name) override {
    Note("attach " + std::to_string(index) + " " + name);
    return attachOk;
  }
  std::string CurrentCameraName() override { return "Camera A"; }
  void RefreshVideoPaneColors(int camera) override { Note("pane colors " + std::to_string(camera)); }
  void ResetVideoPane(int index) override { Note("reset pane " + std::to_string(index)); }
  void ClearVideoPane(int index) override { Note("clear pane " + std::to_string(index)); }
  void SetVideoEnabled(bool on) override { Note("video enabled " + std::to_string(on)); }
  void PrepareCameras() override { Note("prepare cameras"); }
  void RestartSynchronisedSampling() override { Note("restart sampling"); }
  void AddMarker(int camera, const std::string& text) override {
    Note("marker " + std::to_string(camera) + " " + text);
  }
  void SetLiveTrace(bool on) override { Note("live " + std::to_string(on)); }
  void SetViewsSelectAll(bool on) override { Note("select all " + std::to_string(on)); }
  void ExportToDataSheet(int index) override { Note("export " + std::to_string(index)); }
  void ShowDataSheet() override { Note("data sheet"); }
  void ShowActionSheet() override { Note("action sheet"); }
  void RunAdvancedExport() override { Note("advanced export"); }
  void CopyActiveViewToClipboard() override { Note("clipboard"); }
  void RunCustomTraceDialog() override { Note("scripts"); }
  void SetMainAutoRange(bool enabled, bool active) override {
    Note("autorange " + std::to_string(enabled) + std::to_string(active));
  }
  void ReloadCustomTraces() override { Note("reload custom"); }
  void UserScriptsReread(int saved) override { Note("scripts reread " + std::to_string(saved)); }
  void InitCustomTraces() override { Note("init custom"); }
  bool SaveExperiment(bool askName) override {
    Note(askName ? "save experiment as" : "save experiment");
    return saveOk;
  }
  void OpenDocument(const std::string& path) override { Note("open " + path); }
  std::vector<std::string> RecentFiles() override { return recent; }
  void CloseDocument() override { Note("close doc"); }
  // A sound archive (result 0) asks before it is applied.
  int ImportSettingsArchive(const std::string& path, const std::function<bool()>& beforeChange) override {
    Note("import " + path);
    // Any other result is returned without calling beforeChange, so a broken archive raises no
    // question. A false from the callback turns a sound archive into kImportDeclined, so the log
    // stops at the question.
    if (importResult == kSettingsOk && !beforeChange()) return kImportDeclined;
    return importResult;
  }
  void MarkSettingsImported() override { Note("imported flag"); }
  void RestartProgram() override { Note("restart"); }
  void WriteWorkspaceName(const std::string& name) override { Note("write name " + name); }
  void SaveWorkspaceState() override { Note("workspace saved"); }
  void SaveConfiguration() override { Note("config saved"); }
  bool ExportSettingsArchive(const std::string& path) override {
    Note("archive " + path);
    // Always reports success, so the save-settings test sees no error.
    return true;
  }

 private:
  void Note(std::string text) { log_.push_back(std::move(text)); }
  Log& log_;
};

class FrameCommandsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so log exists before host takes it by reference, and
  // config and host both exist before commands is given them.
  FrameCommandsTest() : host(log), commands(config, host) {}

  // `created` camera windows (the window of `noControl` has no control) for
  // a record of `recordCameras`.
  void MakeCameras(int created, int recordCameras, int noControl = -1) {
    // With the default noControl of -1 no index matches, so every window has a control. The camera
    // at index i logs as "cam<i>".
    for (int i = 0; i < created; ++i) cameras.push_back(std::make_unique<FakeCamera>(i, log, i != noControl));
    // Pushes every owned camera, not only the new ones, so each test calls this once.
    for (auto& camera : cameras) host.windows.push_back(camera.get());
    host.recordCameras = recordCameras;
  }

  Log log;
  Configuration config;
  FakeHost host;
  MainFrameCommands commands;
  // Owns the fakes whose raw pointers the host hands out as its windows.
  std::vector<std::unique_ptr<FakeCamera>> cameras;
};

// One row: a state, a command, and the enabled and checked state expected.
struct UpdateCase {
  // Printed with each failed expectation so that the row can be found.
  const char* name;
  FrameCommandState state;
  UI::CommandId id;
  bool enabled;
  bool checked;
};

// Builds a default state and applies one change to it. Only lambdas without captures convert to
// this function pointer, which is why no row's lambda captures anything.
FrameCommandState With(void (*change)(FrameCommandState&)) {
  FrameCommandState s;
  change(s);
  return s;
}

TEST(FrameCommandUpdate, TableOfRules) {
  // Checked follows its own flag apart from enabled: in "record video, no camera" the stored flag
  // is on, so the command is checked while it is disabled for want of a camera.
  const std::vector<UpdateCase> cases{
      {"auto threshold checked", With([](auto& s) { s.autoThreshold = true; }), kAutoThreshold, true, true},
      {"invert unchecked", {}, kInvertImage, true, false},
      {"lumen checked", With([](auto& s) { s.ignoreLumen = true; }), kIgnoreLumen, true, true},
      {"zone wheel always", With([](auto& s) { s.collecting = true; }), kZoneInnerWheel, true, false},
      {"play video, live", {}, kPlayVideo, true, false},
      {"play video, file record", With([](auto& s) { s.recordFromFile = true; }), kPlayVideo, false, false},
      {"camera combo, one camera", With([](auto& s) { s.detectedCameras = 1; }), kCameraCombo, false, false},
      {"camera combo, two cameras", With([](auto& s) { s.detectedCameras = 2; }), kCameraCombo, true, false},
      {"pause, playing", With([](auto& s) { s.currentPlaysFile = true; }), kVideoPause, true, false},
      {"pause, paused", With([](auto& s) { s.currentPlaysFile = s.currentPaused = true; }), kVideoPause, false, false},
      {"resume, paused", With([](auto& s) { s.currentPlaysFile = s.currentPaused = true; }), kVideoResume, true, false},
      {"resume, no file", With([](auto& s) { s.currentPaused = true; }), kVideoResume, false, false},
      {"step, playing", With([](auto& s) { s.currentPlaysFile = true; }), kVideoStep, false, false},
      {"forward, window allows", With([](auto& s) { s.currentSeekable = true; }), kVideoForward, true, false},
      {"backward, window refuses", {}, kVideoBackward, false, false},
      {"goto, file", With([](auto& s) { s.currentPlaysFile = true; }), kVideoGoto, true, false},
      {"record video, no camera", With([](auto& s) { s.recordVideo = true; }), kRecordVideo, false, true},
      {"record video, camera", With([](auto& s) { s.detectedCameras = 1; }), kRecordVideo, true, false},
      {"record video, camera 0 plays", With([](auto& s) { s.detectedCameras = 1, s.camera0PlaysFile = true; }),
       kRecordVideo, false, false},
      {"record video, collecting", With([](auto& s) { s.detectedCameras = 2, s.collecting = true; }), kRecordVideo,
       false, false},
      {"quality, no camera", {}, kRecordQuality, true, false},
      {"quality, collecting", With([](auto& s) { s.collecting = true; }), kRecordQuality, false, false},
      {"quality, capturing", With([](auto& s) { s.detectedCameras = 1, s.anyCapturing = true; }), kRecordQuality, false,
       false},
      {"quality, idle camera plays", With([](auto& s) { s.detectedCameras = 2, s.anyIdlePlaysFile = true; }),
       kRecordQuality, false, false},
      {"quality, idle cameras", With([](auto& s) { s.detectedCameras = 2; }), kRecordQuality, true, false},
      {"live trace, no view", {}, kLiveTrace, false, false},
      {"live trace, view", With([](auto& s) { s.views = 1; }), kLiveTrace, true, false},
      {"select all checked", With([](auto& s) { s.selectAllTraces = true; }), kSelectAllTraces, true, true},
      {"export, selection and view", With([](auto& s) { s.views = 2, s.selectionStop = 4.5; }), kDataExport, true,
       false},
      {"export, no selection", With([](auto& s) { s.views = 2; }), kDataExport, false, false},
      {"export, no view", With([](auto& s) { s.selectionStop = 4.5; }), kDataExport, false, false},
      {"data sheet open", With([](auto& s) { s.dataSheetOpen = true; }), kShowDataSheet, false, false},
      {"action sheet closed", {}, kShowActionSheet, true, false},
      {"advanced export, empty", {}, kAdvancedExport, false, false},
      {"advanced export, data", With([](auto& s) { s.recordHoldsData = true; }), kAdvancedExport, true, false},
      {"clipboard, view not active", With([](auto& s) { s.views = 1; }), kCopyClipboard, false, false},
      {"clipboard, trace view active", With([](auto& s) { s.views = 1, s.activeIsTraceView = true; }), kCopyClipboard,
       true, false},
      {"sync, live", With([](auto& s) { s.synchronise = true; }), kSyncData, true, true},
      {"sync, review", With([](auto& s) { s.reviewShown = true; }), kSyncData, false, false},
      {"sync, master device", With([](auto& s) { s.masterSampleDevice = 2; }), kSyncData, false, false},
      {"open, idle", {}, kFileOpen, true, false},
      {"open, collecting", With([](auto& s) { s.collecting = true; }), kFileOpen, false, false},
      {"close, live", {}, kFileClose, false, false},
      {"close, review", With([](auto& s) { s.reviewShown = true; }), kFileClose, true, false},
      {"save, modified", With([](auto& s) { s.recordModified = true; }), kFileSave, true, false},
      {"save, versions differ", With([](auto& s) { s.recordModified = true, s.recordVersionsEqual = false; }),
       kFileSave, false, false},
      {"save, recording", With([](auto& s) { s.recordModified = s.camera0Recording = true; }), kFileSave, false, false},
      {"save as, data", With([](auto& s) { s.recordHoldsData = true, s.recordVersionsEqual = false; }), kFileSaveAs,
       true, false},
      {"save as, empty", {}, kFileSaveAs, false, false},
      {"save as, recording", With([](auto& s) { s.recordHoldsData = s.camera0Recording = true; }), kFileSaveAs, false,
       false},
      {"auto range, no main view", {}, kAutoRange, false, false},
      {"auto range, on", With([](auto& s) { s.hasMainView = s.mainAutoRangeEnabled = s.mainAutoRangeActive = true; }),
       kAutoRange, true, true},
      {"auto range, inactive", With([](auto& s) { s.hasMainView = s.mainAutoRangeEnabled = true; }), kAutoRange, true,
       false},
      {"first recent file, listed", With([](auto& s) { s.recentFiles = 1; }), kRecentFileFirst, true, false},
      {"second recent file, one listed", With([](auto& s) { s.recentFiles = 1; }), kRecentFileFirst + 1, false, false},
      {"last recent file, all listed", With([](auto& s) { s.recentFiles = 6; }), kRecentFileFirst + 5, true, false},
      {"recent file, collecting", With([](auto& s) { s.recentFiles = 6, s.collecting = true; }), kRecentFileFirst,
       false, false},
  };
  // ASSERT_TRUE ends the whole test at the first id without a rule, so the rows after it are not
  // checked.
  for (const UpdateCase& c : cases) {
    const auto state = FrameCommandUpdate(c.id, c.state);
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(state->enabled, c.enabled) << c.name;
    EXPECT_EQ(state->checked, c.checked) << c.name;
  }
  // An id outside the table gets no rule at all, an empty optional rather than a disabled state.
  EXPECT_FALSE(FrameCommandUpdate(32819, {})) << "start/stop is not this table's";
  // kRecentFileFirst + kRecentFileCount is one past the last recent-file slot, so it has no rule.
  EXPECT_FALSE(FrameCommandUpdate(kRecentFileFirst + kRecentFileCount, {})) << "six recent files";
  // Every listed id answers for a default state, so no rule depends on a field being set first.
  for (const UI::CommandId id : FrameCommandIds()) EXPECT_TRUE(FrameCommandUpdate(id, {})) << id;
  // One row per command: a second row of an id would take over the first's
  // handler and rule on the router.
  const std::vector<UI::CommandId>& ids = FrameCommandIds();
  // The set drops duplicates, so its size equals the list's size only when each id appears once.
  EXPECT_EQ(std::set<UI::CommandId>(ids.begin(), ids.end()).size(), ids.size()) << "an id with two rows";
  // Forty fixed commands plus one id for each recent-file slot.
  EXPECT_EQ(ids.size(), 40u + kRecentFileCount);
}

// The caption and the image follow both of the main view's flags: on only
// when its range is switched on and applied now (the images are the
// ribbon's 38 "auto-range-on" and 39 "auto-range-off").
TEST(FrameCommandUpdate, AutoRangeShowsItsTextAndImage) {
  const struct {
    bool enabled, active;
    const char* text;
    int image;
  } cases[] = {
      {true, true, "Enabled", 38},
      {true, false, "Disabled", 39},
      {false, true, "Disabled", 39},
      {false, false, "Disabled", 39},
  };
  // Checked is expected only in the row whose image is 38, the one row with both flags on.
  for (const auto& c : cases) {
    FrameCommandState s;
    s.hasMainView = true;
    s.mainAutoRangeEnabled = c.enabled;
    s.mainAutoRangeActive = c.active;
    const std::optional<UI::CommandState> state = FrameCommandUpdate(kAutoRange, s);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->text, c.text) << c.enabled << c.active;
    EXPECT_EQ(state->image, c.image) << c.enabled << c.active;
    EXPECT_EQ(state->checked, c.image == 38) << c.enabled << c.active;
  }
}

TEST_F(FrameCommandsTest, RouterShowsTheRulesAndRunsTheCommands) {
  UI::CommandRouter router;
  commands.Register(router);
  host.state.views = 1;
  config.SelectAllTraces = true;
  EXPECT_TRUE(router.QueryState(kSelectAllTraces).checked);
  EXPECT_FALSE(router.QueryState(kDataExport).enabled);
  EXPECT_FALSE(router.Execute(kDataExport));
  EXPECT_FALSE(commands.Run(32819)) << "start/stop is not this table's";
  host.state.selectionStop = 2.0;
  EXPECT_TRUE(router.Execute(kDataExport));
  EXPECT_TRUE(router.Execute(kSelectAllTraces));
  EXPECT_FALSE(config.SelectAllTraces);
  EXPECT_EQ(log, (Log{"export 3", "select all 0"}));
}

// Per-camera loops stop at the created windows, at four and at the record's
// cameras, and skip a window without a control.
TEST_F(FrameCommandsTest, CameraLoopsStayWithinCreatedWindows) {
  // Three windows for a record of six, with window 1 lacking a control, so only cam0 and cam2 are
  // told to invert.
  MakeCameras(3, 6, 1);
  commands.Run(kInvertImage);
  EXPECT_TRUE(config.InvertImage);
  EXPECT_EQ(log, (Log{"cam0 invert 1", "cam2 invert 1"}));

  log.clear();
  // A record of one camera limits the loop to cam0, though three windows exist.
  host.recordCameras = 1;
  commands.Run(kIgnoreLumen);
  commands.Run(kAutoThreshold);
  EXPECT_EQ(log, (Log{"cam0 lumen 1", "cam0 auto 1"}));
  EXPECT_TRUE(config.AutoThreshold);
}

TEST_F(FrameCommandsTest, AutoThresholdReachesWindowZeroForAVideoWithoutCameras) {
  // The record has no cameras, yet window 0 is reached because it plays a file.
  MakeCameras(1, 0);
  host.state.camera0PlaysFile = true;
  commands.Run(kAutoThreshold);
  EXPECT_EQ(log, (Log{"cam0 auto 1"}));
}

TEST_F(FrameCommandsTest, VideoQualityPicksTheFactor) {
  MakeCameras(2, 2);
  // Each pair is a combo selection and the factor stored and sent to both cameras: selection 0
  // gives 6 and 3 gives 1.
  const std::vector<std::pair<int, int>> cases{{0, 6}, {1, 4}, {2, 2}, {3, 1}};
  for (const auto& [selection, factor] : cases) {
    log.clear();
    host.quality = selection;
    commands.Run(kRecordQuality);
    EXPECT_EQ(config.VideoRecordFactor, factor);
    const std::string f = std::to_string(factor);
    EXPECT_EQ(log, (Log{"cam0 factor " + f, "cam1 factor " + f}));
  }
  log.clear();
  // Selections 4 and -1 lie outside 0 to 3; nothing is logged and the factor stays 1, left by the
  // last pair.
  host.quality = 4;
  commands.Run(kRecordQuality);
  host.quality = -1;
  commands.Run(kRecordQuality);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(config.VideoRecordFactor, 1);
}

TEST_F(FrameCommandsTest, ZoneColoursGoToEveryCameraAndItsVideoPane) {
  MakeCameras(2, 2);
  // The outer colour is taken from the ribbon (0x101) without a dialog, then each camera applies
  // its colours before its own pane is refreshed.
  commands.Run(kZoneOuterColor);
  EXPECT_EQ(config.ZoneOuterEdgeColor, 0x101u);
  EXPECT_EQ(log, (Log{"cam0 colors", "pane colors 0", "cam1 colors", "pane colors 1"}));

  log.clear();
  // With no colour answer only the dialog is logged, seeded with the current inner colour, and
  // nothing is stored.
  commands.Run(kZoneInnerWheel);  // cancelled
  EXPECT_EQ(log, (Log{"color dialog " + std::to_string(config.ZoneInnerEdgeColor)}));
  log.clear();
  host.colorAnswer = 0x123456;
  commands.Run(kZoneBorderWheel);
  EXPECT_EQ(config.ZoneBorderColor, 0x123456u);
  // Entry 1 because entry 0 is the colour dialog; the border is edge 0 on the ribbon.
  EXPECT_EQ(log[1], "ribbon color 0 " + std::to_string(0x123456));

  log.clear();
  // The default command restores DefaultZoneColors[0] and shows it on the ribbon as the last
  // logged step.
  commands.Run(kZoneBorderDefault);
  EXPECT_EQ(config.ZoneBorderColor, config.DefaultZoneColors[0]);
  EXPECT_EQ(log.back(), "ribbon color 0 " + std::to_string(config.DefaultZoneColors[0]));
}

// A file that cannot be played is refused with its name and the reason, and
// nothing else happens; one that plays is shown with the analysis prepared.
TEST_F(FrameCommandsTest, PlayVideoFromFile) {
  MakeCameras(1, 1);
  ORV::Test::TempDir dir;
  const std::string run = dir / "run.avi", empty = dir / "empty.avi", missing = dir / "missing.avi";
  // Four bytes make the file exist and be non-empty, so only the camera's answer can refuse it.
  std::ofstream(run) << "RIFF";
  // A zero-byte file, refused as empty before any camera is asked.
  std::ofstream{empty};
  const struct {
    std::string path;
    int playAnswer;
    Log log;
  } refused[] = {
      {missing,
       1,
       {"open dialog .avi", "error The video file \"" + missing + "\" cannot be played: it does not exist."}},
      {empty, 1, {"open dialog .avi", "error The video file \"" + empty + "\" cannot be played: it is empty."}},
      {run,
       AnalysisView::kVideoFileNotAVideo,
       {"open dialog .avi", "cam0 play '" + run + "'",
        "error The video file \"" + run + "\" cannot be played: it is not a video file this program can read."}},
      {run,
       AnalysisView::kVideoFileNoPicture,
       {"open dialog .avi", "cam0 play '" + run + "'",
        "error The video file \"" + run +
            "\" cannot be played: no picture can be read from it: it is damaged or cut short."}},
      {run,
       AnalysisView::kVideoFileNotStarted,
       {"open dialog .avi", "cam0 play '" + run + "'",
        "error The video file \"" + run + "\" cannot be played: the reason is not known."}},
  };
  // Missing and empty files are refused before PlayVideoFile is called. The other three reach the
  // camera, and its result code picks the error text.
  for (const auto& c : refused) {
    log.clear();
    host.openAnswer = c.path;
    cameras[0]->playAnswer = c.playAnswer;
    commands.Run(kPlayVideo);
    EXPECT_EQ(log, c.log);
  }

  log.clear();
  host.openAnswer = run;
  // On success the order is play, enable video, reapply the auto threshold (on in the
  // configuration), switch recording off, then prepare the cameras; the recording flag in the
  // configuration ends false too.
  cameras[0]->playAnswer = AnalysisView::kVideoFilePlays;
  host.recordVideo = true;
  config.AutoThreshold = true;
  commands.Run(kPlayVideo);
  EXPECT_EQ(log, (Log{"open dialog .avi", "cam0 play '" + run + "'", "video enabled 1", "cam0 auto 1", "record video 0",
                      "prepare cameras"}));
  EXPECT_FALSE(config.VideoRecordingEnabled);
}

TEST_F(FrameCommandsTest, GoToTime) {
  MakeCameras(2, 2);
  host.current = 1;
  // Every rejected text gets this prefix followed by the text in quotes and a full stop.
  const std::string takes = "The time to go to takes a time in whole seconds (s, m:ss or h:mm:ss), not ";
  // None of these is whole seconds in s, m:ss or h:mm:ss, so each gives only the error, and the
  // field keeps what was typed.
  for (const char* text : {"1:2x", "1,5", "1.5"}) {
    log.clear();
    host.gotoText = text;
    commands.Run(kVideoGoto);
    EXPECT_EQ(log, (Log{"error " + takes + "\"" + text + "\"."})) << text;
    EXPECT_EQ(host.gotoText, text) << "kept as typed";
  }

  log.clear();
  // "1:02" is 62 seconds. Because a collection runs, a marker is added for the current camera
  // first; with camera 1 paused the time is followed by a one-frame seek, and the field is cleared
  // last.
  host.gotoText = "1:02";
  host.state.collecting = true;
  cameras[1]->paused = true;
  commands.Run(kVideoGoto);
  EXPECT_EQ(log, (Log{"marker 1 Go to time 01:02.00 in video", "cam1 time 62", "cam1 seek 1", "goto cleared"}));

  log.clear();
  // A negative time is rejected like the malformed ones.
  host.gotoText = "-5";
  commands.Run(kVideoGoto);
  EXPECT_EQ(log, (Log{"error " + takes + "\"-5\"."}));
}

TEST_F(FrameCommandsTest, TransportActsOnTheCurrentCameraOnly) {
  MakeCameras(2, 2);
  // Only the current camera, 1, is acted on; forward on the paused camera is followed by a
  // one-frame seek.
  host.current = 1;
  cameras[1]->paused = true;
  commands.Run(kVideoForward);
  commands.Run(kVideoPause);
  // An index of 5 with two windows matches no window, so backward and resume log nothing.
  host.current = 5;
  commands.Run(kVideoBackward);
  commands.Run(kVideoResume);
  EXPECT_EQ(log, (Log{"cam1 forward", "cam1 seek 1", "cam1 pause"}));
}

TEST_F(FrameCommandsTest, CameraListAttachesOrRestoresTheCombo) {
  MakeCameras(2, 2);
  host.state.detectedCameras = 2;
  // With two cameras detected, a selection of 7 still attaches window 0, as the log's first entry
  // shows.
  host.comboSelection = 7;
  commands.Run(kCameraCombo);
  host.comboSelection = 1;
  // A failed attach sets the combo back to the current camera's name.
  host.attachOk = false;
  commands.Run(kCameraCombo);
  EXPECT_EQ(log, (Log{"attach 0 Camera X", "attach 1 Camera X", "combo select Camera A"}));
}

TEST_F(FrameCommandsTest, SyncToggleStoresAndRestartsOnce) {
  // One run stores the flag and restarts sampling exactly once.
  commands.Run(kSyncData);
  EXPECT_TRUE(config.SynchroniseDataCollection);
  EXPECT_EQ(log, (Log{"restart sampling"}));
}

TEST_F(FrameCommandsTest, SettingsImportAndExport) {
  ORV::Test::TempDir dir;
  const std::string archive = dir / "a.orvsettings";
  std::ofstream(archive) << "an archive's bytes";
  // No file answer: only the dialog is logged and nothing is imported.
  commands.Run(kLoadSettings);  // cancelled
  host.openAnswer = archive;
  // A result other than kSettingsOk gives the damaged-archive error without asking to restart.
  host.importResult = 3;
  commands.Run(kLoadSettings);
  // The question that the host's callback raises through AskOkCancel before a sound archive is
  // applied.
  const std::string question = "ok? The settings in " + archive +
                               " replace the current settings, and Tarvix 5 restarts to apply them.\n\nContinue?";
  EXPECT_EQ(log, (Log{"open dialog .orvsettings", "open dialog .orvsettings", "import " + archive,
                      "error The settings archive \"" + archive +
                          "\" could not be loaded: it is damaged or is not a settings archive."}));
  log.clear();
  // A sound archive that is confirmed sets the imported flag and then restarts, in that order.
  host.importResult = 0;
  commands.Run(kLoadSettings);
  EXPECT_EQ(log, (Log{"open dialog .orvsettings", "import " + archive, question, "imported flag", "restart"}));
  // Cancel to the restart: nothing is imported.
  log.clear();
  // A declined restart stops after the question; nothing is flagged or restarted.
  host.ok = false;
  commands.Run(kLoadSettings);
  EXPECT_EQ(log, (Log{"open dialog .orvsettings", "import " + archive, question}));
  host.ok = true;
  // A path that is no file is not handed to the import at all, nor asked about.
  log.clear();
  // A folder is refused before the import, with its own reason.
  host.openAnswer = dir.path();
  commands.Run(kLoadSettings);
  EXPECT_EQ(log, (Log{"open dialog .orvsettings", "error The settings archive \"" + dir.path() +
                                                      "\" could not be loaded: it is a folder, not a file."}));

  log.clear();
  config.CustomUserWorkSpaceName = "old";
  // The name dialog is seeded with the stored name; a cancelled file dialog leaves the stored name
  // as it was.
  host.nameAnswer = "bench 2";
  commands.Run(kSaveSettings);  // file dialog cancelled
  EXPECT_EQ(config.CustomUserWorkSpaceName, "old");
  host.saveAnswer = "/tmp/b.orvsettings";
  log.clear();
  // After both answers the name is written and kept, then the workspace and the configuration are
  // saved before the archive is written.
  commands.Run(kSaveSettings);
  EXPECT_EQ(log, (Log{"name dialog 'old'", "save dialog .orvsettings", "write name bench 2", "workspace saved",
                      "config saved", "archive /tmp/b.orvsettings"}));
  EXPECT_EQ(config.CustomUserWorkSpaceName, "bench 2");
}

TEST_F(FrameCommandsTest, OpenAsksToSaveAndStopsWhenTheSaveFailsOrIsCancelled) {
  // A modified record asks first; yes with a failing save stops before the open dialog.
  host.state.recordModified = true;
  host.yes = true;
  host.saveOk = false;
  host.openAnswer = "/data/e.tvx";
  commands.Run(kFileOpen);
  const std::string ask = "ask Current experiment has changed. Save before closing?";
  EXPECT_EQ(log, (Log{ask, "save experiment"}));

  log.clear();
  host.saveOk = true;
  commands.Run(kFileOpen);
  // A successful save goes on to the open dialog and opens its answer.
  EXPECT_EQ(log, (Log{ask, "save experiment", "open dialog .tvx", "open /data/e.tvx"}));

  log.clear();
  host.yes = false;
  // A No to a dropped file opens it at once, with no file dialog.
  commands.OnDropFiles({"/data/a.tvx"});
  EXPECT_EQ(log, (Log{ask, "open /data/a.tvx"})) << "the open sets the time window";

  // Cancel: nothing saved, nothing opened.
  log.clear();
  // Cancel stops both the open command and the drop after the question.
  host.cancel = true;
  commands.Run(kFileOpen);
  commands.OnDropFiles({"/data/a.tvx"});
  EXPECT_EQ(log, (Log{ask, ask}));
  host.cancel = false;

  log.clear();
  // While collecting, neither the open command nor a drop asks or opens anything.
  host.state.collecting = true;
  commands.OnDropFiles({"/data/a.tvx"});
  commands.Run(kFileOpen);
  EXPECT_TRUE(log.empty()) << "nothing replaces the record of a running collection";
}

// Save and Save As are the one save of the experiment, Save As with the name
// asked; neither asks "save first?".
TEST_F(FrameCommandsTest, SaveAndSaveAsAreTheExperimentsSave) {
  // The record is modified, yet neither command raises the save-changes question.
  host.state.recordModified = true;
  EXPECT_TRUE(commands.Run(kFileSave));
  EXPECT_TRUE(commands.Run(kFileSaveAs));
  EXPECT_EQ(log, (Log{"save experiment", "save experiment as"}));
}

TEST_F(FrameCommandsTest, ARecentFileOpensAfterOpensSaveQuestion) {
  host.recent = {"/data/new.tvx", "/data/old.tvx"};
  // Index 1 opens the second listed file; an unmodified record raises no question.
  commands.Run(kRecentFileFirst + 1);
  EXPECT_EQ(log, (Log{"open /data/old.tvx"}));

  log.clear();
  host.state.recordModified = true;
  host.yes = true;
  host.saveOk = false;
  // The same question as Open; a failed save stops before anything is opened.
  commands.Run(kRecentFileFirst);
  EXPECT_EQ(log, (Log{"ask Current experiment has changed. Save before closing?", "save experiment"}))
      << "the save failed: nothing is opened";

  log.clear();
  host.state.recordModified = false;
  // Index 2 with two files listed does nothing, and so does any recent file while collecting.
  commands.Run(kRecentFileFirst + 2);  // not listed
  host.state.collecting = true;
  commands.Run(kRecentFileFirst);
  EXPECT_TRUE(log.empty());
}

TEST_F(FrameCommandsTest, StopFilePlaybackAndResetAndClearVideoPanes) {
  // Three windows for a record of six, with window 2 lacking a control. Only cam1 is stopped, by
  // an empty play then a close. Four panes are reset, not six.
  MakeCameras(3, 6, 2);
  cameras[1]->playing = true;
  cameras[2]->playing = true;  // no control: skipped
  commands.StopFilePlayback();
  commands.ResetVideoPanes();
  EXPECT_EQ(log, (Log{"cam1 play ''", "cam1 close", "reset pane 0", "reset pane 1", "reset pane 2", "reset pane 3"}));
  log.clear();
  // Clearing covers four panes even when the record holds no cameras.
  host.recordCameras = 0;  // every pane, whatever the record holds
  commands.ClearVideoPanes();
  EXPECT_EQ(log, (Log{"clear pane 0", "clear pane 1", "clear pane 2", "clear pane 3"}));
}

TEST_F(FrameCommandsTest, TheTraceExportChoiceIsKeptForTheNextStart) {
  config.LastUsedAnalysisExportType = 0;
  // The host's selection, 3, replaces the stored 0.
  commands.Run(kTraceExportCombo);
  EXPECT_EQ(config.LastUsedAnalysisExportType, 3);
}

TEST_F(FrameCommandsTest, MessagesAndSheets) {
  // A change to one custom trace reloads the traces and rereads the scripts; a change to the set
  // reinitialises them and rereads with -1. A colour change reloads the ribbon background.
  commands.OnCustomTraceChanged(2);
  commands.OnCustomTracesChanged();
  commands.OnSysColorChange();
  commands.Run(kShowDataSheet);
  commands.Run(kShowActionSheet);
  host.state.hasMainView = true;
  // From both flags off the command sets both on (logged "11"); from both on it keeps enabled and
  // clears active ("10").
  commands.Run(kAutoRange);
  host.state.mainAutoRangeEnabled = host.state.mainAutoRangeActive = true;
  commands.Run(kAutoRange);
  // With the live trace on, the command switches it off; the sheets also set their shown flags in
  // the configuration.
  host.state.liveTrace = true;
  commands.Run(kLiveTrace);
  EXPECT_EQ(log, (Log{"reload custom", "scripts reread 222", "init custom", "scripts reread -1", "ribbon background",
                      "data sheet", "action sheet", "autorange 11", "autorange 10", "live 0"}));
  EXPECT_TRUE(config.DataViewShown);
  EXPECT_TRUE(config.ActionViewShown);
}

}  // namespace
}  // namespace ORV
