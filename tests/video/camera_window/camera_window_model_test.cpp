// The camera window's logic against a recording analysis control: the calls
// of creation, the sliders and buttons, rotation and zoom, recording and
// snapshot, and the handling of the control's events.
#include "video/camera_window/camera_window_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/base/configuration.h"
#include "core/experiment/consumers.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/zone_data_queue.h"
#include "core/storage/relative_time.h"
#include "tests/support/hand_clock.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"
#include "tests/video/camera_window/recording_control.h"

namespace ORV::Video {
namespace {

using Calls = std::vector<std::string>;
namespace D = AnalysisView::Dispid;

// A hand clock that Start and Pause switch, counting the pauses.
class TestClock : public Test::HandClock {
 public:
  // Start only sets running, while Pause both clears it and counts the call, so a test can prove
  // the clock ran on by finding pauses still at zero.
  void Start() override { running = true; }
  void Pause() override {
    running = false;
    ++pauses;
  }
  int pauses = 0;
};

// Records zone creation, zone reset and marker events as strings in the order they arrive, so
// tests compare the whole sequence at once; zone values are dropped and a marker removal always
// reports false.
class Receiver : public ImageAnalysisConsumer {
 public:
  void OnZoneValue(std::uint32_t, int, float, float, float, float, int) override {}
  void OnZoneCreated(int zoneCount, int camera) override {
    events.push_back("created " + std::to_string(zoneCount) + " " + std::to_string(camera));
  }
  void OnZonesReset(int camera) override { events.push_back("reset " + std::to_string(camera)); }
  void OnMarkerAdded(const MarkerData2& m) override { events.push_back("marker " + m.text); }
  bool OnMarkerRemoved(std::uint32_t) override { return false; }
  std::vector<std::string> events;
};

// The camera index defaults to 0; OtherCameraTest passes 2 so that records and index images go
// through a camera other than the first.
class CameraWindowModelTest : public ::testing::Test {
 protected:
  explicit CameraWindowModelTest(int camera = 0) : camera_(camera) {}
  // The test clock and the receiver are set on the experiment and every hook is filled before the
  // model is built, because the model takes the hooks when it is constructed; the cut-off results
  // must exist before AttachControl reads them.
  void SetUp() override {
    experiment.SetClock(clock);
    experiment.AddImageAnalysisConsumer(&receiver);
    // Only the message ids these tests check get real text; any other id comes back as its decimal
    // number, so a missing message still shows up in an expectation.
    hooks.text = [](std::uint32_t id) {
      switch (id) {
        case 204:
          return std::string("Not enough temporary disk space available for recording");
        case 139:
          return std::string("File already exists. Overwrite existing?");
        case 250:
          return std::string("Auto tracking was enabled on zone %d %s");
        case 251:
          return std::string("Auto tracking was disabled on zone %d %s");
      }
      return std::to_string(id);
    };
    // Errors and questions land in log with a prefix; askYesNo answers with the member answer, so
    // a test picks yes or no before the call.
    hooks.showError = [this](const std::string& t) { log.push_back("error: " + t); };
    hooks.askYesNo = [this](const std::string& t) {
      log.push_back("ask: " + t);
      return answer;
    };
    // The remaining hooks either return a member the test sets (recording switch, free bytes) or
    // append a fixed line to log, so each test can read which hook ran and in what order.
    hooks.videoRecordingOn = [this] { return recordingSwitch; };
    hooks.runCollectionStartStop = [this] { log.push_back("collection start/stop"); };
    hooks.stopRecordingEverywhere = [this] { log.push_back("stop recording everywhere"); };
    hooks.resetStartStopButton = [this] { log.push_back("idle ribbon texts"); };
    hooks.openTraceViewIfNone = [this] { log.push_back("open trace view"); };
    hooks.connectCamera = [this] { log.push_back("connect camera"); };
    // An empty optional stands for free space that could not be found out; StartRecording then
    // sends nothing.
    hooks.freeBytes = [this](const std::string&) { return freeBytes; };
    model = std::make_unique<CameraWindowModel>(&experiment, queue, camera_, hooks);
    // With 3.0 and 2.5 here, attaching reads outer and inner cut-offs of 300 and 250 as slider
    // positions.
    control.results[D::GetAnalysisCutOff] = Com::Variant(3.0);
    control.results[D::GetInnerAnalysisCutOff] = Com::Variant(2.5);
    model->AttachControl(&control, 3);
    // Take empties the recorded call list, so each test sees only the calls made after SetUp.
    control.Take();
  }
  // The receiver is a fixture member, so it is removed from the experiment before the fixture is
  // destroyed.
  void TearDown() override { experiment.RemoveImageAnalysisConsumer(&receiver); }

  // Copies this camera's pending records under the queue mutex, giving a snapshot that threads
  // still writing cannot change while the test reads it.
  std::deque<ZoneData> Pending() {
    std::lock_guard lock(queue->mutex);
    return queue->batches[static_cast<std::size_t>(camera_)].pending;
  }
  // The calls made by the selection are discarded so that later expectations start empty.
  void Select(int zone) {
    model->OnZoneSelected(zone);
    control.Take();
  }

  int camera_;
  ORV::Test::SandboxedHome home;
  TestClock clock;
  // Built with the shared configuration and clock; SetUp then switches it to the fixture's own
  // TestClock.
  ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  Receiver receiver;
  std::shared_ptr<ZoneDataHolderQueue> queue = std::make_shared<ZoneDataHolderQueue>();
  ORV::Test::RecordingControl control;
  CameraWindowHooks hooks;
  std::unique_ptr<CameraWindowModel> model;
  std::vector<std::string> log;
  // Defaults: questions are answered yes, recording is switched on, and 100 GB are free, so
  // recording and snapshot go ahead unless a test changes them.
  bool answer = true;
  bool recordingSwitch = true;
  std::optional<std::uint64_t> freeBytes = 100'000'000'000ULL;
};

// A fresh control shows the full call order of attaching: the clock first, then the second
// AttachControl argument (2), the configured border colour, two fixed colours, and the reads of
// both cut-offs for zone 0. Cut-offs become positions at a hundred per unit with the rest dropped:
// 3.456 gives 345, not 346, and 1.0 gives 100.
TEST_F(CameraWindowModelTest, CreationCallsTheControlInOrderAndTakesCutOffsAndCalibration) {
  experiment.configuration->Calibration[0] = 0.5f;
  experiment.configuration->ZoneBorderColor = 0x112233;
  ORV::Test::RecordingControl fresh;
  fresh.results[D::GetAnalysisCutOff] = Com::Variant(3.456);
  fresh.results[D::GetInnerAnalysisCutOff] = Com::Variant(1.0);
  CameraWindowModel m(&experiment, queue, 0, hooks);
  m.AttachControl(&fresh, 2);
  const std::string border = std::to_string(0x112233);
  EXPECT_EQ(fresh.Calls(), (Calls{"65(clock)", "55(2)", "40(" + border + ")", "41(" + std::to_string(0x0000FF) + ")",
                                  "42(" + std::to_string(0x2FFFAD) + ")", "67(0)", "69(0)"}));
  EXPECT_EQ(fresh.clock, &clock);
  EXPECT_EQ(m.Slider(SliderId::OuterCutOff).position, 345);
  EXPECT_EQ(m.Slider(SliderId::InnerCutOff).position, 100);
  EXPECT_DOUBLE_EQ(m.Calibration(), 0.5);
}

// A record is queued only when the last zone (index zoneCount - 1) reports. Values are pixels
// times calibration 0.5 at scale 1, in the order outer left, outer right, inner left, inner right:
// zone 0's 10 gives 5, zone 1's 60 gives 30, zone 2's 120 and 180 give 60 and 90.
TEST_F(CameraWindowModelTest, OneRecordPerFrameWhenTheLastZoneArrives) {
  for (int i = 0; i < 3; ++i) model->OnZoneCreated({}, 0.0f);
  model->SetCalibration(0.5);
  model->OnZoneAnalysisData(0, 10, 30, 14, 26);
  model->OnZoneAnalysisData(1, 40, 60, 44, 56);
  EXPECT_TRUE(Pending().empty());
  model->OnZoneAnalysisData(2, 100, 200, 120, 180);
  auto pending = Pending();
  ASSERT_EQ(pending.size(), 1u);
  const ZoneData& r = pending[0];
  EXPECT_EQ(r.factor, 1.0f);
  EXPECT_EQ(r.time, 0u);
  EXPECT_EQ(r.zoneCount, 3);
  EXPECT_EQ(r.valid, 1u);
  EXPECT_FLOAT_EQ(r.outerLeft[0], 5.0f);
  EXPECT_FLOAT_EQ(r.outerRight[1], 30.0f);
  EXPECT_FLOAT_EQ(r.innerLeft[2], 60.0f);
  EXPECT_FLOAT_EQ(r.innerRight[2], 90.0f);

  // The record is not cleared: a zone without news keeps its last values.
  model->OnZoneAnalysisData(2, 0, 0, 0, 0);
  pending = Pending();
  ASSERT_EQ(pending.size(), 2u);
  // Zone 1 did not report again, so the second record still carries its 30 from the first frame.
  EXPECT_FLOAT_EQ(pending[1].outerRight[1], 30.0f);
}

// Microns are pixels times calibration divided by the zoom scale: 200 * 0.5 / 2 = 50, 300 * 0.5 /
// 3 = 50, 5 * 0.5 / 1.25 = 2. Each SetTransform also sends rotation and scale to the control.
TEST_F(CameraWindowModelTest, CalibrationAndZoomTurnViewPixelsIntoMicrons) {
  model->OnZoneCreated({}, 0.0f);
  model->SetCalibration(0.5);
  struct Case {
    float scale;
    std::int32_t px;
    float microns;
  } cases[] = {{2.0f, 200, 50.0f}, {1.0f, 200, 100.0f}, {3.0f, 300, 50.0f}, {1.25f, 5, 2.0f}};
  for (const Case& c : cases) {
    model->SetTransform(0, c.scale);
    model->OnZoneAnalysisData(0, c.px, c.px * 2, c.px, c.px);
    EXPECT_FLOAT_EQ(Pending().back().outerLeft[0], c.microns) << c.scale;
    EXPECT_FLOAT_EQ(Pending().back().outerRight[0], 2 * c.microns) << c.scale;
  }
  EXPECT_EQ(control.Take(), (Calls{"47(0,2)", "47(0,1)", "47(0,3)", "47(0,1.25)"}));
}

TEST_F(CameraWindowModelTest, ZoneOutsideTheRecordIsIgnored) {
  model->OnZoneCreated({}, 0.0f);
  // Zone 4 lies past the single zone, and -1 and 100 are out of range too; none of them starts or
  // completes a record.
  for (int zone : {4, -1, 100}) model->OnZoneAnalysisData(zone, 1, 2, 3, 4);
  EXPECT_TRUE(Pending().empty());
}

// Four threads each send 250 frames of two zones; each zone-1 report completes one record, so
// exactly 4 * 250 = 1000 records must be queued, none lost or doubled.
TEST_F(CameraWindowModelTest, WorkersQueueEveryFrameOnce) {
  model->OnZoneCreated({}, 0.0f);
  model->OnZoneCreated({}, 0.0f);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([this] {
      for (int i = 0; i < 250; ++i) {
        model->OnZoneAnalysisData(0, i, i + 1, i, i);
        model->OnZoneAnalysisData(1, i, i + 1, i, i);
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(Pending().size(), 1000u);
}

// With no zone selected, every slider and its buttons are disabled and Step sends nothing; the
// arrows still step the video, first reading the selected zone and then sending a separate call
// for each direction, and the wheel zooms from 1 to 1.05.
TEST_F(CameraWindowModelTest, NoSelectedZoneDisablesZoneControlsAndKeysStepTheVideo) {
  Select(-1);
  for (int i = 0; i < kSliderCount; ++i) {
    EXPECT_FALSE(model->Slider(SliderId(i)).enabled) << i;
    EXPECT_FALSE(model->ButtonsEnabled(SliderId(i))) << i;
  }
  EXPECT_FALSE(model->ManualTrackingEnabled());
  model->Step(SliderId::OuterLeft, +1);
  EXPECT_TRUE(control.Take().empty());

  control.results[D::SelectedZone] = Com::Variant(std::int32_t{-1});
  model->Arrow(-1, 1);
  model->Arrow(+1, 1);
  EXPECT_EQ(control.Take(), (Calls{"15()", "61()", "15()", "62()"}));
  model->Wheel(120);
  EXPECT_EQ(control.Take(), (Calls{"47(0,1.05)"}));
}

// Selecting a zone reads all of its settings for that zone index. A threshold of 140 shows as 12,
// 128 below it; the edge adjustment -7 is shown as it is; auto tracking off means manual tracking
// on; cut-offs 4.2 and 1.5 give 420 and 150. The threshold slider stays disabled until auto
// threshold is turned off, and turning it off sends the new setting to the control.
TEST_F(CameraWindowModelTest, SelectingAZoneReadsItsSettings) {
  control.results[D::GetThresholdValue] = Com::Variant(std::int32_t{140});
  control.results[D::GetOuterLeftAdjustment] = Com::Variant(std::int32_t{-7});
  control.results[D::GetAutoTrackingEnabled] = Com::Variant(false);
  control.results[D::GetAnalysisCutOff] = Com::Variant(4.2);
  control.results[D::GetInnerAnalysisCutOff] = Com::Variant(1.5);
  model->OnZoneSelected(1);
  EXPECT_EQ(control.Take(), (Calls{"12(1)", "21(1)", "22(1)", "23(1)", "24(1)", "56(1)", "67(1)", "69(1)"}));
  EXPECT_EQ(model->Slider(SliderId::OuterThreshold).position, 12);
  EXPECT_EQ(model->Slider(SliderId::OuterLeft).position, -7);
  EXPECT_TRUE(model->ManualTracking());
  EXPECT_EQ(model->Slider(SliderId::OuterCutOff).position, 420);
  EXPECT_EQ(model->Slider(SliderId::InnerCutOff).position, 150);
  EXPECT_TRUE(model->Slider(SliderId::OuterLeft).enabled);
  EXPECT_FALSE(model->Slider(SliderId::OuterThreshold).enabled);  // auto threshold is on
  model->EnableAutoThreshold(false);
  EXPECT_EQ(control.Take(), (Calls{"13(0)"}));
  EXPECT_TRUE(model->Slider(SliderId::OuterThreshold).enabled);
}

TEST_F(CameraWindowModelTest, AutoThresholdDisablesTheCutOffSlidersWhichShowTheZonesChoice) {
  const auto cutOffsUsable = [this] {
    return model->Slider(SliderId::OuterCutOff).enabled && model->Slider(SliderId::InnerCutOff).enabled &&
           model->ButtonsEnabled(SliderId::OuterCutOff) && model->ButtonsEnabled(SliderId::InnerCutOff);
  };
  model->EnableAutoThreshold(true);
  Select(1);
  EXPECT_FALSE(model->Slider(SliderId::OuterCutOff).enabled);
  EXPECT_FALSE(model->Slider(SliderId::InnerCutOff).enabled);
  EXPECT_FALSE(model->ButtonsEnabled(SliderId::OuterCutOff));
  EXPECT_FALSE(model->ButtonsEnabled(SliderId::InnerCutOff));
  model->Step(SliderId::InnerCutOff, +1);
  EXPECT_TRUE(control.Take().empty());

  // The timer shows what the zone chose.
  control.results[D::GetAnalysisCutOff] = Com::Variant(4.25);
  control.results[D::GetInnerAnalysisCutOff] = Com::Variant(4.5);
  model->OnCutOffTimer();
  EXPECT_EQ(control.Take(), (Calls{"67(1)", "69(1)"}));
  EXPECT_EQ(model->Slider(SliderId::OuterCutOff).position, 425);
  EXPECT_EQ(model->Slider(SliderId::InnerCutOff).position, 450);

  // Off: the sliders are the user's again, and only the outer one is followed.
  model->EnableAutoThreshold(false);
  control.Take();
  EXPECT_TRUE(cutOffsUsable());
  control.results[D::GetInnerAnalysisCutOff] = Com::Variant(2.0);
  model->OnCutOffTimer();
  EXPECT_EQ(control.Take(), (Calls{"67(1)"}));
  EXPECT_EQ(model->Slider(SliderId::InnerCutOff).position, 450);
  model->EnableAutoThreshold(true);
  EXPECT_FALSE(cutOffsUsable());
}

// The hooks are replaced and the model is rebuilt because the model only uses the hooks it was
// constructed with; attaching again and taking the calls puts it back where SetUp left it.
TEST_F(CameraWindowModelTest, WhyAZoneDoesNotMeasureIsToldWithWhatToChangeOverThePictureAndInItsPanel) {
  hooks.text = [](std::uint32_t id) {
    return id == 433   ? std::string("too dark: more light")
           : id == 434 ? std::string("too bright: less light")
           : id == 460 ? std::string("no lumen: more light or focus")
           : id == 461 ? std::string("several objects: draw across the vessel only")
           : id == 470 ? std::string("outside: move it back")
           : id == 471 ? std::string("cut-offs miss the walls: Auto Threshold or other cut-offs")
                       : "";
  };
  model = std::make_unique<CameraWindowModel>(&experiment, queue, 0, hooks);
  model->AttachControl(&control, 3);
  control.Take();
  // Without zones there is nothing to ask.
  control.results[D::GetZonePictureState] = Com::Variant(std::int32_t{1});
  // Without zones there is nothing to ask, so the update reports no change, sends no call and
  // keeps the advice empty.
  EXPECT_FALSE(model->UpdatePictureAdvice());
  EXPECT_TRUE(control.Take().empty());
  EXPECT_EQ(model->PictureAdvice(), "");

  model->OnZoneCreated({}, 0.0f);
  model->OnZoneCreated({}, 0.0f);
  // Zone 1 gets a profile of 200 bytes so that its panel can be drawn at 200 wide.
  const std::vector<std::uint8_t> profile(200, 40);
  model->OnRawZoneData(1, profile.data(), 200);
  struct Step {
    std::int32_t state;
    bool changed;
    std::string advice;
    bool inPanel;  // a zone without walls says it in its panel too
  };
  // Each state maps to one message, and the update returns true only when the advice text changes,
  // so a second state 1 and a second state 0 give false. The panel repeats the advice for every
  // shown state except 3, and state 0 clears the advice.
  for (const Step& step :
       {Step{1, true, "too dark: more light", true}, Step{1, false, "too dark: more light", true},
        Step{2, true, "too bright: less light", true}, Step{3, true, "no lumen: more light or focus", false},
        Step{4, true, "several objects: draw across the vessel only", true},
        Step{5, true, "outside: move it back", true},
        Step{6, true, "cut-offs miss the walls: Auto Threshold or other cut-offs", true}, Step{0, true, "", false},
        Step{0, false, "", false}}) {
    SCOPED_TRACE(step.state);
    control.results[D::GetZonePictureState] = Com::Variant(step.state);
    EXPECT_EQ(model->UpdatePictureAdvice(), step.changed);
    // Every update asks both zones for their picture state, one call per zone index.
    EXPECT_EQ(control.Take(), (Calls{"73(0)", "73(1)"}));  // each zone asked
    EXPECT_EQ(model->PictureAdvice(), step.advice);
    EXPECT_EQ(model->PanelDrawing(1, 200, 200, ZoneData{}).note, step.inPanel ? step.advice : "");
  }
  // A zone whose walls are measured has its diameters in its panel, not a
  // word on why it has none.
  control.results[D::GetZonePictureState] = Com::Variant(std::int32_t{6});
  EXPECT_TRUE(model->UpdatePictureAdvice());
  model->SetCalibration(1.0);
  ZoneData measured;
  measured.outerLeft[1] = 60;
  measured.outerRight[1] = 140;
  // Outer walls at 60 and 140 give the zone a diameter, so its panel shows no note even though
  // state 6 is still reported.
  EXPECT_EQ(model->PanelDrawing(1, 200, 200, measured).note, "");
  // The zones gone, so is the word on their picture.
  control.results[D::GetZonePictureState] = Com::Variant(std::int32_t{1});
  EXPECT_TRUE(model->UpdatePictureAdvice());
  // Resetting the zones clears the advice without another update.
  model->OnZonesReset();
  EXPECT_EQ(model->PictureAdvice(), "");
}

// Each case first drags the slider to its start and drops that call, then steps once. Thresholds
// run from -127 to 127 and are sent with 128 added (11 sends 139, -127 sends 1, -1 sends 127);
// cut-offs step 5 positions, sent as hundredths (305 sends 3.05) up to 595; edge adjustments run
// from -20 to 20. A step that would pass a limit sends nothing.
TEST_F(CameraWindowModelTest, StepButtonsSendTheNewValueWithinTheirLimits) {
  model->EnableAutoThreshold(false);
  struct Case {
    SliderId id;
    int start;
    int direction;
    Calls sent;
    int end;
  } cases[] = {
      {SliderId::OuterThreshold, 127, +1, {}, 127},
      {SliderId::OuterThreshold, 10, +1, {"16(0,139)"}, 11},
      {SliderId::OuterThreshold, -126, -1, {"16(0,1)"}, -127},
      {SliderId::OuterThreshold, -127, -1, {}, -127},
      {SliderId::InnerThreshold, 0, -1, {"54(0,127)"}, -1},
      {SliderId::OuterCutOff, 100, -1, {"68(0,0.95)"}, 100},
      {SliderId::OuterCutOff, 300, +1, {"68(0,3.05)"}, 305},
      {SliderId::InnerCutOff, 590, +1, {"70(0,5.95)"}, 595},
      {SliderId::InnerCutOff, 595, +1, {}, 595},
      {SliderId::OuterLeft, 20, +1, {}, 20},
      {SliderId::OuterLeft, 19, +1, {"19(0,20)"}, 20},
      {SliderId::OuterRight, -20, -1, {}, -20},
      {SliderId::InnerLeft, -19, -1, {"17(0,-20)"}, -20},
      {SliderId::InnerRight, 3, +1, {"18(0,4)"}, 4},
  };
  // Auto threshold was switched off first, so the threshold and cut-off sliders of zone 0 are
  // enabled for the steps.
  Select(0);
  for (const Case& c : cases) {
    model->SliderMoved(c.id, c.start);
    control.Take();
    model->Step(c.id, c.direction);
    EXPECT_EQ(control.Take(), c.sent) << int(c.id) << " from " << c.start;
    EXPECT_EQ(model->Slider(c.id).position, c.end) << int(c.id) << " from " << c.start;
  }
}

// The same position 0 sends 128 for the threshold but 0 for an edge adjustment, because only
// thresholds carry the 128 offset; cut-off positions 250 and 450 are sent as 2.5 and 4.5.
TEST_F(CameraWindowModelTest, DraggingASliderSendsItsOwnMethod) {
  Select(2);
  model->SliderMoved(SliderId::OuterThreshold, 0);
  model->SliderMoved(SliderId::InnerLeft, 0);  // same position as the threshold
  model->SliderMoved(SliderId::OuterCutOff, 250);
  model->SliderMoved(SliderId::InnerCutOff, 450);
  EXPECT_EQ(control.Take(), (Calls{"16(2,128)", "17(2,0)", "68(2,2.5)", "70(2,4.5)"}));
}

// The tracking call carries the zone and the auto-tracking flag, so manual on sends 0 and manual
// off sends 1. A marker is added only in live mode, with the zone shown one-based (zone 1 as 2)
// and the camera as "Camera: 1" for camera 0.
TEST_F(CameraWindowModelTest, ManualTrackingMarksTheExperimentWhileCollecting) {
  Select(1);
  model->SetManualTracking(true);
  EXPECT_EQ(control.Take(), (Calls{"57(1,0)"}));
  experiment.mode = kModeLive;
  model->SetManualTracking(false);
  EXPECT_EQ(control.Take(), (Calls{"57(1,1)"}));
  EXPECT_EQ(receiver.events, (std::vector<std::string>{"marker Auto tracking was enabled on zone 2 Camera: 1"}));
}

// Rotation stops at 45 either way, but every Rotate still sends its transform. The scale follows
// the rotation, 1 + 0.01591 per degree, giving 1.71595 at 45; resetting the rotation keeps that
// scale. The wheel scale is kept between 1 and 3.
TEST_F(CameraWindowModelTest, RotationAndZoomStopAtTheirLimits) {
  for (int i = 0; i < 50; ++i) model->Rotate(+1);
  EXPECT_EQ(model->Rotation(), 45);
  EXPECT_FLOAT_EQ(model->Scale(), 1.0f + 45.0f * 0.01591f);
  auto calls = control.Take();
  ASSERT_EQ(calls.size(), 50u);  // also when the limit was reached
  EXPECT_EQ(calls.back(), "47(45,1.71595)");
  for (int i = 0; i < 100; ++i) model->Rotate(-1);
  EXPECT_EQ(model->Rotation(), -45);
  model->ResetRotation();
  EXPECT_EQ(control.Take().back(), "47(0,1.71595)");
  for (int i = 0; i < 40; ++i) model->Wheel(120);
  EXPECT_FLOAT_EQ(model->Scale(), 3.0f);
  for (int i = 0; i < 40; ++i) model->Wheel(-120);
  EXPECT_FLOAT_EQ(model->Scale(), 1.0f);
  model->Rotate(+1);
  // After the rotation is back at 0, one step gives 1, and ResetScale sends scale 1 with that
  // rotation.
  model->ResetScale();
  EXPECT_EQ(control.Take().back(), "47(1,1)");
}

// With manual tracking on the selected zone, each move first reads the zone and then moves it by
// direction times count: arrow -1 by 3 moves -3, and the wheel moves by -1 going up and +1 going
// down. Period on a paused video sends two calls, the second carrying 1.
TEST_F(CameraWindowModelTest, ManualTrackingZoneTakesArrowsAndWheel) {
  control.results[D::SelectedZone] = Com::Variant(std::int32_t{1});
  control.results[D::GetAutoTrackingEnabled] = Com::Variant(false);
  Select(1);
  model->Arrow(-1, 3);
  model->Wheel(120);
  model->Wheel(-120);
  EXPECT_EQ(control.Take(), (Calls{"15()", "56(1)", "66(1,-3)", "56(1)", "66(1,-1)", "56(1)", "66(1,1)"}));
  control.results[D::IsVideoPause] = Com::Variant(std::int16_t{1});
  model->Period();
  EXPECT_EQ(control.Take(), (Calls{"60()", "63(1)"}));
}

// The free-space limit is MinimumGBFree in units of 10^9 bytes: 6,999,999,999 fails with the error
// text and no call, while 7,000,000,000 passes. The record factor 2 is sent first, then a file
// name ending in Record_0.avi for camera 0.
TEST_F(CameraWindowModelTest, RecordingChecksTheFreeDiskSpaceFirst) {
  experiment.configuration->MinimumGBFree = 7;
  experiment.configuration->VideoRecordFactor = 2;
  freeBytes = 6'999'999'999ULL;
  model->StartRecording();
  EXPECT_TRUE(control.Take().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"error: Not enough temporary disk space available for recording"}));

  log.clear();
  freeBytes = 7'000'000'000ULL;
  model->StartRecording();
  auto calls = control.Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "53(2)");
  EXPECT_TRUE(calls[1].starts_with("5('")) << calls[1];
  EXPECT_TRUE(calls[1].ends_with("Record_0.avi')")) << calls[1];

  // With the recording switch off nothing is sent and nothing is shown.
  recordingSwitch = false;
  model->StartRecording();
  EXPECT_TRUE(control.Take().empty());

  // The event log is created before the call so that it catches the entry written when the free
  // space cannot be found out.
  ORV::Test::MemoryEventLog events;
  recordingSwitch = true;
  freeBytes.reset();
  model->StartRecording();
  EXPECT_TRUE(control.Take().empty());
  EXPECT_NE(events.Dump().find("free disk space"), std::string::npos) << events.Dump();

  // StopRecording always asks whether the control is recording, and sends the stop only when it
  // answers 1.
  control.results[D::IsRecording] = Com::Variant(std::int16_t{0});
  model->StopRecording();
  control.results[D::IsRecording] = Com::Variant(std::int16_t{1});
  model->StopRecording();
  EXPECT_EQ(control.Take(), (Calls{"6()", "6()", "7()"}));
}

// For an existing file the user is asked first, and a "no" sends nothing. The extension check is
// case-sensitive, so "x.PNG" is saved as "x.PNG.png" while "y.png" keeps its name; an empty name
// sends nothing. The log holds exactly two entries, so "y.png" and the empty name add none.
TEST_F(CameraWindowModelTest, SnapshotAsksBeforeOverwritingAndAddsTheExtension) {
  ORV::Test::TempDir dir;
  const std::string existing = dir / "x.PNG";
  std::ofstream(existing) << "x";
  answer = false;
  model->Snapshot(existing);
  EXPECT_TRUE(control.Take().empty());
  answer = true;
  model->Snapshot(existing);
  model->Snapshot(dir / "y.png");
  model->Snapshot("");
  EXPECT_EQ(control.Take(), (Calls{"38('" + existing + ".png')", "38('" + dir / "y.png" + "')"}));
  EXPECT_EQ(log.size(), 2u);
}

// A zone's first profile may be any length; after that a length that differs from the kept one is
// refused when it is large, as 870000 against 1000 shows, but accepted when small, as 500 shows.
// Zones 4 and -1 are ignored, and a length of 0 leaves zone 1 without a profile.
TEST_F(CameraWindowModelTest, ProfilesKeepTheirSizeRule) {
  std::vector<std::uint8_t> big(900000, 7), small(500, 9), first(1000, 1);
  model->OnRawZoneData(0, big.data(), 900000);  // the first may be any size
  EXPECT_EQ(model->Profile(0).size(), 900000u);
  model->OnRawZoneData(0, first.data(), 1000);
  EXPECT_EQ(model->Profile(0).size(), 1000u);
  model->OnRawZoneData(0, big.data(), 870000);  // differs and is above the limit
  EXPECT_EQ(model->Profile(0).size(), 1000u);
  model->OnRawZoneData(0, small.data(), 500);
  EXPECT_EQ(model->Profile(0), small);
  for (int zone : {4, -1}) model->OnRawZoneData(zone, small.data(), 500);
  model->OnRawZoneData(1, small.data(), 0);
  EXPECT_TRUE(model->Profile(1).empty());
}

// Each created zone raises the count, which the receivers get with camera 0. The trace view is
// opened once for the two zones, and a reset with no zones left tells nobody, so only one reset
// event arrives. The experiment's zone count for camera 0 goes back to 0.
TEST_F(CameraWindowModelTest, ZoneCreationAndResetReachTheReceivers) {
  model->OnZoneCreated({1, 2, 3, 4, 5, 6, 7, 8}, 0.5f);
  model->OnZoneCreated({}, 0.0f);
  EXPECT_EQ(model->ZoneCount(), 2);
  EXPECT_TRUE(model->ZonesPresent());
  EXPECT_EQ(log, (std::vector<std::string>{"open trace view"}));
  model->OnZonesReset();
  model->OnZonesReset();  // nothing left to reset
  EXPECT_EQ(model->ZoneCount(), 0);
  EXPECT_EQ(receiver.events, (std::vector<std::string>{"created 1 0", "created 2 0", "reset 0"}));
  EXPECT_EQ(experiment.Read([](const ExperimentContents& c) { return c.zoneCount[0]; }), 0u);
}

// A capture stop in a live collection with recording under way sends three calls, the last two
// ending the recording. It removes the zones, turns video off and runs the collection's start/stop
// command once, but it never pauses the clock and does not count as a lost camera.
TEST_F(CameraWindowModelTest, CaptureStoppedDuringCollectionRunsTheStopCommand) {
  experiment.mode = kModeLive;
  experiment.videoEnabled = true;
  model->OnZoneCreated({}, 0.0f);
  log.clear();
  control.results[D::IsRecording] = Com::Variant(std::int16_t{1});
  model->OnCaptureStopped();
  EXPECT_FALSE(model->ZonesPresent());
  EXPECT_FALSE(experiment.videoEnabled);
  EXPECT_EQ(control.Take(), (Calls{"3()", "6()", "7()"}));
  EXPECT_EQ(log, (std::vector<std::string>{"collection start/stop"}));
  EXPECT_EQ(clock.pauses, 0);
  EXPECT_FALSE(model->CameraLost());
}

// A camera that goes away stops the control's view without being asked
// (the view stays marked as capturing): the collection, the zones and the
// recording stay, and the camera is started again on the same view.
TEST_F(CameraWindowModelTest, ACameraLostDuringACollectionKeepsItRunningAndStartsAgain) {
  experiment.mode = kModeLive;
  experiment.videoEnabled = true;
  model->OnZoneCreated({}, 0.0f);
  log.clear();
  control.Take();
  // The control still reports capturing, so the stop is taken as a lost camera: only the first
  // call is sent, and the zones, video and live mode are all kept.
  control.results[D::IsCapturing] = Com::Variant(std::int16_t{1});
  model->OnCaptureStopped();
  EXPECT_TRUE(model->CameraLost());
  EXPECT_TRUE(model->ZonesPresent());
  EXPECT_TRUE(experiment.videoEnabled);
  EXPECT_EQ(experiment.mode, kModeLive);
  EXPECT_EQ(control.Take(), (Calls{"3()"})) << "the recording is not stopped";
  EXPECT_TRUE(log.empty()) << "no collection stop";

  // RestartLostCamera passes on the control's answer and stays lost until the control reports
  // success; when no camera is lost it sends no call and returns false.
  control.results[D::RestartLostCamera] = Com::Variant(std::int16_t{0});
  EXPECT_FALSE(model->RestartLostCamera()) << "still gone";
  EXPECT_TRUE(model->CameraLost());
  control.results[D::RestartLostCamera] = Com::Variant(std::int16_t{1});
  EXPECT_TRUE(model->RestartLostCamera());
  EXPECT_FALSE(model->CameraLost());
  EXPECT_EQ(control.Take(), (Calls{"71()", "71()"}));
  EXPECT_FALSE(model->RestartLostCamera()) << "nothing to start when nothing is lost";
  EXPECT_TRUE(control.Take().empty());
  // The frames its camera sent torn, as the control counts them.
  control.results[D::GetTornFrameCount] = Com::Variant(std::int32_t{5});
  EXPECT_EQ(model->TornFrameCount(), 5u);
  // And the whole frames it delivered, which tell a camera without zones back.
  control.results[D::GetFrameCount] = Com::Variant(std::int32_t{812});
  EXPECT_EQ(model->FrameCount(), 812u);
  // When one of them came (a time past 2^31 ms included), and nothing for one
  // the control no longer keeps.
  control.Take();
  // Frame times come from the control as 64-bit values, so 4,000,000,000 ms still fits the
  // unsigned 32-bit result, and -1 becomes no time.
  control.results[D::GetFrameTime] = Com::Variant(std::int64_t{4000000000});
  EXPECT_EQ(model->FrameTime(812), std::optional<std::uint32_t>(4000000000u));
  control.results[D::GetFrameTime] = Com::Variant(std::int64_t{-1});
  EXPECT_EQ(model->FrameTime(3), std::nullopt);
  EXPECT_EQ(control.Take(), (Calls{"75(812)", "75(3)"}));
}

// Outside a collection the record's stores are reset, but an experiment
// opened from a file stays as it was opened; either way the experiment clock
// runs on and the end of the last collection stays where its stop put it.
TEST_F(CameraWindowModelTest, CaptureStoppedOutsideCollectionResetsTheStoresButNotTheClockNorAnOpenedExperiment) {
  // Both modes are run with the same preset values; clock, stop tick, configuration and log are
  // set again each pass so that the passes are independent of each other.
  for (const std::uint32_t mode : {kModeNone, kModeFile}) {
    SCOPED_TRACE(mode);
    experiment.mode = mode;
    experiment.stopTick = 7;
    experiment.configuration->ExperimentValues = {2.0f, 2.0f, 2.0f, 2.0f, 10.0f};
    clock.pauses = 0;
    clock.running = true;
    clock.now = 4242;
    log.clear();
    model->OnCaptureStopped();
    EXPECT_EQ(clock.pauses, 0) << "the clock runs on";
    EXPECT_TRUE(clock.running);
    EXPECT_EQ(experiment.stopTick, 7u) << "the last collection still ends where it stopped";
    EXPECT_EQ(experiment.mode, mode);
    // The experiment keeps the calibration its records were measured with:
    // an opened file's, and a stopped collection's until it is cleared.
    EXPECT_EQ(experiment.configuration->ExperimentValues[kExperimentMagnification], 10.0f);
    // Outside a collection the stop only stops recording everywhere and resets the ribbon texts,
    // in that order.
    EXPECT_EQ(log, (std::vector<std::string>{"stop recording everywhere", "idle ribbon texts"}));
  }
}

// Reads back time, width, height and byte count of every stored index image, so fillers and real
// images can be told apart.
class IndexImageTest : public CameraWindowModelTest {
 protected:
  struct Stored {
    std::uint32_t time, width, height, size;
    bool operator==(const Stored&) const = default;
  };
  std::vector<Stored> Images() {
    return experiment.Read([](const ExperimentContents& c) {
      std::vector<Stored> out;
      for (const auto& r : c.indexImages) out.push_back({r.time, r.width, r.height, r.Size()});
      return out;
    });
  }
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(100 * 100, 5);
};

// In live mode an image at most 12 s after the last is stored. 36000 is 25000 ms after 11000, so
// it is not stored; fillers at 21000 and 31000 are added instead. An earlier time is stored
// without fillers and becomes the last time, 500.
TEST_F(IndexImageTest, StoredForCameraZeroWhileCollectingAndGapsFilled) {
  experiment.mode = kModeLive;
  experiment.lastIndexImageTime = 1000;
  model->OnIndexImage(11000, 100, 100, 10000, image.data());
  model->OnIndexImage(36000, 100, 100, 10000, image.data());  // 25000 ms later
  model->OnIndexImage(500, 100, 100, 10000, image.data());    // earlier: stored, no burst
  EXPECT_EQ(Images(), (std::vector<Stored>{
                          {11000, 100, 100, 10000}, {21000, 0, 0, 0}, {31000, 0, 0, 0}, {500, 100, 100, 10000}}));
  EXPECT_EQ(experiment.lastIndexImageTime, 500u);

  // With the clock stopped, or in file mode, nothing is stored, so the count stays at 4.
  clock.running = false;
  model->OnIndexImage(1000, 100, 100, 10000, image.data());
  clock.running = true;
  experiment.mode = kModeFile;
  model->OnIndexImage(1000, 100, 100, 10000, image.data());
  EXPECT_EQ(Images().size(), 4u);
}

// An image more than 12 s after the last is not stored: fillers every 10 s
// cover the gap, and they carry their time only (no picture size, no bytes).
TEST_F(IndexImageTest, FillersOfAGapCarryTheirTimeOnly) {
  // Fillers go every 10 s after the last time while they are before the new image: from 1000,
  // 13001 takes one at 11000, 26000 takes 11000 and 21000, and 61000 takes five up to 51000. The
  // last time always becomes the new image's time.
  const struct {
    const char* what;
    std::uint32_t after;  // ms after the last image
    std::vector<Stored> stored;
  } cases[] = {
      {"12 s: stored", 12000, {{13000, 64, 48, 3072}}},
      {"just over 12 s: one filler", 12001, {{11000, 0, 0, 0}}},
      {"25 s: two fillers", 25000, {{11000, 0, 0, 0}, {21000, 0, 0, 0}}},
      {"a minute: five fillers",
       60000,
       {{11000, 0, 0, 0}, {21000, 0, 0, 0}, {31000, 0, 0, 0}, {41000, 0, 0, 0}, {51000, 0, 0, 0}}},
  };
  // 64 by 48 bytes, so the one stored image has a size of 3072.
  const std::vector<std::uint8_t> small(64 * 48, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing before each case leaves only that case's images.
    experiment.Clear();
    experiment.mode = kModeLive;
    experiment.lastIndexImageTime = 1000;
    model->OnIndexImage(1000 + c.after, 64, 48, static_cast<std::uint32_t>(small.size()), small.data());
    EXPECT_EQ(Images(), c.stored);
    EXPECT_EQ(experiment.lastIndexImageTime, 1000 + c.after);
  }
}

class OtherCameraTest : public CameraWindowModelTest {
 protected:
  OtherCameraTest() : CameraWindowModelTest(2) {}
};

// Camera 2 stores no index image even in live mode, and its records go to batch 2 while batch 0
// stays empty.
TEST_F(OtherCameraTest, IndexImagesOfOtherCamerasAreNotStoredAndRecordsGoToTheirQueue) {
  experiment.mode = kModeLive;
  std::vector<std::uint8_t> image(100, 1);
  model->OnIndexImage(5000, 10, 10, 100, image.data());
  EXPECT_TRUE(experiment.Read([](const ExperimentContents& c) { return c.indexImages.empty(); }));
  model->OnZoneCreated({}, 0.0f);
  model->OnZoneAnalysisData(0, 1, 2, 3, 4);
  EXPECT_EQ(Pending().size(), 1u);
  std::lock_guard lock(queue->mutex);
  EXPECT_TRUE(queue->batches[0].pending.empty());
}

// At 640x480 in a window 330 high the picture is 300 high (30 less) and 400 wide, from x 10 and y
// 20. The side column makes the frame end 161 past the picture, and the first cut-off slider lies
// 25 to 135 past it. Without zones there are no panels.
TEST_F(CameraWindowModelTest, LayoutPlacesTheSideColumnAndPanels) {
  model->OnDimensionsChanged(640, 480);
  auto l = model->Layout(1200, 330);
  EXPECT_EQ(l.video, (Box{10, 20, 10 + int(300 * 640.0 / 480 + 0.5 + 10) - 10, 320}));
  EXPECT_TRUE(l.sideColumn);
  EXPECT_TRUE(l.adjustmentsShown);
  EXPECT_TRUE(l.checkBoxShown);
  EXPECT_EQ(l.outerCutOff.slider, (Box{l.video.right + 25, 55, l.video.right + 135, 85}));
  EXPECT_EQ(l.frame.right, l.video.right + 161);
  EXPECT_TRUE(l.panels.empty());
  // The header: the caption at the frame's left edge (9), the menu button
  // 100 after it and the rotate buttons 140 and 160 after it.
  EXPECT_EQ(l.caption, (Box{9, 5, 109, 20}));
  EXPECT_EQ(l.menuButton, (Box{109, 3, 136, 18}));
  EXPECT_EQ(l.rotateLeft, (Box{149, 3, 165, 18}));
  EXPECT_EQ(l.rotateRight, (Box{169, 3, 185, 18}));
  // In a window 160 wide they come left, 2 from its edge, and the caption
  // ends at the menu button.
  const CameraWindowLayout narrow = model->Layout(160, 130);
  EXPECT_EQ(narrow.rotateRight, (Box{142, 3, 158, 18}));
  EXPECT_EQ(narrow.rotateLeft, (Box{122, 3, 138, 18}));
  EXPECT_EQ(narrow.menuButton, (Box{82, 3, 109, 18}));
  EXPECT_EQ(narrow.caption, (Box{9, 5, 82, 20}));

  model->OnZoneCreated({}, 0.0f);
  model->OnZoneCreated({}, 0.0f);
  l = model->Layout(1200, 330);
  ASSERT_EQ(l.panels.size(), 2u);
  // Each panel starts 10 past the frame and is a square as high as the picture, 300.
  EXPECT_EQ(l.panels[0].left, l.frame.right + 10);
  EXPECT_EQ(l.panels[0].Width(), 300);
  // Room for one square only: the two zones share it.
  l = model->Layout(l.frame.right + 10 + 300 + 50, 330);
  ASSERT_EQ(l.panels.size(), 2u);
  EXPECT_EQ(l.panels[0].Height(), 145);
  EXPECT_EQ(l.panels[1].top, l.panels[0].bottom + 10);

  l = model->Layout(300, 200);  // too narrow for the column
  EXPECT_FALSE(l.sideColumn);
  EXPECT_FALSE(l.adjustmentsShown);

  // Fine-edge sliders and their buttons do not overlap.
  for (const auto* row : {&l.outerLeft, &l.outerRight, &l.innerLeft, &l.innerRight}) {
    l = model->Layout(1200, 330);
    EXPECT_LE(row->minus.right, row->slider.left);
    EXPECT_LE(row->slider.right, row->plus.left);
  }
}

// A window with no room for a square panel beside the side column still
// shows its zone's diameters, in a narrower panel that takes the rest of
// the width: beside the column at the picture's full height when there is
// room, beside the column with a lower picture (down to 100), or beside the
// picture alone, the column dropped (the picture down to 60). Too narrow
// even for that, the window is as before: the column when it fits, no panel.
TEST_F(CameraWindowModelTest, WithoutRoomForASquareTheZonesPanelIsCompact) {
  // A 640x480 source makes every picture width its height times 4/3, rounded.
  model->OnDimensionsChanged(640, 480);
  model->OnZoneCreated({}, 0.0f);
  const struct {
    const char* name;
    int width, height;
    int picture;  // its height
    bool column;
    int panel;  // its width; 0: none
  } cases[] = {
      {"square", 1200, 330, 300, true, 300},
      {"compact beside the column", 440, 181, 151, true, 440 - (201 + 10 + 171)},
      {"a lower picture beside the column", 400, 330, 121, true, 400 - (161 + 10 + 171)},
      {"the column dropped", 269, 181, 143, false, 269 - (191 + 10 + 11)},
      {"the column dropped, a square beside the picture", 269, 120, 90, false, 90},
      {"too narrow for any panel", 150, 181, 151, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CameraWindowLayout l = model->Layout(c.width, c.height);
    EXPECT_EQ(l.video.Height(), c.picture);
    EXPECT_EQ(l.video.Width(), static_cast<int>(c.picture * 4.0 / 3.0 + 0.5));
    EXPECT_EQ(l.sideColumn, c.column);
    EXPECT_EQ(l.frame.right, l.video.right + (c.column ? 161 : 1));
    if (c.panel == 0) {
      EXPECT_TRUE(l.panels.empty());
      continue;
    }
    ASSERT_EQ(l.panels.size(), 1u);
    EXPECT_EQ(l.panels[0], (Box{l.frame.right + 10, 20, l.frame.right + 10 + c.panel, 20 + c.picture}));
    EXPECT_LE(l.panels[0].right, c.width);
  }
  // Two zones share the compact panel, one above the other.
  model->OnZoneCreated({}, 0.0f);
  // Two zones in the compact case keep the same width and stack 10 apart.
  const CameraWindowLayout l = model->Layout(440, 181);
  ASSERT_EQ(l.panels.size(), 2u);
  EXPECT_EQ(l.panels[0].Width(), 440 - (201 + 10 + 171));
  EXPECT_EQ(l.panels[1].Width(), l.panels[0].Width());
  EXPECT_EQ(l.panels[1].top, l.panels[0].bottom + 10);
}

// The height is found from the width: (1280 - 181) / (4/3 + 1) = 471 for the picture, plus 30,
// giving 501. The layout at that height must use the width to within 4 pixels.
TEST_F(CameraWindowModelTest, TheHeightThatLetsThePictureUseTheWindowsWidth) {
  model->OnDimensionsChanged(640, 480);
  // The picture ((h - 30) 4/3 wide, 10 before it), its frame with the side
  // column (161) and a square panel (h - 30, 10 before it) fill the width.
  const int h = model->HeightForWidth(1280, 160, 2000);
  EXPECT_EQ(h, static_cast<int>((1280 - 181) / (4.0 / 3.0 + 1.0)) + 30);
  const CameraWindowLayout l = model->Layout(1280, h);
  EXPECT_LE(l.frame.right + 10 + l.video.Height(), 1280);
  EXPECT_GT(l.frame.right + 10 + l.video.Height(), 1280 - 4);
  // Within its limits, and for the picture's own shape.
  EXPECT_EQ(model->HeightForWidth(400, 160, 2000), 160);
  EXPECT_EQ(model->HeightForWidth(2560, 160, 600), 600);
  model->OnDimensionsChanged(1920, 1080);
  EXPECT_EQ(model->HeightForWidth(1280, 160, 2000), static_cast<int>((1280 - 181) / (16.0 / 9.0 + 1.0)) + 30);
}

// Calibration 0.5 makes 50 microns 100 px. A 400-byte profile in a panel 200 wide gives 2 bytes
// per panel pixel and 201 points, the first at the bottom (y 200). Point 56 reads byte 110 inside
// the bright run, and 255 is drawn at 70% of the height, so its y is 60. The outer diameter is 150
// - 50 = 100 and the lumen 120 - 70 = 50.
TEST_F(CameraWindowModelTest, PanelDrawingShowsTheMeasuredDiameters) {
  model->SetCalibration(0.5);
  std::vector<std::uint8_t> profile(400, 0);
  for (int x = 100; x < 120; ++x) profile[x] = 255;
  model->OnRawZoneData(0, profile.data(), 400);
  ZoneData m;
  m.outerLeft[0] = 50;    // 100 px
  m.outerRight[0] = 150;  // 300 px
  m.innerLeft[0] = 70;
  m.innerRight[0] = 120;
  const auto d = model->PanelDrawing(0, 200, 200, m);
  ASSERT_EQ(d.profile.size(), 201u);
  EXPECT_EQ(d.profile[0], std::make_pair(0, 200));
  EXPECT_EQ(d.profile[1 + 55].second, 200 - int(255 * 200 * 0.7 / 255 + 0.5));
  EXPECT_TRUE(d.outer);
  EXPECT_DOUBLE_EQ(d.outerLeft, 50.0);  // 100 px at 2 profile bytes per panel pixel
  EXPECT_EQ(d.outerMicrons, 100);
  EXPECT_TRUE(d.lumen);
  EXPECT_EQ(d.lumenMicrons, 50);
  // Ignoring the lumen hides only the lumen. A zone without a profile, or a panel only 9 wide,
  // gets no profile points.
  model->SetIgnoreLumen(true);
  EXPECT_FALSE(model->PanelDrawing(0, 200, 200, m).lumen);
  EXPECT_TRUE(model->PanelDrawing(1, 200, 200, m).profile.empty());  // no profile
  EXPECT_TRUE(model->PanelDrawing(0, 9, 200, m).profile.empty());
  EXPECT_FALSE(d.compact);

  // A compact panel (narrower than high): the numbers below the badge (20),
  // the outer above the inner, the profile below them both.
  model->SetIgnoreLumen(false);
  // A panel narrower than it is high is compact: the outer number lies below the 20-pixel badge,
  // the lumen number below the outer one, and every profile point below the lumen number. A panel
  // only 70 high is not compact.
  const auto c = model->PanelDrawing(0, 60, 150, m);
  EXPECT_TRUE(c.compact);
  EXPECT_TRUE(c.outer && c.lumen);
  EXPECT_GE(c.outerY - 12, 20);
  EXPECT_GE(c.lumenY - 12, c.outerY);
  for (std::size_t x = 1; x < c.profile.size(); ++x) EXPECT_GT(c.profile[x].second, c.lumenY + 4) << x;
  EXPECT_EQ(c.outerMicrons, 100);
  EXPECT_FALSE(model->PanelDrawing(0, 60, 70, m).compact) << "too low for the numbers above a profile";
}

}  // namespace
}  // namespace ORV::Video
