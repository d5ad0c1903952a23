// Start-up and exit of the application object in this process, with a fake
// main frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "platform/os/registry_store.h"
#include "platform/ui/document_area.h"
#include "platform/ui/message_box.h"
#include "platform/ui/string_table.h"
#include "shell/app/instance_markers.h"
#include "shell/app/pelmora_app.h"
#include "shell/app/session_experiment.h"
#include "shell/app/splash_screen.h"
#include "tests/shell/app/app_test_fixture.h"
#include "tests/shell/app/bare_file_host.h"
#include "tests/shell/app/plain_frame.h"
#include "tests/shell/app/stub/freshet_recording_stub.h"
#include "tests/support/test_world.h"

using namespace ORV;
using namespace ORV::Shell;

namespace {

// What the application did to its frame.
struct FrameLog {
  // Each entry is one thing done to the frame, in order: "Made", "Text <id> <text>", "OnClose",
  // "OnBackupImported", "Action <time> <text>", or "Failed" when the factory refuses; tests
  // compare the whole vector, so order and exact wording matter.
  std::vector<std::string> calls;
  // Set by the frame's constructor and cleared by its destructor, so after ExitInstance it tells
  // whether the application really deleted the frame.
  bool alive = false;
  // Taken at construction: true only if the application had a splash and it was visible while the
  // frame was being made.
  bool splashUpWhenMade = false;
};

// The frame as a factory makes it: complete when made, its window with a
// document area the templates are registered with, and the file commands
// on `record` (or `files` when given).
class FakeFrame : public ORV::Test::PlainFrame {
 public:
  // `raceMarker` and `files` may be null; `record` is the experiment whose file commands
  // PlainFrame holds.
  FakeFrame(FrameLog& log, CPelmoraApp& app, DocumentTemplates& templates, ExperimentData& record,
            InstanceMarker* raceMarker, ExperimentFileCommands* files)
      : PlainFrame(templates, record), log_(log), files_(files) {
    log_.calls.push_back("Made");
    log_.alive = true;
    // Splash() can be null here, and the && keeps isVisible() from being called on it.
    log_.splashUpWhenMade = app.Splash() && app.Splash()->isVisible();
    // "Another instance" marks itself while this one makes its window.
    if (raceMarker) raceMarker->Take();
  }
  ~FakeFrame() override { log_.alive = false; }
  // Logs the command id and text, e.g. "Text 57603 Save experiment", and reports success so
  // start-up goes on.
  bool SetCommandText(UI::CommandId id, const QString& text) override {
    log_.calls.push_back("Text " + std::to_string(id) + " " + text.toStdString());
    return true;
  }
  void OnClose() override { log_.calls.push_back("OnClose"); }
  void OnBackupImported() override { log_.calls.push_back("OnBackupImported"); }
  void AddAction(std::uint32_t time, const std::string& text) override {
    log_.calls.push_back("Action " + std::to_string(time) + " " + text);
  }
  // The commands handed in by the test win; without them the frame's own commands on its record
  // are used.
  ExperimentFileCommands& FileCommands() override { return files_ ? *files_ : PlainFrame::FileCommands(); }

 private:
  FrameLog& log_;
  ExperimentFileCommands* files_;
};

// Each TEST_F gets a fresh fixture, so the log, settings store, frame log and load counter start
// empty in every test.
class AppStartup : public ::testing::Test {
 protected:
  // A factory that makes a FakeFrame (with `files` as its file commands),
  // or fails when `made` is false.
  AppOptions Options(std::vector<std::string> args = {}, bool made = true, ExperimentFileCommands* files = nullptr,
                     InstanceMarker* raceMarker = nullptr) {
    AppOptions options;
    options.args = std::move(args);
    options.eventLog = &log_;
    // Counting loads lets tests prove whether start-up reached the settings step (1) or stopped
    // before it (0).
    options.loadConfiguration = [this] { ++configurationLoads_; };
    options.frameFactory = [this, made, files, raceMarker](CPelmoraApp& app,
                                                           DocumentTemplates& templates) -> std::unique_ptr<AppFrame> {
      // With `made` false the factory logs "Failed" and returns nullptr, which the application
      // must treat as a failed start.
      if (!made) {
        frame_.calls.push_back("Failed");
        return nullptr;
      }
      // The frame works on the test's experiment when `experiment_` was set, otherwise on
      // `frameRecord_`.
      return std::make_unique<FakeFrame>(frame_, app, templates, experiment_ ? *experiment_ : frameRecord_, raceMarker,
                                         files);
    };
    return options;
  }
  // The program's objects the application works on; `experiment_` when a
  // test gave it a record.
  AppWorld World() { return AppWorld{configuration_, ORV::Test::SharedClock(), experiment_}; }
  // The destructor body runs before any member is destroyed, so Deregister happens while `log_`
  // still exists.
  ~AppStartup() override { EventLog().Deregister(); }

  ORV::Test::AppSandbox sandbox_;
  OS::MemoryEventLogBackend log_;
  // The settings store the application registers in.
  OS::RegistryStore store_;
  // Declared after `store_`, so the store is constructed first and is alive when the configuration
  // is built on it.
  Configuration configuration_{store_};
  FrameLog frame_;
  int configurationLoads_ = 0;
  // Null by default, so World() hands the application no record unless a test points this at one.
  ExperimentData* experiment_ = nullptr;
  // The record of the frame's file commands when the test gave none.
  ExperimentData frameRecord_{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
};

}  // namespace

TEST_F(AppStartup, ComesUpInOrderAndGoesDownCleanly) {
  UI::ScriptedMessageBoxes boxes;
  // A bare name of a file that does not exist, to check how a failed command-line open is
  // reported.
  CPelmoraApp app(World(), Options({"experiment.tvx"}));
  // The theme is already the custom one before InitInstance runs.
  EXPECT_EQ(app.Themes().Current(), kCustomThemeValue);
  ASSERT_TRUE(app.InitInstance());

  // The start event: information, category 1, id 3, the program and the user.
  const auto entries = log_.Entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].source, kEventSourceName);
  EXPECT_EQ(entries[0].type, OS::kEventInformation);
  EXPECT_EQ(entries[0].category, 1);
  EXPECT_EQ(entries[0].eventId, kStartEventId);
  ASSERT_EQ(entries[0].texts.size(), 2u);
  EXPECT_EQ(entries[0].texts[0], "Tarvix 5");
  // Only checked for being non-empty, since the user name depends on the machine.
  EXPECT_FALSE(entries[0].texts[1].empty());

  // The frame was made complete behind the splash, after the settings were
  // loaded; the splash is gone once the window shows.
  EXPECT_TRUE(frame_.splashUpWhenMade);
  EXPECT_EQ(configurationLoads_, 1);
  // The splash existed while the frame was made but is destroyed by the time InitInstance returns.
  EXPECT_EQ(app.Splash(), nullptr);
  ASSERT_NE(app.MainWindow(), nullptr);
  EXPECT_TRUE(app.MainWindow()->isVisible());
  // The frame is made before any command text is set, and the texts come in this order (57603,
  // 57601, 57600, 57602), not sorted by id.
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{
                              "Made",
                              "Text 57603 Save experiment",
                              "Text 57601 Open experiment",
                              "Text 57600 Open a new trace window",
                              "Text 57602 Close experiment",
                          }));
  // The file on the command line went to the frame's file commands: it is
  // not there, which is told by name, and nothing opened.
  EXPECT_EQ(app.Command(), ShellCommand::FileOpen);
  // The missing file left no document window open, and the record below stays out of file mode.
  EXPECT_TRUE(app.Frame()->Documents()->Frames().empty());
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_TRUE(boxes.Shown()[0].text.contains("experiment.tvx")) << boxes.Shown()[0].text.toStdString();
  EXPECT_EQ(frameRecord_.mode.load(), kModeNone);
  // The templates went to the frame's document area in their order.
  EXPECT_TRUE(app.Templates().Registered());
  // All three templates (trace, data sheet, action sheet) were registered with the frame's
  // document area.
  EXPECT_EQ(app.Frame()->Documents()->TemplateCount(), 3u);
  // This instance is found by the next one.
  EXPECT_EQ(FindRunningInstance(), UI::kOneInstanceApplicationAlreadyString);
  // The menus use the configured font.
  EXPECT_EQ(app.MenuFont().family(), QStringLiteral("Verdana"));
  EXPECT_DOUBLE_EQ(app.MenuFont().pointSizeF(), 8.0);

  // ExitInstance returns the exit code it was given.
  EXPECT_EQ(app.ExitInstance(7), 7);
  EXPECT_FALSE(frame_.alive) << "the frame is deleted at exit";
  EXPECT_EQ(FindRunningInstance(), 0u) << "the marker went with the frame";
}

// A window class of this version gives the already-running message; any earlier version gives the
// earlier-version message.
TEST_F(AppStartup, ARunningInstanceEndsTheStartBeforeTheSettingsAreLoaded) {
  const struct {
    const char* windowClass;
    std::uint32_t text;
  } cases[] = {{"Tarvix 5", UI::kOneInstanceApplicationAlreadyString},
               {"Tarvix 4", UI::kInstanceEarlierVersionTarvixString},
               {"Tarvix II", UI::kInstanceEarlierVersionTarvixString}};
  for (const auto& c : cases) {
    // The fixture is shared by all cases in the loop, so the event log and load counter are reset
    // per case; the frame log is never touched because no case makes a frame.
    log_.Clear();
    configurationLoads_ = 0;
    // Declared inside the loop, so each case's marker is released at the end of its iteration
    // before the next one is taken.
    InstanceMarker other(c.windowClass);
    ASSERT_TRUE(other.Take());
    UI::ScriptedMessageBoxes boxes;
    CPelmoraApp app(World(), Options());
    EXPECT_FALSE(app.InitInstance()) << c.windowClass;
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, UI::LoadQString(c.text));
    EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Tarvix 5"));
    EXPECT_EQ(boxes.Shown()[0].type, UI::MB_OK | UI::MB_ICONINFORMATION);
    const auto entries = log_.Entries();
    // Exactly two entries; the second carries the shown message text as its only string, logged
    // under the log event id.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].eventId, kLogEventId);
    EXPECT_EQ(entries[1].type, OS::kEventInformation);
    EXPECT_EQ(entries[1].texts, std::vector<std::string>{UI::LoadString(c.text)});
    EXPECT_EQ(configurationLoads_, 0) << c.windowClass;
    EXPECT_EQ(frame_.calls.size(), 0u) << "the frame is not made";
    EXPECT_EQ(app.Splash(), nullptr);
    app.ExitInstance(0);
  }
}

// `/RegServer` writes the AppID key and `/Unregister` removes it; neither start goes on to show a
// window.
TEST_F(AppStartup, RegisterSwitchesWriteTheRegistrationAndShowNoWindow) {
  const std::string appId = std::string(OS::kClassesRoot) + "\\AppID\\" + kAppIdGuid;
  {
    CPelmoraApp app(World(), Options({"/RegServer"}));
    EXPECT_FALSE(app.InitInstance());
    // A main window exists after a register start, but it is never shown.
    EXPECT_FALSE(app.MainWindow()->isVisible());
    app.ExitInstance(0);
  }
  // The key stays after the application object is gone, so registration is stored, not tied to the
  // run.
  EXPECT_TRUE(store_.KeyExists(appId));
  {
    CPelmoraApp app(World(), Options({"/Unregister"}));
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance(0);
  }
  EXPECT_FALSE(store_.KeyExists(appId));
}

TEST_F(AppStartup, AFrameThatCannotBeMadeEndsTheStart) {
  CPelmoraApp app(World(), Options({}, false));
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(frame_.calls, std::vector<std::string>{"Failed"});
  EXPECT_EQ(app.Frame(), nullptr);
  // Since no frame was made, no instance marker remains to be found.
  EXPECT_EQ(FindRunningInstance(), 0u);
  app.ExitInstance(0);
}

TEST_F(AppStartup, WithoutAFrameFactoryTheStartEnds) {
  AppOptions options = Options();
  options.frameFactory = {};
  CPelmoraApp app(World(), std::move(options));
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.Frame(), nullptr);
  EXPECT_EQ(app.MainWindow(), nullptr);
  // An empty factory is noticed only after the settings have loaded, so the count is 1, not 0.
  EXPECT_EQ(configurationLoads_, 1) << "the settings were loaded before the frame was to be made";
  EXPECT_EQ(FindRunningInstance(), 0u);
  app.ExitInstance(0);
}

TEST(DocumentTemplates, OpenTheirViewsAndForgetClosedSheets) {
  DocumentTemplates templates;
  ASSERT_EQ(templates.All().size(), 3u);
  EXPECT_EQ(templates.All()[0].kind, DocumentKind::Trace);
  EXPECT_EQ(templates.All()[1].kind, DocumentKind::DataSheet);
  EXPECT_EQ(templates.All()[2].kind, DocumentKind::ActionSheet);
  // All three templates share resource id 125.
  for (const auto& t : templates.All()) EXPECT_EQ(t.resourceId, 125);

  // Before RegisterWith nothing can open, and after it a kind without a view maker still opens
  // nothing.
  EXPECT_EQ(templates.OpenDocument(DocumentKind::Trace), nullptr) << "nothing before registration";
  UI::DocumentArea area;
  templates.RegisterWith(area);
  EXPECT_EQ(templates.OpenDocument(DocumentKind::DataSheet), nullptr) << "no view maker yet";

  // A view maker set after registration is used.
  templates.SetViewMaker(DocumentKind::DataSheet, [](UI::CChildFrame&) { return new QWidget; });
  templates.SetViewMaker(DocumentKind::ActionSheet, [](UI::CChildFrame&) { return new QWidget; });
  UI::CChildFrame* sheet = templates.OpenDocument(DocumentKind::DataSheet);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->frameKind, UI::CChildFrame::kDataSheet);
  EXPECT_EQ(templates.DataSheetDocument(), sheet);
  UI::CChildFrame* actions = templates.OpenDocument(DocumentKind::ActionSheet);
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->frameKind, UI::CChildFrame::kActionSheet);

  // A trace view's window closing leaves both sheets.
  templates.SetViewMaker(DocumentKind::Trace, [](UI::CChildFrame&) { return new QWidget; });
  UI::CChildFrame* trace = templates.OpenDocument(DocumentKind::Trace);
  ASSERT_NE(trace, nullptr);
  // Closing a child frame's window is what makes the templates forget a sheet; the trace closing
  // must not clear either sheet.
  trace->close();
  EXPECT_EQ(templates.DataSheetDocument(), sheet);
  EXPECT_EQ(templates.ActionSheetDocument(), actions);

  sheet->close();
  EXPECT_EQ(templates.DataSheetDocument(), nullptr);
  EXPECT_EQ(templates.ActionSheetDocument(), actions) << "closing one sheet leaves the other";
  // A sheet opens anew once its window closed.
  UI::CChildFrame* again = templates.OpenDocument(DocumentKind::DataSheet);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(templates.DataSheetDocument(), again);
  actions->close();
  EXPECT_EQ(templates.ActionSheetDocument(), nullptr);
  EXPECT_EQ(templates.DataSheetDocument(), again) << "closing the action sheet leaves the data sheet";
}

TEST_F(AppStartup, TheAutomaticUpdateCheckRunsOnceAndOnlyWhenAllowed) {
  Configuration& config = configuration_;
  // The flag is put back at the end so the setting is left as found.
  const bool saved = config.FreshetCheckEnabled;
  CPelmoraApp app(World(), Options());
  // Cleared after construction so only calls made by the checks below are counted.
  ORV::Test::FreshetCalls().clear();
  config.FreshetCheckEnabled = false;
  EXPECT_FALSE(app.CheckForUpdatesAtStartup());
  EXPECT_TRUE(ORV::Test::FreshetCalls().empty());
  // The about box's button still runs a check.
  app.CheckForUpdates(true);
  // The button's check always runs and its fourth recorded call sets the update type "M"; the
  // start-up check below sets "A".
  EXPECT_EQ(ORV::Test::FreshetCalls().at(3), "SetUpdateType(\"M\")");

  ORV::Test::FreshetCalls().clear();
  config.FreshetCheckEnabled = true;
  EXPECT_TRUE(app.CheckForUpdatesAtStartup());
  EXPECT_EQ(ORV::Test::FreshetCalls().at(3), "SetUpdateType(\"A\")");
  // A second start-up check in the same run is refused even though checks are enabled.
  EXPECT_FALSE(app.CheckForUpdatesAtStartup()) << "once per run";
  config.FreshetCheckEnabled = saved;
}

TEST_F(AppStartup, TheFileCommandsAreTheFramesAndGoWithIt) {
  ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  ORV::Test::BareHost host(experiment);
  SessionExperiment access(experiment, ORV::Test::SharedConfiguration(), ORV::Test::SharedClock());
  ExperimentFileCommands files(access, host);
  experiment_ = &experiment;
  UI::ScriptedMessageBoxes boxes;
  CPelmoraApp app(World(), Options({}, true, &files));
  // File commands come only from a frame, so none exist before InitInstance and none after
  // ExitInstance.
  EXPECT_EQ(app.FileCommands(), nullptr) << "no frame yet";
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(experiment.Hooks(), &app) << "the record asks its questions through the application";
  ASSERT_EQ(app.FileCommands(), &files);
  app.FileCommands()->OnFileNew();
  EXPECT_EQ(host.newWindows, 1);
  app.ExitInstance(0);
  EXPECT_EQ(app.FileCommands(), nullptr);
}

TEST_F(AppStartup, AFileOnTheCommandLineIsOpenedThroughTheFileCommands) {
  // A saved experiment, as the desktop passes it: an absolute path.
  ORV::Test::TempDir folder;
  // Joining the temporary folder with the name gives an absolute path, as the desktop would pass
  // it.
  const std::string saved = folder / "vessel.tvx";
  {
    ExperimentData recorded{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
    recorded.mode = kModeLive;
    recorded.startTick = 500;
    // Fifty samples at ticks 500, 700, ... up to 500 + 49 × 200 = 10300, each with pressure 60 and
    // its index.
    recorded.Update([](ExperimentContents& c) {
      for (std::uint32_t i = 0; i < 50; ++i) {
        PMK4xData3 s;
        s.time = 500 + i * 200;
        s.p1 = 60.0f;
        s.index = static_cast<std::int32_t>(i);
        c.pressureSamples.push_back(s);
      }
      return 0;
    });
    SessionExperiment access(recorded, ORV::Test::SharedConfiguration(), ORV::Test::SharedClock());
    ORV::Test::BareHost host(recorded);
    ExperimentFileCommands commands(access, host);
    // The save happens in its own scope, so the recording record and its commands are gone before
    // any application opens the file.
    ASSERT_TRUE(commands.SaveExperimentToFile(saved, "vessel.tvx"));
  }

  const struct {
    std::uint32_t mode;
    bool opened;  // false: refused while a collection runs
  } cases[] = {{kModeNone, true}, {kModeLive, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
    experiment.mode = c.mode;
    ORV::Test::BareHost host(experiment);
    SessionExperiment access(experiment, ORV::Test::SharedConfiguration(), ORV::Test::SharedClock());
    ExperimentFileCommands files(access, host);
    // Set before the application is constructed, because World() reads it then.
    experiment_ = &experiment;
    UI::ScriptedMessageBoxes boxes;
    CPelmoraApp app(World(), Options({saved, "--Restart"}, true, &files));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.Command(), ShellCommand::FileOpen);
    // Opening turns an idle record into file mode; a running collection refuses the open and stays
    // live, with no message box in either case.
    EXPECT_EQ(experiment.mode.load(), c.opened ? kModeFile : kModeLive);
    // The file joins the recent list only when it was opened.
    EXPECT_EQ(host.recent, c.opened ? std::vector<std::string>{saved} : std::vector<std::string>{});
    EXPECT_TRUE(boxes.Shown().empty());
    app.ExitInstance(0);
  }
}

TEST_F(AppStartup, OfTwoInstancesStartedTogetherOnlyTheFirstToMarkItselfGoesOn) {
  InstanceMarker other;
  UI::ScriptedMessageBoxes boxes;
  // The frame takes `other` while it is being made, so the instance check that follows finds a
  // marker already held.
  CPelmoraApp app(World(), Options({}, true, nullptr, &other));
  EXPECT_FALSE(app.InitInstance());
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, UI::LoadQString(UI::kOneInstanceApplicationAlreadyString));
  // The frame and main window were made but the start ended before the window was shown.
  EXPECT_FALSE(app.MainWindow()->isVisible());
  app.ExitInstance(0);
  EXPECT_FALSE(frame_.alive);
}
