#pragma once
// What the program does when an instrument, a camera or the running backup
// fails while it runs: the user is told once, in words that name what
// failed, and the news is taken back when the source delivers again before
// it was answered; while a collection records, the record gets an action
// stamped when the source was last heard of (its newest reading or whole
// frame) and another when it delivers again, saying how long it was
// without; and the frame hears of each change, so that the sampling stores
// nothing in the lost one's name and its pane follows.
//
// Headless: the texts, the messages, the record's actions and the clocks
// come through FaultWatchHost. User-interface thread.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ORV {

// Cameras are watched under this kind, beside the instruments' device kinds.
inline constexpr std::uint32_t kCameraSource = 0x1000;

// What can be lost: an instrument (its device kind: 1 single pressure
// interface, 2 flow meter, 8 multi interface, 16 microscope `index`, 32 heat
// controller) or camera `index`.
struct WatchedSource {
  std::uint32_t kind = 0;
  int index = 0;
  auto operator<=>(const WatchedSource&) const = default;
};

class FaultWatchHost {
 public:
  virtual ~FaultWatchHost() = default;
  // The text `id` with its "%s" replaced in turn by `args`.
  virtual std::string Text(std::uint32_t id, std::initializer_list<std::string_view> args = {}) = 0;
  // A message that leaves the program running: nothing waits for its answer.
  virtual void Tell(const std::string& text) = 0;
  // Such a message, that `source` is lost.
  virtual void TellLost(const WatchedSource& source, const std::string& text) = 0;
  // `source` delivers again: its message no longer holds. One not shown yet
  // is never shown; one shown and not answered yet closes.
  virtual void WithdrawLost(const WatchedSource& source) = 0;
  // An action of the record at `time` (ms of the experiment clock).
  virtual void AddAction(std::uint32_t time, const std::string& text) = 0;
  // Whether a collection records, and since when (ms of the experiment
  // clock).
  virtual bool Collecting() = 0;
  virtual std::uint32_t CollectionStart() = 0;
  // The experiment clock's present, ms.
  virtual std::uint32_t Now() = 0;
  virtual std::uint64_t SteadyMs() = 0;
  // The name the user knows camera `index` by.
  virtual std::string CameraName(int index) = 0;
  // The source has just been lost (`lost`), or is back.
  virtual void SourceChanged(const WatchedSource& source, bool lost) = 0;
};

class FaultWatch {
 public:
  explicit FaultWatch(FaultWatchHost& host) : host_(host) {}

  // How a camera failed: it sent nothing whole for a while, or only pictures
  // cut short on the way.
  enum class CameraFault { kNoPicture, kTornPictures };

  // The instrument failed (its worker gave it up). Told once; nothing more
  // until it is back. Its outage began with its newest reading (see
  // Delivered), or now when none came.
  void Lost(const WatchedSource& source);
  // A reading of the instrument came `ageMs` ago (its worker handed it over
  // then): when it was lost, it is back, and was without readings from its
  // last one to this.
  void Delivered(const WatchedSource& source, std::uint32_t ageMs = 0);
  bool IsLost(const WatchedSource& source) const { return lost_.contains(source); }
  // The source's name in the user's words ("Flow meter", "Camera 2").
  std::string NameOf(const WatchedSource& source);

  // The running backup's first failed write, every second (error 0: none):
  // told once for each failure.
  void CheckBackup(int error, const std::string& path);
  // A new running backup starts: its first failure is told, whether or not
  // a check saw it write before.
  void BackupStarted() { backupTold_ = false; }

  // A camera window as the frame reads it at each watch.
  struct CameraReading {
    bool lost = false;       // its camera went away; the window keeps its view for the return
    bool capturing = false;  // a camera's live picture (not a video file played)
    int measuringZones = 0;
    // Counts that only move: whole frames the camera delivered, frames that
    // came torn.
    std::uint64_t frames = 0;
    std::uint64_t torn = 0;
    // When whole frame n (counted as `frames` counts them, from 1) came, ms
    // of the experiment clock; nothing when the window no longer knows.
    std::function<std::optional<std::uint32_t>(std::uint64_t)> frameTime = {};
  };
  // A camera is taken as having stopped when no whole frame comes for this
  // long while its zones are drawn ...
  static constexpr std::uint64_t kCameraSilenceMs = 3000;
  // ... or, for a camera whose frames come slower, for this many times its
  // usual wait between two frames: the median of its last kPaceWaits waits,
  // which a stall now and then does not lengthen.
  static constexpr std::uint64_t kPaceFactor = 3;
  static constexpr std::size_t kPaceWaits = 8;
  // How often a camera that went away is started again until it runs.
  static constexpr std::uint64_t kCameraRetryMs = 3000;
  // One watch of camera `index` (every second, and at once when a device
  // arrives: `restartNow`). A camera that went away is lost; one whose whole
  // frames stop while its zones are drawn, for kCameraSilenceMs or longer
  // than its own pace lets them, is lost too (with torn pictures when torn
  // frames came meanwhile); the silence is counted from its newest whole
  // frame's own time, from its first watch at the earliest; its pace is
  // measured from the times of its frames while its zones are drawn. Only
  // its frames count: a zone that is not measured (cut by the picture's
  // side, too dark, no walls) leaves a gap in its traces and is no fault of
  // the camera. Its outage began with its newest whole frame, and it is
  // back, with the first whole frame that comes again. A silence as long
  // that began and ended between two watches (the frames' times tell it) is
  // recorded as lost and back all the same, with its length, and not told.
  // True when the window is to start its lost camera again now: at once
  // after a device arrived, else every kCameraRetryMs.
  bool WatchCamera(int index, const CameraReading& reading, bool restartNow);

 private:
  // A moment: ms of the experiment clock, for the record's stamps, and of
  // the steady clock, for how long an outage lasted (the experiment clock
  // stands still while a collection is paused and between collections).
  struct Moment {
    std::uint32_t at = 0;
    std::uint64_t steady = 0;
  };
  struct CameraProgress {
    bool watched = false;
    bool measuring = false;  // at the last watch
    std::uint64_t frames = 0;
    // When its newest whole frame (of `frames`) came, taken as the watch saw
    // it: a paused clock's stamps say nothing of when.
    std::optional<Moment> lastFrame;
    std::uint64_t torn = 0;  // the camera's torn frames at its last whole frame
    // Steady ms its silence counts from: its newest whole frame's time, not
    // before its first watch or the last watch that found no zones measured.
    std::uint64_t since = 0;
    std::uint64_t lastRestart = 0;
    // Its latest waits between two whole frames (ms), the oldest
    // overwritten; the first measuredWaits hold one.
    std::array<std::uint32_t, kPaceWaits> waits{};
    std::size_t nextWait = 0;
    std::size_t measuredWaits = 0;
  };
  using FrameTimes = std::function<std::optional<std::uint32_t>(std::uint64_t)>;
  // How many of its newest frames' times a camera window keeps.
  static constexpr std::uint64_t kKeptFrameTimes = 1024;

  Moment Current() { return {host_.Now(), host_.SteadyMs()}; }
  // A time of the experiment clock that has passed, with its steady time.
  Moment MomentOf(std::uint32_t at);
  // The source is lost since `since` (in the record from the collection's
  // start when it began before); a camera with `fault`.
  void LostSince(const WatchedSource& source, Moment since, CameraFault fault);
  // The lost source delivered again at `at`.
  void BackAt(const WatchedSource& source, Moment at);
  // The record's actions (while a collection records): the source named
  // `name` lost since `since` (from the collection's start when it began
  // before), and back at `at` after the time between.
  void RecordLost(const std::string& name, Moment since);
  void RecordBack(const std::string& name, Moment since, Moment at);
  // The silences as long as the camera may stay without whole frames
  // between two of its frames up to `frames` that came since its last watch:
  // each recorded as lost and back.
  void RecordStallsBetweenWatches(const WatchedSource& source, const CameraProgress& progress, std::uint64_t frames,
                                  const FrameTimes& frameTime);
  // How long a camera may stay without whole frames, ms.
  static std::uint64_t SilenceLimit(const CameraProgress& progress);
  // Takes the waits between the camera's frames up to `frames` that came
  // since its last watch (the newest kPaceWaits of them) into its pace.
  static void MeasurePace(CameraProgress& progress, std::uint64_t frames, const FrameTimes& frameTime);

  FaultWatchHost& host_;
  std::map<WatchedSource, Moment> lost_;           // since when
  std::map<WatchedSource, Moment> lastDelivered_;  // each instrument's newest reading
  bool backupTold_ = false;
  std::vector<CameraProgress> cameras_;
};

}  // namespace ORV
