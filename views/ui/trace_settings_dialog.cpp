/*
 * A fixed-layout trace settings dialog in dialog units that forwards to TraceSettingsEditor, which
 * holds the kinds, the selection and the values. Choosing a kind in the combo box selects it in
 * the editor and refills the boxes from the fields it returns. OK copies the boxes and check boxes
 * into the current fields and lets the editor judge them. A stored result closes the dialog, a
 * refused box is named and focused, and a range the graph cannot draw brings a message while the
 * dialog stays open.
 */
#include "views/ui/trace_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/string_table.h"

namespace ORV::Views {

namespace {

UI::DialogFrame Frame() {
  UI::DialogFrame frame;
  frame.caption = QStringLiteral("Trace Settings");
  // Width and height are in dialog units, as are all the MapDialogRect positions below.
  frame.widthDlu = 196;
  frame.heightDlu = 124;
  return frame;
}

// The string loader is handed to the editor, so it can look up program texts by id.
std::string ProgramText(std::uint32_t id) { return UI::LoadString(id); }

}  // namespace

CTraceSettingsDialog::CTraceSettingsDialog(CPelmoraDoc& doc, CustomTraceList customTraces, std::uint32_t interfaceType,
                                           QWidget* parent)
    : Dialog(Frame(), parent),
      editor_(doc, std::move(customTraces), interfaceType, ProgramText),
      kinds_(new QComboBox(this)),
      minimum_(new QLineEdit(this)),
      maximum_(new QLineEdit(this)),
      horizontal_(new QLineEdit(this)),
      vertical_(new QLineEdit(this)),
      unit_(new QLabel(this)),
      showUnit_(new QCheckBox(QStringLiteral("Show trace unit"), this)),
      autoRange_(new QCheckBox(QStringLiteral("Auto range"), this)) {
  const auto label = [this](const char* text, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    // Each label sits 3 units below its control's top, so the text lines up with the box beside
    // it.
    l->setGeometry(MapDialogRect(7, y + 3, 66, 8));
  };
  label("Trace:", 7);
  kinds_->setGeometry(MapDialogRect(76, 7, 113, 14));
  label("Minimum:", 29);
  minimum_->setGeometry(MapDialogRect(76, 29, 44, 14));
  label("Maximum:", 47);
  maximum_->setGeometry(MapDialogRect(76, 47, 44, 14));
  label("Horizontal labels:", 65);
  horizontal_->setGeometry(MapDialogRect(76, 65, 44, 14));
  label("Vertical labels:", 83);
  vertical_->setGeometry(MapDialogRect(76, 83, 44, 14));
  for (QLineEdit* e : {minimum_, maximum_, horizontal_, vertical_}) e->setAlignment(Qt::AlignRight);
  using Box = TraceSettingsEditor::Box;
  for (const Box box : {Box::Minimum, Box::Maximum, Box::HorizontalLabels, Box::VerticalLabels})
    UI::WatchNumberTyping(*BoxEdit(box), TraceSettingsEditor::Takes(box));
  auto* unitCaption = new QLabel(QStringLiteral("Unit:"), this);
  unitCaption->setGeometry(MapDialogRect(128, 32, 22, 8));
  unit_->setGeometry(MapDialogRect(150, 32, 42, 8));
  showUnit_->setGeometry(MapDialogRect(128, 49, 64, 10));
  autoRange_->setGeometry(MapDialogRect(128, 67, 64, 10));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(MapDialogRect(85, 103, 50, 14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(MapDialogRect(139, 103, 50, 14));
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(kinds_, &QComboBox::currentIndexChanged, this, [this](int row) {
    // Row -1 (no selection) and the row already selected are ignored, so reselecting a kind does
    // not overwrite the boxes.
    if (row >= 0 && row != editor_.Selected()) Show(editor_.Select(row));
  });
}

bool CTraceSettingsDialog::OnInitDialog() {
  {
    // Blocked while filling, so adding items and setting the index do not fire Select before the
    // editor's current fields are shown.
    const QSignalBlocker block(kinds_);
    for (const auto& row : editor_.Rows()) kinds_->addItem(QString::fromStdString(row.name));
    kinds_->setCurrentIndex(editor_.Selected());
  }
  Show(editor_.Current());
  return true;
}

void CTraceSettingsDialog::Show(const TraceSettingsEditor::Fields& f) {
  minimum_->setText(QString::fromStdString(f.minimum));
  maximum_->setText(QString::fromStdString(f.maximum));
  horizontal_->setText(QString::fromStdString(f.horizontalLabels));
  vertical_->setText(QString::fromStdString(f.verticalLabels));
  // A kind whose fields are not editable gets read-only number boxes; the check boxes stay usable.
  for (QLineEdit* e : {minimum_, maximum_, horizontal_, vertical_}) e->setReadOnly(!f.editable);
  unit_->setText(QString::fromStdString(f.unit));
  showUnit_->setChecked(f.showUnit);
  autoRange_->setChecked(f.autoRange);
}

void CTraceSettingsDialog::OnOK() {
  // Starts from the editor's current fields, so anything the dialog does not show is kept.
  TraceSettingsEditor::Fields f = editor_.Current();
  f.minimum = minimum_->text().toStdString();
  f.maximum = maximum_->text().toStdString();
  f.horizontalLabels = horizontal_->text().toStdString();
  f.verticalLabels = vertical_->text().toStdString();
  f.showUnit = showUnit_->isChecked();
  f.autoRange = autoRange_->isChecked();
  switch (editor_.Accept(f)) {
    case TraceSettingsEditor::Outcome::Stored:
      EndDialog(UI::IDOK);
      return;
    case TraceSettingsEditor::Outcome::NotTaken: {
      // The box again, its text selected to be typed over.
      const TraceSettingsEditor::Refusal& refused = editor_.Refused();
      QLineEdit* edit = BoxEdit(refused.box);
      UI::ShowNumberRefusal(this, TraceSettingsEditor::Name(refused.box), TraceSettingsEditor::Takes(refused.box),
                            edit->text());
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
      return;
    }
    case TraceSettingsEditor::Outcome::RangeNotDrawable:
      // The dialog stays open so the range can be corrected.
      UI::MessageBox(this, UI::LoadQString(kMaximumBelowMinimumText), UI::ApplicationTitle(),
                     UI::MB_OK | UI::MB_ICONEXCLAMATION);
      return;
  }
}

QLineEdit* CTraceSettingsDialog::BoxEdit(TraceSettingsEditor::Box box) const {
  switch (box) {
    case TraceSettingsEditor::Box::Minimum:
      return minimum_;
    case TraceSettingsEditor::Box::Maximum:
      return maximum_;
    case TraceSettingsEditor::Box::HorizontalLabels:
      return horizontal_;
    case TraceSettingsEditor::Box::VerticalLabels:
      return vertical_;
  }
  // Reached only for a value outside the four boxes; the minimum box stands in so callers always
  // get a box.
  return minimum_;
}

}  // namespace ORV::Views
