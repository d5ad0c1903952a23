// The live program keeps its time whatever the experiment clock does for the
// record, on the whole program on the pressure chamber lab, whose multi
// interface keeps a clock of its own that the status bar shows and whose
// sequencer runs: while a collection is paused, while its file is shown and
// after the file is closed, the status bar's instrument time goes on, the
// pressure pane shows the lab's pressure, and the sequencer's tasks run on
// the real time and its waits read the pressure of now; what a task does
// while a file is shown goes nowhere near that file; a task running across
// a close whose changes are discarded (the running backup's folder emptied,
// the clock stopped) keeps its time.
//
// The lab's pressure is changed by hand, at the unit's gradient. Nothing
// here measures time: "a second later" is a second of the camera's pictures,
// and a task's length is bounded below by the test's own clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/storage/relative_time.h"
#include "instruments/ui/multi_myograph_pane.h"
#include "platform/os/tick_source.h"
#include "platform/ui/ribbon_status_bar.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/main_frame_commands.h"
#include "shell/frame/status_elements.h"
#include "tests/e2e/pressure_lab/pressure_chamber_program.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"

namespace ORV {
namespace {

using E2E::RunOnForFrames;
using E2E::WaitFor;

std::int64_t Apart(std::uint32_t later, std::uint32_t earlier) { return static_cast<std::int32_t>(later - earlier); }

class LiveOnThePressureLab {
 public:
  LiveOnThePressureLab() = default;
  // The lab of the process is left with the pressures the test found.
  ~LiveOnThePressureLab() {
    PressureLab::Lab().GetPreparation()->SetPressureTargets(found_.targetP1, found_.targetP2, found_.gradient);
  }

  bool Up() {
    if (!program.Started() || !WaitFor([&] { return Frame().StartupChainDone(); })) return false;
    instrumentTime = Frame().StatusBar()->FindLabelled("Instrument time");
    return instrumentTime != nullptr && Sequencer() != nullptr && Pane() != nullptr &&
           WaitFor([&] { return IsClockText(instrumentTime->Text()) && Pane()->Logic().Active(); });
  }
  CMainFrame& Frame() { return program.Frame(); }
  UI::CommandRouter& Router() { return Frame().Router(); }
  ExperimentData& Experiment() { return program.lab.experiment(); }
  UI::ScriptedMessageBoxes& Boxes() { return program.lab.boxes; }
  SequencerWnd* Sequencer() { return program.Pane(); }
  CMyographMultiWnd* Pane() { return dynamic_cast<CMyographMultiWnd*>(Frame().PaneOf(PaneKind::Multi)); }
  double LabP1() { return PressureLab::Lab().GetPreparation()->Read().p1; }

  // Within the wait's time the unit's clock in the status bar shows another
  // time, and the pane and the record's newest pressure the lab's P1, set to
  // `p1`.
  void ExpectLive(double p1, const std::string& when) {
    SCOPED_TRACE(when);
    const std::string before = instrumentTime->Text();
    PressureLab::Lab().GetPreparation()->SetPressureTargets(p1, p1 - 10.0, found_.gradient);
    ASSERT_TRUE(WaitFor([&] { return std::abs(LabP1() - p1) < 0.5; })) << "the lab's P1 is " << LabP1();
    const auto paneP1 = [&] {
      bool number = false;
      const double shown = Pane()->Logic().ValueText(MultiMyographPaneLogic::kCurrentP1).toDouble(&number);
      return number ? shown : std::nan("");
    };
    const auto newestP1 = [&] {
      return double(Experiment().Read([](const ExperimentContents& c) { return c.lastPressure.p1; }));
    };
    // Until the status bar, the pane and the record show it (the checks
    // below say which did not, on a timeout).
    WaitFor([&] {
      return instrumentTime->Text() != before && std::abs(paneP1() - LabP1()) < 1.5 &&
             std::abs(newestP1() - LabP1()) < 1.5;
    });
    EXPECT_NE(instrumentTime->Text(), before) << "the instrument time stands";
    EXPECT_TRUE(IsClockText(instrumentTime->Text())) << instrumentTime->Text();
    EXPECT_NEAR(paneP1(), LabP1(), 1.5) << "the pressure pane";
    EXPECT_NEAR(newestP1(), LabP1(), 1.5) << "the record's newest pressure";
  }

  // Starts a sequence of this one task from the pane.
  void Run(const SequencerTask& task) {
    SequencerPaneLogic& logic = Sequencer()->Logic();
    ASSERT_FALSE(logic.Running());
    logic.ClearSequence();
    logic.AddTask(task);
    Sequencer()->FillList();
    Sequencer()->UpdateButtons();
    Sequencer()->Button(SequencerWnd::kStartStopButton)->click();
    ASSERT_TRUE(logic.Running());
  }
  bool Running() { return Sequencer()->Logic().Running(); }

  // A collection (no video, the camera started), with a pause of `pausedFrames` of the camera's pictures.
  void Collect(std::uint64_t pausedFrames) {
    Boxes().Answer(UI::IDNO);
    Boxes().Answer(UI::IDYES);
    ASSERT_TRUE(Router().Execute(ID_START_STOP_BUTTON));
    ASSERT_EQ(Frame().Collection()->CollectionState(), kCollecting);
    ASSERT_TRUE(E2E::RecordMorePressures(Experiment(), 5));
    if (pausedFrames != 0) {
      ASSERT_TRUE(Router().Execute(ID_PAUSE_BUTTON));
      ASSERT_TRUE(WaitFor([&] { return !Experiment().ExperimentClock().IsRunning(); }));
      ASSERT_TRUE(RunOnForFrames(Frame(), pausedFrames));
      ASSERT_TRUE(Router().Execute(ID_PAUSE_BUTTON));
      ASSERT_TRUE(E2E::RecordMorePressures(Experiment(), 5));
    }
    Boxes().Answer(UI::IDYES);
    ASSERT_TRUE(Router().Execute(ID_START_STOP_BUTTON));
    ASSERT_EQ(Frame().Collection()->CollectionState(), kLiveIdle);
  }
  // File > Save As under `stem`, then File > Open of the file written.
  void SaveAsAndOpen(const std::string& stem) {
    program.lab.dialogs.Answer(stem);
    ASSERT_TRUE(Router().Execute(FrameCommand::kFileSaveAs));
    program.lab.dialogs.Answer(stem + ".tvx");
    ASSERT_TRUE(Router().Execute(FrameCommand::kFileOpen));
    ASSERT_EQ(Experiment().mode.load(), kModeFile);
  }

  PressureLab program;
  UI::StatusBarElement* instrumentTime = nullptr;

 private:
  const Sim::PreparationControls found_ = PressureLab::Lab().GetPreparation()->Controls();
};

SequencerTask Task(const std::string& name, std::int32_t seconds) {
  SequencerTask task;
  task.name = name;
  task.duration = seconds;
  return task;
}

TEST(TheLiveProgramsTimeOnThePressureLab, TheUnitsClockThePaneAndTheSequencerGoOnDuringAPauseAndAReview) {
  LiveOnThePressureLab live;
  ASSERT_TRUE(live.Up());
  ExperimentData& experiment = live.Experiment();
  ORV::Test::TempDir work;

  // ---- a collection, paused ----
  live.Boxes().Answer(UI::IDNO);
  live.Boxes().Answer(UI::IDYES);
  ASSERT_TRUE(live.Router().Execute(ID_START_STOP_BUTTON));
  ASSERT_EQ(live.Frame().Collection()->CollectionState(), kCollecting);
  ASSERT_TRUE(E2E::RecordMorePressures(experiment, 5));
  ASSERT_TRUE(live.Router().Execute(ID_PAUSE_BUTTON));
  ASSERT_TRUE(WaitFor([&] { return !experiment.ExperimentClock().IsRunning(); }));
  live.ExpectLive(30.0, "during the pause");
  ASSERT_TRUE(live.Router().Execute(ID_PAUSE_BUTTON));
  live.Boxes().Answer(UI::IDYES);
  ASSERT_TRUE(live.Router().Execute(ID_START_STOP_BUTTON));

  // ---- its file shown: a task started now waits for a P1 set meanwhile,
  // and leaves no trace in the file ----
  live.SaveAsAndOpen(work / "reviewed");
  live.ExpectLive(45.0, "while the file is shown");
  SequencerTask shown = Task("shownTask", 1);
  shown.showMarker = 1;
  shown.p1 = 55;
  shown.p2 = 40;
  shown.waitP1 = 1;
  live.Run(shown);
  EXPECT_TRUE(WaitFor([&] { return !live.Running(); }))
      << "the wait for P1 55 never ended; the lab's P1 is " << live.LabP1();
  if (live.Running()) live.Sequencer()->Button(SequencerWnd::kStartStopButton)->click();
  const auto absent = [](const std::vector<MarkerData2>& markers, const std::vector<ActionData>& actions) {
    for (const MarkerData2& marker : markers) EXPECT_EQ(marker.text.find("shownTask"), std::string::npos);
    for (const ActionData& action : actions) EXPECT_EQ(action.text.find("shownTask"), std::string::npos);
  };
  absent(E2E::Markers(experiment), E2E::Actions(experiment));
  live.program.lab.dialogs.Answer(work / "resaved");
  ASSERT_TRUE(live.Router().Execute(FrameCommand::kFileSaveAs));
  const ORV::Test::SavedExperiment resaved =
      ORV::Test::ReadSavedExperiment(work / "resaved.tvx", live.program.lab.configuration());
  ASSERT_EQ(resaved.result, 1);
  {
    std::vector<MarkerData2> markers;
    for (const auto& [time, text, camera] : resaved.markers) markers.push_back({text, time, camera, time});
    std::vector<ActionData> actions;
    for (const auto& [time, text] : resaved.actions) actions.push_back({time, text});
    absent(markers, actions);
  }
  const ORV::Test::SavedExperiment reviewed =
      ORV::Test::ReadSavedExperiment(work / "reviewed.tvx", live.program.lab.configuration());
  EXPECT_EQ(resaved.markers, reviewed.markers);
  EXPECT_EQ(resaved.actions, reviewed.actions);
  EXPECT_EQ(live.Boxes().Unscripted(), 0);
}

// File > Close of a review leaves the live program going: the unit's clock,
// the pane, and a one-second task started after it ends on its time.
TEST(TheLiveProgramsTimeOnThePressureLab, TheUnitsClockThePaneAndTheSequencerGoOnAfterAReviewIsClosed) {
  LiveOnThePressureLab live;
  ASSERT_TRUE(live.Up());
  ExperimentData& experiment = live.Experiment();
  ORV::Test::TempDir work;
  ASSERT_NO_FATAL_FAILURE(live.Collect(0));
  live.SaveAsAndOpen(work / "reviewed");
  ASSERT_TRUE(live.Router().Execute(FrameCommand::kFileClose));
  ASSERT_EQ(experiment.mode.load(), kModeNone);
  live.ExpectLive(35.0, "after the close");
  const std::uint32_t started = OS::GetTickCount();
  live.Run(Task("afterTheClose", 1));
  ASSERT_TRUE(WaitFor([&] { return !live.Running(); })) << "the task never ended";
  EXPECT_GE(Apart(OS::GetTickCount(), started), 1000) << "the task ended before its time";
  EXPECT_EQ(live.Boxes().Unscripted(), 0);
}

// A close whose changes are discarded empties the running backup's folder and
// stops the experiment clock, which then takes the tick count again: after a
// collection paused for three seconds its time jumps by as much. The time
// after the close starts from that clock, and a task running across it still
// runs its six seconds of real time.
TEST(TheLiveProgramsTimeOnThePressureLab, ATaskRunningAcrossAClosedReviewWhoseChangesAreDiscardedKeepsItsTime) {
  LiveOnThePressureLab live;
  ASSERT_TRUE(live.Up());
  ExperimentData& experiment = live.Experiment();
  ORV::Test::TempDir work;
  ASSERT_NO_FATAL_FAILURE(live.Collect(45));
  live.SaveAsAndOpen(work / "reviewed");
  // F1 marks the experiment shown, which is then changed.
  live.program.lab.configuration().HotKeys[0] = "Looked at";
  live.Frame().AtWork()->UpdateMarkerButtons();
  live.Frame().SendMessage(WM_HOTKEY, IDHOT_F1, 0);
  ASSERT_TRUE(experiment.modified.load());

  const std::uint32_t started = OS::GetTickCount();
  live.Run(Task("acrossTheClose", 6));
  live.Boxes().Answer(UI::IDNO);
  ASSERT_TRUE(live.Router().Execute(FrameCommand::kFileClose));
  ASSERT_EQ(experiment.mode.load(), kModeNone);
  // The time starts at the close: what is marked now reads about 0 s on the
  // action sheet, not the collection's three paused seconds later.
  EXPECT_LT(Apart(experiment.ExperimentClock().Now(), experiment.startTick.load()), 1000);
  ASSERT_TRUE(WaitFor([&] { return !live.Running(); })) << "the task never ended";
  EXPECT_GE(Apart(OS::GetTickCount(), started), 6000) << "the task ended before its time";
  EXPECT_EQ(live.Boxes().Unscripted(), 0);
}

}  // namespace
}  // namespace ORV
