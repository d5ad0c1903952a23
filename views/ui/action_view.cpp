/*
 * Shows and edits an experiment's title, description and list of timed actions in a Qt form,
 * passing every edit to ActionSheetModel. The model decides where rows go and what their time text
 * is; the table mirrors it, and deletes remove rows from the model before the list so both hold
 * the same rows. The filling_ flag is set while the view writes into its own widgets, so change
 * signals it causes are not stored as user edits. A double click asks the model for a time and
 * posts a navigation message to the main window.
 */
#include "views/ui/action_view.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <algorithm>

#include "core/experiment/experiment_data.h"
#include "platform/ui/message_box.h"
#include "platform/ui/sheet_edit_key.h"
#include "platform/ui/string_table.h"
#include "views/trace_view.h"

namespace ORV::Views {

namespace {
constexpr std::uint32_t kActionSheetTitle = 132;
constexpr std::uint32_t kClearQuestion = 133;
constexpr std::uint32_t kDeleteQuestion = 209;
}  // namespace

CActionView::CActionView(ExperimentData& experiment, int traceTimeSpan, std::shared_ptr<OS::MessageTarget> mainWindow,
                         std::function<std::vector<CPelmoraView*>()> views, QWidget* parent)
    : QWidget(parent),
      experiment_(experiment),
      traceTimeSpan_(traceTimeSpan),
      mainWindow_(std::move(mainWindow)),
      views_(std::move(views)),
      model_(experiment),
      title_(new QLineEdit(this)),
      description_(new QPlainTextEdit(this)),
      list_(new QTableWidget(0, 2, this)) {
  setWindowTitle(UI::LoadQString(kActionSheetTitle));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Title:"), this), 0, 0);
  grid->addWidget(title_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0, Qt::AlignTop);
  description_->setFixedHeight(60);
  description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->addWidget(description_, 1, 1);
  grid->addWidget(list_, 2, 0, 1, 2);
  grid->setRowStretch(2, 1);

  list_->setHorizontalHeaderLabels({QStringLiteral("Action Description"), QStringLiteral("Time")});
  list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  list_->setColumnWidth(1, 120);
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows are edited only with the edit key or a click on an already selected cell, so a double
  // click stays free for GoTo.
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // F2 edits a description here, where it would otherwise add a marker.
  UI::KeepEditKeyInSheet(*list_);
  // The filter catches the Delete key for the list.
  list_->installEventFilter(this);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { GoTo(row); });
  connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Only the description column is stored. The time column is read-only, and changes made while
    // filling are ignored.
    if (filling_ || item->column() != 0) return;
    // The open trace views are passed along so their marker annotations follow the new text.
    model_.EditDescription(static_cast<std::size_t>(item->row()), item->text().toStdString(), views_());
  });
  // The experiment takes what the user types at once; the running backup
  // gets it when the box loses the focus.
  connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.EditTitle(text.toStdString()); });
  // textChanged also fires for setPlainText, hence the filling_ check. QLineEdit's textEdited
  // fires only for user typing, so the title's handler needs no such check.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) model_.EditExperimentDescription(description_->toPlainText().toStdString());
  });
  // These filters let focus-out write the edited texts.
  title_->installEventFilter(this);
  description_->installEventFilter(this);
}

void CActionView::OnInitialUpdate() {
  const auto [title, description] =
      experiment_.Read([](const ExperimentContents& c) { return std::pair(c.title, c.description); });
  // Guards setPlainText, which would otherwise store the loaded description back as an edit.
  filling_ = true;
  title_->setText(QString::fromStdString(title));
  description_->setPlainText(QString::fromStdString(description));
  filling_ = false;
}

void CActionView::InsertAction(const ActionData& action) {
  // The model chooses the row, so the list inserts at the same position and the two stay in step.
  const std::size_t row = model_.InsertAction(action);
  // setItem emits itemChanged; filling_ keeps that from being stored as an edit.
  filling_ = true;
  list_->insertRow(static_cast<int>(row));
  list_->setItem(static_cast<int>(row), 0, new QTableWidgetItem(QString::fromStdString(action.text)));
  auto* time = new QTableWidgetItem(QString::fromStdString(model_.TimeText(row)));
  time->setTextAlignment(Qt::AlignCenter);
  time->setFlags(time->flags() & ~Qt::ItemIsEditable);
  list_->setItem(static_cast<int>(row), 1, time);
  filling_ = false;
}

bool CActionView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == title_ || watched == description_)) model_.WriteEditedTexts();
  // Delete is consumed only when rows are selected; otherwise it passes on to the base filter.
  if (event->type() == QEvent::KeyPress && watched == list_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !list_->selectionModel()->selectedRows().isEmpty()) {
    DeleteSelected();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CActionView::DeleteSelected() {
  std::vector<std::size_t> rows;
  for (const QModelIndex& i : list_->selectionModel()->selectedRows())
    rows.push_back(static_cast<std::size_t>(i.row()));
  if (rows.empty()) return;
  if (UI::MessageBox(this, UI::LoadQString(kDeleteQuestion), UI::ApplicationTitle(),
                     UI::MB_YESNO | UI::MB_ICONQUESTION) != UI::IDYES)
    return;
  // Sorted ascending for the model. The list then removes rows from the highest index down, so the
  // earlier indexes stay valid. For example, for rows {1,3}, row 3 goes first, then row 1.
  std::sort(rows.begin(), rows.end());
  model_.DeleteRows(rows);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) list_->removeRow(static_cast<int>(*it));
}

void CActionView::DeleteRow(std::size_t row) {
  // Out-of-range rows are ignored.
  if (row >= model_.RowCount()) return;
  model_.DeleteRow(row);
  list_->removeRow(static_cast<int>(row));
}

void CActionView::ClearRows() {
  while (model_.RowCount() > 0) model_.DeleteRow(model_.RowCount() - 1);
  list_->setRowCount(0);
}

bool CActionView::OnCommand(int command) {
  if (command != kClearCommand) return false;
  // The clear command counts as handled even when there is nothing to clear or the user answers
  // no.
  if (!CanClear()) return true;
  if (UI::MessageBox(this, UI::LoadQString(kClearQuestion), UI::ApplicationTitle(),
                     UI::MB_YESNO | UI::MB_ICONQUESTION) != UI::IDYES)
    return true;
  model_.Clear();
  list_->setRowCount(0);
  return true;
}

void CActionView::GoTo(int row) {
  if (row < 0) return;
  // The model may give no time, and then nothing is posted. Code 1 carries the seconds to the main
  // window's navigation.
  if (const auto seconds = model_.GoToSeconds(static_cast<std::size_t>(row), traceTimeSpan_); seconds && mainWindow_)
    mainWindow_->PostMessage(WM_TRACE_NAVIGATE, 1, static_cast<OS::LPARAM>(*seconds));
}

}  // namespace ORV::Views
