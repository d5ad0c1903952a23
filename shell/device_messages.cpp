/*
 * Handles the frame's device messages. Failure and event notices close or show panes at once.
 * Hot-plug notices only set pending flags, which Flush turns into a reload no sooner than
 * kDebounceMs after the last one. A reload runs Probe through an InstrumentSearch, either at once
 * or on its own thread. Its end reaches OnReloadEnded either directly or through the posted
 * WM_DEVICES_RELOADED; OnReloadEnded waits for the thread, shows what was found and flushes the
 * notices noted meanwhile. IdleMonitor, called every second, resets its activity time whenever
 * nothing calls for a warning.
 */
#include "shell/device_messages.h"

#include <array>
#include <utility>

#include "platform/os/device_monitor.h"

namespace ORV {

DeviceMessageHandler::DeviceMessageHandler(SamplerDevices& devices, DevicePanes& panes,
                                           std::function<std::uint64_t()> steadyMs, InstrumentSearch::Run run,
                                           std::shared_ptr<OS::MessageTarget> frame)
    : devices_(devices),
      panes_(panes),
      steadyMs_(std::move(steadyMs)),
      run_(frame ? run : InstrumentSearch::Run::kAtOnce),
      frame_(std::move(frame)) {}

// A reload still running would call into this handler, so destruction waits for it.
DeviceMessageHandler::~DeviceMessageHandler() { WaitForReload(); }

std::int64_t DeviceMessageHandler::OnDeviceFailed(std::uint32_t kind) {
  if (kind == kDeviceSinglePressureInterface || kind == kDeviceMultiInterface || kind == kDeviceFlowMeter)
    panes_.CloseDevicePane(kind);
  return 1;
}

std::int64_t DeviceMessageHandler::OnDeviceEvent(std::uint32_t kind) {
  if (kind == kDeviceSinglePressureInterface) panes_.ShowSingleUnitPane(true);
  return 1;
}

// An arrival and a removal noted before one flush run as a single reload, which probes as an
// arrival.
std::int64_t DeviceMessageHandler::OnDeviceChange(OS::WPARAM event) {
  if (event == OS::DBT_DEVICEARRIVAL) {
    pendingArrival_ = true;
  } else if (event == OS::DBT_DEVICEREMOVECOMPLETE) {
    pendingPorts_ = true;
  } else {
    return 0;
  }
  Flush();
  return 0;
}

void DeviceMessageHandler::Flush() {
  if (!HasPending() || reloading_) return;
  const std::uint64_t now = steadyMs_();
  // The first notice never waits. For example, after a reload at 1000 ms, a notice at 1300 is only
  // noted, while one at 1500 runs.
  if (reloaded_ && now - lastReloadMs_ < kDebounceMs) return;
  reloaded_ = true;
  lastReloadMs_ = now;
  StartReload();
}

void DeviceMessageHandler::StartReload() {
  // Both flags are cleared before the reload starts, so notices that come during it are kept for
  // the Flush at its end.
  const bool arrival = std::exchange(pendingArrival_, false);
  pendingPorts_ = false;
  reloading_ = true;
  reload_ = std::make_unique<InstrumentSearch>(run_);
  // heatController_ is copied, so a change while the reload runs only affects the next one.
  reload_->Start([this, arrival, heatController = heatController_] {
    singleUnitFound_ = Probe(arrival, heatController);
    if (run_ == InstrumentSearch::Run::kOnItsOwnThread) frame_->PostMessage(WM_DEVICES_RELOADED, 0, 0);
  });
  if (run_ == InstrumentSearch::Run::kAtOnce) OnReloadEnded();
}

bool DeviceMessageHandler::Probe(bool arrival, bool heatController) {
  devices_.ReloadPorts();
  // A removal only refreshes the ports: the device's own thread reports the
  // loss.
  if (!arrival) return false;
  bool singleFound = false;
  // With the multi interface answering, the single unit is loaded only when it does not answer
  // yet. It counts as found only when LoadDevices reports it connected.
  if (devices_.MultiAnswers()) {
    singleFound = !devices_.SingleAnswers() &&
                  devices_.LoadDevices(kDeviceSinglePressureInterface) == kDeviceSinglePressureInterface;
  } else {
    devices_.LoadDevices(kDeviceMultiInterface);
  }
  if (!devices_.FlowAnswers()) devices_.LoadDevices(kDeviceFlowMeter);
  // A microscope or heat controller that was pulled out comes back on a new
  // terminal; their workers read them again once they are open.
  devices_.ReopenMicroscopes();
  if (heatController && !devices_.HeatControllerAnswers()) devices_.LoadDevices(kDeviceHeatController);
  return singleFound;
}

void DeviceMessageHandler::OnReloadEnded() {
  if (!reloading_) return;
  WaitForReload();
  reloading_ = false;
  // The flag is read and reset together, so the pane is shown once per reload that found the unit.
  if (std::exchange(singleUnitFound_, false)) panes_.ShowSingleUnitPane(false);
  Flush();
}

void DeviceMessageHandler::WaitForReload() {
  if (reload_) reload_->Wait();
}

IdleMonitor::IdleMonitor(SamplerDevices& devices, Experiment experiment, std::shared_ptr<OS::MessageTarget> frame,
                         std::function<std::uint64_t()> steadyMs)
    : devices_(devices),
      experiment_(std::move(experiment)),
      frame_(std::move(frame)),
      steadyMs_(std::move(steadyMs)),
      lastActivity_(steadyMs_()) {}

void IdleMonitor::OnTimer() {
  static constexpr std::array<std::uint32_t, 10> kInstruments{1, 0x100001,   0x100002, 0x100004, 0x100008,
                                                              4, 0x80000000, 8,        16,       32};
  const std::uint64_t now = steadyMs_();
  // Unsigned milliseconds since the last activity.
  const std::uint64_t elapsed = now - lastActivity_;
  // Any connected instrument of the listed types counts as activity.
  for (std::uint32_t type : kInstruments) {
    if (devices_.IsConnected(type)) {
      lastActivity_ = now;
      return;
    }
  }
  if (experiment_.loadedFromFile()) {
    lastActivity_ = now;
    return;
  }
  if (!experiment_.anyLiveTrace() && !experiment_.videoEnabled() && !experiment_.collecting()) {
    lastActivity_ = now;
    return;
  }
  // Posting restarts the count, so the warning repeats every kLimitMs while the condition lasts.
  if (elapsed > kLimitMs) {
    if (frame_) frame_->PostMessage(WM_PRESSURE_NOT_CONNECTED, 0, 0);
    lastActivity_ = now;
  }
}

}  // namespace ORV
