#include "video/pane/video_pane_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "tests/video/pane/video_pane_fixture.h"
#include "tests/video/recorded_video.h"

namespace ORV::Video {
namespace {

using VideoPaneModelTest = Test::VideoPaneFixture;
using Test::Records;

TEST(VideoPath, ReplacesTheExperimentFilesExtension) {
  struct Case {
    const char* experiment;
    int camera;
    const char* video;
  } cases[] = {
      {"exp.tvx", 0, "exp_0.avi"},
      {"/e/exp.tvx", 3, "/e/exp_3.avi"},
      {"C:/e/exp.tvx", 0, "C:/e/exp_0.avi"},
      // A folder named like an experiment file does not cut the name.
      {"/data/x.tvx/run.tvx", 1, "/data/x.tvx/run_1.avi"},
      {"/data/x.tvx/run", 2, "/data/x.tvx/run_2.avi"},
      {"/data/run.v2.tvx", 0, "/data/run.v2_0.avi"},
  };
  for (const Case& c : cases) EXPECT_EQ(VideoPaneModel::VideoPathFor(c.experiment, c.camera), c.video) << c.experiment;
}

TEST_F(VideoPaneModelTest, LoadsOnlyTheVideoOfAnExperimentOpenedFromItsFile) {
  TouchVideo(0);
  SetRecords(0, Records(100, 100.0, kStart + 2600));
  struct Case {
    std::uint32_t mode;
    int camera;
    bool loaded;
  } cases[] = {{kModeFile, 0, true},
               {kModeLive, 0, false},
               {kModeNone, 0, false},
               {kModeFile, -1, false},
               {kModeFile, 1, false} /* no file for camera 1 */};
  for (const Case& c : cases) {
    experiment_->mode = c.mode;
    auto pane = FakePane(c.camera);
    EXPECT_EQ(pane->LoadVideo(), c.loaded) << c.mode << " " << c.camera;
    EXPECT_EQ(pane->VideoLoaded(), c.loaded);
  }
  EXPECT_EQ(loader_->opened, dir_ / "exp_0.avi");
}

// A file names its videos: the pane plays the one it names (a save that
// found "exp_0.avi" taken named its copy "exp_0 (2).avi"), and the one
// beside the file by its name only where the file names none.
TEST_F(VideoPaneModelTest, PlaysTheVideoTheFileNames) {
  TouchVideo(0);
  TouchVideo(1);
  const std::string named = dir_ / "exp_0 (2).avi";
  WriteFile(named);
  experiment_->Update([&](ExperimentContents& c) {
    c.videoFiles[0] = named;
    return 0;
  });
  for (int camera : {0, 1}) SetRecords(camera, Records(100, 100.0, kStart + 2600));
  ASSERT_TRUE(FakePane(0)->LoadVideo());
  EXPECT_EQ(loader_->opened, named);
  ASSERT_TRUE(FakePane(1)->LoadVideo());
  EXPECT_EQ(loader_->opened, dir_ / "exp_1.avi");
}

TEST_F(VideoPaneModelTest, TheRateIsTheRecordingsOwnAndTheVideoStartsWithItsFirstRecord) {
  TouchVideo(0);
  // The file says 10 fps; the records show 20 fps, recorded from 2.6 s after
  // the experiment started while the experiment went on for an hour.
  experiment_->lastSampleTime = kStart + 3600000;
  auto records = Records(100, 50.0, kStart + 2600);
  // A file saved after an earlier version's open ends with a default record.
  records.back() = AnalysisData{};
  SetRecords(0, records);
  auto pane = FakePane(0);
  ASSERT_TRUE(pane->LoadVideo());
  EXPECT_FLOAT_EQ(pane->FrameRate(), 20.0f);
  EXPECT_EQ(pane->FrameCount(), 100);
  EXPECT_EQ(pane->VideoStart(), std::int32_t(kStart + 2600));
  EXPECT_FLOAT_EQ(pane->Aspect(), 40.0f / 30.0f);
  EXPECT_EQ(pane->FrameBuffer().size(), 40u * 30u * 3u);
  EXPECT_EQ(pane->DurationText(), "5");
  EXPECT_EQ(pane->TimeText(), "00.00 / 5");

  // Records that span no time leave the file's rate.
  SetRecords(0, Records(1, 0.0, kStart));
  ASSERT_TRUE(pane->LoadVideo());
  EXPECT_FLOAT_EQ(pane->FrameRate(), 10.0f);
  EXPECT_EQ(pane->DurationText(), "10");
}

TEST_F(VideoPaneModelTest, AVideoWithoutFramesRateOrRecordsIsRefused) {
  TouchVideo(0);
  SetRecords(0, Records(1, 0.0, kStart));
  auto pane = FakePane(0);

  loader_->count = 0;
  EXPECT_FALSE(pane->LoadVideo());
  EXPECT_FALSE(pane->VideoLoaded());
  loader_->count = 100;
  loader_->rate = 0;
  EXPECT_FALSE(pane->LoadVideo());
  EXPECT_FALSE(pane->VideoLoaded());
  pane->ShowFrameAt(3, false);  // no division by zero, nothing read
  EXPECT_TRUE(loader_->reads.empty());

  loader_->rate = 10;
  loader_->opens = false;
  EXPECT_FALSE(pane->LoadVideo());
  loader_->opens = true;

  // Without a record the video is loaded but the load reports failure.
  SetRecords(0, {});
  EXPECT_FALSE(pane->LoadVideo());
  EXPECT_TRUE(pane->VideoLoaded());
}

// A time (seconds from the experiment's start) shows the frame taken last
// at or before it: the recording began 2.6 s into the experiment, its
// frames 0.1 s apart. A frame index is the video's own.
TEST_F(VideoPaneModelTest, ShowFrameAtFindsTheFrameOfAPosition) {
  TouchVideo(0);
  SetRecords(0, Records(60, 100.0, kStart + 2600));  // 10 fps; 100 frames in the file
  auto pane = FakePane(0);
  ASSERT_TRUE(pane->LoadVideo());
  struct Case {
    std::uint32_t position;
    bool inSeconds;
    int frame;  // the current frame afterwards
    bool valid;
  } cases[] = {
      {10, true, 59, true},     // past the last record (8.5 s): the last frame taken
      {5, true, 24, true},      // taken at 2.6 + 2.4 s
      {2, true, 24, false},     // before the recording: nothing shown, frame kept
      {42, false, 42, true},    // a frame index is the video's own: no delay
      {500, false, 99, false},  // past the end: the last frame, which has no record
      {1000, true, 59, true},  {0xFFFFFFFFu, false, 99, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << (c.inSeconds ? " s" : " frame"));
    pane->ShowFrameAt(c.position, c.inSeconds);
    EXPECT_EQ(pane->CurrentFrame(), c.frame);
    EXPECT_EQ(pane->FrameValid(), c.valid);
  }
  pane->ShowFrameAt(5, true);
  EXPECT_EQ(pane->FrameBuffer()[0], 24);
  EXPECT_EQ(pane->CurrentRecord().frameTime, 2400);
  EXPECT_EQ(pane->TimeText(), "02.40 / 10");

  // A delay under a second is taken off as well.
  SetRecords(0, Records(100, 100.0, kStart + 900));
  ASSERT_TRUE(pane->LoadVideo());
  pane->ShowFrameAt(5, true);
  EXPECT_EQ(pane->CurrentFrame(), 41);
  EXPECT_TRUE(pane->FrameValid());

  // A frame the file cannot deliver shows the white page.
  loader_->framesReadable = 40;
  pane->ShowFrameAt(45, false);
  EXPECT_FALSE(pane->FrameValid());
}

// The frame for a time is picked by the times the records say the frames
// were taken, not by the recording's mean rate: across a stall of the
// camera, at fractions of a second, and past a record whose time goes back
// (the capture's clock started again), which is passed over. Only the
// frames the video holds are picked.
TEST_F(VideoPaneModelTest, TheFrameOfATimeIsTheOneTakenLastAtOrBeforeIt) {
  TouchVideo(0);
  // From 1.0 s of the experiment: ten frames 0.1 s apart, a stall of 5 s,
  // ten frames more; the capture's clock had run 3 s when recording began.
  std::vector<std::int32_t> taken;
  for (int i = 0; i < 10; ++i) taken.push_back(3000 + 100 * i);
  for (int i = 0; i < 10; ++i) taken.push_back(8900 + 100 * i);
  std::vector<AnalysisData> records = Records(int(taken.size()) + 1, 0.0, kStart + 1000);
  for (std::size_t i = 0; i < taken.size(); ++i) records[i].frameTime = taken[i];
  records.back().frameTime = 0;  // a fresh record at the end
  SetRecords(0, records);
  loader_->count = 21;
  auto pane = FakePane(0);
  ASSERT_TRUE(pane->LoadVideo());
  const struct {
    double seconds;
    std::optional<int> frame;
  } cases[] = {
      {0.999, std::nullopt},
      {1.0, 0},
      {1.05, 0},
      {1.899, 8},
      {1.8996, 8},  // 0.4 ms before frame 9 was taken
      {1.9, 9},
      {4.0, 9},  // in the stall: the last before it
      {6.899, 9},
      {6.9, 10},
      {7.35, 14},
      {7.8, 19},
      {99.0, 19},
  };
  for (const auto& c : cases) EXPECT_EQ(pane->FrameAtTime(c.seconds), c.frame) << c.seconds << " s";

  pane->ShowFrameAtTime(7.35);
  EXPECT_EQ(pane->CurrentFrame(), 14);
  EXPECT_TRUE(pane->FrameValid());
  EXPECT_NEAR(pane->CurrentTime(), 6.3, 1e-9) << "the video's time: 6.3 s after its first frame";

  // The video holds twelve frames: a time past them shows its last.
  loader_->count = 12;
  ASSERT_TRUE(pane->LoadVideo());
  EXPECT_EQ(pane->FrameAtTime(7.35), 11);
}

// A frame's time is the time its analysis record says it was taken, from
// the video's first frame (the capture may have begun before the
// recording); a frame without a record of its own, or whose record's time
// lies before the first frame's (the capture's clock started again), is
// timed by its index over the recording's own rate. The time shown under
// the frame and the one a measurement on it gets are that time.
TEST_F(VideoPaneModelTest, AFramesTimeIsTheTimeItWasTaken) {
  TouchVideo(0);
  // 12.5 frames a second on average, unevenly: the capture began 7 s before
  // the recording, so the first frame was taken at 7.000 s of it.
  const std::vector<std::int32_t> taken{7000, 7070, 7160, 7290, 7330, 7390, 7480, 7560, 7640, 7720, 7800};
  std::vector<AnalysisData> records = Records(int(taken.size()), 0.0, kStart + 400);
  for (std::size_t i = 0; i < taken.size(); ++i) records[i].frameTime = taken[i];
  records[9].frameTime = 150;  // taken after the capture was resumed
  SetRecords(0, records);
  loader_->count = 20;  // the file holds frames past the records
  auto pane = FakePane(0);
  ASSERT_TRUE(pane->LoadVideo());
  ASSERT_FLOAT_EQ(pane->FrameRate(), 12.5f);  // 10 frame intervals in 0.8 s
  pane->SetWindowSize(40, 30);
  const struct {
    int frame;
    double time;
    const char* text;
  } cases[] = {
      {0, 0.0, "00.00 / 1"},   {3, 0.29, "00.29 / 1"}, {7, 0.56, "00.56 / 1"},
      {10, 0.8, "00.80 / 1"},  {9, 0.72, "00.72 / 1"},  // 9 ÷ 12.5
      {14, 1.12, "01.12 / 1"},                          // no record: 14 ÷ 12.5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame);
    pane->ShowFrameAt(std::uint32_t(c.frame), false);
    ASSERT_EQ(pane->CurrentFrame(), c.frame);
    EXPECT_NEAR(pane->CurrentTime(), c.time, 1e-9);
    EXPECT_EQ(pane->TimeText(), c.text);
  }

  // A length measured on frame 7 is stored with the frame's time.
  pane->ShowFrameAt(7, false);
  pane->ButtonDown(10, 10);
  pane->MouseMove(20, 10);
  pane->ButtonUp(20, 10, {});
  pane->SetLabelRect({10, 0, 30, 10});
  pane->ButtonDown(12, 5);
  std::optional<double> asked;
  pane->ButtonUp(12, 5, [&](double time, float) {
    asked = time;
    return std::optional<std::string>("wall");
  });
  EXPECT_EQ(asked, 0.56);
  const std::vector<VideoMeasurement> stored = experiment_->DataPad().Samples();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].time, 0.56);
  EXPECT_EQ(stored[0].frame, 7u);
}

AnalysisData ZoneRecord(std::int16_t zoneCount, float scaleFactor, std::uint8_t ignoreLumen) {
  AnalysisData r;
  r.zoneCount = zoneCount;
  r.scaleFactor = scaleFactor;
  r.ignoreLumen = ignoreLumen;
  for (int z = 0; z < 4; ++z) {
    r.zones[z].left = 10 * z;
    r.zones[z].top = 5;
    r.zones[z].right = 10 * z + 8;
    r.zones[z].bottom = 25;
    r.zones[z].outerLeft = 1;
    r.zones[z].outerRight = z == 1 ? 0 : 7;
    r.zones[z].lumenLeft = 2;
    r.zones[z].lumenRight = 6;
  }
  return r;
}

TEST_F(VideoPaneModelTest, OverlaysDrawAtMostFourZonesScaledToTheWindow) {
  TouchVideo(0);
  SetRecords(0, {ZoneRecord(32767, 0.0f, 0), ZoneRecord(2, 2.0f, 1), ZoneRecord(-5, 1.0f, 0)});
  auto pane = FakePane(0);
  ASSERT_TRUE(pane->LoadVideo());
  pane->SetWindowSize(80, 60);  // twice the video

  pane->ShowFrameAt(0, false);
  auto zones = pane->Zones();
  ASSERT_EQ(zones.size(), 4u);  // a stored count of 32767 is cut to the record's four
  EXPECT_EQ(zones[2].number, 3);
  EXPECT_DOUBLE_EQ(zones[2].left, 40.0);  // scale factor 0 counts as 1
  EXPECT_DOUBLE_EQ(zones[2].top, 10.0);
  EXPECT_DOUBLE_EQ(zones[2].right, 56.0);
  EXPECT_DOUBLE_EQ(zones[2].bottom, 50.0);
  EXPECT_TRUE(zones[2].outer);
  EXPECT_DOUBLE_EQ(zones[2].outerLeft, 42.0);
  EXPECT_DOUBLE_EQ(zones[2].outerRight, 54.0);
  EXPECT_TRUE(zones[2].lumen);
  EXPECT_DOUBLE_EQ(zones[2].lumenLeft, 44.0);
  EXPECT_DOUBLE_EQ(zones[2].lumenRight, 52.0);
  EXPECT_FALSE(zones[1].outer);  // one outer edge missing

  pane->ShowFrameAt(1, false);
  zones = pane->Zones();
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_DOUBLE_EQ(zones[1].left, 10.0);  // scale factor 2 halves the places
  EXPECT_FALSE(zones[1].lumen);           // the lumen is ignored

  pane->ShowFrameAt(2, false);
  EXPECT_TRUE(pane->Zones().empty());
  EXPECT_DOUBLE_EQ(pane->MarkerSize(), 80 / 300.0 * 10);
}

// An edge the analysis did not find is stored as 0: the walls or the lumen
// it belongs to are not drawn, never a line at the zone's left side.
TEST_F(VideoPaneModelTest, WallsAndLumenWithAnEdgeNotFoundAreNotDrawn) {
  struct Case {
    const char* frame;
    std::int32_t outerLeft, outerRight, lumenLeft, lumenRight;
    bool outer, lumen;
  } cases[] = {
      {"everything found", 1, 7, 2, 6, true, true},
      {"nothing found", 0, 0, 0, 0, false, false},
      {"the walls only", 1, 7, 0, 0, true, false},
      {"the lumen's left edge missing", 1, 7, 0, 6, true, false},
      {"the lumen's right edge missing", 1, 7, 2, 0, true, false},
      {"the left wall missing", 0, 7, 2, 6, false, true},
      {"the right wall missing", 1, 0, 2, 6, false, true},
  };
  std::vector<AnalysisData> records;
  for (const Case& c : cases) {
    AnalysisData r = ZoneRecord(1, 1.0f, 0);
    r.zones[0].outerLeft = c.outerLeft;
    r.zones[0].outerRight = c.outerRight;
    r.zones[0].lumenLeft = c.lumenLeft;
    r.zones[0].lumenRight = c.lumenRight;
    records.push_back(r);
  }
  TouchVideo(0);
  SetRecords(0, records);
  auto pane = FakePane(0);
  ASSERT_TRUE(pane->LoadVideo());
  pane->SetWindowSize(80, 60);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.frame);
    pane->ShowFrameAt(static_cast<std::uint32_t>(i), false);
    const std::vector<ZoneOverlay> zones = pane->Zones();
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].outer, c.outer);
    EXPECT_EQ(zones[0].lumen, c.lumen);
    if (c.lumen) {
      EXPECT_DOUBLE_EQ(zones[0].lumenLeft, 4.0);  // twice the video: 2 px from the zone's left side at 0
      EXPECT_DOUBLE_EQ(zones[0].lumenRight, 12.0);
    }
  }
}

TEST_F(VideoPaneModelTest, TheMeasuredLengthUsesTheVideoCalibrationOfTheCameraWhenItIsSet) {
  TouchVideo(2);
  SetRecords(2, {ZoneRecord(0, 1.0f, 0), ZoneRecord(0, 2.0f, 0)});
  config_.Calibration = {1.0f, 1.0f, 0.25f, 1.0f};
  auto pane = FakePane(2);
  ASSERT_TRUE(pane->LoadVideo());
  pane->SetWindowSize(80, 60);  // two window pixels per video pixel
  pane->ShowFrameAt(0, false);
  // (6, 8) window pixels = (3, 4) video pixels = 5 pixels.
  struct Case {
    float videoCalibration;
    float expected;
  } cases[] = {{-1.0f, 1.25f}, {0.5f, 2.5f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    config_.ExperimentValues[2] = c.videoCalibration;
    EXPECT_FLOAT_EQ(pane->MeasuredLength(10, 10, 16, 18), c.expected) << c.videoCalibration;
  }
  config_.ExperimentValues[2] = -1.0f;
  pane->ShowFrameAt(1, false);  // recorded at half size: the scale factor doubles the length
  EXPECT_FLOAT_EQ(pane->MeasuredLength(10, 10, 16, 18), 2.5f);
}

TEST_F(VideoPaneModelTest, AClickWithoutMovingLeavesNoLine) {
  TouchVideo(0);
  SetRecords(0, Records(10, 100.0, kStart));
  auto pane = FakePane(0);
  ASSERT_TRUE(pane->LoadVideo());
  int asked = 0;
  auto ask = [&](double, float) -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  };
  pane->ButtonDown(20, 20);
  EXPECT_TRUE(pane->Dragging());
  EXPECT_FALSE(pane->LineVisible());
  pane->ButtonUp(20, 20, ask);
  EXPECT_FALSE(pane->Dragging());
  EXPECT_FALSE(pane->LineVisible());
  EXPECT_EQ(pane->StartX() + pane->StartY() + pane->EndX() + pane->EndY(), 0);
  EXPECT_EQ(asked, 0);
}

TEST_F(VideoPaneModelTest, ClickingTheLabelOfAFinishedLineAddsTheMeasurementToTheDataPad) {
  TouchVideo(1);
  // 29.97 frames a second: frame 60 was taken 2.002 s after the first.
  SetRecords(1, Records(301, 1000.0 / 29.97, kStart));
  loader_->count = 301;
  config_.Calibration[1] = 2.0f;
  auto pane = FakePane(1);
  ASSERT_TRUE(pane->LoadVideo());
  EXPECT_NEAR(pane->FrameRate(), 29.97f, 0.01f);
  pane->SetWindowSize(40, 30);
  pane->ShowFrameAt(60, false);

  pane->ButtonDown(10, 50);
  pane->MouseMove(13, 54);
  EXPECT_TRUE(pane->LineVisible());
  pane->ButtonUp(13, 54, {});
  EXPECT_TRUE(pane->LineVisible());  // the finished line stays
  EXPECT_EQ(pane->LineLabel(), "10.00");
  EXPECT_EQ(pane->LabelLeft(), 10);
  EXPECT_EQ(pane->LabelTop(), 16);
  pane->SetLabelRect({10, 16, 50, 30});

  std::vector<std::pair<double, float>> asked;
  auto answer = [&](std::optional<std::string> text) {
    return [&asked, text](double time, float value) {
      asked.emplace_back(time, value);
      return text;
    };
  };
  // Cancel adds nothing.
  pane->ButtonDown(20, 20);
  EXPECT_TRUE(pane->LabelClicked());
  pane->ButtonUp(20, 20, answer(std::nullopt));
  EXPECT_TRUE(experiment_->DataPad().Samples().empty());
  // Add: the label as typed, an empty one too.
  for (const char* text : {"lumen", ""}) {
    pane->ButtonDown(20, 20);
    pane->ButtonUp(21, 21, answer(std::string(text)));
  }
  EXPECT_FALSE(pane->LabelClicked());
  EXPECT_TRUE(pane->LineVisible());
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_DOUBLE_EQ(asked[0].first, 2.002);
  EXPECT_FLOAT_EQ(asked[0].second, 10.0f);
  EXPECT_EQ(experiment_->DataPad().Samples(),
            (std::vector<VideoMeasurement>{{2.002, 2, 10.0, "lumen", 60}, {2.002, 2, 10.0, "", 60}}));

  // A press beside the label starts a new line.
  pane->ButtonDown(5, 5);
  EXPECT_FALSE(pane->LabelClicked());
  EXPECT_TRUE(pane->LabelRect().Empty());
}

TEST_F(VideoPaneModelTest, TheRecordersVideoShowsTheFrameOfAPosition) {
  ASSERT_TRUE(ORV::Test::WriteRecording(dir_ / "exp_0.avi", 12, 64, 48, 10));
  SetRecords(0, Records(12, 100.0, kStart));
  VideoPaneModel pane(*experiment_, config_, CreateImageLoader(), 0);
  ASSERT_TRUE(pane.LoadVideo());
  EXPECT_EQ(pane.VideoWidth(), 64);
  EXPECT_EQ(pane.VideoHeight(), 48);
  EXPECT_EQ(pane.FrameCount(), 12);
  for (const int frame : {5, 11, 0}) {
    pane.ShowFrameAt(std::uint32_t(frame), false);
    ASSERT_TRUE(pane.FrameValid());
    EXPECT_NEAR(pane.FrameBuffer()[(40 * 64 + 40) * 3], ORV::Test::FrameLevel(frame), 3) << frame;
  }
}

}  // namespace
}  // namespace ORV::Video
