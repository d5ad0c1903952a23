// What the user is told and the record says when an instrument, a camera or
// the running backup fails: told once for each loss, in words that name it;
// an action when it is lost and one when it is back (with how long it was
// missing) while a collection records; the frame hears of each change.
#include "shell/fault_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "instruments/device.h"
#include "platform/sim/sim_lab.h"
#include "platform/ui/string_ids.h"

namespace ORV {
namespace {

class FakeHost final : public FaultWatchHost {
 public:
  std::string Text(std::uint32_t id, std::initializer_list<std::string_view> args) override {
    std::string text = "<" + std::to_string(id) + ">";
    for (std::string_view a : args) text += " " + std::string(a);
    return text;
  }
  void Tell(const std::string& text) override { told.push_back(text); }
  void TellLost(const WatchedSource& source, const std::string& text) override {
    told.push_back(text);
    open.insert(source);
  }
  void WithdrawLost(const WatchedSource& source) override { open.erase(source); }
  void AddAction(std::uint32_t time, const std::string& text) override {
    actions.push_back(text);
    stamps.push_back(time);
  }
  bool Collecting() override { return collecting; }
  std::uint32_t CollectionStart() override { return collectionStart; }
  // The experiment clock runs with the steady one, 1000 s behind it, or
  // stands still at `paused`.
  std::uint32_t Now() override { return paused ? *paused : static_cast<std::uint32_t>(now - 1000000); }
  std::uint64_t SteadyMs() override { return now; }
  std::string CameraName(int index) override { return "Camera " + std::to_string(index + 1) + " (DMx)"; }
  void SourceChanged(const WatchedSource& source, bool lost) override {
    changes.push_back({source.kind, source.index, lost});
  }

  struct Change {
    std::uint32_t kind;
    int index;
    bool lost;
    bool operator==(const Change&) const = default;
  };
  std::vector<std::string> told, actions;
  std::vector<std::uint32_t> stamps;  // the actions' times
  std::set<WatchedSource> open;       // told lost, not withdrawn
  std::vector<Change> changes;
  bool collecting = true;
  std::uint32_t collectionStart = 0;
  std::uint64_t now = 1010000;
  std::optional<std::uint32_t> paused;
};

std::string Id(std::uint32_t id) { return "<" + std::to_string(id) + ">"; }

// A camera window's frames: frame n came at times[n] (ms of the experiment
// clock).
std::function<std::optional<std::uint32_t>(std::uint64_t)> FrameTimes(
    const std::map<std::uint64_t, std::uint32_t>& times) {
  return [times](std::uint64_t frame) -> std::optional<std::uint32_t> {
    const auto found = times.find(frame);
    if (found == times.end()) return std::nullopt;
    return found->second;
  };
}

// Each source goes silent after its last reading (or whole frame) at 5.000 s
// of the experiment clock, is given up (or found silent) seconds later,
// reported twice, and reads again (or sends a whole frame) at 17.345 s, each
// taken a moment later: the record says it was lost at 5.000 s and back
// after 12.3 s at 17.345 s.
TEST(FaultWatch, EachLossIsToldOnceByNameAndTheRecordSaysWhenItWasMissing) {
  const struct {
    WatchedSource source;
    std::string name;
    std::uint32_t message;
    bool torn = false;  // a camera whose frames come torn
  } cases[] = {
      {{kDeviceMultiInterface, 0}, Id(UI::kMultiInterfaceNameString), UI::kInstrumentLostString},
      {{kDeviceSinglePressureInterface, 0}, Id(UI::kSingleInterfaceNameString), UI::kInstrumentLostString},
      {{kDeviceFlowMeter, 0}, Id(UI::kFlowMeterNameString), UI::kInstrumentLostString},
      {{kDeviceMicroscope, 1}, Id(UI::kMicroscopeNameString) + " 2", UI::kInstrumentLostString},
      {{kDeviceHeatController, 0}, Id(UI::kHeatControllerNameString), UI::kInstrumentLostString},
      {{kCameraSource, 1}, "Camera 2 (DMx)", UI::kCameraLostString},
      {{kCameraSource, 2}, "Camera 3 (DMx)", UI::kCameraTornString, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    FaultWatch watch(host);
    const bool camera = c.source.kind == kCameraSource;
    const std::map<std::uint64_t, std::uint32_t> frames{{100, 5000}, {101, 17345}};
    const auto watchCamera = [&](std::uint64_t count, std::uint64_t torn) {
      const FaultWatch::CameraReading reading{
          .capturing = true, .measuringZones = 1, .frames = count, .torn = torn, .frameTime = FrameTimes(frames)};
      watch.WatchCamera(c.source.index, reading, false);
    };
    // 5.000 s: the last reading; the camera's watch sees its last frame a
    // moment later.
    host.now = 1005000;
    if (camera) {
      host.now += 40;
      watchCamera(100, 0);
    } else {
      // Handed over by its worker at 5.000 s, taken 30 ms later: back
      // without having been lost, nothing.
      host.now += 30;
      watch.Delivered(c.source, 30);
    }
    EXPECT_TRUE(host.changes.empty());

    // Given up (found silent), and reported again.
    for (int report = 0; report < 2; ++report) {
      if (camera) {
        host.now += 3000;
        watchCamera(100, c.torn ? 20 : 0);
      } else {
        host.now += 2500;
        watch.Lost(c.source);
      }
    }
    EXPECT_EQ(host.told, std::vector<std::string>{Id(c.message) + " " + c.name}) << "told once";
    EXPECT_EQ(host.actions, std::vector<std::string>{Id(UI::kInstrumentLostActionString) + " " + c.name});
    EXPECT_EQ(host.stamps, std::vector<std::uint32_t>{5000}) << "lost since its last reading";
    EXPECT_TRUE(watch.IsLost(c.source));
    EXPECT_FALSE(watch.IsLost({c.source.kind, c.source.index + 1})) << "only that one";
    EXPECT_EQ(host.open, std::set<WatchedSource>{c.source}) << "its news stands";

    // 17.345 s: it reads again (sends a whole frame, which the watch sees a
    // moment later).
    if (camera) {
      host.now = 1017800;
      watchCamera(101, 20);
      host.now += 1000;
      watchCamera(101, 20);
    } else {
      host.now = 1017600;
      watch.Delivered(c.source, 255);
      host.now += 100;
      watch.Delivered(c.source);
    }
    EXPECT_EQ(host.actions.back(), Id(UI::kInstrumentBackActionString) + " " + c.name + " 12.3");
    EXPECT_EQ(host.actions.size(), 2u);
    EXPECT_EQ(host.stamps.back(), 17345u) << "back with its first reading";
    EXPECT_EQ(host.told.size(), 1u) << "nothing to answer when it is back";
    EXPECT_TRUE(host.open.empty()) << "its news taken back";
    EXPECT_EQ(host.changes, (std::vector<FakeHost::Change>{{c.source.kind, c.source.index, true},
                                                           {c.source.kind, c.source.index, false}}));
    // Lost again later: told again.
    if (camera) {
      host.now += 3000;
      watchCamera(101, 20);
    } else {
      watch.Lost(c.source);
    }
    EXPECT_EQ(host.told.size(), 2u);
  }
}

// An instrument given up before any reading of it came is lost from then
// on; one whose outage began before the collection did is in its record from
// the collection's start, and back after the whole time without.
TEST(FaultWatch, AnOutageBeganWhenItWasGivenUpWithoutReadingsAndIsRecordedFromTheCollectionsStart) {
  const std::string flowMeter = Id(UI::kFlowMeterNameString);
  {
    FakeHost host;
    FaultWatch watch(host);
    host.now = 1004000;
    watch.Lost({kDeviceFlowMeter, 0});
    EXPECT_EQ(host.stamps, std::vector<std::uint32_t>{4000});
    host.now = 1006500;
    watch.Delivered({kDeviceFlowMeter, 0});
    EXPECT_EQ(host.actions.back(), Id(UI::kInstrumentBackActionString) + " " + flowMeter + " 2.5");
  }
  {
    FakeHost host;
    FaultWatch watch(host);
    host.now = 1005000;
    watch.Delivered({kDeviceFlowMeter, 0});
    host.collectionStart = 6000;
    host.now = 1008000;
    watch.Lost({kDeviceFlowMeter, 0});
    host.now = 1017345;
    watch.Delivered({kDeviceFlowMeter, 0});
    EXPECT_EQ(host.stamps, (std::vector<std::uint32_t>{6000, 17345}));
    EXPECT_EQ(host.actions.back(), Id(UI::kInstrumentBackActionString) + " " + flowMeter + " 12.3");
  }
}

// The experiment clock stands still while a collection is paused, and its
// readings and frames then carry the time it stopped at: an outage during
// the pause is recorded at that time and lasts what it lasted, here 10.0 s
// from the last reading (frame) at 5.000 s, the pause having begun at 6.000
// s, to the first one at 15 s of the steady clock since.
TEST(FaultWatch, AnOutageDuringAPauseLastsWhatItLasted) {
  for (const WatchedSource source : {WatchedSource{kDeviceFlowMeter, 0}, WatchedSource{kCameraSource, 0}}) {
    const bool camera = source.kind == kCameraSource;
    SCOPED_TRACE(camera ? "camera" : "flow meter");
    FakeHost host;
    FaultWatch watch(host);
    const std::map<std::uint64_t, std::uint32_t> frames{{100, 5000}, {101, 6000}};
    const auto watchCamera = [&](std::uint64_t count) {
      watch.WatchCamera(0, {.capturing = true, .measuringZones = 1, .frames = count, .frameTime = FrameTimes(frames)},
                        false);
    };
    host.now = 1005000;
    if (camera) {
      watchCamera(100);
    } else {
      watch.Delivered(source);
    }
    host.paused = 6000;
    host.now = 1009000;
    if (camera) {
      watchCamera(100);  // silent for 4 s
    } else {
      watch.Lost(source);
    }
    ASSERT_TRUE(watch.IsLost(source));
    host.now = 1015000;
    if (camera) {
      watchCamera(101);
    } else {
      watch.Delivered(source, 0);
    }
    ASSERT_EQ(host.actions.size(), 2u);
    EXPECT_EQ(host.actions.back(), Id(UI::kInstrumentBackActionString) + " " +
                                       (camera ? std::string("Camera 1 (DMx)") : Id(UI::kFlowMeterNameString)) +
                                       " 10.0");
    EXPECT_EQ(host.stamps, (std::vector<std::uint32_t>{5000, 6000}));
  }
}

// While a collection is paused every frame carries the time the clock
// stopped at. A stall of 2.3 s, shorter than the limit, between the watches at
// 4.05 s and 7.05 s (the last frame before it at 4.00 s) is no outage,
// whatever the frozen times would make of it.
TEST(FaultWatch, AShortStallDuringAPauseIsNoOutage) {
  FakeHost host;
  FaultWatch watch(host);
  host.paused = 3000;
  std::map<std::uint64_t, std::uint32_t> frames;
  const auto watchAt = [&](std::uint64_t steady) {
    host.now = steady;
    watch.WatchCamera(
        0, {.capturing = true, .measuringZones = 1, .frames = frames.size(), .frameTime = FrameTimes(frames)}, false);
  };
  // Frames every 50 ms of real time up to 4.00 s, then from 6.30 s.
  const auto cameUpTo = [&](std::uint64_t steady) {
    while (frames.size() * 50 <= steady - 1000000) frames[frames.size() + 1] = 3000;
  };
  for (const std::uint64_t at : {1001050, 1002050, 1003050, 1004050}) {
    cameUpTo(std::min<std::uint64_t>(at, 1004000));
    watchAt(at);
  }
  watchAt(1005050);
  watchAt(1006050);
  for (int i = 0; i < 15; ++i) frames[frames.size() + 1] = 3000;  // from 6.30 s on
  watchAt(1007050);
  EXPECT_TRUE(host.actions.empty()) << ::testing::PrintToString(host.actions);
  EXPECT_FALSE(watch.IsLost({kCameraSource, 0}));
}

TEST(FaultWatch, WithoutACollectionTheUserIsToldButTheRecordGetsNothing) {
  FakeHost host;
  host.collecting = false;
  FaultWatch watch(host);
  watch.Lost({kDeviceFlowMeter, 0});
  watch.Delivered({kDeviceFlowMeter, 0});
  EXPECT_EQ(host.told.size(), 1u);
  EXPECT_TRUE(host.actions.empty());
  EXPECT_EQ(host.changes.size(), 2u);
}

TEST(FaultWatch, ABackupThatStopsIsToldOnceForEachFailure) {
  FakeHost host;
  FaultWatch watch(host);
  watch.CheckBackup(0, {});
  EXPECT_TRUE(host.told.empty());
  for (int second = 0; second < 3; ++second) watch.CheckBackup(ENOSPC, "/state/ORV-TX5/17/Pressure_0.dta");
  EXPECT_EQ(host.told,
            std::vector<std::string>{Id(UI::kBackupStoppedString) + " /state/ORV-TX5/17 " + std::strerror(ENOSPC)});
  EXPECT_EQ(host.actions, std::vector<std::string>{Id(UI::kBackupStoppedActionString) + " " + std::strerror(ENOSPC)});
  // A new backup writes again; its own failure is told again.
  watch.CheckBackup(0, {});
  watch.CheckBackup(EROFS, "/state/ORV-TX5/18/ZoneData_0.dta");
  EXPECT_EQ(host.told.size(), 2u);
  EXPECT_NE(host.told.back().find(std::strerror(EROFS)), std::string::npos);
  // Also one that fails before a check saw it write (its disk failed within
  // a second of its start, or the checks came late on a loaded machine).
  watch.BackupStarted();
  watch.CheckBackup(ENOSPC, "/state/ORV-TX5/19/Pressure_0.dta");
  EXPECT_EQ(host.told.size(), 3u);
  EXPECT_NE(host.told.back().find("/state/ORV-TX5/19"), std::string::npos);
}

// The frame's watch of its cameras, a second apart: when a camera is lost,
// when its window is to start it again, and when it is back. Only the
// camera's whole frames tell whether it delivers: a zone that measures
// nothing (cut by the picture's side, too dark) is no lost camera.
TEST(FaultWatch, ACameraIsStartedAgainUntilItDeliversAndThenBack) {
  using Reading = FaultWatch::CameraReading;
  const std::string name = "Camera 1 (DMx)";
  const std::string noPicture = Id(UI::kCameraLostString) + " " + name;
  const std::string tornPictures = Id(UI::kCameraTornString) + " " + name;
  struct Step {
    std::uint64_t advance;
    Reading reading;
    bool restartNow;  // a device arrived
    bool restart;     // the window is to start its camera again
    bool lost;
  };
  const Reading gone{.lost = true};
  const auto live = [](int zones, std::uint64_t frames, std::uint64_t torn = 0) {
    return Reading{.capturing = true, .measuringZones = zones, .frames = frames, .torn = torn};
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> told;
    std::size_t actions;  // lost and back
  } cases[] = {
      {"no zones: gone, started again every 3 s and at an arrival, back with its frames",
       {{0, live(0, 100), false, false, false},
        {1000, gone, false, true, true},
        {1000, gone, false, false, true},
        {2000, gone, false, true, true},
        {100, gone, true, true, true},
        // Started, but no frame yet (still gone, or not there yet).
        {1000, live(0, 100), false, false, true},
        {1000, live(0, 160), false, false, false},
        {1000, live(0, 175), false, false, false}},
       {noPicture},
       2},
      {"zones: gone, back with its frames",
       {{0, live(1, 100), false, false, false},
        {1000, gone, false, true, true},
        {1000, live(1, 100), false, false, true},
        {1000, live(1, 130), false, false, false}},
       {noPicture},
       2},
      {"zones and no frame for 3 s: lost without a restart, back when frames come",
       {{0, live(1, 100), false, false, false},
        {1000, live(1, 100), false, false, false},
        {1999, live(1, 100), false, false, false},
        {1, live(1, 100), false, false, true},
        {1000, live(1, 100), true, false, true},
        {1000, live(1, 101), false, false, false}},
       {noPicture},
       2},
      {"zones that measure nothing while frames come (a zone cut by the picture's side): never lost",
       {{0, live(1, 100), false, false, false},
        {2000, live(1, 130), false, false, false},
        {2000, live(1, 160), false, false, false},
        {2000, live(1, 190), false, false, false},
        {9000, live(1, 325), false, false, false}},
       {},
       0},
      {"zones and torn frames only: lost with torn pictures",
       {{0, live(2, 100, 7), false, false, false}, {3000, live(2, 100, 90), false, false, true}},
       {tornPictures},
       1},
      {"zones and no frame yet: silent from its first watch, not from the clock's start",
       {{0, live(1, 0), false, false, false},
        {1000, live(1, 0), false, false, false},
        {1000, live(1, 4), false, false, false},
        {2999, live(1, 4), false, false, false},
        {1, live(1, 4), false, false, true}},
       {noPicture},
       1},
      {"a camera that does not capture (or plays a video file) is not watched for silence",
       {{0, live(1, 100), false, false, false},
        {5000, Reading{.measuringZones = 1, .frames = 100}, false, false, false}},
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    FaultWatch watch(host);
    const WatchedSource source{kCameraSource, 0};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      host.now += step.advance;
      EXPECT_EQ(watch.WatchCamera(0, step.reading, step.restartNow), step.restart) << "step " << i;
      EXPECT_EQ(watch.IsLost(source), step.lost) << "step " << i;
    }
    EXPECT_EQ(host.told, c.told) << "told once";
    ASSERT_EQ(host.actions.size(), c.actions);
    if (c.actions == 2) {
      EXPECT_EQ(host.actions[1].rfind(Id(UI::kInstrumentBackActionString) + " " + name, 0), 0u);
    }
  }
}

// What the record got of a camera watched every second from 0 to `until`
// ms while its zones are drawn, whose whole frames came at `came` (ms of the
// experiment clock); and the first watch that found it lost.
struct Watched {
  std::optional<std::uint32_t> firstLost;
  std::vector<std::string> actions;
  std::vector<std::uint32_t> stamps;
  std::vector<std::string> told;
};
Watched WatchFrames(const std::vector<std::uint32_t>& came, std::uint32_t until) {
  std::map<std::uint64_t, std::uint32_t> times;
  for (std::size_t i = 0; i < came.size(); ++i) times[i + 1] = came[i];
  FakeHost host;
  FaultWatch watch(host);
  Watched watched;
  for (std::uint32_t t = 0; t <= until; t += 1000) {
    host.now = 1000000 + t;
    const auto frames =
        static_cast<std::uint64_t>(std::count_if(came.begin(), came.end(), [&](std::uint32_t c) { return c <= t; }));
    watch.WatchCamera(0, {.capturing = true, .measuringZones = 1, .frames = frames, .frameTime = FrameTimes(times)},
                      false);
    if (watch.IsLost({kCameraSource, 0}) && !watched.firstLost) watched.firstLost = t;
  }
  watched.actions = host.actions;
  watched.stamps = host.stamps;
  watched.told = host.told;
  return watched;
}

// Frames 15 a second from the start to the end of each run (both included).
std::vector<std::uint32_t> FramesAt15(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs) {
  std::vector<std::uint32_t> came;
  for (const auto& [start, end] : runs)
    for (std::uint32_t k = 0; k * 1000 / 15 <= end - start; ++k) came.push_back(start + k * 1000 / 15);
  return came;
}

// A camera's silence is judged by its usual wait between frames. One whose
// frames come slowly but steadily, at times more than kCameraSilenceMs apart
// (1.5 to 3.6 s, a camera under load), is not lost while they come; once
// they stop it is lost after three times its usual wait (its waits 1.5,
// 2.0, 1.8, 3.5, 2.0, 3.6 and 1.6 s have the median 2.0 s: 6 s after the
// watch at 16 s that saw its last frame), stamped with its last frame.
// One at 15 frames a second that stalls 2.3 s five times (each under 3 s,
// no outage; its usual wait stays 1/15 s, three of which are less than the
// 3-s floor) and then 4.7 s is lost once, for the 4.7 s: 3 s after the
// watch at 30 s that saw its last frame (29.5 s), stamped with that frame
// and back with the first that came again (34.2 s).
TEST(FaultWatch, ACameraIsLostWhenItsFramesStopForLongerThanItsUsualWaitAllows) {
  const std::string lost = Id(UI::kInstrumentLostActionString) + " Camera 1 (DMx)";
  const std::string back = Id(UI::kInstrumentBackActionString) + " Camera 1 (DMx)";
  const std::string noPicture = Id(UI::kCameraLostString) + " Camera 1 (DMx)";
  const struct {
    const char* what;
    std::vector<std::uint32_t> came;
    std::uint32_t until;
    std::optional<std::uint32_t> firstLost;
    std::vector<std::string> actions;
    std::vector<std::uint32_t> stamps;
  } cases[] = {
      {"frames 1.5 to 3.6 s apart, then none",
       {0, 1500, 3500, 5300, 8800, 10800, 14400, 16000},
       30000,
       22000,
       {lost},
       {16000}},
      {"15 frames a second, five stalls of 2.3 s, then one of 4.7 s",
       FramesAt15(
           {{0, 3000}, {5300, 8300}, {10600, 13600}, {15900, 18900}, {21200, 24200}, {26500, 29500}, {34200, 37200}}),
       40000,
       33000,
       {lost, back + " 4.7"},
       {29500, 34200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Watched watched = WatchFrames(c.came, c.until);
    EXPECT_EQ(watched.firstLost, c.firstLost);
    EXPECT_EQ(watched.actions, c.actions);
    EXPECT_EQ(watched.stamps, c.stamps);
    EXPECT_EQ(watched.told, std::vector<std::string>{noPicture});
  }
}

// Stalls of the simulated lab's camera a little longer than the 3-s limit
// (3.2, 3.6 and 4.5 s), each at every place of the watch's second: the
// camera, at 20 frames a second on a clock the test moves, is stopped as the
// lab stops it (LabFault::kStopped) after its frame at 4.000 s and started
// again to send its frame at 4.000 s + the stall. However the watches fall,
// the record says the camera was lost with its last frame and back with its
// first, after the stall's length; one of 2.3 s is no outage. (Counted from
// the watch that last saw a frame, a stall ended before a watch found it
// 3 s silent, and most stalls of 3.2 and 3.6 s went unrecorded.)
TEST(FaultWatch, AStallOfTheLabsCameraLongerThanTheLimitIsRecordedWithItsLength) {
  const std::string lost = Id(UI::kInstrumentLostActionString) + " Camera 1 (DMx)";
  const std::string back = Id(UI::kInstrumentBackActionString) + " Camera 1 (DMx)";
  std::atomic<std::uint32_t> clockMs = 0;  // the lab's and the watch's time (the lab's instruments read it too)
  Sim::SimLab lab(std::make_shared<Sim::Preparation>([&clockMs] { return clockMs.load() / 1000.0; }), 1,
                  Sim::LabVessel::kExact);
  lab.Camera(0)->SetSize(64, 48);  // small pictures: only their coming counts
  const std::shared_ptr<OS::StandInCamera> feed = lab.CameraFeed(0);
  ASSERT_NE(feed, nullptr);
  feed->SetFrameRate(20);
  const struct {
    std::uint32_t stallMs;
    const char* length;  // as the record gives it; none: no outage
  } stalls[] = {{3200, "3.2"}, {3600, "3.6"}, {4500, "4.5"}, {2300, nullptr}};
  std::vector<std::uint8_t> pixels;
  for (const auto& stall : stalls)
    for (std::uint32_t phase = 0; phase < 1000; phase += 100) {
      SCOPED_TRACE(testing::Message() << "a stall of " << stall.stallMs << " ms, watched at " << phase
                                      << " ms into each second");
      // Each run on a stretch of the clock of its own.
      const std::uint32_t start = clockMs + 1000;
      const std::uint32_t stopped = start + 4000, restarted = stopped + stall.stallMs;
      FakeHost host;
      FaultWatch watch(host);
      std::map<std::uint64_t, std::uint32_t> times;  // the frames that came
      const auto reading = [&] {
        return FaultWatch::CameraReading{
            .capturing = true, .measuringZones = 1, .frames = times.size(), .frameTime = FrameTimes(times)};
      };
      bool wasLost = false;
      for (std::uint32_t t = start; t <= restarted + 5000; ++t) {
        clockMs = t;
        host.now = 1000000 + t;  // the experiment clock's t
        if (t == stopped + 1) {
          ASSERT_TRUE(lab.SetFault("camera1", Sim::LabFault::kStopped));
        }
        if (t == restarted) {
          ASSERT_TRUE(lab.SetFault("camera1", Sim::LabFault::kNone));
        }
        if ((t - start) % 50 == 0) {
          int width = 0, height = 0;
          const OS::StandInCamera::Fill fill = feed->FillNextFrame(pixels, width, height);
          ASSERT_NE(fill, OS::StandInCamera::Fill::kLost);
          if (fill == OS::StandInCamera::Fill::kFrame) times[times.size() + 1] = t;
        }
        if ((t - start) % 1000 == phase) {
          watch.WatchCamera(0, reading(), false);
          wasLost = wasLost || watch.IsLost({kCameraSource, 0});
        }
      }
      // Frame n came at 50 (n - 1) ms from the start: the 81st the last before
      // the stall, the 82nd the first after it.
      ASSERT_EQ(times.at(81), stopped);
      ASSERT_EQ(times.at(82), restarted);
      if (stall.length == nullptr) {
        EXPECT_TRUE(host.actions.empty()) << ::testing::PrintToString(host.actions);
        EXPECT_FALSE(wasLost);
      } else {
        EXPECT_EQ(host.actions, (std::vector<std::string>{lost, back + " " + stall.length}));
        EXPECT_EQ(host.stamps, (std::vector<std::uint32_t>{stopped, restarted}));
      }
      EXPECT_FALSE(watch.IsLost({kCameraSource, 0}));
      EXPECT_TRUE(host.open.empty()) << "nothing left to answer";
      EXPECT_LE(host.told.size(), 1u);
    }
}

}  // namespace
}  // namespace ORV
