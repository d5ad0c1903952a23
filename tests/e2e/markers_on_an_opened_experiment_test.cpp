// A function key pressed while an experiment read from its file is shown, on
// the whole program: the marker lands inside the experiment, at the end of
// its record, the same in the program that recorded the file and in one
// started afresh to open it; Save As keeps it there.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/frame_plan.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"

namespace ORV::E2E {
namespace {

const std::string kKeyText = "Reviewed";

// F3 on the experiment the program shows, then Save As under `stem`.
void MarkWithF3AndSaveAs(ProgramRig& rig, const std::string& stem) {
  ASSERT_EQ(rig.Experiment().mode.load(), kModeFile);
  rig.Settings().HotKeys[2] = kKeyText;
  rig.Frame().AtWork()->UpdateMarkerButtons();
  const std::size_t markers = rig.Experiment().MarkerCount();
  rig.Frame().SendMessage(WM_HOTKEY, IDHOT_F1 + 2, 0);
  ASSERT_EQ(rig.Experiment().MarkerCount(), markers + 2) << "one marker per camera";
  rig.dialogs.Answer(stem);
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileSaveAs));
}

// The times of the file's markers of the key, one per camera.
std::vector<std::uint32_t> KeyMarkerTimes(const ORV::Test::SavedExperiment& saved) {
  std::vector<std::uint32_t> times;
  for (const auto& [time, text, camera] : saved.markers)
    if (text == kKeyText) times.push_back(time);
  return times;
}

TEST(MarkersOnAnOpenedExperiment, AKeyMarksTheEndOfTheRecordWhicheverProgramOpenedIt) {
  ORV::Test::TempDir work;
  const std::string recorded = work / "recorded";
  std::uint32_t start = 0, end = 0;
  std::vector<std::uint32_t> byTheRecorder, byAFreshProgram;
  {
    // The program that recorded the experiment opens it again, a second of
    // its cameras' pictures after the stop.
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    rig.CaptureAndDrawZones();
    rig.StartCollection();
    ASSERT_TRUE(RecordMorePressures(rig.Experiment(), 10));
    rig.StopCollection();
    ASSERT_TRUE(RunOnForFrames(rig.Frame()));
    rig.SaveAsAndOpen(recorded);
    MarkWithF3AndSaveAs(rig, work / "by the recorder");
    const ORV::Test::SavedExperiment original = ORV::Test::ReadSavedExperiment(recorded + ".tvx", rig.Settings());
    ASSERT_EQ(original.result, 1);
    ASSERT_FALSE(original.pressure.empty());
    start = original.startTick;
    end = original.lastSampleTime;
    // The record's end: its newest sample of any kind.
    std::uint32_t newest = original.pressure.back().time;
    const auto take = [&](const auto& list) {
      if (!list.empty() && static_cast<std::int32_t>(list.back().time - newest) > 0) newest = list.back().time;
    };
    take(original.flow);
    for (const auto& zones : original.zones) take(zones);
    for (const auto& microscope : original.microscope) take(microscope);
    EXPECT_EQ(end, newest) << "the record ends with its newest sample";
    byTheRecorder = KeyMarkerTimes(ORV::Test::ReadSavedExperiment(work / "by the recorder.tvx", rig.Settings()));
  }
  {
    // A program started afresh opens it.
    ProgramRig rig;
    ASSERT_TRUE(rig.Up());
    rig.dialogs.Answer(recorded + ".tvx");
    ASSERT_TRUE(rig.Router().Execute(FrameCommand::kFileOpen));
    MarkWithF3AndSaveAs(rig, work / "by a fresh program");
    byAFreshProgram = KeyMarkerTimes(ORV::Test::ReadSavedExperiment(work / "by a fresh program.tvx", rig.Settings()));
  }

  const double length = static_cast<std::int32_t>(end - start) / 1000.0;
  for (const auto& [who, times] :
       {std::pair{"the recorder", byTheRecorder}, std::pair{"a fresh program", byAFreshProgram}}) {
    SCOPED_TRACE(who);
    ASSERT_EQ(times.size(), 2u) << "one marker per camera, kept by Save As";
    for (const std::uint32_t time : times) {
      EXPECT_EQ(time, end) << "at " << static_cast<std::int32_t>(time - start) / 1000.0 << " s of a " << length
                           << "-s record";
    }
  }
}

}  // namespace
}  // namespace ORV::E2E
