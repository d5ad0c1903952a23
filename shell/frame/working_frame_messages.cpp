// The working frame's instruments: the device workers it starts, the
// sampler's settings, the samples, timers, hot keys and hot-plug notices
// its messages bring, the lost and found sources, and the collection's
// commands.
#include <optional>
#include <variant>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "platform/os/tick_source.h"
#include "platform/ui/docking_pane.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/string_table.h"
#include "shell/device_messages.h"
#include "shell/fault_watch.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_layout.h"
#include "shell/frame/frame_time_window.h"
#include "shell/frame/frame_window.h"
#include "shell/frame/status_elements.h"
#include "shell/frame/working_frame.h"
#include "shell/status_elements_logic.h"

namespace ORV {

void WorkingFrame::StartWorkers() {
  WorkerListeners listeners;
  listeners.periodStep = frequencyIndex_ >= 1 && frequencyIndex_ <= 5 ? frequencyIndex_ : 0;
  listeners.productType = plan_.productType;
  listeners.frame = inbox_;
  listeners.failureTarget = window_.Messages().Target();
  for (const auto& [plan, pane] : paneList_) {
    if (plan.kind == PaneKind::Microscope) listeners.microscopes.push_back(services_.panes.InboxOf(*pane, plan));
    if (plan.kind == PaneKind::Heater) listeners.heater = services_.panes.InboxOf(*pane, plan);
  }
  // The status bar's heat-controller bar shows the same readings as the
  // heater pane; they come to the frame's own inbox, which also sees the
  // controller answer again after it was lost. (A heat controller makes the
  // system an incubation system, which has the bar.)
  if (heatBar_) listeners.heatBar = inbox_;
  flowPresent_ = services_.instruments.StartWorkers(listeners);
}

SamplerSettings WorkingFrame::CurrentSamplerSettings() const {
  SamplerSettings settings;
  // A lost source does not pace the synchronised sampling: the first camera
  // (SamplerMode::kByCameraZero) or the flow meter (SamplerMode::kByFlowMeter);
  // a pressure interface given up is no longer loaded.
  const bool cameraLost = faults_->IsLost({kCameraSource, 0});
  settings.synchronised = synchronised_ && !cameraLost;
  settings.frequencyIndex = frequencyIndex_;
  settings.cameraKind = plan_.cameraKind;
  settings.multiPresent = services_.instruments.MultiLoaded();
  settings.multiConnected = settings.multiPresent;
  settings.flowPresent = flowPresent_ && !faults_->IsLost({kDeviceFlowMeter, 0});
  settings.microscopePresent = services_.instruments.MicroscopeCount() > 0;
  settings.flowFromMulti = plan_.flowFromMulti;
  return settings;
}

SamplerSettings WorkingFrame::CollectionSamplerSettings() const {
  SamplerSettings settings = CurrentSamplerSettings();
  settings.synchronised = services_.configuration.SynchroniseDataCollection &&
                          !DeliversAtItsOwnPace(plan_.cameraKind) && !faults_->IsLost({kCameraSource, 0});
  return settings;
}

OS::LRESULT WorkingFrame::OnNewSample(OS::WPARAM kind, OS::LPARAM ticket) {
  // When the worker handed the reading over (now, for a reading without a
  // copy).
  std::uint32_t posted = OS::GetTickCount();
  std::optional<SampleRecord> record = inbox_->TakeRecord(ticket, &posted);
  // A reading of a source that was lost: it is back.
  int index = 0;
  if (const auto* microscope = record ? std::get_if<MicroscopeSample>(&*record) : nullptr)
    index = static_cast<int>(microscope->microscope);
  if (kind == kDeviceHeatController) {
    const auto* sample = record ? std::get_if<HeatControllerSample>(&*record) : nullptr;
    if (sample && heatBar_) heatBar_->SetState(HeatBarStateOf(*sample));
  } else {
    services_.sampling.OnNewSample(static_cast<std::uint32_t>(kind), record ? &*record : nullptr);
  }
  faults_->Delivered({static_cast<std::uint32_t>(kind), index}, OS::GetTickCount() - posted);
  return 0;
}

void WorkingFrame::OnSourceChanged(const WatchedSource& source, bool lost) {
  if (source.kind != kCameraSource) services_.sampling.SetSourceLost(source.kind, source.index, lost);
  if (!lost) {
    // The pane that closed when its instrument was given up comes back.
    const PaneKind kind = source.kind == kDeviceSinglePressureInterface ? PaneKind::Single
                          : source.kind == kDeviceMultiInterface        ? PaneKind::Multi
                                                                        : PaneKind::Flow;
    if (source.kind == kDeviceSinglePressureInterface || source.kind == kDeviceMultiInterface ||
        source.kind == kDeviceFlowMeter) {
      if (UI::DockingPane* pane = PaneOf(kind); pane && !InReview()) panes_->ShowPane(*pane, true, false);
    }
  }
  // A lost source that drove the synchronised sampling hands the pace on.
  if (!stopped_) services_.sampling.Restart(CollectionSamplerSettings());
}

void WorkingFrame::WatchCameras(bool restartNow) {
  for (std::size_t i = 0; i < cameraWindows_.size(); ++i) {
    CameraWindow& window = *cameraWindows_[i];
    if (!window.HasControl()) continue;
    FaultWatch::CameraReading reading;
    reading.lost = window.CameraLost();
    reading.frames = window.FrameCount();
    reading.frameTime = [&window](std::uint64_t frame) { return window.FrameTime(frame); };
    if (!reading.lost) {
      // A video file played in the window is no camera to watch.
      reading.capturing = window.IsCapturing() && !window.IsVideoPlaying();
      reading.measuringZones = window.MeasuringZones();
      reading.torn = window.TornFrameCount();
    }
    if (faults_->WatchCamera(static_cast<int>(i), reading, restartNow)) window.RestartLostCamera();
  }
}

OS::LRESULT WorkingFrame::OnTimer(OS::WPARAM id) {
  switch (id) {
    case IDT_IDLE_MONITOR: {
      if (deviceMessages_) deviceMessages_->Flush();
      // The interface manager is the reload's while one runs.
      if (idleMonitor_ && !(deviceMessages_ && deviceMessages_->Reloading())) idleMonitor_->OnTimer();
      std::string backupFile;
      const int backupError = services_.experiment.BackupError(&backupFile);
      faults_->CheckBackup(backupError, backupFile);
      WatchCameras(false);
      break;
    }
    case IDT_CLOCK:
      collection_->OnClockTimer();
      if (plan_.productType == kPressureChamber) services_.sequencer.OnClockTick();
      break;
    case IDT_STARTUP_CHECK:
      window_.Messages().KillTimer(IDT_STARTUP_CHECK);
      services_.host.CheckForUpdatesAtStartup();
      break;
    default:
      break;
  }
  return 0;
}

void WorkingFrame::CreateCollectionCommands() {
  collection_ = std::make_unique<FrameCollection>(*this, services_, [this] { return CollectionSamplerSettings(); });
  CollectionControl& control = collection_->Control();
  UI::CommandRouter& router = window_.Router();
  for (UI::CommandId id : {ID_START_STOP_BUTTON, ID_STATUS_START_BUTTON}) {
    router.OnCommand(id, [&control] { control.OnStartStop(); });
    router.OnUpdate(id, [&control](UI::CmdUI& cmd) { cmd.Enable(control.StartStopEnabled()); });
  }
  router.OnCommand(ID_PAUSE_BUTTON, [&control] { control.OnPause(); });
  router.OnUpdate(ID_PAUSE_BUTTON, [&control](UI::CmdUI& cmd) { cmd.Enable(control.PauseEnabled()); });
  for (int k = 0; k < kFunctionKeys; ++k) {
    router.OnCommand(kFunctionKeyButtons[k],
                     [this, k, &control] { control.OnMarkerKey(services_.configuration.HotKeys[k]); });
  }
}

OS::LRESULT WorkingFrame::OnHotKey(OS::WPARAM id) {
  const auto key = static_cast<std::int64_t>(id) - IDHOT_F1;
  if (key >= 0 && key < kFunctionKeys) window_.Router().Execute(kFunctionKeyButtons[key]);
  return 0;
}

OS::LRESULT WorkingFrame::OnDeviceFailed(OS::WPARAM kind, OS::LPARAM index) {
  faults_->Lost({static_cast<std::uint32_t>(kind), static_cast<int>(index)});
  return deviceMessages_ ? deviceMessages_->OnDeviceFailed(static_cast<std::uint32_t>(kind)) : 1;
}

void WorkingFrame::SetMessageHandlers() {
  window_.Messages().SetHandler(WM_NEW_SAMPLE, [this](OS::WPARAM w, OS::LPARAM l) { return OnNewSample(w, l); });
  window_.Messages().SetHandler(UI::WM_TIMER, [this](OS::WPARAM w, OS::LPARAM) { return OnTimer(w); });
  window_.Messages().SetHandler(OS::WM_DEVICECHANGE, [this](OS::WPARAM w, OS::LPARAM) { return OnDeviceChange(w); });
  window_.Messages().SetHandler(DeviceMessageHandler::WM_DEVICES_RELOADED,
                                [this](OS::WPARAM, OS::LPARAM) -> OS::LRESULT {
                                  if (deviceMessages_) deviceMessages_->OnReloadEnded();
                                  return 0;
                                });
  window_.Messages().SetHandler(WM_HOTKEY, [this](OS::WPARAM w, OS::LPARAM) { return OnHotKey(w); });
  window_.Messages().SetHandler(WM_DEVICE_FAILED, [this](OS::WPARAM w, OS::LPARAM l) { return OnDeviceFailed(w, l); });
  for (const std::uint32_t message : {Shell::WM_TIME_POSITION, Shell::WM_TIME_SPAN}) {
    window_.Messages().SetHandler(message, [this, message](OS::WPARAM w, OS::LPARAM l) -> OS::LRESULT {
      timeWindow_->HandleMessage(message, w, l);
      return 0;
    });
  }
  window_.Messages().SetHandler(IdleMonitor::WM_PRESSURE_NOT_CONNECTED, [this](OS::WPARAM, OS::LPARAM) -> OS::LRESULT {
    std::string text;
    if (UI::LoadString(UI::kPressureInterfaceConnectedString, text)) {
      UI::MessageBox(&window_.Widget(), QString::fromStdString(text), UI::ApplicationTitle(),
                     UI::MB_OK | UI::MB_ICONEXCLAMATION);
    }
    return 0;
  });
}

void WorkingFrame::WaitForDeviceReload() {
  if (deviceMessages_) deviceMessages_->WaitForReload();
}

OS::LRESULT WorkingFrame::OnDeviceChange(OS::WPARAM event) {
  // A camera that went away may be the device that came.
  if (event == OS::DBT_DEVICEARRIVAL) WatchCameras(true);
  return deviceMessages_ ? deviceMessages_->OnDeviceChange(event) : 0;
}

}  // namespace ORV
