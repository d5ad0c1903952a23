/*
 * Tests for CSetDifferencesDialog, each driving a live dialog through RunModal. Each test fills
 * the four-entry values array and runs the dialog modally with a callback that acts on its
 * widgets. The edits are reached by Edit(i), and Save is the first QPushButton child. After the
 * dialog closes, the test checks the IDOK or IDCANCEL result and the values. A refused Save shows
 * exactly one scripted message box, keeps the dialog open, and stores none of the four values.
 */
#include "instruments/ui/set_differences_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "tests/support/test_support.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"

namespace {

using ORV::Test::RunModal;
using ORV::UI::IDCANCEL;
using ORV::UI::IDOK;

// Pairs a key with its modifiers so keypad keys, sent with Qt::KeypadModifier, go through the same
// QTest::keyClick loop as plain keys.
struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

TEST(SetDifferencesDialogTest, OpensWithEachValueToOneDecimal) {
  // A comma-decimal locale is active, yet the expected texts use a point, so the shown text does
  // not follow the locale; 2.34f shows rounding to one decimal, "2.3".
  ORV::Test::CommaLocale comma;
  CSetDifferencesDialog dialog(nullptr);
  dialog.values = {0.5f, 1.0f, 2.34f, -1.5f};
  RunModal(dialog, [&] {
    const char* expected[] = {"0.5", "1.0", "2.3", "-1.5"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.Edit(i)->text(), QString::fromLatin1(expected[i])) << i;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set differences"));
    ORV::Test::SaveUiArtifact(dialog, "set_differences_dialog");
    // Closing from inside the callback is what lets RunModal return.
    dialog.reject();
  });
}

// Keys typed into an edit (in the C and a German locale) all stay, the
// keypad's too; Save hands on the value typed ("1,5" is 1.5, never 15), or
// refuses with a message naming what the edit takes, and the dialog stays.
TEST(SetDifferencesDialogTest, TheEditsKeepEveryKeyAndSaveTakesTheValueTypedOrSaysWhatTheyTake) {
  // The case table is built around chamber 2's range of -9.9 to 99.9 with at most one decimal.
  // "home and end edit" types 2, Home, 1, End, 3 to give "123", which is out of range and refused.
  // "editing keys" types 1 and 2, moves left, deletes the 1 with Backspace, moves right and types
  // 3, giving "23", which is saved as 23.
  const struct {
    const char* what;
    std::vector<Key> keys;  // typed into chamber 2's emptied edit
    const char* text;
    std::optional<float> saved;  // nothing: refused
  } cases[] = {
      {"a decimal comma", {{Qt::Key_1}, {Qt::Key_Comma}, {Qt::Key_5}}, "1,5", 1.5f},
      {"a decimal point", {{Qt::Key_1}, {Qt::Key_Period}, {Qt::Key_5}}, "1.5", 1.5f},
      {"a leading comma", {{Qt::Key_Comma}, {Qt::Key_5}}, ",5", 0.5f},
      {"a minus", {{Qt::Key_Minus}, {Qt::Key_2}}, "-2", -2.0f},
      {"keypad digits and its comma",
       {{Qt::Key_3, Qt::KeypadModifier}, {Qt::Key_Comma, Qt::KeypadModifier}, {Qt::Key_5, Qt::KeypadModifier}},
       "3,5",
       3.5f},
      {"home and end edit", {{Qt::Key_2}, {Qt::Key_Home}, {Qt::Key_1}, {Qt::Key_End}, {Qt::Key_3}}, "123", {}},
      {"a letter", {{Qt::Key_1}, {Qt::Key_A}}, "1a", {}},
      {"two marks", {{Qt::Key_1}, {Qt::Key_Comma}, {Qt::Key_5}, {Qt::Key_Period}}, "1,5.", {}},
      {"two decimals", {{Qt::Key_1}, {Qt::Key_Comma}, {Qt::Key_2}, {Qt::Key_5}}, "1,25", {}},
      {"nothing", {}, "", {}},
      {"editing keys",
       {{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_Left}, {Qt::Key_Backspace}, {Qt::Key_Right}, {Qt::Key_3}},
       "23",
       23.0f},
  };
  // Each case runs once per locale with a fresh dialog and message-box script, so a refused case
  // leaves nothing behind for the next.
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ", " + c.what);
      CSetDifferencesDialog dialog(nullptr);
      dialog.values = {1, 2, 3, 4};
      ORV::UI::ScriptedMessageBoxes boxes;
      const int result = RunModal(dialog, [&] {
        // Edit(1) is the one the message calls chamber 2: edits count from zero, chambers from
        // one.
        QLineEdit* edit = dialog.Edit(1);
        edit->setFocus();
        // Clearing the preset "2" makes the edit's text exactly the keys typed.
        edit->clear();
        for (const Key& k : c.keys) QTest::keyClick(edit, k.key, k.modifiers);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        dialog.findChild<QPushButton*>()->click();
        // A taken Save closes the dialog. A refused one leaves it open with the refused edit
        // focused and fully selected. Escape then cancels it, which is why refused cases expect
        // IDCANCEL.
        if (!dialog.isVisible()) return;
        EXPECT_EQ(dialog.focusWidget(), edit) << "the refused edit again";
        EXPECT_EQ(edit->selectedText(), edit->text());
        QTest::keyClick(edit, Qt::Key_Escape);
      });
      if (c.saved) {
        EXPECT_EQ(result, IDOK);
        EXPECT_FLOAT_EQ(dialog.values[1], *c.saved);
        EXPECT_TRUE(boxes.Shown().empty());
      } else {
        EXPECT_EQ(result, IDCANCEL);
        // The other three edits were never changed, and this checks that none of the four were
        // written on a refused Save.
        EXPECT_EQ(dialog.values, (std::array<float, 4>{1, 2, 3, 4})) << "nothing taken";
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Entered value not taken"));
        // %1 is the raw edit text, e.g. "1,25" for the two-decimals case and "" for the empty one.
        EXPECT_EQ(boxes.Shown()[0].text,
                  QStringLiteral("The difference of chamber 2 takes a number from -9.9 to 99.9 deg. C, with one "
                                 "decimal at most after \",\" or \".\", not \"%1\".")
                      .arg(c.text));
      }
    }
  });
}

// Return and keypad Enter both leave the dialog open, so only Escape ends the run here.
TEST(SetDifferencesDialogTest, EnterInAnEditDoesNothing) {
  CSetDifferencesDialog dialog(nullptr);
  dialog.values = {1, 2, 3, 4};
  const int result = RunModal(dialog, [&] {
    dialog.Edit(0)->setFocus();
    QTest::keyClick(dialog.Edit(0), Qt::Key_Return);
    QTest::keyClick(dialog.Edit(0), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(dialog.Edit(0), Qt::Key_Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
}

// setText bypasses key handling. "5." with a trailing mark and no digits after it is taken as 5.0,
// "-1,5" reads the comma as the decimal mark, and the untouched fourth edit keeps 4.
TEST(SetDifferencesDialogTest, SaveStoresEachEdit) {
  CSetDifferencesDialog dialog(nullptr);
  dialog.values = {1, 2, 3, 4};
  const int result = RunModal(dialog, [&] {
    dialog.Edit(0)->setText(QStringLiteral("0.7"));
    dialog.Edit(1)->setText(QStringLiteral("-1,5"));
    dialog.Edit(2)->setText(QStringLiteral("5."));
    QPushButton* save = dialog.findChild<QPushButton*>();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Save"));
    QTest::mouseClick(save, Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_FLOAT_EQ(dialog.values[0], 0.7f);
  EXPECT_FLOAT_EQ(dialog.values[1], -1.5f);
  EXPECT_FLOAT_EQ(dialog.values[2], 5.0f);
  EXPECT_FLOAT_EQ(dialog.values[3], 4.0f);
}

// Return on the focused Save button accepts like a click. In the second dialog, Escape from an
// edit cancels even after all four edits were changed to "7", and the stored values stay 1 to 4.
TEST(SetDifferencesDialogTest, EnterOnTheSaveButtonSavesAndEscapeLeavesTheValues) {
  CSetDifferencesDialog saved(nullptr);
  saved.values = {1, 2, 3, 4};
  EXPECT_EQ(RunModal(saved,
                     [&] {
                       saved.Edit(3)->setText(QStringLiteral("9.5"));
                       QPushButton* save = saved.findChild<QPushButton*>();
                       save->setFocus();
                       QTest::keyClick(save, Qt::Key_Return);
                     }),
            IDOK);
  EXPECT_FLOAT_EQ(saved.values[3], 9.5f);

  CSetDifferencesDialog cancelled(nullptr);
  cancelled.values = {1, 2, 3, 4};
  EXPECT_EQ(RunModal(cancelled,
                     [&] {
                       for (int i = 0; i < 4; ++i) cancelled.Edit(i)->setText(QStringLiteral("7"));
                       cancelled.Edit(2)->setFocus();
                       QTest::keyClick(cancelled.Edit(2), Qt::Key_Escape);
                     }),
            IDCANCEL);
  EXPECT_EQ(cancelled.values, (std::array<float, 4>{1, 2, 3, 4}));
}

}  // namespace
