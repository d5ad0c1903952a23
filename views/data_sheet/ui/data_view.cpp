/*
 * Shows the data sheet as a scroll area whose canvas stacks, per calculation method, a caption
 * label above a QTableWidget. It also routes the sheet's commands, comment edits, the Delete key
 * and the exports. Every change goes to DataSheetModel first and then through Sync, which drops
 * the widgets of methods the model no longer has, creates widgets for new ones, copies the cells
 * and lays the tables out in the model's method order. syncing_ is set during Sync so that cell
 * changes it makes are not taken as user edits. The Excel export uses two replaceable function
 * members, one to choose the path and one to open the workbook.
 */
#include "views/data_sheet/ui/data_view.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>

#include "core/base/configuration.h"
#include "core/base/paths.h"
#include "core/experiment/experiment_data.h"
#include "platform/ui/app_services.h"
#include "platform/ui/command_router.h"
#include "platform/ui/docking_pane.h"
#include "platform/ui/dpi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/sheet_edit_key.h"
#include "platform/ui/string_table.h"
#include "platform/ui/text_limit.h"
#include "views/data_sheet/data_sheet_export.h"

namespace ORV::Views {

namespace {

constexpr const char* kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Pixel widths of the fixed columns of a method's table.
std::vector<int> FixedWidths(std::int32_t method) {
  // Widths are given at 96 DPI and scaled in SyncTable. The counts match each method's fixed
  // captions: four for video measurements, seven for the mean, five otherwise.
  if (method == CalculationData::kVideoMeasurement) return {200, 100, 120, 80};
  std::vector<int> widths = {200, 100, 100, 110, 110};
  if (method == CalculationData::kMean) widths.insert(widths.end(), {110, 110});
  return widths;
}

// The comment's editor takes no more than a comment holds, so that nothing
// typed is cut when it is stored.
class CommentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit is limited; any other editor is returned as it was made.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
      UI::LimitTextUnits(*line, static_cast<int>(CalculationData::kMaxCommentUnits));
    return editor;
  }
};

}  // namespace

bool DesktopHasSpreadsheetApplication() {
  QProcess probe;
  // Asks xdg-mime for the desktop's default application for the xlsx MIME type.
  probe.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), kXlsxType});
  // A probe still running after three seconds is killed and counted as no application, so it
  // cannot hold the caller for much more than four seconds. A tool that cannot start also ends
  // here.
  if (!probe.waitForFinished(3000)) {
    probe.kill();
    probe.waitForFinished(1000);
    return false;
  }
  // Only a normal exit with code 0 and a non-empty answer counts as having an application.
  return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0 &&
         !probe.readAllStandardOutput().trimmed().isEmpty();
}

CDataView::CDataView(ExperimentData& experiment, const Configuration& config, std::function<bool()> spreadsheetProbe,
                     QWidget* parent)
    : QScrollArea(parent),
      experiment_(experiment),
      config_(config),
      model_(experiment),
      spreadsheetPresent_(spreadsheetProbe ? spreadsheetProbe() : false),
      canvas_(new QWidget) {
  setWindowTitle(UI::LoadQString(UI::kDataSheetString));
  setWidget(canvas_);
  // The canvas is not resizable, so Layout sizes it itself and the area scrolls when the tables
  // outgrow the viewport.
  setWidgetResizable(false);
  setBackgroundRole(QPalette::Base);
  canvas_->setFont(UI::MakePointFont(config_.FontName, config_.HeaderFontSize));
  // These are the default actions. ExportToExcel checks each member is set before using it, so
  // either can be replaced or emptied.
  chooseWorkbookPath = [this] { return AskWorkbookPath(); };
  openWorkbook = [](const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
}

CDataView::~CDataView() = default;

// Converts a value given for 96 DPI to the screen's DPI.
int CDataView::Scale(int value96) const { return ScaleByDpi(value96, QueryDpi()); }

QTableWidget* CDataView::TableWidget(std::int32_t method) const {
  const auto it = windows_.find(method);
  return it == windows_.end() ? nullptr : it->second.list;
}

QLabel* CDataView::CaptionLabel(std::int32_t method) const {
  const auto it = windows_.find(method);
  return it == windows_.end() ? nullptr : it->second.caption;
}

int CDataView::AddMeasurementRow(std::int32_t method, std::int32_t traceKind, std::int32_t zone, double value,
                                 double start, double end, int row, const std::string& comment, std::int32_t count,
                                 std::int32_t /*camera*/, double sd, double se) {
  // The model does the work, Sync brings the widgets up to date, and the result is the model's
  // row.
  const int result = model_.AddMeasurementRow(method, traceKind, zone, value, start, end, row, comment, count, sd, se);
  Sync();
  return result;
}

void CDataView::DestroyCameraTables() {
  model_.DestroyCameraTables();
  Sync();
}

void CDataView::Refresh() {
  model_.Refresh();
  Sync();
}

int CDataView::AddCalculation(std::vector<CalculationData> records) {
  const int row = model_.AddCalculation(std::move(records));
  Sync();
  return row;
}

void CDataView::AddVideoMeasurements() {
  model_.AddVideoMeasurements();
  Sync();
}

void CDataView::RegisterCommands(UI::CommandRouter& router, std::function<void()> openCsvDialog) {
  // Each command's update handler enables it from the current state. The CSV command opens the
  // caller's dialog rather than exporting here.
  router.OnCommand(kExportExcelCommand, [this] { ExportToExcel(); });
  router.OnUpdate(kExportExcelCommand, [this](UI::CmdUI& ui) { ui.Enable(CanExportToExcel()); });
  router.OnCommand(kExportCsvCommand, std::move(openCsvDialog));
  router.OnUpdate(kExportCsvCommand, [this](UI::CmdUI& ui) { ui.Enable(CanExportToCsv()); });
  router.OnCommand(kClearCommand, [this] { ClearSheet(); });
  router.OnUpdate(kClearCommand, [this](UI::CmdUI& ui) { ui.Enable(CanClear()); });
}

void CDataView::UnregisterCommands(UI::CommandRouter& router) {
  // Hands the router empty functions for each command that RegisterCommands set.
  for (const UI::CommandId id : {kExportExcelCommand, kExportCsvCommand, kClearCommand}) {
    router.OnCommand(id, {});
    router.OnUpdate(id, {});
  }
}

bool CDataView::CanExportToCsv() const {
  // This asks the experiment's stored calculations, not the model's tables.
  return experiment_.Read([](const ExperimentContents& c) { return !c.calculations.empty(); });
}

void CDataView::Sync() {
  // syncing_ stays set until the end, so any cellChanged raised by the setText calls below returns
  // at once in OnCommentEdited.
  syncing_ = true;
  // Tables whose method left the sheet go.
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (model_.Table(it->first) == nullptr) {
      // Deleting a child widget also removes it from the canvas. The map entry goes with it, so
      // Layout no longer sees the method.
      delete it->second.caption;
      delete it->second.list;
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::int32_t method : model_.MethodOrder()) {
    // operator[] makes an empty entry for a method new to the sheet, and the block below fills it
    // once.
    TableWindows& w = windows_[method];
    if (w.list == nullptr) {
      w.caption = new QLabel(QString::fromStdString(DataSheetModel::MethodCaption(method)), canvas_);
      w.caption->setFont(canvas_->font());
      w.list = new QTableWidget(canvas_);
      w.list->setObjectName(QStringLiteral("DataSheetList%1").arg(kListId));
      w.list->setFont(UI::MakePointFont(config_.FontName, config_.PanelFontSize));
      w.list->setSelectionBehavior(QAbstractItemView::SelectRows);
      w.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
      w.list->setShowGrid(true);
      w.list->verticalHeader()->hide();
      w.list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
      // F2 edits a comment here, where it would otherwise add a marker.
      UI::KeepEditKeyInSheet(*w.list);
      // Column 0 is the comment, and its delegate limits the editor's length.
      w.list->setItemDelegateForColumn(0, new CommentDelegate(w.list));
      // The view filters each list's events so that eventFilter sees the Delete key.
      w.list->installEventFilter(this);
      // The list is the connection's context, so the connection ends when Sync deletes the list.
      QObject::connect(w.list, &QTableWidget::cellChanged, w.list,
                       [this, method](int row, int column) { OnCommentEdited(method, row, column); });
      w.caption->show();
      w.list->show();
    }
    SyncTable(*model_.Table(method), w);
  }
  Layout();
  syncing_ = false;
}

void CDataView::SyncTable(const DataSheetTable& table, TableWindows& w) {
  QTableWidget& list = *w.list;
  const int columns = static_cast<int>(table.captions.size());
  // Headers and widths are set only when the column count changes, on creation or when a trace
  // column was added. Every column's width is then set again, including widths the user changed.
  if (list.columnCount() != columns) {
    list.setColumnCount(columns);
    const std::vector<int> fixed = FixedWidths(table.method);
    const QFontMetrics metrics(canvas_->font());
    for (int c = 0; c < columns; ++c) {
      const QString caption = QString::fromStdString(table.captions[std::size_t(c)]);
      list.setHorizontalHeaderItem(c, new QTableWidgetItem(caption));
      // Fixed columns take their scaled width. Trace columns take the caption's width plus 5 px,
      // but at least 100 px scaled.
      const int width = std::size_t(c) < fixed.size() ? Scale(fixed[std::size_t(c)])
                                                      : std::max(Scale(100), metrics.horizontalAdvance(caption) + 5);
      list.setColumnWidth(c, width);
    }
  }
  // Rows past the model's count are dropped, and new rows start without items.
  list.setRowCount(static_cast<int>(table.rows.size()));
  for (int r = 0; r < list.rowCount(); ++r) {
    for (int c = 0; c < columns; ++c) {
      const QString text = QString::fromStdString(table.rows[std::size_t(r)][std::size_t(c)]);
      QTableWidgetItem* item = list.item(r, c);
      // Each cell's item is made once: centred, and read-only in every column but the comment.
      if (item == nullptr) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        // Only the comment is edited.
        if (c != 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        list.setItem(r, c, item);
      }
      // Text is only set when it differs, so unchanged cells raise no cellChanged.
      if (item->text() != text) item->setText(text);
    }
  }
}

void CDataView::Layout() {
  const int left = Scale(10);
  // Tables span from 10 px to 20 px short of the viewport's right edge, but are never narrower
  // than 100 px scaled.
  const int right = std::max(left + Scale(100), viewport()->width() - 20);
  int top = 0;
  for (const std::int32_t method : model_.MethodOrder()) {
    TableWindows& w = windows_[method];
    // Each table takes a 30 px band with its 20 px caption at the bottom, then a 100 px list. At
    // 96 DPI, two tables put captions at y 10 and 140 and lists at 30 and 160, and make the canvas
    // 290 px high.
    top += Scale(30);
    w.caption->setGeometry(left, top - Scale(20), right - left, Scale(20));
    w.list->setGeometry(left, top, right - left, Scale(100));
    top += Scale(100);
  }
  canvas_->resize(viewport()->width(), top + Scale(30));
}

void CDataView::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  // The layout follows the viewport's new width, because the canvas is not resized by the scroll
  // area.
  Layout();
}

void CDataView::OnCommentEdited(std::int32_t method, int row, int column) {
  // Changes made by Sync and changes to columns other than the comment are ignored.
  if (syncing_ || column != 0) return;
  QTableWidget* list = TableWidget(method);
  if (list == nullptr || list->item(row, 0) == nullptr) return;
  // The model cuts the text, stores it and marks the experiment modified.
  model_.SetComment(method, row, list->item(row, 0)->text().toStdString());
  Sync();  // the cell shows the comment as stored
}

bool CDataView::eventFilter(QObject* watched, QEvent* e) {
  // This acts only on a Delete key press in one of the sheet's lists. When no table has a
  // selection, the key goes on to the default handling.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
    for (const auto& [method, w] : windows_) {
      if (w.list == watched) {  // an open editor takes its own keys
        if (DeleteSelectedRows()) return true;
      }
    }
  }
  return QScrollArea::eventFilter(watched, e);
}

bool CDataView::DeleteSelectedRows() {
  // The last table in the sheet's order with a selection.
  std::int32_t chosen = -1;
  std::vector<int> rows;
  for (const std::int32_t method : model_.MethodOrder()) {
    QTableWidget* list = TableWidget(method);
    std::vector<int> selected;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) selected.push_back(index.row());
    // Only the rows of the last table with a selection are kept; selections in earlier tables stay
    // as they are.
    if (!selected.empty()) {
      chosen = method;
      rows = std::move(selected);
    }
  }
  if (chosen < 0) return false;
  // A declined confirmation still consumes the key, so Delete does nothing else.
  if (UI::MessageBox(this, UI::LoadQString(UI::kDeleteSelectedItemsExperimentString), QString(),
                     UI::MB_YESNO | UI::MB_ICONQUESTION) != UI::IDYES) {
    return true;
  }
  // The rows may be in any order, because the model sorts and filters them.
  model_.DeleteRows(chosen, std::move(rows));
  // The selection is cleared before Sync, so it does not stay on the rows that moved up.
  TableWidget(chosen)->clearSelection();
  Sync();
  return true;
}

void CDataView::ClearSheet() {
  // With no tables there is nothing to clear, and no question is asked.
  if (!model_.HasTables()) return;
  if (UI::MessageBox(this, UI::LoadQString(UI::kAllCollectedDataDataString), UI::ApplicationTitle(),
                     UI::MB_YESNO | UI::MB_ICONQUESTION) != UI::IDYES) {
    return;
  }
  model_.Clear();
  Sync();
}

bool CDataView::ExportToCsv(const std::string& path, std::int32_t method) {
  std::string error;
  // The namespace-level export writes the file. On failure its error text is shown and false is
  // returned.
  if (Views::ExportToCsv(model_, path, method, error)) return true;
  UI::MessageBox(this, QString::fromStdString(error), QString(), UI::MB_OK | UI::MB_ICONERROR);
  return false;
}

std::string CDataView::SaveFolder() const { return config_.LastUsedExperimentPath; }

std::string CDataView::SaveFileName(std::string_view extension) const {
  // The file name comes from the experiment's current title and the extension.
  return FileNameFromTitle(experiment_.Read([](const ExperimentContents& c) { return c.title; }), extension);
}

std::optional<std::string> CDataView::AskWorkbookPath() {
  UI::FileDialogRequest request;
  request.save = true;
  request.filter = "Microsoft Excel (*.xlsx)|*.xlsx|All Files (*.*)|*.*||";
  request.defaultExtension = "xlsx";
  request.folder = SaveFolder();
  request.fileName = SaveFileName(".xlsx");
  return UI::AskForFile(this, request);
}

bool CDataView::ExportToExcel() {
  if (!chooseWorkbookPath) return false;
  const std::optional<std::string> chosen = chooseWorkbookPath();
  // A cancelled dialog or an empty path ends the export without a message.
  if (!chosen || chosen->empty()) return false;
  // The file written and opened is WorkbookPath's result for the choice, not the choice itself.
  const std::string path = WorkbookPath(*chosen);
  std::string error;
  if (!Views::ExportToExcel(model_, path, error)) {
    UI::MessageBox(this, QString::fromStdString(error), QString(), UI::MB_OK | UI::MB_ICONERROR);
    return false;
  }
  // The workbook is opened only when the constructor's probe found a spreadsheet application and
  // an opener is set.
  if (spreadsheetPresent_ && openWorkbook) openWorkbook(path);
  return true;
}

}  // namespace ORV::Views
