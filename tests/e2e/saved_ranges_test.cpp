// The time range each trace window shows is saved with the experiment and
// shown again when the file is opened, by a program started afresh: two
// windows zoomed on the time axis (Alt and the wheel, as the user zooms),
// saved, and opened in a new program show the ranges they were saved with.
#include <QWheelEvent>
#include <string>
#include <utility>
#include <vector>

#include "core/base/trace_kinds.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

using namespace FrameCommand;
using Range = std::pair<double, double>;

// One turn of the wheel with Alt held over the window's graph: the time
// axis zooms in a step. (The graph leaves a turn over its plot to the
// window, where Qt hands on only the turns of a real wheel: the window gets
// it here.)
void ZoomInWithTheWheel(CMainFrame& frame, Views::TraceViewWindow& window) {
  ASSERT_TRUE(ShowTraceWindow(frame, window));
  QWidget& graph = *window.GraphWidget();
  const QPointF at = graph.mapTo(&window, QPointF(graph.width() / 2.0, graph.height() / 2.0));
  QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::AltModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&window, &wheel);
  ASSERT_TRUE(RunUntilIdle());
}

std::vector<Range> Ranges(CMainFrame& frame) {
  std::vector<Range> ranges;
  for (Views::TraceViewWindow* window : TraceWindows(frame)) {
    const TraceWindowState state = window->View().State();
    ranges.emplace_back(state.visibleStart, state.visibleEnd);
  }
  return ranges;
}

TEST(SavedRanges, AnOpenedFileShowsEachWindowsTimeRangeAsItWasSaved) {
  ORV::Test::TempDir work;
  const std::string path = work / "zoomed.tvx";
  std::vector<Range> saved;
  {
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    ExperimentData& experiment = rig.Experiment();
    rig.CaptureAndDrawZones();
    const std::vector<Views::TraceViewWindow*> windows =
        OpenTraceViews(rig.Frame(), {kTraceVesselDiameter, kTraceInlet});
    ASSERT_EQ(windows.size(), 2u);
    rig.StartCollection();
    // A record longer than the windows' span: no range is cut to it.
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<std::uint32_t> t = PressureTimes(experiment);
      return !t.empty() && static_cast<std::int32_t>(t.back() - experiment.startTick.load()) > 26000;
    }));
    rig.StopCollection();
    ASSERT_TRUE(RunUntilIdle());
    const std::vector<Range> unzoomed = Ranges(rig.Frame());
    ASSERT_NO_FATAL_FAILURE(ZoomInWithTheWheel(rig.Frame(), *windows[0]));
    ASSERT_NO_FATAL_FAILURE(ZoomInWithTheWheel(rig.Frame(), *windows[1]));
    ASSERT_NO_FATAL_FAILURE(ZoomInWithTheWheel(rig.Frame(), *windows[1]));
    saved = Ranges(rig.Frame());
    ASSERT_EQ(saved.size(), unzoomed.size());
    ASSERT_GE(saved.size(), 2u);
    for (std::size_t w = saved.size() - 2; w < saved.size(); ++w)
      ASSERT_NE(saved[w], unzoomed[w]) << "window " << w + 1 << " zoomed: " << saved[w].first << "-" << saved[w].second;

    rig.dialogs.Answer(work / "zoomed");
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
    const ORV::Test::SavedExperiment file = ORV::Test::ReadSavedExperiment(path, rig.Settings());
    ASSERT_EQ(file.result, 1);
    ASSERT_EQ(file.traceRanges, saved) << "the file holds the ranges shown";
  }

  ProgramRig fresh;
  ASSERT_TRUE(fresh.Up());
  fresh.dialogs.Answer(path);
  ASSERT_TRUE(fresh.Router().Execute(kFileOpen));
  ASSERT_EQ(fresh.Experiment().mode.load(), kModeFile);
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<Range> shown = Ranges(fresh.Frame());
  ASSERT_EQ(shown.size(), saved.size());
  for (std::size_t w = 0; w < shown.size(); ++w) {
    EXPECT_EQ(shown[w], saved[w]) << "window " << w + 1 << " shows " << shown[w].first << "-" << shown[w].second
                                  << ", saved with " << saved[w].first << "-" << saved[w].second;
  }
}

}  // namespace
}  // namespace ORV::E2E
