// The custom-trace dialog's widgets offscreen: what a new trace shows, the
// modes, a unit typed by hand, the insert list, the script editor's colours,
// the help window, and renders of the dialog and the help.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "custom_traces/ui/custom_script_editor.h"
#include "custom_traces/ui/custom_script_help.h"
#include "custom_traces/ui/custom_trace_dialog.h"
#include "platform/ui/message_box.h"
#include "tests/support/test_support.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::Traces {
namespace {

using ORV::Test::RunModal;

// Converts a QString to a std::string so that EXPECT_EQ can compare it with a plain literal and
// print both sides on failure. toStdString encodes UTF-8, so "dyne * s/cm³" matches the UTF-8
// literal further down.
std::string Text(const QString& s) { return s.toStdString(); }

// Each check runs inside RunModal's callback while the dialog is up, and the callback ends with
// EndDialog. The dialog starts in browse mode; New switches it to edit mode and Cancel switches it
// back.
TEST(CustomTraceDialog, NewTraceShowsItsDefaultsAndTheModesSwitchTheControls) {
  ORV::Test::TempDir dir;
  CustomTraceDialog dialog(dir.path());
  RunModal(dialog, [&] {
    // A fresh TempDir holds no traces, so the list starts empty, and Edit and Save have nothing to
    // act on.
    EXPECT_EQ(dialog.List()->count(), 0);
    EXPECT_FALSE(dialog.EditButton()->isEnabled()) << "nothing to edit in an empty list";
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());
    EXPECT_EQ(Text(dialog.Editor()->text()), "return ");

    dialog.NewButton()->click();
    EXPECT_EQ(dialog.List()->count(), 1);
    EXPECT_EQ(dialog.List()->currentRow(), 0);
    EXPECT_EQ(Text(dialog.NameEdit()->text()), "Custom script");
    EXPECT_EQ(Text(dialog.UnitType()->currentText()), "None");
    // The unit combo holds ten fixed entries, and the last one, at index 9, is "dyne * s/cm³". A
    // unit typed by hand is not one of these entries (see the second test).
    EXPECT_EQ(dialog.UnitType()->count(), 10);
    EXPECT_EQ(Text(dialog.UnitType()->itemText(9)), "dyne * s/cm³");
    // The SampleRate combo's index becomes the trace's ScriptType. For example, index 2 is shown
    // as "Camera" and is read back as ScriptType 2 in the next test.
    EXPECT_EQ(Text(dialog.SampleRate()->currentText()), "Pressure");
    EXPECT_EQ(Text(dialog.Minimum()->text()), "0");
    EXPECT_EQ(Text(dialog.Maximum()->text()), "100");
    EXPECT_EQ(Text(dialog.Horizontal()->text()), "5");
    EXPECT_EQ(Text(dialog.Vertical()->text()), "5");
    EXPECT_TRUE(dialog.AutoRange()->isChecked());
    EXPECT_TRUE(dialog.ShowUnit()->isChecked());
    EXPECT_EQ(Text(dialog.Editor()->text()), "return ");
    // Edit mode: the fields and Save/Cancel on, the list and its buttons off.
    for (QWidget* w : {static_cast<QWidget*>(dialog.NameEdit()), static_cast<QWidget*>(dialog.Editor()),
                       static_cast<QWidget*>(dialog.SaveButton()), static_cast<QWidget*>(dialog.CancelButton()),
                       static_cast<QWidget*>(dialog.Minimum()), static_cast<QWidget*>(dialog.AutoRange())}) {
      // The class name in the failure message tells which widget of the loop was in the wrong
      // state.
      EXPECT_TRUE(w->isEnabled()) << Text(w->metaObject()->className());
    }
    for (QWidget* w : {static_cast<QWidget*>(dialog.List()), static_cast<QWidget*>(dialog.EditButton()),
                       static_cast<QWidget*>(dialog.NewButton()), static_cast<QWidget*>(dialog.DeleteButton())}) {
      EXPECT_FALSE(w->isEnabled()) << Text(w->metaObject()->className());
    }

    // Cancel on a trace that was never saved removes it from the list and clears the fields.
    // AutoRange ends unchecked, unlike a new trace's default.
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.List()->count(), 0) << "cancel drops the unsaved trace";
    EXPECT_TRUE(dialog.NewButton()->isEnabled());
    EXPECT_EQ(Text(dialog.NameEdit()->text()), "");
    EXPECT_FALSE(dialog.AutoRange()->isChecked());
    // Ending the modal loop lets RunModal return and the test finish.
    dialog.EndDialog(UI::IDCANCEL);
  });
}

TEST(CustomTraceDialog, SavesWhatTheFieldsHoldAndShowsATypedUnitAgain) {
  ORV::Test::TempDir dir;
  // Records every post the dialog sends to its notify window, with the message and wParam, and
  // reports each post as delivered.
  struct Target : OS::MessageTarget {
    bool PostMessage(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM) override {
      posts.emplace_back(message, wParam);
      return true;
    }
    std::vector<std::pair<std::uint32_t, OS::WPARAM>> posts;
  };
  // The target is shared and created outside the block, so its record outlives the first dialog
  // and can be checked after the dialog is destroyed.
  auto target = std::make_shared<Target>();
  {
    CustomTraceDialog dialog(dir.path());
    dialog.SetNotifyWindow(target);
    RunModal(dialog, [&] {
      dialog.NewButton()->click();
      dialog.NameEdit()->setText("Wall ratio");
      // Index 2 is "Camera". The second dialog reads it back as ScriptType 2.
      dialog.SampleRate()->setCurrentIndex(2);
      // Text that is in none of the combo's entries is stored as UnitType -1 with UnitTypeString
      // "mm/s".
      dialog.UnitType()->setEditText("mm/s");
      // With AutoRange off, the typed maximum of 250 is what the second dialog reads back.
      dialog.AutoRange()->setChecked(false);
      dialog.Maximum()->setText("250");
      dialog.Editor()->setText("return OuterDiameter / InnerDiameter");
      dialog.SaveButton()->click();
      EXPECT_FALSE(dialog.SaveButton()->isEnabled()) << "back in browse mode";
      EXPECT_EQ(Text(dialog.List()->item(0)->text()), "Wall ratio");
      // A double click on a line edits it.
      emit dialog.List()->itemDoubleClicked(dialog.List()->item(0));
      EXPECT_TRUE(dialog.SaveButton()->isEnabled());
      EXPECT_FALSE(dialog.List()->isEnabled());
      dialog.CancelButton()->click();
      dialog.EndDialog(UI::IDOK);
    });
  }
  // The posts are checked after the first dialog's block has closed. Exactly one post arrives,
  // with message 0x81A and wParam 0.
  ASSERT_EQ(target->posts.size(), 1u);
  EXPECT_EQ(target->posts[0], (std::pair<std::uint32_t, OS::WPARAM>{0x81A, 0}));

  // A second dialog reads the trace back from the folder.
  CustomTraceDialog dialog(dir.path());
  // A second dialog on the same folder builds its list from the file the first dialog saved.
  RunModal(dialog, [&] {
    ASSERT_EQ(dialog.List()->count(), 1);
    // This trace object is kept and checked again after each refused save below, which shows that
    // a failed Save changes nothing in it.
    const auto trace = dialog.Model().Traces()[0]->GetTrace();
    EXPECT_EQ(trace->UnitType, -1);
    EXPECT_EQ(trace->UnitTypeString, "mm/s");
    EXPECT_EQ(trace->ScriptType, 2);
    EXPECT_FALSE(trace->AutoRange);
    EXPECT_EQ(trace->MaximumLimit, 250);
    // "mm/s" is none of the ten entries, so the combo has no current index but shows the stored
    // string.
    EXPECT_EQ(dialog.UnitType()->currentIndex(), -1);
    EXPECT_EQ(Text(dialog.UnitType()->currentText()), "mm/s");
    EXPECT_EQ(Text(dialog.SampleRate()->currentText()), "Camera");
    EXPECT_EQ(Text(dialog.Editor()->text()), "return OuterDiameter / InnerDiameter");

    // A syntax error: the message, and the dialog stays in edit mode.
    UI::ScriptedMessageBoxes boxes;
    // The ScriptedMessageBoxes object declared above records each box instead of showing it, so
    // the syntax error's message can be read from Shown().
    dialog.EditButton()->click();
    dialog.Editor()->setText("...");
    dialog.SaveButton()->click();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(Text(boxes.Shown()[0].text), "There is a syntax error in the script!");
    EXPECT_TRUE(dialog.SaveButton()->isEnabled());
    EXPECT_EQ(trace->Code, "return OuterDiameter / InnerDiameter");
    dialog.CancelButton()->click();
    // Cancel refills the editor from the stored Code, not from the "..." that was typed.
    EXPECT_EQ(Text(dialog.Editor()->text()), "return OuterDiameter / InnerDiameter");

    // Limits its windows cannot draw: the trace settings' message, the
    // minimum to be typed over, and nothing kept.
    dialog.EditButton()->click();
    // A minimum of 100 above a maximum of 0 is refused by the same check the trace settings use.
    dialog.Minimum()->setText("100");
    dialog.Maximum()->setText("0");
    dialog.SaveButton()->click();
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(Text(boxes.Shown()[1].text), "Maximum vertical limit must be larger than minimum");
    EXPECT_TRUE(dialog.SaveButton()->isEnabled()) << "still editing";
    // Lets queued events run before the focus and the selection are checked.
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    EXPECT_TRUE(dialog.Minimum()->hasFocus());
    // The whole minimum is selected, so the user's next keys replace it.
    EXPECT_EQ(dialog.Minimum()->selectedText(), QStringLiteral("100"));
    EXPECT_EQ(trace->MinimumLimit, 0);
    EXPECT_EQ(trace->MaximumLimit, 250);
    dialog.CancelButton()->click();
    // Cancel restores the stored maximum of 250.
    EXPECT_EQ(Text(dialog.Maximum()->text()), "250");

    // Delete, answered Yes.
    boxes.Answer(UI::IDYES);
    // The delete confirmation is answered by the scripted IDYES, so the trace is removed.
    dialog.DeleteButton()->click();
    EXPECT_EQ(dialog.List()->count(), 0);
    dialog.EndDialog(UI::IDOK);
  });
}

// Keys typed into the limits and label counts, in the C and a German
// locale: Save keeps the numbers typed ("1.500" under a German locale was
// 1500 by the old validator, "12,5" under C was dropped to 125 or 12), or
// keeps nothing and names the edit and what it takes, that edit selected.
TEST(CustomTraceDialog, TheNumberEditsKeepWhatIsTypedAndSaveTakesItOrSaysWhatTheyTake) {
  // A case either saves, when told is null, or is refused with the message in told. In a refused
  // case, focus goes to edits[refused]. For example, "1.500" is refused in both locales, naming
  // the maximum and focusing edits[1].
  const struct {
    const char* minimum;
    const char* maximum;
    const char* vertical;
    const char* told;  // null: saved
    int refused;       // 0 minimum, 1 maximum, 3 vertical
  } cases[] = {
      {"0", "1.500", "5", "The maximum takes a whole number from -2147483648 to 2147483647, not \"1.500\".", 1},
      {"0", "12,5", "5", "The maximum takes a whole number from -2147483648 to 2147483647, not \"12,5\".", 1},
      {"1,5", "150", "5", "The minimum takes a whole number from -2147483648 to 2147483647, not \"1,5\".", 0},
      {"0", "150", "a", "The vertical label count takes a whole number from 1 to 100, not \"a\".", 3},
      {"-10", "1500", "4", nullptr, -1},
  };
  // Every case runs once under each locale, and the same text is expected from both runs.
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      // Failure output names the locale and the three typed values, because the loops share one
      // test body.
      SCOPED_TRACE(std::string(locale) + " " + c.minimum + " " + c.maximum + " " + c.vertical);
      // A fresh folder for each case means Traces()[0] is always this case's single trace.
      ORV::Test::TempDir dir;
      CustomTraceDialog dialog(dir.path());
      UI::ScriptedMessageBoxes boxes;
      UI::BalloonTipRecorder balloons;
      RunModal(dialog, [&] {
        dialog.NewButton()->click();
        dialog.SaveButton()->click();  // saved with its defaults: 0 to 100, 5 labels
        ASSERT_TRUE(boxes.Shown().empty());
        dialog.EditButton()->click();
        // The slots follow the refused index. The horizontal count sits in slot 2 and is never
        // typed into, because its typed entry is null and the loop skips index 2.
        QLineEdit* edits[4] = {dialog.Minimum(), dialog.Maximum(), dialog.Horizontal(), dialog.Vertical()};
        const char* typed[4] = {c.minimum, c.maximum, nullptr, c.vertical};
        for (int i : {0, 1, 3}) {
          edits[i]->setFocus();
          // Ctrl+A selects the current value, so the typed keys replace it instead of appending to
          // it.
          QTest::keyClick(edits[i], Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(edits[i], QString::fromLatin1(typed[i]));
          // The edits accept any character while typing, including "." and ",". Numbers are judged
          // only when Save is clicked.
          EXPECT_EQ(edits[i]->text(), QString::fromLatin1(typed[i])) << "every key stays";
        }
        dialog.SaveButton()->click();
        const auto trace = dialog.Model().Traces()[0]->GetTrace();
        if (c.told == nullptr) {
          EXPECT_TRUE(boxes.Shown().empty());
          EXPECT_TRUE(balloons.Tips().empty());
          EXPECT_EQ(trace->MinimumLimit, -10);
          EXPECT_EQ(trace->MaximumLimit, 1500);
          EXPECT_EQ(trace->VerticalLabels, 4);
        } else {
          ASSERT_EQ(boxes.Shown().size(), 1u);
          EXPECT_EQ(Text(boxes.Shown()[0].text), c.told);
          // A balloon tip had already warned about the edit while it was being typed.
          EXPECT_FALSE(balloons.Tips().empty()) << "told while typed";
          // A refused save leaves the defaults that were saved above: 0 to 100 with 5 labels.
          EXPECT_EQ(trace->MinimumLimit, 0) << "nothing kept";
          EXPECT_EQ(trace->MaximumLimit, 100);
          EXPECT_EQ(trace->VerticalLabels, 5);
          ASSERT_TRUE(ORV::Test::RunUntilIdle());
          EXPECT_TRUE(edits[c.refused]->hasFocus());
          // The refused edit's entire text is selected, so retyping replaces it.
          EXPECT_EQ(edits[c.refused]->selectedText(), edits[c.refused]->text());
          dialog.CancelButton()->click();
        }
        dialog.EndDialog(UI::IDOK);
      });
    }
  });
}

TEST(CustomTraceDialog, InsertListHoldsTheNamesAndInsertsAtTheCaret) {
  // The names come from LoadInsertNames. Indices 0 to 23 run from OuterLeft to ShearStress, and 24
  // to 50 are the math functions from math.abs to math.ult.
  const std::vector<std::string> names = LoadInsertNames();
  ASSERT_EQ(names.size(), 51u);
  const std::vector<std::string> head = {"OuterLeft", "OuterRight", "OuterDiameter", "VesselArea", "InnerLeft"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), head);
  EXPECT_EQ(names[13], "VascularResistance");
  EXPECT_EQ(names[14], "Flow");
  EXPECT_EQ(names[23], "ShearStress");
  EXPECT_EQ(names[24], "math.abs");
  EXPECT_EQ(names[50], "math.ult");

  ORV::Test::TempDir dir;
  CustomTraceDialog dialog(dir.path());
  RunModal(dialog, [&] {
    EXPECT_EQ(dialog.InsertList()->count(), 51);
    dialog.NewButton()->click();
    // "return " is seven characters long, so column 7 puts the caret right after it.
    dialog.Editor()->setCursorPosition(0, 7);  // after "return "
    // Index 2 is OuterDiameter, so the first insert yields "return OuterDiameter", which is 20
    // characters.
    dialog.InsertList()->setCurrentIndex(2);
    dialog.InsertButton()->click();
    EXPECT_EQ(Text(dialog.Editor()->text()), "return OuterDiameter");
    dialog.InsertList()->setCurrentIndex(24);
    dialog.InsertButton()->click();
    // The second insert lands at column 20, directly after the first, because the caret moved past
    // OuterDiameter.
    EXPECT_EQ(Text(dialog.Editor()->text()), "return OuterDiametermath.abs") << "the caret follows the insert";

    // The editor's clipboard keys: Ctrl+Insert copies, Shift+Delete cuts,
    // Shift+Insert pastes (as Ctrl+C, Ctrl+X and Ctrl+V do).
    dialog.Editor()->setSelection(0, 7, 0, 20);  // "OuterDiameter"
    QTest::keyClick(dialog.Editor(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Text(QApplication::clipboard()->text()), "OuterDiameter");
    // Shift+Delete removes the selection but leaves "OuterDiameter" on the clipboard for the paste
    // below.
    QTest::keyClick(dialog.Editor(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Text(dialog.Editor()->text()), "return math.abs");
    // The caret goes to the end of the line, so the paste appends.
    QTest::keyClick(dialog.Editor(), Qt::Key_End);
    QTest::keyClick(dialog.Editor(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Text(dialog.Editor()->text()), "return math.absOuterDiameter");
    dialog.EndDialog(UI::IDOK);
  });
}

// A block comment spans lines. "return 2" and "end ]]" inside it are grey, while the same words
// after it are blue. "math" is not a keyword, so it stays black.
TEST(CustomScriptEditor, KeywordsAreBlueAndCommentsGrey) {
  CustomScriptEditor editor;
  editor.setText(
      "local x = math.abs(P1) -- x of P1\n"
      "--[[ first\n"
      "  return 2\n"
      "end ]]\n"
      "if x > 1 then return x end\n");
  const QColor blue(0, 0, 255);
  const QColor grey(127, 127, 127);
  const QColor black(0, 0, 0);
  // The occurrence field is zero-based, and every case here checks the first match.
  struct Case {
    const char* text;
    int occurrence;
    QColor color;
  } cases[] = {
      {"local", 0, blue}, {"x =", 0, black}, {"math", 0, black},    {"-- x of", 0, grey},
      {"of P1", 0, grey}, {"--[[", 0, grey}, {"return 2", 0, grey}, {"end ]]", 0, grey},
      {"if", 0, blue},    {"then", 0, blue}, {"return x", 0, blue}, {"end\n", 0, blue},
  };
  for (const Case& c : cases) {
    // Find returns a character position, or a negative value when there is no match. The loop then
    // skips ahead to the wanted occurrence.
    int at = editor.Find(c.text);
    for (int i = 0; i < c.occurrence; ++i) at = editor.Find(c.text, at + 1);
    ASSERT_GE(at, 0) << c.text;
    // ColorAt gives the colour at the first character of the match.
    EXPECT_EQ(editor.ColorAt(at), c.color) << c.text;
  }
  // Margin 0 shows line numbers and is 45 wide at 96 DPI. Margin 2 has width 0, so no folding
  // margin is drawn.
  EXPECT_EQ(editor.marginWidth(0), 45) << "line numbers at 96 DPI";
  EXPECT_TRUE(editor.marginLineNumbers(0));
  EXPECT_EQ(editor.marginWidth(2), 0) << "no folding margin";
}

TEST(CustomScriptHelp, OneHelpWindowAtATimeAndAFreshOneAfterClosing) {
  ORV::Test::TempDir dir;
  CustomTraceDialog dialog(dir.path());
  RunModal(dialog, [&] {
    // No help window exists until "?" is first clicked.
    EXPECT_EQ(dialog.Help(), nullptr);
    dialog.HelpButton()->click();
    CustomScriptHelp* first = dialog.Help();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // The names span the page from its first heading to its last entry, so finding them all shows
    // the whole page loaded.
    const std::string text = Text(first->Text()->toPlainText());
    // The whole page is there, from the first heading to the last name.
    for (const char* name : {"Image Analysis", "OuterLeft", "VascularResistance", "Temp", "Pressure", "ShearStress",
                             "Lua", "math.abs", "math.ult"}) {
      EXPECT_NE(text.find(name), std::string::npos) << name;
    }
    // The help opens scrolled to the top, with the cursor at position 0.
    EXPECT_EQ(first->Text()->textCursor().position(), 0);
    dialog.HelpButton()->click();
    // While the first window is open, the dialog hands back the same pointer.
    EXPECT_EQ(dialog.Help(), first) << "a second \"?\" opens no second window";
    first->close();
    EXPECT_TRUE(first->Closed());
    EXPECT_FALSE(first->isVisible());
    // After the first window is closed, "?" creates a new window, which is open and not marked
    // closed.
    dialog.HelpButton()->click();
    ASSERT_NE(dialog.Help(), nullptr);
    EXPECT_FALSE(dialog.Help()->Closed()) << "a fresh window after the first was closed";
    EXPECT_TRUE(dialog.Help()->isVisible());
    dialog.EndDialog(UI::IDOK);
  });
}

TEST(CustomTraceDialog, Renders) {
  // Each DPI gets its own suffix, "_96" or "_144", so the renders do not overwrite each other.
  for (const int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    const std::string suffix = "_" + std::to_string(dpi);
    ORV::Test::TempDir dir;
    CustomTraceDialog dialog(dir.path());
    RunModal(dialog, [&] {
      dialog.NewButton()->click();
      dialog.NameEdit()->setText("Wall to lumen");
      // Index 1 picks the first unit after "None".
      dialog.UnitType()->setCurrentIndex(1);
      dialog.Editor()->setText(
          "-- wall thickness over the lumen radius\n"
          "local wall = AverageWallThickness\n"
          "if InnerDiameter <= 0 then\n"
          "  return 0\n"
          "end\n"
          "--[[ both walls\n"
          "   are averaged ]]\n"
          "return 2 * wall / InnerDiameter\n");
      dialog.SaveButton()->click();
      dialog.NewButton()->click();
      dialog.NameEdit()->setText("Pressure difference");
      dialog.Editor()->setText("return P1 - P2");
      dialog.SaveButton()->click();
      // The first row is selected before the browse-mode render, so the picture shows the
      // multi-line script.
      dialog.List()->setCurrentRow(0);
      ORV::Test::SaveUiArtifact(dialog, "custom_trace_dialog" + suffix);
      // The second render shows the same trace in edit mode.
      dialog.EditButton()->click();
      ORV::Test::SaveUiArtifact(dialog, "custom_trace_dialog_editing" + suffix);
      dialog.HelpButton()->click();
      ASSERT_NE(dialog.Help(), nullptr);
      // The help window is rendered on its own, as a separate artifact.
      ORV::Test::SaveUiArtifact(*dialog.Help(), "custom_trace_help" + suffix);
      dialog.EndDialog(UI::IDOK);
    });
  }
}

}  // namespace
}  // namespace ORV::Traces
