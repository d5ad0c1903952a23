/*
 * Watches udev for tty, hidraw and video4linux devices being added or removed and posts
 * device-change messages to a listener from a background thread. MakeUdevDeviceEventSource builds
 * the event source, which owns a udev context and a monitor filtered to those subsystems.
 * DeviceMonitor::Start runs Run on a new thread, and Run polls the source's descriptor together
 * with the stop event's descriptor. Ready events are drained one by one through Next, each add or
 * remove posting an arrival or removal message. A poll failure, socket error or hang-up sends Run
 * into Recover, which reopens the monitor until it works or stop is set. Stop sets the event and
 * joins the thread.
 */
#include "platform/os/device_monitor.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/os/udev_devices.h"

namespace ORV::OS {

namespace {

// A udev monitor of the subsystems the instruments and cameras use; nothing
// when it cannot be made.
UdevPtr<udev_monitor> OpenUdevMonitor(udev* u) {
  // The "udev" netlink group delivers events after udev has processed them, so the device node
  // named in an event exists by then.
  UdevPtr<udev_monitor> monitor(udev_monitor_new_from_netlink(u, "udev"));
  if (!monitor) return nullptr;
  // Each step runs only if the earlier ones succeeded; on any failure the half-made monitor is
  // released on return.
  bool ok = true;
  for (const char* subsystem : {"tty", "hidraw", "video4linux"})
    ok = ok && udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), subsystem, nullptr) >= 0;
  ok = ok && udev_monitor_enable_receiving(monitor.get()) >= 0;
  if (!ok) return nullptr;
  return monitor;
}

class UdevDeviceEventSource final : public DeviceEventSource {
 public:
  UdevDeviceEventSource(UdevPtr<udev> u, UdevPtr<udev_monitor> monitor)
      : udev_(std::move(u)), monitor_(std::move(monitor)) {}

  // -1 after a failed Reopen, so Start refuses a source that has lost its monitor.
  int Fd() const override { return monitor_ ? udev_monitor_get_fd(monitor_.get()) : -1; }

  bool Reopen() override {
    // The old socket is released before a new one is made.
    monitor_.reset();
    monitor_ = OpenUdevMonitor(udev_.get());
    return monitor_ != nullptr;
  }

  // `more` tells Drain whether a device was received at all; an event that is neither add nor
  // remove, or has no node, returns nullopt with `more` still true, so Drain keeps reading.
  std::optional<DeviceChange> Next(bool& more) override {
    more = false;
    if (!monitor_) return std::nullopt;
    const UdevPtr<udev_device> device(udev_monitor_receive_device(monitor_.get()));
    if (!device) return std::nullopt;
    more = true;
    const char* action = udev_device_get_action(device.get());
    const bool hasNode = udev_device_get_devnode(device.get()) != nullptr;
    std::optional<DeviceChange> change;
    // Only devices that a driver opens count: each plug then gives one event
    // per terminal, HID device or camera, not one per USB interface.
    if (action != nullptr && hasNode) {
      const std::string_view a(action);
      if (a == "add") change = DeviceChange::Arrival;
      if (a == "remove") change = DeviceChange::Removal;
    }
    return change;
  }

 private:
  // The monitor is released before the library context it came from.
  UdevPtr<udev> udev_;
  UdevPtr<udev_monitor> monitor_;
};

}  // namespace

std::unique_ptr<DeviceEventSource> MakeUdevDeviceEventSource() {
  // Held for the udev calls, as HidapiTransport::List holds it around hidapi's enumeration, which
  // goes through libudev.
  const std::lock_guard lock(UdevLock());
  UdevPtr<udev> u(udev_new());
  if (!u) return nullptr;
  UdevPtr<udev_monitor> monitor = OpenUdevMonitor(u.get());
  if (!monitor) return nullptr;
  return std::make_unique<UdevDeviceEventSource>(std::move(u), std::move(monitor));
}

DeviceMonitor::DeviceMonitor(std::unique_ptr<DeviceEventSource> source, std::shared_ptr<MessageTarget> listener,
                             ErrorLog errorLog)
    : source_(std::move(source)), listener_(std::move(listener)), errorLog_(std::move(errorLog)) {}

DeviceMonitor::~DeviceMonitor() { Stop(); }

bool DeviceMonitor::Start() {
  // Refuses a missing or closed source, an unusable stop event, or a second Start while the thread
  // runs; Reset clears an earlier Stop so the monitor can be restarted.
  if (!source_ || source_->Fd() < 0 || stop_.fd() < 0 || thread_.joinable()) return false;
  stop_.Reset();
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void DeviceMonitor::Stop() {
  // The event is set before the join so that a poll in Run or Recover wakes and the thread
  // returns; without a running thread this only sets the event.
  stop_.Set();
  if (thread_.joinable()) thread_.join();
}

void DeviceMonitor::Run() {
  for (;;) {
    pollfd fds[2] = {{source_->Fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    // An interrupted wait is retried without counting as an error.
    if (ready < 0 && errno == EINTR) continue;
    if (ready >= 0 && fds[1].revents != 0) return;
    std::string what;
    if (ready < 0) {
      what = std::string("waiting for device events failed (") + std::strerror(errno) + ")";
    } else {
      // Events queued before an error or hang-up are still taken.
      if (fds[0].revents & POLLIN) Drain();
      if (fds[0].revents & POLLERR) what = "the device event socket reported an error";
      if (fds[0].revents & (POLLHUP | POLLNVAL)) what = "the device event socket was closed";
    }
    if (what.empty()) continue;
    if (!Recover(what)) return;
    // After a reopen the listener gets a general nodes-changed message, because individual
    // arrivals or removals may have been lost while the socket was down.
    if (listener_) listener_->PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  }
}

void DeviceMonitor::Drain() {
  bool more = true;
  // Stop is checked between events, so a burst of events does not delay shutdown.
  while (more && !stop_.IsSet()) {
    const std::optional<DeviceChange> change = source_->Next(more);
    if (!change || !listener_) continue;
    listener_->PostMessage(WM_DEVICECHANGE,
                           *change == DeviceChange::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
  }
}

bool DeviceMonitor::Recover(const std::string& what) {
  Log("DeviceMonitor - " + what + "; device changes may have been missed; reopening it");
  // `logged` makes the failure message appear once, and the recovery message only if at least one
  // reopen failed.
  for (bool logged = false;; logged = true) {
    if (source_->Reopen()) {
      if (logged) Log("DeviceMonitor - the device event socket is open again");
      return true;
    }
    if (!logged) Log("DeviceMonitor - the device event socket cannot be reopened; retrying every second");
    pollfd stop{stop_.fd(), POLLIN, 0};
    // The retry wait is a poll on the stop descriptor, so Stop cuts it short; a poll error simply
    // leads to another attempt.
    const int ready = poll(&stop, 1, static_cast<int>(kReopenRetry.count()));
    if (ready > 0 || stop_.IsSet()) return false;
  }
}

void DeviceMonitor::Log(const std::string& text) const {
  if (errorLog_) errorLog_(text);
}

}  // namespace ORV::OS
