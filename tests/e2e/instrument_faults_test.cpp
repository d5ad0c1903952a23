// The whole program under instrument and camera faults during a
// collection, on the simulated lab's fault switches: every instrument and
// camera that is unplugged, answers garbage, stops answering or stops
// delivering pictures is told once by name; the others go on being
// recorded; nothing is stored in the lost one's name while it is lost; when
// it is back it is read again, and the record's actions say when it was
// missing: lost from its last reading or picture before the fault, back
// after the whole time without.
#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/experiment/experiment_data.h"
#include "platform/ui/string_table.h"
#include "shell/fault_watch.h"
#include "tests/e2e/program_rig.h"
#include "video/ui/camera_pane.h"

namespace ORV::E2E {
namespace {

// One fault of the table: the lab's device, its fault, what the program
// calls it and where its record lies.
struct Row {
  const char* device;
  Sim::LabFault fault;
  WatchedSource source;
  // Its samples' stamps; empty for the heat controller, whose readings are
  // no measurements of the record.
  std::function<std::vector<std::uint32_t>(ExperimentData&)> times;
};

std::string NameOf(CMainFrame& frame, const WatchedSource& source) { return frame.AtWork()->Faults().NameOf(source); }

// What the user is told after the failing one's name.
const char* ToldAs(const Row& row) {
  if (row.source.kind != kCameraSource) return " stopped answering";
  return row.fault == Sim::LabFault::kTorn ? " delivers torn pictures" : " delivers no picture";
}

// Lets the collection go on until every working source has recorded a few
// more samples: the wait before checking that nothing more was told.
void RecordOn(ExperimentData& experiment, const std::vector<Row>& working) {
  std::vector<std::size_t> before;
  for (const Row& row : working) before.push_back(row.times(experiment).size());
  EXPECT_TRUE(WaitFor([&] {
    for (std::size_t i = 0; i < working.size(); ++i)
      if (working[i].times(experiment).size() < before[i] + 5) return false;
    return true;
  })) << "the working sources record on";
}

// What a loaded machine may add to the way of a reading or a picture that
// was under way when the fault came, or to a stored sample's stamp: far less
// than the seconds a source must stay silent to be taken as lost.
constexpr std::uint32_t kUnderWayMs = 1000;

// The seconds of a "... back after 12.3 s" action.
double SecondsOf(const std::string& back, const std::string& head) {
  return std::strtod(back.c_str() + head.size(), nullptr);
}

// Samples stamped in (from, to).
std::size_t Within(const std::vector<std::uint32_t>& times, std::uint32_t from, std::uint32_t to) {
  return static_cast<std::size_t>(
      std::count_if(times.begin(), times.end(), [&](std::uint32_t t) { return t > from && t < to; }));
}

void RunPhase(ProgramRig& rig, const std::vector<Row>& faulty, const std::vector<Row>& working) {
  ExperimentData& experiment = rig.Experiment();
  FaultWatch& faults = rig.Frame().AtWork()->Faults();
  const std::size_t boxesBefore = rig.boxes.Shown().size();
  std::vector<std::size_t> workingBefore;
  for (const Row& row : working) workingBefore.push_back(row.times(experiment).size());

  // ---- the faults, at one moment ----
  // Each one's newest sample stored before it.
  std::vector<std::optional<std::uint32_t>> lastStored;
  for (const Row& row : faulty) {
    const std::vector<std::uint32_t> times = row.times ? row.times(experiment) : std::vector<std::uint32_t>{};
    lastStored.push_back(times.empty() ? std::nullopt : std::optional<std::uint32_t>(times.back()));
  }
  const std::uint32_t injected = rig.Now();
  for (const Row& row : faulty) ASSERT_TRUE(rig.Lab().SetFault(row.device, row.fault)) << row.device;
  const auto states = [&] {
    std::string text;
    for (const Row& r : faulty) text += std::string(r.device) + (faults.IsLost(r.source) ? " lost; " : " working; ");
    return text;
  };
  ASSERT_TRUE(WaitFor([&] {
    return std::all_of(faulty.begin(), faulty.end(), [&](const Row& r) { return faults.IsLost(r.source); });
  })) << "every faulty device is noticed: "
      << states();
  const std::uint32_t noticed = rig.Now();
  // The others record meanwhile (on a loaded machine their pace may be
  // slower than the program's period: the test waits for their samples).
  const auto othersGoOn = [&] {
    for (std::size_t i = 0; i < working.size(); ++i)
      if (working[i].times(experiment).size() <= workingBefore[i] + 3) return false;
    return true;
  };
  WaitFor(othersGoOn);
  // Each is told; a second time would come while the others record more.
  EXPECT_TRUE(WaitFor([&] {
    return std::all_of(faulty.begin(), faulty.end(), [&](const Row& r) {
      return rig.BoxesWith(NameOf(rig.Frame(), r.source) + ToldAs(r), boxesBefore) > 0;
    });
  })) << ::testing::PrintToString(rig.BoxTexts(boxesBefore));
  RecordOn(experiment, working);
  // By now what a lost camera had sent before it went (pictures still being
  // measured, late on a loaded machine) is stored, with the time it was
  // taken at; from here on nothing comes in its name until it is back.
  const std::uint32_t settled = rig.Now();
  for (const Row& row : faulty) {
    const std::string name = NameOf(rig.Frame(), row.source);
    EXPECT_EQ(rig.BoxesWith(name + ToldAs(row), boxesBefore), 1) << row.device << ": told once, by name";
  }
  for (std::size_t i = 0; i < working.size(); ++i) {
    EXPECT_FALSE(faults.IsLost(working[i].source)) << working[i].device;
    EXPECT_GT(working[i].times(experiment).size(), workingBefore[i] + 3) << working[i].device << " goes on";
  }

  // ---- back, at one moment ----
  const std::uint32_t cleared = rig.Now();
  for (const Row& row : faulty) ASSERT_TRUE(rig.Lab().SetFault(row.device, Sim::LabFault::kNone)) << row.device;
  ASSERT_TRUE(WaitFor([&] {
    return std::none_of(faulty.begin(), faulty.end(), [&](const Row& r) { return faults.IsLost(r.source); });
  })) << "every device is read again: "
      << states();
  const std::uint32_t seenBack = rig.Now();
  std::vector<std::size_t> backCounts;
  for (const Row& row : faulty) backCounts.push_back(row.times ? row.times(experiment).size() : 0);
  RecordOn(experiment, working);
  EXPECT_TRUE(WaitFor([&] {
    for (std::size_t i = 0; i < faulty.size(); ++i)
      if (faulty[i].times && faulty[i].times(experiment).size() <= backCounts[i]) return false;
    return true;
  })) << "every one is recorded again";
  for (std::size_t i = 0; i < faulty.size(); ++i) {
    const Row& row = faulty[i];
    SCOPED_TRACE(row.device);
    if (row.times) {
      const std::vector<std::uint32_t> times = row.times(experiment);
      EXPECT_GT(times.size(), backCounts[i]) << "recorded again";
      // Nothing stored while it was lost, from the moment what it had sent
      // was handled to the moment it could come back: a gap, not the last
      // value again.
      EXPECT_EQ(Within(times, settled, cleared), 0u)
          << "noticed lost at " << noticed << ", settled at " << settled << ", cleared at " << cleared << "; stored at "
          << ::testing::PrintToString(
                 std::vector<std::uint32_t>(std::lower_bound(times.begin(), times.end(), noticed),
                                            std::lower_bound(times.begin(), times.end(), cleared)));
    }
    const std::string name = NameOf(rig.Frame(), row.source);
    const std::optional<ActionData> lost = ActionStarting(experiment, name + " lost");
    const std::optional<ActionData> back = ActionStarting(experiment, name + " back after ");
    ASSERT_TRUE(lost && back) << "the record says when it was missing";
    // Lost from its last reading or picture before the fault, not from when
    // that was noticed, seconds later ...
    EXPECT_LE(lost->time, injected + kUnderWayMs) << "injected at " << injected << ", noticed at " << noticed;
    if (lastStored[i]) {
      EXPECT_GE(lost->time + kUnderWayMs, *lastStored[i]) << "its last sample stored before";
    }
    // ... back with its first one after it was cleared ...
    EXPECT_GE(back->time, cleared);
    EXPECT_LE(back->time, seenBack);
    // ... after the whole time between, as its action says (to a tenth of a
    // second).
    const double seconds = SecondsOf(back->text, name + " back after ");
    EXPECT_NEAR(seconds * 1000.0, static_cast<double>(back->time - lost->time), 50.0) << back->text;
    // The text's length, by the test's own clock readings: at least from
    // just after the fault was made to its clearing, at most from the last
    // sample stored before to the moment it was seen back.
    EXPECT_GE(seconds * 1000.0 + 50.0, static_cast<double>(cleared - (injected + kUnderWayMs))) << back->text;
    if (lastStored[i]) {
      EXPECT_LE(seconds * 1000.0 - 50.0, static_cast<double>(seenBack - *lastStored[i] + kUnderWayMs)) << back->text;
    }
    EXPECT_GT(back->time, lost->time);
  }
  // Nothing more was told when they came back.
  EXPECT_EQ(rig.boxes.Shown().size(), boxesBefore + faulty.size());
}

TEST(InstrumentFaults, LostInstrumentsAndCamerasAreToldLeaveGapsAndAreTakenUpAgain) {
  // The fastest pace, so a silent heat controller is noticed within seconds.
  ProgramRig rig({}, [](Configuration& c) { c.SampleFrequency = 2; });
  ASSERT_TRUE(rig.Up());
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] {
    ExperimentData& e = rig.Experiment();
    return PressureTimes(e).size() > 20 && FlowTimes(e).size() > 3 && MicroscopeTimes(e, 0).size() > 3 &&
           ZoneTimes(e, 0).size() > 5 && ZoneTimes(e, 1).size() > 5;
  }));
  ORV::Test::SaveUiArtifact(rig.Frame(), "e2e_faults_1_collecting");

  const auto camera = [](int c) { return [c](ExperimentData& e) { return ZoneTimes(e, c); }; };
  const Row flowUnplugged{"flow", Sim::LabFault::kUnplugged, {kDeviceFlowMeter, 0}, FlowTimes};
  const Row microscopeGarbage{"microscope", Sim::LabFault::kGarbage, {kDeviceMicroscope, 0}, [](ExperimentData& e) {
                                return MicroscopeTimes(e, 0);
                              }};
  const Row camera2Stopped{"camera2", Sim::LabFault::kStopped, {kCameraSource, 1}, camera(1)};
  const Row multiUnplugged{"multi", Sim::LabFault::kUnplugged, {kDeviceMultiInterface, 0}, PressureTimes};
  const Row camera1Torn{"camera1", Sim::LabFault::kTorn, {kCameraSource, 0}, camera(0)};
  const Row multiWorking{"multi", Sim::LabFault::kNone, {kDeviceMultiInterface, 0}, PressureTimes};
  const Row camera1Working{"camera1", Sim::LabFault::kNone, {kCameraSource, 0}, camera(0)};
  const Row camera2Working{"camera2", Sim::LabFault::kNone, {kCameraSource, 1}, camera(1)};
  const Row flowWorking{"flow", Sim::LabFault::kNone, {kDeviceFlowMeter, 0}, FlowTimes};

  // Its readings are no measurements of the record: it is told, and its
  // loss and return are actions, like the others'.
  const Row heaterSilent{"heater", Sim::LabFault::kSilent, {kDeviceHeatController, 0}, {}};

  {
    SCOPED_TRACE("serial instruments, a silent heat controller and a camera");
    RunPhase(rig, {flowUnplugged, microscopeGarbage, heaterSilent, camera2Stopped}, {multiWorking, camera1Working});
  }
  {
    SCOPED_TRACE("the multi interface's HID device and a camera's torn pictures");
    RunPhase(rig, {multiUnplugged, camera1Torn}, {flowWorking, camera2Working});
  }
  {
    // The camera is started again on its view with its zones: it measures
    // again. The multi interface's worker gives it up after seconds of
    // unanswered questions.
    SCOPED_TRACE("a camera unplugged and plugged in again, and a silent multi interface");
    const Row camera1Unplugged{"camera1", Sim::LabFault::kUnplugged, {kCameraSource, 0}, camera(0)};
    const Row multiSilent{"multi", Sim::LabFault::kSilent, {kDeviceMultiInterface, 0}, PressureTimes};
    RunPhase(rig, {camera1Unplugged, multiSilent}, {flowWorking, camera2Working});
  }
  // The multi interface's pane, closed when it was given up, is back.
  UI::DockingPane* multi = rig.Frame().PaneOf(PaneKind::Multi);
  ASSERT_NE(multi, nullptr);
  EXPECT_TRUE(multi->isVisible());
  ORV::Test::SaveUiArtifact(rig.Frame(), "e2e_faults_2_after");
  rig.StopCollection();
}

// A camera without zones has no measurement to tell its return: it is back,
// and its picture with it, once whole frames come again.
TEST(InstrumentFaults, ACameraWithoutZonesThatWasUnpluggedIsBackWithItsPictures) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(rig.Frame().PaneOf(PaneKind::CameraPane));
  ASSERT_NE(cameraPane, nullptr);
  ASSERT_TRUE(rig.Frame().AtWork()->AttachCameraPane(0));
  if (!rig.Frame().CameraWindows()[0]->IsCapturing()) cameraPane->CaptureButton()->click();
  CameraWindow& window = *rig.Frame().CameraWindows()[0];
  ASSERT_TRUE(window.IsCapturing());
  ASSERT_EQ(window.MeasuringZones(), 0);
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] { return window.FrameCount() > 5; }));

  FaultWatch& faults = rig.Frame().AtWork()->Faults();
  const WatchedSource source{kCameraSource, 0};
  const std::string name = NameOf(rig.Frame(), source);
  const std::size_t boxesBefore = rig.boxes.Shown().size();
  ASSERT_TRUE(rig.Lab().SetFault("camera1", Sim::LabFault::kUnplugged));
  ASSERT_TRUE(WaitFor([&] { return faults.IsLost(source); }));
  ASSERT_TRUE(WaitFor([&] {
    return rig.BoxesWith(name + " delivers no picture", boxesBefore) > 0 &&
           ActionStarting(rig.Experiment(), name + " lost").has_value();
  })) << "told, and its loss recorded";
  ASSERT_TRUE(rig.Lab().SetFault("camera1", Sim::LabFault::kNone));
  ASSERT_TRUE(WaitFor([&] { return !faults.IsLost(source); })) << "back once it is plugged in";
  const std::uint64_t frames = window.FrameCount();
  EXPECT_TRUE(WaitFor([&] { return window.FrameCount() > frames + 5; })) << "its pictures come again";
  EXPECT_FALSE(window.CameraLost());

  EXPECT_EQ(rig.BoxesWith(name + " delivers no picture", boxesBefore), 1) << "told once, by name";
  EXPECT_EQ(rig.boxes.Shown().size(), boxesBefore + 1);
  const std::optional<ActionData> lost = ActionStarting(rig.Experiment(), name + " lost");
  const std::optional<ActionData> back = ActionStarting(rig.Experiment(), name + " back after ");
  ASSERT_TRUE(lost && back) << "the record says when it was missing";
  EXPECT_GT(back->time, lost->time);
  rig.StopCollection();
}

// Camera 1 stops and delivers again while the start of a collection asks
// about video: the news of its loss, which came while the question was open
// and no longer holds once it is answered, is never shown, and the
// collection records camera 1 as any other.
TEST(InstrumentFaults, ACameraThatWasBackBeforeTheQuestionsWereAnsweredIsNotToldLater) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  rig.CaptureAndDrawZones();
  ASSERT_FALSE(rig.Frame().AtWork()->RecordVideo()) << "the start asks about video";
  CameraWindow& window = *rig.Frame().CameraWindows()[0];
  ASSERT_TRUE(WaitFor([&] { return window.FrameCount() > 5; }));
  FaultWatch& faults = rig.Frame().AtWork()->Faults();
  const WatchedSource camera{kCameraSource, 0};
  const std::string told = NameOf(rig.Frame(), camera) + " delivers no picture";
  const std::size_t before = rig.boxes.Shown().size();

  // While the question is open: camera 1 stops, is found silent, and
  // delivers again; then the user answers.
  bool wasLost = false, wasBack = false;
  rig.boxes.AnswerOnceDone(UI::IDNO, [&] {
    ASSERT_TRUE(rig.Lab().SetFault("camera1", Sim::LabFault::kStopped));
    wasLost = WaitFor([&] { return faults.IsLost(camera); });
    ASSERT_TRUE(rig.Lab().SetFault("camera1", Sim::LabFault::kNone));
    wasBack = WaitFor([&] { return !faults.IsLost(camera); });
  });
  ASSERT_TRUE(rig.Router().Execute(ID_START_STOP_BUTTON));
  ASSERT_EQ(rig.Frame().Collection()->CollectionState(), kCollecting);
  ASSERT_TRUE(wasLost) << "camera 1 was found silent while the question was open";
  ASSERT_TRUE(wasBack) << "and delivered again before it was answered";

  // The collection records camera 1; nothing comes about it meanwhile.
  const std::size_t zones = ZoneTimes(rig.Experiment(), 0).size();
  ASSERT_TRUE(RunOnForFrames(rig.Frame()));
  EXPECT_TRUE(WaitFor([&] { return ZoneTimes(rig.Experiment(), 0).size() > zones + 5; }));
  EXPECT_EQ(rig.BoxesWith(told, before), 0) << ::testing::PrintToString(rig.BoxTexts(before));
  EXPECT_FALSE(ActionStarting(rig.Experiment(), NameOf(rig.Frame(), camera) + " lost")) << "lost before it began";
  rig.StopCollection();
}

}  // namespace
}  // namespace ORV::E2E
