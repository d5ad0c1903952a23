#include "shell/frame/program_frame.h"

#include <QWidget>
#include <algorithm>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/zone_data_queue.h"
#include "core/storage/relative_time.h"
#include "instruments/interface_manager.h"
#include "instruments/sampling_workers.h"
#include "instruments/ui/flow_pane.h"
#include "instruments/ui/heater_pane.h"
#include "instruments/ui/microscope_pane.h"
#include "instruments/ui/multi_myograph_pane.h"
#include "instruments/ui/multi_myograph_pane_logic.h"
#include "instruments/ui/myograph_pane.h"
#include "instruments/ui/pane_context.h"
#include "platform/os/device_monitor.h"
#include "platform/os/registry_store.h"
#include "platform/os/stand_in_devices.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/string_table.h"
#include "platform/ui/workspace_store.h"
#include "shell/app/file_commands.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_cameras.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/frame_sequencer.h"
#include "shell/frame/function_keys.h"
#include "shell/glue/trace_glue.h"
#include "shell/glue/ui/document_glue_host.h"
#include "shell/sampler_adapters.h"
#include "video/ui/video_pane.h"

namespace ORV {

namespace {

// The interface manager's devices and the workers that read them.
class ManagerInstruments final : public FrameInstruments {
 public:
  // Flow readings are stamped with the record's experiment clock.
  ManagerInstruments(InterfaceManager& manager, ExperimentData& experiment)
      : manager_(manager), experiment_(experiment), devices_(manager) {}
  // Workers are released when the adapter goes, so none outlives the manager or experiment
  // references they were made with.
  ~ManagerInstruments() override { DeleteWorkers(); }

  void ReloadPorts() override { devices_.ReloadPorts(); }
  std::uint32_t LoadDevices(std::uint32_t mask) override { return manager_.LoadDevices(mask); }
  bool SingleLoaded() override { return manager_.SingleInterface().IsConnected(); }
  bool MultiLoaded() override { return manager_.MultiInterface().IsConnected(); }
  bool HeatControllerLoaded() override { return manager_.HeatControllerDevice().IsConnected(); }
  int MicroscopeCount() override { return manager_.MicroscopeCount(); }
  // A null result, for an index the manager has no microscope at, counts as not connected.
  bool MicroscopeConnected(int index) override {
    Microscope* microscope = manager_.MicroscopeAt(static_cast<std::size_t>(index));
    return microscope != nullptr && microscope->IsConnected();
  }
  bool FlowFromMulti() override { return manager_.InternalFlowMeterInUse(); }
  SamplerDevices* Devices() override { return &devices_; }
  // Zero stands for no multi interface, whatever its model code would be.
  std::uint32_t InterfaceTypeCode() override { return MultiLoaded() ? manager_.MultiModelCode() : 0; }

  // Starts a worker for each loaded device and returns whether any flow source exists. That is
  // true for the multi interface's internal meter even though no flow worker is made for it. A
  // periodStep below 1 leaves the single, flow and heater workers at their own period, while
  // microscopes fall back to a factor of 3. The multi worker never gets a period factor. The
  // single and multi workers share holder_, which the sampler also reads.
  bool StartWorkers(const WorkerListeners& listeners) override {
    const int step = listeners.periodStep;
    if (SingleLoaded()) {
      single_ = std::make_unique<CInterfaceSampleThread>(manager_);
      if (step >= 1) single_->SetPeriodFactor(step);
      single_->AddListener(listeners.frame);
      single_->SetFailureTarget(listeners.failureTarget);
      single_->SetHolder(holder_);
      single_->Start();
    }
    if (MultiLoaded()) {
      multi_ = std::make_unique<CMultiInterfaceSampleThread>(manager_);
      multi_->AddListener(listeners.frame);
      multi_->SetFailureTarget(listeners.failureTarget);
      multi_->SetHolder(holder_);
      multi_->Start();
    }
    const bool flowMeter = manager_.FlowMeterInUse().IsConnected();
    const bool flowPresent = FlowFromMulti() || flowMeter;
    if (flowMeter) {
      flow_ = std::make_shared<CFlowSampleThread>(
          manager_, [&experiment = experiment_] { return experiment.ExperimentClock().Now(); });
      if (step >= 1) flow_->SetPeriodFactor(step);
      flow_->AddListener(listeners.frame);
      flow_->SetFailureTarget(listeners.failureTarget);
      // Unlike the other workers, the flow worker is held in a shared_ptr and is handed that
      // pointer as it starts.
      flow_->Start(flow_);
    }
    // The microscope count is capped by the listener slots: with 3 microscopes and 2 slots, only
    // microscopes 0 and 1 get workers.
    for (int m = 0; m < MicroscopeCount() && m < static_cast<int>(listeners.microscopes.size()); ++m) {
      auto worker = std::make_unique<CMicroscopeThread>(m, manager_);
      worker->SetPeriodFactor(step >= 1 ? step : 3);
      if (listeners.microscopes[m]) worker->AddListener(listeners.microscopes[m]);
      // The frame hands the readings to the sampling, which records them.
      if (listeners.frame) worker->AddListener(listeners.frame);
      worker->SetFailureTarget(listeners.failureTarget);
      // With the pressure chamber the pressure interface measures the
      // temperature.
      if (listeners.productType == kPressureChamber && (SingleLoaded() || MultiLoaded()))
        worker->SetReadTemperature(false);
      worker->Start();
      microscopes_.push_back(std::move(worker));
    }
    // The heater worker is skipped when neither listener is present, as nothing would receive its
    // readings.
    if (HeatControllerLoaded() && (listeners.heater || listeners.heatBar)) {
      heater_ = std::make_unique<CHeatControllerThread>(manager_);
      if (step >= 1) heater_->SetPeriodFactor(step);
      for (const auto& listener : {listeners.heater, listeners.heatBar})
        if (listener) heater_->AddListener(listener);
      heater_->SetFailureTarget(listeners.failureTarget);
      heater_->Start();
    }
    return flowPresent;
  }

  // This and StopMulti both stop the same multi worker.
  void StopMultiTimer() override {
    if (multi_) multi_->Stop();
  }
  void StopFlow() override {
    if (flow_) flow_->Stop();
  }
  void StopSingle() override {
    if (single_) single_->Stop();
  }
  void StopMulti() override {
    if (multi_) multi_->Stop();
  }
  void StopMicroscopes() override {
    for (auto& worker : microscopes_) worker->Stop();
  }
  // Only the flow worker is stopped before it is released; the others are released directly. The
  // heater goes last.
  void DeleteWorkers() override {
    StopFlow();
    flow_.reset();
    multi_.reset();
    single_.reset();
    microscopes_.clear();
    heater_.reset();
  }

  // ProgramServices hands this same holder to the sampler, so the sampler and the interface
  // workers share one object.
  const std::shared_ptr<PressureHolder>& Holder() const { return holder_; }

 private:
  InterfaceManager& manager_;
  ExperimentData& experiment_;
  InterfaceManagerDevices devices_;
  std::shared_ptr<PressureHolder> holder_ = std::make_shared<PressureHolder>();
  std::unique_ptr<CInterfaceSampleThread> single_;
  std::unique_ptr<CMultiInterfaceSampleThread> multi_;
  std::shared_ptr<CFlowSampleThread> flow_;
  std::vector<std::unique_ptr<CMicroscopeThread>> microscopes_;
  std::unique_ptr<CHeatControllerThread> heater_;
};

// The multi interface's own clock, as its pane reads it, for the status
// bar's instrument time (shown by the frame's clock timer).
class FrameInstrumentClock final : public DeviceClockDisplay {
 public:
  explicit FrameInstrumentClock(CMainFrame& frame) : frame_(frame) {}
  // Losing the clock blanks the status bar's instrument time once. Later clock readings are
  // ignored until it becomes available again.
  void SetDeviceClockAvailable(bool available) override {
    available_ = available;
    if (!available) Show(false, 0, 0, 0);
  }
  void SetDeviceClock(int hours, int minutes, int seconds) override {
    if (available_) Show(true, hours, minutes, seconds);
  }

 private:
  // Does nothing while the frame has no collection.
  void Show(bool shown, int hours, int minutes, int seconds) {
    if (FrameCollection* collection = frame_.Collection())
      collection->SetInstrumentTime(shown, hours, minutes, seconds);
  }

  CMainFrame& frame_;
  bool available_ = false;
};

// The instrument panes and the sequencer pane of instruments/ui, and the
// camera windows and camera pane of video/ui.
class ProgramPanes final : public FramePanes {
 public:
  ProgramPanes(CMainFrame& frame, Configuration& configuration, ExperimentData& experiment, InterfaceManager& manager,
               ProgramSequencer& sequencer, std::shared_ptr<ZoneDataHolderQueue> zoneQueue,
               const Com::ControlFactory& controls)
      : configuration_(configuration),
        experiment_(experiment),
        manager_(manager),
        sequencer_(sequencer),
        cameras_(frame, configuration, experiment, zoneQueue, controls),
        instrumentClock_(frame) {}

  // Makes the pane for plan.kind. CameraWindow plans return null because those windows are made
  // through CreateCameraWindow instead. The context is rebuilt on each call from the same
  // references.
  UI::DockingPane* CreatePane(UI::PaneManager& panes, const UI::PaneLayout& layout, const PanePlan& plan,
                              bool multipleCameras) override {
    const InstrumentPaneContext context{experiment_, configuration_, &manager_, nullptr, &instrumentClock_};
    switch (plan.kind) {
      case PaneKind::Flow:
        return panes.Create<CFlowPane>(layout, context, layout.caption);
      case PaneKind::Single:
        return panes.Create<CMyographWnd>(layout, context, manager_.SingleInterface(), layout.caption);
      case PaneKind::Heater:
        return panes.Create<CHeaterPane>(layout, context, manager_.HeatControllerDevice(), layout.caption);
      case PaneKind::Microscope: {
        CMicroscopePane::Options options;
        options.index = plan.index;
        options.showCameraChoice = multipleCameras;
        // Labels are copied out under the experiment's Read. A plan index past the labels, such as
        // index 2 with two labels, leaves the option's camera name unset.
        std::vector<std::string> names = experiment_.Read([](const ExperimentContents& c) { return c.cameraLabels; });
        if (plan.index < static_cast<int>(names.size())) options.cameraName = names[plan.index];
        return panes.Create<CMicroscopePane>(layout, context, manager_.MicroscopeAt(plan.index), options,
                                             layout.caption);
      }
      case PaneKind::CameraPane:
        return cameras_.CreatePane(panes, layout, multipleCameras);
      case PaneKind::Video:
        return panes.Create<Video::CVideoPane>(layout, experiment_, configuration_, plan.index);
      case PaneKind::Multi:
        return panes.Create<CMyographMultiWnd>(layout, context, manager_.MultiInterface(), layout.caption);
      case PaneKind::Sequencer:
        return sequencer_.CreatePane(panes, layout, context);
      case PaneKind::CameraWindow:
        break;
    }
    return nullptr;
  }

  CameraWindow* CreateCameraWindow(UI::PaneManager& panes, const UI::PaneLayout& layout,
                                   const CameraWindowInfo& info) override {
    CameraWindow* window = cameras_.CreateWindow(panes, layout, info);
    // Only the first camera window goes to the sequencer. It receives null if that window is not a
    // FrameCameraWnd.
    if (info.index == 0) sequencer_.SetCameraWindow(dynamic_cast<FrameCameraWnd*>(window));
    return window;
  }
  bool AttachCameraPane(UI::DockingPane&, CameraWindow& window, const std::string& caption, int index) override {
    return cameras_.AttachPane(window, caption, index);
  }
  void ConnectCameraPane(UI::DockingPane&) override { cameras_.ConnectPane(); }

  // The static casts depend on plan.kind matching the pane CreatePane made for the same plan.
  // Other kinds have no inbox.
  std::shared_ptr<SampleInbox> InboxOf(UI::DockingPane& pane, const PanePlan& plan) override {
    if (plan.kind == PaneKind::Microscope) return static_cast<CMicroscopePane&>(pane).Inbox();
    if (plan.kind == PaneKind::Heater) return static_cast<CHeaterPane&>(pane).Inbox();
    return nullptr;
  }

  // Non-video panes, and video panes with nothing loaded, are left alone.
  void ShowVideoAt(UI::DockingPane& pane, double seconds) override {
    auto* video = dynamic_cast<Video::CVideoPane*>(&pane);
    if (video && video->Images().VideoLoaded()) video->Images().ShowFrameAtTime(seconds);
  }

 private:
  Configuration& configuration_;
  ExperimentData& experiment_;
  InterfaceManager& manager_;
  ProgramSequencer& sequencer_;
  FrameCameras cameras_;
  FrameInstrumentClock instrumentClock_;
};

// The synchronised sampler over the experiment record.
class ExperimentSampling final : public FrameSampling {
 public:
  // sink_ is declared before sampler_, so it is fully built when the sampler is given it.
  ExperimentSampling(ExperimentData& experiment, std::shared_ptr<PressureHolder> holder,
                     std::shared_ptr<ZoneDataHolderQueue> zoneQueue)
      : sink_(experiment), sampler_(sink_, std::move(holder), std::move(zoneQueue)) {}
  bool Restart(const SamplerSettings& settings) override { return sampler_.Restart(settings); }
  void Stop() override { sampler_.Stop(); }
  bool ResetForCollection(const SamplerSettings& settings) override { return sampler_.ResetForCollection(settings); }
  bool IsRunning() const override { return sampler_.IsRunning(); }
  void OnNewSample(std::uint32_t kind, const SampleRecord* record) override { sampler_.OnNewSample(kind, record); }
  void SetSourceLost(std::uint32_t kind, int index, bool lost) override { sampler_.SetSourceLost(kind, index, lost); }

 private:
  ExperimentSamplerSink sink_;
  SyncSampler sampler_;
};

// Hot-plug through udev, and F1 .. F12 as application-wide and, where the
// display server allows it, system-wide keys.
class ProgramSystem final : public FrameSystem {
 public:
  // The function keys are pressed in `window`.
  ProgramSystem(QWidget& window, OS::StandInDevices* standIns) : window_(window), standIns_(standIns) {}

  // The machine's devices through udev, and those of the stand-in devices
  // (the simulated lab's, when the program runs on it) through their own
  // events.
  bool RegisterDeviceNotifications(std::shared_ptr<OS::MessageTarget> frame) override {
    // Earlier monitors are dropped first, so registering again does not leave two monitors on one
    // source.
    monitors_.clear();
    std::unique_ptr<OS::DeviceEventSource> sources[] = {OS::MakeUdevDeviceEventSource(),
                                                        standIns_ ? standIns_->DeviceEvents() : nullptr};
    for (std::unique_ptr<OS::DeviceEventSource>& source : sources) {
      if (!source) continue;
      auto monitor = std::make_unique<OS::DeviceMonitor>(std::move(source), frame,
                                                         [](const std::string& text) { LogError(text); });
      if (monitor->Start()) monitors_.push_back(std::move(monitor));
    }
    return !monitors_.empty();
  }
  void UnregisterDeviceNotifications() override { monitors_.clear(); }

  // Each id is paired with one key index; StartTimers registers IDHOT_F1 + k for k.
  bool RegisterHotKey(std::shared_ptr<OS::MessageTarget> frame, int id, int functionKey) override {
    return keys_.Register(&window_, std::move(frame), id, functionKey);
  }
  void UnregisterHotKey(int id) override { keys_.Unregister(id); }

 private:
  QWidget& window_;
  OS::StandInDevices* standIns_;
  std::vector<std::unique_ptr<OS::DeviceMonitor>> monitors_;
  FunctionKeys keys_;
};

class ProgramHost final : public FrameHost {
 public:
  ProgramHost(CMainFrame& frame, Configuration& configuration, ProgramSequencer& sequencer, ProgramFrameOptions options)
      : frame_(frame), configuration_(configuration), sequencer_(sequencer), options_(std::move(options)) {}

  // The close's and a new collection's save are the file commands' save,
  // as File > Save is.
  bool SaveExperiment() override { return frame_.FileCommands().SaveExperiment(); }
  // Without a check callback this reports that no check ran.
  bool CheckForUpdatesAtStartup() override { return options_.checkForUpdates && options_.checkForUpdates(); }
  bool SequenceChanged() override { return sequencer_.SequenceChanged(); }
  bool SaveSequence() override { return sequencer_.SaveSequence(); }
  // Written to the store the configuration was read from.
  void SaveConfiguration() override { configuration_.Save(); }
  // The layout kept in the same store as the settings.
  UI::KeptLayout ReadWorkspaceState() override { return UI::WorkspaceStore(Store()).ReadState(); }
  void SaveWorkspaceState(const UI::KeptLayout& layout) override {
    // A failed save is only logged; the close goes on.
    if (!UI::WorkspaceStore(Store()).SaveState(layout)) LogError("The window layout was not saved");
  }
  void CleanWorkspaceState() override { UI::WorkspaceStore(Store()).CleanState(); }
  // The recent experiments kept in the same store.
  std::vector<std::string> RecentFiles() override { return UI::WorkspaceStore(Store()).RecentFiles(); }
  void AddRecentFile(const std::string& path) override {
    if (!UI::WorkspaceStore(Store()).AddToRecentFileList(path))
      LogError("The experiment " + path + " was not added to the recent files");
  }
  // The return value tells the caller whether a restart was started. With no restart callback it
  // is false and nothing happens.
  bool RestartProgram() override {
    if (!options_.restart) return false;
    options_.restart();
    return true;
  }
  void ShowAbout() override {
    if (options_.about) options_.about();
  }

 private:
  // Each store action makes a short-lived WorkspaceStore over this one store.
  OS::RegistryStore& Store() const { return configuration_.Store(); }

  CMainFrame& frame_;
  Configuration& configuration_;
  ProgramSequencer& sequencer_;
  ProgramFrameOptions options_;
};

// Everything the frame's services are, made before the frame they serve
// (they keep a reference to it, which they use once it is being made).
struct ProgramServices {
  // frame is still under construction here. The two lambdas capture it by reference and only touch
  // it when the glue later calls them.
  ProgramServices(const MainFrameWorld& world, Shell::DocumentTemplates& templates, ProgramFrameOptions options,
                  CMainFrame& frame)
      : glueHost(
            templates,
            [&frame](std::uint32_t id, const std::string& text) {
              // Reports false when the frame has no ribbon yet or the id names no ribbon element.
              UI::RibbonElement* element = frame.Ribbon() ? frame.Ribbon()->FindByID(id) : nullptr;
              if (element) element->SetText(text);
              return element != nullptr;
            },
            [&frame](const std::string& text) {
              UI::MessageBox(&frame, QString::fromStdString(text), UI::ApplicationTitle(),
                             UI::MB_OK | UI::MB_ICONINFORMATION);
            }),
        glue(world.experiment, glueHost, [](std::uint32_t id) { return UI::LoadString(id); }),
        search(options.instrumentSearch),
        instruments(world.instruments, world.experiment),
        sequencer(world.configuration, world.experiment, world.instruments),
        panes(frame, world.configuration, world.experiment, world.instruments, sequencer, zoneQueue, world.controls),
        sampling(world.experiment, instruments.Holder(), zoneQueue),
        system(frame, world.standIns),
        host(frame, world.configuration, sequencer, std::move(options)),
        cameras(CameraBackEnds(world.standIns)) {}

  // The trace views' glue: its ribbon texts go to the frame's ribbon, what
  // it tells the user to a message box over the frame.
  Shell::DocumentGlueHost glueHost;
  // Ribbon texts come from the string table by id.
  Shell::TraceGlue glue;
  // Where the start-up's search for the instruments runs.
  InstrumentSearch::Run search;
  // The camera windows' zone records, drained by the sampler.
  std::shared_ptr<ZoneDataHolderQueue> zoneQueue = std::make_shared<ZoneDataHolderQueue>();
  // Members are built in declaration order. zoneQueue and instruments therefore exist before panes
  // and sampling take the queue and the holder, and sequencer exists before panes and host take
  // it.
  ManagerInstruments instruments;
  ProgramSequencer sequencer;
  ProgramPanes panes;
  ExperimentSampling sampling;
  ProgramSystem system;
  ProgramHost host;
  // The back-ends camera detection opens.
  CameraMaker cameras;
};

// Holds the services in a base made before the frame's own (the frame's
// construction uses them), and destroyed after it.
struct ServicesOfFrame {
  // The frame reference is passed on to services that only store or capture it, since CMainFrame
  // itself is not built yet.
  ServicesOfFrame(const MainFrameWorld& world, Shell::DocumentTemplates& templates, ProgramFrameOptions options,
                  CMainFrame& frame)
      : services(world, templates, std::move(options), frame) {}
  ProgramServices services;
};

// Collects references to the services, so services must outlive the frame that receives them. The
// camera detection lambda holds its own copy of the camera maker. The graphs and instrumentSearch
// fields are set after the main initialiser.
MainFrameServices WiringOf(const MainFrameWorld& world, Shell::DocumentTemplates& templates,
                           ProgramServices& services) {
  MainFrameServices wiring{world.configuration,
                           world.experiment,
                           services.instruments,
                           services.panes,
                           services.sampling,
                           services.system,
                           services.host,
                           services.sequencer,
                           [cameras = services.cameras] { return DetectCameras(kDefaultCameraModel, cameras); },
                           services.glue,
                           templates,
                           world.clock};
  wiring.graphs = &world.controls;
  wiring.instrumentSearch = services.search;
  return wiring;
}

// ServicesOfFrame is listed before CMainFrame, so the services are built first and destroyed only
// after CMainFrame's destructor has run.
class ProgramMainFrame final : private ServicesOfFrame, public CMainFrame {
 public:
  // By the time CMainFrame's initialiser runs, the services base is complete, so WiringOf can read
  // its members.
  ProgramMainFrame(const MainFrameWorld& world, Shell::DocumentTemplates& templates, ProgramFrameOptions options)
      : ServicesOfFrame(world, templates, std::move(options), *this),
        CMainFrame(WiringOf(world, templates, services)) {}
};

}  // namespace

// The caller owns the frame through its CMainFrame base, while the services live inside the same
// object.
std::unique_ptr<CMainFrame> CreateMainFrame(const MainFrameWorld& world, Shell::DocumentTemplates& templates,
                                            ProgramFrameOptions options) {
  return std::make_unique<ProgramMainFrame>(world, templates, std::move(options));
}

}  // namespace ORV
