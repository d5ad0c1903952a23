/*
 * Builds the add or edit task dialog by hand from dialog-unit rectangles and leaves what the
 * values mean to TaskDialogLogic. Each control with an id is registered in controls_ by Add, and
 * everything after the constructor reaches it through Control. OnInitDialog fills the widgets from
 * logic_.Initial(), then hides the pulsation rows or the P2 row and rearranges what is left. Read
 * gathers the widgets back into Fields. OnOK hands those to Accept and either ends with IDOK or
 * reports the refusal and returns focus to the field concerned.
 */
#include "instruments/ui/task_dialog.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/string_table.h"

using namespace ORV::UI;

namespace {

DialogFrame Frame(bool edit) {
  DialogFrame frame;
  frame.caption = edit ? QStringLiteral("Edit task") : QStringLiteral("Add task");
  frame.widthDlu = 182;
  frame.heightDlu = 221;
  return frame;
}

// A field whose whole text is selected as it takes the focus, by Tab or by
// the first click into it (a later click places the caret), so that typing
// replaces the value the dialog filled in rather than adding to it.
class SelectingEdit final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QLineEdit::focusInEvent(e);
    selectAll();
    // Focus gained by a click leaves entered_ false, so the press handler below selects again
    // after the base class has placed the caret; focus gained by Tab marks it entered, so a later
    // click only places the caret.
    entered_ = e->reason() != Qt::MouseFocusReason;
  }
  void focusOutEvent(QFocusEvent* e) override {
    entered_ = false;
    QLineEdit::focusOutEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    QLineEdit::mousePressEvent(e);
    // Runs after the base handler, which would otherwise undo the selection made on focus-in.
    if (!entered_ && e->button() == Qt::LeftButton) selectAll();
    entered_ = true;
  }

 private:
  bool entered_ = false;  // the focus came, and the click that brought it is over
};

// A check box with its text to the left of the box.
QCheckBox* TextLeftCheckBox(const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  // Right-to-left layout puts the indicator to the right of the text, after the unit it follows.
  box->setLayoutDirection(Qt::RightToLeft);
  return box;
}

}  // namespace

CTaskDialog::CTaskDialog(QWidget* owner, const ORV::SequencerTask& task, bool p2Row, bool pulsation, bool edit,
                         ORV::TaskLimits limits)
    : Dialog(Frame(edit), owner), logic_(task, p2Row, pulsation, edit, limits) {
  // Id -1 only places the widget; it is never registered and cannot be looked up with Control.
  Add(-1, new QLabel(QStringLiteral("Description"), this), 7, 15, 47, 8);
  Add(kDescription, new SelectingEdit(this), 70, 14, 105, 12);
  Add(kShowMarker, new QCheckBox(QStringLiteral("Show description on trace when task starts"), this), 7, 34, 158, 10);
  Add(-1, new QLabel(QStringLiteral("Duration"), this), 10, 53, 56, 8);
  Add(kDuration, new SelectingEdit(this), 70, 51, 28, 12);
  Add(-1, new QLabel(QStringLiteral("s"), this), 101, 52, 10, 8);
  auto* wait = new QLabel(QStringLiteral("Wait"), this);
  wait->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Add(-1, wait, 101, 52, 61, 8);
  Add(-1, new QLabel(QStringLiteral("Inflow  (P1)"), this), 10, 74, 56, 8);
  Add(kP1, new SelectingEdit(this), 70, 72, 28, 12);
  Add(kWaitP1, TextLeftCheckBox(QStringLiteral("mmHg"), this), 101, 73, 61, 10);
  Add(kP2Label, new QLabel(QStringLiteral("Outflow (P2)"), this), 10, 95, 56, 8);
  Add(kP2, new SelectingEdit(this), 70, 93, 28, 12);
  Add(kWaitP2, TextLeftCheckBox(QStringLiteral("mmHg"), this), 101, 94, 61, 10);
  Add(kTemperatureLabel, new QLabel(QStringLiteral("Temperature"), this), 10, 116, 56, 8);
  Add(kTemperature, new SelectingEdit(this), 70, 114, 28, 12);
  Add(kWaitTemperature, TextLeftCheckBox(QStringLiteral("deg. C"), this), 101, 115, 61, 10);
  Add(kPulsationGroup, new QGroupBox(this), 7, 140, 157, 26);
  // The check box sits 7 units above the group box's top (133 against 140), across its frame, as
  // the group's title.
  Add(kPulsation, new QCheckBox(QStringLiteral("Use Pulsation"), this), 8, 133, 82, 10);
  Add(kPulseRateLabel, new QLabel(QStringLiteral("Pulse rate"), this), 10, 152, 56, 8);
  Add(kPulseRate, new SelectingEdit(this), 70, 148, 28, 12);
  Add(kPromptUser, new QCheckBox(QStringLiteral("Prompt user"), this), 7, 172, 83, 8);
  Add(kPrompt, new QPlainTextEdit(this), 7, 183, 117, 31);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  Add(kOk, ok, 127, 182, 48, 14);
  Add(kCancel, new QPushButton(QStringLiteral("Cancel"), this), 127, 200, 48, 14);
  // The group box's frame lies under the check box that titles it.
  Control(kPulsation)->raise();

  QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(static_cast<QPushButton*>(Control(kCancel)), &QPushButton::clicked, this, [this] { OnCancel(); });
  auto* description = static_cast<QLineEdit*>(Control(kDescription));
  QObject::connect(description, &QLineEdit::textChanged, this,
                   [ok](const QString& text) { ok->setEnabled(ORV::TaskDialogLogic::OkEnabled(text)); });
  // Each number field keeps what is typed and says at once what it takes.
  using Target = ORV::TaskDialogLogic::Target;
  // Each number field is watched by the box of its own target.
  for (const auto& [id, target] :
       {std::pair{kDuration, Target::Duration}, std::pair{kP1, Target::P1}, std::pair{kP2, Target::P2},
        std::pair{kTemperature, Target::Temperature}, std::pair{kPulseRate, Target::PulseRate}})
    WatchNumberTyping(*static_cast<QLineEdit*>(Control(id)), ORV::TaskDialogLogic::Box(target));
  auto* promptUser = static_cast<QCheckBox*>(Control(kPromptUser));
  // The prompt text is editable only while "Prompt user" is checked.
  QObject::connect(promptUser, &QCheckBox::toggled, this, [this](bool on) { Control(kPrompt)->setEnabled(on); });
}

void CTaskDialog::Add(int id, QWidget* widget, int x, int y, int width, int height) {
  // Positions and sizes are in dialog units, mapped to pixels through the dialog's font.
  widget->setGeometry(MapDialogRect(x, y, width, height));
  if (id != -1) {
    // The object name "control" followed by the id lets each registered widget be found by name.
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    controls_[id] = widget;
  }
}

QWidget* CTaskDialog::Control(int id) const {
  const auto it = controls_.find(id);
  // Null for an id that Add never registered, so every id used below must have been passed to Add.
  return it == controls_.end() ? nullptr : it->second;
}

// Places given in pixels of the template's own font at 96 DPI (dialog base
// units of 6 by 13 pixels), mapped through this dialog's font like the rest
// of the template, so they keep their place among the other controls.
QRect CTaskDialog::MapTemplatePixels(int x, int y, int width, int height) const {
  // Integer division truncates: a template point at x 195, y 240 pixels becomes 130, 147 dialog
  // units (1920 / 13 = 147.7).
  return MapDialogRect(x * 4 / 6, y * 8 / 13, width * 4 / 6, height * 8 / 13);
}

void CTaskDialog::MoveToTemplatePixels(int id, int x, int y) {
  Control(id)->move(MapTemplatePixels(x, y, 0, 0).topLeft());
}

bool CTaskDialog::OnInitDialog() {
  const ORV::TaskDialogLogic::Fields f = logic_.Initial();
  const auto edit = [this](int id) { return static_cast<QLineEdit*>(Control(id)); };
  const auto check = [this](int id) { return static_cast<QCheckBox*>(Control(id)); };
  edit(kDescription)->setText(f.description);
  // Set here as well, because setText on an edit that already holds the same text emits no
  // textChanged.
  Control(kOk)->setEnabled(ORV::TaskDialogLogic::OkEnabled(f.description));
  check(kWaitTemperature)->setChecked(f.waitTemperature);
  check(kWaitP2)->setChecked(f.waitP2);
  check(kWaitP1)->setChecked(f.waitP1);
  check(kPromptUser)->setChecked(f.promptUser);
  check(kShowMarker)->setChecked(f.showMarker);
  check(kPulsation)->setChecked(f.pulsation);
  // Also set directly, since setChecked emits toggled only on a change and an unchecked box stays
  // unchecked.
  Control(kPrompt)->setEnabled(f.promptUser);
  edit(kDuration)->setText(f.duration);
  edit(kP1)->setText(f.p1);
  edit(kP2)->setText(f.p2);
  edit(kPulseRate)->setText(f.pulseRate);
  edit(kTemperature)->setText(f.temperature);
  static_cast<QPlainTextEdit*>(Control(kPrompt))->setPlainText(f.prompt);

  if (!logic_.PulsationRow()) {
    // Without pulsation, OK, Cancel and the prompt controls move up into the space left; 300 x 340
    // template pixels shrink the dialog to 200 x 209 dialog units.
    for (int id : {kPulsation, kPulsationGroup, kPulseRate, kPulseRateLabel}) Control(id)->hide();
    MoveToTemplatePixels(kOk, 195, 240);
    MoveToTemplatePixels(kCancel, 195, 268);
    MoveToTemplatePixels(kPromptUser, 15, 220);
    MoveToTemplatePixels(kPrompt, 15, 240);
    setFixedSize(MapTemplatePixels(0, 0, 300, 340).size());
  }
  if (!logic_.P2Row()) {
    for (int id : {kP2Label, kP2, kWaitP2}) {
      Control(id)->setEnabled(false);
      Control(id)->hide();
    }
    // The rows below move up into the place of the P2 row.
    const int d = Control(kTemperature)->geometry().bottom() - Control(kP2Label)->geometry().bottom();
    for (int id : {kTemperatureLabel, kTemperature, kWaitTemperature, kPulsation, kPulsationGroup, kPulseRateLabel,
                   kPulseRate, kPromptUser, kPrompt, kOk, kCancel})
      Control(id)->move(Control(id)->pos() - QPoint(0, d));
    // The height shrinks by only half of d: a lift of 40 pixels takes 20 off the dialog.
    setFixedSize(width(), height() - d / 2);
  }
  return true;
}

ORV::TaskDialogLogic::Fields CTaskDialog::Read() const {
  // Hidden fields are read like the others, so a hidden row hands back the text OnInitDialog put
  // there.
  const auto text = [this](int id) { return static_cast<QLineEdit*>(Control(id))->text(); };
  const auto checked = [this](int id) { return static_cast<QCheckBox*>(Control(id))->isChecked(); };
  ORV::TaskDialogLogic::Fields f;
  f.description = text(kDescription);
  f.duration = text(kDuration);
  f.p1 = text(kP1);
  f.p2 = text(kP2);
  f.temperature = text(kTemperature);
  f.pulseRate = text(kPulseRate);
  f.prompt = static_cast<QPlainTextEdit*>(Control(kPrompt))->toPlainText();
  f.showMarker = checked(kShowMarker);
  f.waitP1 = checked(kWaitP1);
  f.waitP2 = checked(kWaitP2);
  f.waitTemperature = checked(kWaitTemperature);
  f.pulsation = checked(kPulsation);
  f.promptUser = checked(kPromptUser);
  return f;
}

void CTaskDialog::OnOK() {
  using Logic = ORV::TaskDialogLogic;
  // Enter ends the dialog as OK does; not without a description.
  if (!Control(kOk)->isEnabled()) return;
  // The out-of-range caption is the default; only NotWhole switches to the not-stored caption.
  std::uint32_t caption = kEnteredValueOutRangeString;
  switch (logic_.Accept(Read())) {
    case Logic::Outcome::Accepted:
      EndDialog(IDOK);
      return;
    case Logic::Outcome::P2AboveP1:
      // P2 above P1 has a message of its own and leaves the focus where it was.
      MessageBox(this, LoadQString(kP2AboveP1String), LoadQString(kEnteredValueOutRangeString), MB_OK | MB_ICONERROR);
      return;
    case Logic::Outcome::NotWhole:
      caption = kEnteredValueNotStoredString;
      break;
    case Logic::Outcome::OutOfRange:
      break;
  }
  // What the field takes, then the field again with its value selected,
  // for the value to be typed over.
  MessageBox(this, logic_.Refused().text, LoadQString(caption), MB_OK | MB_ICONERROR);
  const std::map<Logic::Target, int> fields = {{Logic::Target::Duration, kDuration},
                                               {Logic::Target::P1, kP1},
                                               {Logic::Target::P2, kP2},
                                               {Logic::Target::Temperature, kTemperature},
                                               {Logic::Target::PulseRate, kPulseRate}};
  // Target::None has no entry in the map, so a refusal without a field moves no focus.
  if (const auto it = fields.find(logic_.Refused().target); it != fields.end()) {
    auto* field = static_cast<QLineEdit*>(Control(it->second));
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  }
}
