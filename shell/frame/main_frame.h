#pragma once
// The program's main window: the ribbon, the status bar, the tabbed document
// area of the trace views and every docking pane (camera windows, camera
// pane, instrument panes, video panes, sequencer).
//
// The constructor makes its documents (the trace views and sheets, the
// experiment file commands on them), the document area, the ribbon and a
// status bar that says the instruments are being looked for, gives the
// window the place kept from the last run, and starts the search for the
// instruments and cameras (InstrumentSearch), which waits seconds on the
// devices' answers: on a thread of its own as the program makes the frame,
// so that the window shows and answers meanwhile, or at once (the services'
// default, which tests use). Once the search is over the frame makes its
// working half (WorkingFrame, working_frame.h) on the user-interface
// thread: the panes of the product type and of the devices that answered,
// the status bar, the device workers and the synchronised sampling, the
// timers and the function keys, the layout the last run left, the ribbon's
// commands (none can be used before) and the short start-up chain. What
// the working half made is read through the frame (nothing, null or empty
// before it is there). OnClose asks whether to stop a running collection
// (No keeps the program and the collection running), about a changed
// sequence and experiment, then stops the collection while the instruments
// are still sampled (a "Yes" to saving saves it whole, once stopped), then
// has the working half stop everything it started in a fixed order (the
// sampling before the device workers, so no tick reads a device after its
// worker ended) and save the configuration. A "Yes" to saving the
// experiment whose save fails or is cancelled keeps the program open (a
// collection has stopped by then: the save takes it whole).
//
// Everything the frame reaches outside itself comes through
// MainFrameServices (frame_services.h); CreateMainFrame (program_frame.h)
// makes it on the program's own. GUI thread.
#include <QMainWindow>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/command_router.h"
#include "platform/ui/message_window.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_layout.h"
#include "shell/frame/frame_services.h"
#include "shell/frame/working_frame.h"
#include "shell/instrument_search.h"

class QCloseEvent;
class QResizeEvent;

namespace ORV {
namespace Shell {
class ExperimentFileCommands;
class SessionExperiment;
}  // namespace Shell
class FrameFileHost;
class FrameViews;
namespace UI {
class DocumentArea;
class PaneManager;
class RibbonBar;
class RibbonStatusBar;
}  // namespace UI
}  // namespace ORV

namespace ORV {

class CORVStatusbar;
class CORVRibbonProgressBar;
class CORVRibbonHeatControllerBar;
class CNavigationControllerBar;
class FrameCollection;
class FrameTimeWindow;

class CMainFrame : public QMainWindow, public UI::MessageWindow {
 public:
  // The frame on `services`, which outlive it, made complete (see above).
  explicit CMainFrame(MainFrameServices services);
  ~CMainFrame() override;

  // False when the ribbon, or with a search run at once a pane, could not
  // be made: the frame is then of no use and is thrown away.
  bool IsCreated() const { return made_; }
  // Whether the instruments were found and the frame completed with them
  // (see above).
  bool InstrumentsFound() const { return work_ != nullptr; }
  // Runs `then` once the frame is completed with its instruments; at once
  // when it is. Nothing runs when the window closes before.
  void WhenInstrumentsFound(std::function<void()> then);
  // Waits for the search and completes the frame at once, without waiting
  // for the event loop to deliver the search's end; nothing when the frame
  // is complete or closed.
  void WaitForInstruments();
  // The working half, made once the instruments are found; null before.
  WorkingFrame* AtWork() const { return work_.get(); }
  // The orderly end; false when the user chose not to stop the collection,
  // or to save and the save did not happen (the program then stays open).
  // Without `ask` nothing is asked and nothing saved but the configuration
  // (the process was told to end; the running backup keeps a collection's
  // data).
  bool OnClose(bool ask = true);
  bool IsClosed() const { return closed_; }
  // The process was told to end: a running collection stops without the
  // stop question (its running backup flushed and closed, kept for the
  // next start), then the frame closes without questions.
  void EndWithoutQuestions();
  // Stops the sampling and the device workers at once, for a process that
  // ends without closing the window (the display went away).
  void StopBackgroundWork();

  // False when no layout was kept from an earlier run (the first start).
  bool LayoutRestored() const { return layout_ && layout_->Restored(); }
  // The first start's place: `available` (the screen's available area),
  // maximised when that is smaller than the layout asks for.
  void PlaceForFirstStart(const QRect& available);
  // The title names the experiment and shows whether it changed.
  void UpdateWindowTitle();
  void SetTimespanText(int seconds);

  // The product type: as configured until the instruments are found, then
  // as the devices that answered make it.
  std::int32_t ProductType() const { return work_ ? work_->ProductType() : configuredProductType_; }
  // The type code of the connected pressure interface; 0 when none is.
  std::uint32_t InterfaceTypeCode() const { return services_.instruments.InterfaceTypeCode(); }
  // The experiments opened or saved last, newest first, as the File menu
  // lists them; AddRecentFile puts one at the front of the kept list and
  // the menu.
  const std::vector<std::string>& RecentFiles() const { return recentFiles_; }
  void AddRecentFile(const std::string& path);

  UI::CommandRouter& Router() { return router_; }
  // The frame's documents: trace views, data sheet and action sheet.
  FrameViews& Views() const { return *views_; }
  // The experiment file commands on the frame's documents, whose save is
  // every save of the experiment: File > Save and Save As, the "save
  // first?" of an open, of the close and of a new collection.
  Shell::ExperimentFileCommands& FileCommands() const { return *fileCommands_; }
  UI::RibbonBar* Ribbon() const { return ribbon_; }
  UI::DocumentArea* Documents() const { return documents_; }

  // What the working half made, for the parts of the window that may ask
  // before the instruments are found: nothing (null, empty, false, no
  // step) then. Everything else, and what the search decided (the cameras'
  // kind and count, the current camera, the sampling frequency, the flow
  // source, video recording), is asked of the working half itself
  // (AtWork()), which has no answer before it is there.
  UI::RibbonStatusBar* StatusBar() const;
  CNavigationControllerBar* NavigationBar() const { return work_ ? work_->NavigationBar() : nullptr; }
  FrameCollection* Collection() const { return work_ ? &work_->Collection() : nullptr; }
  UI::DockingPane* PaneOf(PaneKind kind, int index = 0) const { return work_ ? work_->PaneOf(kind, index) : nullptr; }
  const std::vector<CameraWindow*>& CameraWindows() const;
  bool StartupChainDone() const { return work_ && work_->StartupChainDone(); }
  void ConnectCamera(int index, const std::string& caption);
  void UpdatePaneLayout(bool reset, bool force);
  // The time slider over the whole recording and the views at its start
  // (start-up, after a backup's import).
  void ResetTimeSlider();
  // After an open: the views keep the time ranges the file holds, the time
  // slider goes over the whole recording.
  void ShowOpenedExperimentTime();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A window of a new height gives the panes the room they ask for again.
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The window as the working half reaches it (frame_window.h).
  class WindowOfWork;

  // The construction's work (see above): 0 on success, -1 when the ribbon
  // (or, with a search run at once, a pane) could not be made.
  int OnCreate();
  // What does not need the instruments; false when the ribbon could not be
  // made.
  bool CreateWindowParts();
  // Starts the search; its work (FindInstruments, on the search's thread)
  // writes found_ and posts WM_INSTRUMENTS_FOUND.
  void LookForInstruments();
  void FindInstruments();
  // The rest of the construction, with what the search found; false when a
  // pane could not be made.
  bool CompleteWithInstruments();
  // The steps of OnClose before the working half's, in its order: the close
  // while the instruments are looked for; the stop and save questions
  // (false: No to stopping, Cancel, or a save that did not happen).
  void CloseDuringTheSearch();
  bool AskToSaveBeforeTheClose();
  // A running collection stops, without the stop question (asked before).
  void StopTheCollection();

  bool CreateRibbon();
  void ShowRecentFiles();
  void LoadZoneColors();

  MainFrameServices services_;

  UI::CommandRouter router_;
  UI::RibbonBar* ribbon_ = nullptr;
  UI::DocumentArea* documents_ = nullptr;
  // The documents and the file commands on them; the commands use both.
  std::unique_ptr<FrameViews> views_;
  std::unique_ptr<FrameFileHost> fileHost_;
  std::unique_ptr<Shell::SessionExperiment> access_;
  std::unique_ptr<Shell::ExperimentFileCommands> fileCommands_;

  std::int32_t configuredProductType_ = kPressureChamber;
  std::vector<std::string> recentFiles_;
  // The window's parts were made; and the window was closed.
  bool made_ = false;
  bool closed_ = false;
  // What the search for the instruments found: written by its work, read on
  // the user-interface thread once the search has been waited for.
  SearchFindings found_;
  std::unique_ptr<InstrumentSearch> search_;
  std::vector<std::function<void()>> whenFound_;
  // The screen area of the first start's place, taken again once the panes
  // are made (the layout then asks for more room).
  std::optional<QRect> firstStartArea_;
  std::unique_ptr<FrameLayout> layout_;
  std::unique_ptr<WindowOfWork> door_;
  // The working half, from the search's end.
  std::unique_ptr<WorkingFrame> work_;
};

}  // namespace ORV
