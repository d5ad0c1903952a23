// The working frame's panes: making them from the plan, showing and docking
// them for live work or the review of a file, the camera windows and the
// camera pane bound to one of them.
#include <QTimer>
#include <algorithm>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "platform/ui/docking_pane.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "platform/ui/string_table.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_layout.h"
#include "shell/frame/frame_window.h"
#include "shell/frame/status_elements.h"
#include "shell/frame/working_frame.h"

namespace ORV {

namespace {

using UI::LoadQString;

// The pane's layout as the pane manager takes it.
UI::PaneLayout LayoutOf(const PanePlan& plan) {
  UI::PaneLayout layout;
  layout.id = plan.id;
  // A nonzero string id takes precedence over the plan's literal caption. Of the planned panes,
  // only Flow and the video panes carry literal text with id 0. Sizes are passed on as given at 96
  // DPI.
  layout.caption = plan.captionStringId != 0 ? LoadQString(plan.captionStringId) : QString::fromStdString(plan.caption);
  layout.defaultSize96 = QSize(plan.width, plan.height);
  layout.minimumSize96 = QSize(plan.minWidth, plan.minHeight);
  layout.fixedSize = plan.fixedSize;
  layout.allowedSides = plan.allowedSides;
  layout.homeSide = plan.homeSide;
  return layout;
}
}  // namespace

// Scans paneList_ in creation order and returns the first pane with this kind and index. It
// returns null when the plan never made that pane, such as a Heater without a heat controller.
// Panes planned only once carry index 0.
UI::DockingPane* WorkingFrame::PaneOf(PaneKind kind, int index) const {
  for (const auto& [plan, pane] : paneList_) {
    if (plan.kind == kind && plan.index == index) return pane;
  }
  return nullptr;
}

// Builds PaneFacts from the plan and the instrument service, then makes each pane in PlanPanes
// order. Camera windows are made by CreateCameraWindow, and their dock is the window's own pane.
// Every other pane is made by CreatePane. The first failure returns false and leaves the panes
// made so far in `made` and the windows in `cameraWindows`.
bool WorkingFrame::CreatePanes(MainFrameServices& services, const Plan& plan, UI::PaneManager& panes, PaneList& made,
                               std::vector<CameraWindow*>& cameraWindows) {
  PaneFacts facts;
  facts.productType = plan.productType;
  facts.cameraCount = plan.cameraCount;
  facts.multipleCameras = plan.multipleCameras;
  facts.multiLoaded = services.instruments.MultiLoaded();
  facts.singleLoaded = services.instruments.SingleLoaded();
  facts.microscopeCount = services.instruments.MicroscopeCount();
  facts.heatControllerLoaded = services.instruments.HeatControllerLoaded();
  for (const PanePlan& planned : PlanPanes(facts)) {
    const UI::PaneLayout layout = LayoutOf(planned);
    UI::DockingPane* dock = nullptr;
    if (planned.kind == PaneKind::CameraWindow) {
      // PlanPanes always plans at least one window. With a camera count of 0 and no device names,
      // window 0 is still made, with an empty device name.
      CameraWindowInfo info{
          planned.index, plan.cameraKind,
          planned.index < static_cast<int>(plan.deviceNames.size()) ? plan.deviceNames[planned.index] : ""};
      CameraWindow* window = services.panes.CreateCameraWindow(panes, layout, info);
      if (window) {
        cameraWindows.push_back(window);
        dock = &window->Pane();
        // Only a lone Imaging Source camera whose window has control is raised to 4 zones.
        if (plan.cameraCount == 1 && plan.cameraKind == kCameraTypeImagingSource && window->HasControl())
          window->SetMaxZones(4);
      }
    } else {
      dock = services.panes.CreatePane(panes, layout, planned, plan.multipleCameras);
    }
    // A null window also leaves `dock` null, so a camera window that could not be made ends
    // creation here too.
    if (!dock) {
      LogError("WorkingFrame::CreatePanes() - the pane \"" + layout.caption.toStdString() + "\" could not be made");
      return false;
    }
    made.emplace_back(planned, dock);
  }
  return true;
}

void WorkingFrame::OnViewCamera() {
  const bool review = InReview();
  const int cameras = static_cast<int>(services_.experiment.Read(
      [review](const ExperimentContents& c) { return c.CameraCount(review ? kModeFile : kModeLive); }));
  // Live work shows between 1 and 4 camera windows; a review shows between 0 and 4 video panes.
  // For example, a review of a file with no cameras shows nothing. Live work with 0 cameras still
  // shows window 0, the one PlanPanes always makes.
  const int count = std::max(std::min(cameras, 4), review ? 0 : 1);
  for (int i = 0; i < count; ++i) {
    UI::DockingPane* pane = review
                                ? PaneOf(PaneKind::Video, i)
                                : (i < static_cast<int>(cameraWindows_.size()) ? &cameraWindows_[i]->Pane() : nullptr);
    if (!pane) continue;
    // Video panes are planned to auto-hide at the bottom, so the pane leaves auto-hide before it
    // is shown.
    panes_->SetAutoHideMode(*pane, false, UI::CBRS_ALIGN_BOTTOM);
    panes_->ShowPane(*pane, true, false);
  }
}

void WorkingFrame::OnResetLayout() {
  // A reset during a review is what the close keeps, not the live layout
  // from before it.
  window_.Layout().ForgetLiveLayout();
  // Every pane leaves auto-hide before the layout is cleaned. The forced update then docks each
  // pane on its home side and fits the fixed panes.
  UnhideDockingPanes();
  window_.Layout().Clean();
  UpdatePaneLayout(false, true);
  window_.Widget().update();
}

// Every video pane seeks to the same time; null entries are skipped.
void WorkingFrame::ShowVideoAt(double seconds) {
  for (const auto& [plan, pane] : paneList_) {
    if (plan.kind == PaneKind::Video && pane) services_.panes.ShowVideoAt(*pane, seconds);
  }
}

// Returns false with nothing changed when there is no camera pane, the index is out of range or
// the window slot is null. An empty caption falls back to the plan's caption, for example "Camera
// 2" for index 1, and then to an empty name. currentCamera_ changes only after the service
// attaches successfully.
bool WorkingFrame::AttachCameraPane(int index, const std::string& caption) {
  UI::DockingPane* cameraPane = PaneOf(PaneKind::CameraPane);
  if (!cameraPane || index < 0 || index >= static_cast<int>(cameraWindows_.size()) ||
      !cameraWindows_[static_cast<std::size_t>(index)])
    return false;
  const auto at = static_cast<std::size_t>(index);
  const std::string name = !caption.empty() ? caption : at < plan_.captions.size() ? plan_.captions[at] : std::string();
  if (!services_.panes.AttachCameraPane(*cameraPane, *cameraWindows_[at], name, index)) return false;
  currentCamera_ = index;
  return true;
}

bool WorkingFrame::RecordVideo() const {
  // Recording needs both at least one planned camera and the configuration switch.
  return plan_.cameraCount > 0 && services_.configuration.VideoRecordingEnabled;
}

void WorkingFrame::ConnectCamera(int index, const std::string& caption) {
  // The camera pane is connected only after a successful attach, so a failed attach leaves the
  // previous connection as it was.
  if (!AttachCameraPane(index, caption)) return;
  if (UI::DockingPane* cameraPane = PaneOf(PaneKind::CameraPane)) services_.panes.ConnectCameraPane(*cameraPane);
}

void WorkingFrame::PassCameraSettings() {
  const Configuration& config = services_.configuration;
  for (CameraWindow* window : cameraWindows_) {
    // Every window gets the auto-threshold setting, but only windows with control get the
    // inversion and lumen settings. Entries are never null here, because CreatePanes adds only
    // windows it made.
    window->SetAutoThreshold(config.AutoThreshold);
    if (!window->HasControl()) continue;
    window->InvertThreshold(config.InvertImage);
    window->IgnoreLumen(config.IgnoreLumen);
  }
}

void WorkingFrame::PrepareCameras() {
  PassCameraSettings();
  // Neither reset nor force is set, so panes are only shown or hidden where they are docked and
  // are not moved home.
  UpdatePaneLayout(false, false);
}

bool WorkingFrame::InReview() const { return services_.experiment.mode == kModeFile; }

// Only panes that are in auto-hide are changed, and each is released to any side.
void WorkingFrame::UnhideDockingPanes() {
  for (UI::DockingPane* pane : panes_->Panes()) {
    if (panes_->IsAutoHideMode(*pane)) panes_->SetAutoHideMode(*pane, false, UI::CBRS_ALIGN_ANY);
  }
}

// Does nothing unless `dock` is set, which callers pass as their dockAtHome; docking at home also
// takes the pane out of auto-hide.
void WorkingFrame::DockAndUnhide(UI::DockingPane& pane, std::uint32_t side, bool dock) {
  if (!dock) return;
  panes_->DockToFrameWindow(pane, side);
  panes_->SetAutoHideMode(pane, false, UI::CBRS_ALIGN_ANY);
}

// Hiding always calls ShowPane. Showing calls it only for a pane that is not yet visible, so a
// pane already shown is left as it is.
void WorkingFrame::ShowOrHide(UI::DockingPane* pane, bool show) {
  if (!pane) return;
  if (!show) {
    panes_->ShowPane(*pane, false, false);
  } else if (!panes_->IsPaneVisible(*pane)) {
    panes_->ShowPane(*pane, true, true);
  }
}

// Review or live is read from the experiment's mode at the moment of the call.
void WorkingFrame::UpdatePaneLayout(bool reset, bool force) { LayOutPanes(reset, force, InReview()); }

void WorkingFrame::LayOutPanes(bool reset, bool force, bool review) {
  // Either a reset or a forced update sends every pane back to its home side.
  const bool dockAtHome = reset || force;
  // A review begins: the live layout as it stands, before its panes change.
  if (review && !reviewLaidOut_) window_.Layout().KeepLiveLayout();
  // LayOutCameraWindows both reads and updates reviewLaidOut_. The check above must therefore run
  // before it, while the flag still holds the previous layout's mode. Fixed panes are fitted last,
  // once docking has settled.
  ShowBarsFor(review);
  LayOutVideoPanes(review, dockAtHome);
  LayOutCameraWindows(review, dockAtHome);
  LayOutInstrumentPanes(review, dockAtHome);
  if (dockAtHome) FitFixedPanes();
}

void WorkingFrame::ShowBarsFor(bool review) {
  // Live work shows the sequencer progress and a review shows the navigation bar. The ribbon
  // button's text is texts_[1] in a review and texts_[0] otherwise. Any element that is not found
  // is skipped.
  if (UI::StatusBarElement* progress = statusBar_->FindElement(ID_SEQUENCER_PROGRESS)) progress->SetVisible(!review);
  if (UI::StatusBarElement* navigation = statusBar_->FindElement(ID_NAVIGATION_BAR)) navigation->SetVisible(review);
  statusBar_->update();
  if (UI::RibbonElement* button = window_.Ribbon().FindByID(ID_VIEW_CAMERA_BUTTON))
    button->SetText(review ? texts_[1] : texts_[0]);
}

void WorkingFrame::LayOutVideoPanes(bool review, bool dockAtHome) {
  ExperimentData& experiment = services_.experiment;
  const std::size_t recordCameras =
      experiment.Read([](const ExperimentContents& c) { return c.CameraCount(kModeFile); });
  for (int k = 0; k < 4; ++k) {
    UI::DockingPane* video = PaneOf(PaneKind::Video, k);
    if (!video) continue;
    DockAndUnhide(*video, UI::CBRS_ALIGN_BOTTOM, dockAtHome);
    // The bound check runs first, so analysisData[k] is read only for a camera the file has. For
    // example, a review with 2 file cameras whose analysisData[1] is empty shows video pane 0
    // only.
    const bool hasRecords = review && static_cast<std::size_t>(k) < recordCameras &&
                            experiment.Read([k](const ExperimentContents& c) { return c.analysisData[k].size() > 0; });
    if (hasRecords) {
      if (!panes_->IsPaneVisible(*video)) panes_->ShowPane(*video, true, false);
    } else {
      panes_->ShowPane(*video, false, false);
    }
  }
}

void WorkingFrame::LayOutCameraWindows(bool review, bool dockAtHome) {
  if (review && !reviewLaidOut_) {
    // Widths are saved only on the first layout of a review. Later review layouts find
    // reviewLaidOut_ already true, so the hidden windows' zero widths do not overwrite the saved
    // ones. A window hidden before the review is saved as 0 and is not resized on the way back.
    liveCameraWidths_.clear();
    for (CameraWindow* window : cameraWindows_)
      liveCameraWidths_.push_back(window->Pane().isVisible() ? window->Pane().width() : 0);
  }
  for (int i = 0; i < static_cast<int>(cameraWindows_.size()); ++i) {
    UI::DockingPane& pane = cameraWindows_[i]->Pane();
    DockAndUnhide(pane, UI::CBRS_ALIGN_BOTTOM, dockAtHome);
    ShowOrHide(&pane, !review);
  }
  // Only when returning from a review without re-docking at home; docking at home sets the places
  // anew instead of restoring old widths.
  if (!review && reviewLaidOut_ && !dockAtHome) {
    // The review's video panes shared the bottom dock area: the camera
    // windows take back the widths they had before it.
    QList<QDockWidget*> docks;
    QList<int> widths;
    for (std::size_t i = 0; i < cameraWindows_.size() && i < liveCameraWidths_.size(); ++i) {
      if (liveCameraWidths_[i] <= 0 || !cameraWindows_[i]->Pane().isVisible()) continue;
      docks.push_back(&cameraWindows_[i]->Pane());
      widths.push_back(liveCameraWidths_[i]);
    }
    if (!docks.isEmpty()) window_.Widget().resizeDocks(docks, widths, Qt::Horizontal);
  }
  // The flag is set only after the width restore, which needs the mode of the previous layout.
  reviewLaidOut_ = review;
  // During a review this shows window 0 again after the loop above hid it.
  if (!cameraWindows_.empty() && cameraWindows_[0]->HasControl() && cameraWindows_[0]->IsVideoPlaying()) {
    // The window that plays a video file shows at the bottom. Docked there
    // already, it keeps its place and its width: docked again, it would go
    // to the end of the bottom docks, as narrow as the docks left it.
    UI::DockingPane& pane = cameraWindows_[0]->Pane();
    if (panes_->DockedSide(pane) != UI::CBRS_ALIGN_BOTTOM) panes_->DockToFrameWindow(pane, UI::CBRS_ALIGN_BOTTOM);
    ShowOrHide(&pane, true);
  }
}

void WorkingFrame::LayOutInstrumentPanes(bool review, bool dockAtHome) {
  ExperimentData& experiment = services_.experiment;
  for (int index = 0; index < 4; ++index) {
    UI::DockingPane* microscope = PaneOf(PaneKind::Microscope, index);
    if (!microscope) continue;
    // Microscope panes go on the left. In live work each shows only while its microscope is
    // connected.
    DockAndUnhide(*microscope, UI::CBRS_ALIGN_LEFT, dockAtHome);
    ShowOrHide(microscope, !review && services_.instruments.MicroscopeConnected(index));
  }
  if (UI::DockingPane* heater = PaneOf(PaneKind::Heater)) {
    if (dockAtHome) panes_->DockToFrameWindow(*heater, UI::CBRS_ALIGN_RIGHT);
    ShowOrHide(heater, !review);
  }
  if (UI::DockingPane* cameraPane = PaneOf(PaneKind::CameraPane)) {
    if (dockAtHome) panes_->DockToFrameWindow(*cameraPane, UI::CBRS_ALIGN_LEFT);
    // An enabled video takes one camera from the count. For example, with cameraCount 1 and video
    // enabled, counted is 0 and the camera pane stays hidden; with 2 cameras it shows.
    const int counted = plan_.cameraCount - (experiment.videoEnabled ? 1 : 0);
    ShowOrHide(cameraPane, !review && counted >= 1);
  }
  // Each pane's presence flag is paired with its kind. A kind the plan never made is skipped by
  // the null check below, for example the sequencer outside the pressure chamber.
  const std::pair<PaneKind, bool> instrumentPanes[] = {
      {PaneKind::Flow, flowPresent_ || plan_.flowFromMulti},
      {PaneKind::Single, services_.instruments.SingleLoaded()},
      {PaneKind::Multi, services_.instruments.MultiLoaded()},
      {PaneKind::Sequencer, true},
  };
  for (const auto& [kind, present] : instrumentPanes) {
    UI::DockingPane* pane = PaneOf(kind);
    if (!pane) continue;
    if (dockAtHome) panes_->DockToFrameWindow(*pane, UI::CBRS_ALIGN_RIGHT);
    ShowOrHide(pane, !review && present);
  }
}

// Only visible camera windows docked at the bottom share the row; with fewer than two there is
// nothing to share.
void WorkingFrame::ShareCameraRowEvenly() {
  QList<QDockWidget*> docks;
  for (CameraWindow* window : cameraWindows_) {
    if (window->Pane().isVisible() && panes_->DockedSide(window->Pane()) == UI::CBRS_ALIGN_BOTTOM)
      docks.push_back(&window->Pane());
  }
  if (docks.size() < 2) return;
  // Equal shares of the row, whatever its width.
  window_.Widget().resizeDocks(docks, QList<int>(docks.size(), window_.Widget().width()), Qt::Horizontal);
}

void WorkingFrame::FitFixedPanes() {
  // A pane that lays out a fixed size gets the height it asks for in its
  // column, title included (it scrolls when the column is shorter).
  QList<QDockWidget*> docks;
  QList<int> heights;
  for (const auto& [plan, pane] : paneList_) {
    // Panes without a fixed layout are left to the docks' own sizing. Panes docked at the top, at
    // the bottom or floating are skipped below, because the height is set per side column.
    if (pane->CalcFixedLayout().isEmpty()) continue;
    const std::uint32_t side = panes_->DockedSide(*pane);
    if (side != UI::CBRS_ALIGN_LEFT && side != UI::CBRS_ALIGN_RIGHT) continue;
    docks.push_back(pane);
    heights.push_back(pane->sizeHint().height());
  }
  if (!docks.isEmpty()) window_.Widget().resizeDocks(docks, heights, Qt::Vertical);
}

void WorkingFrame::HeightChanged() {
  // The docks' own share of a new height can leave a pane scrolling in a
  // column with room to spare: each gets what it asks for again.
  if (!startupChainDone_ || fitPending_) return;
  fitPending_ = true;
  // A zero-delay single shot runs the fit once the current events are handled. Tying it to
  // delayedSteps_ drops the call if that object is destroyed first.
  QTimer::singleShot(0, &delayedSteps_, [this] {
    // The flag is cleared before fitting, so a height change caused by the fit itself can schedule
    // one more.
    fitPending_ = false;
    FitFixedPanes();
  });
}

}  // namespace ORV
