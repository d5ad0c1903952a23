// The frame a review shows for a time, on the whole program: the one each
// camera took last at or before that time, as the frames' analysis records
// say they were taken, whether the time comes from View > Position or from a
// trace window's "Show frame at time", so that two cameras show one moment,
// also after one of them stalled during the recording.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/trace_kinds.h"
#include "platform/ui/ribbon_bar.h"
#include "shell/fault_watch.h"
#include "shell/frame/frame_ids.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/test_support.h"
#include "video/ui/video_pane.h"
#include "views/trace_view.h"

namespace ORV::E2E {
namespace {

using namespace FrameCommand;

// When a camera's frames were taken, in ms from the experiment's start: the
// recording began at its first record's start time, and each frame was taken
// its record's frame time after the first frame.
std::vector<double> TakenAt(ExperimentData& experiment, int camera) {
  return experiment.Read([&](const ExperimentContents& c) {
    std::vector<double> times;
    const auto& records = c.analysisData[static_cast<std::size_t>(camera)];
    if (records.size() == 0) return times;
    const double start = static_cast<std::int32_t>(records[0].startTime - experiment.startTick.load());
    for (std::size_t i = 0; i < records.size(); ++i)
      times.push_back(start + (double(records[i].frameTime) - double(records[0].frameTime)));
    return times;
  });
}

// The frame a camera took last at or before `seconds`: the expected one.
int ExpectedFrame(const std::vector<double>& taken, double seconds) {
  int frame = -1;
  for (std::size_t i = 0; i < taken.size() && taken[i] <= seconds * 1000.0 + 1e-6; ++i) frame = static_cast<int>(i);
  return frame;
}

Video::VideoPaneModel& PaneModel(CMainFrame& frame, int camera) {
  auto* pane = dynamic_cast<Video::CVideoPane*>(frame.PaneOf(PaneKind::Video, camera));
  EXPECT_NE(pane, nullptr) << camera;
  return pane->Images().Model();
}

// The trace window's context menu opened where the user right-clicks the
// graph at `seconds`, and its "Show frame at time" chosen; the time the
// command took (seconds from the start).
double ShowFrameFromTheGraph(CMainFrame& frame, Views::TraceViewWindow& window, double seconds) {
  EXPECT_TRUE(ShowTraceWindow(frame, window));
  const GraphPlaces places(window);
  EXPECT_TRUE(places.Valid());
  QWidget& graph = *window.GraphWidget();
  const QPoint at(places.Of(seconds, 0.0).x(), graph.height() / 2);
  ORV::Test::MousePress(graph, Qt::RightButton, Qt::NoModifier, at);
  ORV::Test::MouseRelease(graph, Qt::RightButton, Qt::NoModifier, at);
  const double time = window.View().Graph().Invoke<double>(Graph::Dispid::GetTimeAtPos, std::int32_t{0});
  bool chosen = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || chosen) return;
    for (QAction* action : menu->actions()) {
      if (action->text().startsWith(QStringLiteral("Show frame at time"))) {
        chosen = true;
        action->trigger();
        break;
      }
    }
    menu->close();
  });
  timer.start(20);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, graph.mapToGlobal(at));
  QApplication::sendEvent(&window, &event);
  timer.stop();
  EXPECT_TRUE(chosen) << "the menu offers the command";
  EXPECT_TRUE(RunUntilIdle());
  return time;
}

// Both cameras record video; camera 1 stalls for a few seconds in the
// middle of the collection (its frames stop until the program notices it
// lost, then come again); the collection is saved and opened again.
class ReviewedFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<ProgramRig>();
    ASSERT_TRUE(rig_->Up());
    ExperimentData& experiment = rig_->Experiment();
    rig_->CaptureAndDrawZones();
    ASSERT_TRUE(rig_->Router().Execute(kRecordVideo));
    rig_->StartCollection();
    const auto zonesAfter = [&](int camera, std::uint32_t ms) {
      const std::vector<std::uint32_t> t = ZoneTimes(experiment, camera);
      return std::count_if(t.begin(), t.end(), [&](std::uint32_t x) { return static_cast<std::int32_t>(x - ms) > 0; });
    };
    ASSERT_TRUE(WaitFor([&] { return zonesAfter(0, experiment.startTick + 4000) > 0; }));
    FaultWatch& faults = rig_->Frame().AtWork()->Faults();
    const WatchedSource camera{kCameraSource, 0};
    ASSERT_TRUE(rig_->Lab().SetFault("camera1", Sim::LabFault::kStopped));
    ASSERT_TRUE(WaitFor([&] { return faults.IsLost(camera); }));
    ASSERT_TRUE(rig_->Lab().SetFault("camera1", Sim::LabFault::kNone));
    const std::uint32_t back = rig_->Now();
    ASSERT_TRUE(WaitFor([&] { return zonesAfter(0, back + 5000) > 0 && zonesAfter(1, back + 5000) > 0; }));
    rig_->StopCollection();
    ASSERT_NO_FATAL_FAILURE(rig_->SaveAsAndOpen(work_ / "stalled"));
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(PaneModel(rig_->Frame(), c).VideoLoaded()) << "camera " << c + 1;
      taken_[c] = TakenAt(experiment, c);
      ASSERT_GT(taken_[c].size(), 20u);
    }
    // Camera 1's longest pause between two frames: the stall.
    for (std::size_t i = 1; i < taken_[0].size(); ++i) {
      if (taken_[0][i] - taken_[0][i - 1] > gapEnd_ - gapStart_) {
        gapStart_ = taken_[0][i - 1];
        gapEnd_ = taken_[0][i];
      }
    }
    ASSERT_GT(gapEnd_ - gapStart_, 1500.0) << "camera 1 stalled";
    const double inStall = Moments().front() * 1000.0;
    ASSERT_TRUE(inStall > gapStart_ && inStall < gapEnd_) << "a whole second lies in the stall";
  }

  // The moments looked at (seconds from the start): in the stall, a second
  // and a half after it and near the end.
  std::vector<double> Moments() const {
    return {std::floor((gapStart_ + gapEnd_) / 2000.0), std::ceil(gapEnd_ / 1000.0 + 1.5),
            std::floor(taken_[0].back() / 1000.0 - 0.5)};
  }

  // Each camera's pane shows the frame it took last at or before `seconds`;
  // where both cameras took frames all along (out of the stall), the two
  // were taken within the longer of their two frame intervals around it.
  void ExpectShownAt(double seconds, const std::vector<int>& cameras) {
    std::vector<double> shownTimes, intervals;
    for (const int c : cameras) {
      SCOPED_TRACE(testing::Message() << "camera " << c + 1 << " at " << seconds << " s");
      const Video::VideoPaneModel& model = PaneModel(rig_->Frame(), c);
      const int expected = ExpectedFrame(taken_[c], seconds);
      ASSERT_GE(expected, 0);
      const std::size_t shown = std::size_t(std::clamp(model.CurrentFrame(), 0, int(taken_[c].size()) - 1));
      EXPECT_EQ(model.CurrentFrame(), expected)
          << "shown: taken at " << taken_[c][shown] / 1000.0 << " s; expected: taken at "
          << taken_[c][std::size_t(expected)] / 1000.0 << " s";
      EXPECT_TRUE(model.FrameValid());
      shownTimes.push_back(taken_[c][shown]);
      intervals.push_back(shown + 1 < taken_[c].size() ? taken_[c][shown + 1] - taken_[c][shown] : 1000.0);
    }
    const bool inStall = seconds * 1000.0 > gapStart_ && seconds * 1000.0 < gapEnd_;
    if (shownTimes.size() == 2 && !inStall) {
      EXPECT_LT(std::abs(shownTimes[0] - shownTimes[1]), std::max(intervals[0], intervals[1]))
          << "one moment at " << seconds << " s";
    }
  }

  // View > Position: `seconds` typed and entered.
  void GoToPosition(int seconds) {
    auto* position = rig_->Frame().Ribbon()->FindByID<UI::RibbonEdit>(ID_TIMESPAN_EDIT);
    ASSERT_NE(position, nullptr);
    position->SetEditText(std::to_string(seconds));
    rig_->Router().UpdateIdle();
    ASSERT_TRUE(rig_->Router().Execute(ID_TIMESPAN_EDIT));
    ASSERT_TRUE(RunUntilIdle());
  }

  ProgramRig& rig() { return *rig_; }

  ORV::Test::TempDir work_;
  std::unique_ptr<ProgramRig> rig_;
  std::vector<double> taken_[2];
  double gapStart_ = 0.0, gapEnd_ = 0.0;
};

// View > Position: the time typed (whole seconds) moves both cameras' panes.
TEST_F(ReviewedFrames, APositionShowsOnEveryCameraTheFrameTakenLastAtOrBeforeIt) {
  for (const double at : Moments()) {
    ASSERT_NO_FATAL_FAILURE(GoToPosition(static_cast<int>(at)));
    ExpectShownAt(at, {0, 1});
  }
}

// A trace window's "Show frame at time" at the same moments, in camera 1's
// window and in camera 2's: each shows its camera's frame taken last at or
// before the time the menu names.
TEST_F(ReviewedFrames, ShowFrameAtTimeInATraceWindowShowsTheFrameTakenLastAtOrBeforeIt) {
  const std::vector<Views::TraceViewWindow*> windows =
      OpenTraceViews(rig().Frame(), {kTraceVesselDiameter, kTraceVesselDiameter});
  ASSERT_EQ(windows.size(), 2u);
  windows[1]->View().OnSelectCamera(1);
  ASSERT_TRUE(RunUntilIdle());
  for (const double at : Moments()) {
    // Both windows show the moment five seconds after their start, the
    // panes the frames of that start.
    ASSERT_NO_FATAL_FAILURE(GoToPosition(std::max(0, static_cast<int>(at) - 5)));
    for (int c = 0; c < 2; ++c) {
      const double time = ShowFrameFromTheGraph(rig().Frame(), *windows[std::size_t(c)], at);
      ASSERT_NEAR(time, at, 1.0);
      ExpectShownAt(time, {c});
    }
  }
}

}  // namespace
}  // namespace ORV::E2E
