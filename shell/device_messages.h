#pragma once
// What the main frame does with the device threads' messages and the
// system's hot-plug notices, and the inactivity monitor. All of it runs on
// the user-interface thread, but for the probes and loads of a reload that a
// hot-plug notice starts, which run on a thread of their own (see
// DeviceMessageHandler); the frame's panes and the interface manager are
// reached through the narrow interfaces below, so it runs without them.
#include <cstdint>
#include <functional>
#include <memory>

#include "instruments/device.h"
#include "platform/os/message_target.h"
#include "shell/instrument_search.h"

namespace ORV {

// The instruments as the device handling sees them. During a reload its
// thread calls them (and nobody else does); otherwise the user-interface
// thread.
class SamplerDevices {
 public:
  virtual ~SamplerDevices() = default;
  // Empties the COM-port list and fills it again.
  virtual void ReloadPorts() = 0;
  // The device exists, is connected and answers a ping.
  virtual bool MultiAnswers() = 0;
  virtual bool SingleAnswers() = 0;
  // The flow device in use (the binary flow meter when it is connected,
  // else the ASCII one).
  virtual bool FlowAnswers() = 0;
  // Opens what answers of the types in `mask`; the mask of those connected.
  virtual std::uint32_t LoadDevices(std::uint32_t mask) = 0;
  // Whether a device of the type or model code is connected.
  virtual bool IsConnected(std::uint32_t type) = 0;
  // Opens the microscopes that are not connected again, each on the port of
  // its serial number.
  virtual void ReopenMicroscopes() {}
  // The heat controller exists, is connected and answers a ping.
  virtual bool HeatControllerAnswers() { return true; }
};

// The frame's panes.
class DevicePanes {
 public:
  virtual ~DevicePanes() = default;
  // Shows the single-unit pane: with delayed layout and not activated, or at
  // once and activated.
  virtual void ShowSingleUnitPane(bool delayedAndInactive) = 0;
  // Closes the pane of a device given up (1 single unit, 8 multi interface,
  // 2 flow meter).
  virtual void CloseDevicePane(std::uint32_t kind) = 0;
};

// WM_DEVICE_FAILED, WM_DEVICE_EVENT and WM_DEVICECHANGE.
//
// Hot-plug notices come in bursts (one plugged hub may bring dozens), and a
// reload probes every port, so reloads are spread out: a notice within
// kDebounceMs of the last reload is only noted, and the frame's one-second
// timer runs it (Flush) once the quiet time has passed.
//
// A reload waits seconds on the devices' answers (each probe up to its
// time-out). It runs where it is told: at once (tests that want it done
// when the notice returns), or on a thread of its own, so that the window
// answers meanwhile; that thread's last step posts WM_DEVICES_RELOADED to
// the frame, which hands it to OnReloadEnded. While a reload runs, the
// devices are the reload's: notices are only noted (the reload's end runs
// them), and whoever else asks the interface manager anything waits for
// Reloading() to end (the inactivity monitor skips its turn). The sampling
// workers go on reading their devices meanwhile, as the interface manager
// allows. A handler destroyed during a reload waits for it.
class DeviceMessageHandler {
 public:
  static constexpr std::uint64_t kDebounceMs = 500;
  // The end of a reload run on its own thread, posted to the frame.
  static constexpr std::uint32_t WM_DEVICES_RELOADED = OS::WM_APP + 104;

  // With Run::kOnItsOwnThread the reloads run on a thread of their own and
  // post their end to `frame`; without a frame they run at once.
  DeviceMessageHandler(SamplerDevices& devices, DevicePanes& panes, std::function<std::uint64_t()> steadyMs,
                       InstrumentSearch::Run run = InstrumentSearch::Run::kAtOnce,
                       std::shared_ptr<OS::MessageTarget> frame = nullptr);
  ~DeviceMessageHandler();
  DeviceMessageHandler(const DeviceMessageHandler&) = delete;
  DeviceMessageHandler& operator=(const DeviceMessageHandler&) = delete;

  // Results as the messages return them.
  std::int64_t OnDeviceFailed(std::uint32_t kind);
  std::int64_t OnDeviceEvent(std::uint32_t kind);
  std::int64_t OnDeviceChange(OS::WPARAM event);
  // Runs a noted reload once the quiet time has passed and no reload runs.
  void Flush();
  // WM_DEVICES_RELOADED: shows what the reload found (the single unit's
  // pane), then runs a reload noted meanwhile when its time has come.
  // Nothing when no reload ran.
  void OnReloadEnded();
  // Blocks until a reload that runs has ended (what it wrote, the ports it
  // found in the configuration among it, is then seen by the caller); its
  // end is still shown by OnReloadEnded.
  void WaitForReload();
  // A heat controller is in use: an arrival loads it again when it does not
  // answer.
  void WatchHeatController(bool watch) { heatController_ = watch; }
  bool HasPending() const { return pendingArrival_ || pendingPorts_; }
  bool Reloading() const { return reloading_; }

 private:
  void StartReload();
  // The reload's probes and loads (on its thread); true when an arrival
  // found the single unit beside the multi interface.
  bool Probe(bool arrival, bool heatController);

  SamplerDevices& devices_;
  DevicePanes& panes_;
  std::function<std::uint64_t()> steadyMs_;
  InstrumentSearch::Run run_;
  std::shared_ptr<OS::MessageTarget> frame_;
  bool heatController_ = false;
  bool pendingArrival_ = false;
  bool pendingPorts_ = false;
  bool reloaded_ = false;
  std::uint64_t lastReloadMs_ = 0;
  bool reloading_ = false;
  // Written by the reload, read once it has been waited for.
  bool singleUnitFound_ = false;
  // The reload that runs or ran last; declared last, so that it is waited
  // for before anything it uses goes.
  std::unique_ptr<InstrumentSearch> reload_;
};

// Shows the user, every five minutes, that data are being collected (or
// video or a live trace is on) while no instrument is connected: posts the
// frame's WM_PRESSURE_NOT_CONNECTED.
class IdleMonitor {
 public:
  static constexpr std::uint32_t WM_PRESSURE_NOT_CONNECTED = 0x733;
  static constexpr std::uint64_t kLimitMs = 300000;

  struct Experiment {
    std::function<bool()> loadedFromFile;
    std::function<bool()> collecting;
    std::function<bool()> videoEnabled;
    std::function<bool()> anyLiveTrace;
  };

  IdleMonitor(SamplerDevices& devices, Experiment experiment, std::shared_ptr<OS::MessageTarget> frame,
              std::function<std::uint64_t()> steadyMs);

  // Every second, from the frame's timer.
  void OnTimer();
  std::uint64_t LastActivity() const { return lastActivity_; }

 private:
  SamplerDevices& devices_;
  Experiment experiment_;
  std::shared_ptr<OS::MessageTarget> frame_;
  std::function<std::uint64_t()> steadyMs_;
  std::uint64_t lastActivity_ = 0;
};

}  // namespace ORV
