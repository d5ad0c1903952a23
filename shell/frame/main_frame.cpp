#include "shell/frame/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QColor>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/base/configuration.h"
#include "core/base/dpi.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "core/storage/relative_time.h"
#include "platform/os/device_monitor.h"
#include "platform/ui/docking_pane.h"
#include "platform/ui/document_area.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "platform/ui/string_table.h"
#include "shell/app/document_templates.h"
#include "shell/app/file_commands.h"
#include "shell/app/session_experiment.h"
#include "shell/app/small_dialogs.h"
#include "shell/device_messages.h"
#include "shell/fault_watch.h"
#include "shell/frame/frame_application.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/frame_command_host.h"
#include "shell/frame/frame_markers.h"
#include "shell/frame/frame_time_window.h"
#include "shell/frame/status_elements.h"
#include "shell/glue/trace_view_link.h"

namespace ORV {

namespace {

using UI::LoadQString;
using UI::LoadString;

// The end of the search for the instruments, posted by its work.
constexpr std::uint32_t WM_INSTRUMENTS_FOUND = OS::WM_APP + 103;

std::uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The panes the device-message handling opens and closes.
class CMainFrame::DevicePanesOfFrame final : public DevicePanes {
 public:
  explicit DevicePanesOfFrame(CMainFrame& frame) : frame_(frame) {}
  void ShowSingleUnitPane(bool delayedAndInactive) override {
    if (UI::DockingPane* pane = frame_.PaneOf(PaneKind::Single))
      frame_.Panes().ShowPane(*pane, true, !delayedAndInactive);
  }
  void CloseDevicePane(std::uint32_t kind) override {
    const PaneKind paneKind = kind == kDeviceSinglePressureInterface ? PaneKind::Single
                              : kind == kDeviceMultiInterface        ? PaneKind::Multi
                                                                     : PaneKind::Flow;
    if (UI::DockingPane* pane = frame_.PaneOf(paneKind)) frame_.Panes().OnPressCloseButton(*pane);
  }

 private:
  CMainFrame& frame_;
};

// The fault watch's texts, messages and actions through the frame.
class CMainFrame::FaultsOfFrame final : public FaultWatchHost {
 public:
  explicit FaultsOfFrame(CMainFrame& frame) : frame_(frame) {}
  std::string Text(std::uint32_t id, std::initializer_list<std::string_view> args) override {
    return UI::LoadFormatted(id, args);
  }
  void Tell(const std::string& text) override {
    UI::ShowNotice(&frame_, QString::fromStdString(text), UI::ApplicationTitle(), UI::MB_OK | UI::MB_ICONWARNING);
  }
  void AddAction(const std::string& text) override {
    ExperimentData& experiment = frame_.services_.experiment;
    if (ApplicationHooks* hooks = experiment.Hooks()) hooks->AddAction(experiment.ExperimentClock().Now(), text);
  }
  bool Collecting() override { return frame_.services_.experiment.mode == kModeLive; }
  std::uint64_t SteadyMs() override { return ORV::SteadyMs(); }
  std::string CameraName(int index) override {
    if (index >= 0 && index < static_cast<int>(frame_.captions_.size()) && !frame_.captions_[index].empty())
      return frame_.captions_[index];
    return UI::LoadFormatted(UI::kCameraNameString, {std::to_string(index + 1)});
  }
  void SourceChanged(const WatchedSource& source, bool lost) override { frame_.OnSourceChanged(source, lost); }

 private:
  CMainFrame& frame_;
};

CMainFrame::CMainFrame(MainFrameServices services) : services_(std::move(services)) {
  setObjectName("MainFrame");
  // The documents (trace views and sheets) and the experiment file commands
  // on them: they open in the document area OnCreate makes.
  Configuration& config = services_.configuration;
  views_ = std::make_unique<FrameViews>(FrameViews::Setup{config, services_.experiment, services_.glue,
                                                          services_.templates, config.Store(), services_.graphs},
                                        *this);
  fileHost_ = std::make_unique<FrameFileHost>(*this, services_.experiment, *views_);
  access_ = std::make_unique<Shell::SessionExperiment>(services_.experiment, config, services_.clock, views_.get());
  fileCommands_ = std::make_unique<Shell::ExperimentFileCommands>(*access_, *fileHost_);
  panes_ = std::make_unique<UI::PaneManager>(*this);
  inbox_ = std::make_shared<SampleInbox>(Target());
  devicePanes_ = std::make_unique<DevicePanesOfFrame>(*this);
  faultHost_ = std::make_unique<FaultsOfFrame>(*this);
  faults_ = std::make_unique<FaultWatch>(*faultHost_);
  SetHandler(WM_NEW_SAMPLE, [this](OS::WPARAM w, OS::LPARAM l) { return OnNewSample(w, l); });
  SetHandler(UI::WM_TIMER, [this](OS::WPARAM w, OS::LPARAM) { return OnTimer(w); });
  SetHandler(OS::WM_DEVICECHANGE, [this](OS::WPARAM w, OS::LPARAM) { return OnDeviceChange(w); });
  SetHandler(DeviceMessageHandler::WM_DEVICES_RELOADED, [this](OS::WPARAM, OS::LPARAM) -> OS::LRESULT {
    if (deviceMessages_) deviceMessages_->OnReloadEnded();
    return 0;
  });
  SetHandler(WM_HOTKEY, [this](OS::WPARAM w, OS::LPARAM) { return OnHotKey(w); });
  SetHandler(WM_DEVICE_FAILED, [this](OS::WPARAM w, OS::LPARAM l) {
    if (faults_) faults_->Lost({static_cast<std::uint32_t>(w), static_cast<int>(l)});
    return deviceMessages_ ? deviceMessages_->OnDeviceFailed(static_cast<std::uint32_t>(w)) : 1;
  });
  for (const std::uint32_t message : {Shell::WM_TIME_POSITION, Shell::WM_TIME_SPAN}) {
    SetHandler(message, [this, message](OS::WPARAM w, OS::LPARAM l) -> OS::LRESULT {
      if (timeWindow_) timeWindow_->HandleMessage(message, w, l);
      return 0;
    });
  }
  SetHandler(IdleMonitor::WM_PRESSURE_NOT_CONNECTED, [this](OS::WPARAM, OS::LPARAM) -> OS::LRESULT {
    std::string text;
    if (LoadString(UI::kPressureInterfaceConnectedString, text)) {
      UI::MessageBox(this, QString::fromStdString(text), UI::ApplicationTitle(), UI::MB_OK | UI::MB_ICONEXCLAMATION);
    }
    return 0;
  });
  setMinimumSize(kMinimumFrameWidth, kMinimumFrameHeight);
  if (OnCreate() == 0) services_.templates.RegisterWith(*documents_);
}

CMainFrame::~CMainFrame() {
  // A search or a reload of the devices still running uses the
  // instruments: it ends first.
  if (search_) search_->Wait();
  deviceMessages_.reset();
  CloseMessageWindow();
  StopBackgroundWork();
  if (deviceNotifications_) services_.system.UnregisterDeviceNotifications();
  idleMonitor_.reset();
  services_.sequencer.SetProgressBar(nullptr);
  // The ribbon, the status bar, the document area and the panes use the
  // router and the services, which are members: they go first.
  const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) delete child;
  ribbon_ = nullptr;
  statusBar_ = nullptr;
  navigation_ = nullptr;
  sequencerProgress_ = nullptr;
  heatBar_ = nullptr;
  documents_ = nullptr;
}

void CMainFrame::StopBackgroundWork() {
  // The sampling reads the workers' caches: it ends first.
  services_.sampling.Stop();
  services_.instruments.DeleteWorkers();
}

int CMainFrame::OnCreate() {
  if (!CreateWindowParts()) return -1;
  made_ = true;
  LookForInstruments();
  // A search run at once has ended: the frame is completed now, as a
  // posted end would do it.
  if (services_.instrumentSearch == InstrumentSearch::Run::kAtOnce && !CompleteWithInstruments()) {
    made_ = false;
    return -1;
  }
  return 0;
}

bool CMainFrame::CreateWindowParts() {
  Configuration& config = services_.configuration;
  static constexpr std::array<std::uint32_t, 6> kRibbonTextIds{UI::kShowAnalysisWindowString,
                                                               UI::kShowVideoWindowString,
                                                               UI::kStartString,
                                                               UI::kStartDataCollectionTipString,
                                                               UI::kStopString,
                                                               UI::kStopDataCollectionString};
  for (std::size_t i = 0; i < kRibbonTextIds.size(); ++i) ribbonTexts_[i] = LoadString(kRibbonTextIds[i]);

  documents_ = new UI::DocumentArea(this);
  documents_->setViewMode(QMdiArea::TabbedView);
  documents_->setTabsClosable(true);
  documents_->setTabsMovable(true);
  documents_->setDocumentMode(true);
  setCentralWidget(documents_);

  if (!CreateRibbon()) return false;
  LoadZoneColors();
  ShowRecentFiles();
  if (auto* border = ribbon_->FindByID<UI::RibbonColorButton>(ID_ZONE_BORDER_COLOR_BUTTON))
    border->SetColor(config.ZoneBorderColor);
  if (auto* inner = ribbon_->FindByID<UI::RibbonColorButton>(ID_ZONE_INNER_COLOR_BUTTON))
    inner->SetColor(config.ZoneInnerEdgeColor);
  if (auto* outer = ribbon_->FindByID<UI::RibbonColorButton>(ID_ZONE_OUTER_COLOR_BUTTON))
    outer->SetColor(config.ZoneOuterEdgeColor);
  if (auto* exportCombo = ribbon_->FindByID<UI::RibbonComboBox>(ID_TRACE_EXPORT_COMBO)) exportCombo->SetEditable(false);

  statusBar_ = new CORVStatusbar(this);
  statusBar_->setObjectName("StatusBar");
  statusBar_->SetRouter(&router_);
  statusBar_->hide();  // shown in the window once the instruments are known
  // Until then the status bar says what the program is doing.
  auto* searching = new QStatusBar(this);
  searching->setObjectName("SearchStatusBar");
  searching->setSizeGripEnabled(true);
  searching->addWidget(new QLabel(LoadQString(UI::kLookingForInstrumentsString), searching), 1);
  setStatusBar(searching);
  setDockNestingEnabled(true);
  // The instrument columns run the full height; the camera windows sit
  // between them at the bottom.
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);

  // The window's place the user left at the last close, where one is kept
  // (the panes' places follow once they are made).
  layoutRestored_ = services_.host.LoadWorkspaceState(*this);
  // Commands without a handler show disabled: none has one until the
  // instruments are found.
  router_.StartIdleUpdates();
  // The title follows the experiment whenever the program has done what it
  // had to and waits.
  UpdateWindowTitle();
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateWindowTitle(); });
  return true;
}

void CMainFrame::LookForInstruments() {
  const Configuration& config = services_.configuration;
  productType_ = config.ProductType == kIncubationChamber ? kIncubationChamber : kPressureChamber;
  SetHandler(WM_INSTRUMENTS_FOUND, [this](OS::WPARAM, OS::LPARAM) -> OS::LRESULT {
    WaitForInstruments();
    return 0;
  });
  search_ = std::make_unique<InstrumentSearch>(services_.instrumentSearch);
  search_->Start([this, target = Target()] {
    FindInstruments();
    target->PostMessage(WM_INSTRUMENTS_FOUND, 0, 0);
  });
}

void CMainFrame::FindInstruments() {
  FrameInstruments& instruments = services_.instruments;
  CameraDetection cameras;
  const auto detectCameras = [this, &cameras] {
    if (services_.detectCameras) cameras = services_.detectCameras();
  };
  // The cameras are detected beside the devices' load when the search has
  // a thread of its own; after it, as ever, when it runs at once.
  const bool beside = services_.instrumentSearch == InstrumentSearch::Run::kOnItsOwnThread;
  InstrumentSearch cameraSearch(InstrumentSearch::Run::kOnItsOwnThread);
  if (beside) cameraSearch.Start(detectCameras);
  instruments.ReloadPorts();
  const std::uint32_t loaded = instruments.LoadDevices(kAllDevices);
  if (beside) {
    cameraSearch.Wait();
  } else {
    detectCameras();
  }
  found_ = Found{loaded, std::move(cameras)};
}

void CMainFrame::WaitForInstruments() {
  if (!search_ || created_ || closed_) return;
  search_->Wait();
  if (CompleteWithInstruments()) return;
  // A pane could not be made (logged): the frame is of no use, as when a
  // search at once fails.
  LogError("CMainFrame::OnCreate() - the frame could not be completed with its instruments; it closes");
  close();
}

void CMainFrame::WhenInstrumentsFound(std::function<void()> then) {
  if (created_) {
    then();
  } else if (!closed_) {
    whenFound_.push_back(std::move(then));
  }
}

bool CMainFrame::CompleteWithInstruments() {
  if (search_) search_->Wait();
  PlanFromInstruments();
  const bool shown = isVisible();
  if (!CreatePanes()) return false;
  CreateStatusBar();
  services_.sequencer.SetProgressBar(sequencerProgress_);

  Configuration& config = services_.configuration;
  const SamplingPlan sampling = PlanSampling(config.SampleFrequency, cameraKind_, config.SynchroniseDataCollection);
  synchronised_ = sampling.synchronised;
  if (sampling.storeBack) config.SampleFrequency = sampling.configuredIndex;
  frequencyIndex_ = sampling.frequencyIndex;
  documents_->EnableWindowsDialog(router_, ID_WINDOWS_DIALOG, "Windows...");

  StartInstruments();
  RestoreLayout();
  StartTimers();
  UpdateMarkerButtons();
  SetTimespanText(config.TraceTimeSpan);

  if (!services_.sampling.Restart(CurrentSamplerSettings())) {
    LogError("CMainFrame::OnCreate() - the synchronised sampling did not start");
  }
  created_ = true;
  CreateCommands();
  RunStartupChain();
  // The first start's place again, for the room the panes ask for.
  if (firstStartArea_) PlaceForFirstStart(*firstStartArea_);
  // Docks added to a window on the screen split the room of the one beside
  // them as each comes: without a layout the user left, the camera windows
  // share their row evenly, as in a window laid out before it first shows.
  if (shown && !layoutRestored_) ShareCameraRowEvenly();

  std::vector<std::function<void()>> then;
  then.swap(whenFound_);
  for (const std::function<void()>& step : then) step();
  return true;
}

// The product type, the cameras and the flow source from what the search
// found.
void CMainFrame::PlanFromInstruments() {
  productType_ = ProductTypeAfterLoad(productType_, found_.loaded);
  const CameraDetection& detection = found_.cameras;
  cameraKind_ = detection.cameraKind;
  cameraCount_ = std::clamp(detection.cameraCount, 0, kMaxCameras);
  std::vector<std::string> names(
      detection.deviceNames.begin(),
      detection.deviceNames.begin() + std::min<std::size_t>(detection.deviceNames.size(), cameraCount_));
  names.resize(cameraCount_);

  const CameraPlan cameras = PlanCameras(productType_, names);
  multipleCameras_ = cameras.multipleCameras;
  captions_ = cameras.captions;
  deviceNames_ = cameras.deviceNames;
  for (const std::string& name : cameras.registeredNames) services_.experiment.AddCamera(name);
  flowFromMulti_ = services_.instruments.FlowFromMulti();

  deviceNotifications_ = services_.system.RegisterDeviceNotifications(Target());
}

// The device workers, the hot-plug handling and the inactivity monitor.
void CMainFrame::StartInstruments() {
  Configuration& config = services_.configuration;
  ExperimentData& experiment = services_.experiment;
  FrameInstruments& instruments = services_.instruments;
  StartWorkers();
  if (SamplerDevices* devices = instruments.Devices()) {
    // Reloads run where the search ran: on a thread of their own in the
    // program, so that the window answers while the devices are probed.
    deviceMessages_ =
        std::make_unique<DeviceMessageHandler>(*devices, *devicePanes_, SteadyMs, services_.instrumentSearch, Target());
    deviceMessages_->WatchHeatController(instruments.HeatControllerLoaded());
    IdleMonitor::Experiment watch{
        [&experiment] { return experiment.mode == kModeFile; },
        [&experiment] { return experiment.mode == kModeLive; },
        [&experiment] { return experiment.videoEnabled.load(); },
        [&config] { return config.LiveTrace; },
    };
    idleMonitor_ = std::make_unique<IdleMonitor>(*devices, watch, Target(), SteadyMs);
  }
}

// The panes laid out, then as the user left them at the last close where a
// layout is kept; the combo boxes and camera windows take their settings.
void CMainFrame::RestoreLayout() {
  UpdatePaneLayout(true, false);
  layoutRestored_ = services_.host.LoadWorkspaceState(*this);
  FillCombos();
  PassCameraSettings();
}

void CMainFrame::StartTimers() {
  SetTimer(IDT_IDLE_MONITOR, kIdleMonitorMs);
  SetTimer(IDT_CLOCK, kClockMs);
  SetTimer(IDT_STARTUP_CHECK, kStartupCheckMs);
  for (int k = 0; k < kFunctionKeys; ++k) services_.system.RegisterHotKey(Target(), IDHOT_F1 + k, k);
}

// The ribbon's and the status bar's commands, the time window over the
// trace views, and the video panes at their first frame.
void CMainFrame::CreateCommands() {
  Configuration& config = services_.configuration;
  router_.OnCommand(ID_VIEW_CAMERA_BUTTON, [this] { OnViewCamera(); });
  router_.OnCommand(ID_APP_EXIT, [this] { close(); });
  router_.OnCommand(ID_RESET_BUTTON, [this] { OnResetLayout(); });
  CreateCollectionCommands();
  AddMarkerCommands(
      router_, this, config, &services_.glue, [this] { UpdateMarkerButtons(); },
      [this]() -> Shell::GlueTraceView* {
        QMdiSubWindow* active = documents_ ? documents_->currentSubWindow() : nullptr;
        auto* document = active ? dynamic_cast<TraceDocument*>(active->widget()) : nullptr;
        return document ? document->Link() : nullptr;
      });
  timeWindow_ = std::make_unique<FrameTimeWindow>(*this, services_.glue, services_.experiment, config);
  timeWindow_->ResetSlider();
  commands_ = std::make_unique<FrameCommands>(
      *this, config, services_.experiment,
      FrameCommands::Links{[this] { services_.sampling.Restart(CurrentSamplerSettings()); },
                           [this] { settingsImported_ = true; }, services_.host, *views_, *fileCommands_});
  commands_->Commands().ResetVideoPanes();
}

void CMainFrame::UpdateWindowTitle() {
  const std::string name = services_.experiment.Read([](const ExperimentContents& c) { return c.name; });
  const QString title = QString::fromStdString(FrameTitle(name, UI::ApplicationTitle().toStdString()));
  if (windowTitle() != title) setWindowTitle(title);
  const bool modified = services_.experiment.modified;
  if (isWindowModified() != modified) setWindowModified(modified);
}

void CMainFrame::PlaceForFirstStart(const QRect& available) {
  // Before the instruments are found the panes are not there yet: the place
  // is taken again for them.
  firstStartArea_.reset();
  if (!created_) firstStartArea_ = available;
  const QSize needed = sizeHint();
  const FirstPlacement place = PlaceAtFirstStart(available.left(), available.top(), available.width(),
                                                 available.height(), needed.width(), needed.height());
  setGeometry(place.left, place.top, place.width, place.height);
  if (place.maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainFrame::RunStartupChain() {
  // The wait runs outside the handlers of the GUI thread; the three steps
  // then run on it one after the other.
  QTimer::singleShot(150, this, [this] {
    UnhideDockingPanes();
    // The open views of the last run are reopened by the views' own part of
    // the program once it is there.
    UpdatePaneLayout(false, false);
    FitFixedPanes();
    startupChainDone_ = true;
  });
}

bool CMainFrame::OnClose(bool ask) {
  if (closed_) return true;
  if (!created_) {
    CloseDuringTheSearch();
    closed_ = true;
    return true;
  }
  // The questions come before anything stops: a save that does not happen
  // leaves the program as it was.
  if (ask && !AskToSaveBeforeTheClose()) return false;
  StopForTheClose();
  SaveLayoutAndSettings();
  closed_ = true;
  return true;
}

void CMainFrame::CloseDuringTheSearch() {
  // Closed while the instruments are looked for (or the frame could not
  // be completed): nothing was started, and there is no layout or
  // changed record to keep. The search cannot be cut short (a device's
  // load waits out its time-out), so the window goes first.
  hide();
  if (search_) search_->Wait();
  whenFound_.clear();
}

bool CMainFrame::AskToSaveBeforeTheClose() {
  // Cancel on either question leaves the program open as it was.
  if (productType_ == kPressureChamber && services_.host.SequenceChanged()) {
    switch (Shell::AskSaveChangesBox(this, LoadQString(UI::kCurrentSequenceHasBeenString))) {
      case SaveAnswer::Yes:
        services_.host.SaveSequence();
        break;
      case SaveAnswer::No:
        break;
      case SaveAnswer::Cancel:
        return false;
    }
  }
  if (services_.experiment.modified) {
    switch (Shell::AskSaveChangesBox(this, LoadQString(UI::kCurrentExperimentHasBeenString))) {
      case SaveAnswer::Yes:
        if (!services_.host.SaveExperiment()) return false;
        break;
      case SaveAnswer::No:
        break;
      case SaveAnswer::Cancel:
        return false;
    }
  }
  return true;
}

void CMainFrame::StopForTheClose() {
  // The hot-plug handling ends first: a reload still running opens devices
  // and writes the ports it found into the configuration, which is saved
  // after this.
  deviceMessages_.reset();
  KillTimer(IDT_CLOCK);
  services_.sampling.Stop();
  if (deviceNotifications_) {
    services_.system.UnregisterDeviceNotifications();
    deviceNotifications_ = false;
  }
  FrameInstruments& instruments = services_.instruments;
  instruments.StopMultiTimer();
  instruments.StopFlow();
  instruments.StopSingle();
  instruments.StopMulti();
  instruments.StopMicroscopes();
  // Capture and playback end here, on the GUI thread that owns the controls.
  for (CameraWindow* window : cameraWindows_) {
    if (!window->HasControl()) continue;
    if (window->IsCapturing() || window->IsVideoPlaying()) window->StopCapture();
  }
  for (int k = 0; k < kFunctionKeys; ++k) services_.system.UnregisterHotKey(IDHOT_F1 + k);
}

void CMainFrame::SaveLayoutAndSettings() {
  if (!settingsImported_) {
    // The next start shows the live panes: during a review the layout kept
    // is the one live work had when the review began. (Laid out live again
    // here, the docks would be saved before the window has placed them,
    // with sizes half the review's, and each start would split the camera
    // windows' row differently.)
    if (InReview() && (liveLayout_.isEmpty() || !restoreState(liveLayout_))) LayOutPanes(false, false, false);
    services_.host.SaveWorkspaceState(*this);
    services_.host.SaveConfiguration();
  }
}

void CMainFrame::EndWithoutQuestions() {
  if (collection_ && collection_->CollectionState() == kCollecting) collection_->Control().Stop(false);
  OnClose(false);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (OnClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace ORV
