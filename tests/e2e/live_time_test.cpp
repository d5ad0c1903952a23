// The live program keeps its time whatever the experiment clock does for the
// record, on the whole program on the simulated lab with two capturing
// cameras: while a collection is paused, while its file is shown and after
// the file is closed, the pressure pane shows the lab's pressure a second of
// the cameras' pictures after it changed, the record's newest pressure (what
// the sequencer's waits and the task dialog read) is that pressure, and the
// cameras' zone panels go on showing fresh diameters (a review hides the
// camera windows). A collection after the review stores only its own
// pauses.
//
// The lab's pressure is changed by hand, at the unit's gradient; once it is
// there, the pane can follow within the sampling's period. Nothing here
// measures time: "a second later" is a second of the cameras' pictures.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/storage/relative_time.h"
#include "instruments/ui/multi_myograph_pane.h"
#include "shell/frame/frame_cameras.h"
#include "shell/frame_plan.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"

namespace ORV::E2E {
namespace {

// What the program shows of the instruments and the cameras at one moment.
struct LiveView {
  double paneP1 = std::nan("");    // the pressure pane's inlet pressure
  double newestP1 = std::nan("");  // the record's newest pressure reading
  std::vector<double> panelOuter;  // each camera panel's outer diameter of zone 1
};

class LiveTime {
 public:
  explicit LiveTime(ProgramRig& rig) : rig_(rig), found_(rig.Lab().GetPreparation()->Controls()) {}
  // The lab of the process is left with the pressures the test found.
  ~LiveTime() { rig_.Lab().GetPreparation()->SetPressureTargets(found_.targetP1, found_.targetP2, found_.gradient); }

  CMyographMultiWnd* Pane() { return dynamic_cast<CMyographMultiWnd*>(rig_.Frame().PaneOf(PaneKind::Multi)); }
  double LabP1() { return rig_.Lab().GetPreparation()->Read().p1; }

  LiveView Look() {
    LiveView view;
    if (CMyographMultiWnd* pane = Pane()) {
      bool number = false;
      const double p1 = pane->Logic().ValueText(MultiMyographPaneLogic::kCurrentP1).toDouble(&number);
      if (number) view.paneP1 = p1;
    }
    view.newestP1 = rig_.Experiment().Read([](const ExperimentContents& c) { return c.lastPressure.p1; });
    for (CameraWindow* window : rig_.Frame().CameraWindows()) {
      auto* wnd = dynamic_cast<FrameCameraWnd*>(window);
      const std::optional<ZoneData> m = wnd ? wnd->Model().NewestMeasurement() : std::nullopt;
      view.panelOuter.push_back(m ? m->outerRight[0] - m->outerLeft[0] : std::nan(""));
    }
    return view;
  }

  // The lab's inlet pressure set to `p1` (the outlet 10 below); once there,
  // the pane and the record's newest reading show it and, where the camera windows show (not during a
  // review, which shows the file's video panes instead), every camera's
  // panel shows another measurement than before, within the wait's time.
  void ExpectFollowed(double p1, const std::string& when, bool panelsShown = true) {
    SCOPED_TRACE(when);
    const LiveView before = Look();
    rig_.Lab().GetPreparation()->SetPressureTargets(p1, p1 - 10.0, found_.gradient);
    ASSERT_TRUE(WaitFor([&] { return std::abs(LabP1() - p1) < 0.5; })) << "the lab's P1 is " << LabP1();
    // Until the pane, the record's newest reading and every panel show it
    // (the checks below say which did not, on a timeout).
    const auto followed = [&](const LiveView& view) {
      if (!(std::abs(view.paneP1 - LabP1()) < 1.5 && std::abs(view.newestP1 - LabP1()) < 1.5)) return false;
      if (!panelsShown) return true;
      for (std::size_t camera = 0; camera < view.panelOuter.size() && camera < before.panelOuter.size(); ++camera)
        if (!(view.panelOuter[camera] > 0.0) || view.panelOuter[camera] == before.panelOuter[camera]) return false;
      return true;
    };
    WaitFor([&] { return followed(Look()); });
    const LiveView after = Look();
    EXPECT_NEAR(after.paneP1, LabP1(), 1.5) << "the pressure pane stands at " << before.paneP1;
    EXPECT_NEAR(after.newestP1, LabP1(), 1.5) << "the record's newest pressure stands at " << before.newestP1;
    if (!panelsShown) return;
    ASSERT_EQ(after.panelOuter.size(), before.panelOuter.size());
    for (std::size_t camera = 0; camera < after.panelOuter.size(); ++camera) {
      EXPECT_GT(after.panelOuter[camera], 0.0) << "camera " << camera + 1 << " shows no diameter";
      EXPECT_NE(after.panelOuter[camera], before.panelOuter[camera])
          << "camera " << camera + 1 << "'s panel stands at " << before.panelOuter[camera];
    }
  }

 private:
  ProgramRig& rig_;
  const Sim::PreparationControls found_;
};

TEST(TheLiveProgramsTime, ThePaneTheNewestPressureAndTheCameraPanelsFollowTheLabDuringAPauseAReviewAndAfterIt) {
  // The plain picture, whose walls the default cut-offs find.
  setenv("ORV_SIMLAB_VESSEL", "live", 1);
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  RelativeTime::Interface& clock = experiment.ExperimentClock();
  ORV::Test::TempDir work;
  LiveTime live(rig);
  ASSERT_NE(live.Pane(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return live.Pane()->Logic().Active(); })) << "the multi interface answers";
  rig.CaptureAndDrawZones();
  live.ExpectFollowed(50.0, "before the collection");

  // ---- a collection paused: the record's clock stands ----
  rig.StartCollection();
  ASSERT_TRUE(RecordMorePressures(experiment, 10));
  ASSERT_TRUE(rig.Router().Execute(ID_PAUSE_BUTTON));
  ASSERT_TRUE(WaitFor([&] { return !clock.IsRunning(); }));
  const std::size_t recorded = PressureSamples(experiment);
  live.ExpectFollowed(30.0, "during the pause");
  EXPECT_EQ(PressureSamples(experiment), recorded) << "the paused record took no samples";
  ASSERT_TRUE(rig.Router().Execute(ID_PAUSE_BUTTON));
  ASSERT_TRUE(RecordMorePressures(experiment, 5));
  rig.StopCollection();

  // ---- the collection's file shown, then closed ----
  rig.SaveAsAndOpen(work / "reviewed");
  live.ExpectFollowed(45.0, "while the file is shown", false);
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileClose));
  ASSERT_EQ(experiment.mode.load(), kModeNone);
  live.ExpectFollowed(65.0, "after the close");
  EXPECT_EQ(rig.boxes.Unscripted(), 0);
}

// The file's clock segments go into the clock's store while it is shown; the
// next collection starts its own and stores only them: one pause, two
// segments, in the file the next collection is saved to.
TEST(TheLiveProgramsTime, ACollectionAfterAReviewStoresOnlyItsOwnPauses) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  RelativeTime::Interface& clock = experiment.ExperimentClock();
  ORV::Test::TempDir work;
  rig.CaptureAndDrawZones();
  // A collection paused twice makes a file of three segments.
  const auto collectWithPauses = [&](int pauses) {
    rig.StartCollection();
    ASSERT_TRUE(RecordMorePressures(experiment, 5));
    for (int i = 0; i < pauses; ++i) {
      ASSERT_TRUE(rig.Router().Execute(ID_PAUSE_BUTTON));
      ASSERT_TRUE(WaitFor([&] { return !clock.IsRunning(); }));
      ASSERT_TRUE(RunOnForFrames(rig.Frame(), 5));
      ASSERT_TRUE(rig.Router().Execute(ID_PAUSE_BUTTON));
      ASSERT_TRUE(RecordMorePressures(experiment, 5));
    }
    rig.StopCollection();
  };
  ASSERT_NO_FATAL_FAILURE(collectWithPauses(2));
  rig.SaveAsAndOpen(work / "reviewed");
  const ORV::Test::SavedExperiment reviewed = ORV::Test::ReadSavedExperiment(work / "reviewed.tvx", rig.Settings());
  ASSERT_EQ(reviewed.clockSegments.size(), 3u);
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileClose));

  ASSERT_NO_FATAL_FAILURE(collectWithPauses(1));
  rig.dialogs.Answer(work / "next");
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileSaveAs));
  const ORV::Test::SavedExperiment next = ORV::Test::ReadSavedExperiment(work / "next.tvx", rig.Settings());
  ASSERT_EQ(next.result, 1);
  ASSERT_EQ(next.clockSegments.size(), 2u) << "the review's segments came along";
  for (const auto& segment : next.clockSegments)
    for (const auto& theirs : reviewed.clockSegments) EXPECT_NE(segment, theirs);
}

}  // namespace
}  // namespace ORV::E2E
