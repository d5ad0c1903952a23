#include "shell/frame/working_frame.h"

#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "core/settings/custom_settings.h"
#include "core/storage/relative_time.h"
#include "platform/os/device_monitor.h"
#include "platform/ui/docking_pane.h"
#include "platform/ui/document_area.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "platform/ui/string_table.h"
#include "shell/device_messages.h"
#include "shell/fault_watch.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/frame_command_host.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_layout.h"
#include "shell/frame/frame_markers.h"
#include "shell/frame/frame_time_window.h"
#include "shell/frame/frame_window.h"
#include "shell/frame/status_elements.h"
#include "shell/glue/trace_view_link.h"

namespace ORV {

namespace {

using UI::LoadString;

std::uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// "F1" to "F12", appended in two steps (the release build's restrict check
// misreads a literal plus a temporary string).
std::string FunctionKeyName(int k) {
  std::string name = "F";
  name += std::to_string(k + 1);
  return name;
}

}  // namespace

// The panes the device-message handling opens and closes.
class WorkingFrame::DevicePanesOfFrame final : public DevicePanes {
 public:
  explicit DevicePanesOfFrame(WorkingFrame& work) : work_(work) {}
  void ShowSingleUnitPane(bool delayedAndInactive) override {
    if (UI::DockingPane* pane = work_.PaneOf(PaneKind::Single))
      work_.Panes().ShowPane(*pane, true, !delayedAndInactive);
  }
  void CloseDevicePane(std::uint32_t kind) override {
    const PaneKind paneKind = kind == kDeviceSinglePressureInterface ? PaneKind::Single
                              : kind == kDeviceMultiInterface        ? PaneKind::Multi
                                                                     : PaneKind::Flow;
    if (UI::DockingPane* pane = work_.PaneOf(paneKind)) work_.Panes().OnPressCloseButton(*pane);
  }

 private:
  WorkingFrame& work_;
};

// The fault watch's texts, messages and actions through the frame.
class WorkingFrame::FaultsOfFrame final : public FaultWatchHost {
 public:
  explicit FaultsOfFrame(WorkingFrame& work) : work_(work) {}
  std::string Text(std::uint32_t id, std::initializer_list<std::string_view> args) override {
    return UI::LoadFormatted(id, args);
  }
  void Tell(const std::string& text) override { Show(text); }
  void TellLost(const WatchedSource& source, const std::string& text) override { notices_[source] = Show(text); }
  void WithdrawLost(const WatchedSource& source) override {
    const auto notice = notices_.find(source);
    if (notice == notices_.end()) return;
    UI::WithdrawNotice(notice->second);
    notices_.erase(notice);
  }
  void AddAction(std::uint32_t time, const std::string& text) override {
    ExperimentData& experiment = work_.services_.experiment;
    if (ApplicationHooks* hooks = experiment.Hooks()) hooks->AddAction(time, text);
  }
  bool Collecting() override { return work_.services_.experiment.mode == kModeLive; }
  std::uint32_t CollectionStart() override { return work_.services_.experiment.startTick.load(); }
  std::uint32_t Now() override { return work_.services_.experiment.ExperimentClock().Now(); }
  std::uint64_t SteadyMs() override { return ORV::SteadyMs(); }
  std::string CameraName(int index) override {
    const std::vector<std::string>& captions = work_.plan_.captions;
    if (index >= 0 && index < static_cast<int>(captions.size()) && !captions[index].empty()) return captions[index];
    return UI::LoadFormatted(UI::kCameraNameString, {std::to_string(index + 1)});
  }
  void SourceChanged(const WatchedSource& source, bool lost) override { work_.OnSourceChanged(source, lost); }

 private:
  UI::NoticeId Show(const std::string& text) {
    return UI::ShowNotice(&work_.window_.Widget(), QString::fromStdString(text), UI::ApplicationTitle(),
                          UI::MB_OK | UI::MB_ICONWARNING);
  }

  WorkingFrame& work_;
  // The notice of each lost source, until it is back.
  std::map<WatchedSource, UI::NoticeId> notices_;
};

std::unique_ptr<WorkingFrame> WorkingFrame::Make(FrameWindow& window, MainFrameServices& services,
                                                 const SearchFindings& found) {
  Plan plan = PlanFrom(window, services, found);
  const bool deviceNotifications = services.system.RegisterDeviceNotifications(window.Messages().Target());
  auto panes = std::make_unique<UI::PaneManager>(window.Widget());
  PaneList made;
  std::vector<CameraWindow*> cameraWindows;
  if (!CreatePanes(services, plan, *panes, made, cameraWindows)) {
    // Nothing else was started; the panes made stay in the window, which
    // is of no use now and closes.
    if (deviceNotifications) services.system.UnregisterDeviceNotifications();
    return nullptr;
  }
  return std::unique_ptr<WorkingFrame>(new WorkingFrame(window, services, std::move(plan), std::move(panes),
                                                        std::move(made), std::move(cameraWindows),
                                                        deviceNotifications));
}

WorkingFrame::Plan WorkingFrame::PlanFrom(FrameWindow& window, MainFrameServices& services,
                                          const SearchFindings& found) {
  Plan plan;
  plan.productType = ProductTypeAfterLoad(window.ConfiguredProductType(), found.loaded);
  const CameraDetection& detection = found.cameras;
  plan.cameraKind = detection.cameraKind;
  plan.cameraCount = std::clamp(detection.cameraCount, 0, kMaxCameras);
  std::vector<std::string> names(
      detection.deviceNames.begin(),
      detection.deviceNames.begin() + std::min<std::size_t>(detection.deviceNames.size(), plan.cameraCount));
  names.resize(plan.cameraCount);

  const CameraPlan cameras = PlanCameras(plan.productType, names);
  plan.multipleCameras = cameras.multipleCameras;
  plan.captions = cameras.captions;
  plan.deviceNames = cameras.deviceNames;
  for (const std::string& name : cameras.registeredNames) services.experiment.AddCamera(name);
  plan.flowFromMulti = services.instruments.FlowFromMulti();
  return plan;
}

WorkingFrame::WorkingFrame(FrameWindow& window, MainFrameServices& services, Plan plan,
                           std::unique_ptr<UI::PaneManager> panes, PaneList paneList,
                           std::vector<CameraWindow*> cameraWindows, bool deviceNotifications)
    : window_(window),
      services_(services),
      plan_(std::move(plan)),
      panes_(std::move(panes)),
      paneList_(std::move(paneList)),
      cameraWindows_(std::move(cameraWindows)),
      texts_{LoadString(UI::kShowAnalysisWindowString), LoadString(UI::kShowVideoWindowString),
             LoadString(UI::kStartString), LoadString(UI::kStartDataCollectionTipString)},
      deviceNotifications_(deviceNotifications),
      inbox_(std::make_shared<SampleInbox>(window.Messages().Target())),
      devicePanes_(std::make_unique<DevicePanesOfFrame>(*this)),
      faultHost_(std::make_unique<FaultsOfFrame>(*this)),
      faults_(std::make_unique<FaultWatch>(*faultHost_)) {
  CreateStatusBar();
  services_.sequencer.SetProgressBar(sequencerProgress_);

  Configuration& config = services_.configuration;
  const SamplingPlan sampling =
      PlanSampling(config.SampleFrequency, plan_.cameraKind, config.SynchroniseDataCollection);
  synchronised_ = sampling.synchronised;
  if (sampling.storeBack) config.SampleFrequency = sampling.configuredIndex;
  frequencyIndex_ = sampling.frequencyIndex;
  window_.Documents().EnableWindowsDialog(window_.Router(), ID_WINDOWS_DIALOG, "Windows...");

  StartInstruments();
  RestoreLayout();
  StartTimers();
  UpdateMarkerButtons();
  window_.SetTimespanText(config.TraceTimeSpan);

  if (!services_.sampling.Restart(CurrentSamplerSettings())) {
    LogError("WorkingFrame::WorkingFrame() - the synchronised sampling did not start");
  }
  CreateCommands();
  RunStartupChain();
  // The messages of what was started come to the window; they are handled
  // from here on (none is delivered while this is being made).
  SetMessageHandlers();
}

WorkingFrame::~WorkingFrame() {
  // A reload of the devices still running uses the instruments: it ends
  // first. Then no message or timer of this reaches the window.
  deviceMessages_.reset();
  for (const std::uint32_t message :
       {WM_NEW_SAMPLE, UI::WM_TIMER, OS::WM_DEVICECHANGE, DeviceMessageHandler::WM_DEVICES_RELOADED, WM_HOTKEY,
        WM_DEVICE_FAILED, Shell::WM_TIME_POSITION, Shell::WM_TIME_SPAN, IdleMonitor::WM_PRESSURE_NOT_CONNECTED})
    window_.Messages().SetHandler(message, {});
  for (const std::uintptr_t timer : {IDT_IDLE_MONITOR, IDT_CLOCK, IDT_STARTUP_CHECK})
    window_.Messages().KillTimer(timer);
  // The sampling reads the workers' caches: it ends first.
  services_.sampling.Stop();
  services_.instruments.DeleteWorkers();
  if (deviceNotifications_) services_.system.UnregisterDeviceNotifications();
  idleMonitor_.reset();
  services_.sequencer.SetProgressBar(nullptr);
  // The panes and the status bar go before what they show and act on.
  for (const auto& [plan, pane] : paneList_) delete pane;
  delete statusHolder_;
}

void WorkingFrame::CreateStatusBar() {
  statusBar_ = new CORVStatusbar(&window_.Widget());
  statusBar_->setObjectName("StatusBar");
  statusBar_->SetRouter(&window_.Router());
  UI::RibbonStatusBar& bar = *statusBar_;
  auto navigation = std::make_unique<CNavigationControllerBar>();
  navigation->SetNavigate([this](std::int32_t position) { NavigateTo(position); });
  navigation_ = navigation.get();
  bar.AddElement(std::move(navigation), "Navigation", false);
  statusBar_->SetNavigationBar(navigation_);
  statusBar_->Popup().SetPictureSource(IndexImagePictures(services_.experiment));
  if (plan_.productType == kPressureChamber) {
    auto progress = std::make_unique<CORVRibbonProgressBar>(LoadString(UI::kSequencerStartedString));
    sequencerProgress_ = progress.get();
    bar.AddElement(std::move(progress), "Sequencer");
    bar.AddSeparator();
  }
  if (plan_.productType == kIncubationChamber) {
    auto heat = std::make_unique<CORVRibbonHeatControllerBar>(LoadString(UI::kFlowOffString));
    heatBar_ = heat.get();
    bar.AddElement(std::move(heat), "Heat controller");
    bar.AddSeparator();
  }
  const Configuration& config = services_.configuration;
  for (int k = 0; k < kFunctionKeys; ++k) {
    auto button = std::make_unique<UI::StatusBarButton>(kFunctionKeyButtons[k], FunctionKeyName(k));
    bar.AddElement(std::move(button), config.HotKeys[k]);
  }
  auto start = std::make_unique<UI::StatusBarButton>(ID_STATUS_START_BUTTON, texts_[2]);
  start->SetToolTipText(texts_[3]);
  bar.AddExtendedElement(std::move(start), "Start");
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>("\t\t\t\t\t\t\t"), "Start/Stop data collection", false);
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>(std::string(25, ' ')), "Clock");
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>(std::string(14, ' ')), "Elapsed time");
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>("------------"), "Instrument time");
  bar.AddExtendedSeparator();
  // The bar sits under the docks, across the whole window, in place of the
  // one that said the instruments were being looked for.
  window_.Widget().setStatusBar(nullptr);
  statusHolder_ = new QStatusBar(&window_.Widget());
  statusHolder_->setSizeGripEnabled(true);
  statusHolder_->addWidget(statusBar_, 1);
  statusBar_->show();
  window_.Widget().setStatusBar(statusHolder_);
}

// The device workers, the hot-plug handling and the inactivity monitor.
void WorkingFrame::StartInstruments() {
  Configuration& config = services_.configuration;
  ExperimentData& experiment = services_.experiment;
  FrameInstruments& instruments = services_.instruments;
  StartWorkers();
  if (SamplerDevices* devices = instruments.Devices()) {
    // Reloads run where the search ran: on a thread of their own in the
    // program, so that the window answers while the devices are probed.
    deviceMessages_ = std::make_unique<DeviceMessageHandler>(*devices, *devicePanes_, SteadyMs,
                                                             services_.instrumentSearch, window_.Messages().Target());
    deviceMessages_->WatchHeatController(instruments.HeatControllerLoaded());
    IdleMonitor::Experiment watch{
        [&experiment] { return experiment.mode == kModeFile; },
        [&experiment] { return experiment.mode == kModeLive; },
        [&experiment] { return experiment.videoEnabled.load(); },
        [&config] { return config.LiveTrace; },
    };
    idleMonitor_ = std::make_unique<IdleMonitor>(*devices, watch, window_.Messages().Target(), SteadyMs);
  }
}

// The panes laid out, then as the user left them at the last close where a
// layout is kept; the combo boxes and camera windows take their settings.
void WorkingFrame::RestoreLayout() {
  UpdatePaneLayout(true, false);
  window_.Layout().RestorePanes();
  FillCombos();
  PassCameraSettings();
}

void WorkingFrame::FillCombos() {
  UI::RibbonBar& ribbon = window_.Ribbon();
  if (auto* cameras = ribbon.FindByID<UI::RibbonComboBox>(ID_RIBBON_CAMERA_COMBO)) {
    cameras->RemoveAllItems();
    for (const std::string& caption : plan_.captions) cameras->AddItem(caption);
    cameras->SelectItem(0);
  }
  // The camera pane starts on the first camera window.
  AttachCameraPane(0);
  FillVideoQualityCombo();
  if (auto* exportCombo = ribbon.FindByID<UI::RibbonComboBox>(ID_TRACE_EXPORT_COMBO)) {
    exportCombo->RemoveAllItems();
    for (const std::uint32_t id :
         {UI::kMeanValueString, UI::kMaximumValueString, UI::kMinimumValueString, UI::kAverageSlopeString})
      exportCombo->AddItem(LoadString(id));
    exportCombo->SelectItem(std::clamp(services_.configuration.LastUsedAnalysisExportType, 0, 3));
  }
}

void WorkingFrame::FillVideoQualityCombo() {
  auto* quality = window_.Ribbon().FindByID<UI::RibbonComboBox>(ID_RECORD_QUALITY_COMBO);
  if (!quality) return;
  const Configuration& config = services_.configuration;
  quality->RemoveAllItems();
  quality->AddItem(LoadString(UI::kLowString));
  quality->AddItem(LoadString(UI::kMediumString));
  quality->AddItem(LoadString(UI::kHighString));
  if (plan_.cameraKind == kCameraTypeImagingSource) quality->AddItem(LoadString(UI::kSameSourceString));
  if (config.VideoRecordFactor == config.VideoRecordLowFactor) {
    quality->SelectItem(0);
  } else if (config.VideoRecordFactor == config.VideoRecordHighFactor) {
    quality->SelectItem(2);
  } else {
    quality->SelectItem(1);
  }
}

void WorkingFrame::UpdateMarkerButtons() {
  const Configuration& config = services_.configuration;
  const std::string command = LoadString(UI::kCommandString);
  for (int k = 0; k < kFunctionKeys; ++k) {
    if (UI::RibbonElement* button = window_.Ribbon().FindByID(kFunctionKeyButtons[k])) {
      button->SetText(config.HotKeys[k].empty() ? FunctionKeyName(k) : config.HotKeys[k]);
      button->SetDescription(command);
    }
    if (UI::StatusBarElement* element = statusBar_->FindElement(kFunctionKeyButtons[k])) {
      element->SetLabel(config.HotKeys[k]);
      element->SetToolTipText(config.HotKeys[k]);
    }
  }
}

void WorkingFrame::StartTimers() {
  window_.Messages().SetTimer(IDT_IDLE_MONITOR, kIdleMonitorMs);
  window_.Messages().SetTimer(IDT_CLOCK, kClockMs);
  window_.Messages().SetTimer(IDT_STARTUP_CHECK, kStartupCheckMs);
  for (int k = 0; k < kFunctionKeys; ++k) services_.system.RegisterHotKey(window_.Messages().Target(), IDHOT_F1 + k, k);
}

// The ribbon's and the status bar's commands, the time window over the
// trace views, and the video panes at their first frame.
void WorkingFrame::CreateCommands() {
  Configuration& config = services_.configuration;
  UI::CommandRouter& router = window_.Router();
  router.OnCommand(ID_VIEW_CAMERA_BUTTON, [this] { OnViewCamera(); });
  router.OnCommand(ID_APP_EXIT, [this] { window_.Widget().close(); });
  router.OnCommand(ID_RESET_BUTTON, [this] { OnResetLayout(); });
  CreateCollectionCommands();
  AddMarkerCommands(
      router, &window_.Widget(), config, &services_.glue, [this] { UpdateMarkerButtons(); },
      [this]() -> Shell::GlueTraceView* {
        QMdiSubWindow* active = window_.Documents().currentSubWindow();
        auto* document = active ? dynamic_cast<TraceDocument*>(active->widget()) : nullptr;
        return document ? document->Link() : nullptr;
      });
  timeWindow_ = std::make_unique<FrameTimeWindow>(*this, services_.glue, services_.experiment, config);
  timeWindow_->ResetSlider();
  commands_ = std::make_unique<FrameCommands>(
      *this, config, services_.experiment,
      FrameCommands::Links{[this] { services_.sampling.Restart(CurrentSamplerSettings()); },
                           [this] { settingsImported_ = true; }, services_.host, window_.Views(),
                           window_.FileCommands()});
  commands_->Commands().ResetVideoPanes();
}

void WorkingFrame::RunStartupChain() {
  // The wait runs outside the handlers of the GUI thread; the three steps
  // then run on it one after the other.
  QTimer::singleShot(150, &delayedSteps_, [this] {
    UnhideDockingPanes();
    // The windows an imported settings archive had open are opened again,
    // once: the file goes as it is read.
    CCustomSettings(services_.configuration.Store(), &window_.Views(), &services_.experiment).ReadOpenViewsXml();
    UpdatePaneLayout(false, false);
    FitFixedPanes();
    startupChainDone_ = true;
  });
}

void WorkingFrame::NavigateTo(std::int32_t position) {
  // The time window moves the views, the video panes and the slider.
  timeWindow_->NavigateTo(position);
}

void WorkingFrame::StopForTheClose() {
  // The hot-plug handling ends first: a reload still running opens devices
  // and writes the ports it found into the configuration, which is saved
  // after this.
  deviceMessages_.reset();
  window_.Messages().KillTimer(IDT_CLOCK);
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
  stopped_ = true;
}

void WorkingFrame::SaveLayoutAndSettings() {
  if (settingsImported_) return;
  // The next start shows the live panes.
  window_.Layout().Save(InReview(), [this] { LayOutPanes(false, false, false); });
  services_.host.SaveConfiguration();
}

void WorkingFrame::StoreLayout() { window_.Layout().Save(InReview()); }

}  // namespace ORV
