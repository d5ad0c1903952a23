/*
 * Tests for CSetValueDialog. Each test sets labelText, box and initialText before RunModal, then
 * reads resultText and Reading() after it returns. The edit keeps whatever is typed, and the
 * NumberBox only judges it. Reading() yields a verdict and value, while BalloonTipRecorder
 * captures the tips raised as the text changes: "Entered value not taken" when the text can no
 * longer become a valid value, "Entered value is out of range" for a number outside the box's
 * limits. Enter returns IDOK with the raw text even when the value is out of range, leaving the
 * verdict to the caller.
 */
#include "instruments/ui/set_value_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/message_box.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"

namespace {

using ORV::Test::RunModal;
using ORV::UI::BalloonIcon;
using ORV::UI::BalloonTipRecorder;
using ORV::UI::IDCANCEL;
using ORV::UI::IDOK;

// The heater pane's use: a target temperature between 20 and 45.
void FillForTemperature(CSetValueDialog& d) {
  d.labelText = QStringLiteral("Target temperature for chamber");
  // One decimal at most, 20 to 45 inclusive, unit "deg. C"; the balloon text checked below spells
  // out exactly this rule.
  d.box = ORV::NumberBox::Decimal(1, 20, 45, "deg. C");
  d.initialText = QStringLiteral("37.0");
}

TEST(SetValueDialogTest, OpensWithTheLabelAndTheInitialTextInTheFocusedEdit) {
  CSetValueDialog dialog(nullptr);
  FillForTemperature(dialog);
  BalloonTipRecorder balloons;
  RunModal(dialog, [&] {
    EXPECT_EQ(dialog.Label()->text(), QStringLiteral("Target temperature for chamber"));
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("37.0"));
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit());
    EXPECT_EQ(dialog.Edit()->alignment() & Qt::AlignRight, Qt::AlignRight);
    ORV::Test::SaveUiArtifact(dialog, "set_value_dialog");
    dialog.reject();
  });
  // The recorder is created before RunModal, so an opening with an in-range initial text must
  // raise no tip at all.
  EXPECT_TRUE(balloons.Tips().empty()) << "37.0 is in range";
}

// What is typed into the edit (keys, in the C and a German locale) stays
// as typed and Enter hands it on; the box's rule reads "," and "." alike as
// the decimal mark, never drops one, and says at once when the text can no
// longer be a value the box takes.
TEST(SetValueDialogTest, TheEditKeepsEveryCharacterTypedAndReadsACommaAsTheDecimalMark) {
  // Takes any number of decimals from 0 to 1000 in "um". aboveMinimum is set on it, and no case
  // below probes that boundary.
  ORV::NumberBox microns = ORV::NumberBox::Decimal(ORV::NumberBox::kAnyDecimals, 0, 1000, "um");
  microns.aboveMinimum = true;
  const ORV::NumberBox heater = ORV::NumberBox::Decimal(1, 20, 45, "deg. C");
  using V = ORV::NumberVerdict;
  const struct {
    const char* what;
    const ORV::NumberBox* box;
    const char* keys;
    V verdict;
    double value;
    bool told;  // the box said at once what it takes
  } cases[] = {
      {"microns with a comma", &microns, "12,5", V::Taken, 12.5, false},
      {"microns with a point", &microns, "12.5", V::Taken, 12.5, false},
      {"microns, a letter", &microns, "12a", V::NotANumber, 0, true},
      {"microns, two marks", &microns, "1,5,", V::NotANumber, 0, true},
      {"target with a comma", &heater, "36,5", V::Taken, 36.5, false},
      {"target 3,5 is 3.5, not 35", &heater, "3,5", V::OutOfRange, 3.5, false},
      {"target 1,5", &heater, "1,5", V::OutOfRange, 1.5, false},
      {"target, two decimals", &heater, "36,55", V::TooManyDecimals, 0, true},
      {"target, a letter", &heater, "x", V::NotANumber, 0, true},
  };
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ", " + c.what);
      CSetValueDialog dialog(nullptr);
      FillForTemperature(dialog);
      // With no initial text the typed keys are the whole text, and the box is swapped after
      // FillForTemperature so the label and other fields stay.
      dialog.initialText.clear();
      dialog.box = *c.box;
      BalloonTipRecorder balloons;
      const int result = RunModal(dialog, [&] {
        // keyClicks types one character at a time, so every prefix is judged on the way; "36,55"
        // passes through "36,5", which is taken, before the second decimal makes it
        // TooManyDecimals.
        QTest::keyClicks(dialog.Edit(), QString::fromLatin1(c.keys));
        EXPECT_EQ(dialog.Edit()->text(), QString::fromLatin1(c.keys));
        QTest::keyClick(dialog.Edit(), Qt::Key_Return);
      });
      EXPECT_EQ(result, IDOK);
      // resultText is the raw text, comma and all, not a normalized number.
      EXPECT_EQ(dialog.resultText, QString::fromLatin1(c.keys));
      EXPECT_EQ(dialog.Reading().verdict, c.verdict);
      // Value is checked only where a number was read: "3,5" reads as 3.5, not 35, and is merely
      // out of range.
      if (c.verdict == V::Taken || c.verdict == V::OutOfRange) {
        EXPECT_DOUBLE_EQ(dialog.Reading().value, c.value);
      }
      bool told = false;
      // Every recorded tip is scanned because out-of-range tips appear on the way, e.g. after
      // typing "3" of "36,5"; only the "not taken" title counts as told.
      for (const auto& tip : balloons.Tips()) told |= tip.title == QStringLiteral("Entered value not taken");
      EXPECT_EQ(told, c.told);
    }
  });
}

// The bounds are inclusive: 20 and 45 pass, 19,9 and 45,1 warn. The empty text warns as out of
// range. "2a5" set in one step raises no tip at all, since it is not a number to range-check.
TEST(SetValueDialogTest, ABalloonWarnsWhileTheValueIsOutOfRange) {
  const struct {
    const char* entered;
    bool warned;
  } cases[] = {
      {"3", true},   {"19,9", true}, {"20", false}, {"37", false},  {"37,5", false},
      {"45", false}, {"45,1", true}, {"", true},    {"2a5", false},  // no number: the box's own tip, when typed
  };
  for (const auto& c : cases) {
    CSetValueDialog dialog(nullptr);
    FillForTemperature(dialog);
    dialog.initialText.clear();
    RunModal(dialog, [&] {
      // Created inside the callback, so only tips from the two setText calls below are counted.
      BalloonTipRecorder balloons;
      // "30" is in range and raises no tip itself, so any recorded tip comes from the second
      // setText.
      dialog.Edit()->setText(QStringLiteral("30"));  // a change, so "" is one too
      dialog.Edit()->setText(QString::fromLatin1(c.entered));
      ASSERT_EQ(balloons.Tips().size(), c.warned ? 1u : 0u) << c.entered;
      if (c.warned) {
        EXPECT_EQ(balloons.Tips()[0].edit, dialog.Edit());
        EXPECT_EQ(balloons.Tips()[0].title, QStringLiteral("Entered value is out of range"));
        EXPECT_EQ(balloons.Tips()[0].text,
                  QStringLiteral("This box takes a number from 20 to 45 deg. C, with one decimal at most after "
                                 "\",\" or \".\", not \"%1\".")
                      .arg(QString::fromLatin1(c.entered)));
        EXPECT_EQ(balloons.Tips()[0].icon, BalloonIcon::Error);
      }
      dialog.reject();
    });
  }
}

// The intermediate "3" is below 20 and raises one tip; the final "37" is in range and adds none.
TEST(SetValueDialogTest, TheBalloonComesUpOnTheWayToAValidNumber) {
  CSetValueDialog dialog(nullptr);
  FillForTemperature(dialog);
  dialog.initialText.clear();
  RunModal(dialog, [&] {
    BalloonTipRecorder balloons;
    QTest::keyClicks(dialog.Edit(), QStringLiteral("37"));
    EXPECT_EQ(balloons.Tips().size(), 1u) << "3 is below 20";
    dialog.reject();
  });
}

// Out of range still returns IDOK: the dialog hands the text on rather than refusing it.
TEST(SetValueDialogTest, EnterReturnsOkWithTheTextEvenOutOfRange) {
  CSetValueDialog dialog(nullptr);
  FillForTemperature(dialog);
  const int result = RunModal(dialog, [&] {
    dialog.Edit()->setText(QStringLiteral("99"));
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.resultText, QStringLiteral("99"));
}

// Escape leaves resultText empty even though "25" was typed.
TEST(SetValueDialogTest, EscapeCancelsAndLeavesTheResultEmpty) {
  CSetValueDialog dialog(nullptr);
  FillForTemperature(dialog);
  const int result = RunModal(dialog, [&] {
    dialog.Edit()->setText(QStringLiteral("25"));
    QTest::keyClick(dialog.Edit(), Qt::Key_Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(dialog.resultText.isEmpty());
}

// Unlike Escape, a close request keeps the typed text in resultText while still returning
// IDCANCEL.
TEST(SetValueDialogTest, ACloseRequestKeepsTheTextAndCancels) {
  CSetValueDialog dialog(nullptr);
  FillForTemperature(dialog);
  const int result = RunModal(dialog, [&] {
    dialog.Edit()->setText(QStringLiteral("41"));
    dialog.close();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.resultText, QStringLiteral("41"));
}

}  // namespace
