// A trace window of a custom trace on the whole program: it goes on showing
// the trace it was given when the user's custom scripts change under it (the
// record reads them again when a collection stops), a save holds each window
// with the trace it shows, and the file opened again shows the same windows
// with the same values. Live, from a collection's start, it shows the values
// of the recorded samples, the ones it shows again once the experiment is
// opened again.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/trace_kinds.h"
#include "custom_traces/custom_scripts_index.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

namespace fs = std::filesystem;
using namespace FrameCommand;

// The user's custom scripts listed again without the first of them, as the
// custom-trace dialog's delete leaves them.
bool DeleteFirstCustomScript() {
  const std::string folder = Traces::CustomScriptsFolder();
  Traces::CustomTraceList list = Traces::LoadCustomScriptsIndex(folder);
  if (list.empty()) return false;
  list.erase(list.begin());
  return Traces::WriteCustomScriptsIndex(folder, list, Traces::IndexIds::Written);
}

// Checks that the window plots `script` of the inlet pressure of every
// recorded sample, at the sample's time, and nothing else.
void ExpectPlotted(Views::TraceViewWindow& window, ExperimentData& experiment,
                   const std::function<double(float)>& script) {
  const std::vector<PMK4xData3> samples = PressureList(experiment);
  const std::vector<Plotted> points = GraphPoints(window);
  const double start = experiment.startTick.load();
  ASSERT_GT(samples.size(), 20u);
  ASSERT_EQ(points.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(points[i].x, (samples[i].time - start) / 1000.0, 1e-6) << i;
    EXPECT_NEAR(points[i].y, script(samples[i].p1), 1e-3) << i;
  }
}

TEST(CustomTraceWindows, WindowsOfCustomTracesGoneFromTheUsersScriptsAreSavedAndOpenAgainAsTheyWereShown) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  const std::vector<std::string> names = {"Offset", "Doubled"};
  const std::vector<std::function<double(float)>> scripts = {[](float p1) { return p1 + 1000.0; },
                                                             [](float p1) { return p1 * 2.0; }};
  const std::vector<std::int32_t> kept =
      KeepCustomTraces(experiment, {{names[0], "return P1 + 1000"}, {names[1], "return P1 * 2"}});
  ASSERT_EQ(kept, (std::vector<std::int32_t>{kFirstCustomTraceIdentity, kFirstCustomTraceIdentity + 1}));

  // A window of each custom trace during a collection.
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] { return PressureTimes(experiment).size() > 20; }));
  const std::vector<Views::TraceViewWindow*> windows = OpenTraceViews(rig.Frame(), {kTraceInlet, kTraceInlet});
  ASSERT_EQ(windows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(windows[i]->View().OnCommand(Views::kCmdFirstCustomTrace + static_cast<int>(i)));
    ASSERT_EQ(windows[i]->View().Document().TraceName(), names[i]);
  }
  ASSERT_TRUE(RecordMorePressures(experiment, 10));

  // The first script deleted meanwhile: the stop reads the user's scripts
  // again, and the record holds the second alone, under the first's
  // identity.
  ASSERT_TRUE(DeleteFirstCustomScript());
  rig.StopCollection();
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(experiment.GetCustomTraces(),
            (std::vector<std::pair<std::int32_t, std::string>>{{kFirstCustomTraceIdentity, names[1]}}));

  // The windows show what they showed.
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(windows[i]->View().Document().TraceName(), names[i]);
    titles.push_back(windows[i]->View().Document().Title());
  }

  // Saved without a word, and opened again, each window shows its trace.
  const std::size_t shown = rig.boxes.Shown().size();
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "scripts"));
  EXPECT_EQ(rig.BoxTexts(shown), std::vector<std::string>{});
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<Views::TraceViewWindow*> reopened = TraceWindows(rig.Frame());
  ASSERT_EQ(reopened.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(reopened[i]->View().Document().TraceName(), names[i]);
    EXPECT_EQ(reopened[i]->View().Document().Title(), titles[i]);
    SCOPED_TRACE(names[i]);
    ExpectPlotted(*reopened[i], experiment, scripts[i]);
  }
}

// Windows of custom traces open before a collection starts show, while it
// runs, one value for each recorded sample that drives the script, and
// nothing else: no value when another instrument's reading comes, none of a
// reading from before the start. Saved and opened again, they show the same.
TEST(CustomTraceWindows, WindowsOpenFromACollectionsStartShowLiveTheRecordedSamplesValuesAsAfterReopening) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  // One script of the inlet pressure alone, one that also reads the flow
  // meter's reading.
  const std::vector<std::int32_t> kept =
      KeepCustomTraces(experiment, {{"Offset", "return P1 + 1000"}, {"With flow", "return P1 * 1000 + Flow"}});
  ASSERT_EQ(kept, (std::vector<std::int32_t>{kFirstCustomTraceIdentity, kFirstCustomTraceIdentity + 1}));
  const std::vector<Views::TraceViewWindow*> windows = OpenTraceViews(rig.Frame(), {kTraceInlet, kTraceInlet});
  ASSERT_EQ(windows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    ASSERT_TRUE(windows[i]->View().OnCommand(Views::kCmdFirstCustomTrace + static_cast<int>(i)));

  rig.StartCollection();
  ASSERT_TRUE(RecordMorePressures(experiment, 200));
  rig.StopCollection();
  ASSERT_TRUE(
      WaitFor([&] { return windows[0]->View().QueuedRecords() == 0 && windows[1]->View().QueuedRecords() == 0; }));
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_FALSE(FlowTimes(experiment).empty()) << "the flow meter's readings are recorded";
  {
    SCOPED_TRACE("live");
    ExpectPlotted(*windows[0], experiment, [](float p1) { return p1 + 1000.0; });
  }
  const std::vector<Plotted> liveWithFlow = GraphPoints(*windows[1]);

  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "live"));
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<Views::TraceViewWindow*> reopened = TraceWindows(rig.Frame());
  ASSERT_EQ(reopened.size(), 2u);
  {
    SCOPED_TRACE("reopened");
    ExpectPlotted(*reopened[0], experiment, [](float p1) { return p1 + 1000.0; });
  }
  const std::vector<Plotted> reopenedWithFlow = GraphPoints(*reopened[1]);
  ASSERT_EQ(reopenedWithFlow.size(), liveWithFlow.size());
  for (std::size_t i = 0; i < liveWithFlow.size(); ++i) {
    EXPECT_EQ(reopenedWithFlow[i].x, liveWithFlow[i].x) << i;
    if (std::isnan(liveWithFlow[i].y))
      EXPECT_TRUE(std::isnan(reopenedWithFlow[i].y)) << i << ": " << reopenedWithFlow[i].y;
    else
      EXPECT_EQ(reopenedWithFlow[i].y, liveWithFlow[i].y) << i;
  }
}

}  // namespace
}  // namespace ORV::E2E
