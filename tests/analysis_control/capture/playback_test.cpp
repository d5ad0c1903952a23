// Playback of recorded video files through the capture engine: the length
// texts, moving in the file, catching up with real time, a paused file that
// holds its frame and steps one frame at a time whatever the clocks do, the
// averaging begun afresh where frames do not follow one another, the end of
// the file and a file cut short; files that cannot be played.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis_control/capture_engine.h"
#include "engine_fixtures.h"
#include "platform/os/folders.h"
#include "platform/os/tick_source.h"
#include "tests/support/test_support.h"

namespace ORV::CaptureTest {
namespace {

TEST(FormatDuration, WritesSecondsMinutesAndHours) {
  EXPECT_EQ(FormatDuration(10), "10");
  EXPECT_EQ(FormatDuration(9), " 9");
  EXPECT_EQ(FormatDuration(0), " 0");
  EXPECT_EQ(FormatDuration(60), "1:00");
  EXPECT_EQ(FormatDuration(3725), "1:02:05");
}

// Records `frames` frames at 25 a second (frame n is grey 2n, up to 250) and
// leaves the engine idle. The machine's clock, which paces playback, and the
// experiment clock are the test's.
struct Playback : ::testing::Test {
  static constexpr int kFrames = 125;
  OS::ManualTickSource ticks{5000};
  OS::ScopedTickSource ticksInUse{ticks};
  FakeCamera::Setup setup{{"DMx 41AU02 1"}, 96, 64, 25, true, true};
  FakeCamera* camera = nullptr;
  EngineEvents events;
  FakeClock clock;
  ORV::Test::TempDir dir;
  std::unique_ptr<CaptureEngine> engine;
  std::string file = dir / "Record_1.avi";

  void SetUp() override {
    CaptureEngineServices services;
    services.createCamera = [this](int) {
      auto c = std::make_unique<FakeCamera>(setup);
      camera = c.get();
      return c;
    };
    services.executor = std::make_shared<AnalysisTest::InlineExecutor>();
    engine = std::make_unique<CaptureEngine>(events, services);
    engine->SetRelativeTime(&clock);
    engine->SetNotifyWindow(std::make_shared<NullWindow>());
    engine->LoadCamera(0);
    engine->SetVideoScaleFactor(1);
    Record(file, kFrames);
    events.Clear();
  }

  // A plain grey frame of level 2i (at most 250).
  static std::vector<std::uint8_t> GreyFrame(int i) {
    return std::vector<std::uint8_t>(96 * 64, static_cast<std::uint8_t>(std::min(2 * i, 250)));
  }

  // `frames` frames spread over `elapsedMs` (40 ms apart when not given).
  void Record(const std::string& path, int frames, std::uint32_t elapsedMs = 0,
              const std::function<std::vector<std::uint8_t>(int)>& picture = GreyFrame) {
    if (elapsedMs == 0) elapsedMs = 40 * static_cast<std::uint32_t>(frames);
    engine->StartRecording(path);
    ASSERT_TRUE(engine->StartCapture("DMx 41AU02"));
    const std::uint32_t start = clock.now;
    for (int i = 0; i < frames; ++i) {
      clock.now = start + elapsedMs * static_cast<std::uint32_t>(i) / static_cast<std::uint32_t>(frames);
      camera->Deliver(picture(i));
    }
    clock.now = start + elapsedMs;
    engine->StopCapture();
  }

  // Ticks the frame timer with both clocks moving `step` ms a tick.
  void Tick(int count, std::uint32_t step = 40) {
    for (int i = 0; i < count; ++i) {
      clock.now += step;
      ticks.Advance(step);
      engine->OnTimer();
    }
  }

  int ShownGrey() const { return engine->ShownFrame()->at<std::uint8_t>(32, 48); }
};

TEST_F(Playback, OpensTheFileAndShowsItsLength) {
  ASSERT_TRUE(engine->PlayVideoFile(file));
  EXPECT_EQ(events.Calls(), (std::vector<std::string>{"ZonesReset", "DimensionsChanged 96x64", "ZonesReset"}));
  EXPECT_TRUE(engine->IsCapturing());
  EXPECT_TRUE(engine->IsVideoPlaying());
  EXPECT_EQ(engine->GetSourceType(), kSourceVideoFile);
  EXPECT_EQ(engine->GetVideoFrameCount(), kFrames);
  EXPECT_EQ(engine->GetVideoFramesPerSecond(), 25);
  EXPECT_EQ(engine->GetFrameRate(), 40u);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 1);
  EXPECT_EQ(engine->VideoPositionText(), " 0 /  5");
  EXPECT_NEAR(ShownGrey(), 0, 2);
  Tick(3);
  EXPECT_NEAR(ShownGrey(), 6, 2);

  // A file that cannot be played leaves the one shown playing.
  VideoFileFault fault = VideoFileFault::kNone;
  EXPECT_FALSE(engine->PlayVideoFile(dir / "missing.avi", &fault));
  EXPECT_EQ(fault, VideoFileFault::kNotAVideo);
  EXPECT_TRUE(engine->IsCapturing());
  EXPECT_TRUE(engine->IsVideoPlaying());
  Tick(3);
  EXPECT_NEAR(ShownGrey(), 12, 2) << "it plays on";
  // An empty name ends it.
  EXPECT_FALSE(engine->PlayVideoFile(""));
  EXPECT_FALSE(engine->IsCapturing());
  EXPECT_FALSE(engine->IsVideoPlaying());
}

// Files that cannot be played: empty, random bytes, text, and a recording
// damaged two ways (its pictures overwritten, and cut short after its
// header). Each is refused with its reason before anything stops: the live
// camera goes on, and nothing tells of a stopped capture (which would stop a
// collection).
TEST_F(Playback, AFileThatCannotBePlayedIsRefusedBeforeTheCameraStops) {
  std::string recording;
  ASSERT_TRUE(OS::ReadFile(file, recording));
  ASSERT_GT(recording.size(), 4096u);
  std::string overwritten = recording;
  const std::size_t movi = overwritten.find("movi");
  ASSERT_NE(movi, std::string::npos);
  for (std::size_t i = movi + 4; i < overwritten.size(); ++i) overwritten[i] = static_cast<char>(i * 7919 % 251);
  std::string random(20000, '\0');
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"empty.avi", ""},
      {"random.avi", random},
      {"notes.avi", "These are my notes on the experiment of Tuesday.\nPressure 60 mmHg.\n"},
      {"overwritten.avi", overwritten},
      {"cut.avi", recording.substr(0, movi + 4)},
  };
  ASSERT_TRUE(engine->StartCapture("DMx 41AU02"));
  camera->Deliver(GreyFrame(10));
  events.Clear();
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir / f.name;
    std::ofstream(path, std::ios::binary) << f.bytes;
    VideoFileFault fault = VideoFileFault::kNone;
    EXPECT_FALSE(engine->PlayVideoFile(path, &fault));
    EXPECT_NE(fault, VideoFileFault::kNone);
    EXPECT_EQ(CheckVideoFile(path), fault);
    EXPECT_EQ(engine->GetSourceType(), kSourceCamera);
    EXPECT_TRUE(engine->IsCapturing());
    EXPECT_FALSE(engine->IsVideoPlaying());
    EXPECT_EQ(events.Calls(), std::vector<std::string>{}) << "nothing stopped";
  }
  EXPECT_EQ(CheckVideoFile(file), VideoFileFault::kNone);
  EXPECT_EQ(CheckVideoFile(dir / "empty.avi"), VideoFileFault::kNotAVideo);
}

// A recording whose camera delivered fewer frames than it promised plays
// for as long as it was recorded: 720 frames in 48.05 s are 15 frames a
// second by the file, not 14.
TEST_F(Playback, ARecordingPlaysForAsLongAsItWasRecorded) {
  const std::string uneven = dir / "Record_2.avi";
  Record(uneven, 720, 48050);
  ASSERT_TRUE(engine->PlayVideoFile(uneven));
  EXPECT_EQ(engine->GetVideoFrameCount(), 720);
  EXPECT_EQ(engine->GetVideoFramesPerSecond(), 15);
  EXPECT_EQ(engine->VideoPositionText(), " 0 / 48");
  engine->SetCurrentVideoTimeInSeconds(40);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 600);
}

TEST_F(Playback, MovesInTheFile) {
  ASSERT_TRUE(engine->PlayVideoFile(file));
  engine->SetCurrentVideoTimeInSeconds(4);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 100);
  Tick(1);
  EXPECT_NEAR(ShownGrey(), 200, 2);
  EXPECT_EQ(engine->VideoPositionText(), " 4 /  5");
  engine->SetCurrentVideoTimeInSeconds(5);  // frame 125 does not exist
  EXPECT_EQ(engine->GetVideoFrameIndex(), 101);
  engine->VideoForward();  // 30 s on is past the end
  EXPECT_EQ(engine->GetVideoFrameIndex(), 101);
  engine->VideoBackward();
  EXPECT_EQ(engine->GetVideoFrameIndex(), 0);

  // A step while paused shows that one frame: after the move to the start a
  // step of 1 shows frame 0, 20 more frame 20, and each step of 1 the next
  // frame (none is passed over).
  engine->PauseCapture();
  Tick(2);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 0);
  EXPECT_FALSE(engine->SeekFramesFromCurrentPosition(-1));
  EXPECT_FALSE(engine->SeekFramesFromCurrentPosition(kFrames + 1));
  ASSERT_TRUE(engine->SeekFramesFromCurrentPosition(1));
  Tick(1);
  EXPECT_NEAR(ShownGrey(), 0, 2);
  ASSERT_TRUE(engine->SeekFramesFromCurrentPosition(20));
  Tick(1);
  EXPECT_NEAR(ShownGrey(), 40, 2);
  Tick(2);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 21);
  for (const int grey : {42, 44}) {
    ASSERT_TRUE(engine->SeekFramesFromCurrentPosition(1));
    Tick(1);
    EXPECT_NEAR(ShownGrey(), grey, 2);
  }
  ASSERT_TRUE(engine->SeekFramesFromCurrentPosition(-2));
  Tick(1);
  EXPECT_NEAR(ShownGrey(), 40, 2);

  engine->StartRecording(dir / "Record_2.avi");  // a recording of the replay
  EXPECT_FALSE(engine->SeekFramesFromCurrentPosition(1));
}

TEST_F(Playback, CatchesUpWithRealTimeOnEveryTenthFrame) {
  ASSERT_TRUE(engine->PlayVideoFile(file));
  Tick(9);  // in step with real time
  EXPECT_EQ(engine->GetVideoFrameIndex(), 10);
  ASSERT_TRUE(engine->PlayVideoFile(file));
  Tick(8, 80);  // the ticks come half as often as the frames
  EXPECT_EQ(engine->GetVideoFrameIndex(), 9);
  Tick(1, 80);  // frame 10: 720 ms after frame 0 frame 18 is due
  EXPECT_EQ(engine->GetVideoFrameIndex(), 19);
  EXPECT_NEAR(ShownGrey(), 36, 2);
}

// Paused, the file keeps its frame however long it stays paused and
// however far both clocks move; each step shows the next frame, past a
// tenth frame too, and played again it goes on from the frame it shows.
TEST_F(Playback, APausedFileHoldsItsFrameAndStepsOneFrameAtATime) {
  ASSERT_TRUE(engine->PlayVideoFile(file));
  Tick(4);
  engine->PauseCapture();
  EXPECT_EQ(engine->GetVideoFrameIndex(), 5);
  Tick(30, 2000);  // a minute paused
  EXPECT_EQ(engine->GetVideoFrameIndex(), 5);
  EXPECT_NEAR(ShownGrey(), 8, 2);
  for (int frame = 5; frame <= 16; ++frame) {
    ASSERT_TRUE(engine->SeekFramesFromCurrentPosition(1));
    Tick(1, 1500);
    EXPECT_NEAR(ShownGrey(), 2 * frame, 2) << "step to frame " << frame;
    Tick(2, 1500);
    EXPECT_EQ(engine->GetVideoFrameIndex(), frame + 1);
  }
  // Two steps before the next tick: two frames on.
  ASSERT_TRUE(engine->SeekFramesFromCurrentPosition(1));
  ASSERT_TRUE(engine->SeekFramesFromCurrentPosition(1));
  Tick(1, 1500);
  EXPECT_NEAR(ShownGrey(), 36, 2);
  engine->ResumeCapture();
  Tick(10);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 29);
  EXPECT_NEAR(ShownGrey(), 56, 2);
}

// The experiment clock standing still (a collection stopped) and then
// jumping a minute on (the next one started) moves the file no more than
// the frame timer's ticks do, also a file opened again meanwhile.
TEST_F(Playback, TheExperimentClockStandingStillOrJumpingDoesNotMoveTheFile) {
  ASSERT_TRUE(engine->PlayVideoFile(file));
  for (int i = 0; i < 12; ++i) {
    ticks.Advance(40);
    engine->OnTimer();
  }
  EXPECT_EQ(engine->GetVideoFrameIndex(), 13);
  clock.now += 60000;
  Tick(12);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 25);
  EXPECT_NEAR(ShownGrey(), 48, 2);

  // Opened again, it starts from its first frame, the clock jumping after.
  ASSERT_TRUE(engine->PlayVideoFile(file));
  Tick(4);
  clock.now += 60000;
  Tick(8);
  EXPECT_EQ(engine->GetVideoFrameIndex(), 13);
  EXPECT_NEAR(ShownGrey(), 24, 2);
}

// A vessel whose outer diameter tells the frame: walls of grey 20 on a
// background of 200, the left one at columns 10-13, the right one at
// 30 + i to 33 + i in frame i, so that frame i's walls are found at 10 and
// 34 + i from the picture's left side.
std::vector<std::uint8_t> VesselFrame(int i) {
  std::vector<std::uint8_t> picture(96 * 64, 200);
  for (int y = 0; y < 64; ++y) {
    for (int x : {10, 11, 12, 13}) picture[y * 96 + x] = 20;
    for (int x = 30 + i; x < 34 + i; ++x) picture[y * 96 + x] = 20;
  }
  return picture;
}

// Where the file's frames do not follow one another (a move in the file, or
// frames skipped to keep up with real time), the zone's report is the new
// frame's own, never a mean with the frames before it; frames that follow
// one another are averaged over three frames.
TEST_F(Playback, AZonesAveragingBeginsAfreshWhereTheFramesDoNotFollow) {
  const std::string vessel = dir / "Record_3.avi";
  Record(vessel, 50, 0, VesselFrame);
  ASSERT_TRUE(engine->PlayVideoFile(vessel));
  ASSERT_EQ(engine->Analysis().AddZone({5, 8, 85, 48}), 0);
  // The right wall's outer edge as reported, less the zone's left side.
  const auto right = [&] { return events.Zones().back().vesselRight; };
  Tick(3);  // frames 1, 2 and 3: their mean is frame 2's edge
  EXPECT_EQ(right(), 34 + 2 - 5);
  engine->SetCurrentVideoTimeInSeconds(1);  // frame 25
  Tick(1);
  EXPECT_EQ(right(), 34 + 25 - 5) << "the frame moved to, alone";
  Tick(2);  // frames 26, 27: a three-frame mean again
  EXPECT_EQ(right(), 34 + 26 - 5);
  // Frames skipped to keep up: two ticks twice as far apart bring frame 29,
  // a tenth frame, 280 ms after the move, when frame 31 is due (frame 25
  // came with the first tick after it); frame 31 is shown and reported
  // alone.
  Tick(2, 80);
  ASSERT_EQ(engine->GetVideoFrameIndex(), 32) << "frames were skipped";
  EXPECT_EQ(right(), 34 + 31 - 5);
}

TEST_F(Playback, TheEndOfTheFileStopsOnce) {
  ASSERT_TRUE(engine->PlayVideoFile(file));
  ASSERT_EQ(engine->Analysis().AddZone({10, 10, 60, 40}), 0);
  int ticks = 0;
  while (engine->IsCapturing() && ticks < 1000) {
    Tick(1);
    ++ticks;
  }
  EXPECT_EQ(ticks, kFrames - 1);
  EXPECT_EQ(events.Count("CaptureStopped"), 1);
  EXPECT_EQ(engine->Analysis().GetZoneCount(), 0);
  EXPECT_EQ(engine->GetVideoFrameCount(), 0);
  EXPECT_FALSE(engine->IsVideoPlaying());
  Tick(3);
  EXPECT_EQ(events.Count("CaptureStopped"), 1);
}

TEST_F(Playback, AFileCutShortEndsPlaybackCleanly) {
  // The header keeps saying 125 frames; the index and the later frames are gone.
  const auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, size / 2);
  ASSERT_TRUE(engine->PlayVideoFile(file));
  int ticks = 0;
  while (engine->IsCapturing() && ticks < 1000) {
    Tick(1);
    ++ticks;
  }
  EXPECT_LT(ticks, kFrames - 1);
  EXPECT_EQ(events.Count("CaptureStopped"), 1);
  EXPECT_FALSE(engine->IsCapturing());
}

}  // namespace
}  // namespace ORV::CaptureTest
