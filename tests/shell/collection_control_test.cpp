// Start, stop and pause of a data collection on a fake host that logs every
// call in order, the status texts of the once-a-second refresh, and the
// marker keys.
#include "shell/collection_control.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ORV {
namespace {

using Log = std::vector<std::string>;

// A CollectionHost that logs each action as a string, in call order, so the tests can compare
// whole sequences. Question texts come back as "#<id>" from Text, so each question is logged and
// answered by its string id. Getters only return the public fields below, which each test sets
// before it builds a CollectionControl.
class FakeHost final : public CollectionHost {
 public:
  // Answers to the questions, by string id (Yes unless set).
  std::map<std::uint32_t, bool> answers;
  // Questions answered with Cancel, by string id.
  std::set<std::uint32_t> cancelled;
  // What AskStop returns; false makes a stop end at its question.
  bool stopAnswer = true;
  bool modified = false;
  bool saveSucceeds = true;
  bool backup = true;
  bool recording = false;
  bool playing = false;
  bool liveTrace = false;
  bool clockRunning = false;
  // Count of detected cameras; with 0, the start logs no recording question even when recording is
  // off.
  int detected = 2;
  // Its size is RecordCameraCount, and IsCapturing reads it by window, so {true, false} makes
  // window 1 the one not capturing.
  std::vector<bool> capturing{true, true};
  std::uint32_t state = kLiveIdle;
  // Value ClockNow returns; the start's "startTick 5000", "notify 5000" and "startTime n 5000" all
  // come from it.
  std::uint32_t clock = 5000;
  std::uint32_t startTick = 0;
  std::uint32_t stopTick = 0;
  Log log;
  // Taken at construction, so it is the test's own thread; RunOnUiThread runs a call directly only
  // there.
  std::thread::id uiThread = std::this_thread::get_id();
  // Thread of each StopRecording call, so the stop test can check that the work behind the wait
  // dialog handed them to the UI thread.
  std::vector<std::thread::id> stopRecordingThreads;

  std::string Text(std::uint32_t id) override { return "#" + std::to_string(id); }
  bool AskYesNo(const std::string& text) override {
    Add("ask " + text);
    // The id is parsed back from the "#" text, e.g. "#232" gives 232; an id not in answers counts
    // as Yes.
    const auto it = answers.find(static_cast<std::uint32_t>(std::stoul(text.substr(1))));
    return it == answers.end() || it->second;
  }
  // Cancel is checked first and logged here; other ids go through AskYesNo, which logs the
  // question itself, so each question is logged once either way.
  SaveAnswer AskSaveChanges(const std::string& text) override {
    if (cancelled.contains(static_cast<std::uint32_t>(std::stoul(text.substr(1))))) {
      Add("ask " + text);
      return SaveAnswer::Cancel;
    }
    return AskYesNo(text) ? SaveAnswer::Yes : SaveAnswer::No;
  }
  bool AskStop(const std::string& text) override {
    Add("askStop " + text);
    return stopAnswer;
  }
  std::uint32_t CollectionState() override { return state; }
  // Logged as a number: a start logs "state 0" and ends in kCollecting, and a stop logs "state 2"
  // and ends in kLiveIdle, since state changes only here.
  void SetCollectionState(std::uint32_t s) override {
    Add("state " + std::to_string(s));
    state = s;
  }
  bool Modified() override { return modified; }
  bool SaveExperiment() override {
    Add("save");
    return saveSucceeds;
  }
  bool BackupEnabled() override { return backup; }
  int RecordCameraCount() override { return static_cast<int>(capturing.size()); }
  std::string RecordCameraName(int camera) override { return "cam" + std::to_string(camera); }
  void SetStartTick(std::uint32_t tick) override {
    Add("startTick " + std::to_string(tick));
    startTick = tick;
  }
  std::uint32_t StartTick() override { return startTick; }
  void SetStopTick(std::uint32_t tick) override {
    Add("stopTick " + std::to_string(tick));
    stopTick = tick;
  }
  void ClearRecord() override { Add("clear"); }
  void StartRunningBackup() override { Add("backup"); }
  void ResetStores() override { Add("resetStores"); }
  void NotifyStarted(std::uint32_t tick) override { Add("notify " + std::to_string(tick)); }
  void AddMarkerNow(const std::string& text, int camera) override {
    Add("marker " + text + " " + std::to_string(camera));
  }
  void ClockStop() override { Add("clockStop"); }
  // ClockStart and ClockPause keep clockRunning in step, because ClockRunning is what tells
  // OnPause whether to pause or resume.
  void ClockStart() override {
    Add("clockStart");
    clockRunning = true;
  }
  void ClockPause() override {
    Add("clockPause");
    clockRunning = false;
  }
  std::uint32_t ClockNow() override { return clock; }
  bool ClockRunning() override { return clockRunning; }
  int DetectedCameraCount() override { return detected; }
  bool VideoRecordingEnabled() override { return recording; }
  void EnableVideoRecording() override {
    Add("enableRecording");
    recording = true;
  }
  bool IsVideoPlaying(int) override { return playing; }
  bool IsCapturing(int window) override { return capturing[window]; }
  void ConnectCamera(int index, const std::string& name) override {
    Add("connect " + std::to_string(index) + " " + name);
  }
  void SetExperimentStartTime(int window, std::uint32_t tick) override {
    Add("startTime " + std::to_string(window) + " " + std::to_string(tick));
  }
  void StartRecording(int window) override { Add("startRecording " + std::to_string(window)); }
  // The id is recorded as well as logged, because the log alone cannot show which thread a call
  // ran on.
  void StopRecording(int window) override {
    Add("stopRecording " + std::to_string(window));
    stopRecordingThreads.push_back(std::this_thread::get_id());
  }
  void ResetSampling() override { Add("resetSampling"); }
  void ClearSheets() override { Add("clearSheets"); }
  void SetDrawNoSaveData(bool on) override { Add(std::string("noSave ") + (on ? "on" : "off")); }
  bool LiveTrace() override { return liveTrace; }
  void SetLiveTrace(bool on) override {
    Add(std::string("live ") + (on ? "on" : "off"));
    liveTrace = on;
  }

  // The task runs on a thread of its own while this thread runs the calls
  // queued for it, as the wait dialog's loop does.
  void RunBehindWaitDialog(std::function<int()> task) override {
    // Logged before the worker starts, so every entry the task adds falls between "wait" and
    // "waitEnd".
    Add("wait");
    // The lock is held whenever done or the queue is read, so a call queued just before the task
    // ends is still seen.
    std::unique_lock lock(mutex_);
    bool done = false;
    std::thread worker([&] {
      task();
      std::lock_guard guard(mutex_);
      done = true;
      wake_.notify_all();
    });
    // Runs until the task is done and the queue is empty, so calls queued right before done is set
    // are not left waiting forever.
    while (!done || !queue_.empty()) {
      wake_.wait(lock, [&] { return done || !queue_.empty(); });
      while (!queue_.empty()) {
        auto call = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while a call runs because the call's wrapper locks mutex_ to set its flag;
        // holding it would deadlock.
        lock.unlock();
        call();
        lock.lock();
      }
    }
    lock.unlock();
    // Joined only after the loop, so "waitEnd" is logged after everything the task did.
    worker.join();
    Add("waitEnd");
  }
  // Off the UI thread it queues a wrapper and blocks until the dialog loop has run it, so the
  // by-reference captures stay alive. Both sides wait on the one wake_, hence notify_all.
  void RunOnUiThread(std::function<void()> call) override {
    if (std::this_thread::get_id() == uiThread) return call();
    std::unique_lock lock(mutex_);
    bool ran = false;
    queue_.push_back([&] {
      call();
      std::lock_guard guard(mutex_);
      ran = true;
      wake_.notify_all();
    });
    wake_.notify_all();
    wake_.wait(lock, [&] { return ran; });
  }

  void SetStartStopButton(const std::string& text, int image) override {
    Add("startButton " + text + " " + std::to_string(image));
  }
  void SetPauseButton(const std::string& text, int image) override {
    Add("pauseButton " + text + " " + std::to_string(image));
  }
  void SetStatusStart(const std::string& text, const std::string& tip) override { Add("status " + text + " " + tip); }
  void MarkElapsedLabel(bool marked, bool now) override {
    Add(std::string("mark ") + (marked ? "on" : "off") + (now ? " now" : ""));
  }
  void Relayout(int delta) override { Add("relayout " + std::to_string(delta)); }

 private:
  // Entries come from the worker thread and from this one, so the log has its own mutex.
  void Add(std::string entry) {
    std::lock_guard guard(logMutex_);
    log.push_back(std::move(entry));
  }
  std::mutex logMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

// Modified data, recording off and window 1 not capturing bring up all three questions. Yes to
// #189 saves, Yes to #232 enables recording, and Yes to #224 connects camera 1 as "cam1". Only
// then do the steps that set time zero follow.
TEST(CollectionStart, RunsEveryStepInOrder) {
  FakeHost host;
  host.modified = true;
  host.capturing = {true, false};
  CollectionControl control(host);
  control.OnStartStop();
  EXPECT_EQ(host.log, (Log{"ask #189", "save", "ask #232", "enableRecording", "ask #224", "connect 1 cam1",
                           // Time zero once every question is answered.
                           "resetSampling", "clockStop", "startTick 5000", "clear", "backup", "state 0", "notify 5000",
                           "clockStart", "startTime 0 5000", "startTime 1 5000", "clearSheets", "startRecording 0",
                           "startRecording 1", "noSave off", "live on", "status #221 #223", "mark on", "relayout 1",
                           "startButton #231 30", "pauseButton #237 29"}));
  EXPECT_EQ(host.state, kCollecting);
}

// Each case lists only the question entries it expects. The last shows that No to each one skips
// its action (no save, no recording, no connect), yet the collection still starts.
TEST(CollectionStart, AsksOnlyWhatApplies) {
  struct Case {
    const char* name;
    bool modified, recording, playing;
    int detected;
    std::vector<bool> capturing;
    std::map<std::uint32_t, bool> answers;
    Log questions;  // the questions and what they led to
  };
  const Case cases[] = {
      {"nothing to ask", false, true, false, 2, {true, true}, {}, {}},
      {"no camera detected", false, false, false, 0, {}, {}, {}},
      {"camera 0 plays a video", false, false, true, 1, {true}, {}, {}},
      {"No to every question still starts",
       true,
       false,
       false,
       1,
       {false},
       {{189, false}, {232, false}, {224, false}},
       {"ask #189", "ask #232", "ask #224"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.modified = c.modified;
    host.recording = c.recording;
    host.playing = c.playing;
    host.detected = c.detected;
    host.capturing = c.capturing;
    host.answers = c.answers;
    CollectionControl control(host);
    EXPECT_TRUE(control.Start());
    Log questions;
    // rfind(x, 0) == 0 means "starts with"; the filter keeps each question and what it led to.
    for (const std::string& entry : host.log) {
      if (entry.rfind("ask", 0) == 0 || entry == "save" || entry == "enableRecording" || entry.rfind("connect", 0) == 0)
        questions.push_back(entry);
    }
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(host.state, kCollecting);
  }
}

// The default Yes to #189 leads to a failed save, so Start returns false after "save" and touches
// nothing else; the state stays kLiveIdle.
TEST(CollectionStart, AFailedSaveAfterYesKeepsTheDataAndDoesNotStart) {
  FakeHost host;
  host.modified = true;
  host.saveSucceeds = false;
  CollectionControl control(host);
  EXPECT_FALSE(control.Start());
  EXPECT_EQ(host.log, (Log{"ask #189", "save"}));
  EXPECT_EQ(host.state, kLiveIdle);
}

// Cancel on #189 ends the start at the question: no save, and no later question.
TEST(CollectionStart, CancelOnTheSaveQuestionStartsNothing) {
  FakeHost host;
  host.modified = true;
  host.cancelled = {189};
  CollectionControl control(host);
  EXPECT_FALSE(control.Start());
  EXPECT_EQ(host.log, (Log{"ask #189"})) << "nothing saved, cleared or started";
  EXPECT_EQ(host.state, kLiveIdle);
}

// With the backup off, "backup" is never logged; with live trace already on, "live on" is not
// logged again.
TEST(CollectionStart, WithoutRunningBackupStartsNone) {
  FakeHost host;
  host.backup = false;
  host.liveTrace = true;
  CollectionControl control(host);
  EXPECT_TRUE(control.Start());
  EXPECT_EQ(host.state, kCollecting) << "the collection runs without the backup";
  for (const std::string& entry : host.log) {
    EXPECT_NE(entry, "backup");
    EXPECT_NE(entry, "live on");
  }
}

// No to #249 leaves only the question in the log and the state unchanged.
TEST(CollectionStop, NoLeavesEverythingAsItWas) {
  FakeHost host;
  host.state = kCollecting;
  host.stopAnswer = false;
  CollectionControl control(host);
  control.OnStartStop();
  EXPECT_EQ(host.log, (Log{"askStop #249"}));
  EXPECT_EQ(host.state, kCollecting);
}

// The clock runs on after the stop, also after a stop of a paused
// collection (resumed once nothing records any more), so that what is
// marked later carries its own time; the collection ends at its time of the
// stop.
TEST(CollectionStop, StopsBehindTheWaitDialogStopsRecordingOnTheUiThreadAndLeavesTheClockRunning) {
  // Both cases expect the same log, so "clockStart" comes behind the wait dialog whether or not
  // the clock was paused. "stopTick 9000" is the clock at the stop, and "marker #227 -1" marks
  // every camera before the wait.
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    FakeHost host;
    host.state = kCollecting;
    host.liveTrace = true;
    host.clock = 9000;
    host.clockRunning = !paused;
    CollectionControl control(host);
    control.OnStartStop();
    EXPECT_EQ(host.log,
              (Log{"askStop #249", "marker #227 -1", "wait", "stopTick 9000", "state 2", "resetStores",
                   "stopRecording 0", "stopRecording 1", "clockStart", "waitEnd", "status #220 #222", "mark on now",
                   "mark off", "noSave on", "relayout -1", "startButton #137 28", "pauseButton #237 29"}));
    // One StopRecording per window in capturing; both must have run on uiThread, not on the task's
    // thread.
    ASSERT_EQ(host.stopRecordingThreads.size(), 2u);
    for (const std::thread::id& id : host.stopRecordingThreads) EXPECT_EQ(id, host.uiThread);
    EXPECT_EQ(host.state, kLiveIdle);
    EXPECT_TRUE(host.liveTrace);
    EXPECT_TRUE(host.clockRunning);
  }
}

// The first OnPause pauses, since clockRunning is true: marker #236 on camera 0, clockPause, pause
// button image 31. The second resumes with clockStart and button #237 29, without a marker.
TEST(CollectionPause, MarksCameraZeroOnPauseAndNothingOnResume) {
  FakeHost host;
  host.state = kCollecting;
  host.clockRunning = true;
  CollectionControl control(host);
  EXPECT_TRUE(control.PauseEnabled());
  control.OnPause();
  control.OnPause();
  EXPECT_EQ(host.log, (Log{"marker #236 0", "clockPause", "pauseButton #238 31", "clockStart", "pauseButton #237 29"}));
}

// Start/stop is enabled in kLiveIdle and kCollecting, pause only in kCollecting. Afterwards,
// commands in states where they are disabled must log nothing.
TEST(CollectionCommands, EnableRulesAndDoNothingInOtherStates) {
  const struct {
    std::uint32_t state;
    bool startStop, pause;
  } cases[] = {{kLiveIdle, true, false}, {kCollecting, true, true}, {kShowingFile, false, false}};
  for (const auto& c : cases) {
    FakeHost host;
    host.state = c.state;
    CollectionControl control(host);
    EXPECT_EQ(control.StartStopEnabled(), c.startStop) << c.state;
    EXPECT_EQ(control.PauseEnabled(), c.pause) << c.state;
  }
  FakeHost host;
  host.state = kShowingFile;
  CollectionControl control(host);
  control.OnStartStop();
  control.OnPause();
  EXPECT_TRUE(host.log.empty());
  host.state = kLiveIdle;
  control.OnPause();
  EXPECT_TRUE(host.log.empty());
}

// Marker keys work even in kShowingFile, and an empty text still marks, with camera -1 as in the
// stop's marker.
TEST(CollectionMarkers, AKeyMarksEveryCameraWithItsTextEvenEmpty) {
  FakeHost host;
  host.state = kShowingFile;
  CollectionControl control(host);
  control.OnMarkerKey("Drug A");
  control.OnMarkerKey("");
  EXPECT_EQ(host.log, (Log{"marker Drug A -1", "marker  -1"}));
}

// Elapsed time is rounded to whole seconds. 59600 ms gives 60 s, "1:00"; 3599400 ms gives 3599 s,
// "59:59"; 3600000 gives "1:00:00". Under a minute it is bare seconds ("9"). With start 0xFFFFFF9C
// (2^32 - 100) and now 100, the unsigned difference is 200 ms, so "0".
TEST(StatusTexts, ElapsedAndInstrumentTime) {
  const struct {
    std::uint32_t now, start;
    const char* text;
  } cases[] = {{59600, 0, "| 1:00 |"},
               {3599400 + 1000, 1000, "| 59:59 |"},
               {3600000, 0, "| 1:00:00 |"},
               {9000, 0, "| 9 |"},
               {100, 0xFFFFFF9C, "| 0 |"}};  // the tick count wrapped
  for (const auto& c : cases) EXPECT_EQ(ElapsedTimeText(c.now, c.start), c.text) << c.now;
  // The instrument's clock: minutes and seconds in two digits.
  const struct {
    int hours, minutes, seconds;
    const char* text;
  } clocks[] = {
      {12, 57, 9, "12:57:09  |"}, {1, 2, 3, "1:02:03  |"}, {0, 0, 0, "0:00:00  |"}, {23, 59, 59, "23:59:59  |"}};
  for (const auto& c : clocks) EXPECT_EQ(InstrumentTimeText(true, c.hours, c.minutes, c.seconds), c.text) << c.text;
  // With false, the instrument's time is left out entirely: an empty text.
  EXPECT_EQ(InstrumentTimeText(false, 1, 2, 3), "");
}

}  // namespace
}  // namespace ORV
