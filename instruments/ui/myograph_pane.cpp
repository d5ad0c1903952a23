/*
 * Builds the single pressure interface's docking pane. It places buttons and value fields from
 * fixed 96-DPI rectangles for either the full layout or the pressure-only layout, and paints the
 * section labels and frames around them. Clicks and the Return key go to MyographPaneLogic, and
 * the pane turns the outcomes it gets back into message boxes. The constructor makes all three
 * target entries before the logic that reads them; OnCreate later gives each entry shown in the
 * layout its edit. Samples arrive on any thread, wait in a locked queue and reach the logic in
 * arrival order on the GUI thread.
 */
#include "instruments/ui/myograph_pane.h"

#include <QLineEdit>
#include <QPainter>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "instruments/pressure_myograph_k4x.h"
#include "instruments/ui/instrument_pane_parts.h"
#include "platform/ui/focus_edit.h"
#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/painting.h"
#include "platform/ui/string_table.h"

using namespace ORV::UI;
using PaneLogic = ORV::MyographPaneLogic;

namespace {

// One control's place in both layouts. A rectangle whose right edge is 0 marks a control the
// layout lacks, and OnCreate skips it.
struct Place {
  int id;
  int full[4];  // left, top, right, bottom at 96 DPI; all 0 when the layout has no such control
  // The same rectangle in the incubation-chamber layout. The pressure rows sit 80 higher there
  // because there is no heater group; for example, P1's current value moves from top 138 to top
  // 58.
  int pressureOnly[4];
};

// Buttons first, then the edits.
constexpr Place kButtons[] = {
    {PaneLogic::kHeaterOn, {85, 10, 130, 26}, {}},
    {PaneLogic::kHeaterOff, {135, 10, 185, 26}, {}},
    {PaneLogic::kChangeTemperature, {140, 40, 190, 73}, {}},
    {PaneLogic::kPressureOn, {85, 90, 130, 106}, {85, 10, 130, 26}},
    {PaneLogic::kPressureOff, {135, 90, 185, 106}, {135, 10, 185, 26}},
    {PaneLogic::kChangePressure, {130, 138, 190, 172}, {130, 58, 190, 92}},
    {PaneLogic::kZeroForce, {130, 241, 190, 264}, {}},
};
// The read-only value fields and the target entries. A target id first gets an entry edit, which
// is then handed to AddValueEdit together with its rectangle.
constexpr Place kEdits[] = {
    {PaneLogic::kCurrentTemperature, {26, 58, 66, 73}, {}},
    {PaneLogic::kTargetTemperature, {71, 56, 121, 73}, {}},
    {PaneLogic::kCurrentP1, {26, 138, 66, 156}, {26, 58, 66, 76}},
    {PaneLogic::kTargetP1, {71, 137, 121, 153}, {71, 58, 121, 76}},
    {PaneLogic::kCurrentP2, {26, 161, 66, 179}, {26, 81, 66, 99}},
    {PaneLogic::kTargetP2, {71, 160, 121, 176}, {71, 81, 121, 99}},
    {PaneLogic::kForce, {71, 246, 121, 264}, {}},
    {PaneLogic::kPH, {71, 310, 121, 328}, {71, 166, 121, 184}},
};

// Every id not named here gets "Change", which covers both change buttons.
QString ButtonText(int id) {
  switch (id) {
    case PaneLogic::kHeaterOn:
    case PaneLogic::kPressureOn:
      return QStringLiteral("On");
    case PaneLogic::kHeaterOff:
    case PaneLogic::kPressureOff:
      return QStringLiteral("Off");
    case PaneLogic::kZeroForce:
      return QStringLiteral("Zero Force");
    default:
      return QStringLiteral("Change");
  }
}

// The ids that are typed into rather than only shown; only these get entry edits watched by the
// logic's Box rule.
bool IsTarget(int id) {
  return id == PaneLogic::kTargetTemperature || id == PaneLogic::kTargetP1 || id == PaneLogic::kTargetP2;
}

}  // namespace

// pressureOnly_ follows the product type. The configured temperature limits are cast to float, and
// the pressure limits are passed as they are.
CMyographWnd::CMyographWnd(const ORV::InstrumentPaneContext& context, ORV::PressureMyographK4x& device,
                           const QString& title, QWidget* parent)
    : MyographPaneBase(context, kObjectName, title, parent, WM_MYOGRAPH_PANE_SAMPLE, WM_MYOGRAPH_PANE_ACTIVE),
      device_(device),
      pressureOnly_(context.configuration.ProductType == ORV::kIncubationChamber),
      limits_{static_cast<float>(context.configuration.MinimumTemperature),
              static_cast<float>(context.configuration.MaximumTemperature), context.configuration.MinimumPressure,
              context.configuration.MaximumPressure} {
  // All three entries are made even in the pressure-only layout, because the logic's constructor
  // takes them. In that layout the logic drops the temperature entry, and OnCreate gives it no
  // edit.
  ORV::TargetEntry* temperature = AddEntry(PaneLogic::kTargetTemperature);
  ORV::TargetEntry* p1 = AddEntry(PaneLogic::kTargetP1);
  ORV::TargetEntry* p2 = AddEntry(PaneLogic::kTargetP2);
  SetLogic(std::make_unique<PaneLogic>(device, Runner(), pressureOnly_, limits_, temperature, *p1, *p2));
}

int CMyographWnd::OnCreate() {
  // Picks the active layout's array and returns a null QRect for a control that layout lacks. For
  // example, kHeaterOn in the pressure-only layout is all zero, so the loops below skip it.
  const auto rect = [this](const Place& p) -> QRect {
    const int* r = pressureOnly_ ? p.pressureOnly : p.full;
    if (r[2] == 0) return {};
    return Rect96(r[0], r[1], r[2], r[3]);
  };
  for (const Place& p : kButtons) {
    const QRect r = rect(p);
    if (r.isNull()) continue;
    // Only the two Change buttons get the icon flag.
    const bool change = p.id == PaneLogic::kChangeTemperature || p.id == PaneLogic::kChangePressure;
    AddButton(p.id, ButtonText(p.id), r, change);
  }
  for (const Place& p : kEdits) {
    const QRect r = rect(p);
    if (r.isNull()) continue;
    QLineEdit* edit = nullptr;
    // Only targets get an entry edit; the other fields show values only.
    if (IsTarget(p.id)) edit = AddEntryEdit(p.id, Logic().Box(p.id));
    AddValueEdit(p.id, r, edit);
  }
  // Tab: target temperature -> P1 -> P2 -> target temperature.
  if (!pressureOnly_)
    LinkTabOrder({Entry(PaneLogic::kTargetTemperature), Entry(PaneLogic::kTargetP1), Entry(PaneLogic::kTargetP2)});
  // When the interface is not connected, the pane registers for no samples and the logic reads
  // neither the firmware code nor the flow state.
  if (device_.IsConnected()) {
    pressureRegistration_ = experiment_.RegisterPressureReadingConsumer(this);
    Logic().Start();
  }
  // Updates start whether or not the unit is connected; while the logic is inactive, every control
  // is shown disabled.
  StartUpdates();
  return 0;
}

void CMyographWnd::OnPaint(QPainter& painter) {
  constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr int kCentre = Qt::AlignCenter;
  // The frame's bottom is fixed rather than taken from `top`. With top 10 the frame spans 30 to
  // 126; with top 90 it spans 110 to 206.
  const auto pressure = [&](int top) {  // the pressure section, its title at `top`
    DrawLabel(painter, Rect96(5, top, 85, top + 16), QStringLiteral("Pressure"), kLeft);
    DrawEtchedFrame(painter, Rect96(5, top + 20, 196, pressureOnly_ ? 126 : 206));
    PaintHeads(painter, top + 25);
    DrawLabel(painter, Rect96(8, top + 48, 26, top + 66), QStringLiteral("P1"), kLeft);
    DrawLabel(painter, Rect96(8, top + 71, 26, top + 89), QStringLiteral("P2"), kLeft);
  };
  if (pressureOnly_) {
    pressure(10);
    PaintProbe(painter, QStringLiteral("pH Probe"), 136);
  } else {
    DrawLabel(painter, Rect96(5, 10, 85, 26), QStringLiteral("Heater"), kLeft);
    DrawEtchedFrame(painter, Rect96(5, 30, 196, 80));
    PaintHeads(painter, 35);
    pressure(90);
    PaintProbe(painter, QStringLiteral("Force [mN]"), 216);
    PaintProbe(painter, QStringLiteral("pH Probe"), 280);
  }
  // The flow state is painted text, not a control. Its string comes from the string table and
  // follows the logic's FlowEnabled.
  if (Logic().ShowsFlowState()) {
    const QRect r = pressureOnly_ ? Rect96(25, 105, 105, 123) : Rect96(25, 185, 105, 203);
    DrawLabel(painter, r, LoadQString(Logic().FlowEnabled() ? kFlowEnabledString : kNoFlowString), kCentre);
  }
}

// The commands whose outcome the pane reports; the base runs heater off, pressure on and off and
// force zero itself.
void CMyographWnd::RunCommand(int id) {
  switch (id) {
    case PaneLogic::kHeaterOn:
      Report(Logic().HeaterOn());
      break;
    case PaneLogic::kChangeTemperature:
      Report(Logic().ChangeTemperature());
      break;
    case PaneLogic::kChangePressure:
      Report(Logic().ChangePressure());
      break;
    default:
      break;
  }
}

// Done and any other outcome not named here show nothing. OldFirmware gets an information box; the
// range and NotTaken outcomes get error boxes.
void CMyographWnd::Report(PaneLogic::Outcome outcome) {
  switch (outcome) {
    case PaneLogic::Outcome::OldFirmware:
      MessageBox(this, LoadQString(kORVPressureInterfacesSoftwareString), QString(), MB_OK | MB_ICONINFORMATION);
      break;
    case PaneLogic::Outcome::TemperatureOutOfRange:
      MessageBox(this, TemperatureRangeText(limits_.minimumTemperature, limits_.maximumTemperature),
                 LoadQString(kEnteredValueOutRangeString), MB_OK | MB_ICONERROR);
      break;
    case PaneLogic::Outcome::OutOfRange:
      MessageBox(this, LoadQString(kEnteredValueOutRangeString), LoadQString(kEnteredValueOutRangeString),
                 MB_OK | MB_ICONERROR);
      break;
    case PaneLogic::Outcome::P2AboveP1:
      MessageBox(this, LoadQString(kP2AboveP1String), LoadQString(kEnteredValueOutRangeString), MB_OK | MB_ICONERROR);
      break;
    case PaneLogic::Outcome::NotTaken: {
      // NotTaken names a single entry, the one the logic noted together with its typed text.
      const int control = Logic().NotTakenFrom().control;
      ShowNumberRefusal(this, PaneLogic::BoxName(control), Logic().Box(control), Logic().NotTakenFrom().text);
      break;
    }
    default:
      break;
  }
}

// Both changes run and each is reported, so one press of Return can show two boxes. Controls are
// updated afterwards because ending an edit changes which Change buttons are enabled.
void CMyographWnd::OnEnterKey(QKeyEvent*) {
  if (!pressureOnly_) Report(Logic().ChangeTemperature());
  Report(Logic().ChangePressure());
  UpdateControls();
}

// The lock covers only the push, and the message is posted after it is released. One drain empties
// the whole queue, so later messages may find it empty.
void CMyographWnd::OnPressureData(const ORV::PMK4xData3& sample) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(sample);
  }
  PostMessage(WM_MYOGRAPH_PANE_SAMPLE);
}

// The swap happens under the lock so the logic works on the samples without holding it, and the
// sampler never waits on the GUI thread.
void CMyographWnd::ShowQueuedSamples() {
  std::deque<ORV::PMK4xData3> samples;
  {
    std::lock_guard guard(lock_);
    samples.swap(queue_);
  }
  for (const ORV::PMK4xData3& sample : samples) Logic().TakeSample(sample);
}

// Repaints the client area because the flow label is drawn in OnPaint.
void CMyographWnd::OnStateShown() {
  Client()->update();  // the flow state
}
