/*
 * Builds the four-chamber difference dialog: a group box holding, per chamber, a label and a
 * right-aligned edit watched by the heater's difference box, and a Save button wired to OnOK.
 * OnInitDialog fills each edit with its value in one decimal. OnOK reads all four edits by that
 * box; only when every one is taken does it copy them into `values` and end with IDOK, otherwise
 * it stops at the first refused edit. PreTranslateKey swallows Enter inside an edit.
 */
#include "instruments/ui/set_differences_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <string>

#include "instruments/ui/heater_pane_logic.h"
#include "platform/os/number_text.h"
#include "platform/ui/number_entry.h"

using namespace ORV::UI;

namespace {

// The template: caption "Set differences", a modal frame without a close
// box, 107 x 104 dialog units, opened under the mouse.
DialogFrame Frame() {
  DialogFrame frame;
  frame.caption = QStringLiteral("Set differences");
  frame.systemMenu = false;
  frame.widthDlu = 107;
  frame.heightDlu = 104;
  frame.centerOnMouse = true;
  return frame;
}

}  // namespace

CSetDifferencesDialog::CSetDifferencesDialog(QWidget* parent) : Dialog(Frame(), parent) {
  auto* group = new QGroupBox(this);
  group->setGeometry(MapDialogRect(7, 7, 93, 73));
  // Rows lie 16 dialog units apart: chamber 1's label at y 17, chamber 4's at 65, all inside the
  // group box that ends at 80.
  for (int i = 0; i < kChambers; ++i) {
    auto* label = new QLabel(QStringLiteral("Chamber %1").arg(i + 1), this);
    label->setGeometry(MapDialogRect(15, 17 + 16 * i, 44, 8));
  }
  for (int i = 0; i < kChambers; ++i) {
    edits_[i] = new QLineEdit(this);
    // Each edit starts 3 units above its label's top (14 against 17), so the 14-unit edit and the
    // 8-unit text share a middle.
    edits_[i]->setGeometry(MapDialogRect(68, 14 + 16 * i, 26, 14));
    edits_[i]->setAlignment(Qt::AlignRight);
    WatchNumberTyping(*edits_[i], ORV::HeaterPaneLogic::DifferenceBox());
  }
  auto* save = new QPushButton(QStringLiteral("Save"), this);
  save->setGeometry(MapDialogRect(50, 83, 50, 14));
  save->setDefault(true);
  QObject::connect(save, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool CSetDifferencesDialog::OnInitDialog() {
  for (int i = 0; i < kChambers; ++i) edits_[i]->setText(QString::fromStdString(ORV::OS::FormatFixed(values[i], 1)));
  return true;
}

bool CSetDifferencesDialog::PreTranslateKey(QWidget* target, QKeyEvent* key) {
  // Enter in an edit saves nothing; every other key goes to the edit.
  const bool edit = std::find(edits_.begin(), edits_.end(), target) != edits_.end();
  return edit && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

void CSetDifferencesDialog::OnOK() {
  const ORV::NumberBox box = ORV::HeaterPaneLogic::DifferenceBox();
  // Readings collect here first, so `values` stays untouched unless all four edits are taken.
  std::array<float, kChambers> typed{};
  for (int i = 0; i < kChambers; ++i) {
    const ORV::NumberReading reading = ORV::ReadNumberBox(edits_[i]->text().toStdString(), box);
    if (!reading.Taken()) {
      // The edit again, its text selected to be typed over.
      ShowNumberRefusal(this, "The difference of chamber " + std::to_string(i + 1), box, edits_[i]->text());
      edits_[i]->setFocus(Qt::OtherFocusReason);
      edits_[i]->selectAll();
      return;
    }
    // The box's reading is narrowed to float, the type `values` holds.
    typed[i] = static_cast<float>(reading.value);
  }
  values = typed;
  EndDialog(IDOK);
}
