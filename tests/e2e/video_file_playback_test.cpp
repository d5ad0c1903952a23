// A video file as camera 1's source on the whole program on the simulated
// lab. The file's frames show a vessel whose outer diameter tells the
// frame, so every diameter the record stores tells which frames it was
// measured on: paused, the file holds its frame however long; each "."
// shows the next frame; played again it goes on from there; a collection
// started while it plays (opened while the experiment's time stood) takes
// it up where it is; a jump in the file is
// stored as the new frame, never as a mean of frames from either side; and
// the saved file holds what was stored. And a collection started after a
// file ended the one before and was opened again goes on. A file that cannot
// be played is told by its name and the reason, and stops nothing.
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "analysis_control/analysis_interface.h"
#include "core/base/trace_kinds.h"
#include "platform/os/folders.h"
#include "platform/ui/ribbon_bar.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"
#include "tests/video/recorded_video.h"
#include "video/ui/camera_pane.h"

namespace ORV::E2E {
namespace {

using namespace FrameCommand;
using Vessel = ORV::Test::VesselRecording;
namespace D = AnalysisView::Dispid;

constexpr int kRate = 5;  // frames a second: a frame every 200 ms

FrameCameraWnd& CameraOne(ProgramRig& rig) { return *dynamic_cast<FrameCameraWnd*>(rig.Frame().CameraWindows()[0]); }

bool Plays(ProgramRig& rig) { return CameraOne(rig).IsVideoPlaying(); }

// Video > Play video from file with `path`.
void PlayFile(ProgramRig& rig, const std::string& path) {
  rig.dialogs.Answer(path);
  ASSERT_TRUE(rig.Router().Execute(kPlayVideo));
  ASSERT_TRUE(Plays(rig));
}

// A zone across the vessel in camera 1's picture, drawn with the mouse.
void DrawZone(ProgramRig& rig) {
  FrameCameraWnd& window = CameraOne(rig);
  ASSERT_TRUE(WaitFor([&] { return window.Model().VideoWidth() > 0 && window.ControlWidget()->width() > 100; }));
  ORV::Test::DragOnControlAt(window.ControlWidget(), {0.06, 0.3}, {0.94, 0.7});
  ASSERT_TRUE(WaitFor([&] { return window.Model().ZoneCount() > 0; }));
}

// "." pressed in camera 1's window.
void PressPeriod(ProgramRig& rig) { QTest::keyClick(CameraOne(rig).Client(), Qt::Key_Period); }

// Home > Start Data Collection with camera 2 idle: asked whether to save
// the data held first, and whether to start camera 2, the user answers No.
void StartCollectionWithoutCameraTwo(ProgramRig& rig) {
  const std::size_t shown = rig.boxes.Shown().size();
  if (rig.Experiment().modified) rig.boxes.Answer(UI::IDNO);
  rig.boxes.Answer(UI::IDNO);
  ASSERT_TRUE(rig.Router().Execute(ID_START_STOP_BUTTON));
  ASSERT_EQ(rig.Frame().Collection()->CollectionState(), kCollecting);
  EXPECT_EQ(rig.BoxesWith("Attached camera not capturing", shown), 1) << ::testing::PrintToString(rig.BoxTexts(shown));
  EXPECT_EQ(rig.boxes.Unscripted(), 0);
}

// The frame camera 1 shows, read from its picture as GrabFrameData hands it
// over (a 44-byte header, then rows of three bytes a pixel padded to four):
// where the right wall stands on the middle row. -1 without a picture.
int ShownFrame(ProgramRig& rig) {
  const Com::Dispatcher control = CameraOne(rig).Control();
  const std::size_t stride = (Vessel::kWidth * 3 + 3) / 4 * 4;
  const auto size = control.Invoke<std::int32_t>(D::GetFrameDataSize);
  if (size < 0 || static_cast<std::size_t>(size) < 44 + stride * Vessel::kHeight) return -1;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (control.Invoke<std::int32_t>(D::GrabFrameData, bytes.data(), size) != size) return -1;
  const std::uint8_t* row = bytes.data() + 44 + stride * (Vessel::kHeight / 2);
  for (int x = Vessel::kLeftWall + Vessel::kWallWidth + 4; x < Vessel::kWidth; ++x) {
    if (row[3 * x] < (Vessel::kBackground + Vessel::kWall) / 2)
      return (x - Vessel::kFirstRightWall) / Vessel::kVesselStep;
  }
  return -1;
}

// What camera 1's stored outer diameters tell, in the record's order from
// record `from` on: the frame each was measured on (a three-frame mean of
// frames that follow one another tells the middle one, of two a half);
// not a number where none was measured.
std::vector<double> StoredFrames(ProgramRig& rig, std::size_t from = 0) {
  const double micronsPerPixel = CameraOne(rig).Model().Calibration();
  std::vector<double> frames;
  const std::vector<TracePoint> points = Trace(rig.Experiment(), kTraceVesselDiameter, 0);
  for (std::size_t i = from; i < points.size(); ++i) {
    const double pixels = points[i].value / micronsPerPixel;
    frames.push_back(std::isfinite(points[i].value) ? (pixels - Vessel::VesselDiameter(0)) / Vessel::kVesselStep
                                                    : std::numeric_limits<double>::quiet_NaN());
  }
  return frames;
}

// Waits until camera 1 has stored `more` records after those it holds.
bool StoreMore(ProgramRig& rig, std::size_t more) {
  const std::size_t before = ZoneRecords(rig.Experiment(), 0);
  return WaitFor([&] { return ZoneRecords(rig.Experiment(), 0) >= before + more; });
}

bool IsFrame(double told, int frame) { return std::abs(told - frame) < 0.1; }

// The last frame real-time playback may have reached `since` a start at
// frame `from`: one frame each kRate-th of a second, the first at once,
// and one more the frame timer may have taken meanwhile. (The machine's
// time only bounds where the file may be; nothing waits for it.)
int LastDue(int from, std::chrono::steady_clock::time_point since) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
  return from + 2 + static_cast<int>(ms * kRate / 1000);
}

TEST(VideoFilePlayback, EveryStoredValueIsOfTheFramesShownThroughPauseStepsJumpsAndASecondCollection) {
  ProgramRig rig;
  ORV::Test::TempDir work;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  const std::string file = work / "vessel.avi";
  ASSERT_TRUE(ORV::Test::WriteVesselRecording(file, 700, kRate));
  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, file));
  ASSERT_NO_FATAL_FAILURE(DrawZone(rig));
  ASSERT_NO_FATAL_FAILURE(StartCollectionWithoutCameraTwo(rig));
  ASSERT_TRUE(StoreMore(rig, 8));
  const std::vector<double> playing = StoredFrames(rig);
  ASSERT_FALSE(playing.empty());
  for (double told : playing) EXPECT_TRUE(std::isfinite(told)) << "the vessel is measured in every frame";

  // Paused, the file holds its frame: with the three-frame mean filled by
  // it, every record tells that frame, for as long as it stays paused.
  ASSERT_TRUE(rig.Router().Execute(kVideoPause));
  const int held = ShownFrame(rig);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(StoreMore(rig, 30));
  EXPECT_EQ(ShownFrame(rig), held);
  {
    const std::vector<double> paused = StoredFrames(rig);
    for (std::size_t i = paused.size() - 25; i < paused.size(); ++i)
      EXPECT_TRUE(IsFrame(paused[i], held)) << "record " << i << " tells " << paused[i] << ", not " << held;
  }

  // Each "." shows the next frame, which the records then tell; none tells
  // a frame beyond it.
  const std::size_t beforeSteps = ZoneRecords(experiment, 0);
  for (int step = 1; step <= 11; ++step) {
    PressPeriod(rig);
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<double> told = StoredFrames(rig);
      return ShownFrame(rig) == held + step && !told.empty() && IsFrame(told.back(), held + step);
    })) << "step "
        << step << ": shown " << ShownFrame(rig);
  }
  ASSERT_TRUE(StoreMore(rig, 10));
  EXPECT_EQ(ShownFrame(rig), held + 11) << "still paused";
  for (double told : StoredFrames(rig, beforeSteps)) {
    EXPECT_GE(told, held - 0.1);
    EXPECT_LE(told, held + 11.1);
  }

  // Played again, it goes on from the frame it shows, in order, and no
  // further than the time since allows.
  const int stepped = held + 11;
  const std::size_t beforePlay = ZoneRecords(experiment, 0);
  const auto resumed = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.Router().Execute(kVideoResume));
  ASSERT_TRUE(StoreMore(rig, 20));
  {
    const int due = LastDue(stepped, resumed);
    const std::vector<double> played = StoredFrames(rig, beforePlay);
    double last = stepped - 0.1;
    for (double told : played) {
      EXPECT_GE(told, last - 0.1) << "in order";
      EXPECT_LE(told, due) << "no jump ahead";
      last = std::max(last, told);
    }
    EXPECT_GT(last, stepped + 5) << "it plays";
  }
  rig.StopCollection();

  // The file plays on between the collections, while the experiment's
  // time stands, and is opened again there; the next collection takes it up
  // where it is.
  const int stopped = ShownFrame(rig);
  ASSERT_TRUE(WaitFor([&] { return ShownFrame(rig) >= stopped + 50; }));
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, file));
  ASSERT_NO_FATAL_FAILURE(DrawZone(rig));
  ASSERT_TRUE(WaitFor([&] { return ShownFrame(rig) >= 10; }));
  const int atStart = ShownFrame(rig);
  ASSERT_NO_FATAL_FAILURE(StartCollectionWithoutCameraTwo(rig));
  ASSERT_TRUE(StoreMore(rig, 15));
  const int due = LastDue(0, opened);
  const std::vector<double> second = StoredFrames(rig);
  ASSERT_GE(second.size(), 15u);
  for (double told : second) {
    EXPECT_GE(told, atStart - 2.1) << "the frames shown before the start, at the earliest";
    EXPECT_LE(told, due) << "taken up where it was, not where the stopped time puts it";
  }

  // Moved half a minute on: each record is of frames before the move or of
  // frames after it, never of both.
  const int before = ShownFrame(rig);
  const int seconds = before / kRate + 30;
  const int target = seconds * kRate;
  ASSERT_LT(target + 20, 700) << "the file is long enough";
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  rig.Frame().Ribbon()->FindByID<UI::RibbonEdit>(kVideoGoto)->SetEditText(text);
  ASSERT_TRUE(rig.Router().Execute(kVideoGoto));
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<double> told = StoredFrames(rig);
    return !told.empty() && told.back() >= target + 3;
  }));
  for (double told : StoredFrames(rig))
    EXPECT_TRUE(told <= before + 0.1 || told >= target - 0.1) << told << " mixes frames from both sides";
  rig.StopCollection();

  // Saved, the file holds what the record stored.
  const std::vector<TracePoint> stored = Trace(experiment, kTraceVesselDiameter, 0);
  rig.dialogs.Answer(work / "replayed");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "replayed.tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);
  ASSERT_GE(saved.zones.size(), 1u);
  ASSERT_EQ(saved.zones[0].size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const ZoneData& z = saved.zones[0][i];
    EXPECT_EQ(z.outerRight[0] - z.outerLeft[0], stored[i].value) << "record " << i;
  }
}

// Files replayed one after another around two collections, as a user who
// saw the program end did: a short file played to its end with camera 1
// live before it, Auto Threshold ticked, a longer one played through a
// collection (paused, stepped, played to its end, which stops the
// collection), the experiment saved, the longer file opened again, paused
// and stepped, and the next collection started without camera 2. The
// program goes on collecting, stops and saves the second collection.
TEST(VideoFilePlayback, ASecondCollectionAfterAFileEndedTheFirstGoesOn) {
  ProgramRig rig;
  ORV::Test::TempDir work;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(rig.Frame().PaneOf(PaneKind::CameraPane));
  ASSERT_NE(cameraPane, nullptr);
  ASSERT_TRUE(rig.Frame().AtWork()->AttachCameraPane(0));
  cameraPane->CaptureButton()->click();
  ASSERT_TRUE(CameraOne(rig).IsCapturing());
  ASSERT_TRUE(RunOnForFrames(rig.Frame(), 30));
  const std::string shortFile = work / "short.avi", longFile = work / "long.avi";
  ASSERT_TRUE(ORV::Test::WriteVesselRecording(shortFile, 60, 15));
  ASSERT_TRUE(ORV::Test::WriteVesselRecording(longFile, 250, 15));

  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, shortFile));
  ASSERT_TRUE(WaitFor([&] { return !Plays(rig); }));
  ASSERT_TRUE(rig.Router().Execute(kAutoThreshold));

  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, longFile));
  ASSERT_NO_FATAL_FAILURE(DrawZone(rig));
  ASSERT_NO_FATAL_FAILURE(StartCollectionWithoutCameraTwo(rig));
  ASSERT_TRUE(StoreMore(rig, 30));
  ASSERT_TRUE(rig.Router().Execute(kVideoPause));
  for (int i = 0; i < 11; ++i) {
    PressPeriod(rig);
    ASSERT_TRUE(StoreMore(rig, 3));
  }
  ASSERT_TRUE(rig.Router().Execute(kVideoResume));
  // Its end stops the collection, as the user agrees.
  rig.boxes.Answer(UI::IDYES);
  ASSERT_TRUE(WaitFor([&] { return rig.Frame().Collection()->CollectionState() == kLiveIdle; }));
  EXPECT_FALSE(Plays(rig));
  rig.dialogs.Answer(work / "first");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  ASSERT_TRUE(std::filesystem::exists(work / "first.tvx"));

  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, longFile));
  ASSERT_TRUE(WaitFor([&] { return ShownFrame(rig) >= 10; }));
  ASSERT_TRUE(rig.Router().Execute(kVideoPause));
  const int held = ShownFrame(rig);
  ASSERT_TRUE(rig.Router().Execute(kVideoStep));
  ASSERT_TRUE(rig.Router().Execute(kVideoStep));
  PressPeriod(rig);
  PressPeriod(rig);
  ASSERT_TRUE(WaitFor([&] { return ShownFrame(rig) == held + 4; })) << held << " then " << ShownFrame(rig);
  ASSERT_NO_FATAL_FAILURE(StartCollectionWithoutCameraTwo(rig));
  ASSERT_TRUE(RecordMorePressures(experiment, 100));
  EXPECT_TRUE(Plays(rig));
  EXPECT_EQ(ShownFrame(rig), held + 4) << "still paused";
  rig.StopCollection();
  const std::size_t pressures = PressureSamples(experiment);
  rig.dialogs.Answer(work / "second");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "second.tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);
  EXPECT_EQ(saved.pressure.size(), pressures);
}

// Video > Play video from file with files the program cannot play: an empty
// file, random bytes, a text file and a damaged recording (its pictures
// overwritten). Each is told in a box that names the file and says why, and
// nothing else happens: camera 1 goes on capturing and measuring, live and
// during a collection, which nothing asks to stop and which goes on
// recording camera 1.
TEST(VideoFilePlayback, AFileThatCannotBePlayedIsToldAndStopsNeitherTheCameraNorTheCollection) {
  ProgramRig rig;
  ORV::Test::TempDir work;
  ASSERT_TRUE(rig.Up());
  rig.CaptureAndDrawZones();
  const std::string recording = work / "vessel.avi";
  ASSERT_TRUE(ORV::Test::WriteVesselRecording(recording, 20, kRate));
  std::string damaged;
  ASSERT_TRUE(OS::ReadFile(recording, damaged));
  const std::size_t movi = damaged.find("movi");
  ASSERT_NE(movi, std::string::npos);
  for (std::size_t i = movi + 4; i < damaged.size(); ++i) damaged[i] = static_cast<char>(i * 7919 % 251);
  std::string random(20000, '\0');
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> reasons;  // what the box may say of it
  } files[] = {
      {"empty.avi", "", {"it is empty."}},
      {"random.avi",
       random,
       {"it is not a video file this program can read.",
        "no picture can be read from it: it is damaged or cut short."}},
      {"notes.avi",
       "These are my notes on the experiment of Tuesday.\nPressure 60 mmHg.\n",
       {"it is not a video file this program can read."}},
      {"damaged.avi",
       damaged,
       {"it is not a video file this program can read.",
        "no picture can be read from it: it is damaged or cut short."}},
  };
  FrameCameraWnd& camera = CameraOne(rig);
  for (const bool collecting : {false, true}) {
    if (collecting) rig.StartCollection();
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(f.name) + (collecting ? ", collecting" : ", live"));
      const std::string path = work / f.name;
      std::ofstream(path, std::ios::binary) << f.bytes;
      const std::size_t shown = rig.boxes.Shown().size();
      rig.dialogs.Answer(path);
      rig.boxes.Answer(UI::IDOK);
      ASSERT_TRUE(rig.Router().Execute(kPlayVideo));
      ASSERT_EQ(rig.boxes.Shown().size(), shown + 1) << ::testing::PrintToString(rig.BoxTexts(shown));
      const UI::MessageBoxRecord& box = rig.boxes.Shown().back();
      const std::string text = box.text.toStdString();
      const std::string named = "The video file \"" + path + "\" cannot be played: ";
      EXPECT_EQ(text.rfind(named, 0), 0u) << text;
      EXPECT_NE(std::find(f.reasons.begin(), f.reasons.end(), text.substr(std::min(named.size(), text.size()))),
                f.reasons.end())
          << text;
      EXPECT_EQ(box.caption, QStringLiteral("Tarvix 5"));
      if (!collecting && std::string(f.name) == "damaged.avi")
        for (const int dpi : {96, 144}) {
          ORV::Test::ScopedDpi scoped(dpi);
          ORV::Test::SaveMessageBoxArtifact(box, "video_file_cannot_be_played_" + std::to_string(dpi));
        }
      EXPECT_FALSE(Plays(rig));
      EXPECT_TRUE(camera.IsCapturing()) << "camera 1 goes on";
      EXPECT_EQ(rig.Frame().Collection()->CollectionState(), collecting ? kCollecting : kLiveIdle);
      // Camera 1 goes on measuring (and, collecting, its records are stored).
      if (collecting) {
        ASSERT_TRUE(StoreMore(rig, 5));
      } else {
        ASSERT_TRUE(RunOnForFrames(rig.Frame(), 5));
      }
      EXPECT_EQ(rig.Frame().Collection()->CollectionState(), collecting ? kCollecting : kLiveIdle);
    }
  }
  EXPECT_EQ(rig.boxes.Unscripted(), 0);
  rig.StopCollection();

  // A file that plays still does, live.
  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, recording));
}

// A video file as the only camera (a lab without cameras): a collection of
// the file's camera, stopped; the file played on to its end, played again
// to its end (as the user reviews it); then the experiment saved. The file
// holds the camera and every diameter it recorded, whatever the playback
// did after the stop.
TEST(VideoFilePlayback, AStoppedCollectionOfAFileKeepsItsCameraWhenThePlaybackEnds) {
  setenv("ORV_SIMLAB_CAMERAS", "0", 1);
  ASSERT_EQ(ORV::Test::ProcessLab().CameraCount(), 0) << "the lab of this test's process";
  ProgramRig rig;
  ORV::Test::TempDir work;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ASSERT_EQ(rig.Frame().AtWork()->CameraCount(), 0) << "no camera is found";
  const std::string file = work / "vessel.avi";
  ASSERT_TRUE(ORV::Test::WriteVesselRecording(file, 90, 15));
  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, file));
  ASSERT_NO_FATAL_FAILURE(DrawZone(rig));
  ASSERT_TRUE(rig.Router().Execute(ID_START_STOP_BUTTON));
  ASSERT_EQ(rig.Frame().Collection()->CollectionState(), kCollecting);
  EXPECT_EQ(rig.boxes.Unscripted(), 0);
  ASSERT_TRUE(StoreMore(rig, 20));
  rig.StopCollection();
  const std::vector<TracePoint> stored = Trace(experiment, kTraceVesselDiameter, 0);
  ASSERT_GE(stored.size(), 20u);

  ASSERT_TRUE(WaitFor([&] { return !Plays(rig); })) << "the file ends";
  EXPECT_EQ(experiment.CameraCount(), 1u) << "after the file's end";
  ASSERT_NO_FATAL_FAILURE(PlayFile(rig, file));
  ASSERT_TRUE(WaitFor([&] { return !Plays(rig); })) << "played again, the file ends";
  EXPECT_EQ(experiment.CameraCount(), 1u) << "after its second end";

  rig.dialogs.Answer(work / "file camera");
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "file camera.tvx", rig.Settings());
  ASSERT_EQ(saved.result, 1);
  ASSERT_EQ(saved.cameraNames.size(), 1u) << "the file's camera";
  ASSERT_EQ(saved.zones.size(), 1u);
  EXPECT_EQ(saved.zones[0].size(), stored.size()) << "every diameter it recorded";
  std::size_t stops = 0;
  for (const auto& [time, text, markerCamera] : saved.markers) stops += text == "Data collection stopped" ? 1 : 0;
  EXPECT_EQ(stops, 1u) << "the stop marks the file's camera";
}

}  // namespace
}  // namespace ORV::E2E
