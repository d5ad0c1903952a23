/*
 * Implements the single interface's pane logic. It keeps the heater, pressure and flow states, the
 * last targets shown and the read-only values, and turns the Change, switch and zero commands into
 * device calls on the command runner. Each command makes its call in the runner's first function
 * and applies the result in the second, restoring an entry or a state when the unit refuses.
 * skipNextSample_ is set before and after a command, so the first sample taken afterwards, which
 * may predate the change, is dropped. Samples overwrite only entries that are not being edited.
 * Start, run once while connected, reads the firmware code that HeaterOn checks.
 */
#include "instruments/ui/myograph_pane_logic.h"

#include <cmath>
#include <memory>
#include <tuple>

#include "instruments/pressure_myograph_k4x.h"

namespace ORV {

namespace {

// HeaterOn answers OldFirmware while the firmware code read by Start is below this value.
constexpr std::uint32_t kFirstFirmwareWithHeaterSwitch = 3;  // "V3.30"

// Rounds to a fixed number of decimals; for example, 36.96 with one decimal becomes "37.0".
QString Fixed(float value, int decimals) { return QString::number(static_cast<double>(value), 'f', decimals); }

// Reads the entry's text by the box's rule, so the value is either taken as typed or refused with
// a verdict.
NumberReading Read(const TargetEntry& entry, const NumberBox& box) {
  return ReadNumberBox(entry.Text().toStdString(), box);
}

}  // namespace

MyographPaneLogic::MyographPaneLogic(PressureMyographK4x& device, UI::CommandRunner& runner, bool pressureOnly,
                                     const Limits& limits, TargetEntry* temperature, TargetEntry& p1, TargetEntry& p2)
    : device_(device),
      runner_(runner),
      pressureOnly_(pressureOnly),
      limits_(limits),
      temperatureEntry_(pressureOnly ? nullptr : temperature),
      p1Entry_(p1),
      p2Entry_(p2) {}

bool MyographPaneLogic::Connected() const { return device_.IsConnected(); }

void MyographPaneLogic::Start() {
  if (!Connected()) return;
  // The pair is shared so that the completion function sees what the first function read from the
  // unit.
  auto state = std::make_shared<std::pair<std::uint32_t, bool>>();
  runner_.Run(
      [this, state] {
        *state = {device_.FirmwareIndex(), device_.GetFlowValid()};
      },
      [this, state] {
        firmwareCode_ = state->first;
        flowEnabled_ = state->second;
        Changed();
      });
}

void MyographPaneLogic::TakeSample(const PMK4xData3& sample) {
  // One flagged sample is dropped; the sample after it is shown.
  if (skipNextSample_) {
    skipNextSample_ = false;
    return;
  }
  // While inactive, the switches read off, the values are cleared and any entry not being edited
  // is emptied.
  if (!active_) {
    pressureOn_ = false;
    if (!pressureOnly_) heaterOn_ = false;
    readings_.Clear();
    for (TargetEntry* entry : {temperatureEntry_, &p1Entry_, &p2Entry_})
      if (entry != nullptr && !entry->Editing()) entry->SetText(QString());
  } else {
    targetTemperature_ = sample.temperatureTarget;
    // The pressure targets are truncated to whole mmHg; for example, 80.9 becomes 80, which is
    // what the entries show.
    targetP1_ = static_cast<int>(std::trunc(sample.targetP1));
    targetP2_ = static_cast<int>(std::trunc(sample.targetP2));
    if (!pressureOnly_) {
      heaterOn_ = sample.switch1 != 0;
      readings_.temperature = Fixed(sample.temperature, 1);
      readings_.force = Fixed(sample.force, 2);
      // The entry is not null here, because pressureOnly_ is false.
      if (!temperatureEntry_->Editing()) temperatureEntry_->SetText(Fixed(targetTemperature_, 1));
    }
    pressureOn_ = sample.switch4 != 0;
    readings_.p1 = Fixed(sample.p1, 1);
    readings_.p2 = Fixed(sample.p2, 1);
    readings_.pH = Fixed(sample.pH, 2);
    if (!p1Entry_.Editing()) p1Entry_.SetText(QString::number(targetP1_));
    if (!p2Entry_.Editing()) p2Entry_.SetText(QString::number(targetP2_));
  }
  // The flow state is taken from every sample that is not dropped, whether or not the logic is
  // active.
  flowEnabled_ = sample.flowValid != 0;
  Changed();
}

// Both switches take the active state at once; later samples then set them as the unit reports.
void MyographPaneLogic::SetActive(bool on) {
  active_ = on;
  pressureOn_ = on;
  if (!pressureOnly_) heaterOn_ = on;
  Changed();
}

MyographPaneLogic::Outcome MyographPaneLogic::HeaterOn() {
  if (pressureOnly_) return Outcome::Refused;
  if (firmwareCode_ < kFirstFirmwareWithHeaterSwitch) return Outcome::OldFirmware;
  return Switch(true, true);
}

// The skip flag is set before the connection check, so even a refused command drops the next
// sample.
MyographPaneLogic::Outcome MyographPaneLogic::Switch(bool heater, bool on) {
  if ((heater && pressureOnly_) || !active_) return Outcome::Refused;
  skipNextSample_ = true;
  if (!Connected()) return Outcome::Refused;
  bool& state = heater ? heaterOn_ : pressureOn_;
  const bool before = state;
  // The pressure switch shows its new state at once. The heater keeps its old state until the unit
  // answers.
  if (!heater) state = on;  // the pressure switch shows at once
  auto accepted = std::make_shared<bool>(false);
  runner_.Run([this, heater, on, accepted] { *accepted = heater ? device_.SetSwitch1(on) : device_.SetSwitch4(on); },
              [this, &state, before, on, accepted] {
                // When the unit refuses, the switch returns to the state it had before the
                // command.
                state = *accepted ? on : before;
                skipNextSample_ = true;
                Changed();
              });
  Changed();
  return Outcome::Done;
}

// The temperature takes one decimal within the temperature limits; the pressures take whole mmHg
// within the pressure limits.
NumberBox MyographPaneLogic::Box(int control) const {
  if (control == kTargetTemperature)
    return NumberBox::Decimal(1, limits_.minimumTemperature, limits_.maximumTemperature, "deg. C");
  return NumberBox::Whole(limits_.minimumPressure, limits_.maximumPressure, "mmHg");
}

const char* MyographPaneLogic::BoxName(int control) {
  switch (control) {
    case kTargetTemperature:
      return "The target temperature";
    case kTargetP1:
      return "P1";
    default:
      return "P2";
  }
}

MyographPaneLogic::Outcome MyographPaneLogic::ChangeTemperature() {
  if (temperatureEntry_ == nullptr || !active_ || !Connected()) return Outcome::Refused;
  const NumberReading t = Read(*temperatureEntry_, Box(kTargetTemperature));
  if (t.verdict == NumberVerdict::OutOfRange) {
    // An out-of-range value ends editing, so the next sample puts the unit's target back into the
    // entry.
    temperatureEntry_->EndEditing();
    return Outcome::TemperatureOutOfRange;
  }
  if (!t.Taken()) {
    // The entry keeps what was typed, to be mended.
    notTaken_ = {kTargetTemperature, temperatureEntry_->Text()};
    return Outcome::NotTaken;
  }
  const float target = static_cast<float>(t.value);
  // Shows the taken value in the unit's format; for example, "37" becomes "37.0".
  temperatureEntry_->SetText(Fixed(target, 1));
  temperatureEntry_->EndEditing();
  skipNextSample_ = true;
  auto accepted = std::make_shared<bool>(false);
  runner_.Run([this, target, accepted] { *accepted = device_.SetTemperature(target); },
              [this, accepted] {
                // When the unit refuses, the entry goes back to the last target a sample showed.
                if (!*accepted) temperatureEntry_->SetText(Fixed(targetTemperature_, 1));
                skipNextSample_ = true;
                Changed();
              });
  return Outcome::Done;
}

MyographPaneLogic::Outcome MyographPaneLogic::ChangePressure() {
  if (!Connected()) return Outcome::Refused;
  // The skip flag is set before any check, so a refused change also drops the next sample.
  skipNextSample_ = true;
  // Whole mmHg as typed: "12.5" or "12,5" is refused, never cut to 12 or 125.
  const NumberReading r1 = Read(p1Entry_, Box(kTargetP1));
  const NumberReading r2 = Read(p2Entry_, Box(kTargetP2));
  for (const auto& [reading, control, entry] :
       {std::tuple{r1, kTargetP1, &p1Entry_}, std::tuple{r2, kTargetP2, &p2Entry_}}) {
    // NotTaken is reported for the first entry whose text is no value at all, P1 before P2.
    // Out-of-range entries pass this loop and are answered as OutOfRange below.
    if (reading.Taken() || reading.verdict == NumberVerdict::OutOfRange) continue;
    notTaken_ = {control, entry->Text()};
    return Outcome::NotTaken;
  }
  if (!r1.Taken() || !r2.Taken()) return Outcome::OutOfRange;
  const double p1 = r1.value, p2 = r2.value;
  // Both values are checked even when only one entry is being edited; for example, P1 80 with P2
  // 90 is refused.
  if (p2 > p1) return Outcome::P2AboveP1;
  // Only the entries being edited are sent. Their accepted flags start true, so an entry that was
  // not sent is never reset.
  const bool send1 = p1Entry_.Editing(), send2 = p2Entry_.Editing();
  if (send1) p1Entry_.EndEditing();
  if (send2) p2Entry_.EndEditing();
  if (!send1 && !send2) return Outcome::Done;
  auto accepted = std::make_shared<std::pair<bool, bool>>(true, true);
  const int v1 = static_cast<int>(p1), v2 = static_cast<int>(p2);
  runner_.Run(
      [this, send1, send2, v1, v2, accepted] {
        if (send1) accepted->first = device_.SetTargetP1(v1);
        if (send2) accepted->second = device_.SetTargetP2(v2);
      },
      [this, accepted] {
        if (!accepted->first) p1Entry_.SetText(QString::number(targetP1_));
        if (!accepted->second) p2Entry_.SetText(QString::number(targetP2_));
        skipNextSample_ = true;
        Changed();
      });
  return Outcome::Done;
}

MyographPaneLogic::Outcome MyographPaneLogic::ZeroForce() {
  // Refused in the pressure-only layout or while inactive. No completion is run, so nothing
  // changes if the unit refuses.
  if (pressureOnly_ || !active_) return Outcome::Refused;
  skipNextSample_ = true;
  if (!Connected()) return Outcome::Refused;
  runner_.Run([this] { device_.ZeroForce(); }, {});
  return Outcome::Done;
}

void MyographPaneLogic::EnterKey() {
  // The outcomes are discarded here, unlike the pane's own Enter handling, which reports them.
  if (!pressureOnly_) ChangeTemperature();
  ChangePressure();
}

bool MyographPaneLogic::Enabled(int control) const {
  // While inactive every control is disabled. Each On/Off pair enables only the button that would
  // change the state, and ids not named below, such as force and pH, are enabled.
  if (!active_) return false;
  switch (control) {
    case kHeaterOn:
      return !heaterOn_;
    case kHeaterOff:
      return heaterOn_;
    case kPressureOn:
      return !pressureOn_;
    case kPressureOff:
      return pressureOn_;
    case kChangeTemperature:
      return temperatureEntry_ != nullptr && temperatureEntry_->Editing();
    case kChangePressure:
    case kCurrentP1:
    case kCurrentP2:
      return p1Entry_.Editing() || p2Entry_.Editing();
    default:
      return true;
  }
}

}  // namespace ORV
