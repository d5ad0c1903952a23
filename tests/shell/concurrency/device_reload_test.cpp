// The reload a device's arrival starts, on a thread of its own: the notice
// returns while the reload's probes wait, notices meanwhile are noted, the
// reload's end (posted to the frame) shows what it found on the frame's
// thread, and a handler that goes waits for its reload.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/threading/event.h"
#include "platform/os/device_monitor.h"
#include "shell/device_messages.h"

namespace ORV {
namespace {

// The panes the reload's end shows, in order (the frame's thread only).
class ShownPanes final : public DevicePanes {
 public:
  std::vector<std::string> calls;
  void ShowSingleUnitPane(bool delayedAndInactive) override {
    calls.push_back(delayedAndInactive ? "show delayed" : "show active");
  }
  void CloseDevicePane(std::uint32_t kind) override { calls.push_back("close " + std::to_string(kind)); }
};

// Devices whose loads wait until the test lets them go, as a probe waits
// out its time-out; the calls are recorded under a lock (they come from the
// reload's thread).
class HeldDevices final : public SamplerDevices {
 public:
  Utils::Sync::Event entered;  // a load has begun
  Utils::Sync::Event release;

  void ReloadPorts() override { Note("ports"); }
  bool MultiAnswers() override { return true; }
  bool SingleAnswers() override { return false; }
  bool FlowAnswers() override { return true; }
  std::uint32_t LoadDevices(std::uint32_t mask) override {
    Note("load " + std::to_string(mask));
    entered.Set();
    release.Wait();
    return mask;
  }
  bool IsConnected(std::uint32_t) override { return false; }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void Note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The frame: the messages posted to it, and an event once one came.
class FrameTarget final : public OS::MessageTarget {
 public:
  Utils::Sync::Event posted;
  bool PostMessage(std::uint32_t message, OS::WPARAM, OS::LPARAM) override {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
    }
    posted.Set();
    return true;
  }
  std::vector<std::uint32_t> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint32_t> messages_;
};

// The notice returns while the reload's load still waits (the test would
// hang in the notice otherwise); a second notice meanwhile is only noted;
// the reload's end, posted to the frame, shows the single unit it found and
// then runs the noted one.
TEST(DeviceMessages, AReloadRunsOnItsOwnThreadAndItsEndShowsWhatItFound) {
  HeldDevices devices;
  ShownPanes panes;
  auto frame = std::make_shared<FrameTarget>();
  std::uint64_t now = 5000;
  DeviceMessageHandler handler(
      devices, panes, [&] { return now; }, InstrumentSearch::Run::kOnItsOwnThread, frame);
  EXPECT_EQ(handler.OnDeviceChange(OS::DBT_DEVICEARRIVAL), 0);
  devices.entered.Wait();
  EXPECT_TRUE(handler.Reloading());
  now += 2000;
  handler.OnDeviceChange(OS::DBT_DEVICEARRIVAL);
  handler.Flush();  // the frame's timer
  EXPECT_TRUE(handler.HasPending()) << "noted while the reload runs";
  EXPECT_EQ(devices.Calls(), (std::vector<std::string>{"ports", "load 1"}));
  EXPECT_TRUE(panes.calls.empty());

  devices.release.Set();
  frame->posted.Wait();
  EXPECT_EQ(frame->Messages(), std::vector<std::uint32_t>{DeviceMessageHandler::WM_DEVICES_RELOADED});
  EXPECT_TRUE(panes.calls.empty()) << "shown on the frame's thread only";
  frame->posted.Reset();
  handler.OnReloadEnded();  // the frame's handler of the end
  EXPECT_EQ(panes.calls, std::vector<std::string>{"show active"});
  // The noted arrival runs at once, its quiet time long over.
  EXPECT_TRUE(handler.Reloading());
  EXPECT_FALSE(handler.HasPending());
  frame->posted.Wait();
  handler.OnReloadEnded();
  EXPECT_FALSE(handler.Reloading());
  EXPECT_EQ(devices.Calls(), (std::vector<std::string>{"ports", "load 1", "ports", "load 1"}));
  handler.OnReloadEnded();  // a stray end changes nothing
  EXPECT_EQ(panes.calls, (std::vector<std::string>{"show active", "show active"}));
}

// A handler that goes while its reload runs waits for the reload (which
// uses the devices) and shows nothing.
TEST(DeviceMessages, AHandlerDestroyedDuringAReloadWaitsForIt) {
  HeldDevices devices;
  ShownPanes panes;
  auto frame = std::make_shared<FrameTarget>();
  auto handler = std::make_unique<DeviceMessageHandler>(
      devices, panes, [] { return std::uint64_t{0}; }, InstrumentSearch::Run::kOnItsOwnThread, frame);
  handler->OnDeviceChange(OS::DBT_DEVICEARRIVAL);
  devices.entered.Wait();
  // The load is let go once the handler is on its way out.
  Utils::Sync::Event going;
  std::thread letGo([&] {
    going.Wait();
    devices.release.Set();
  });
  going.Set();
  handler.reset();
  letGo.join();
  EXPECT_EQ(devices.Calls(), (std::vector<std::string>{"ports", "load 1"}));
  EXPECT_EQ(frame->Messages().size(), 1u) << "the reload ran to its end";
  EXPECT_TRUE(panes.calls.empty());
}

}  // namespace
}  // namespace ORV
