// The main window closed while a collection of two capturing cameras runs,
// on the whole program: one question says whether to stop the collection,
// whose No (or a Cancel of the save that follows) keeps the program and the
// collection running; once the close goes ahead the collection stops while
// its instruments are still sampled, and a save keeps it whole, its stop
// marker included.
#include <string>
#include <vector>

#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"

namespace ORV::E2E {
namespace {

const std::string kStopQuestion = "Do you want to stop data collection ?";
const std::string kSaveQuestion = "Current experiment has been changed. Save?";

TEST(CloseDuringACollection, NoOrCancelKeepsTheProgramAndTheCollectionRunning) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"No to stopping", {UI::IDNO}, {kStopQuestion}},
      {"Yes to stopping, Cancel to saving", {UI::IDYES, UI::IDCANCEL}, {kStopQuestion, kSaveQuestion}},
  };
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  CMainFrame& frame = rig.Frame();
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ASSERT_TRUE(RecordMorePressures(experiment, 10));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t shown = rig.boxes.Shown().size();
    const std::size_t markers = Markers(experiment).size();
    for (const int answer : c.answers) rig.boxes.Answer(answer);
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(rig.BoxTexts(shown), c.asked);
    EXPECT_FALSE(frame.IsClosed());
    ASSERT_EQ(frame.Collection()->CollectionState(), kCollecting);
    EXPECT_EQ(Markers(experiment).size(), markers) << "no stop marker";
    // The instruments and both cameras go on recording.
    const std::size_t zones0 = ZoneRecords(experiment, 0), zones1 = ZoneRecords(experiment, 1);
    EXPECT_TRUE(RecordMorePressures(experiment, 10));
    EXPECT_TRUE(RunOnForFrames(frame)) << "both cameras capture";
    EXPECT_TRUE(WaitFor([&] { return ZoneRecords(experiment, 0) > zones0 && ZoneRecords(experiment, 1) > zones1; }));
  }
}

// Yes to stopping and Yes to saving: the collection stops with its marker
// while its instruments are still sampled, so the samples taken while the
// question stood open are in the file, before the stop marker of each
// camera; the program then ends without another question.
TEST(CloseDuringACollection, YesStopsItWhereItsSamplesEndAndTheSaveKeepsItWhole) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  CMainFrame& frame = rig.Frame();
  ORV::Test::TempDir work;
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ASSERT_TRUE(RecordMorePressures(experiment, 10));

  const std::size_t shown = rig.boxes.Shown().size();
  std::uint32_t asked = 0, lastSampleSeen = 0;
  bool sampledMeanwhile = false;
  rig.boxes.AnswerOnceDone(UI::IDYES, [&] {
    asked = rig.Now();
    sampledMeanwhile = WaitFor([&] { return LastPressure(experiment).time > asked; });
    lastSampleSeen = LastPressure(experiment).time;
  });
  rig.boxes.Answer(UI::IDYES);
  rig.dialogs.Answer(work / "closed");
  EXPECT_TRUE(frame.close());
  EXPECT_TRUE(frame.IsClosed());
  EXPECT_EQ(rig.BoxTexts(shown), (std::vector<std::string>{kStopQuestion, kSaveQuestion}));
  EXPECT_TRUE(sampledMeanwhile) << "the instruments were sampled while the stop question stood open";

  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "closed.tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);
  std::vector<std::uint32_t> stopCameras;
  std::uint32_t stoppedAt = 0;
  for (const auto& [time, text, camera] : saved.markers) {
    if (text != "Data collection stopped") continue;
    stopCameras.push_back(camera);
    stoppedAt = time;
  }
  EXPECT_EQ(stopCameras, (std::vector<std::uint32_t>{0, 1})) << "one stop marker per camera";
  EXPECT_GE(stoppedAt, lastSampleSeen) << "the stop comes after the samples taken while the question stood open";
  ASSERT_FALSE(saved.pressure.empty());
  EXPECT_GE(saved.pressure.back().time, lastSampleSeen) << "the samples taken while the question stood open are saved";
}

}  // namespace
}  // namespace ORV::E2E
