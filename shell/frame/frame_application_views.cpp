/*
 * Installs view makers in the document templates so that opening a trace, data sheet or action
 * sheet document builds its widget, and clears them again on destruction. Each trace view is
 * wrapped in a TraceDocument, which owns the TraceViewWindow, keeps the tab's title in step with
 * it and, when the view has a graph, holds a TraceViewLink that registers the view with the glue.
 * The child frame's onClosed hook drops that link before the document itself is deleted. Every
 * lookup (TraceViews, At, ActiveTraceView, DataSheet, ActionSheet) walks the document area or the
 * templates on each call, so nothing is cached and a window index is a tab position at the time of
 * the call. Sheets are refilled from ExperimentData whenever they are shown.
 */
#include "shell/frame/frame_application_views.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "graph_control/graph_interface.h"
#include "platform/ui/document_area.h"
#include "platform/ui/ribbon_status_bar.h"
#include "shell/app/document_templates.h"
#include "shell/app/small_dialogs.h"
#include "shell/frame/main_frame.h"
#include "shell/glue/trace_glue.h"
#include "shell/glue/trace_view_link.h"
#include "video/ui/video_pane.h"
#include "views/data_sheet/ui/data_view.h"
#include "views/ui/action_view.h"
#include "views/ui/trace_view_window.h"

namespace ORV {

// ---- TraceDocument ----

TraceDocument::TraceDocument(FrameViews& owner, std::unique_ptr<Views::TraceViewWindow> window)
    : owner_(owner), window_(window.release()) {
  // Zero margins let the trace window fill the whole document.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(window_);
  window_->setParent(this);
  // The tab shows the trace's title as the view sets it.
  const auto retitle = [this](const QString& title) {
    // An empty title falls back to "Trace".
    const QString shown = title.isEmpty() ? QStringLiteral("Trace") : title;
    setWindowTitle(shown);
    // At construction the document has no parent yet, so only its own title is set; later title
    // changes also reach the frame that hosts it.
    if (QWidget* child = parentWidget()) child->setWindowTitle(shown);
  };
  retitle(window_->windowTitle());
  // With this document as the context object, the connection ends when the document is destroyed.
  connect(window_, &QWidget::windowTitleChanged, this, retitle);
  // From here on, the view's TraceViewFrame calls land in this document.
  window_->SetFrame(this);
  // Only a view with a graph takes part in the fan-out.
  if (View().HasGraph())
    link_ = std::make_unique<Shell::TraceViewLink>(owner_.Glue(), View(), owner_.Config().SelectAllTraces);
}

TraceDocument::~TraceDocument() {
  // The glue lets go of the view before the view goes, and the view stops
  // reporting to this document.
  link_.reset();
  // This runs before the delete, so the window cannot call back into a document that is already
  // half destroyed.
  window_->SetFrame(nullptr);
  // The window is still a Qt child here; deleting it removes it from the children list, so the
  // QWidget base destructor does not delete it a second time.
  delete window_;
}

Views::CPelmoraView& TraceDocument::View() { return window_->View(); }

// Called from the child frame's onClosed hook. Afterwards Link() returns null, so MainDocument and
// SetSelectAll skip this document, and the reset in the destructor does nothing.
void TraceDocument::Unregister() { link_.reset(); }

void TraceDocument::CopyToClipboard() {
  // A view without a graph copies nothing.
  if (View().HasGraph()) View().Graph().Invoke(Graph::Dispid::CopyToClipboard);
}

void TraceDocument::PostToMainWindow(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM lParam) {
  owner_.Frame().PostMessage(message, wParam, lParam);
}

// Without a status bar, or without any label element in it, the text is dropped.
void TraceDocument::SetCursorReadout(const std::string& text) {
  UI::RibbonStatusBar* bar = owner_.Frame().StatusBar();
  if (!bar) return;
  // The first label of the bar's right-hand row holds the read-out.
  for (int i = 0; i < bar->GetExCount(); ++i) {
    UI::StatusBarElement* element = bar->GetExElement(i);
    if (element && element->GetKind() == UI::StatusBarElement::Kind::Label) {
      element->SetText(text);
      element->Redraw();
      return;
    }
  }
}

void TraceDocument::SelectTraceRange(double start, double stop) {
  // The link is passed as the source of the range; it is null when the view has no graph or its
  // document has closed.
  owner_.Glue().SelectTraceRange(link_.get(), start, stop);
}

// The dialog is modal, so the experiment reference captured by its callback is only used while
// this call is running.
void TraceDocument::EnterMarker(double time) {
  ExperimentData& experiment = owner_.Experiment();
  Shell::CEnterMessageDialog dialog(
      time, View().StartTime(), View().CurrentCamera(),
      [&experiment](const std::string& text, std::uint32_t ms, int camera) { experiment.AddMarker(text, ms, camera); },
      &owner_.Frame());
  dialog.DoModal();
}

void TraceDocument::EnsureActionSheetOpen() {
  // Opens the sheet with the default toFront, so a newly opened sheet comes to the front.
  if (!owner_.ActionSheet()) owner_.ShowActionSheet();
}

namespace {

Video::CVideoPane* VideoPaneOf(CMainFrame& frame, int camera) {
  // Null when the frame has no such pane or the pane is not a CVideoPane.
  return dynamic_cast<Video::CVideoPane*>(frame.PaneOf(PaneKind::Video, camera));
}

}  // namespace

void TraceDocument::ShowVideoAt(int camera, double seconds) {
  ::ORV::Video::CVideoPane* pane = VideoPaneOf(owner_.Frame(), camera);
  // Does nothing unless the camera's pane exists and has video loaded.
  if (pane && pane->Images().VideoLoaded()) pane->Images().ShowFrameAtTime(seconds);
}

// ---- FrameViews ----

FrameViews::FrameViews(Setup setup, CMainFrame& frame) : setup_(setup), registry_(setup.settings), frame_(frame) {
  using Shell::DocumentKind;
  // The makers capture this; the destructor replaces them with empty functions so the templates
  // cannot call into a destroyed FrameViews.
  setup_.templates.SetViewMaker(DocumentKind::Trace, [this](UI::CChildFrame& f) { return MakeTraceView(f); });
  setup_.templates.SetViewMaker(DocumentKind::DataSheet, [this](UI::CChildFrame& f) { return MakeDataSheet(f); });
  setup_.templates.SetViewMaker(DocumentKind::ActionSheet, [this](UI::CChildFrame& f) { return MakeActionSheet(f); });
  // The live flag starts with the glue's.
  setup_.configuration.LiveTrace = setup_.glue.LiveTrace();
}

FrameViews::~FrameViews() {
  using Shell::DocumentKind;
  for (DocumentKind kind : {DocumentKind::Trace, DocumentKind::DataSheet, DocumentKind::ActionSheet})
    setup_.templates.SetViewMaker(kind, {});
}

Views::DevicesPresent FrameViews::Devices() const {
  Views::DevicesPresent d;
  // Before the instruments are found none is present.
  const WorkingFrame* work = frame_.AtWork();
  // Without a working frame, no flow meter is reported.
  d.flowMeter = work && work->FlowPresent();
  d.multiInterface = frame_.PaneOf(PaneKind::Multi) != nullptr;
  // A multi interface also counts as a pressure interface.
  d.pressureInterface = d.multiInterface || frame_.PaneOf(PaneKind::Single) != nullptr;
  d.heatController = frame_.PaneOf(PaneKind::Heater) != nullptr;
  d.microscope = frame_.PaneOf(PaneKind::Microscope) != nullptr;
  d.productType = frame_.ProductType();
  return d;
}

QWidget* FrameViews::MakeTraceView(UI::CChildFrame& child) {
  // Devices, the live flag and the no-save-data flag are read once here; a view that is already
  // open does not pick up later changes through these parameters.
  Views::TraceViewWindow::Params p;
  p.experiment = &setup_.experiment;
  p.registry = &registry_;
  p.configuration = &setup_.configuration;
  p.devices = Devices();
  p.live = setup_.glue.LiveTrace();
  p.noSaveData = drawNoSaveData_;
  p.factory = setup_.graphFactory;
  auto* document = new TraceDocument(*this, std::make_unique<Views::TraceViewWindow>(p));
  // The child's onClosed can fire after the document has already been deleted; the QPointer is
  // null then and the call is skipped.
  QPointer<TraceDocument> guard(document);
  child.onClosed = [guard](UI::CChildFrame&) {
    if (guard) guard->Unregister();
  };
  return document;
}

QWidget* FrameViews::MakeDataSheet(UI::CChildFrame& child) {
  auto* view = new Views::CDataView(setup_.experiment, setup_.configuration);
  view->setWindowTitle(QStringLiteral("Data Sheet"));
  // Filled by whoever opens it (showing it, or an export to it).
  UI::CommandRouter& router = frame_.Router();
  ExperimentData& experiment = setup_.experiment;
  CMainFrame* frame = &frame_;
  // The export callback reads the experiment's calculations through Read, then opens the CSV
  // dialog with the sheet's folder and a .csv file name.
  view->RegisterCommands(router, [view, &experiment, frame] {
    Shell::CExportCSVDialog dialog(
        experiment.Read([](const ExperimentContents& c) { return c.calculations; }),
        [view](const std::string& path, std::int32_t kind) { return view->ExportToCsv(path, kind); }, frame);
    dialog.folder = view->SaveFolder();
    dialog.fileName = view->SaveFileName(".csv");
    dialog.DoModal();
  });
  // The sheet's commands leave the router once its tab closes.
  child.onClosed = [&router](UI::CChildFrame&) { Views::CDataView::UnregisterCommands(router); };
  return view;
}

QWidget* FrameViews::MakeActionSheet(UI::CChildFrame&) {
  // The action sheet gets a callback that lists the open trace views at the moment it is called.
  auto* view = new Views::CActionView(setup_.experiment, setup_.configuration.TraceTimeSpan, frame_.Target(),
                                      [this] { return OpenViews(); });
  view->setWindowTitle(QStringLiteral("Action Sheet"));
  return view;
}

void FrameViews::Activate(UI::CChildFrame* child) {
  // A null child is ignored; a child outside an MDI area is only shown.
  if (!child) return;
  child->show();
  if (QMdiArea* area = child->mdiArea()) area->setActiveSubWindow(child);
}

TraceDocument* FrameViews::OpenTraceView() {
  // Null when no document opened or its widget is not a TraceDocument.
  UI::CChildFrame* child = setup_.templates.OpenDocument(Shell::DocumentKind::Trace, true);
  return child ? dynamic_cast<TraceDocument*>(child->widget()) : nullptr;
}

void FrameViews::OpenTraceViewIfNone() {
  // Counts the glue's registered views, not open documents, so an open trace view without a graph
  // does not stop a new one from opening.
  if (setup_.glue.Views().empty()) OpenTraceView();
}

std::vector<TraceDocument*> FrameViews::TraceViews() const {
  std::vector<TraceDocument*> views;
  UI::DocumentArea* area = frame_.Documents();
  if (!area) return views;
  // Frames() gives tab order; the sheets drop out at the dynamic_cast.
  for (UI::CChildFrame* child : area->Frames())
    if (auto* document = dynamic_cast<TraceDocument*>(child->widget())) views.push_back(document);
  return views;
}

std::vector<Views::CPelmoraView*> FrameViews::OpenViews() const {
  std::vector<Views::CPelmoraView*> views;
  for (TraceDocument* document : TraceViews()) views.push_back(&document->View());
  return views;
}

void FrameViews::CloseLastTraceView() {
  const std::vector<TraceDocument*> views = TraceViews();
  if (views.empty()) return;
  // Closing the hosting frame runs its onClosed hook, which unregisters the view.
  if (QWidget* child = views.back()->parentWidget()) child->close();
}

TraceDocument* FrameViews::ActiveTraceView() const {
  UI::DocumentArea* area = frame_.Documents();
  QMdiSubWindow* active = area ? area->currentSubWindow() : nullptr;
  // Null when there is no document area, no active subwindow, or the active one holds a sheet.
  return active ? dynamic_cast<TraceDocument*>(active->widget()) : nullptr;
}

TraceDocument* FrameViews::MainDocument() const {
  // The first registered view that shows a trace: one that shows none (as
  // the view a camera's first zone opens, until a trace is chosen in it)
  // has no range to fit, and passing the command to it would leave the view
  // the user works in as it was.
  for (const Shell::GlueTraceView* view : setup_.glue.Views()) {
    if (view->TraceKind() == kTraceNone) continue;
    for (TraceDocument* document : TraceViews())
      if (document->Link() == view) return document;
  }
  return nullptr;
}

bool FrameViews::MainAutoRange(bool& enabled, bool& active) const {
  TraceDocument* main = MainDocument();
  // Without a main document, both outputs stay untouched.
  if (!main) return false;
  enabled = main->View().UseAutoRange();
  active = main->View().AutoRangeNow();
  return true;
}

void FrameViews::SetMainAutoRange(bool enabled, bool active) {
  TraceDocument* main = MainDocument();
  // With enabled false, nothing is changed.
  if (!main || !enabled) return;
  if (active)
    main->View().OnAutoRangeNow();
  else
    main->View().SetAutoRangeNow(false);
}

Views::CDataView* FrameViews::DataSheet() const {
  UI::CChildFrame* child = setup_.templates.DataSheetDocument();
  return child ? dynamic_cast<Views::CDataView*>(child->widget()) : nullptr;
}

Views::CActionView* FrameViews::ActionSheet() const {
  UI::CChildFrame* child = setup_.templates.ActionSheetDocument();
  return child ? dynamic_cast<Views::CActionView*>(child->widget()) : nullptr;
}

Views::CDataView* FrameViews::ShowDataSheet() {
  UI::CChildFrame* child = setup_.templates.DataSheetDocument();
  // Opens a data sheet document only when none exists.
  if (!child) child = setup_.templates.OpenDocument(Shell::DocumentKind::DataSheet, true);
  if (!child) return nullptr;
  RefreshDataSheet();
  setup_.configuration.DataViewShown = true;
  Activate(child);
  // Looked up again, so the result is null if the opened widget is not a CDataView.
  return DataSheet();
}

Views::CActionView* FrameViews::ShowActionSheet(bool toFront) {
  UI::DocumentArea* area = frame_.Documents();
  // The current subwindow and focus are taken before opening, because opening makes the new
  // subwindow active; QPointer covers a focus widget that is destroyed in the meantime.
  QMdiSubWindow* watched = area ? area->currentSubWindow() : nullptr;
  const QPointer<QWidget> focus = QApplication::focusWidget();
  UI::CChildFrame* child = setup_.templates.ActionSheetDocument();
  if (!child) child = setup_.templates.OpenDocument(Shell::DocumentKind::ActionSheet, true);
  if (!child) return nullptr;
  RefreshActionSheet();
  setup_.configuration.ActionViewShown = true;
  if (toFront) {
    Activate(child);
  } else {
    // A new window opens in front: the one the user watched comes back.
    if (watched && watched != child) area->setActiveSubWindow(watched);
    if (focus) {
      focus->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* taken = QApplication::focusWidget(); taken && child->isAncestorOf(taken)) {
      taken->clearFocus();
    }
  }
  return ActionSheet();
}

void FrameViews::CloseDataSheet() {
  if (UI::CChildFrame* child = setup_.templates.DataSheetDocument()) child->close();
}

void FrameViews::RefreshDataSheet() {
  if (Views::CDataView* sheet = DataSheet()) sheet->Refresh();
}

void FrameViews::RefreshActionSheet() {
  Views::CActionView* sheet = ActionSheet();
  if (!sheet) return;
  sheet->ClearRows();
  // The actions are copied inside the store callback and inserted after it returns, so the sheet's
  // work runs outside WithStores.
  const std::vector<ActionData> actions = setup_.experiment.WithStores([](MarkerStore&, ActionStore& store) {
    std::vector<ActionData> all;
    for (std::size_t i = 0; i < store.Count(); ++i) all.push_back(store.Get(i));
    return all;
  });
  for (const ActionData& action : actions) sheet->InsertAction(action);
  // Runs after the rows are filled, as ClearSheet also does after emptying them.
  sheet->OnInitialUpdate();
}

void FrameViews::ClearSheet(SheetKind sheet) {
  if (sheet == SheetKind::Data) {
    // The data sheet is emptied by destroying its camera tables.
    if (Views::CDataView* data = DataSheet()) data->DestroyCameraTables();
  } else if (Views::CActionView* actions = ActionSheet()) {
    actions->ClearRows();
    // The boxes show the experiment's title and description (none once a
    // collection has cleared the experiment), not the last experiment's.
    actions->OnInitialUpdate();
  }
}

void FrameViews::ClearSheets() {
  ClearSheet(SheetKind::Data);
  ClearSheet(SheetKind::Action);
}

void FrameViews::AddAction(std::uint32_t time, const std::string& text) {
  Views::CActionView* sheet = ActionSheet();
  // Opens behind the watched window; if the sheet still cannot be had, the action is not shown.
  if (!sheet) sheet = ShowActionSheet(false);
  if (!sheet) return;
  // Only the sheet receives the row here.
  sheet->InsertAction(ActionData{time, text});
}

bool FrameViews::LiveTrace() const { return setup_.glue.LiveTrace(); }

void FrameViews::SetLiveTrace(bool on) {
  setup_.glue.SetLiveTrace(on);
  // The configuration keeps the same flag that the glue gets.
  setup_.configuration.LiveTrace = on;
}

void FrameViews::SetDrawNoSaveData(bool on) {
  // Stored for views made later, and pushed below to the graphs of views already open.
  drawNoSaveData_ = on;
  for (TraceDocument* document : TraceViews()) {
    Views::CPelmoraView& view = document->View();
    if (!view.HasGraph()) continue;
    view.Graph().Put(Graph::Dispid::DrawNoSaveData, on);
    // Non-live views are repainted explicitly so the change shows at once.
    if (!view.Live()) document->Window().update();
  }
}

// Reads the stop end of the glue's current selection.
double FrameViews::SelectionStop() const { return setup_.glue.Selection().stop; }

void FrameViews::SetSelectAll(bool on) {
  for (TraceDocument* document : TraceViews())
    if (Shell::TraceViewLink* link = document->Link()) link->SetSelectAll(on);
}

void FrameViews::ExportToDataSheet(int method) { setup_.glue.ExportToDataSheet(method); }

void FrameViews::UserScriptsReread(int saved) {
  for (TraceDocument* document : TraceViews()) document->View().UserScriptsReread(saved);
}

// ---- TraceWindowHost ----

TraceDocument* FrameViews::At(int window) const {
  const std::vector<TraceDocument*> views = TraceViews();
  // Out-of-range indexes give null; for example, with 3 views, windows -1 and 3 both give null.
  return window >= 0 && window < static_cast<int>(views.size()) ? views[static_cast<std::size_t>(window)] : nullptr;
}

std::vector<TraceWindowState> FrameViews::TraceWindows() const {
  std::vector<TraceWindowState> states;
  // Tab order, so entry i matches At(i).
  for (TraceDocument* document : TraceViews()) states.push_back(document->View().State());
  return states;
}

int FrameViews::OpenTraceWindow() {
  if (!OpenTraceView()) return -1;
  // Returns the last tab index, taking the new view to be last; with 2 views open the new one gets
  // index 2. Returns -1 if none opened.
  return static_cast<int>(TraceViews().size()) - 1;
}

void FrameViews::ShowTrace(int window, std::int32_t traceCode) {
  // This and the following window calls do nothing for an index At rejects.
  if (TraceDocument* document = At(window)) document->View().ShowTrace(traceCode);
}

void FrameViews::SetCamera(int window, std::int32_t camera) {
  if (TraceDocument* document = At(window)) document->View().SetCurrentCamera(camera);
}

void FrameViews::SetZone(int window, std::int32_t camera, std::int32_t zone) {
  if (TraceDocument* document = At(window)) document->View().SetSelectedZone(camera, zone);
}

void FrameViews::ConfigureGraphForTrace(int window, std::int32_t traceCode) {
  if (TraceDocument* document = At(window)) document->View().ConfigureGraphForTrace(traceCode);
}

void FrameViews::SetVisibleRange(int window, double start, double end) {
  if (TraceDocument* document = At(window)) document->View().SetVisibleRange(start, end);
}

void FrameViews::Redraw(int window) {
  if (TraceDocument* document = At(window)) document->Window().update();
}

bool FrameViews::IsSheetOpen(SheetKind sheet) const {
  return sheet == SheetKind::Data ? DataSheet() != nullptr : ActionSheet() != nullptr;
}

void FrameViews::OpenSheet(SheetKind sheet) {
  if (sheet == SheetKind::Data)
    ShowDataSheet();
  else
    ShowActionSheet();
}

}  // namespace ORV
