// The trace view's live road with producer threads: every sample of four
// channels fed at once is plotted exactly once by the view it drives, the
// user-interface thread plots while the producers keep queueing, and a view
// destroyed while its producers run is never called afterwards.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/views/view_fixture.h"

namespace ORV::Views::Test {
namespace {

using TraceViewThreadsTest = ViewFixture;

constexpr std::uint32_t kSamples = 50000;

// A custom trace driven by one channel (its script type: 0 pressure, 1
// flow, 2 camera zones, 3 microscope) plots a point per sample of that
// channel.
std::int32_t CountingTrace(ExperimentData& data, int scriptType) {
  auto definition = std::make_shared<Traces::CustomTraces>();
  definition->Name = "Any " + std::to_string(scriptType);
  definition->ScriptType = scriptType;
  definition->Code = "return current_time";
  return data.AddCustomTrace(definition);
}

TEST_F(TraceViewThreadsTest, FourProducersEverySamplePlottedOnce) {
  // Four views, each of the custom trace of one channel on a graph of its
  // own; every producer feeds every view.
  std::array<RecordingGraph, 4> graphs;
  std::vector<std::unique_ptr<CPelmoraView>> views;
  for (int type = 0; type < 4; ++type) {
    const std::int32_t code = CountingTrace(data(), type);
    ASSERT_GE(code, 220);
    auto view = std::make_unique<CPelmoraView>(ViewParams());
    view->AttachGraph(&graphs[type], 0, false);
    view->OnZoneCreated(1, 0);
    view->ShowTrace(code);
    graphs[type].points.clear();
    views.push_back(std::move(view));
  }
  ASSERT_EQ(views[2]->SelectedZone(0), 1);

  std::atomic<int> running{4};
  std::vector<std::thread> producers;
  // Times start at 1: a zone value at time 0 is never plotted.
  producers.emplace_back([&] {
    for (std::uint32_t i = 1; i <= kSamples; ++i)
      for (auto& view : views) view->OnZoneValue(i, 0, 10, 50, 20, 40, 0);
    --running;
  });
  producers.emplace_back([&] {
    PMK4xData3 s;
    for (std::uint32_t i = 1; i <= kSamples; ++i) {
      s.time = i;
      for (auto& view : views) view->OnPressureData(s);
    }
    --running;
  });
  producers.emplace_back([&] {
    FMASL1600Data f;
    for (std::uint32_t i = 1; i <= kSamples; ++i) {
      f.time = i;
      for (auto& view : views) view->OnFlowData(f);
    }
    --running;
  });
  producers.emplace_back([&] {
    for (std::uint32_t i = 1; i <= kSamples; ++i)
      for (auto& view : views) view->OnMicroscopeData(MicroscopeSample{i, 37.0f, 1, 0});
    --running;
  });
  // The user-interface thread drains while the producers run (the views
  // post to one box: each message goes to every view).
  const auto drain = [&] {
    for (std::uint32_t m : posts_->Take())
      for (auto& view : views) view->HandleMessage(m);
  };
  while (running > 0) drain();
  for (std::thread& t : producers) t.join();
  drain();

  for (int type = 0; type < 4; ++type) {
    EXPECT_EQ(graphs[type].points.size(), kSamples) << "script type " << type;
    for (std::size_t i = 0; i < graphs[type].points.size(); ++i) {
      if (graphs[type].points[i].y != static_cast<double>(i + 1)) {
        ADD_FAILURE() << "script type " << type << ": point " << i << " is " << graphs[type].points[i].y;
        break;
      }
    }
  }
  EXPECT_EQ(posts_->Size(), 0u);
}

// The producers of all four receiver lists go through the experiment
// record, as the sampling threads and the camera windows do (with a pause
// between samples, as a sampling thread has: back-to-back readers would
// keep a view from ever registering); views come and go meanwhile. A view
// removed from the record is never called again (AddressSanitizer reports a
// call into a freed view).
TEST_F(TraceViewThreadsTest, ViewsDestroyedWhileProducersRun) {
  data().RemoveImageAnalysisConsumer(&consumer_);
  data().RemovePressureConsumer(&consumer_);
  data().RemoveFlowConsumer(&consumer_);
  data().RemoveMicroscopeConsumer(&consumer_);
  StartClock();  // microscope samples reach the receivers only while it runs
  std::atomic<bool> stop{false};
  std::vector<std::thread> producers;
  producers.emplace_back([&] {
    for (std::uint32_t i = 1; !stop; ++i) {
      data().ForEachImageAnalysisConsumer(
          [&](ImageAnalysisConsumer& consumer) { consumer.OnZoneValue(i, 0, 10, 50, 20, 40, 0); });
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  producers.emplace_back([&] {
    MicroscopeData2 record;
    for (std::uint32_t i = 1; !stop; ++i) {
      record.time = i;
      data().AddMicroscopeSample(record, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  producers.emplace_back([&] {
    PMK4xData3 s;
    for (std::uint32_t i = 1; !stop; ++i) {
      s.time = i;
      data().AddPressureSample(s);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  producers.emplace_back([&] {
    FMASL1600Data f;
    for (std::uint32_t i = 1; !stop; ++i) {
      f.time = i;
      data().AddFlowSample(f);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  for (int round = 0; round < 100; ++round) {
    auto view = std::make_unique<CPelmoraView>(ViewParams());
    view->AttachGraph(&graph_, 0, false);
    view->ShowTrace(11);
    Drain(*view);
    view.reset();
    posts_->Take();  // posts for the gone view are dropped by its window
    graph_.calls.clear();
    graph_.points.clear();
  }
  stop = true;
  for (std::thread& t : producers) t.join();
  SUCCEED();
}

}  // namespace
}  // namespace ORV::Views::Test
