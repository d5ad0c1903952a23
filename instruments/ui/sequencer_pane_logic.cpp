/*
 * Holds the sequencer pane's decisions apart from widgets: which columns the list has for the
 * connected model and how wide they are, each row's texts, the menu's items and enable states,
 * edits to the Sequencer's task vector, loading and saving files with the last folder remembered,
 * and start, stop, pause and progress texts. Adding, replacing or deleting a task marks the
 * sequence modified; ticking or unticking a task does not. TaskDialogLogic turns the task dialog's
 * text fields into a SequencerTask. Its Accept first refuses a number field that is not whole,
 * then a target outside the limits, then P2 above P1, and only after all three checks pass does it
 * write the task.
 */
#include "instruments/ui/sequencer_pane_logic.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "instruments/interface_manager.h"
#include "instruments/sequencer.h"
#include "platform/os/folders.h"
#include "platform/os/number_text.h"
#include "platform/os/user_file.h"
#include "platform/ui/string_table.h"

namespace ORV {

namespace {

// Model codes compared with InterfaceManager::MultiModelCode, and the two interface ids passed to
// IsConnected.
constexpr std::uint32_t kModelFast = 0x100001;
constexpr std::uint32_t kModelSinglePressure = 0x100008;
constexpr std::uint32_t kSingleInterface = 1, kMultiInterface = 8;

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString Number(std::int32_t v) { return QString::number(v); }

// A field of the task dialog: empty for none (-1), else the number.
QString Field(std::int32_t v) { return v > -1 ? Number(v) : QString(); }

// Whether a number field's text is a value the task keeps: nothing, or a
// whole number (TaskDialogLogic::Box: "60.0" and "60,0" are 60). A fraction
// ("12.5", "12,5"), a letter or a unit typed into it is not: the task keeps
// whole numbers only, and reading such a text by its leading digits would
// drop what follows them.
bool IsWholeField(const QString& text, TaskDialogLogic::Target target) {
  // Reads with the target's own box, so a duration or pulse rate also refuses a negative value,
  // while a pressure or temperature target takes any sign here and is checked against its range
  // later.
  const NumberReading r = ReadNumberBox(text.toStdString(), TaskDialogLogic::Box(target));
  return r.verdict == NumberVerdict::Empty || r.Taken();
}

// A whole number field's value, nothing when it is empty; a target beyond
// 32 bits is held at their bound (and refused by its range).
std::optional<std::int32_t> FieldValue(const QString& text) {
  // Always reads with P1's unbounded whole-number box; Accept calls this only after IsWholeField
  // has passed each field. For example, "5000000000" becomes 2147483647, which then fails the
  // range check.
  const NumberReading r = ReadNumberBox(text.toStdString(), TaskDialogLogic::Box(TaskDialogLogic::Target::P1));
  if (!r.Taken()) return std::nullopt;
  return static_cast<std::int32_t>(
      std::clamp<double>(r.value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The folder of a path with its trailing separator.
std::string FolderOf(const std::string& path) {
  // Only '/' is searched; "C:/runs/a.seq" gives "C:/runs/", and a name with no slash gives an
  // empty folder.
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

SequencerPaneLogic::SequencerPaneLogic(Sequencer& sequencer, ExperimentData& experiment, InterfaceManager* devices,
                                       Configuration& configuration)
    : sequencer_(sequencer), experiment_(experiment), devices_(devices), configuration_(configuration) {
  // With no devices the model reads as 0, so there is neither a pulse column nor a P2 column.
  const std::uint32_t model = devices_ != nullptr ? devices_->MultiModelCode() : 0;
  pulseColumn_ = model == kModelFast;
  // P2 is shown for any connected model except the single-pressure one; Pulse only for the fast
  // model.
  p2Column_ = devices_ != nullptr && model != kModelSinglePressure;
  // Column order: Task, Time, P1, optional P2, Temperature, optional Pulse, Wait, Prompt; the fast
  // model gives all eight.
  columns_ = {Column::Task, Column::Time, Column::P1};
  if (p2Column_) columns_.push_back(Column::P2);
  columns_.push_back(Column::Temperature);
  if (pulseColumn_) columns_.push_back(Column::Pulse);
  columns_.push_back(Column::Wait);
  columns_.push_back(Column::Prompt);
}

QString SequencerPaneLogic::Title(Column column) {
  switch (column) {
    case Column::Task:
      return UI::LoadQString(UI::kTaskString);
    case Column::Time:
      return UI::LoadQString(UI::kTimeString);
    case Column::P1:
      return UI::LoadQString(UI::kP1String);
    case Column::P2:
      return UI::LoadQString(UI::kP2String);
    case Column::Temperature:
      return UI::LoadQString(UI::kTempString);
    case Column::Pulse:
      return QStringLiteral("Pulse");
    case Column::Wait:
      return UI::LoadQString(UI::kWaitString);
    case Column::Prompt:
      return UI::LoadQString(UI::kPromptString);
  }
  return {};
}

// Widths are in 96-dpi units and grow or shrink in steps around fixed base widths. For example,
// width96 439 gives v 560, hence d 0: task 250, the value columns 0 (hidden), wait 110, prompt
// 200. Width96 739 gives v 860, hence d 33: task 283, wait 143, prompt 233, and each value column
// 50.
std::vector<int> SequencerPaneLogic::ColumnWidths(int width96) const {
  const int v = width96 + 121;
  int task = 250, value = 50, wait = 110, prompt = 200;
  // At or below 360 the prompt column and the value columns vanish, and task and wait shrink by
  // half the shortfall.
  if (v <= 360) {
    const int d = (360 - v) / 2;
    task -= d;
    value = 0;
    wait -= d;
    prompt = 0;
  } else if (v <= 560) {
    const int d = (560 - v) / 3;
    task -= d;
    value = 0;
    wait -= d;
    prompt -= d;
  } else if (v <= 760) {
    const int d = (760 - v) / 3;
    task -= d;
    wait -= d;
    prompt -= d;
  } else {
    const int d = (v - 760) / 3;
    task += d;
    wait += d;
    prompt += d;
  }
  std::vector<int> widths;
  for (Column c : columns_) {
    // Time, P1, P2, Temperature and Pulse all share the value width.
    const int w = c == Column::Task ? task : c == Column::Wait ? wait : c == Column::Prompt ? prompt : value;
    // A negative width is held at 0; for example, width96 0 gives v 121 and d 119, so wait would
    // be -9 and becomes 0.
    widths.push_back(std::max(w, 0));
  }
  return widths;
}

int SequencerPaneLogic::TaskCount() const { return static_cast<int>(sequencer_.tasks.size()); }

QStringList SequencerPaneLogic::RowTexts(int index) const {
  // Reads through GetTask, so the row index is passed straight to the sequencer.
  const SequencerTask t = sequencer_.GetTask(index);
  QStringList texts;
  // A negative value is the task's "none" and shows as a blank cell.
  const auto value = [](std::int32_t v) { return v >= 0 ? Number(v) : QString(); };
  for (Column c : columns_) {
    switch (c) {
      case Column::Task:
        texts << Text(t.name);
        break;
      case Column::Time:
        // A negative duration runs without end and shows as "Infinite".
        texts << (t.duration < 0 ? QStringLiteral("Infinite") : Number(t.duration));
        break;
      case Column::P1:
        texts << value(t.p1);
        break;
      case Column::P2:
        texts << value(t.p2);
        break;
      case Column::Temperature:
        texts << value(t.temperature);
        break;
      case Column::Pulse:
        texts << (t.pulsation != 0 ? Number(t.pulseRate) : QString());
        break;
      case Column::Wait: {
        QStringList waits;
        if (t.waitP1 != 0) waits << QStringLiteral("P1");
        if (t.waitP2 != 0) waits << QStringLiteral("P2");
        if (t.waitTemperature != 0) waits << QStringLiteral("Temp.");
        // Lists each wait that is set; waitP1 together with waitTemperature shows "P1, Temp.".
        texts << (waits.isEmpty() ? QStringLiteral("No") : waits.join(QStringLiteral(", ")));
        break;
      }
      case Column::Prompt:
        texts << (t.promptUser != 0 ? Text(t.prompt) : QStringLiteral("No"));
        break;
    }
  }
  return texts;
}

bool SequencerPaneLogic::TaskEnabled(int index) const { return sequencer_.GetTask(index).enabled != 0; }

bool SequencerPaneLogic::InterfaceConnected() const {
  // Either interface id being connected counts as connected.
  return devices_ != nullptr && (devices_->IsConnected(kSingleInterface) || devices_->IsConnected(kMultiInterface));
}

std::vector<SequencerPaneLogic::MenuItem> SequencerPaneLogic::Menu(int selected, const SequencerZones* zones) const {
  // No zones object means no menu at all.
  if (zones == nullptr) return {};
  const bool running = Running();
  const bool empty = TaskCount() == 0;
  // A row counts as selected only when it is within the task list; -1 fails this.
  const bool one = selected >= 0 && selected < TaskCount();
  // Entries appear in this order; the empty entry becomes the pane's separator. Save stays
  // available while running, and the Start/Stop entry needs a connected interface, at least one
  // task and at least one zone in either state.
  return {
      {QStringLiteral("Add task"), kAddTask, !running},
      {QStringLiteral("Edit task"), kEditTask, one && !running},
      {QStringLiteral("Delete task"), kDeleteTask, one && !running},
      {},
      {QStringLiteral("Load Sequence"), kLoadSequence, !running},
      {QStringLiteral("Save Sequence"), kSaveSequence, !empty},
      {QStringLiteral("Clear Sequence"), kClearSequence, !empty && !running},
      {running ? QStringLiteral("Stop Sequence") : QStringLiteral("Start Sequencer"), kStartStop,
       InterfaceConnected() && !empty && zones->ZoneCount() > 0},
      {QStringLiteral("Loop Sequence"), kToggleLoop, !empty, sequencer_.loop != 0},
  };
}

SequencerTask SequencerPaneLogic::NewTask() const {
  SequencerTask task;
  // A new task copies the last task's pressures, duration, temperature and pulse rate; its name,
  // prompt, waits and flags stay at their defaults.
  if (!sequencer_.tasks.empty()) {
    const SequencerTask& last = sequencer_.tasks.back();
    task.p1 = last.p1;
    task.p2 = last.p2;
    task.duration = last.duration;
    task.temperature = last.temperature;
    task.pulseRate = last.pulseRate;
    return task;
  }
  // The first task starts at the heater's target, when the unit has one.
  const float target = experiment_.Read([](const ExperimentContents& c) { return c.lastPressure.temperatureTarget; });
  // Only a target inside the int range and above 0 is taken; it is truncated, so 37.5 becomes 37.
  if (target > 0.0f && target < static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    task.temperature = static_cast<std::int32_t>(target);
  return task;
}

TaskLimits SequencerPaneLogic::Limits() const {
  // Order: minimum and maximum pressure, then minimum and maximum temperature.
  return {configuration_.MinimumPressure, configuration_.MaximumPressure, configuration_.MinimumTemperature,
          configuration_.MaximumTemperature};
}

void SequencerPaneLogic::Modified() { sequencer_.sequenceModified = 1; }

void SequencerPaneLogic::AddTask(const SequencerTask& task) {
  SequencerTask added = task;
  // A task added from the dialog always starts ticked.
  added.enabled = 1;
  sequencer_.tasks.push_back(std::move(added));
  Modified();
}

std::optional<SequencerTask> SequencerPaneLogic::TaskToEdit(int index) const {
  if (index < 0 || index >= TaskCount()) return std::nullopt;
  return sequencer_.tasks[static_cast<std::size_t>(index)];
}

void SequencerPaneLogic::ReplaceTask(int index, const SequencerTask& task) {
  if (index < 0 || index >= TaskCount()) return;
  SequencerTask& stored = sequencer_.tasks[static_cast<std::size_t>(index)];
  // The replaced task keeps the check it had in the list, whatever the dialog returned.
  const std::uint8_t enabled = stored.enabled;
  stored = task;
  stored.enabled = enabled;
  Modified();
}

void SequencerPaneLogic::DeleteTask(int index) {
  // Out-of-range indexes, including the pane's -1 for no selection, are ignored.
  if (index < 0 || index >= TaskCount()) return;
  sequencer_.tasks.erase(sequencer_.tasks.begin() + index);
  Modified();
}

void SequencerPaneLogic::ClearSequence() { sequencer_.ClearTasks(); }

void SequencerPaneLogic::SetTaskEnabled(int index, bool enabled) {
  if (index < 0 || index >= TaskCount()) return;
  // Changes only the check and does not mark the sequence modified.
  sequencer_.tasks[static_cast<std::size_t>(index)].enabled = enabled ? 1 : 0;
}

std::string SequencerPaneLogic::InitialFolder() const {
  const std::string& folder = configuration_.LastUsedSequenceFilePath;
  // A remembered folder that no longer exists gives an empty folder.
  return !folder.empty() && OS::IsDirectory(folder) ? folder : std::string();
}

bool SequencerPaneLogic::Load(const std::string& path) {
  // Cleared first, so LoadProblemText reflects only this call.
  loadProblem_ = {};
  // The file's size and readability are checked before the sequencer parses it.
  if (const OS::FileCheck check = OS::CheckUserFile(path, Sequencer::kMaxFileBytes);
      check.problem != OS::FileProblem::None) {
    loadProblem_ = UI::FileReasonOf(check, Sequencer::kMaxFileBytes);
    return false;
  }
  if (!sequencer_.LoadSequence(path)) {
    loadProblem_ = {UI::kFileReasonDamagedSequenceString, {}};
    return false;
  }
  // The folder is remembered only when the load succeeds.
  configuration_.LastUsedSequenceFilePath = FolderOf(path);
  return true;
}

std::string SequencerPaneLogic::LoadProblemText(const std::string& path) const {
  // Meant after a failed Load, whose reason it formats together with the path.
  return UI::FileMessageText(UI::kSequenceCannotLoadNamedString, path, loadProblem_);
}

std::string SequencerPaneLogic::SequencePath(const std::string& chosen) {
  // Any ".seq" or ".Seq" anywhere in the name keeps it as it is: "run.seq.bak" stays, "run"
  // becomes "run.seq", and "run.SEQ" becomes "run.SEQ.seq".
  if (chosen.find(".seq") != std::string::npos || chosen.find(".Seq") != std::string::npos) return chosen;
  return chosen + ".seq";
}

bool SequencerPaneLogic::Save(const std::string& chosen) {
  if (chosen.empty()) return false;
  const std::string path = SequencePath(chosen);
  if (!sequencer_.SaveSequence(path)) return false;
  // On success both the folder and the full path are remembered.
  configuration_.LastUsedSequenceFilePath = FolderOf(path);
  configuration_.LastOpenedSequenceFile = path;
  return true;
}

bool SequencerPaneLogic::Running() const { return sequencer_.running != 0; }
bool SequencerPaneLogic::Paused() const { return sequencer_.paused != 0; }

void SequencerPaneLogic::StartStop() {
  if (Running())
    sequencer_.StopSequencer();
  else
    sequencer_.StartSequencer();
}

void SequencerPaneLogic::PauseContinue() {
  // Does nothing unless a sequence is running.
  if (!Running()) return;
  if (Paused())
    sequencer_.ContinueSequencer();
  else
    sequencer_.PauseSequencer();
}

void SequencerPaneLogic::ToggleLoop() { sequencer_.ToggleLoop(); }

QString SequencerPaneLogic::StartStopText() const {
  return Running() ? QStringLiteral("Stop") : QStringLiteral("Start");
}

QString SequencerPaneLogic::PauseText() const {
  // Reads the paused flag alone, so "Continue" shows whenever it is set.
  return Paused() ? QStringLiteral("Continue") : QStringLiteral("Pause");
}

int SequencerPaneLogic::RunningTask() const {
  // -1 unless the sequencer is running and its current task is a valid index.
  return Running() && sequencer_.currentTask >= 0 && sequencer_.currentTask < TaskCount() ? sequencer_.currentTask : -1;
}

QString SequencerPaneLogic::ProgressText() const {
  const int task = RunningTask();
  // For example, the second of five tasks named "Rest" gives "Task 2 of 5: Rest".
  if (task >= 0) {
    QString text = QStringLiteral("Task %1 of %2: %3")
                       .arg(task + 1)
                       .arg(TaskCount())
                       .arg(Text(sequencer_.tasks[static_cast<std::size_t>(task)].name));
    if (Paused()) text += QStringLiteral(" (paused)");
    return text;
  }
  // Running without a valid task shows no text.
  if (Running()) return QString();
  // When stopped, the progress bar's status text is shown, or a fixed string when there is no bar.
  return sequencer_.progressBar != nullptr ? Text(sequencer_.progressBar->statusText)
                                           : UI::LoadQString(UI::kSequencerStartedString);
}

int SequencerPaneLogic::ProgressPercent() const {
  // 0 unless a task is running and there is a bar; otherwise held between 0 and 100.
  if (RunningTask() < 0 || sequencer_.progressBar == nullptr) return 0;
  return std::clamp(sequencer_.progressBar->position, 0, 100);
}

TaskDialogLogic::TaskDialogLogic(const SequencerTask& task, bool p2Row, bool pulsation, bool editMode,
                                 TaskLimits limits)
    : task_(task), p2Row_(p2Row), pulsation_(pulsation), editMode_(editMode), limits_(limits) {}

QString TaskDialogLogic::Caption() const {
  return editMode_ ? QStringLiteral("Edit task") : QStringLiteral("Add task");
}

TaskDialogLogic::Fields TaskDialogLogic::Initial() const {
  Fields f;
  f.description = Text(task_.name);
  // A -1 field shows as blank; see Field.
  f.duration = Field(task_.duration);
  f.p1 = Field(task_.p1);
  // Without the P2 row, P2 starts blank.
  f.p2 = p2Row_ ? Field(task_.p2) : QString();
  f.temperature = Field(task_.temperature);
  // A pulse rate outside the allowed rate range leaves the field blank.
  if (task_.pulseRate >= kMinimumPulseRate && task_.pulseRate <= kMaximumPulseRate)
    f.pulseRate = Number(task_.pulseRate);
  f.prompt = Text(task_.prompt);
  f.showMarker = task_.showMarker != 0;
  f.waitP1 = task_.waitP1 != 0;
  f.waitP2 = task_.waitP2 != 0;
  f.waitTemperature = task_.waitTemperature != 0;
  f.pulsation = task_.pulsation != 0;
  f.promptUser = task_.promptUser != 0;
  return f;
}

NumberBox TaskDialogLogic::Box(Target target) {
  // A duration or a pulse rate: a whole number of 0 or more that the task's
  // 32 bits hold. A target: any whole number, held to its instrument's range
  // after.
  if (target == Target::Duration || target == Target::PulseRate)
    return NumberBox::Whole(0.0, std::numeric_limits<std::int32_t>::max());
  return NumberBox::Whole(-NumberBox::kNoBound, NumberBox::kNoBound);
}

TaskDialogLogic::Outcome TaskDialogLogic::Accept(const Fields& f) {
  // Reset on each call, so refused_ describes only this attempt.
  refused_ = {};
  // Each number field holds a value the task keeps, or the user is told
  // what it takes: nothing typed is dropped on the way to the task.
  struct NumberField {
    Target target;
    const QString* text;  // null for a row the dialog does not have
    std::uint32_t takes;  // the message naming what it takes
    const char* name;     // the field's name in that message, when it has one
  };
  // P2's entry has no text without the P2 row and is skipped.
  const NumberField numbers[] = {
      {Target::Duration, &f.duration, UI::kTaskDurationWholeString, nullptr},
      {Target::P1, &f.p1, UI::kTaskPressureWholeString, "P1"},
      {Target::P2, p2Row_ ? &f.p2 : nullptr, UI::kTaskPressureWholeString, "P2"},
      {Target::Temperature, &f.temperature, UI::kTaskTemperatureWholeString, nullptr},
      {Target::PulseRate, &f.pulseRate, UI::kTaskPulseRateWholeString, nullptr},
  };
  for (const NumberField& field : numbers) {
    if (field.text == nullptr || IsWholeField(*field.text, field.target)) continue;
    const std::string typed = field.text->toStdString();
    // Pressure messages also name the field, as "P1" or "P2"; the others take only the typed text.
    const std::string text = field.name != nullptr ? UI::LoadFormatted(field.takes, {field.name, typed})
                                                   : UI::LoadFormatted(field.takes, {typed});
    refused_ = {field.target, QString::fromStdString(text)};
    // Only the first field that is not whole is reported, in table order.
    return Outcome::NotWhole;
  }
  // Each target the sequencer would send is held to what its instrument
  // takes: a value outside that would be left unsent at the task's start.
  const auto outside = [](const QString& text, std::int32_t minimum, std::int32_t maximum) {
    // "-1" is a value typed, not the task's "none".
    const std::optional<std::int32_t> v = FieldValue(text);
    // An empty field is never outside its range.
    return v && (*v < minimum || *v > maximum);
  };
  const auto number = [](std::int32_t v) { return OS::FormatInt(v); };
  const TaskLimits& l = limits_;
  // Only the first out-of-range target is reported, in the order P1, P2, temperature, pulse rate.
  if (outside(f.p1, l.minimumPressure, l.maximumPressure)) {
    refused_ = {Target::P1,
                QString::fromStdString(UI::LoadFormatted(
                    UI::kTaskPressureRangeString, {"P1", number(l.minimumPressure), number(l.maximumPressure)}))};
  } else if (p2Row_ && outside(f.p2, l.minimumPressure, l.maximumPressure)) {
    refused_ = {Target::P2,
                QString::fromStdString(UI::LoadFormatted(
                    UI::kTaskPressureRangeString, {"P2", number(l.minimumPressure), number(l.maximumPressure)}))};
  } else if (outside(f.temperature, l.minimumTemperature, l.maximumTemperature)) {
    refused_ = {Target::Temperature,
                QString::fromStdString(UI::LoadFormatted(
                    UI::kTaskTemperatureRangeString, {number(l.minimumTemperature), number(l.maximumTemperature)}))};
  } else if (pulsation_ && f.pulsation && outside(f.pulseRate, kMinimumPulseRate, kMaximumPulseRate)) {
    refused_ = {Target::PulseRate, UI::LoadQString(UI::kEnteredPulseRateBetweenString)};
  }
  if (refused_.target != Target::None) return Outcome::OutOfRange;
  // An empty field counts as 0 here. Without the P2 row there is no P2.
  const std::int32_t p1 = FieldValue(f.p1).value_or(0);
  // For example, P1 empty and P2 "20" compares 20 with 0 and is refused.
  const std::int32_t p2 = p2Row_ ? FieldValue(f.p2).value_or(0) : 0;
  if (p2 > p1) return Outcome::P2AboveP1;
  task_.name = f.description.toStdString();
  task_.prompt = f.prompt.toStdString();
  // An empty field stores -1, the task's "none".
  task_.duration = FieldValue(f.duration).value_or(-1);
  task_.p1 = FieldValue(f.p1).value_or(-1);
  task_.p2 = p2Row_ ? FieldValue(f.p2).value_or(-1) : -1;
  task_.temperature = FieldValue(f.temperature).value_or(-1);
  // An empty pulse rate keeps the rate the task already had.
  if (!f.pulseRate.isEmpty()) task_.pulseRate = FieldValue(f.pulseRate).value_or(0);
  task_.waitP1 = f.waitP1 ? 1 : 0;
  // A P2 wait is cleared when there is no P2 row.
  task_.waitP2 = p2Row_ && f.waitP2 ? 1 : 0;
  task_.waitTemperature = f.waitTemperature ? 1 : 0;
  task_.promptUser = f.promptUser ? 1 : 0;
  task_.showMarker = f.showMarker ? 1 : 0;
  task_.pulsation = f.pulsation ? 1 : 0;
  return Outcome::Accepted;
}

}  // namespace ORV
