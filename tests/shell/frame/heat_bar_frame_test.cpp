// The status bar's heat-controller bar shows the heat controller worker's
// readings, as the heater pane does.
#include <gtest/gtest.h>

#include "shell/frame/status_elements.h"
#include "tests/shell/frame/frame_fakes.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::Test {
namespace {

TEST_F(MainFrameTest, TheHeatControllerBarShowsTheWorkersReadings) {
  instruments.loaded = 32;  // the heat controller: an incubation chamber system
  std::unique_ptr<CMainFrame> frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  CORVRibbonHeatControllerBar* bar = frame->AtWork()->HeatControllerBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(HeatBarTexts(bar->State(), "Off"), (std::array<std::string, 4>{"Off", "Off", "Off", "Off"}));
  ASSERT_NE(instruments.listeners.heatBar, nullptr) << "the worker is given the bar's receiver";

  HeatControllerSample sample;
  // Only channels 0 and 2 are flagged. Channels 1 and 3 show "Off" even though they carry
  // temperatures, and 37.04 and 36.96 both round to "37.0°".
  sample.channelFlags = {1, 0, 1, 0};
  sample.temperatures = {37.04f, 21.0f, 36.96f, 20.0f};
  instruments.listeners.heatBar->PostSample(kDeviceHeatController, sample);
  // The sample is posted, not delivered at once, so the bar changes only after the event loop
  // runs; waiting for channel 0 to become active shows that the delivery happened.
  ASSERT_TRUE(ProcessEventsUntil([&] { return bar->State().active[0]; }));
  EXPECT_TRUE(bar->State().connected);
  EXPECT_EQ(HeatBarTexts(bar->State(), "Off"), (std::array<std::string, 4>{"37.0\u00B0", "Off", "37.0\u00B0", "Off"}));
}

TEST_F(MainFrameTest, WithoutAHeatControllerBarTheWorkerHasNoSecondReceiver) {
  std::unique_ptr<CMainFrame> frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  EXPECT_EQ(frame->AtWork()->HeatControllerBar(), nullptr);
  // Without the bar, the worker gets no receiver for it, in contrast to the check in the first
  // test.
  EXPECT_EQ(instruments.listeners.heatBar, nullptr);
}

}  // namespace
}  // namespace ORV::Test
