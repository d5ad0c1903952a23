/*
 * Lays out four chamber rows, each with a current edit, a target edit and a Set button, plus a
 * differences button. Everything else is forwarded to HeaterPaneLogic. Samples from the
 * heat-controller worker arrive as WM_NEW_SAMPLE messages whose ticket names a sample in the
 * shared inbox; the pane takes that sample out and passes it to the logic, whose onChanged calls
 * ShowState to copy texts and enable states into the widgets. The buttons open modal dialogs
 * placed beside their controls and hand the typed values to the logic, which sends them through
 * the worker command runner.
 */
#include "instruments/ui/heater_pane.h"

#include <QLineEdit>
#include <QPainter>

#include "core/base/configuration.h"
#include "instruments/heat_controller.h"
#include "instruments/ui/instrument_pane_parts.h"
#include "instruments/ui/set_differences_dialog.h"
#include "instruments/ui/set_value_dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/painting.h"
#include "platform/ui/string_table.h"

using namespace ORV::UI;

namespace {

// Each chamber's row: top and bottom of the edits, 23 pixels apart.
constexpr int RowTop(int chamber) { return 58 + 23 * chamber; }

}  // namespace

// The logic keeps a reference to *runner_, so runner_ must exist before logic_ is made. The target
// range comes from the configuration's temperature limits, converted to float.
CHeaterPane::CHeaterPane(const ORV::InstrumentPaneContext& context, ORV::HeatController& device, const QString& title,
                         QWidget* parent)
    : DockingPane(context.configuration, QString::fromLatin1(kObjectName), title, parent),
      inbox_(std::make_shared<ORV::SampleInbox>(Target())),
      runner_(std::make_unique<WorkerCommandRunner>(this)),
      logic_(std::make_unique<ORV::HeaterPaneLogic>(device, *runner_,
                                                    static_cast<float>(context.configuration.MinimumTemperature),
                                                    static_cast<float>(context.configuration.MaximumTemperature))) {
  SetHandler(ORV::WM_NEW_SAMPLE, [this](WPARAM w, LPARAM l) { return OnNewSample(w, l); });
  // onChanged is set before the widgets exist; ShowState returns early until OnCreate has built
  // them.
  logic_->onChanged = [this] { ShowState(); };
  RepaintOwnerWhenMoved(*this);
}

CHeaterPane::~CHeaterPane() {
  runner_.reset();  // the command under way finishes before the logic goes
}

int CHeaterPane::OnCreate() {
  // Chamber i gets ids kFirstCurrentEditId + 3i, + 3i + 1 and + 3i + 2. For example, chamber 2
  // gets offsets 6, 7 and 8, and its row top is 58 + 46 = 104, with edits from 104 to 119.
  for (int i = 0; i < 4; ++i) {
    const int top = RowTop(i);
    currentEdits_[i] = MakeValueEdit(*this, Rect96(26, top, 66, top + 15), kFirstCurrentEditId + 3 * i);
    targetEdits_[i] = MakeValueEdit(*this, Rect96(81, top, 121, top + 15), kFirstCurrentEditId + 3 * i + 1);
    setButtons_[i] = MakeIconButton(*this, QStringLiteral("Set"), Rect96(140, top - 2, 190, top + 18),
                                    kFirstCurrentEditId + 3 * i + 2);
    // i is captured by value, so each button sets its own chamber.
    QObject::connect(setButtons_[i], &QPushButton::clicked, this, [this, i] { OnSetTarget(i); });
  }
  differencesButton_ =
      MakeIconButton(*this, QStringLiteral("Set differences"), Rect96(40, 150, 150, 170), kSetDifferencesId);
  QObject::connect(differencesButton_, &QPushButton::clicked, this, [this] { OnSetDifferences(); });
  // Refresh runs only now that every widget exists, since ShowState does nothing before
  // differencesButton_ is set.
  logic_->Refresh();
  return 0;
}

void CHeaterPane::OnPaint(QPainter& painter) {
  constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr int kCentre = Qt::AlignCenter;
  DrawLabel(painter, Rect96(5, 10, 195, 30), QStringLiteral("Chambers"), kLeft);
  DrawEtchedFrame(painter, Rect96(5, 30, 196, 180));
  painter.setFont(PanelFont());
  DrawLabel(painter, Rect96(26, 35, 66, 53), QStringLiteral("Current"), kCentre);
  DrawLabel(painter, Rect96(81, 35, 121, 53), QStringLiteral("Target"), kCentre);
  for (int i = 0; i < 4; ++i)
    DrawLabel(painter, Rect96(8, RowTop(i), 26, RowTop(i) + 18), QString::number(i + 1), kCentre);
}

QRect CHeaterPane::RowOnScreen(int chamber) const {
  QRect row;
  // The union of the screen rectangles of the row's three widgets. Starting from an empty
  // rectangle, the first union simply takes that widget's rectangle.
  for (const QWidget* w :
       {static_cast<const QWidget*>(currentEdits_[chamber]), static_cast<const QWidget*>(targetEdits_[chamber]),
        static_cast<const QWidget*>(setButtons_[chamber])})
    row |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  return row;
}

LRESULT CHeaterPane::OnNewSample(WPARAM kind, LPARAM ticket) {
  // Only heat-controller samples are taken out of the inbox.
  if (kind != ORV::kDeviceHeatController) return 0;
  // When Take yields nothing for the ticket, the logic is left unchanged.
  if (auto sample = inbox_->Take<ORV::HeatControllerSample>(ticket)) logic_->TakeSample(*sample);
  return 0;
}

void CHeaterPane::ShowState() {
  // differencesButton_ is the last widget OnCreate makes, so once it is set every row widget
  // exists too.
  if (differencesButton_ == nullptr) return;  // not created yet
  for (std::size_t i = 0; i < 4; ++i) {
    // A chamber's controls are enabled only while the controller is connected and that chamber is
    // on.
    const bool on = logic_->ChamberEnabled(i);
    currentEdits_[i]->setText(logic_->CurrentText(i));
    targetEdits_[i]->setText(logic_->TargetText(i));
    currentEdits_[i]->setEnabled(on);
    targetEdits_[i]->setEnabled(on);
    setButtons_[i]->setEnabled(on);
  }
  differencesButton_->setEnabled(logic_->DifferencesEnabled());
}

void CHeaterPane::OnSetTarget(int chamber) {
  // A click that arrives while disconnected opens no dialog.
  if (!logic_->Connected()) return;
  CSetValueDialog dialog(this);
  // The dialog says which chamber it sets and opens beside that chamber's
  // row, clear of the row's own Set button.
  dialog.labelText = LoadQString(kTargetTemperatureChamberString) + u' ' + QString::number(chamber + 1);
  dialog.OpenBeside(RowOnScreen(chamber));
  dialog.box = logic_->TargetBox();
  // Shows the stored target with one decimal: 36.5 gives "36.5" and 37 gives "37.0".
  dialog.initialText = QString::number(static_cast<double>(logic_->Targets()[chamber]), 'f', 1);
  if (dialog.DoModal() != IDOK) return;
  // The target typed ("36,5" and "36.5" alike), or a word why none is sent,
  // with the range the controller is configured for.
  const ORV::NumberReading reading = dialog.Reading();
  // The refusal appears when the text was not taken or the value is out of range. When the
  // connection drops while the dialog is open, SetTarget returns NotConnected and nothing is
  // shown.
  if (!reading.Taken() ||
      logic_->SetTarget(chamber, static_cast<float>(reading.value)) == ORV::HeaterPaneLogic::Outcome::OutOfRange)
    ShowNumberRefusal(this, "The target temperature", dialog.box, dialog.resultText);
}

void CHeaterPane::OnSetDifferences() {
  if (!logic_->Connected()) return;
  CSetDifferencesDialog dialog(this);
  // Like the chamber dialogs, this one opens beside its button's rectangle on screen.
  dialog.OpenBeside(QRect(differencesButton_->mapToGlobal(QPoint(0, 0)), differencesButton_->size()));
  dialog.values = logic_->Differences();
  if (dialog.DoModal() != IDOK) return;
  // Unlike OnSetTarget, no refusal is shown here, whatever SetDifferences returns.
  logic_->SetDifferences(dialog.values);
}
