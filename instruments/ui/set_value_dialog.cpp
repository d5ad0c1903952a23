#include "instruments/ui/set_value_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/string_table.h"

using namespace ORV::UI;

namespace {

// The template: no caption bar, a thin border, 155 x 27 dialog units,
// opened under the mouse.
DialogFrame Frame() {
  DialogFrame frame;
  frame.captionBar = false;
  frame.widthDlu = 155;
  frame.heightDlu = 27;
  frame.centerOnMouse = true;
  return frame;
}

}  // namespace

CSetValueDialog::CSetValueDialog(QWidget* owner)
    : Dialog(Frame(), owner),
      ownerWindow(owner),
      label_(new QLabel(QStringLiteral("Static"), this)),
      edit_(new QLineEdit(this)) {
  label_->setGeometry(MapDialogRect(7, 9, 115, 8));
  edit_->setGeometry(MapDialogRect(123, 7, 25, 12));
  edit_->setAlignment(Qt::AlignRight);
  edit_->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { OnEditChanged(); });
  // A close request keeps what the edit holds.
  SetHandler(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    resultText = edit_->text();
    return 0;
  });
}

bool CSetValueDialog::OnInitDialog() {
  WatchNumberTyping(*edit_, box);
  edit_->setText(initialText);
  label_->setText(labelText);
  // A label longer than the template's field widens the dialog; the edit
  // moves along so that the whole text shows before it.
  const int extra = std::max(0, label_->sizeHint().width() - label_->width());
  if (extra > 0) {
    label_->resize(label_->width() + extra, label_->height());
    edit_->move(edit_->x() + extra, edit_->y());
    setFixedSize(width() + extra, height());
  }
  return true;
}

void CSetValueDialog::OnEditChanged() {
  // Every character stays as typed. A text that can no longer be a number of
  // the box has the box's own tip (WatchNumberTyping); a number outside the
  // range, or nothing, this one.
  const std::string typed = edit_->text().toStdString();
  const ORV::NumberReading reading = ORV::ReadNumberBox(typed, box);
  if (reading.verdict == ORV::NumberVerdict::OutOfRange || reading.verdict == ORV::NumberVerdict::Empty)
    ShowBalloonTip(edit_, LoadQString(kEnteredValueOutRangeString), QString::fromStdString(NumberTip(box, typed)),
                   BalloonIcon::Error);
}

bool CSetValueDialog::PreTranslateKey(QWidget*, QKeyEvent* key) {
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) SendMessage(WM_CLOSE);
  return false;  // the dialog turns Enter into OK
}

void CSetValueDialog::OnClose() {
  SendMessage(WM_CLOSE);
  OnCancel();
}
