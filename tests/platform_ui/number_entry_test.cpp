// The number boxes on the screen: what a box takes in words, and the watch
// on the typing, on a plain edit, a pane's focus edit and a ribbon edit, in
// the C and a German locale.
#include "platform/ui/number_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <string>

#include "platform/ui/command_router.h"
#include "platform/ui/focus_edit.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ribbon_bar.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::UI {
namespace {

// NumberBoxTakes builds its phrase from the form, range and unit. Whole gives "a whole number",
// Decimal gives "a number" with a decimal limit (one is spelled as a word, 2 as a digit), and
// kAnyDecimals names only the separators. aboveMinimum turns "from 0" into "above 0 and up to", a
// kNoBound maximum gives "or more", and Seconds(0) leaves the bound out.
TEST(NumberEntryTest, WhatABoxTakesIsSaidWithItsFormRangeAndUnit) {
  NumberBox microns = NumberBox::Decimal(NumberBox::kAnyDecimals, 0, 1000, "\u00B5m");
  microns.aboveMinimum = true;
  const struct {
    NumberBox box;
    const char* takes;
  } cases[] = {
      {NumberBox::Whole(0, 250, "mmHg"), "a whole number from 0 to 250 mmHg"},
      {NumberBox::Whole(-2147483648.0, 2147483647.0), "a whole number from -2147483648 to 2147483647"},
      {NumberBox::Decimal(1, 20, 45, "deg. C"),
       "a number from 20 to 45 deg. C, with one decimal at most after \",\" or \".\""},
      {NumberBox::Decimal(2, 20, 45), "a number from 20 to 45, with 2 decimals at most after \",\" or \".\""},
      {microns, "a number above 0 and up to 1000 \u00B5m, with \",\" or \".\" before the decimals"},
      {NumberBox::Decimal(1, -9.9, 99.9, "deg. C"),
       "a number from -9.9 to 99.9 deg. C, with one decimal at most after \",\" or \".\""},
      {NumberBox::Whole(0, NumberBox::kNoBound, "s"), "a whole number of 0 s or more"},
      {NumberBox::Seconds(0), "a time in whole seconds (s, m:ss or h:mm:ss)"},
      {NumberBox::Seconds(1), "a time of 1 s or more, in whole seconds (s, m:ss or h:mm:ss)"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberBoxTakes(c.box), c.takes);
  // A refusal joins the box's name, "takes", the phrase and the quoted text, and ends with a
  // period.
  EXPECT_EQ(NumberRefusal("P1", NumberBox::Whole(0, 250, "mmHg"), "12,5"),
            "P1 takes a whole number from 0 to 250 mmHg, not \"12,5\".");
  EXPECT_EQ(NumberRefusalCaption(), QStringLiteral("Entered value not taken"));
}

// Typed into an edit watched as P1's box (whole mmHg): every character
// stays, and the balloon comes as soon as the text can no longer be such a
// value.
struct Typing {
  // A label for the trace.
  const char* what;
  // The characters typed one by one.
  const char* keys;
  int balloons;  // how many times the box said what it takes
};
// "a12" gives 3 balloons because each key leaves text that cannot become a number. "60,0" gives
// none because sixty with a zero decimal is still whole. "12,5" and "12.5" give one each, at the
// 5.
const Typing kWholeBox[] = {
    {"whole", "125", 0},
    {"a comma", "12,5", 1},  // at the 5: "12," may still become 12,0
    {"a point", "12.5", 1},
    {"a letter", "1a", 1},
    {"a letter, then digits", "a12", 3},  // each key leaves it no number
    {"zeros after the comma", "60,0", 0},
};

TEST(NumberEntryTest, AnEditKeepsEveryCharacterAndSaysAtOnceWhatItTakes) {
  // Runs in both locales, so the outcome cannot depend on the locale's decimal separator.
  ORV::Test::InTheCAndAGermanLocale([](const char* locale) {
    for (const Typing& t : kWholeBox) {
      SCOPED_TRACE(std::string(locale) + ", " + t.what);
      QLineEdit edit;
      WatchNumberTyping(edit, NumberBox::Whole(0, 250, "mmHg"));
      edit.show();
      // The recorder exists only while the keys are typed, so it counts only the balloons that
      // typing raises.
      BalloonTipRecorder balloons;
      QTest::keyClicks(&edit, QString::fromLatin1(t.keys));
      EXPECT_EQ(edit.text(), QString::fromLatin1(t.keys)) << "nothing typed is dropped";
      ASSERT_EQ(balloons.Tips().size(), static_cast<std::size_t>(t.balloons));
      if (t.balloons == 0) continue;
      EXPECT_EQ(balloons.Tips().back().edit, &edit);
      EXPECT_EQ(balloons.Tips().back().title, QStringLiteral("Entered value not taken"));
      // For an unnamed edit the refusal text uses "This box" as the name.
      EXPECT_EQ(balloons.Tips().back().text,
                QStringLiteral("This box takes a whole number from 0 to 250 mmHg, not \"%1\".").arg(t.keys));
      EXPECT_EQ(balloons.Tips().back().icon, BalloonIcon::Error);
    }
  });
}

TEST(NumberEntryTest, TheKeypadsDecimalKeyIsTypedAsAnyOtherMark) {
  ORV::Test::InTheCAndAGermanLocale([](const char* locale) {
    QLineEdit edit;
    WatchNumberTyping(edit, NumberBox::Decimal(1, 20, 45, "deg. C"));
    BalloonTipRecorder balloons;
    QTest::keyClick(&edit, Qt::Key_3, Qt::KeypadModifier);
    QTest::keyClick(&edit, Qt::Key_6, Qt::KeypadModifier);
    // A German keypad's decimal key gives ",", another's "."
    QTest::keyClick(&edit, Qt::Key_Comma, Qt::KeypadModifier, 0);
    QTest::keyClick(&edit, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("36,5")) << locale;
    EXPECT_TRUE(balloons.Tips().empty()) << locale;
    // The comma is read as a decimal separator, giving 36.5.
    EXPECT_EQ(ReadNumberBox(edit.text().toStdString(), NumberBox::Decimal(1, 20, 45)).value, 36.5) << locale;
  });
}

TEST(NumberEntryTest, ATextTheProgramSetsIsNotWatched) {
  QLineEdit edit;
  WatchNumberTyping(edit, NumberBox::Whole(0, 250));
  BalloonTipRecorder balloons;
  // Text set by the program raises no balloon, even when it is invalid.
  edit.setText(QStringLiteral("12,5"));
  EXPECT_TRUE(balloons.Tips().empty());
  ASSERT_NE(WatchedNumberBox(edit), nullptr);
  EXPECT_EQ(WatchedNumberBox(edit)->maximum, 250);
  // A second watch replaces the first.
  WatchNumberTyping(edit, NumberBox::Whole(0, 100));
  EXPECT_EQ(WatchedNumberBox(edit)->maximum, 100);
  // One key gives exactly one balloon, so the replaced watch no longer reacts.
  QTest::keyClick(&edit, Qt::Key_A);
  EXPECT_EQ(balloons.Tips().size(), 1u);
}

TEST(NumberEntryTest, APanesFocusEditTakesEveryKeyAndIsWatched) {
  ORV::Test::InTheCAndAGermanLocale([](const char* locale) {
    CFocusEdit edit;
    WatchNumberTyping(edit, NumberBox::Whole(0, 250, "mmHg"));
    BalloonTipRecorder balloons;
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("12,5"));
    EXPECT_EQ(edit.text(), QStringLiteral("12,5")) << locale;
    EXPECT_EQ(balloons.Tips().size(), 1u) << locale;
    // The editing keys work as in any edit.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("7"));
    EXPECT_EQ(edit.text(), QStringLiteral("7")) << locale;
  });
}

TEST(NumberEntryTest, ARibbonEditWithANumberBoxIsWatched) {
  CommandRouter router;
  RibbonBar bar;
  std::string error;
  ASSERT_TRUE(bar.CreateFromXml(router,
                                "<ribbon><tab name=\"T\"><panel name=\"P\">"
                                "<edit id=\"7\" text=\"Time span\"/><edit id=\"8\" text=\"Name\"/>"
                                "</panel></tab></ribbon>",
                                &error))
      << error;
  // The layout is computed before the element widgets are looked up.
  bar.RecalcLayout();
  bar.FindByID<RibbonEdit>(7)->SetNumberBox(NumberBox::Seconds(1));
  auto* span = qobject_cast<QLineEdit*>(bar.ElementWidget(7));
  auto* name = qobject_cast<QLineEdit*>(bar.ElementWidget(8));
  ASSERT_NE(span, nullptr);
  ASSERT_NE(name, nullptr);
  BalloonTipRecorder balloons;
  // Edit 8 has no number box, so its typing raises nothing. In the time box "12" is still fine,
  // but "12." and "12.5" each raise a balloon, which is why the first balloon quotes "12.".
  QTest::keyClicks(span, QStringLiteral("12.5"));
  QTest::keyClicks(name, QStringLiteral("12.5"));
  EXPECT_EQ(span->text(), QStringLiteral("12.5"));
  ASSERT_EQ(balloons.Tips().size(), 2u) << "at the point and at the 5, in the time box only";
  EXPECT_EQ(balloons.Tips()[0].edit, span);
  EXPECT_EQ(
      balloons.Tips()[0].text,
      QStringLiteral("This box takes a time of 1 s or more, in whole seconds (s, m:ss or h:mm:ss), not \"12.\"."));
}

// What the user sees: the tip beside a box as a decimal is typed where whole
// numbers are taken, and the message refusing it when it is entered, at 96
// and 144 DPI (renders in <build>/artifacts/ui/).
TEST(NumberEntryTest, TheTipAndTheRefusalAsTheUserSeesThem) {
  for (const int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scaled(dpi);
    QWidget window;
    window.resize(260, 60);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(10, 10, 80, 24);
    WatchNumberTyping(*edit, NumberBox::Whole(0, 250, "mmHg"));
    window.show();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("12,5"));
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (w->windowFlags() & Qt::ToolTip) == Qt::ToolTip) tip = w;
    ASSERT_NE(tip, nullptr) << "the tip shows beside the box";
    // Compared in global coordinates, the tip's top is at or below the edit's top.
    EXPECT_GE(tip->geometry().top(), edit->mapToGlobal(QPoint(0, 0)).y()) << "below the box, not over it";
    ORV::Test::SaveUiArtifact(*tip, "number_box_tip_" + std::to_string(dpi));

    bool seen = false;
    // The zero-delay timer fires inside the modal loop of ShowNumberRefusal. It saves the box and
    // closes it so the call returns, and seen confirms that a modal box was open.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      ORV::Test::SaveUiArtifact(*box, "number_box_refusal_" + std::to_string(dpi));
      seen = true;
      box->close();
    });
    // The refusal quotes the edit's current text, "12,5".
    ShowNumberRefusal(&window, "P1", NumberBox::Whole(0, 250, "mmHg"), edit->text());
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace ORV::UI
