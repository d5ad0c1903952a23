/*
 * A Qt dialog shell over CustomTraceDialogModel: it builds the widgets, shows the model's list,
 * fields and mode, and turns clicks into model commands. Each command handler calls the model
 * first and then redraws through ShowList, ShowFields(model_.Shown()) and ShowMode, so the widgets
 * are rebuilt from the model rather than patched one by one. The model's confirm and error
 * callbacks are message boxes parented to this dialog. BuildControls, run from OnInitDialog, must
 * come before any Show or On method, since they all dereference the widget pointers it sets.
 * showing_ keeps ShowList's own list signals from reaching the model.
 */
#include "custom_traces/ui/custom_trace_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <pugixml.hpp>

#include "custom_traces/ui/custom_script_editor.h"
#include "custom_traces/ui/custom_script_help.h"
#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/resources.h"
#include "platform/ui/string_table.h"

namespace ORV::Traces {
namespace {

// The unit list: the string table's ten unit texts, "None" first.
constexpr int kUnitCount = 10;

// Both conversions use UTF-8, the encoding of the model's fields.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string U(const QString& text) { return text.toStdString(); }

}  // namespace

// Returns the Name attribute of each Command under the Commands root, in document order. A missing
// resource or XML that fails to parse gives an empty list, which leaves the Insert combo empty. A
// Command without a Name adds an empty string.
std::vector<std::string> LoadInsertNames() {
  std::vector<std::string> names;
  const auto text = UI::FindResource("custom_traces/commands.xml");
  if (!text) return names;
  pugi::xml_document doc;
  if (!doc.load_buffer(text->data(), text->size())) return names;
  for (pugi::xml_node command : doc.child("Commands").children("Command")) {
    names.emplace_back(command.attribute("Name").value());
  }
  return names;
}

// The widgets are not made here but in OnInitDialog. The confirm callback is true only for Yes.
// The dialog-unit size 309 by 337 is both the minimum and the starting size.
CustomTraceDialog::CustomTraceDialog(std::string folder, QWidget* parent)
    : UI::Dialog(UI::DialogFrame{QStringLiteral("Custom Traces"), true, true, 0, 0}, parent),
      model_(
          std::move(folder), UI::LoadString(UI::kNoUnitString),
          [this](const std::string& question) {
            return UI::MessageBox(this, Q(question), QString(), UI::MB_YESNO | UI::MB_ICONQUESTION) == UI::IDYES;
          },
          [this](const std::string& message) {
            UI::MessageBox(this, Q(message), QString(), UI::MB_OK | UI::MB_ICONEXCLAMATION);
          }) {
  setSizeGripEnabled(true);
  const QSize size = MapDialogRect(0, 0, 309, 337).size();
  setMinimumSize(size);
  resize(size);
}

CustomTraceDialog::~CustomTraceDialog() = default;

void CustomTraceDialog::SetCustomTraces(const std::map<int, std::shared_ptr<CustomTracesWithLuaContext>>& traces) {
  model_.SetCustomTraces(traces);
}

void CustomTraceDialog::SetNotifyWindow(std::shared_ptr<OS::MessageTarget> target) {
  model_.SetNotifyTarget(std::move(target));
}

void CustomTraceDialog::BuildControls() {
  // Converts dialog units to pixels; only the size of the mapped rectangle is used.
  const auto dlu = [this](int x, int y) { return MapDialogRect(0, 0, x, y).size(); };
  const QSize gap = dlu(4, 4);
  const auto button = [&](const QString& caption, int widthDlu) {
    auto* b = new QPushButton(caption, this);
    // No button is auto-default, so Enter on a focused button does not press it; Save is the one
    // default button.
    b->setAutoDefault(false);
    b->setMinimumSize(dlu(widthDlu, 14));
    return b;
  };
  // A number edit keeps every character typed and says at once what it
  // takes; Save reads it by the number boxes' rule.
  const auto number = [&](CustomTraceNumber which) {
    auto* e = new QLineEdit(this);
    UI::WatchNumberTyping(*e, CustomTraceNumberBox(which));
    // The width is capped at 40 dialog units; the height is left to the layout.
    e->setMaximumWidth(dlu(40, 0).width());
    return e;
  };

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(gap.width() * 2, gap.height() * 2, gap.width() * 2, gap.height() * 2);
  top->setSpacing(gap.height());

  // The list, with "+" and "-" on its right.
  auto* listRow = new QHBoxLayout;
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("traceList"));
  // The list stays between 44 and 60 dialog units high, so the script editor, the layout's
  // stretching widget, gets the rest of the height.
  list_->setMinimumHeight(dlu(0, 44).height());
  list_->setMaximumHeight(dlu(0, 60).height());
  auto* listButtons = new QVBoxLayout;
  add_ = button(QStringLiteral("+"), 16);
  remove_ = button(QStringLiteral("-"), 16);
  listButtons->addWidget(add_);
  listButtons->addWidget(remove_);
  listButtons->addStretch();
  listRow->addWidget(list_, 1);
  listRow->addLayout(listButtons);
  top->addLayout(listRow);

  // Name, sample rate and unit.
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(gap.width() * 2);
  name_ = new QLineEdit(this);
  sampleRate_ = new QComboBox(this);
  // The items follow kSampleRateNames, so a combo index equals CustomTraceFields::sampleRate.
  for (const char* rate : kSampleRateNames) sampleRate_->addItem(QString::fromLatin1(rate));
  unit_ = new QComboBox(this);
  // Editable with NoInsert: a typed unit stays in the edit text and is never added as an item. The
  // items remain the ten string-table entries, so their indexes keep matching the model's
  // unitIndex.
  unit_->setEditable(true);
  unit_->setInsertPolicy(QComboBox::NoInsert);
  // The unit texts are taken as consecutive string IDs from kNoUnitString, "None" first.
  for (int i = 0; i < kUnitCount; ++i) unit_->addItem(UI::LoadQString(UI::kNoUnitString + i));
  fields->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
  fields->addWidget(name_, 0, 1, 1, 3);
  fields->addWidget(new QLabel(QStringLiteral("Sample rate"), this), 1, 0);
  fields->addWidget(sampleRate_, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("Unit type"), this), 1, 2);
  fields->addWidget(unit_, 1, 3);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);
  top->addLayout(fields);

  // The axis settings: the two check boxes and the two number groups.
  auto* axis = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  autoRange_ = new QCheckBox(QStringLiteral("Auto Range"), this);
  showUnit_ = new QCheckBox(QStringLiteral("Show Unit Type"), this);
  checks->addWidget(autoRange_);
  checks->addWidget(showUnit_);
  checks->addStretch();
  // Makes a titled box with two labelled number edits and stores them through `a` and `b` into the
  // member pointers passed in.
  const auto group = [&](const QString& title, const QString& first, QLineEdit*& a, const QString& second,
                         QLineEdit*& b, CustomTraceNumber firstNumber, CustomTraceNumber secondNumber) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    a = number(firstNumber);
    b = number(secondNumber);
    grid->addWidget(new QLabel(first, box), 0, 0);
    grid->addWidget(a, 0, 1);
    grid->addWidget(new QLabel(second, box), 1, 0);
    grid->addWidget(b, 1, 1);
    return box;
  };
  axis->addLayout(checks);
  axis->addWidget(group(QStringLiteral("Vertical Limits"), QStringLiteral("Minimum"), minimum_,
                        QStringLiteral("Maximum"), maximum_, CustomTraceNumber::Minimum, CustomTraceNumber::Maximum));
  axis->addWidget(group(QStringLiteral("Label Count"), QStringLiteral("Horizontal"), horizontal_,
                        QStringLiteral("Vertical"), vertical_, CustomTraceNumber::Horizontal,
                        CustomTraceNumber::Vertical));
  axis->addStretch();
  top->addLayout(axis);

  // "Script", and the names to insert on the right.
  auto* scriptRow = new QHBoxLayout;
  scriptLabel_ = new QLabel(QStringLiteral("Script"), this);
  insert_ = new QComboBox(this);
  insert_->setObjectName(QStringLiteral("insertList"));
  insert_->setMinimumWidth(dlu(90, 0).width());
  for (const std::string& name : LoadInsertNames()) insert_->addItem(Q(name));
  insertButton_ = button(QStringLiteral("Insert"), 40);
  scriptRow->addWidget(scriptLabel_);
  scriptRow->addStretch();
  scriptRow->addWidget(insert_);
  scriptRow->addWidget(insertButton_);
  top->addLayout(scriptRow);

  editor_ = new CustomScriptEditor(this);
  editor_->setMinimumHeight(dlu(0, 80).height());
  top->addWidget(editor_, 1);

  // "?" on the left; "Edit", "Save" and "Cancel" on the right.
  auto* buttons = new QHBoxLayout;
  help_ = button(QStringLiteral("?"), 16);
  edit_ = button(QStringLiteral("Edit"), 50);
  save_ = button(QStringLiteral("Save"), 50);
  save_->setDefault(true);
  cancel_ = button(QStringLiteral("Cancel"), 50);
  buttons->addWidget(help_);
  buttons->addStretch();
  buttons->addWidget(edit_);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  top->addLayout(buttons);

  // Every handler redraws from the model; a double click goes to OnEdit, which does nothing in
  // edit mode.
  connect(add_, &QPushButton::clicked, this, [this] { OnNew(); });
  connect(remove_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancelEdit(); });
  connect(help_, &QPushButton::clicked, this, [this] { OnHelp(); });
  connect(insertButton_, &QPushButton::clicked, this, [this] { OnInsert(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this] { OnSelectionChanged(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
}

// The order matters: the widgets must exist before the model's list and fields are shown in them.
// Returns false after giving the list focus itself.
bool CustomTraceDialog::OnInitDialog() {
  BuildControls();
  model_.Fill();
  ShowList();
  ShowFields(model_.Shown());
  ShowMode();
  list_->setFocus(Qt::OtherFocusReason);
  return false;
}

// clear, addItem and setCurrentRow all emit currentRowChanged. Without showing_,
// OnSelectionChanged would pass rows such as -1 after clear to model_.Select and overwrite its
// selection. With no selection, setCurrentRow(-1) is followed by clearSelection.
void CustomTraceDialog::ShowList() {
  showing_ = true;
  list_->clear();
  for (const std::string& line : model_.Lines()) list_->addItem(Q(line));
  list_->setCurrentRow(model_.Selection());
  if (model_.Selection() < 0) list_->clearSelection();
  showing_ = false;
}

void CustomTraceDialog::ShowFields(const CustomTraceFields& f) {
  name_->setText(Q(f.name));
  // An out-of-range rate, for example 5 with three names, leaves the combo blank (-1).
  sampleRate_->setCurrentIndex(f.sampleRate >= 0 && f.sampleRate < sampleRate_->count() ? f.sampleRate : -1);
  // An index inside the list selects that entry and ignores unitText; any other index shows the
  // stored text in the edit.
  if (f.unitIndex >= 0 && f.unitIndex < unit_->count()) {
    unit_->setCurrentIndex(f.unitIndex);
  } else {
    unit_->setCurrentIndex(-1);
    unit_->setEditText(Q(f.unitText));
  }
  minimum_->setText(Q(f.minimum));
  maximum_->setText(Q(f.maximum));
  horizontal_->setText(Q(f.horizontal));
  vertical_->setText(Q(f.vertical));
  autoRange_->setChecked(f.autoRange);
  showUnit_->setChecked(f.showUnit);
  editor_->setText(Q(f.code));
}

// Edit mode enables the fields, Save and Cancel and locks the list, "+" and "-". Browse mode does
// the reverse. Edit also needs a non-empty list. Insert and "?" are never disabled; OnInsert
// checks the mode itself.
void CustomTraceDialog::ShowMode() {
  const bool editing = model_.Editing();
  for (QWidget* w : std::initializer_list<QWidget*>{name_, sampleRate_, unit_, editor_, save_, cancel_, minimum_,
                                                    maximum_, horizontal_, vertical_, showUnit_, autoRange_}) {
    w->setEnabled(editing);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{list_, remove_, add_}) w->setEnabled(!editing);
  edit_->setEnabled(model_.CanEdit());
}

CustomTraceFields CustomTraceDialog::ReadFields() const {
  CustomTraceFields f;
  f.name = U(name_->text());
  // -1 when no rate is chosen; the model stores it as is.
  f.sampleRate = sampleRate_->currentIndex();
  f.unitText = U(unit_->currentText());
  // A typed unit that is one of the list's is that entry; any other is -1.
  f.unitIndex = unit_->findText(unit_->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  f.autoRange = autoRange_->isChecked();
  f.showUnit = showUnit_->isChecked();
  f.minimum = U(minimum_->text());
  f.maximum = U(maximum_->text());
  f.horizontal = U(horizontal_->text());
  f.vertical = U(vertical_->text());
  f.code = U(editor_->text());
  return f;
}

void CustomTraceDialog::OnSelectionChanged() {
  // Ignores the changes ShowList makes. The list is disabled while editing, so the user can change
  // the selection only in browse mode.
  if (showing_) return;
  model_.Select(list_->currentRow());
  ShowFields(model_.Shown());
}

void CustomTraceDialog::OnNew() {
  // The model appends the new trace, selects it and enters edit mode; ShowList rebuilds the list
  // so the new row appears selected.
  model_.New();
  ShowList();
  ShowFields(model_.Shown());
  ShowMode();
  name_->setFocus(Qt::OtherFocusReason);
  // The default name is selected so that typing replaces it.
  name_->selectAll();
}

void CustomTraceDialog::OnEdit() {
  // The fields already show the selected entry, so only the mode is redrawn.
  if (model_.Editing()) return;
  model_.Edit();
  ShowMode();
  editor_->setFocus(Qt::OtherFocusReason);
}

void CustomTraceDialog::OnSave() {
  const auto result = model_.Save(ReadFields());
  // Refused input puts the focus on the edit at fault. RangeNotDrawable always picks the minimum
  // edit; for NotTaken the switch maps NotTakenNumber to its edit.
  if (result == CustomTraceDialogModel::SaveResult::RangeNotDrawable ||
      result == CustomTraceDialogModel::SaveResult::NotTaken) {
    // The edit refused (the limits for a range not drawn) again, to be typed over.
    QLineEdit* edit = minimum_;
    if (result == CustomTraceDialogModel::SaveResult::NotTaken) {
      switch (model_.NotTakenNumber()) {
        case CustomTraceNumber::Minimum:
          break;
        case CustomTraceNumber::Maximum:
          edit = maximum_;
          break;
        case CustomTraceNumber::Horizontal:
          edit = horizontal_;
          break;
        case CustomTraceNumber::Vertical:
          edit = vertical_;
          break;
      }
    }
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
  }
  // Any refusal returns without redrawing, so the user's typed values stay for correction.
  // WriteFailed still redraws because the model has left edit mode and changed the record.
  if (result != CustomTraceDialogModel::SaveResult::Saved &&
      result != CustomTraceDialogModel::SaveResult::WriteFailed) {
    return;
  }
  ShowList();
  ShowFields(model_.Shown());
  ShowMode();
}

void CustomTraceDialog::OnCancelEdit() {
  // Redrawing from the model drops the user's unsaved edits. A never-saved new entry is removed,
  // so its row disappears.
  model_.Cancel();
  ShowList();
  ShowFields(model_.Shown());
  ShowMode();
}

void CustomTraceDialog::OnDelete() {
  // No selection or a No answer changes nothing, so nothing is redrawn.
  if (!model_.Delete()) return;
  ShowList();
  ShowFields(model_.Shown());
  ShowMode();
}

void CustomTraceDialog::OnHelp() {
  // Only one help window exists at a time. A window that is still open is left as it is; a closed
  // one is destroyed before a new one is made.
  if (helpWindow_ && !helpWindow_->Closed()) return;
  helpWindow_.reset();
  const QString text = CustomScriptHelp::LoadHelpText();
  // Without help text no window is made.
  if (text.isEmpty()) return;
  helpWindow_ = std::make_unique<CustomScriptHelp>(text, this);
  helpWindow_->Create();
}

void CustomTraceDialog::OnInsert() {
  // Names go into the script only while it is being edited.
  if (!model_.Editing() || insert_->currentIndex() < 0) return;
  editor_->InsertAtCaret(insert_->currentText());
}

}  // namespace ORV::Traces
