// The frame's search for the instruments on a thread of its own, against the
// fakes: the window is made and says it looks for the instruments while the
// devices' load waits; once the search is over the frame is completed as a
// frame made at once is, and a close during the search starts and saves
// nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <thread>

#include "core/threading/event.h"
#include "platform/os/device_monitor.h"
#include "platform/ui/command_router.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "shell/app/file_commands.h"
#include "shell/fault_watch.h"
#include "shell/frame/frame_window.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/status_elements.h"
#include "shell/frame/working_frame.h"
#include "tests/shell/frame/frame_fakes.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV {
namespace {

using namespace ORV::Test;

// The devices as the hot-plug handling sees them: the multi interface
// answers, the single unit does not, and loading it finds it once the test
// lets the load go (as a probe waits out its time-out).
class HeldDevices final : public SamplerDevices {
 public:
  Utils::Sync::Event entered;  // a load has begun
  Utils::Sync::Event release;
  std::atomic<int> loadsEnded{0};

  void ReloadPorts() override {}
  bool MultiAnswers() override { return true; }
  bool SingleAnswers() override { return false; }
  bool FlowAnswers() override { return true; }
  std::uint32_t LoadDevices(std::uint32_t mask) override {
    entered.Set();
    release.Wait();
    ++loadsEnded;
    return mask;
  }
  bool IsConnected(std::uint32_t) override { return true; }
};

// The fake instruments, whose load waits until the test lets it go (as a
// device's load waits on its answers).
class HeldInstruments final : public FrameInstruments {
 public:
  explicit HeldInstruments(FakeInstruments& fake) : fake_(fake) {}
  Utils::Sync::Event release;
  // What the hot-plug handling reloads; none leaves it out.
  SamplerDevices* devices = nullptr;
  SamplerDevices* Devices() override { return devices; }

  void ReloadPorts() override { fake_.ReloadPorts(); }
  std::uint32_t LoadDevices(std::uint32_t mask) override {
    release.Wait();
    return fake_.LoadDevices(mask);
  }
  bool SingleLoaded() override { return fake_.SingleLoaded(); }
  bool MultiLoaded() override { return fake_.MultiLoaded(); }
  bool HeatControllerLoaded() override { return fake_.HeatControllerLoaded(); }
  int MicroscopeCount() override { return fake_.MicroscopeCount(); }
  bool MicroscopeConnected(int index) override { return fake_.MicroscopeConnected(index); }
  bool FlowFromMulti() override { return fake_.FlowFromMulti(); }
  bool StartWorkers(const WorkerListeners& listeners) override { return fake_.StartWorkers(listeners); }
  void StopMultiTimer() override { fake_.StopMultiTimer(); }
  void StopFlow() override { fake_.StopFlow(); }
  void StopSingle() override { fake_.StopSingle(); }
  void StopMulti() override { fake_.StopMulti(); }
  void StopMicroscopes() override { fake_.StopMicroscopes(); }
  void DeleteWorkers() override { fake_.DeleteWorkers(); }

 private:
  FakeInstruments& fake_;
};

struct InstrumentSearchFrameTest : MainFrameTest {
  HeldInstruments held{instruments};

  std::unique_ptr<CMainFrame> MakeSearching() {
    MainFrameServices services{config, experiment, held,
                               panes,  sampling,   system,
                               host,   sequencer,  [this] { return cameras; },
                               glue,   templates,  ORV::Test::SharedClock()};
    services.instrumentSearch = InstrumentSearch::Run::kOnItsOwnThread;
    return std::make_unique<CMainFrame>(services);
  }
  // The text of the status bar's labels.
  static QString StatusText(CMainFrame& frame) {
    QString text;
    if (QStatusBar* bar = frame.statusBar())
      for (const QLabel* label : bar->findChildren<QLabel*>()) text += label->text();
    return text;
  }
};

// The window as a working half made by the test reaches it: the frame's,
// with a layout of the test's.
class WindowOf final : public FrameWindow {
 public:
  WindowOf(CMainFrame& frame, FrameLayout& layout) : frame_(frame), layout_(layout) {}
  QMainWindow& Widget() override { return frame_; }
  UI::MessageWindow& Messages() override { return frame_; }
  UI::CommandRouter& Router() override { return frame_.Router(); }
  UI::RibbonBar& Ribbon() override { return *frame_.Ribbon(); }
  UI::DocumentArea& Documents() override { return *frame_.Documents(); }
  FrameViews& Views() override { return frame_.Views(); }
  Shell::ExperimentFileCommands& FileCommands() override { return frame_.FileCommands(); }
  FrameLayout& Layout() override { return layout_; }
  std::int32_t ConfiguredProductType() const override { return frame_.ProductType(); }
  std::uint32_t InterfaceTypeCode() const override { return frame_.InterfaceTypeCode(); }
  const std::vector<std::string>& RecentFiles() const override { return frame_.RecentFiles(); }
  void SetTimespanText(int seconds) override { frame_.SetTimespanText(seconds); }

 private:
  CMainFrame& frame_;
  FrameLayout& layout_;
};

// Counts the hide events of the object it watches.
struct HideCounter : QObject {
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) ++count;
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(InstrumentSearchFrameTest, WindowLooksForTheInstrumentsThenIsCompletedAsAFrameMadeAtOnce) {
  config.ProductType = kPressureChamber;
  instruments.loaded = 1 | 2 | 32;  // the heat controller answers
  cameras = Cameras(0, 1);
  // The end of the search taken by the frame's own wait, or delivered by
  // the event loop as in the program.
  for (const bool delivered : {false, true}) {
    SCOPED_TRACE(delivered ? "delivered by the event loop" : "waited for");
    log.clear();
    held.release.Reset();
    auto frame = MakeSearching();
    ASSERT_TRUE(frame->IsCreated());
    int told = 0;
    frame->WhenInstrumentsFound([&] { ++told; });

    // Meanwhile: the ribbon and the note, no panes, nothing started, no
    // command to use.
    EXPECT_FALSE(frame->InstrumentsFound());
    EXPECT_EQ(StatusText(*frame), "Looking for instruments...");
    EXPECT_NE(frame->Ribbon(), nullptr);
    EXPECT_EQ(frame->PaneOf(PaneKind::Heater), nullptr);
    EXPECT_FALSE(frame->HasTimer(IDT_CLOCK));
    EXPECT_FALSE(frame->Router().QueryState(ID_START_STOP_BUTTON).enabled);
    EXPECT_EQ(told, 0);
    if (!delivered) {
      frame->resize(1100, 700);
      frame->show();
      frame->Router().UpdateIdle();  // as the event loop does before it waits
      SaveUiArtifact(*frame, "main_frame_looking_for_instruments");
    }

    // The window stays on the screen while its panes are made.
    HideCounter hides;
    frame->installEventFilter(&hides);
    held.release.Set();
    if (delivered) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return frame->InstrumentsFound(); }));
    } else {
      frame->WaitForInstruments();
    }
    ASSERT_TRUE(frame->InstrumentsFound());
    EXPECT_EQ(hides.count, 0) << "the window was hidden while its panes were made";
    EXPECT_EQ(frame->isVisible(), !delivered);
    EXPECT_EQ(told, 1);
    frame->WhenInstrumentsFound([&] { ++told; });  // complete: at once
    EXPECT_EQ(told, 2);
    EXPECT_EQ(frame->ProductType(), kIncubationChamber);
    EXPECT_NE(frame->PaneOf(PaneKind::Heater), nullptr);
    EXPECT_EQ(StatusText(*frame).contains("Looking for instruments"), false);
    EXPECT_TRUE(frame->HasTimer(IDT_CLOCK));
    EXPECT_TRUE(frame->Router().HasCommandHandler(ID_START_STOP_BUTTON));
    // The same steps, in the same order, as the frame made at once.
    EXPECT_EQ(log, (Log{"ports", "load 63", "hot-plug on", "camera 0 zones 4", "workers step 2", "camera 0 auto 0",
                        "camera 0 invert 0", "camera 0 lumen 0", "sampling start"}));
    // The end of the search that comes after the frame was completed
    // changes nothing.
    frame->WaitForInstruments();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(log.size(), 9u);
  }
}

// The layout kept at the last close is taken once, as the window is made:
// the window its place at once, the panes made after the search the places
// they had; a size the user gives the window while the instruments are
// looked for stays.
TEST_F(InstrumentSearchFrameTest, TheKeptLayoutIsTakenOnceAndASizeGivenDuringTheSearchStays) {
  instruments.loaded = 1 | 2;
  cameras = Cameras(kCameraTypeImagingSource, 2);
  UI::WorkspaceStore workspace(config.Store());
  host.workspace = &workspace;
  QList<QDockWidget*> cameraDocks;
  {
    auto frame = Make();
    frame->resize(1200, 800);
    frame->show();
    const std::vector<CameraWindow*>& windows = frame->AtWork()->CameraWindows();
    ASSERT_EQ(windows.size(), 2u);
    // The user gives the first camera window a third of the row.
    frame->resizeDocks({&windows[0]->Pane(), &windows[1]->Pane()}, {300, 600}, Qt::Horizontal);
    ASSERT_TRUE(ProcessEventsUntil([&] { return windows[0]->Pane().width() < windows[1]->Pane().width() / 2 + 10; }));
    ASSERT_TRUE(frame->close());
  }
  ASSERT_TRUE(workspace.HasState());

  auto frame = MakeSearching();
  EXPECT_TRUE(frame->LayoutRestored());
  EXPECT_EQ(frame->size(), QSize(1200, 800)) << "the window's place from the last close";
  frame->show();
  frame->resize(1200, 700);  // by the user, while the instruments are looked for
  held.release.Set();
  ASSERT_TRUE(ProcessEventsUntil([&] { return frame->StartupChainDone(); }));
  EXPECT_TRUE(frame->LayoutRestored());
  EXPECT_EQ(frame->size(), QSize(1200, 700)) << "the size the user gave the window";
  const std::vector<CameraWindow*>& windows = frame->AtWork()->CameraWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_LT(windows[0]->Pane().width(), windows[1]->Pane().width() / 2 + 10) << "the camera windows' row as kept";
}

// The user had the window at 1200 x 800 at the last close, and makes it
// smaller while the instruments are looked for: the camera windows share the
// smaller row as they share it when the window is made smaller once the
// search is over.
TEST_F(InstrumentSearchFrameTest, AWindowResizedDuringTheSearchSharesTheCameraRowAsAResizeAfterItDoes) {
  instruments.loaded = 1 | 2;
  cameras = Cameras(kCameraTypeImagingSource, 2);
  UI::WorkspaceStore workspace(config.Store());
  host.workspace = &workspace;
  const auto row = [](CMainFrame& frame) {
    const std::vector<CameraWindow*>& windows = frame.AtWork()->CameraWindows();
    return std::vector<int>{windows.at(0)->Pane().width(), windows.at(1)->Pane().width()};
  };
  std::vector<int> smaller;  // the row once the window is made smaller after the search
  {
    auto frame = Make();
    frame->resize(1200, 800);
    frame->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->StartupChainDone(); }));
    const std::vector<int> kept = row(*frame);
    ASSERT_NEAR(kept[0], kept[1], 2) << "a first start's even row";
    frame->resize(1000, 700);
    ASSERT_TRUE(ProcessEventsUntil([&] { return row(*frame) != kept; }));
    smaller = row(*frame);
    frame->resize(1200, 800);
    ASSERT_TRUE(ProcessEventsUntil([&] { return row(*frame) != smaller; }));
    ASSERT_TRUE(frame->close());
  }
  auto frame = MakeSearching();
  frame->show();
  frame->resize(1000, 700);  // by the user, while the instruments are looked for
  ASSERT_TRUE(ProcessEventsUntil([&] { return frame->width() == 1000; }));
  held.release.Set();
  ASSERT_TRUE(ProcessEventsUntil([&] { return frame->StartupChainDone(); }));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(frame->size(), QSize(1000, 700)) << "the size the user gave the window";
  const std::vector<int> shown = row(*frame);
  EXPECT_NEAR(shown[0], smaller[0], 2) << "camera window 1";
  EXPECT_NEAR(shown[1], smaller[1], 2) << "camera window 2";
}

TEST_F(InstrumentSearchFrameTest, ClosedDuringTheSearchWaitsForItAndStartsAndSavesNothing) {
  instruments.loaded = 1 | 32;
  auto frame = MakeSearching();
  ASSERT_TRUE(frame->IsCreated());
  bool told = false;
  frame->WhenInstrumentsFound([&] { told = true; });
  frame->show();
  // The load is let go from another thread while the close waits for it.
  std::thread devices([&] { held.release.Set(); });
  EXPECT_TRUE(frame->close());
  devices.join();
  EXPECT_TRUE(frame->IsClosed());
  EXPECT_FALSE(frame->isVisible());
  // The search's end, posted before the close had waited for it, completes
  // nothing.
  QCoreApplication::sendPostedEvents();
  frame->WaitForInstruments();
  EXPECT_FALSE(frame->InstrumentsFound());
  EXPECT_FALSE(told);
  EXPECT_EQ(frame->PaneOf(PaneKind::Heater), nullptr);
  EXPECT_EQ(log, (Log{"ports", "load 63"}));  // no workers, sampling, layout or configuration saved
  frame.reset();
  EXPECT_EQ(log, (Log{"ports", "load 63", "delete workers"}));
}

// The experiment file commands are the frame's from its construction: an
// experiment saved, opened and closed while the instruments are looked for
// leaves the video panes, which come with the instruments, alone.
TEST_F(InstrumentSearchFrameTest, TheFileCommandsWorkWhileTheInstrumentsAreLookedFor) {
  instruments.loaded = 1;
  cameras = Cameras(0, 1);
  auto frame = MakeSearching();
  ASSERT_TRUE(frame->IsCreated());
  frame->show();
  Shell::ExperimentFileCommands& files = frame->FileCommands();

  experiment.mode = kModeLive;
  experiment.startTick = 500;
  experiment.Update([](ExperimentContents& c) {
    for (std::uint32_t i = 0; i < 20; ++i) {
      PMK4xData3 s;
      s.time = 500 + i * 200;
      s.p1 = 60.0f;
      s.index = static_cast<std::int32_t>(i);
      c.pressureSamples.push_back(s);
    }
    return 0;
  });
  const std::string saved = home.root() + "/vessel.tvx";
  ASSERT_TRUE(files.SaveExperimentToFile(saved, "vessel.tvx"));
  experiment.mode = kModeNone;

  UI::ScriptedMessageBoxes boxes;
  ASSERT_TRUE(files.OpenDocumentFile(saved));
  EXPECT_EQ(experiment.mode.load(), kModeFile);
  ASSERT_TRUE(files.CloseExperiment());
  EXPECT_EQ(experiment.mode.load(), kModeNone);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_FALSE(frame->InstrumentsFound());

  held.release.Set();
  frame->WaitForInstruments();
  ASSERT_TRUE(frame->InstrumentsFound());
  EXPECT_NE(frame->PaneOf(PaneKind::Video), nullptr);
}

// A device's arrival reloads the devices on a thread of their own: the
// window goes on handling its events while a probe waits, and shows the
// single unit that the reload found once it ends. A window closed during a
// reload waits for the reload before it stops the rest.
TEST_F(InstrumentSearchFrameTest, AnArrivalReloadsTheDevicesWhileTheWindowGoesOnAnswering) {
  instruments.loaded = 1 | 8;  // the multi interface, and a single-unit pane
  HeldDevices devices;
  held.devices = &devices;
  held.release.Set();  // the start-up's search is not held
  auto frame = MakeSearching();
  frame->WaitForInstruments();
  ASSERT_TRUE(frame->InstrumentsFound());
  frame->show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return frame->StartupChainDone(); }));
  UI::DockingPane* single = frame->PaneOf(PaneKind::Single);
  ASSERT_NE(single, nullptr);
  frame->AtWork()->Panes().ShowPane(*single, false, false);

  // The probe is let go once the window has answered an event while it
  // waited, or, when the window does not answer, after the limit.
  Utils::Sync::Event answered;
  std::jthread probe([&] {
    answered.Wait(std::chrono::milliseconds(30000));
    devices.release.Set();
  });
  frame->Target()->PostMessage(OS::WM_DEVICECHANGE, OS::DBT_DEVICEARRIVAL, 0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return devices.entered.IsSet(); }));
  bool answeredWhileProbing = false, shownWhileProbing = true;
  QTimer::singleShot(0, frame.get(), [&] {
    answeredWhileProbing = !devices.release.IsSet();
    shownWhileProbing = single->isVisible();
    answered.Set();
  });
  ASSERT_TRUE(ProcessEventsUntil([&] { return answered.IsSet(); }));
  probe.join();
  ASSERT_TRUE(answeredWhileProbing) << "the window waited for the probe";
  EXPECT_FALSE(shownWhileProbing) << "nothing is shown before the reload ends";
  EXPECT_TRUE(ProcessEventsUntil([&] { return single->isVisible(); })) << "the single unit found is shown";

  // Another arrival, and the close while its probe waits: the close waits
  // for the reload and then stops and saves the rest.
  devices.entered.Reset();
  devices.release.Reset();
  frame->Target()->PostMessage(OS::WM_DEVICECHANGE, OS::DBT_DEVICEARRIVAL, 0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return devices.entered.IsSet(); }));
  Utils::Sync::Event closing;
  std::jthread letGo([&] {
    closing.Wait();
    devices.release.Set();
  });
  log.clear();
  closing.Set();
  EXPECT_TRUE(frame->close());
  letGo.join();
  EXPECT_TRUE(frame->IsClosed());
  EXPECT_EQ(devices.loadsEnded.load(), 2);
  EXPECT_NE(std::find(log.begin(), log.end(), "save configuration"), log.end());
  QCoreApplication::sendPostedEvents();  // the reload's end, after the close
  frame.reset();
}

// The working half on a window whose own search has not ended, on fakes of
// its own: complete when it is made (panes, status bar, workers, sampling,
// timers, keys, commands, message handling), and when it goes it stops what
// it started, the sampling before the workers, and takes its panes, status
// bar, timers and message handling out of the window.
TEST_F(InstrumentSearchFrameTest, TheWorkingHalfIsCompleteWhenMadeAndTakesAwayWhatItMadeWhenItGoes) {
  auto frame = MakeSearching();  // its own search is held: the window has no working half
  ASSERT_TRUE(frame->IsCreated());
  config.ProductType = kPressureChamber;
  Log workLog;
  FakeInstruments devices{workLog};
  devices.loaded = 1 | 2 | 8;
  FakePanes workPanes{config, workLog};
  FakeSampling workSampling{workLog};
  FakeSystem workSystem{workLog};
  FakeHost workHost{workLog};
  FakeSequencer workSequencer;
  MainFrameServices services{config,    experiment,    devices,
                             workPanes, workSampling,  workSystem,
                             workHost,  workSequencer, [] { return CameraDetection{}; },
                             glue,      templates,     ORV::Test::SharedClock()};
  FrameLayout layout(*frame, workHost);
  WindowOf window(*frame, layout);
  auto work = WorkingFrame::Make(window, services, SearchFindings{devices.loaded, Cameras(0, 2)});
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(frame->AtWork(), nullptr);

  // The panes of the devices and cameras found, docked in the window.
  ASSERT_EQ(work->CameraWindows().size(), 2u);
  for (const PaneKind kind : {PaneKind::Single, PaneKind::Multi, PaneKind::Flow, PaneKind::CameraPane}) {
    UI::DockingPane* pane = work->PaneOf(kind);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->parentWidget(), frame.get());
  }
  EXPECT_EQ(work->PaneOf(PaneKind::Heater), nullptr);
  // Its status bar in place of the search's, with the sequencer's progress.
  EXPECT_EQ(frame->findChild<QWidget*>("StatusBar"), static_cast<QWidget*>(work->StatusBar()));
  ASSERT_NE(work->SequencerProgress(), nullptr);
  EXPECT_EQ(workSequencer.progressBar, work->SequencerProgress());
  // The workers, the sampling on what they found, the timers and the keys.
  EXPECT_TRUE(devices.listeners.failureTarget != nullptr);
  EXPECT_TRUE(workSampling.IsRunning());
  EXPECT_TRUE(workSampling.settings.flowPresent);
  EXPECT_TRUE(workSampling.settings.multiPresent);
  for (const std::uintptr_t timer : {IDT_IDLE_MONITOR, IDT_CLOCK, IDT_STARTUP_CHECK})
    EXPECT_TRUE(frame->HasTimer(timer)) << timer;
  EXPECT_EQ(workSystem.hotKeys.size(), static_cast<std::size_t>(kFunctionKeys));
  // The commands act on its panes: "Show Analysis Window" shows a hidden
  // camera window again.
  UI::DockingPane& first = work->CameraWindows()[0]->Pane();
  work->Panes().ShowPane(first, false, false);
  ASSERT_FALSE(work->Panes().IsPaneVisible(first));
  EXPECT_TRUE(frame->Router().Execute(ID_VIEW_CAMERA_BUTTON));
  EXPECT_TRUE(work->Panes().IsPaneVisible(first));
  // The window's messages reach it: the clock steps the sequencer, a failed
  // device is lost to the fault watch.
  frame->SendMessage(UI::WM_TIMER, IDT_CLOCK, 0);
  EXPECT_EQ(workSequencer.steps, 1);
  EXPECT_EQ(frame->SendMessage(WM_DEVICE_FAILED, kDeviceSinglePressureInterface, 0), 1);
  EXPECT_TRUE(work->Faults().IsLost({kDeviceSinglePressureInterface, 0}));

  workLog.clear();
  work.reset();
  const auto at = [&workLog](const std::string& entry) { return std::find(workLog.begin(), workLog.end(), entry); };
  ASSERT_NE(at("sampling stop"), workLog.end());
  EXPECT_LT(at("sampling stop"), at("delete workers"));
  EXPECT_LT(at("delete workers"), at("hot-plug off"));
  EXPECT_NE(at("hot-plug off"), workLog.end());
  EXPECT_EQ(workSequencer.progressBar, nullptr);
  EXPECT_TRUE(frame->findChildren<QDockWidget*>().isEmpty());
  EXPECT_EQ(frame->findChild<QWidget*>("StatusBar"), nullptr);
  for (const std::uintptr_t timer : {IDT_IDLE_MONITOR, IDT_CLOCK, IDT_STARTUP_CHECK})
    EXPECT_FALSE(frame->HasTimer(timer)) << timer;
  EXPECT_EQ(frame->SendMessage(WM_DEVICE_FAILED, kDeviceSinglePressureInterface, 0), 0);
  frame->SendMessage(UI::WM_TIMER, IDT_CLOCK, 0);
  EXPECT_EQ(workSequencer.steps, 1);

  // The window's own search ends after; nothing of the working half is
  // asked again (the window goes before its events are handled).
  held.release.Set();
  frame.reset();
}

}  // namespace
}  // namespace ORV
