/*
 * Each fake holds a reference to the fixture's one `Log` and appends a short string per call, so a
 * test can compare the whole sequence of frame requests against an expected list. Public fields on
 * the fakes set what they answer (device mask, capture states, save results) and keep what they
 * were handed (listeners, settings, hot keys, progress bar). `MainFrameTest` declares `log` before
 * the fakes, so it is constructed before they bind to it. `Make` passes every service by
 * reference, so values set on the fixture before or after `Make` shape what the frame sees, and
 * the frame must not outlive the fixture.
 */
#pragma once
// Fakes of the main frame's services that record, in order, what the frame
// asks of them, and a fixture that makes a frame on them.
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <string>
#include <vector>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/workspace_store.h"
#include "shell/app/document_templates.h"
#include "shell/frame/main_frame.h"
#include "shell/glue/trace_glue.h"
#include "tests/shell/glue/glue_fakes.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"

namespace ORV::Test {

using Log = std::vector<std::string>;

// A plain docking pane that shows a line of text, in place of a real pane.
class StandInPane : public UI::DockingPane {
 public:
  // `note` is taken by value and moved into the member, so callers may pass a temporary.
  StandInPane(const Configuration& configuration, const QString& objectName, const QString& title, QString note)
      : DockingPane(configuration, objectName, title), note_(std::move(note)) {}

 protected:
  // Paints `note_` centred and word-wrapped across the client rectangle, in the palette's disabled
  // text colour and the panel font.
  void OnPaint(QPainter& painter) override {
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.setFont(PanelFont());
    painter.drawText(Client()->rect(), Qt::AlignCenter | Qt::TextWordWrap, note_);
  }

 private:
  QString note_;
};

// `loaded` is read as a bit mask: bit 1 means single, 8 multi, 32 heat controller, and bit 2 makes
// `StartWorkers` succeed. For example, `loaded = 9` reports single and multi loaded but worker
// start failing.
class FakeInstruments final : public FrameInstruments {
 public:
  explicit FakeInstruments(Log& log) : log_(log) {}
  std::uint32_t loaded = 0;
  int microscopes = 0;
  WorkerListeners listeners;

  void ReloadPorts() override { log_.push_back("ports"); }
  // Logs the requested mask but returns `loaded` whatever was asked, so the test alone decides
  // which devices come up.
  std::uint32_t LoadDevices(std::uint32_t mask) override {
    log_.push_back("load " + std::to_string(mask));
    return loaded;
  }
  bool SingleLoaded() override { return loaded & 1; }
  bool MultiLoaded() override { return loaded & 8; }
  bool HeatControllerLoaded() override { return loaded & 32; }
  int MicroscopeCount() override { return microscopes; }
  bool MicroscopeConnected(int) override { return true; }
  bool FlowFromMulti() override { return false; }
  // Keeps a copy of the listeners so a test can call them later as if a worker fired. The log
  // records only `periodStep`.
  bool StartWorkers(const WorkerListeners& l) override {
    listeners = l;
    log_.push_back("workers step " + std::to_string(l.periodStep));
    return (loaded & 2) != 0;
  }
  void StopMultiTimer() override { log_.push_back("stop multi timer"); }
  void StopFlow() override { log_.push_back("stop flow"); }
  void StopSingle() override { log_.push_back("stop single"); }
  void StopMulti() override { log_.push_back("stop multi"); }
  void StopMicroscopes() override { log_.push_back("stop microscopes"); }
  void DeleteWorkers() override { log_.push_back("delete workers"); }

 private:
  Log& log_;
};

// The object name is "CameraWindow" plus the index. Capture and playback states are fixed at
// construction, while `recording` may be changed by the test at any time.
class FakeCameraWindow final : public StandInPane, public CameraWindow {
 public:
  FakeCameraWindow(const Configuration& c, int index, Log& log, bool capturing, bool playing)
      : StandInPane(c, QString("CameraWindow%1").arg(index), "Image Analysis", "camera"),
        index_(index),
        log_(log),
        capturing_(capturing),
        playing_(playing) {}
  UI::DockingPane& Pane() override { return *this; }
  bool HasControl() const override { return true; }
  void SetMaxZones(int z) override { Note("zones " + std::to_string(z)); }
  // `std::to_string(bool)` yields "1" or "0", so enabling gives an entry such as "camera 0 auto
  // 1".
  void SetAutoThreshold(bool on) override { Note("auto " + std::to_string(on)); }
  void InvertThreshold(bool on) override { Note("invert " + std::to_string(on)); }
  void IgnoreLumen(bool on) override { Note("lumen " + std::to_string(on)); }
  bool IsCapturing() override { return capturing_; }
  bool IsVideoPlaying() override { return playing_; }
  bool IsRecording() override { return recording; }
  void StopCapture() override { Note("stop capture"); }
  bool recording = false;

 private:
  // Prefixes every entry with the window index. For example, index 2 with `SetMaxZones(4)` logs
  // "camera 2 zones 4".
  void Note(const std::string& what) { log_.push_back("camera " + std::to_string(index_) + " " + what); }
  int index_;
  Log& log_;
  bool capturing_, playing_;
};

// `capturing` and `playing` are indexed by camera window index, and a missing entry reads as
// false. With `failKind` set, creating a pane of kind `failing` returns null, so the frame's
// handling of a failed pane can be tested.
class FakePanes final : public FramePanes {
 public:
  FakePanes(const Configuration& c, Log& log) : config_(c), log_(log) {}
  std::vector<bool> capturing, playing;
  bool failKind = false;
  PaneKind failing = PaneKind::Heater;

  UI::DockingPane* CreatePane(UI::PaneManager& panes, const UI::PaneLayout& layout, const PanePlan& plan,
                              bool) override {
    if (failKind && plan.kind == failing) return nullptr;
    // Names each pane "Pane<id>_<index>" from the plan, and the caption comes from the layout.
    return panes.Create<StandInPane>(layout, config_, QString("Pane%1_%2").arg(plan.id).arg(plan.index), layout.caption,
                                     "fake");
  }
  CameraWindow* CreateCameraWindow(UI::PaneManager& panes, const UI::PaneLayout& layout,
                                   const CameraWindowInfo& info) override {
    // A negative index converts to a very large size, so it falls outside both vectors and reads
    // as not capturing and not playing.
    const auto at = static_cast<std::size_t>(info.index);
    return panes.Create<FakeCameraWindow>(layout, config_, info.index, log_, at < capturing.size() && capturing[at],
                                          at < playing.size() && playing[at]);
  }
  // Each binding of the camera pane: window index and caption.
  std::vector<std::pair<int, std::string>> attached;
  bool AttachCameraPane(UI::DockingPane&, CameraWindow&, const std::string& caption, int index) override {
    attached.emplace_back(index, caption);
    return true;
  }
  // No pane gets a sample inbox.
  std::shared_ptr<SampleInbox> InboxOf(UI::DockingPane&, const PanePlan&) override { return nullptr; }
  // Seconds are truncated to whole seconds, so 2.9 logs "<name> at 2".
  void ShowVideoAt(UI::DockingPane& pane, double seconds) override {
    log_.push_back(pane.objectName().toStdString() + " at " + std::to_string(static_cast<int>(seconds)));
  }

 private:
  const Configuration& config_;
  Log& log_;
};

// `settings` holds the last settings given to `Restart`, and each restart logs a start whether or
// not sampling was already running.
class FakeSampling final : public FrameSampling {
 public:
  explicit FakeSampling(Log& log) : log_(log) {}
  SamplerSettings settings;
  bool Restart(const SamplerSettings& s) override {
    settings = s;
    running_ = true;
    log_.push_back("sampling start");
    return true;
  }
  void Stop() override {
    // Only a running sampler logs "sampling stop", so repeated stops add one entry at most.
    if (running_) log_.push_back("sampling stop");
    running_ = false;
  }
  bool IsRunning() const override { return running_; }
  void OnNewSample(std::uint32_t, const SampleRecord*) override {}

 private:
  Log& log_;
  bool running_ = false;
};

// `hotKeys` keeps every (id, key) pair registered, in order. Unregistering logs only for
// `IDHOT_F1`, so one "hot keys off" entry marks the release of the whole set.
class FakeSystem final : public FrameSystem {
 public:
  explicit FakeSystem(Log& log) : log_(log) {}
  std::vector<std::pair<int, int>> hotKeys;
  bool RegisterDeviceNotifications(std::shared_ptr<OS::MessageTarget>) override {
    log_.push_back("hot-plug on");
    return true;
  }
  void UnregisterDeviceNotifications() override { log_.push_back("hot-plug off"); }
  bool RegisterHotKey(std::shared_ptr<OS::MessageTarget>, int id, int key) override {
    hotKeys.emplace_back(id, key);
    return true;
  }
  void UnregisterHotKey(int id) override {
    if (id == IDHOT_F1) log_.push_back("hot keys off");
  }

 private:
  Log& log_;
};

// `saveResult` sets what `SaveExperiment` returns. `sequenceChanged` decides whether the frame is
// told the sequence needs saving.
class FakeHost final : public FrameHost {
 public:
  explicit FakeHost(Log& log) : log_(log) {}
  bool saveResult = true;
  bool sequenceChanged = false;
  bool SaveExperiment() override {
    log_.push_back("save experiment");
    return saveResult;
  }
  bool SequenceChanged() override { return sequenceChanged; }
  bool SaveSequence() override {
    log_.push_back("save sequence");
    return true;
  }
  void SaveConfiguration() override { log_.push_back("save configuration"); }
  // The layout kept between frames, in `workspace` when one is given.
  UI::WorkspaceStore* workspace = nullptr;
  // Without a workspace store, an empty layout is read and saves and cleans are dropped.
  UI::KeptLayout ReadWorkspaceState() override { return workspace ? workspace->ReadState() : UI::KeptLayout{}; }
  void SaveWorkspaceState(const UI::KeptLayout& layout) override {
    if (workspace) workspace->SaveState(layout);
  }
  void CleanWorkspaceState() override {
    if (workspace) workspace->CleanState();
  }
  // Counts the checks and always asks for one.
  bool CheckForUpdatesAtStartup() override {
    ++updateChecks;
    return true;
  }
  // Counts the attempts and returns `restartable`, which is false unless a test sets it.
  bool RestartProgram() override {
    ++restarts;
    return restartable;
  }
  void ShowAbout() override { log_.push_back("about"); }
  int updateChecks = 0;
  int restarts = 0;
  bool restartable = false;

 private:
  Log& log_;
};

// The sequencer: the progress bar it was handed last, and its steps;
// `onTaken` runs when the bar is taken back.
class FakeSequencer final : public FrameSequencer {
 public:
  // Passing null marks the bar as taken back and runs `onTaken` when one is set, so a test can act
  // at the moment the frame releases the bar.
  void SetProgressBar(SequencerProgressBar* bar) override {
    progressBar = bar;
    if (!bar && onTaken) onTaken();
  }
  void OnClockTick() override { ++steps; }
  SequencerProgressBar* progressBar = nullptr;
  int steps = 0;
  std::function<void()> onTaken;
};

// Members are constructed in declaration order: `log` before every fake that binds to it, `config`
// before `panes`, and `experiment` and `glueHost` before `glue`.
struct MainFrameTest : ::testing::Test {
  SandboxedHome home;
  Configuration config;
  // Built on the shared configuration and clock, not on the fixture's `config`.
  ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  Log log;
  FakeInstruments instruments{log};
  FakePanes panes{config, log};
  FakeSampling sampling{log};
  FakeSystem system{log};
  FakeHost host{log};
  FakeSequencer sequencer;
  CameraDetection cameras;
  Shell::DocumentTemplates templates;
  Shell::Test::FakeGlueHost glueHost;
  Shell::TraceGlue glue{experiment, glueHost, Shell::Test::Text};
  // The trace views' graphs; none unless a test gives a factory.
  const Com::ControlFactory* graphs = nullptr;

  // The frame, made complete on the fakes; on `otherGlue` instead of the
  // fixture's glue when given.
  std::unique_ptr<CMainFrame> Make(Shell::TraceGlue* otherGlue = nullptr) {
    // The camera source is a lambda capturing `this`, so each call returns `cameras` as it is at
    // that moment and not as it was when `Make` ran.
    MainFrameServices services{config,
                               experiment,
                               instruments,
                               panes,
                               sampling,
                               system,
                               host,
                               sequencer,
                               [this] { return cameras; },
                               otherGlue ? *otherGlue : glue,
                               templates,
                               ORV::Test::SharedClock()};
    // `graphs` is set after construction because the aggregate initialiser above does not take it.
    // It stays null unless the test assigned a factory first.
    services.graphs = graphs;
    return std::make_unique<CMainFrame>(services);
  }
  // Device names run "cam 0" to "cam <count-1>". A count of zero or less leaves the list empty
  // while still storing that count.
  static CameraDetection Cameras(int kind, int count) {
    CameraDetection d;
    d.cameraKind = kind;
    d.cameraCount = count;
    for (int i = 0; i < count; ++i) d.deviceNames.push_back("cam " + std::to_string(i));
    return d;
  }
};

}  // namespace ORV::Test
