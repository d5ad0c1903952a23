#pragma once
// What the sequencer pane shows and does, free of widgets: the columns of
// the task list and their widths, the texts of each row, the popup menu and
// its enable rules, the editing commands, loading and saving, and running
// the sequence. The list always mirrors the sequencer's task list.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/number_entry.h"
#include "instruments/sequencer_task.h"
#include "platform/ui/file_problem_text.h"

namespace ORV {

class Configuration;
class ExperimentData;
class InterfaceManager;
class Sequencer;

// What the instruments take of a task's targets: the program's configured
// limits, which the sequencer sends within and the task dialog holds its
// fields to.
struct TaskLimits {
  std::int32_t minimumPressure, maximumPressure;        // mmHg
  std::int32_t minimumTemperature, maximumTemperature;  // whole degrees C
};

// The measuring zones of the first camera window: a sequence starts only
// when there is one to measure.
class SequencerZones {
 public:
  virtual ~SequencerZones() = default;
  virtual int ZoneCount() const = 0;
};

class SequencerPaneLogic {
 public:
  // The menu's commands.
  enum Command : int {
    kAddTask = 42969,
    kEditTask = 42970,
    kDeleteTask = 42971,
    kLoadSequence = 42972,
    kSaveSequence = 42973,
    kStartStop = 42974,
    kToggleLoop = 42976,
    kClearSequence = 42977,
  };
  enum class Column { Task, Time, P1, P2, Temperature, Pulse, Wait, Prompt };
  struct MenuItem {
    QString text;  // empty for a separator
    int id = 0;
    bool enabled = false;
    bool checked = false;
  };

  // `devices` may be null (no instruments).
  SequencerPaneLogic(Sequencer& sequencer, ExperimentData& experiment, InterfaceManager* devices,
                     Configuration& configuration);

  // The columns, from the unit's model: P2 unless it is the single-pressure
  // unit, Pulse only for the unit that pulses.
  const std::vector<Column>& Columns() const { return columns_; }
  static QString Title(Column column);
  // The widths of the columns for a list in a pane `width96` wide (at 96 DPI).
  std::vector<int> ColumnWidths(int width96) const;
  bool P2Column() const { return p2Column_; }
  bool PulseColumn() const { return pulseColumn_; }

  int TaskCount() const;
  // The texts of a task's row, one per column.
  QStringList RowTexts(int index) const;
  bool TaskEnabled(int index) const;

  // The popup menu with `selected` the one selected row (-1: none); none
  // without the camera window.
  std::vector<MenuItem> Menu(int selected, const SequencerZones* zones) const;

  // A new task as the task dialog starts it.
  SequencerTask NewTask() const;
  // The limits of the task dialog's fields, from the configuration.
  TaskLimits Limits() const;
  void AddTask(const SequencerTask& task);
  // The task of a row for the edit dialog; nothing for no task there.
  std::optional<SequencerTask> TaskToEdit(int index) const;
  void ReplaceTask(int index, const SequencerTask& task);
  void DeleteTask(int index);
  void ClearSequence();
  // The check box of a row.
  void SetTaskEnabled(int index, bool enabled);

  // The folder the file dialogs open in; empty when it does not exist.
  std::string InitialFolder() const;
  // Loads a sequence file and remembers its folder; false leaves all as it
  // was, with the reason in LoadProblem(). A path that is no file (a pipe, a
  // folder ...) or a file above the sequence size limit is refused without
  // being read.
  bool Load(const std::string& path);
  const UI::FileReason& LoadProblem() const { return loadProblem_; }
  // The message for the last refused load, naming the file.
  std::string LoadProblemText(const std::string& path) const;
  // Saves to the chosen path (with ".seq" added unless it names one) and
  // remembers it; false when it could not be written.
  bool Save(const std::string& chosen);
  // The chosen path with ".seq" added unless ".seq" or ".Seq" occurs in it.
  static std::string SequencePath(const std::string& chosen);

  bool Running() const;
  bool Paused() const;
  void StartStop();
  void PauseContinue();
  void ToggleLoop();
  QString StartStopText() const;
  QString PauseText() const;
  bool StartStopEnabled() const { return TaskCount() > 0; }
  bool PauseEnabled() const { return Running(); }

  // The task running (-1 when none) and how far it is, as the progress
  // element of the status bar has it.
  int RunningTask() const;
  QString ProgressText() const;
  int ProgressPercent() const;

 private:
  bool InterfaceConnected() const;
  void Modified();

  Sequencer& sequencer_;
  ExperimentData& experiment_;
  InterfaceManager* devices_;
  Configuration& configuration_;
  bool p2Column_ = false;
  bool pulseColumn_ = false;
  std::vector<Column> columns_;
  UI::FileReason loadProblem_;
};

// The task dialog's values, free of widgets: what its fields start with,
// when OK is enabled, and what OK makes of them.
class TaskDialogLogic {
 public:
  struct Fields {
    QString description, duration, p1, p2, temperature, pulseRate, prompt;
    bool showMarker = false, waitP1 = false, waitP2 = false, waitTemperature = false;
    bool pulsation = false, promptUser = false;
  };
  enum class Outcome { Accepted, P2AboveP1, OutOfRange, NotWhole };
  // The field whose value the task cannot keep or the instrument cannot
  // take, and what it takes.
  enum class Target { None, Duration, P1, P2, Temperature, PulseRate };
  struct Refusal {
    Target target = Target::None;
    QString text;  // what the field takes, for the user
  };

  // The form a number field takes (core/base/number_entry.h): whole numbers,
  // "," or "." with zeros after it allowed ("60,0"); a duration or a pulse
  // rate 0 or more, within 32 bits. The ranges of the targets are checked
  // apart.
  static NumberBox Box(Target target);

  // `p2Row`: the dialog has the P2 row; `pulsation`: the unit pulses.
  TaskDialogLogic(const SequencerTask& task, bool p2Row, bool pulsation, bool editMode, TaskLimits limits);

  QString Caption() const;
  bool P2Row() const { return p2Row_; }
  bool PulsationRow() const { return pulsation_; }
  Fields Initial() const;
  static bool OkEnabled(const QString& description) { return !description.isEmpty(); }
  // On Accepted the task takes the fields. A number field that holds
  // anything but a whole number (a fraction, a letter; a negative duration
  // or pulse rate) is NotWhole, with the field and what it takes in
  // Refused(); then a target the instrument cannot take (a pressure or a
  // temperature outside the limits, a pulse rate outside 40-600 with
  // pulsation on) is OutOfRange, with the target and its range; then a P2
  // above P1 is P2AboveP1. Each changes nothing. An empty field is no
  // target.
  Outcome Accept(const Fields& fields);
  const Refusal& Refused() const { return refused_; }
  const SequencerTask& Task() const { return task_; }

 private:
  SequencerTask task_;
  const bool p2Row_;
  const bool pulsation_;
  const bool editMode_;
  const TaskLimits limits_;
  Refusal refused_;
};

}  // namespace ORV
