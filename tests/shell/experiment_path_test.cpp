// From the driver's worker to the experiment record: a flow reading posted
// through a sample inbox, a pressure reading in the data holder and a zone
// record from a camera window reach the record on one tick, stamped with the
// experiment clock's time at that tick.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "instruments/data_holder.h"
#include "instruments/sample_delivery.h"
#include "shell/sampler_adapters.h"
#include "shell/sync_sampler.h"
#include "tests/core/experiment/experiment_fixture.h"

namespace ORV {
namespace {

class PostedMessages final : public OS::MessageTarget {
 public:
  struct Message {
    std::uint32_t message;
    OS::WPARAM wParam;
    OS::LPARAM lParam;
  };
  bool PostMessage(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    return true;
  }
  std::vector<Message> messages;
};

class SamplerExperimentPath : public Test::ExperimentFixture {};

TEST_F(SamplerExperimentPath, OneTickStoresEverySourceWithTheTickTime) {
  data().mode = kModeLive;
  ASSERT_TRUE(data().AddCamera("camera-a"));
  StartClock();

  ExperimentSamplerSink sink(data());
  auto holder = std::make_shared<DataHolder<PMK4xData3>>();
  auto zones = std::make_shared<ZoneDataHolderQueue>();
  SyncSampler sampler(sink, holder, zones);
  sampler.Configure({.frequencyIndex = 2, .flowPresent = true});

  // The flow worker posts its reading; the frame's handler takes the copy.
  auto frame = std::make_shared<PostedMessages>();
  SampleInbox inbox(frame);
  FMASL1600Data flow;
  flow.flow = -40;
  ASSERT_TRUE(inbox.PostSample(kDeviceFlowMeter, flow));
  ASSERT_EQ(frame->messages.size(), 1u);
  const auto& posted = frame->messages[0];
  ASSERT_EQ(posted.message, WM_NEW_SAMPLE);
  const std::optional<SampleRecord> copy = inbox.TakeRecord(posted.lParam);
  sampler.OnNewSample(static_cast<std::uint32_t>(posted.wParam), copy ? &*copy : nullptr);

  PMK4xData3 reading;
  reading.p1 = 60.0f;
  holder->Put(reading);
  zones->Push(0, ::ORV::Test::MakeZone(0, 2));
  tick_.Advance(250);
  sampler.Tick();

  const std::uint32_t t = data().ExperimentClock().Now();
  ASSERT_EQ(t, 100000u + 250u);
  data().Read([&](const ExperimentContents& c) {
    ASSERT_EQ(c.zoneData[0].size(), 1u);
    EXPECT_EQ(c.zoneData[0][0].time, t);
    ASSERT_EQ(c.pressureSamples.size(), 1u);
    EXPECT_EQ(c.pressureSamples[0].time, t - 100);  // the only reading of the tick starts its span
    EXPECT_EQ(c.pressureSamples[0].p1, 60.0f);
    ASSERT_EQ(c.flowSamples.size(), 1u);
    EXPECT_EQ(c.flowSamples[0].time, t);
    EXPECT_EQ(c.flowSamples[0].flow, -40);
  });
}

// The sampler serves the live program: while a file of other cameras is
// shown (one camera here, two capture), it takes every live camera's zone
// records, so that none piles up unseen and each camera's zone panels have
// its newest; the file shown takes none of them.
TEST_F(SamplerExperimentPath, WhileAFileIsShownTheLiveCamerasZonesAreTaken) {
  ASSERT_TRUE(data().AddCamera("camera-a"));
  ASSERT_TRUE(data().AddCamera("camera-b"));
  data().Update([](ExperimentContents& c) { return c.fileCameraNames = {"reviewed"}, 0; });
  data().mode = kModeFile;
  StartClock();

  ExperimentSamplerSink sink(data());
  EXPECT_EQ(sink.CameraCount(), 2u);
  auto holder = std::make_shared<DataHolder<PMK4xData3>>();
  auto zones = std::make_shared<ZoneDataHolderQueue>();
  SyncSampler sampler(sink, holder, zones);
  sampler.Configure({.frequencyIndex = 2});
  for (std::int32_t tag = 1; tag <= 3; ++tag) {
    zones->Push(1, ::ORV::Test::MakeZone(0, tag));
    tick_.Advance(100);
    sampler.Tick();
  }
  {
    std::lock_guard lock(zones->mutex);
    EXPECT_TRUE(zones->batches[1].pending.empty()) << zones->batches[1].pending.size() << " records wait";
    const std::span<const ZoneData> shown = zones->batches[1].Entries();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().zoneCount, 3);
  }
  data().Read([](const ExperimentContents& c) {
    for (const auto& list : c.zoneData) EXPECT_EQ(list.size(), 0u);
    return 0;
  });
}

}  // namespace
}  // namespace ORV
