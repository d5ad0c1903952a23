/*
 * Holds the multi interface pane's state and turns its commands into calls on the unit through the
 * command runner. Each Run gets a first function that talks to the unit and a second that records
 * the outcome and calls Changed. The two share their result through a shared_ptr captured by both.
 * ShowSample brings targets, switch states and reading texts up to date from each sample. Commands
 * set skipNextSample_ before sending and again on completion, so AcceptSample drops the next
 * sample after each. Change commands read typed entries through their NumberBox and return
 * messages; entries that are not a number are kept in notTaken_ for the pane.
 */
#include "instruments/ui/multi_myograph_pane_logic.h"

#include <cmath>
#include <limits>
#include <memory>

#include "instruments/pressure_multi_myograph_k4x.h"
#include "instruments/sequencer_task.h"

namespace ORV {

namespace {

using Multi = PressureMultiMyographK4x;
// Sent for an output that the command leaves as it is.
constexpr std::uint8_t kSame = Multi::kOutputUnchanged;

constexpr double kMinimumGradient = 1.0, kMaximumGradient = 10.0;
constexpr long long kMinimumDuty = 20, kMaximumDuty = 80;

QString Fixed(float value, int decimals) { return QString::number(static_cast<double>(value), 'f', decimals); }

}  // namespace

int MultiMyographPaneLogic::Variant::Height96() const {
  if (incubation) return 215;
  // 108.8 is subtracted and then truncated: a single pressure gives 185 from 294, or 121 from 230.
  // For example, 294 with pulsation gives 294 + 190 + 4 = 488, and a compact single pressure
  // without pulsation gives 121 + 70 + 4 = 195.
  int height = Compact() ? 230 : 294;
  if (SinglePressure()) height = static_cast<int>(height - 108.8);
  return height + (Pulsation() ? 190 : 70) + 4;
}

NumberBox MultiMyographPaneLogic::Box(int control) const {
  switch (control) {
    case kTargetTemperature:
      return NumberBox::Decimal(2, limits_.minimumTemperature, limits_.maximumTemperature, "deg. C");
    case kGradient:
      return NumberBox::Decimal(NumberBox::kAnyDecimals, kMinimumGradient, kMaximumGradient);
    case kPulseRate:
      return NumberBox::Whole(kMinimumPulseRate, kMaximumPulseRate);
    case kDutyRate:
      return NumberBox::Whole(static_cast<double>(kMinimumDuty), static_cast<double>(kMaximumDuty));
    default:
      // The default covers P1 and P2, both in mmHg within the configured pressure limits.
      return NumberBox::Decimal(NumberBox::kAnyDecimals, limits_.minimumPressure, limits_.maximumPressure, "mmHg");
  }
}

const char* MultiMyographPaneLogic::BoxName(int control) {
  switch (control) {
    case kTargetTemperature:
      return "The target temperature";
    case kTargetP1:
      return "P1";
    case kTargetP2:
      return "P2";
    case kGradient:
      return "The gradient";
    case kPulseRate:
      return "The pulse rate";
    default:
      // Any id not listed above is named as the duty rate.
      return "The duty rate";
  }
}

NumberReading MultiMyographPaneLogic::ReadEntry(int control, const TargetEntry& entry) {
  const NumberReading reading = ReadNumberBox(entry.Text().toStdString(), Box(control));
  // Only entries that are not a number for their box are recorded. Out-of-range readings are left
  // to the caller, which turns them into range messages.
  if (!reading.Taken() && reading.verdict != NumberVerdict::OutOfRange) notTaken_.push_back({control, entry.Text()});
  return reading;
}

MultiMyographPaneLogic::MultiMyographPaneLogic(PressureMultiMyographK4x& device, UI::CommandRunner& runner,
                                               const Variant& variant, const Limits& limits, const Entries& entries,
                                               DeviceClockDisplay* clock)
    : device_(device), runner_(runner), variant_(variant), limits_(limits), entries_(entries), clock_(clock) {}

bool MultiMyographPaneLogic::Start() {
  // When the unit is not connected the logic stays inactive and nothing is sent.
  if (!device_.IsConnected()) return false;
  active_ = true;
  auto states = std::make_shared<std::optional<Multi::DigitalStates>>();
  runner_.Run(
      [this, states] {
        Multi::DigitalStates s{};
        if (device_.GetDigitalStates(s)) *states = s;
      },
      [this, states] {
        if (*states) {
          // The samples carry the flow flag as the second state; so does this.
          heaterOn_ = (**states)[0];
          flowOn_ = (**states)[1];
          pressureOn_ = (**states)[3];
        }
        Changed();
      });
  Changed();
  return true;
}

// exchange both reads and clears the flag. After a command sets it, exactly one arriving sample is
// refused, and the next one is taken.
bool MultiMyographPaneLogic::AcceptSample() { return !skipNextSample_.exchange(false); }

void MultiMyographPaneLogic::ShowSample(const PMK4xData3& sample) {
  if (active_) {
    if (clock_ != nullptr) {
      // Device clock readings are requested only while digital5 reads 1, and the clock display is
      // told whether it is available.
      clock_->SetDeviceClockAvailable(sample.digital5 == 1);
      if (sample.digital5 == 1) ReadClock();
    }
    flowOn_ = sample.flowValid != 0;
  }
  // A skip set after AcceptSample took this sample blanks it as well. With show false, the reading
  // texts become empty and idle entries are emptied.
  const bool show = active_ && !skipNextSample_.load();
  const auto text = [show](float value, int decimals) { return show ? Fixed(value, decimals) : QString(); };
  if (show) {
    targetTemperature_ = sample.temperatureTarget;
    targetP1_ = sample.targetP1;
    targetP2_ = sample.targetP2;
    gradient_ = sample.gradient;
    if (variant_.HasHeater()) heaterOn_ = sample.switch1 != 0;
  }
  // Pulse and duty rates are copied and written into idle entries even when the sample is not
  // shown.
  if (variant_.Pulsation()) {
    dutyRate_ = sample.dutyRate;
    pulseRate_ = sample.pulseRate;
    if (entries_.dutyRate != nullptr && !entries_.dutyRate->Editing())
      entries_.dutyRate->SetText(QString::number(static_cast<int>(dutyRate_)));
    if (entries_.pulseRate != nullptr && !entries_.pulseRate->Editing())
      entries_.pulseRate->SetText(QString::number(StoredPulseRate()));
  }
  pulsationRunning_ = sample.digital8 != 0;
  pressureOn_ = sample.switch4 != 0;

  const auto write = [](TargetEntry* entry, const QString& value) {
    if (entry != nullptr && !entry->Editing()) entry->SetText(value);
  };
  if (variant_.HasHeater()) {
    readings_.temperature = text(sample.temperature, 1);
    write(entries_.temperature, text(sample.temperatureTarget, 1));
  }
  if (variant_.HasForce()) readings_.force = text(sample.force, 1);
  readings_.p1 = text(sample.p1, 1);
  write(entries_.p1, text(sample.targetP1, 1));
  if (variant_.HasP2()) {
    readings_.p2 = text(sample.p2, 1);
    write(entries_.p2, text(sample.targetP2, 1));
  }
  write(entries_.gradient, text(sample.gradient, 1));
  readings_.pH = text(sample.pH, 2);
  skipNextSample_ = false;
  Changed();
}

void MultiMyographPaneLogic::ReadClock() {
  // One reading at a time: the samples come faster than the unit answers.
  if (clockPending_) return;
  clockPending_ = true;
  auto bytes = std::make_shared<std::optional<Multi::StatusBytes>>();
  runner_.Run(
      [this, bytes] {
        Multi::StatusBytes b{};
        if (device_.GetStatusBytes(b)) *bytes = b;
      },
      [this, bytes] {
        clockPending_ = false;
        // Status bytes 0, 1 and 2 go to the clock display in that order.
        if (*bytes && clock_ != nullptr) clock_->SetDeviceClock((**bytes)[0], (**bytes)[1], (**bytes)[2]);
      });
}

void MultiMyographPaneLogic::SetActive(bool on) {
  active_ = on;
  Changed();
}

bool MultiMyographPaneLogic::Ready() const { return active_ && device_.IsConnected(); }

void MultiMyographPaneLogic::SwitchOutput(Output output, bool on) {
  // Ready needs the pane active and the unit connected; otherwise the switch is ignored.
  if (!Ready()) return;
  skipNextSample_ = true;
  const std::uint8_t value = on ? 1 : 0;
  // Only the chosen output gets 1 or 0; the others are sent as kSame. The fourth output is 0 here,
  // whereas ZeroForce sends 1 in that position.
  const std::uint8_t heater = output == Output::Heater ? value : kSame;
  const std::uint8_t flow = output == Output::Flow ? value : kSame;
  const std::uint8_t pressure = output == Output::Pressure ? value : kSame;
  auto accepted = std::make_shared<bool>(false);
  runner_.Run(
      [this, heater, flow, pressure, accepted] { *accepted = device_.SetDigitalOutputs(heater, flow, pressure, 0); },
      [this, output, on, accepted] {
        skipNextSample_ = true;
        if (*accepted) {
          // Switching the heater on shows with the next sample.
          if (output == Output::Heater && !on) heaterOn_ = false;
          if (output == Output::Pressure) pressureOn_ = on;
          if (output == Output::Flow) flowOn_ = on;
        }
        Changed();
      });
}

void MultiMyographPaneLogic::HeaterOn() {
  if (variant_.HasHeater()) SwitchOutput(Output::Heater, true);
}
void MultiMyographPaneLogic::HeaterOff() {
  if (variant_.HasHeater()) SwitchOutput(Output::Heater, false);
}
void MultiMyographPaneLogic::PressureOn() { SwitchOutput(Output::Pressure, true); }
void MultiMyographPaneLogic::PressureOff() { SwitchOutput(Output::Pressure, false); }
void MultiMyographPaneLogic::FlowOn() {
  if (variant_.HasFlow()) SwitchOutput(Output::Flow, true);
}
void MultiMyographPaneLogic::FlowOff() {
  if (variant_.HasFlow()) SwitchOutput(Output::Flow, false);
}

void MultiMyographPaneLogic::ZeroForce() {
  if (!variant_.HasForce() || !Ready()) return;
  skipNextSample_ = true;
  // Sends 1 on the fourth output and leaves the heater, flow and pressure outputs unchanged.
  runner_.Run([this] { device_.SetDigitalOutputs(kSame, kSame, kSame, 1); },
              [this] {
                skipNextSample_ = true;
                Changed();
              });
}

MultiMyographPaneLogic::Messages MultiMyographPaneLogic::ChangeTemperature() {
  // Cleared at the start so notTaken_ holds only this call's unreadable entries.
  notTaken_.clear();
  TargetEntry* entry = entries_.temperature;
  if (!variant_.HasHeater() || entry == nullptr || !Ready()) return {};
  const NumberReading value = ReadEntry(kTargetTemperature, *entry);
  // What is no temperature stays in the entry, to be mended.
  if (value.verdict != NumberVerdict::OutOfRange && !value.Taken()) return {Message::NotTaken};
  // Out-of-range input also ends editing, so the next shown sample writes the unit's target back
  // into the entry.
  entry->EndEditing();
  if (!value.Taken()) return {Message::TemperatureRange};
  const float target = static_cast<float>(value.value);
  // A taken value is shown at once with one decimal; 37.25 shows as 37.3. The other two values are
  // sent as kKeep.
  entry->SetText(Fixed(target, 1));
  skipNextSample_ = true;
  auto accepted = std::make_shared<bool>(false);
  runner_.Run([this, target, accepted] { *accepted = device_.SetTemperatures(target, Multi::kKeep, Multi::kKeep); },
              [this, entry, accepted] {
                // Not taken: show what the unit still holds.
                if (!*accepted && !entry->Editing()) entry->SetText(Fixed(targetTemperature_, 1));
                skipNextSample_ = true;
                Changed();
              });
  return {};
}

MultiMyographPaneLogic::Messages MultiMyographPaneLogic::ChangePressures() {
  notTaken_.clear();
  // There is no P1 entry when the layout lacks one, so nothing can be changed in that case.
  if (entries_.p1 == nullptr || !Ready()) return {};
  TargetEntry& p1Entry = *entries_.p1;
  TargetEntry* p2Entry = variant_.HasP2() ? entries_.p2 : nullptr;
  TargetEntry* gradientEntry = entries_.gradient;
  // What an entry stands for: what the user typed while it is being edited
  // (read by its box), the unit's value otherwise.
  const auto value = [this](int control, const TargetEntry& entry, float stored) {
    // An entry that is not being edited counts as the unit's stored target, read without errors,
    // and is never added to notTaken_.
    return entry.Editing() ? ReadEntry(control, entry) : NumberReading{NumberVerdict::Taken, stored};
  };
  const NumberReading p1 = value(kTargetP1, p1Entry, targetP1_);
  const NumberReading p2 = p2Entry != nullptr ? value(kTargetP2, *p2Entry, targetP2_)
                                              : NumberReading{NumberVerdict::Taken, limits_.minimumPressure};
  Messages refused;
  // Unreadable entries stop the change before any range or order check, with one NotTaken message
  // for each.
  for (std::size_t i = 0; i < notTaken_.size(); ++i) refused.push_back(Message::NotTaken);
  if (!refused.empty()) return refused;
  if (!p1.Taken() || !p2.Taken()) return {Message::PressureRange};
  // A stored value takes part in the comparison too. For example, typing 60 for P1 while the unit
  // holds 80 for P2 refuses the change, and nothing is sent.
  if (p2.value > p1.value) return {Message::P2AboveP1};

  const bool send1 = p1Entry.Editing();
  const bool send2 = p2Entry != nullptr && p2Entry->Editing();
  const bool sendGradient = gradientEntry != nullptr && gradientEntry->Editing();
  // Nothing typed: the unit keeps what it has.
  if (!send1 && !send2 && !sendGradient) return {};
  Messages messages;
  float gradient = Multi::kKeep;
  // The gradient is read only once the pressures have passed their checks. An out-of-range or
  // unreadable gradient adds a message but does not hold back the pressures; the gradient is then
  // sent as kKeep.
  if (sendGradient) {
    const NumberReading g = ReadEntry(kGradient, *gradientEntry);
    if (g.Taken()) {
      gradient = static_cast<float>(g.value);
      gradientEntry->EndEditing();
    } else if (g.verdict == NumberVerdict::OutOfRange) {
      messages.push_back(Message::GradientRange);
      gradientEntry->EndEditing();
    } else {
      messages.push_back(Message::NotTaken);  // kept in the entry, to be mended
    }
  }
  const float sent1 = send1 ? static_cast<float>(p1.value) : Multi::kKeep;
  const float sent2 = send2 ? static_cast<float>(p2.value) : Multi::kKeep;
  if (send1) p1Entry.EndEditing();
  if (send2) p2Entry->EndEditing();
  // The current pulse rate, duty rate and running state go out with the pressures.
  const std::uint16_t pulse = StoredPulseRate();
  const std::uint8_t duty = dutyRate_;
  const std::uint8_t running = pulsationRunning_ ? 1 : 0;
  skipNextSample_ = true;
  runner_.Run([this, sent1, sent2, gradient, pulse, duty,
               running] { device_.SetPressures(sent1, sent2, gradient, pulse, duty, running); },
              [this] {
                skipNextSample_ = true;
                Changed();
              });
  return messages;
}

MultiMyographPaneLogic::Messages MultiMyographPaneLogic::ChangePulsation() {
  notTaken_.clear();
  if (!variant_.Pulsation() || !Ready()) return {};
  Messages messages;
  bool any = false;
  std::uint8_t duty = dutyRate_;
  std::uint16_t pulse = StoredPulseRate();
  // Each edited entry is read separately. A refused one adds a message, and its rate keeps the
  // unit's value in the command.
  if (TargetEntry* entry = entries_.dutyRate; entry != nullptr && entry->Editing()) {
    const NumberReading v = ReadEntry(kDutyRate, *entry);
    if (v.Taken()) {
      duty = static_cast<std::uint8_t>(v.value);
      any = true;
    } else {
      messages.push_back(v.verdict == NumberVerdict::OutOfRange ? Message::DutyRange : Message::NotTaken);
    }
  }
  if (TargetEntry* entry = entries_.pulseRate; entry != nullptr && entry->Editing()) {
    const NumberReading v = ReadEntry(kPulseRate, *entry);
    if (v.Taken()) {
      pulse = static_cast<std::uint16_t>(v.value);
      any = true;
    } else {
      messages.push_back(v.verdict == NumberVerdict::OutOfRange ? Message::PulseRange : Message::NotTaken);
    }
  }
  // Sends only when at least one entry gave a usable value.
  if (!any) return messages;
  const std::uint8_t running = pulsationRunning_ ? 1 : 0;
  skipNextSample_ = true;
  auto accepted = std::make_shared<bool>(false);
  runner_.Run(
      [this, pulse, duty, running, accepted] {
        *accepted = device_.SetPressures(Multi::kKeep, Multi::kKeep, Multi::kKeep, pulse, duty, running);
      },
      [this, pulse, duty, accepted] {
        if (*accepted) {
          pulseRate_ = pulse;
          dutyRate_ = duty;
          // On acceptance both entries stop editing, including one whose reading was refused.
          for (TargetEntry* entry : {entries_.pulseRate, entries_.dutyRate})
            if (entry != nullptr) entry->EndEditing();
          skipNextSample_ = true;
        }
        Changed();
      });
  return messages;
}

void MultiMyographPaneLogic::SwitchPulsation(bool on) {
  // Asking for the state the pulsation is already in does nothing.
  if (!variant_.Pulsation() || !Ready() || pulsationRunning_ == on) return;
  // The running flag changes before the unit answers. The next shown sample sets it again from
  // digital8.
  pulsationRunning_ = on;
  const std::uint16_t pulse = StoredPulseRate();
  const std::uint8_t duty = dutyRate_;
  auto accepted = std::make_shared<bool>(false);
  runner_.Run(
      [this, pulse, duty, on, accepted] {
        *accepted = device_.SetPressures(Multi::kKeep, Multi::kKeep, Multi::kKeep, pulse, duty, on ? 1 : 0);
      },
      [this, accepted] {
        if (*accepted) skipNextSample_ = true;
        Changed();
      });
  Changed();
}

MultiMyographPaneLogic::Messages MultiMyographPaneLogic::EnterKey() {
  Messages messages;
  std::vector<NotTakenEntry> notTaken;
  // The temperature is changed only when its entry is being edited. ChangePressures itself returns
  // nothing when no pressure or gradient entry is being edited.
  if (entries_.temperature != nullptr && entries_.temperature->Editing()) {
    messages = ChangeTemperature();
    notTaken = notTaken_;
  }
  for (Message m : ChangePressures()) messages.push_back(m);
  // ChangePressures clears notTaken_, so the temperature's entries are saved first and put back
  // ahead of the pressure entries. That order matches the messages, which Report pairs in order.
  notTaken.insert(notTaken.end(), notTaken_.begin(), notTaken_.end());
  notTaken_ = std::move(notTaken);
  return messages;
}

std::uint16_t MultiMyographPaneLogic::StoredPulseRate() const {
  // Rounds half up, so 72.5 gives 73. Zero, negative values and NaN give 0, and anything at or
  // above 65535 gives 65535.
  const double rounded = std::floor(static_cast<double>(pulseRate_) + 0.5);
  if (!(rounded > 0)) return 0;
  return rounded >= std::numeric_limits<std::uint16_t>::max() ? std::numeric_limits<std::uint16_t>::max()
                                                              : static_cast<std::uint16_t>(rounded);
}

bool MultiMyographPaneLogic::Enabled(int control) const {
  const auto editing = [](const TargetEntry* entry) { return entry != nullptr && entry->Editing(); };
  switch (control) {
    case kHeaterOn:
      return active_ && !heaterOn_;
    case kHeaterOff:
      return active_ && heaterOn_;
    case kPressureOn:
      return active_ && !pressureOn_;
    case kPressureOff:
      return active_ && pressureOn_;
    case kFlowOn:
      // The flow switches also need the pressure on.
      return variant_.HasFlow() && active_ && pressureOn_ && !flowOn_;
    case kFlowOff:
      return variant_.HasFlow() && active_ && pressureOn_ && flowOn_;
    case kZeroForce:
      return active_;
    case kChangeTemperature:
      return active_ && editing(entries_.temperature);
    case kChangePressures:
      return active_ &&
             (editing(entries_.p1) || editing(entries_.gradient) || (variant_.HasP2() && editing(entries_.p2)));
    case kChangePulsation:
      // The pulsation controls depend only on the variant and on their entries or running state,
      // not on active_.
      return variant_.Pulsation() && (editing(entries_.pulseRate) || editing(entries_.dutyRate));
    case kPulsationOn:
      return variant_.Pulsation() && !pulsationRunning_;
    case kPulsationOff:
      return variant_.Pulsation() && pulsationRunning_;
    default:
      return true;
  }
}

}  // namespace ORV
