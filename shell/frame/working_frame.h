#pragma once
// The main frame at work: everything the frame makes once the search for
// the instruments has ended, on what the search found.
//
// Make plans the panes from the product type, the devices that answered
// and the cameras detected, and makes them; the constructor then makes the
// status bar, chooses the sampling (synchronised or not, its frequency),
// starts the device workers, the hot-plug handling and the inactivity
// monitor, lays the panes out as the last run left them, starts the
// timers, the function keys and the synchronised sampling, makes the
// ribbon's and the status bar's commands with the time window over the
// trace views, and starts the short start-up chain (150 ms later: panes out
// of auto-hide, pane layout). It is complete when it is there: the window
// holds it from the search's end to its own end, and has none before.
//
// The window (as FrameWindow, frame_window.h) and its services are handed
// in and outlive it:
// the panes dock in the window, the status bar sits in it, the commands
// are on its router and the instruments' messages and timers come to it.
// StopForTheClose and SaveLayoutAndSettings are the window's close after
// the questions; the destructor stops what it started (the hot-plug
// handling, the sampling before the device workers) and takes its panes
// and status bar out of the window. GUI thread.
#include <QByteArray>
#include <QObject>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/message_window.h"
#include "shell/frame/frame_services.h"

class QStatusBar;

namespace ORV {
class FrameWindow;
class CORVStatusbar;
class CORVRibbonProgressBar;
class CORVRibbonHeatControllerBar;
class CNavigationControllerBar;
class DeviceMessageHandler;
class FaultWatch;
class FrameCollection;
class FrameCommands;
class FrameTimeWindow;
class IdleMonitor;
struct WatchedSource;
namespace UI {
class DockingPane;
class PaneManager;
class RibbonStatusBar;
}  // namespace UI

// What the search for the instruments found: the devices that loaded (a
// mask of device kinds) and the cameras.
struct SearchFindings {
  std::uint32_t loaded = 0;
  CameraDetection cameras;
};

class WorkingFrame {
 public:
  // The working half of `window` on `services` (both outlive it), made
  // complete; null when a pane could not be made (logged), and then nothing
  // was started.
  static std::unique_ptr<WorkingFrame> Make(FrameWindow& window, MainFrameServices& services,
                                            const SearchFindings& found);
  ~WorkingFrame();
  WorkingFrame(const WorkingFrame&) = delete;
  WorkingFrame& operator=(const WorkingFrame&) = delete;

  FrameWindow& Window() const { return window_; }

  // What the search decided.
  std::int32_t ProductType() const { return plan_.productType; }
  int CameraCount() const { return plan_.cameraCount; }
  int CameraKind() const { return plan_.cameraKind; }
  bool MultipleCameras() const { return plan_.multipleCameras; }
  const std::vector<std::string>& CameraCaptions() const { return plan_.captions; }
  const std::vector<std::string>& CameraDeviceNames() const { return plan_.deviceNames; }
  std::int32_t FrequencyIndex() const { return frequencyIndex_; }
  bool Synchronised() const { return synchronised_; }
  bool FlowPresent() const { return flowPresent_; }
  // Video is recorded when the setting (the ribbon's Record Video) is on and
  // there are cameras.
  bool RecordVideo() const;
  bool StartupChainDone() const { return startupChainDone_; }

  // What it made.
  UI::PaneManager& Panes() { return *panes_; }
  // The pane of a kind (and index); null when it was not made.
  UI::DockingPane* PaneOf(PaneKind kind, int index = 0) const;
  // The camera windows that were made (none is null).
  const std::vector<CameraWindow*>& CameraWindows() const { return cameraWindows_; }
  int CurrentCamera() const { return currentCamera_; }
  CORVStatusbar* StatusBar() const { return statusBar_; }
  CNavigationControllerBar* NavigationBar() const { return navigation_; }
  CORVRibbonProgressBar* SequencerProgress() const { return sequencerProgress_; }
  CORVRibbonHeatControllerBar* HeatControllerBar() const { return heatBar_; }
  FrameCommands& Commands() const { return *commands_; }
  FrameCollection& Collection() const { return *collection_; }
  FrameTimeWindow& TimeWindow() const { return *timeWindow_; }
  // What tells the user of a lost instrument, camera or backup and records
  // when each was missing.
  FaultWatch& Faults() const { return *faults_; }

  // Binds the camera pane to camera window `index`, shown as `caption` (the
  // window's own caption when empty); false when there is no camera pane or
  // no such window, or the pane refused it. The camera the commands act on
  // follows it.
  bool AttachCameraPane(int index, const std::string& caption = {});
  // Binds the camera pane to camera window `index` and starts (or stops)
  // its camera as the pane's Capture command does; nothing when the pane
  // refused the window.
  void ConnectCamera(int index, const std::string& caption);
  // The cameras' analysis prepared again (a video file started playing):
  // every camera window takes the analysis switches, and the panes are laid
  // out for what now plays.
  void PrepareCameras();
  // Every video pane shows its frame at `seconds`.
  void ShowVideoAt(double seconds);
  // Moves the shown time window to a position (the navigation bar).
  void NavigateTo(std::int32_t position);

  // Which panes are shown (live work or review of a file) and, with `reset`
  // or `force`, each docked at its home side.
  void UpdatePaneLayout(bool reset, bool force);
  void UnhideDockingPanes();
  // "Show Analysis Window" (the camera windows; the video panes in review)
  // and "Reset window layout".
  void OnViewCamera();
  void OnResetLayout();
  // The function-key buttons of the ribbon and the status bar name their
  // markers.
  void UpdateMarkerButtons();
  void FillVideoQualityCombo();
  // The camera windows docked in the bottom row, given equal widths.
  void ShareCameraRowEvenly();
  // The window's height changed: the fixed panes get the height they ask
  // for again, once the events of the change are handled.
  void HeightChanged();

  // Blocks until a reload of the devices that a device's arrival started
  // has ended: it writes the ports it found into the configuration, which
  // is saved only after. At once when none runs.
  void WaitForDeviceReload();
  // The close after its questions, in its order: everything started is
  // stopped; then the layout and the settings are saved unless a settings
  // archive was imported.
  void StopForTheClose();
  void SaveLayoutAndSettings();
  // Stores the layout the next start shows, as the close would store it
  // (during a review the live panes'), and leaves the window as it is: a
  // settings export takes it.
  void StoreLayout();

 private:
  class DevicePanesOfFrame;
  class FaultsOfFrame;

  // The product type, the cameras and the flow source from what the search
  // found.
  struct Plan {
    std::int32_t productType = kPressureChamber;
    int cameraCount = 0;
    int cameraKind = 0;
    bool multipleCameras = false;
    std::vector<std::string> captions;
    std::vector<std::string> deviceNames;
    bool flowFromMulti = false;
  };
  using PaneList = std::vector<std::pair<PanePlan, UI::DockingPane*>>;

  WorkingFrame(FrameWindow& window, MainFrameServices& services, Plan plan, std::unique_ptr<UI::PaneManager> panes,
               PaneList paneList, std::vector<CameraWindow*> cameraWindows, bool deviceNotifications);
  static Plan PlanFrom(FrameWindow& window, MainFrameServices& services, const SearchFindings& found);
  // The panes of the plan, made in the window; false when one could not
  // be made.
  static bool CreatePanes(MainFrameServices& services, const Plan& plan, UI::PaneManager& panes, PaneList& made,
                          std::vector<CameraWindow*>& cameraWindows);

  // The steps of the construction, in its order.
  void CreateStatusBar();
  void StartInstruments();
  void StartWorkers();
  void SetMessageHandlers();
  void RestoreLayout();
  void FillCombos();
  void PassCameraSettings();
  void StartTimers();
  void CreateCommands();
  void CreateCollectionCommands();
  void RunStartupChain();

  SamplerSettings CurrentSamplerSettings() const;
  // The settings a collection samples with: the synchronisation as the
  // configuration has it now.
  SamplerSettings CollectionSamplerSettings() const;
  bool InReview() const;

  // UpdatePaneLayout for live work (`review` false) or the review of a file,
  // whatever the experiment is.
  void LayOutPanes(bool reset, bool force, bool review);
  // The steps of that layout, in its order, for a review (`review`) or live
  // work; with `dockAtHome` each pane is docked at its home side. The
  // status bar's sequencer progress or navigation bar and the camera
  // button's text; the video panes (shown in a review with analysis records
  // of their camera); the camera windows (hidden in a review, their widths
  // kept for its end, a playing first window shown); the microscope,
  // heater, camera and instrument panes (shown in live work when their
  // device is there).
  void ShowBarsFor(bool review);
  void LayOutVideoPanes(bool review, bool dockAtHome);
  void LayOutCameraWindows(bool review, bool dockAtHome);
  void LayOutInstrumentPanes(bool review, bool dockAtHome);
  void DockAndUnhide(UI::DockingPane& pane, std::uint32_t side, bool dock);
  void ShowOrHide(UI::DockingPane* pane, bool show);
  void FitFixedPanes();

  OS::LRESULT OnNewSample(OS::WPARAM kind, OS::LPARAM ticket);
  OS::LRESULT OnTimer(OS::WPARAM id);
  OS::LRESULT OnDeviceChange(OS::WPARAM event);
  OS::LRESULT OnDeviceFailed(OS::WPARAM kind, OS::LPARAM index);
  OS::LRESULT OnHotKey(OS::WPARAM id);
  // Every second (and at once when a device arrives, `restartNow`): reads
  // each camera window for the fault watch, which says when a camera that
  // went away is to be started again.
  void WatchCameras(bool restartNow);
  void OnSourceChanged(const WatchedSource& source, bool lost);

  FrameWindow& window_;
  MainFrameServices& services_;
  const Plan plan_;
  std::unique_ptr<UI::PaneManager> panes_;
  const PaneList paneList_;
  const std::vector<CameraWindow*> cameraWindows_;
  int currentCamera_ = 0;
  // The status bar, in its holder at the window's foot.
  QStatusBar* statusHolder_ = nullptr;
  CORVStatusbar* statusBar_ = nullptr;
  CNavigationControllerBar* navigation_ = nullptr;
  CORVRibbonProgressBar* sequencerProgress_ = nullptr;
  CORVRibbonHeatControllerBar* heatBar_ = nullptr;
  // The camera button's texts in live work and in a review; the status
  // bar's start button's text and tip (strings 233, 234, 220, 222).
  std::array<std::string, 4> texts_;

  bool synchronised_ = false;
  std::int32_t frequencyIndex_ = 2;
  bool flowPresent_ = false;
  bool deviceNotifications_ = false;
  bool stopped_ = false;
  std::shared_ptr<SampleInbox> inbox_;
  std::unique_ptr<DevicePanesOfFrame> devicePanes_;
  std::unique_ptr<DeviceMessageHandler> deviceMessages_;
  std::unique_ptr<IdleMonitor> idleMonitor_;
  std::unique_ptr<FaultsOfFrame> faultHost_;
  std::unique_ptr<FaultWatch> faults_;
  std::unique_ptr<FrameCollection> collection_;
  std::unique_ptr<FrameTimeWindow> timeWindow_;
  std::unique_ptr<FrameCommands> commands_;

  bool startupChainDone_ = false;
  bool fitPending_ = false;
  // The camera windows' widths when a review hid them; they get them back
  // when the review ends, whatever the video panes did to the dock area.
  std::vector<int> liveCameraWidths_;
  bool reviewLaidOut_ = false;
  // A settings archive was imported from the ribbon: the close keeps the
  // running configuration from overwriting it.
  bool settingsImported_ = false;
  // What the delayed steps (the start-up chain, the fit after a resize) run
  // in: they are dropped when this goes.
  QObject delayedSteps_;
};

}  // namespace ORV
