// The main frame's creation and close against fakes that record what the
// frame asks of them, in order.
#include "shell/frame/main_frame.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/settings/custom_settings.h"
#include "platform/com/control_loader.h"
#include "platform/os/registry_store.h"
#include "platform/ui/app_services.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "shell/app/file_commands.h"
#include "shell/app/pelmora_app.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_command_host.h"
#include "tests/shell/frame/frame_fakes.h"
#include "tests/support/test_support.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV {
namespace {

using namespace ORV::Test;

TEST_F(MainFrameTest, CreationOpensEverythingOnceInOrder) {
  config.ProductType = kPressureChamber;
  config.SampleFrequency = 6;
  config.InvertImage = true;
  instruments.loaded = 1 | 2 | 32;  // the heat controller answers
  cameras = Cameras(0, 1);
  // The factory is backed by a real registry store and reached only through the fixture's graphs
  // pointer; it is declared before the frame, so the frame is destroyed first and never holds a
  // dangling pointer.
  OS::RegistryStore store;
  const Com::ControlFactory graphControls(store, {ORV_GRAPH_CONTROL_DIR});
  graphs = &graphControls;
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());

  // kPressureChamber was configured, yet the frame reports the incubation chamber: with the heat
  // controller among the loaded instruments, the instruments decide the product type, not the
  // configuration.
  EXPECT_EQ(frame->ProductType(), kIncubationChamber);
  EXPECT_EQ(frame->windowTitle(), "Untitled[*] - Tarvix 5");
  // The configured frequency 6 is not kept: the frame writes 3 back into the configuration, and
  // the working half then selects index 2.
  EXPECT_EQ(config.SampleFrequency, 3);  // stored back
  EXPECT_EQ(frame->AtWork()->FrequencyIndex(), 2);
  EXPECT_TRUE(frame->AtWork()->FlowPresent());
  // The log records every request the fakes received, in order, so a repeated load or a second
  // sampling start fails the comparison; sampling starts only after all of camera 0's settings are
  // applied.
  EXPECT_EQ(log, (Log{"ports", "load 63", "hot-plug on", "camera 0 zones 4", "workers step 2", "camera 0 auto 0",
                      "camera 0 invert 1", "camera 0 lumen 0", "sampling start"}));
  // The first detected camera's name is written into the shared experiment during creation.
  EXPECT_EQ(experiment.Read([](const ExperimentContents& c) { return c.cameraNames; }).front(), "cam 0");

  EXPECT_TRUE(frame->HasTimer(IDT_IDLE_MONITOR));
  EXPECT_TRUE(frame->HasTimer(IDT_CLOCK));
  EXPECT_TRUE(frame->HasTimer(IDT_STARTUP_CHECK));
  // The count is asserted first, so the loop cannot index past the end; pair k holds id 36769 + k
  // and index k.
  ASSERT_EQ(system.hotKeys.size(), 12u);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(system.hotKeys[k], std::make_pair(36769 + k, k));
  EXPECT_EQ(frame->minimumSize(), QSize(800, 600));

  // The status bar of the incubation chamber: heat-controller bar, no
  // sequencer progress, the twelve marker buttons and the start button.
  UI::RibbonStatusBar* bar = frame->StatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar->FindElement(ID_HEAT_CONTROLLER_BAR), nullptr);
  EXPECT_EQ(bar->FindElement(ID_SEQUENCER_PROGRESS), nullptr);
  // The navigation bar is made but hidden here, while the heat-controller bar replaces the
  // sequencer progress.
  EXPECT_FALSE(bar->FindElement(ID_NAVIGATION_BAR)->IsVisible());
  for (UI::CommandId id : kFunctionKeyButtons) EXPECT_NE(bar->FindElement(id), nullptr) << id;
  EXPECT_EQ(bar->FindElement(ID_STATUS_START_BUTTON)->Text(), "Start");

  // Complete when made: File > New opens a trace view through the
  // application's templates, registered with the glue the frame was given,
  // and the time window drives it.
  ASSERT_TRUE(frame->Router().Execute(Shell::ID_FILE_NEW));
  // One view in the frame and one in the glue show that the new trace view is registered on both
  // sides exactly once.
  ASSERT_EQ(frame->Views().TraceViews().size(), 1u);
  EXPECT_EQ(glue.Views().size(), 1u);
  ASSERT_NE(frame->AtWork(), nullptr) << "the working half, with its time window";

  // The startup chain advances through queued events, so the loop is pumped until it reports done;
  // a false return fails the test.
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return frame->StartupChainDone(); }));
}

// Each case rebuilds the frame from a detection of camera kind and count, then checks windows,
// camera count, frequency step and whether camera 0 got the four-zone request.
TEST_F(MainFrameTest, CameraWindowsFollowTheDetectedCameras) {
  struct Case {
    CameraDetection found;
    std::size_t windows;
    int count, step;
    bool maxZones;
  };
  const Case cases[] = {
      {Cameras(0, 0), 1, 0, 2, false},  // no camera: still one window
      {Cameras(0, 5), 4, 4, 2, false},  // at most four
      {Cameras(1, 2), 2, 2, 5, false},  // Lumenera: period step 5
      {Cameras(2, 1), 1, 1, 5, false},  // XIMEA
      {Cameras(0, 1), 1, 1, 2, true},   // one camera of kind 0 gets four zones
  };
  for (const Case& c : cases) {
    // The log is cleared per case so the zone request is counted for this frame only.
    log.clear();
    cameras = c.found;
    auto frame = Make();
    ASSERT_TRUE(frame->IsCreated());
    EXPECT_EQ(frame->CameraWindows().size(), c.windows) << c.found.cameraCount;
    EXPECT_EQ(frame->AtWork()->CameraCount(), c.count);
    EXPECT_EQ(frame->AtWork()->FrequencyIndex(), c.step);
    EXPECT_EQ(std::count(log.begin(), log.end(), "camera 0 zones 4"), c.maxZones ? 1 : 0);
    // Captions follow the camera count, not the window count: with no camera there is one window
    // but no caption.
    EXPECT_EQ(frame->AtWork()->CameraCaptions().size(), static_cast<std::size_t>(c.count));
  }
}

TEST_F(MainFrameTest, CameraWindowSizesScaleWithTheDpi) {
  // 144 DPI is 1.5 times 96, so the 200 x 160 minimum becomes 300 x 240; the scope restores the
  // DPI afterwards.
  ORV::Test::ScopedDpi dpi(144);
  cameras = Cameras(0, 1);
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  UI::DockingPane& window = frame->CameraWindows().front()->Pane();
  EXPECT_EQ(window.Client()->minimumSize(), QSize(300, 240));  // 200 x 160 at 96 DPI
}

TEST_F(MainFrameTest, APaneThatCannotBeMadeFailsTheCreation) {
  instruments.loaded = 32;
  // failKind makes the pane fake refuse to make a pane, and IsCreated must then be false.
  panes.failKind = true;
  auto frame = Make();
  EXPECT_FALSE(frame->IsCreated());
}

TEST_F(MainFrameTest, CloseAsksThenStopsInOrder) {
  // A close that succeeds runs these stops in exactly this order, after any saves and before the
  // case's tail; a refused close runs none of them.
  const Log stops{"sampling stop", "hot-plug off", "stop multi timer", "stop flow",
                  "stop single",   "stop multi",   "stop microscopes"};
  struct Case {
    const char* name;
    int productType;
    bool sequenceChanged, modified, saves, imported;
    std::vector<int> answers;
    int questions;
    Log before;  // what comes before the stops
    bool closes;
    Log after;
  };
  const int yes = UI::IDYES, no = UI::IDNO, cancel = UI::IDCANCEL;
  // For instance "No goes on without saving" answers both questions No, saves nothing and still
  // closes, while "Cancel on the experiment question" answers No then Cancel and expects an empty
  // log and an open program.
  const Case cases[] = {
      {"nothing changed",
       kPressureChamber,
       false,
       false,
       true,
       false,
       {},
       0,
       {},
       true,
       {"camera 0 stop capture", "hot keys off", "save configuration"}},
      {"sequence and experiment saved",
       kPressureChamber,
       true,
       true,
       true,
       false,
       {yes, yes},
       2,
       {"save sequence", "save experiment"},
       true,
       {"camera 0 stop capture", "hot keys off", "save configuration"}},
      {"No goes on without saving",
       kPressureChamber,
       true,
       true,
       true,
       false,
       {no, no},
       2,
       {},
       true,
       {"camera 0 stop capture", "hot keys off", "save configuration"}},
      {"a failed save keeps the program open",
       kPressureChamber,
       false,
       true,
       false,
       false,
       {yes},
       1,
       {"save experiment"},
       false,
       {}},
      {"Cancel on the sequence question keeps the program open as it was",
       kPressureChamber,
       true,
       true,
       true,
       false,
       {cancel},
       1,
       {},
       false,
       {}},
      {"Cancel on the experiment question keeps the program open",
       kPressureChamber,
       true,
       true,
       true,
       false,
       {no, cancel},
       2,
       {},
       false,
       {}},
      {"no sequence question for the incubation chamber",
       kIncubationChamber,
       true,
       false,
       true,
       false,
       {},
       0,
       {},
       true,
       {"camera 0 stop capture", "hot keys off", "save configuration"}},
      {"imported settings are not overwritten",
       kPressureChamber,
       false,
       false,
       true,
       true,
       {},
       0,
       {},
       true,
       {"camera 0 stop capture", "hot keys off"}},
  };
  for (const Case& c : cases) {
    // The fixture is reused by every case, so each field a case relies on is set again before
    // Make.
    config.ProductType = c.productType;
    // Two cameras, but only camera 0 captures, which is why the tails hold a stop-capture for
    // camera 0 alone.
    cameras = Cameras(0, 2);
    panes.capturing = {true, false};  // camera 1 neither captures nor plays
    host.sequenceChanged = c.sequenceChanged;
    host.saveResult = c.saves;
    experiment.modified = c.modified;
    auto frame = Make();
    ASSERT_TRUE(frame->IsCreated()) << c.name;
    if (c.imported) {
      // An archive imported through the ribbon, as the user does it (the
      // restart then by hand).
      const std::string archive = home.root() + "/imported.orvsettings";
      // The running configuration is exported first so the import has a real archive to read; the
      // export must return 0.
      ASSERT_EQ(CCustomSettings(config.Store()).ExportSettingsArchive(archive), 0);
      UI::ScriptedFileDialogs files;
      files.Answer(archive);
      UI::ScriptedMessageBoxes boxes{UI::IDOK, UI::IDOK};
      ASSERT_TRUE(frame->Router().Execute(FrameCommand::kLoadSettings));
      ASSERT_EQ(boxes.Shown().size(), 2u) << "the restart's question and the restart by hand";
    }
    // Clearing after the import keeps the import's own requests out of the comparison; the import
    // case then expects no "save configuration" in its tail.
    log.clear();
    // A fresh scripted set, so answers and the count of shown boxes cover the close only.
    UI::ScriptedMessageBoxes boxes;
    for (int a : c.answers) boxes.Answer(a);
    EXPECT_EQ(frame->OnClose(), c.closes) << c.name;
    EXPECT_EQ(static_cast<int>(boxes.Shown().size()), c.questions) << c.name;
    // Every question asked at close is a Yes/No/Cancel box with the question icon.
    for (const UI::MessageBoxRecord& box : boxes.Shown())
      EXPECT_EQ(box.type, UI::MB_YESNOCANCEL | UI::MB_ICONQUESTION) << c.name << ": " << box.text.toStdString();
    Log expected = c.before;
    // A refused close expects only the "before" part: once the user cancels or a save fails, no
    // stop and no configuration save may follow.
    if (c.closes) {
      expected.insert(expected.end(), stops.begin(), stops.end());
      expected.insert(expected.end(), c.after.begin(), c.after.end());
    }
    EXPECT_EQ(log, expected) << c.name;
    // The clock timer and sampling both survive a refused close and both end with a successful
    // one.
    EXPECT_EQ(frame->HasTimer(IDT_CLOCK), !c.closes) << c.name;
    EXPECT_EQ(sampling.IsRunning(), !c.closes) << c.name;
  }
}

TEST_F(MainFrameTest, APlayingVideoIsStoppedAtClose) {
  cameras = Cameras(0, 1);
  // Camera 0 plays a video instead of capturing; the close must still send it exactly one
  // stop-capture.
  panes.playing = {true};
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  log.clear();
  EXPECT_TRUE(frame->OnClose());
  EXPECT_EQ(std::count(log.begin(), log.end(), "camera 0 stop capture"), 1);
  // Destroying the frame, after the close, deletes the workers, and that is the last request
  // logged.
  frame.reset();
  EXPECT_EQ(log.back(), "delete workers");
}

TEST_F(MainFrameTest, RibbonCommandsReachTheCameraWindowsAndTheSampling) {
  instruments.loaded = 32;  // incubation chamber: both cameras are the record's
  cameras = Cameras(0, 2);
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  log.clear();
  // Invert is turned off in the configuration first, so the command's effect shows as invert 1
  // sent to both cameras and as a checked state.
  config.InvertImage = false;
  EXPECT_TRUE(frame->Router().Execute(FrameCommand::kInvertImage));
  EXPECT_TRUE(frame->Router().QueryState(FrameCommand::kInvertImage).checked);
  // Sync data logs a sampling start after the invert requests.
  EXPECT_TRUE(frame->Router().Execute(FrameCommand::kSyncData));
  EXPECT_EQ(log, (Log{"camera 0 invert 1", "camera 1 invert 1", "sampling start"}));
  EXPECT_FALSE(frame->Router().QueryState(FrameCommand::kFileClose).enabled);
  // The traces-changed message is handled and yields 0.
  EXPECT_EQ(frame->SendMessage(WM_CUSTOM_TRACES_CHANGED), 0);
}

// The camera pane starts on the first camera window and follows the ribbon's
// camera choice; the commands then act on that camera.
TEST_F(MainFrameTest, TheCameraPaneFollowsTheChosenCamera) {
  cameras = Cameras(0, 2);
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  // attached holds one pair per camera-pane binding, first being the camera index; creation binds
  // camera 0 once.
  ASSERT_EQ(panes.attached.size(), 1u);
  EXPECT_EQ(panes.attached[0].first, 0);
  EXPECT_EQ(frame->AtWork()->CurrentCamera(), 0);

  auto* combo = frame->Ribbon()->FindByID<UI::RibbonComboBox>(ID_RIBBON_CAMERA_COMBO);
  ASSERT_NE(combo, nullptr);
  // Choosing item 1 and executing the combo's command adds a second binding, to camera 1, and
  // makes it current.
  combo->SelectItem(1);
  EXPECT_TRUE(frame->Router().Execute(ID_RIBBON_CAMERA_COMBO));
  ASSERT_EQ(panes.attached.size(), 2u);
  EXPECT_EQ(panes.attached[1].first, 1);
  EXPECT_EQ(frame->AtWork()->CurrentCamera(), 1);

  // No such window: nothing is bound and the current camera stays.
  EXPECT_FALSE(frame->AtWork()->AttachCameraPane(4));
  EXPECT_FALSE(frame->AtWork()->AttachCameraPane(-1));
  EXPECT_EQ(panes.attached.size(), 2u);
  EXPECT_EQ(frame->AtWork()->CurrentCamera(), 1);
}

TEST_F(MainFrameTest, TheTitleNamesTheExperimentAndShowsThatItChanged) {
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  frame->show();
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Untitled[*] - Tarvix 5"));
  EXPECT_EQ(frame->windowHandle()->title(), QStringLiteral("Untitled - Tarvix 5"));

  // The name's extension is dropped in the title: "Rat aorta.tvx" shows as "Rat aorta".
  experiment.Update([](ExperimentContents& c) {
    c.name = "Rat aorta.tvx";
    return 0;
  });
  experiment.modified = true;
  // No direct call updates the title; letting the loop go idle is enough for it to follow the
  // modified flag, and Qt shows "[*]" as "*" only while the window is marked modified.
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(frame->windowHandle()->title(), QStringLiteral("Rat aorta* - Tarvix 5"));
  experiment.modified = false;  // saved
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(frame->windowHandle()->title(), QStringLiteral("Rat aorta - Tarvix 5"));
  EXPECT_FALSE(frame->isWindowModified());
}

TEST_F(MainFrameTest, QuitClosesTheProgramAfterTheSaveQuestionUnlessCancelled) {
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  frame->show();
  experiment.modified = true;
  // Cancel answers the first exit's save question and No answers the second.
  UI::ScriptedMessageBoxes boxes{UI::IDCANCEL, UI::IDNO};
  ASSERT_TRUE(frame->Router().Execute(ID_APP_EXIT));
  // After Cancel nothing changes: the frame stays open and visible, the clock runs and the
  // experiment stays modified.
  EXPECT_FALSE(frame->IsClosed());
  EXPECT_TRUE(frame->isVisible()) << "Cancel: the program stays as it was";
  EXPECT_TRUE(frame->HasTimer(IDT_CLOCK));
  EXPECT_TRUE(experiment.modified);
  // No goes on without saving, so the second exit closes and hides the frame, two questions in
  // all.
  ASSERT_TRUE(frame->Router().Execute(ID_APP_EXIT));
  EXPECT_TRUE(frame->IsClosed());
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(boxes.Shown().size(), 2u);
}

TEST_F(MainFrameTest, TheFirstStartTakesTheScreensAvailableArea) {
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  EXPECT_FALSE(frame->LayoutRestored()) << "nothing kept yet";
  const QSize needed = frame->sizeHint();
  // An area 200 x 100 larger than the size hint is taken as the geometry as it is, unmaximized.
  frame->PlaceForFirstStart(QRect(QPoint(0, 0), needed + QSize(200, 100)));
  EXPECT_FALSE(frame->isMaximized());
  EXPECT_EQ(frame->geometry(), QRect(QPoint(0, 0), needed + QSize(200, 100)));
  // An area 50 shorter than the size hint cannot hold the layout, so the frame maximizes instead.
  frame->PlaceForFirstStart(QRect(QPoint(0, 0), needed - QSize(0, 50)));
  EXPECT_TRUE(frame->isMaximized()) << "a screen smaller than the layout";
}

// An archive imported from the ribbon is not overwritten by the running
// configuration when the frame closes; a failed import changes nothing.
TEST_F(MainFrameTest, ImportedSettingsSurviveTheClose) {
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  const std::string archive = home.root() + "/bench.orvsettings";
  ASSERT_EQ(CCustomSettings(config.Store()).ExportSettingsArchive(archive), 0);

  UI::ScriptedFileDialogs files;
  // An archive that is there is imported once the user heard that the
  // program restarts.
  UI::ScriptedMessageBoxes boxes{UI::IDOK, UI::IDOK, UI::IDOK};
  files.Answer(archive + ".missing");
  files.Answer(archive);
  ASSERT_TRUE(frame->Router().Execute(FrameCommand::kLoadSettings));
  ASSERT_EQ(boxes.Shown().size(), 1u) << "the missing archive is told, before any question";
  EXPECT_EQ(boxes.Shown()[0].text.toStdString(),
            "The settings archive \"" + archive + ".missing\" could not be loaded: it does not exist.");
  ASSERT_TRUE(frame->Router().Execute(FrameCommand::kLoadSettings));
  ASSERT_EQ(boxes.Shown().size(), 3u);  // without the application: restart by hand
  EXPECT_EQ(boxes.Shown()[1].type & 0xF, UI::MB_OKCANCEL);
  ASSERT_EQ(files.Asked().size(), 2u);
  EXPECT_EQ(files.Asked()[0].defaultExtension, ".orvsettings");

  log.clear();
  ASSERT_TRUE(frame->OnClose(false));
  EXPECT_EQ(std::count(log.begin(), log.end(), "save configuration"), 0);
}

}  // namespace
}  // namespace ORV
