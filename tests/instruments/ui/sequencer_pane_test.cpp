// The sequencer pane, its logic and the task dialog, on a sequencer whose
// clock the test moves and whose instruments are the simulators.
#include "instruments/ui/sequencer_pane.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "instruments/ui/task_dialog.h"
#include "platform/ui/app_services.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/message_box.h"
#include "tests/instruments/sequencer/sequencer_fixture.h"
#include "tests/support/test_world.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"

namespace {

using ORV::SequencerPaneLogic;
using ORV::SequencerTask;
using ORV::TaskDialogLogic;
using ORV::Test::Task;

// The limits a program with the default settings holds a task to: 0-250
// mmHg, 20-45 degrees C.
constexpr ORV::TaskLimits kProgramsLimits{0, 250, 20, 45};
using Column = SequencerPaneLogic::Column;

struct Zones : ORV::SequencerZones {
  int count = 1;
  int ZoneCount() const override { return count; }
};

class SequencerPaneTest : public ORV::Test::SequencerTest {
 protected:
  // Writes back the folder read when the fixture was built, because Save changes
  // LastUsedSequenceFilePath in the shared configuration and the next test would otherwise start
  // from this test's temporary folder.
  ~SequencerPaneTest() override { ORV::Test::SharedConfiguration().LastUsedSequenceFilePath = savedFolder_; }
  // Read during construction, before any test body can save a sequence.
  const std::string savedFolder_ = ORV::Test::SharedConfiguration().LastUsedSequenceFilePath;

  // devices may be null, giving a logic that sees no interface; the first test shows the columns
  // it then offers.
  std::unique_ptr<SequencerPaneLogic> MakeLogic(ORV::InterfaceManager* devices) {
    return std::make_unique<SequencerPaneLogic>(sequencer(), session_->Experiment(), devices,
                                                ORV::Test::SharedConfiguration());
  }
  // The context in the order the pane takes it: experiment, shared configuration, interface
  // manager and the fixture's sequencer.
  ORV::InstrumentPaneContext Context() {
    return {session_->Experiment(), ORV::Test::SharedConfiguration(), manager_.get(), sequencer_.get()};
  }
  // A task with every target set and two wait flags, used as a known starting point; P2 40 lies
  // below P1 60, so the dialog accepts it as it stands.
  static SequencerTask Dilate() {
    SequencerTask t = Task("Dilate", 30);
    t.p1 = 60;
    t.p2 = 40;
    t.temperature = 37;
    t.waitP1 = 1;
    t.waitTemperature = 1;
    return t;
  }
};

// Checks which columns the logic offers for each kind of unit, and how ColumnWidths shares a pane
// width among those columns.
TEST_F(SequencerPaneTest, ColumnsFollowTheModelAndTheirWidthsThePaneWidth) {
  // With no interface manager, only Task, Time, P1, Temperature, Wait and Prompt remain: there is
  // no P2 and no Pulse column.
  auto none = MakeLogic(nullptr);
  EXPECT_EQ(none->Columns(), (std::vector<Column>{Column::Task, Column::Time, Column::P1, Column::Temperature,
                                                  Column::Wait, Column::Prompt}));
  // The unit the fixture connects by default has P2 but does not pulse.
  auto standard = MakeLogic(manager_.get());
  EXPECT_TRUE(standard->P2Column());
  EXPECT_FALSE(standard->PulseColumn());

  ORV::Sim::MultiInterfaceUnit::State fast;  // the unit that pulses
  ConnectMulti(fast);
  auto logic = MakeLogic(manager_.get());
  ASSERT_EQ(logic->Columns(), (std::vector<Column>{Column::Task, Column::Time, Column::P1, Column::P2,
                                                   Column::Temperature, Column::Pulse, Column::Wait, Column::Prompt}));
  EXPECT_EQ(SequencerPaneLogic::Title(Column::Temperature), QStringLiteral("Temp."));
  // Widths are listed in the eight-column order above. For v 300 the pane width is 179, and only
  // Task (220) and Wait (80) get room. From v 400 (width 279) Prompt appears at 147. From v 600
  // (width 479) the five value columns take 50 each. At v 100 (width -21) only Task is left.
  const struct {
    int v;  // pane width + 121
    std::vector<int> widths;
  } cases[] = {
      {300, {220, 0, 0, 0, 0, 0, 80, 0}},         {360, {250, 0, 0, 0, 0, 0, 110, 0}},
      {400, {197, 0, 0, 0, 0, 0, 57, 147}},       {600, {197, 50, 50, 50, 50, 50, 57, 147}},
      {900, {296, 50, 50, 50, 50, 50, 156, 246}}, {100, {120, 0, 0, 0, 0, 0, 0, 0}},  // too narrow for the wait column
  };
  // The streamed v names the failing case.
  for (const auto& c : cases) EXPECT_EQ(logic->ColumnWidths(c.v - 121), c.widths) << c.v;
  // The value columns go below a width of 440, the prompt below 240.
  EXPECT_EQ(logic->ColumnWidths(439)[1], 0);
  EXPECT_EQ(logic->ColumnWidths(440)[1], 50);
  EXPECT_EQ(logic->ColumnWidths(239)[7], 0);
  EXPECT_GT(logic->ColumnWidths(240)[7], 0);
}

// A unit that reports this model byte offers neither a P2 nor a Pulse column.
TEST_F(SequencerPaneTest, TheSinglePressureUnitHasNoP2Column) {
  ORV::Sim::MultiInterfaceUnit::State single;
  single.modelByte = 9;
  ConnectMulti(single);
  EXPECT_FALSE(MakeLogic(manager_.get())->P2Column());
  EXPECT_FALSE(MakeLogic(manager_.get())->PulseColumn());
}

// Checks that each row's cells show a task's values, in the eight-column order, with the unit that
// pulses connected.
TEST_F(SequencerPaneTest, RowsShowEachTasksValues) {
  ORV::Sim::MultiInterfaceUnit::State fast;
  ConnectMulti(fast);
  auto logic = MakeLogic(manager_.get());
  SequencerTask wash = Task("Wash");
  wash.promptUser = 1;
  wash.prompt = "Add drug";
  wash.pulsation = 1;
  wash.pulseRate = 120;
  // A zero duration, a prompt text without promptUser, and only the P2 wait flag set.
  SequencerTask hidden = Task("Hidden prompt", 0);
  hidden.prompt = "not shown";
  hidden.waitP2 = 1;
  sequencer().tasks = {Dilate(), wash, hidden};
  // Wait lists each wait flag that is set, by column title. Prompt shows No because Dilate leaves
  // promptUser unset.
  EXPECT_EQ(logic->RowTexts(0), (QStringList{"Dilate", "30", "60", "40", "37", "", "P1, Temp.", "No"}));
  // A task made without a duration shows Infinite. The pulse rate appears only with pulsation set,
  // and the prompt text only with promptUser set.
  EXPECT_EQ(logic->RowTexts(1), (QStringList{"Wash", "Infinite", "", "", "", "120", "No", "Add drug"}));
  // Duration 0 shows "0", not Infinite. The prompt text stays hidden because promptUser is 0.
  EXPECT_EQ(logic->RowTexts(2), (QStringList{"Hidden prompt", "0", "", "", "", "", "P2", "No"}));
}

// Checks which edits set sequenceModified, and how NewTask fills a task in.
TEST_F(SequencerPaneTest, EditingMarksTheSequenceChangedButClearingAndChecksDoNot) {
  auto logic = MakeLogic(manager_.get());
  // The first task starts at the heater's target.
  SetSample([](ORV::PMK4xData3& s) { s.temperatureTarget = 37.0f; });
  // On an empty sequence, NewTask takes its temperature from the heater target and leaves P1 and
  // the duration at -1, meaning none.
  SequencerTask first = logic->NewTask();
  EXPECT_EQ(first.temperature, 37);
  EXPECT_EQ(first.p1, -1);
  EXPECT_EQ(first.duration, -1);
  EXPECT_EQ(first.pulseRate, 200);
  first.name = "First";
  first.enabled = 0;

  // Each step names itself, runs one change and says whether that change should set
  // sequenceModified.
  const struct {
    const char* what;
    std::function<void()> change;
    bool modifies;
  } steps[] = {
      {"add", [&] { logic->AddTask(first); }, true},
      {"uncheck", [&] { logic->SetTaskEnabled(0, false); }, false},
      {"edit", [&] { logic->ReplaceTask(0, Dilate()); }, true},
      {"add another", [&] { logic->AddTask(Task("Second")); }, true},
      {"delete", [&] { logic->DeleteTask(1); }, true},
      {"delete past the end", [&] { logic->DeleteTask(5); }, false},
      {"clear", [&] { logic->ClearSequence(); }, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Resetting the flag before each step makes every expectation belong to that step alone.
    sequencer().sequenceModified = 0;
    s.change();
    EXPECT_EQ(sequencer().sequenceModified, s.modifies ? 1 : 0);
    // AddTask stores the task enabled, even though first.enabled was set to 0.
    if (std::string(s.what) == "add") {
      EXPECT_EQ(sequencer().tasks.at(0).enabled, 1) << "added enabled";
    }
    // The uncheck step has disabled task 0. ReplaceTask keeps that flag instead of taking
    // Dilate's.
    if (std::string(s.what) == "edit") {
      EXPECT_EQ(sequencer().tasks.at(0).name, "Dilate");
      EXPECT_EQ(sequencer().tasks.at(0).enabled, 0) << "editing keeps the check";
    }
  }
  // Clearing empties the list, even though it does not mark the sequence changed.
  EXPECT_EQ(logic->TaskCount(), 0);

  // Later tasks start from the last one.
  sequencer().tasks = {Dilate()};
  // A later NewTask copies the last task's targets and duration, but not its name or its wait
  // flags.
  const SequencerTask next = logic->NewTask();
  EXPECT_EQ(next.p1, 60);
  EXPECT_EQ(next.p2, 40);
  EXPECT_EQ(next.duration, 30);
  EXPECT_EQ(next.name, "");
  EXPECT_EQ(next.waitP1, 0);
}

// Checks the .seq path rule, the folder and file that Save records, and which menu items are
// enabled in each state.
TEST_F(SequencerPaneTest, SavePathsAndTheMenuFollowTheirRules) {
  // Only "/data/run" gets .seq appended. "/data.seq/run" and "/data/run.Seq" come back unchanged.
  EXPECT_EQ(SequencerPaneLogic::SequencePath("/data/run"), "/data/run.seq");
  EXPECT_EQ(SequencerPaneLogic::SequencePath("/data.seq/run"), "/data.seq/run");
  EXPECT_EQ(SequencerPaneLogic::SequencePath("/data/run.Seq"), "/data/run.Seq");

  auto logic = MakeLogic(manager_.get());
  sequencer().tasks = {Dilate()};
  const std::string folder = dir_.path() + "/";
  // Save appends .seq and records the folder (with a trailing slash) and the full file path;
  // InitialFolder then returns that folder.
  ASSERT_TRUE(logic->Save(dir_.path() + "/run"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/run.seq"));
  EXPECT_EQ(ORV::Test::SharedConfiguration().LastUsedSequenceFilePath, folder);
  EXPECT_EQ(ORV::Test::SharedConfiguration().LastOpenedSequenceFile, folder + "run.seq");
  EXPECT_EQ(logic->InitialFolder(), folder);
  // Saving into a folder that does not exist fails and leaves the last opened file as it was.
  EXPECT_FALSE(logic->Save(dir_.path() + "/missing/run"));
  EXPECT_EQ(ORV::Test::SharedConfiguration().LastOpenedSequenceFile, folder + "run.seq");

  // The menu: none without the camera window.
  EXPECT_TRUE(logic->Menu(0, nullptr).empty());
  Zones zones;
  // Finds an item by id. A missing id fails the test and counts as disabled.
  const auto enabled = [&](int selected, int id) {
    for (const auto& item : logic->Menu(selected, &zones))
      if (item.id == id) return item.enabled;
    ADD_FAILURE() << "no item " << id;
    return false;
  };
  using L = SequencerPaneLogic;
  // -1 means no row is selected. Add needs no selection, but Edit does.
  EXPECT_TRUE(enabled(-1, L::kAddTask));
  EXPECT_FALSE(enabled(-1, L::kEditTask));
  EXPECT_TRUE(enabled(0, L::kEditTask));
  // Row 1 lies past the only task.
  EXPECT_FALSE(enabled(1, L::kDeleteTask)) << "no task there";
  // Start/Stop also needs a connected interface and a camera window with at least one zone.
  EXPECT_FALSE(enabled(0, L::kStartStop)) << "no interface";
  ORV::Sim::SingleInterfaceSim sim;
  ConnectSingle(sim);
  EXPECT_TRUE(enabled(0, L::kStartStop));
  zones.count = 0;
  EXPECT_FALSE(enabled(0, L::kStartStop)) << "nothing to measure";
  zones.count = 1;
  // While a sequence runs, adding, editing, deleting, loading and clearing are disabled, but
  // saving stays enabled.
  sequencer().running = 1;
  for (int id : {L::kAddTask, L::kEditTask, L::kDeleteTask, L::kLoadSequence, L::kClearSequence})
    EXPECT_FALSE(enabled(0, id)) << id;
  EXPECT_TRUE(enabled(0, L::kSaveSequence));
  // The eighth item is Start/Stop, and its text follows the running state.
  EXPECT_EQ(logic->Menu(0, &zones)[7].text, QStringLiteral("Stop Sequence"));
  sequencer().running = 0;
  sequencer().loop = 1;
  // The ninth item carries the loop flag as its check mark.
  EXPECT_TRUE(logic->Menu(0, &zones)[8].checked);
  // With no tasks, saving, clearing, starting and looping are all disabled.
  sequencer().tasks.clear();
  for (int id : {L::kSaveSequence, L::kClearSequence, L::kStartStop, L::kToggleLoop})
    EXPECT_FALSE(enabled(-1, id)) << id;
}

// Checks P2 against P1 when the dialog is accepted, and shows that empty fields are read as none
// (-1).
TEST_F(SequencerPaneTest, TaskDialogChecksP2AgainstP1AndReadsEmptyFieldsAsNone) {
  SequencerTask start = Dilate();
  start.pulseRate = 200;
  // A P2 above P1, or a P2 without a P1, is refused. An empty P2 is stored as -1. A P2 equal to
  // P1, or 0 under 250, is taken.
  const struct {
    const char *p1, *p2;
    bool accepted;
    std::int32_t p1Stored, p2Stored;
  } cases[] = {
      {"60", "80", false, 0, 0},  {"", "10", false, 0, 0},    {"80", "", true, 80, -1},
      {"60", "60", true, 60, 60}, {"250", "0", true, 250, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.p1) + " / " + c.p2);
    // The two true flags are the P2 row and the pulse row, as the pane passes P2Column and
    // PulseColumn to CTaskDialog.
    TaskDialogLogic logic(start, true, true, false, kProgramsLimits);
    TaskDialogLogic::Fields f = logic.Initial();
    f.p1 = QString::fromLatin1(c.p1);
    f.p2 = QString::fromLatin1(c.p2);
    EXPECT_EQ(logic.Accept(f) == TaskDialogLogic::Outcome::Accepted, c.accepted);
    if (!c.accepted) {
      // A refused Accept leaves the task exactly as it started.
      EXPECT_EQ(logic.Task(), start);
      continue;
    }
    EXPECT_EQ(logic.Task().p1, c.p1Stored);
    EXPECT_EQ(logic.Task().p2, c.p2Stored);
  }

  TaskDialogLogic logic(start, true, true, false, kProgramsLimits);
  TaskDialogLogic::Fields f = logic.Initial();
  // Initial turns the task's values into field text.
  EXPECT_EQ(f.duration, QStringLiteral("30"));
  EXPECT_EQ(f.pulseRate, QStringLiteral("200"));
  EXPECT_TRUE(f.waitP1);
  // An empty duration and an empty temperature become -1. Pulse rate 700 is taken because Dilate
  // leaves pulsation off.
  f.duration.clear();
  f.temperature.clear();
  f.pulseRate = QStringLiteral("700");
  f.description = QStringLiteral("Renamed");
  ASSERT_EQ(logic.Accept(f), TaskDialogLogic::Outcome::Accepted);
  EXPECT_EQ(logic.Task().duration, -1);
  EXPECT_EQ(logic.Task().temperature, -1);
  EXPECT_EQ(logic.Task().pulseRate, 700);
  EXPECT_EQ(logic.Task().name, "Renamed");
  // A pulse rate outside 40..600 is kept but not shown again.
  EXPECT_EQ(TaskDialogLogic(logic.Task(), true, true, true, kProgramsLimits).Initial().pulseRate, QString());
  // OK needs a non-empty description.
  EXPECT_FALSE(TaskDialogLogic::OkEnabled(QString()));
  EXPECT_TRUE(TaskDialogLogic::OkEnabled(QStringLiteral("x")));

  // Without the P2 row there is no P2.
  TaskDialogLogic noP2(start, false, false, false, kProgramsLimits);
  // With the P2 row hidden, Initial leaves P2 empty, and any P2 typed is stored as -1, even 30
  // above a P1 of 20.
  f = noP2.Initial();
  EXPECT_EQ(f.p2, QString());
  f.p1 = QStringLiteral("20");
  f.p2 = QStringLiteral("30");
  ASSERT_EQ(noP2.Accept(f), TaskDialogLogic::Outcome::Accepted);
  EXPECT_EQ(noP2.Task().p2, -1);
}

// Checks that values outside the instrument's limits are refused, and that the message names the
// limits the program was configured with.
TEST_F(SequencerPaneTest, TaskDialogRefusesATargetTheInstrumentCannotTakeAndSaysItsRange) {
  // The limits the program was configured with: 10-200 mmHg, 25-40 deg. C.
  const ORV::TaskLimits limits{10, 200, 25, 40};
  using Target = TaskDialogLogic::Target;
  // Each case changes one field from Dilate's, then names the target that should be refused and
  // how the message should begin.
  const struct {
    const char* what;
    std::function<void(TaskDialogLogic::Fields&)> change;
    Target refused;
    const char* told;
  } cases[] = {
      {"P1 typed onto the 80 filled in", [](auto& f) { f.p1 = QStringLiteral("8040"); }, Target::P1,
       "P1 must be between 10 and 200 mmHg"},
      {"P1 beyond a 32-bit number", [](auto& f) { f.p1 = QStringLiteral("99999999999"); }, Target::P1,
       "P1 must be between 10 and 200 mmHg"},
      {"P1 below the lowest", [](auto& f) { f.p1 = QStringLiteral("9"); }, Target::P1,
       "P1 must be between 10 and 200 mmHg"},
      {"P1 of -1, a value typed, not the task's none", [](auto& f) { f.p1 = QStringLiteral("-1"); }, Target::P1,
       "P1 must be between 10 and 200 mmHg"},
      {"a temperature of -1", [](auto& f) { f.temperature = QStringLiteral("-1"); }, Target::Temperature,
       "The temperature must be between 25 and 40 deg. C"},
      {"P2 above the highest", [](auto& f) { f.p2 = QStringLiteral("201"); }, Target::P2,
       "P2 must be between 10 and 200 mmHg"},
      {"temperature above the highest", [](auto& f) { f.temperature = QStringLiteral("41"); }, Target::Temperature,
       "The temperature must be between 25 and 40 deg. C"},
      {"temperature below the lowest", [](auto& f) { f.temperature = QStringLiteral("24"); }, Target::Temperature,
       "The temperature must be between 25 and 40 deg. C"},
      {"pulse rate with pulsation on",
       [](auto& f) {
         f.pulsation = true;
         f.pulseRate = QStringLiteral("601");
       },
       Target::PulseRate, "Entered Pulse Rate must be between 40 and 600"},
      // Values the instruments take, and no value at all.
      {"the limits themselves",
       [](auto& f) {
         f.p1 = QStringLiteral("200");
         f.p2 = QStringLiteral("10");
         f.temperature = QStringLiteral("25");
       },
       Target::None, ""},
      {"no targets", [](auto& f) { f.p1 = f.p2 = f.temperature = QString(); }, Target::None, ""},
      {"a pulse rate not sent: pulsation off", [](auto& f) { f.pulseRate = QStringLiteral("700"); }, Target::None, ""},
  };
  // Each case starts from a fresh dialog on Dilate, so no refusal can carry over into the next
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TaskDialogLogic logic(Dilate(), true, true, false, limits);
    TaskDialogLogic::Fields f = logic.Initial();
    c.change(f);
    const TaskDialogLogic::Outcome outcome = logic.Accept(f);
    // Refused().target is None whenever Accept takes the fields.
    EXPECT_EQ(logic.Refused().target, c.refused);
    if (c.refused == Target::None) {
      EXPECT_EQ(outcome, TaskDialogLogic::Outcome::Accepted);
      continue;
    }
    EXPECT_EQ(outcome, TaskDialogLogic::Outcome::OutOfRange);
    // Only the start is compared, because the message goes on past the range, as the next test
    // shows in full.
    EXPECT_TRUE(logic.Refused().text.startsWith(QString::fromLatin1(c.told))) << logic.Refused().text.toStdString();
    // An out-of-range field leaves every member of the task unchanged, not only the refused one.
    EXPECT_EQ(logic.Task(), Dilate()) << "nothing taken";
  }
  // Without the P2 row there is no P2 to hold.
  TaskDialogLogic noP2(Dilate(), false, false, false, limits);
  // With no P2 row, a P2 of 900 is dropped, not range-checked.
  TaskDialogLogic::Fields f = noP2.Initial();
  f.p2 = QStringLiteral("900");
  EXPECT_EQ(noP2.Accept(f), TaskDialogLogic::Outcome::Accepted);
}

// Drives the real dialog with clicks and keys to check that filled-in values are typed over and
// that a refused field can be typed over again.
TEST_F(SequencerPaneTest, TheTaskDialogsFieldsAreTypedOverAndARefusedOneIsTypedOverAgain) {
  // The task filled in from the last one (P1 80, P2 20, 6 s), as Add task
  // does.
  SequencerTask last = Task("Equilibrate", 6);
  last.p1 = 80;
  last.p2 = 20;
  sequencer().tasks = {last};
  auto logic = MakeLogic(manager_.get());
  // Limits() reads these settings, so the message below names 0 and 250.
  ORV::Test::SharedConfiguration().MinimumPressure = 0;
  ORV::Test::SharedConfiguration().MaximumPressure = 250;
  // The same steps run at both scales, each with its own dialog and its own message box recorder.
  for (const int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scaled(dpi);
    SCOPED_TRACE(dpi);
    // NewTask copies P1 80, P2 20 and 6 s from the last task into the new one, so the P1 field
    // starts at 80.
    CTaskDialog dialog(nullptr, logic->NewTask(), logic->P2Column(), logic->PulseColumn(), false, logic->Limits());
    ORV::UI::ScriptedMessageBoxes boxes;
    const auto edit = [&](int id) { return static_cast<QLineEdit*>(dialog.Control(id)); };
    // Clicked into (at the end of its text, where the caret would go) and
    // typed, as the user does. (A click through the window system, as
    // QTest sends it, gives the field the focus as the user's click does;
    // a pixel's difference on a scaled screen does not matter here.)
    const auto clickAndType = [&](int id, const char* typed) {
      QLineEdit* field = edit(id);
      // The click lands near the right end of the field. The checks below show that the typed text
      // then replaces the 80 instead of being added to it.
      QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 4, field->height() / 2));
      // Lets the focus change from the click settle before the keys are sent.
      ASSERT_TRUE(ORV::Test::RunUntilIdle());
      QTest::keyClicks(field, QString::fromLatin1(typed));
    };
    // The lambda runs while the dialog is modal; result is what the dialog ended with.
    const int result = ORV::Test::RunModal(dialog, [&] {
      edit(CTaskDialog::kDescription)->setText(QStringLiteral("TaskB"));
      EXPECT_EQ(edit(CTaskDialog::kP1)->text(), QStringLiteral("80"));
      clickAndType(CTaskDialog::kP1, "40");
      EXPECT_EQ(edit(CTaskDialog::kP1)->text(), QStringLiteral("40")) << "typed over, not added to";
      clickAndType(CTaskDialog::kDuration, "6");
      EXPECT_EQ(edit(CTaskDialog::kDuration)->text(), QStringLiteral("6"));
      // A value the pressure interface cannot take: refused with its range,
      // and the field is there to be typed over again.
      edit(CTaskDialog::kP1)->setText(QStringLiteral("8040"));
      static_cast<QPushButton*>(dialog.Control(CTaskDialog::kOk))->click();
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text.toStdString(),
                "P1 must be between 0 and 250 mmHg: the pressure interface takes no other target.");
      EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Entered value is out of range"));
      EXPECT_TRUE(dialog.isVisible());
      // The dialog gives focus back to the refused field only after the box, so pending events
      // must run before the focus is checked.
      ASSERT_TRUE(ORV::Test::RunUntilIdle());
      EXPECT_TRUE(edit(CTaskDialog::kP1)->hasFocus());
      // Typing 40 leaves exactly 40, so the whole refused value was selected.
      QTest::keyClicks(edit(CTaskDialog::kP1), QStringLiteral("40"));
      EXPECT_EQ(edit(CTaskDialog::kP1)->text(), QStringLiteral("40"));
      static_cast<QPushButton*>(dialog.Control(CTaskDialog::kOk))->click();
    });
    EXPECT_EQ(result, ORV::UI::IDOK);
    EXPECT_EQ(dialog.Task().p1, 40);
    EXPECT_EQ(dialog.Task().duration, 6);
  }
}

// Every character typed into a number field stays there; OK takes a whole
// value (a fraction of zeros included) and refuses anything else by naming
// what the field takes, back in the field, with the task as it was.
TEST_F(SequencerPaneTest, TheTaskDialogKeepsEveryTypedCharacterAndTakesWholeValuesOnly) {
  // Pulsation is on, so the pulse rate field is read and checked too.
  SequencerTask start = Dilate();
  start.pulsation = 1;
  start.pulseRate = 200;
  // Each case types into one field. When told is empty, OK takes the typed value. Otherwise the
  // refusal must read exactly told, and typing stored over the selected text must then be taken.
  const struct {
    int field;
    const char* typed;
    const char* told;  // empty: taken
    // What the task holds once it is taken (the whole value typed after a
    // refusal, or the typed one).
    std::int32_t SequencerTask::*member;
    std::int32_t stored;
  } cases[] = {
      {CTaskDialog::kP1, "12.5", "P1 takes whole mmHg only, not \"12.5\".", &SequencerTask::p1, 80},
      {CTaskDialog::kP1, "12,5", "P1 takes whole mmHg only, not \"12,5\".", &SequencerTask::p1, 80},
      {CTaskDialog::kDuration, "1,5",
       "The duration takes whole seconds only (0 or more, or empty for none), not \"1,5\".", &SequencerTask::duration,
       2},
      {CTaskDialog::kTemperature, "3,5", "The temperature takes whole deg. C only, not \"3,5\".",
       &SequencerTask::temperature, 35},
      {CTaskDialog::kDuration, "2.5",
       "The duration takes whole seconds only (0 or more, or empty for none), not \"2.5\".", &SequencerTask::duration,
       2},
      {CTaskDialog::kP2, "7.5", "P2 takes whole mmHg only, not \"7.5\".", &SequencerTask::p2, 7},
      {CTaskDialog::kTemperature, "37,5", "The temperature takes whole deg. C only, not \"37,5\".",
       &SequencerTask::temperature, 37},
      {CTaskDialog::kPulseRate, "2OO", "The pulse rate takes whole numbers only (0 or more), not \"2OO\".",
       &SequencerTask::pulseRate, 250},
      {CTaskDialog::kDuration, "-5",
       "The duration takes whole seconds only (0 or more, or empty for none), not \"-5\".", &SequencerTask::duration,
       5},
      {CTaskDialog::kP1, "60 mmHg", "P1 takes whole mmHg only, not \"60 mmHg\".", &SequencerTask::p1, 60},
      // Whole values as a lab writes them.
      {CTaskDialog::kP1, "60.0", "", &SequencerTask::p1, 60},
      {CTaskDialog::kP1, "60,0", "", &SequencerTask::p1, 60},
      {CTaskDialog::kDuration, "45.", "", &SequencerTask::duration, 45},
  };
  // Every case runs in both the C and a German locale, so "12,5" and "12.5" have to act the same
  // whichever decimal separator the locale uses.
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.typed + " in control " + std::to_string(c.field));
      CTaskDialog dialog(nullptr, start, true, true, true, kProgramsLimits);
      ORV::UI::ScriptedMessageBoxes boxes;
      // Records the balloon tips the field shows while it is typed into.
      ORV::UI::BalloonTipRecorder balloons;
      QLineEdit* field = static_cast<QLineEdit*>(dialog.Control(c.field));
      const int result = ORV::Test::RunModal(dialog, [&] {
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 4, field->height() / 2));
        ASSERT_TRUE(ORV::Test::RunUntilIdle());
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text().toStdString(), c.typed) << "every typed character is in the field";
        // A tip appears while typing exactly in the cases that OK will refuse.
        EXPECT_EQ(balloons.Tips().empty(), *c.told == '\0') << "a value the field cannot take is told as it is typed";
        static_cast<QPushButton*>(dialog.Control(CTaskDialog::kOk))->click();
        if (*c.told == '\0') {
          EXPECT_TRUE(boxes.Shown().empty());
          return;
        }
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text.toStdString(), c.told);
        EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Entered value cannot be stored"));
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_TRUE(ORV::Test::RunUntilIdle());
        EXPECT_TRUE(field->hasFocus()) << "the refused field is there to be typed over";
        // The whole refused text is selected, so the keys typed next replace it.
        EXPECT_EQ(field->selectedText(), field->text());
        QTest::keyClicks(field, QString::number(c.stored));
        static_cast<QPushButton*>(dialog.Control(CTaskDialog::kOk))->click();
      });
      EXPECT_EQ(result, ORV::UI::IDOK);
      // member points at the one field under test, so a single expectation covers P1, P2,
      // duration, temperature and pulse rate.
      EXPECT_EQ(dialog.Task().*c.member, c.stored);
      SequencerTask expected = start;
      expected.*c.member = c.stored;
      // Apart from that one member, the task is still start.
      EXPECT_EQ(dialog.Task(), expected) << "nothing else changed";
    }
  });
}

// Checks that OK stays enabled only with a description, that a P2 above P1 keeps the dialog open,
// and that the dialog lays out its rows with and without P2 and pulsation.
TEST_F(SequencerPaneTest, TaskDialogStaysOpenOnP2AboveP1AndShrinksWithoutItsRows) {
  for (const int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scaled(dpi);
    for (const bool full : {true, false}) {
      SCOPED_TRACE(std::to_string(dpi) + (full ? " full" : " without P2 and pulsation"));
      // full sets both the P2 row and the pulse row, so false hides the two together.
      CTaskDialog dialog(nullptr, Dilate(), full, full, false, kProgramsLimits);
      ORV::UI::ScriptedMessageBoxes boxes;
      const auto edit = [&](int id) { return static_cast<QLineEdit*>(dialog.Control(id)); };
      const int result = ORV::Test::RunModal(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add task"));
        EXPECT_EQ(edit(CTaskDialog::kP1)->text(), QStringLiteral("60"));
        EXPECT_EQ(dialog.Control(CTaskDialog::kP2)->isVisible(), full);
        EXPECT_EQ(dialog.Control(CTaskDialog::kPulseRate)->isVisible(), full);
        // The prompt text stays disabled until Prompt user is checked.
        EXPECT_EQ(dialog.Control(CTaskDialog::kPrompt)->isEnabled(), false);
        if (!full) {
          // The temperature row stands where the P2 row was.
          EXPECT_LT(dialog.Control(CTaskDialog::kTemperature)->y(), dialog.MapDialogRect(0, 93, 1, 1).y() + 2);
        }
        // Saves an image of the dialog for each layout and scale.
        ORV::Test::SaveUiArtifact(dialog,
                                  std::string("task_dialog_") + (full ? "full_" : "short_") + std::to_string(dpi));
        edit(CTaskDialog::kDescription)->clear();
        EXPECT_FALSE(dialog.Control(CTaskDialog::kOk)->isEnabled());
        edit(CTaskDialog::kDescription)->setText(QStringLiteral("Constrict"));
        EXPECT_TRUE(dialog.Control(CTaskDialog::kOk)->isEnabled());
        static_cast<QCheckBox*>(dialog.Control(CTaskDialog::kPromptUser))->setChecked(true);
        EXPECT_TRUE(dialog.Control(CTaskDialog::kPrompt)->isEnabled());
        static_cast<QPlainTextEdit*>(dialog.Control(CTaskDialog::kPrompt))->setPlainText(QStringLiteral("Go on?"));
        if (full) {
          edit(CTaskDialog::kP2)->setText(QStringLiteral("80"));
          // P2 80 is above P1 60, so OK shows the box and the dialog stays open.
          static_cast<QPushButton*>(dialog.Control(CTaskDialog::kOk))->click();
          ASSERT_EQ(boxes.Shown().size(), 1u);
          EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("P2 must not be a larger value than P1"));
          EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Entered value is out of range"));
          EXPECT_TRUE(dialog.isVisible());
          edit(CTaskDialog::kP2)->setText(QStringLiteral("20"));
        }
        static_cast<QPushButton*>(dialog.Control(CTaskDialog::kOk))->click();
      });
      EXPECT_EQ(result, ORV::UI::IDOK);
      EXPECT_EQ(dialog.Task().name, "Constrict");
      EXPECT_EQ(dialog.Task().prompt, "Go on?");
      EXPECT_EQ(dialog.Task().promptUser, 1);
      // Without the P2 row, the 80 and 20 are never typed, and P2 is stored as -1.
      EXPECT_EQ(dialog.Task().p2, full ? 20 : -1);
    }
  }
}

// Builds a pane, adds three tasks through the dialog, starts them on the single interface, ticks
// through them, then pauses, continues and stops.
TEST_F(SequencerPaneTest, APaneBuildsRunsAndShowsASequenceOnTheSingleInterface) {
  ORV::Sim::SingleInterfaceSim sim;
  // The number of requests already sent when connecting, so only those sent by Start are compared
  // below.
  const std::size_t before = ConnectSingle(sim);
  // The pauses between commands take no time here, so each tick is one second of a task.
  sequencer().SetSleeper([](std::uint32_t) {});
  SetSample([](ORV::PMK4xData3& s) { s.switch1 = s.switch4 = 1; });
  SequencerWnd pane(Context(), QStringLiteral("Sequencer"));
  // Create must return 0 before the pane is used.
  ASSERT_EQ(pane.Create(), 0);
  EXPECT_EQ(pane.objectName(), QStringLiteral("SequencerPane"));
  Zones zones;
  // Menu offers no items without a camera window; one zone lets Start/Stop be enabled.
  pane.SetCameraWindow(&zones);
  pane.resize(600, 220);
  pane.Client()->resize(600, 200);

  // Three tasks through the task dialog.
  const struct {
    const char *name, *duration, *p1, *p2;
  } typed[] = {{"Equilibrate", "2", "60", "40"}, {"Dilate", "3", "80", "60"}, {"Wash", "", "60", "40"}};
  int n = 0;
  // The pane runs each task dialog through this hook. n picks the row of typed for the next dialog
  // and then moves on.
  pane.runTaskDialog = [&](CTaskDialog& dialog) {
    return ORV::Test::RunModal(dialog, [&] {
      const auto edit = [&](int id) { return static_cast<QLineEdit*>(dialog.Control(id)); };
      edit(CTaskDialog::kDescription)->setText(QString::fromLatin1(typed[n].name));
      edit(CTaskDialog::kDuration)->setText(QString::fromLatin1(typed[n].duration));
      edit(CTaskDialog::kP1)->setText(QString::fromLatin1(typed[n].p1));
      edit(CTaskDialog::kP2)->setText(QString::fromLatin1(typed[n].p2));
      ++n;
      static_cast<QPushButton*>(dialog.Control(CTaskDialog::kOk))->click();
    });
  };
  // Each Add Task command opens the dialog once and uses up one row of typed.
  for (int i = 0; i < 3; ++i) pane.OnCommand(SequencerPaneLogic::kAddTask);
  ASSERT_EQ(pane.List()->topLevelItemCount(), 3);
  // Wash was given an empty duration, so its Time cell shows Infinite.
  EXPECT_EQ(pane.List()->topLevelItem(2)->text(1), QStringLiteral("Infinite"));
  EXPECT_EQ(sequencer().sequenceModified, 1);
  // A check box is the task's enabled flag.
  pane.List()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(sequencer().tasks[2].enabled, 0);
  pane.List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(sequencer().tasks[2].enabled, 1);
  EXPECT_EQ(pane.Button(SequencerWnd::kStartStopButton)->text(), QStringLiteral("Start"));
  EXPECT_FALSE(pane.Button(SequencerWnd::kPauseButton)->isEnabled());

  // Start: the first task's targets reach the unit, the pane shows it running.
  pane.OnCommand(SequencerPaneLogic::kStartStop);
  const std::vector<std::string> requests = sim.Requests();
  EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
            (std::vector<std::string>{"=012060", "=012140"}));
  EXPECT_EQ(pane.Button(SequencerWnd::kStartStopButton)->text(), QStringLiteral("Stop"));
  EXPECT_TRUE(pane.Button(SequencerWnd::kPauseButton)->isEnabled());
  EXPECT_EQ(pane.Logic().RunningTask(), 0);
  EXPECT_EQ(pane.Logic().ProgressText(), QStringLiteral("Task 1 of 3: Equilibrate"));
  EXPECT_TRUE(pane.List()->topLevelItem(0)->font(0).bold());
  EXPECT_FALSE(pane.List()->topLevelItem(1)->font(0).bold());

  // Ticks advance it; the progress is the status element's.
  EXPECT_FALSE(TickAfter(1000));
  pane.UpdateButtons();
  // The pane's progress is passed on to the fixture's status bar.
  EXPECT_EQ(pane.Logic().ProgressPercent(), bar_.position);
  EXPECT_GT(pane.Logic().ProgressPercent(), 0);
  // After two seconds, Equilibrate's 2 s are over. Dilate runs, its row is bold, and its P1 80 has
  // reached the unit.
  EXPECT_FALSE(TickAfter(1000));
  pane.UpdateButtons();
  EXPECT_EQ(pane.Logic().ProgressText(), QStringLiteral("Task 2 of 3: Dilate"));
  EXPECT_TRUE(pane.List()->topLevelItem(1)->font(0).bold());
  EXPECT_EQ(sim.GetState().targetP1, 80);
  EXPECT_FALSE(TickAfter(1000));
  pane.UpdateButtons();
  // A second pane built on the same sequencer lists the same three tasks; its image is saved at
  // each scale.
  for (const int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scaled(dpi);
    SequencerWnd shown(Context(), QStringLiteral("Sequencer"));
    ASSERT_EQ(shown.Create(), 0);
    // Sizes scale by dpi/96; for example, 600 becomes 900 at 144.
    shown.resize(dpi * 600 / 96, dpi * 220 / 96);
    shown.Client()->resize(dpi * 600 / 96, dpi * 200 / 96);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.List()->topLevelItemCount(), 3);
    ORV::Test::SaveUiArtifact(*shown.Client(), "sequencer_pane_" + std::to_string(dpi));
  }

  // Pause and continue; stop sends nothing.
  static_cast<QPushButton*>(pane.Button(SequencerWnd::kPauseButton))->click();
  EXPECT_EQ(pane.Button(SequencerWnd::kPauseButton)->text(), QStringLiteral("Continue"));
  EXPECT_EQ(sequencer().paused, 1);
  static_cast<QPushButton*>(pane.Button(SequencerWnd::kPauseButton))->click();
  EXPECT_EQ(sequencer().paused, 0);
  // The request count taken here shows that stopping sends nothing more to the unit.
  const std::size_t sent = sim.Requests().size();
  pane.OnCommand(SequencerPaneLogic::kStartStop);
  EXPECT_EQ(sequencer().running, 0);
  EXPECT_EQ(sim.Requests().size(), sent);
  EXPECT_EQ(pane.Button(SequencerWnd::kStartStopButton)->text(), QStringLiteral("Start"));
  EXPECT_EQ(pane.Logic().ProgressText(), QStringLiteral("Sequencer ended"));
}

// Checks that save and load go through the file dialogs, with a message box for each failure.
TEST_F(SequencerPaneTest, LoadAndSaveGoThroughTheFileDialogsAndReportFailures) {
  SequencerWnd pane(Context(), QStringLiteral("Sequencer"));
  ASSERT_EQ(pane.Create(), 0);
  sequencer().tasks = {Dilate()};
  // FillList rebuilds the pane's list from the sequencer's tasks.
  pane.FillList();
  ORV::UI::ScriptedFileDialogs files;
  ORV::UI::ScriptedMessageBoxes boxes;
  // The scripted file dialog answers its next question with this path.
  files.Answer(dir_.path() + "/missing/run");
  EXPECT_FALSE(pane.SaveSequence());
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("Unable to save sequence file"));
  EXPECT_EQ(boxes.Shown()[0].type, ORV::UI::MB_OK | ORV::UI::MB_ICONERROR);
  files.Answer(dir_.path() + "/run");
  EXPECT_TRUE(pane.SaveSequence());
  // The filter uses "|" to separate each description from its pattern.
  EXPECT_EQ(files.Asked().back().filter, "Sequencer Files (*.seq)|*.seq|All Files (*.*)|*.*||");
  EXPECT_TRUE(files.Asked().back().save);

  // A file that does not load leaves the list as it was.
  const std::string bad = dir_.path() + "/bad.seq";
  // A Sequencer element with no tasks inside, which the load refuses as damaged.
  std::ofstream(bad) << "<Sequencer Version=\"2\"></Sequencer>";
  sequencer().tasks = {Task("Kept")};
  pane.FillList();
  files.Answer(bad);
  pane.OnCommand(SequencerPaneLogic::kLoadSequence);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[1].text.toStdString(),
            "The sequence file \"" + bad + "\" could not be loaded: it is damaged or is not a sequence file.");
  // The open dialog starts in the folder of the last save.
  EXPECT_EQ(files.Asked().back().folder, dir_.path() + "/");
  EXPECT_EQ(pane.List()->topLevelItem(0)->text(0), QStringLiteral("Kept"));
  // The run.seq saved above loads without a box and replaces Kept with Dilate.
  files.Answer(dir_.path() + "/run.seq");
  pane.OnCommand(SequencerPaneLogic::kLoadSequence);
  EXPECT_EQ(boxes.Shown().size(), 2u);
  ASSERT_EQ(pane.List()->topLevelItemCount(), 1);
  EXPECT_EQ(pane.List()->topLevelItem(0)->text(0), QStringLiteral("Dilate"));
}

// Files that are no sequence, loaded from the pane: each is told by name
// with what is wrong, none is waited on (a named pipe) or read whole (one
// over the size limit), and the list stays as it was.
TEST_F(SequencerPaneTest, AFileThatIsNoSequenceIsToldByNameAndTheListStays) {
  // Checks each kind of file that is not a sequence: the message names the file and what is wrong,
  // and the list keeps its one task.
  SequencerWnd pane(Context(), QStringLiteral("Sequencer"));
  ASSERT_EQ(pane.Create(), 0);
  sequencer().tasks = {Task("Kept")};
  pane.FillList();
  const std::string good = dir_.path() + "/good.seq";
  // A real saved sequence is the base for the damaged and oversized files below.
  ASSERT_TRUE(sequencer().SaveSequence(good));
  std::ifstream in(good, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Half of a valid file.
  std::ofstream(dir_.path() + "/truncated.seq") << text.substr(0, text.size() / 2);
  // The whole valid text followed by kMaxFileBytes spaces, so the file is over the limit by the
  // length of the text.
  std::ofstream(dir_.path() + "/huge.seq") << text << std::string(ORV::Sequencer::kMaxFileBytes, ' ');
  std::ofstream(dir_.path() + "/empty.seq");
  std::filesystem::create_directory(dir_.path() + "/folder.seq");
  // A named pipe, which blocks a reader until a writer opens it, so the load must turn it down
  // before trying to read.
  ASSERT_EQ(::mkfifo((dir_.path() + "/pipe.seq").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"truncated.seq", "it is damaged or is not a sequence file."},
      {"huge.seq", "it is larger than 4 MiB, too large for this kind of file."},
      {"empty.seq", "it is empty."},
      {"folder.seq", "it is a folder, not a file."},
      {"pipe.seq", "it is a pipe, a device or a socket, not a file."},
      {"missing.seq", "it does not exist."},
  };
  // One file dialog recorder answers every case in turn; missing.seq is the only path never
  // created.
  ORV::UI::ScriptedFileDialogs files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so each case expects exactly one box.
    ORV::UI::ScriptedMessageBoxes boxes;
    const std::string path = dir_.path() + "/" + c.name;
    files.Answer(path);
    pane.OnCommand(SequencerPaneLogic::kLoadSequence);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text.toStdString(),
              "The sequence file \"" + path + "\" could not be loaded: " + c.reason);
    ASSERT_EQ(pane.List()->topLevelItemCount(), 1);
    EXPECT_EQ(pane.List()->topLevelItem(0)->text(0), QStringLiteral("Kept"));
  }
}

}  // namespace
