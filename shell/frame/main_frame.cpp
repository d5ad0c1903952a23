#include "shell/frame/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QStatusBar>

#include "core/base/configuration.h"
#include "core/base/dpi.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "platform/ui/document_area.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/string_table.h"
#include "shell/app/document_templates.h"
#include "shell/app/file_commands.h"
#include "shell/app/session_experiment.h"
#include "shell/app/small_dialogs.h"
#include "shell/frame/frame_application.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/frame_window.h"

namespace ORV {

namespace {

using UI::LoadQString;

// The end of the search for the instruments, posted by its work.
constexpr std::uint32_t WM_INSTRUMENTS_FOUND = OS::WM_APP + 103;

}  // namespace

class CMainFrame::WindowOfWork final : public FrameWindow {
 public:
  explicit WindowOfWork(CMainFrame& frame) : frame_(frame) {}
  QMainWindow& Widget() override { return frame_; }
  UI::MessageWindow& Messages() override { return frame_; }
  UI::CommandRouter& Router() override { return frame_.router_; }
  UI::RibbonBar& Ribbon() override { return *frame_.ribbon_; }
  UI::DocumentArea& Documents() override { return *frame_.documents_; }
  FrameViews& Views() override { return *frame_.views_; }
  Shell::ExperimentFileCommands& FileCommands() override { return *frame_.fileCommands_; }
  FrameLayout& Layout() override { return *frame_.layout_; }
  std::int32_t ConfiguredProductType() const override { return frame_.configuredProductType_; }
  std::uint32_t InterfaceTypeCode() const override { return frame_.InterfaceTypeCode(); }
  const std::vector<std::string>& RecentFiles() const override { return frame_.recentFiles_; }
  void SetTimespanText(int seconds) override { frame_.SetTimespanText(seconds); }

 private:
  CMainFrame& frame_;
};

CMainFrame::CMainFrame(MainFrameServices services)
    : services_(std::move(services)), door_(std::make_unique<WindowOfWork>(*this)) {
  setObjectName("MainFrame");
  // The documents (trace views and sheets) and the experiment file commands
  // on them: they open in the document area OnCreate makes.
  Configuration& config = services_.configuration;
  views_ = std::make_unique<FrameViews>(FrameViews::Setup{config, services_.experiment, services_.glue,
                                                          services_.templates, config.Store(), services_.graphs},
                                        *this);
  fileHost_ = std::make_unique<FrameFileHost>(*this, services_.experiment, *views_);
  access_ = std::make_unique<Shell::SessionExperiment>(services_.experiment, config, services_.clock, views_.get());
  fileCommands_ = std::make_unique<Shell::ExperimentFileCommands>(*access_, *fileHost_);
  setMinimumSize(kMinimumFrameWidth, kMinimumFrameHeight);
  if (OnCreate() == 0) services_.templates.RegisterWith(*documents_);
}

CMainFrame::~CMainFrame() {
  // A search still running uses the instruments: it ends first. Then the
  // working half stops what it started and takes its panes and status bar
  // out of the window.
  if (search_) search_->Wait();
  if (work_) {
    work_.reset();
  } else {
    StopBackgroundWork();
  }
  CloseMessageWindow();
  // The ribbon, the status bar, the document area and the panes use the
  // router and the services, which are members: they go first.
  const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) delete child;
  ribbon_ = nullptr;
  documents_ = nullptr;
}

void CMainFrame::StopBackgroundWork() {
  // The sampling reads the workers' caches: it ends first.
  services_.sampling.Stop();
  services_.instruments.DeleteWorkers();
}

int CMainFrame::OnCreate() {
  if (!CreateWindowParts()) return -1;
  made_ = true;
  LookForInstruments();
  // A search run at once has ended: the frame is completed now, as a
  // posted end would do it.
  if (services_.instrumentSearch == InstrumentSearch::Run::kAtOnce && !CompleteWithInstruments()) {
    made_ = false;
    return -1;
  }
  return 0;
}

bool CMainFrame::CreateWindowParts() {
  Configuration& config = services_.configuration;
  documents_ = new UI::DocumentArea(this);
  documents_->setViewMode(QMdiArea::TabbedView);
  documents_->setTabsClosable(true);
  documents_->setTabsMovable(true);
  documents_->setDocumentMode(true);
  setCentralWidget(documents_);

  if (!CreateRibbon()) return false;
  LoadZoneColors();
  ShowRecentFiles();
  if (auto* border = ribbon_->FindByID<UI::RibbonColorButton>(ID_ZONE_BORDER_COLOR_BUTTON))
    border->SetColor(config.ZoneBorderColor);
  if (auto* inner = ribbon_->FindByID<UI::RibbonColorButton>(ID_ZONE_INNER_COLOR_BUTTON))
    inner->SetColor(config.ZoneInnerEdgeColor);
  if (auto* outer = ribbon_->FindByID<UI::RibbonColorButton>(ID_ZONE_OUTER_COLOR_BUTTON))
    outer->SetColor(config.ZoneOuterEdgeColor);
  if (auto* exportCombo = ribbon_->FindByID<UI::RibbonComboBox>(ID_TRACE_EXPORT_COMBO)) exportCombo->SetEditable(false);

  // Until the instruments are found the status bar says what the program
  // is doing.
  auto* searching = new QStatusBar(this);
  searching->setObjectName("SearchStatusBar");
  searching->setSizeGripEnabled(true);
  searching->addWidget(new QLabel(LoadQString(UI::kLookingForInstrumentsString), searching), 1);
  setStatusBar(searching);
  setDockNestingEnabled(true);
  // The instrument columns run the full height; the camera windows sit
  // between them at the bottom.
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);

  // The window's place the user left at the last close, where one is kept
  // (the panes' places follow once they are made).
  layout_ = std::make_unique<FrameLayout>(*this, services_.host);
  // Commands without a handler show disabled: none has one until the
  // instruments are found.
  router_.StartIdleUpdates();
  // The title follows the experiment whenever the program has done what it
  // had to and waits.
  UpdateWindowTitle();
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateWindowTitle(); });
  return true;
}

void CMainFrame::LookForInstruments() {
  const Configuration& config = services_.configuration;
  configuredProductType_ = config.ProductType == kIncubationChamber ? kIncubationChamber : kPressureChamber;
  SetHandler(WM_INSTRUMENTS_FOUND, [this](OS::WPARAM, OS::LPARAM) -> OS::LRESULT {
    WaitForInstruments();
    return 0;
  });
  search_ = std::make_unique<InstrumentSearch>(services_.instrumentSearch);
  search_->Start([this, target = Target()] {
    FindInstruments();
    target->PostMessage(WM_INSTRUMENTS_FOUND, 0, 0);
  });
}

void CMainFrame::FindInstruments() {
  FrameInstruments& instruments = services_.instruments;
  CameraDetection cameras;
  const auto detectCameras = [this, &cameras] {
    if (services_.detectCameras) cameras = services_.detectCameras();
  };
  // The cameras are detected beside the devices' load when the search has
  // a thread of its own; after it, as ever, when it runs at once.
  const bool beside = services_.instrumentSearch == InstrumentSearch::Run::kOnItsOwnThread;
  InstrumentSearch cameraSearch(InstrumentSearch::Run::kOnItsOwnThread);
  if (beside) cameraSearch.Start(detectCameras);
  instruments.ReloadPorts();
  const std::uint32_t loaded = instruments.LoadDevices(kAllDevices);
  if (beside) {
    cameraSearch.Wait();
  } else {
    detectCameras();
  }
  found_ = SearchFindings{loaded, std::move(cameras)};
}

void CMainFrame::WaitForInstruments() {
  if (!search_ || work_ || closed_) return;
  search_->Wait();
  if (CompleteWithInstruments()) return;
  // A pane could not be made (logged): the frame is of no use, as when a
  // search at once fails.
  LogError("CMainFrame::WaitForInstruments() - the frame could not be completed with its instruments; it closes");
  close();
}

void CMainFrame::WhenInstrumentsFound(std::function<void()> then) {
  if (work_) {
    then();
  } else if (!closed_) {
    whenFound_.push_back(std::move(then));
  }
}

bool CMainFrame::CompleteWithInstruments() {
  if (search_) search_->Wait();
  const bool shown = isVisible();
  work_ = WorkingFrame::Make(*door_, services_, found_);
  if (!work_) return false;
  // The first start's place again, for the room the panes ask for.
  if (firstStartArea_) PlaceForFirstStart(*firstStartArea_);
  // Docks added to a window on the screen split the room of the one beside
  // them as each comes: without a layout the user left, the camera windows
  // share their row evenly, as in a window laid out before it first shows.
  if (shown && !LayoutRestored()) work_->ShareCameraRowEvenly();

  std::vector<std::function<void()>> then;
  then.swap(whenFound_);
  for (const std::function<void()>& step : then) step();
  return true;
}

void CMainFrame::UpdateWindowTitle() {
  const std::string name = services_.experiment.Read([](const ExperimentContents& c) { return c.name; });
  const QString title = QString::fromStdString(FrameTitle(name, UI::ApplicationTitle().toStdString()));
  if (windowTitle() != title) setWindowTitle(title);
  const bool modified = services_.experiment.modified;
  if (isWindowModified() != modified) setWindowModified(modified);
}

void CMainFrame::PlaceForFirstStart(const QRect& available) {
  // Before the instruments are found the panes are not there yet: the place
  // is taken again for them.
  firstStartArea_.reset();
  if (!work_) firstStartArea_ = available;
  const QSize needed = sizeHint();
  const FirstPlacement place = PlaceAtFirstStart(available.left(), available.top(), available.width(),
                                                 available.height(), needed.width(), needed.height());
  setGeometry(place.left, place.top, place.width, place.height);
  if (place.maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

bool CMainFrame::OnClose(bool ask) {
  if (closed_) return true;
  if (!work_) {
    CloseDuringTheSearch();
    closed_ = true;
    return true;
  }
  // The questions come before anything stops: a save that does not happen
  // leaves the program as it was.
  if (ask && !AskToSaveBeforeTheClose()) return false;
  // A collection still running ends before the instruments stop: its stop
  // marker is stamped at the end of its samples, and the camera windows'
  // capture then stops with no collection left to ask about.
  StopTheCollection();
  work_->StopForTheClose();
  work_->SaveLayoutAndSettings();
  closed_ = true;
  return true;
}

void CMainFrame::CloseDuringTheSearch() {
  // Closed while the instruments are looked for (or the frame could not
  // be completed): nothing was started, and there is no layout or
  // changed record to keep. The search cannot be cut short (a device's
  // load waits out its time-out), so the window goes first.
  hide();
  if (search_) search_->Wait();
  whenFound_.clear();
}

bool CMainFrame::AskToSaveBeforeTheClose() {
  // During a collection one question says whether the close goes ahead: No
  // keeps the program and the collection running.
  const bool collecting = work_->Collection().CollectionState() == kCollecting;
  if (collecting && !work_->Collection().Control().AskStop()) return false;
  // Cancel on either question leaves the program open as it was.
  if (ProductType() == kPressureChamber && services_.host.SequenceChanged()) {
    switch (Shell::AskSaveChangesBox(this, LoadQString(UI::kCurrentSequenceHasBeenString))) {
      case SaveAnswer::Yes:
        services_.host.SaveSequence();
        break;
      case SaveAnswer::No:
        break;
      case SaveAnswer::Cancel:
        return false;
    }
  }
  // A collection changes the experiment up to its stop, whose marker it
  // still gets: it is saved whole, once stopped.
  if (collecting || services_.experiment.modified) {
    switch (Shell::AskSaveChangesBox(this, LoadQString(UI::kCurrentExperimentHasBeenString))) {
      case SaveAnswer::Yes:
        StopTheCollection();
        if (!services_.host.SaveExperiment()) return false;
        break;
      case SaveAnswer::No:
        break;
      case SaveAnswer::Cancel:
        return false;
    }
  }
  return true;
}

void CMainFrame::StopTheCollection() {
  if (work_ && work_->Collection().CollectionState() == kCollecting) work_->Collection().Control().Stop(false);
}

void CMainFrame::EndWithoutQuestions() { OnClose(false); }

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (OnClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (work_ && event->size().height() != event->oldSize().height()) work_->HeightChanged();
}

}  // namespace ORV
