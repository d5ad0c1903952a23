#include "platform/ui/text_limit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <string>

namespace {

// Five units; "😀" takes two of them (a character beyond the Basic
// Multilingual Plane), "é" one, a line break one.
constexpr int kLimit = 5;
const QString kFace = QString::fromUtf8("\xF0\x9F\x98\x80");

struct Case {
  const char* name;
  QString before;  // the text there, the cursor at `at`
  int at;
  QString typed;  // typed or pasted at the cursor
  QString after;  // the text kept
};

// What the user types or pastes beyond the limit is not taken: the end of
// what came in goes, the text there before stays, and a character is never
// cut in two.
const Case kCases[] = {
    {"typed beyond the limit", "", 0, "abcdefg", "abcde"},
    {"pasted in the middle", "abc", 1, "XYZ", "aXYbc"},
    {"up to the limit", "ab", 2, "cde", "abcde"},
    {"a character of two units at the last unit", "abcd", 4, kFace, "abcd"},
    {"a character of two units that fits", "abc", 3, kFace + "x", "abc" + kFace},
    {"accented", "", 0, QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
     QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")},
};

TEST(TextLimit, ALineEditTakesNoMoreUnitsThanItsLimit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QLineEdit edit;
    ORV::UI::LimitTextUnits(edit, kLimit);
    edit.setText(c.before);
    edit.setCursorPosition(c.at);
    edit.insert(c.typed);
    EXPECT_EQ(edit.text().toStdString(), c.after.toStdString());
  }
  // Typed key by key, and a text set whole.
  QLineEdit edit;
  ORV::UI::LimitTextUnits(edit, kLimit);
  QTest::keyClicks(&edit, QStringLiteral("abcdefg"));
  EXPECT_EQ(edit.text(), QStringLiteral("abcde"));
  edit.setText(QStringLiteral("abcd") + kFace);
  EXPECT_EQ(edit.text(), QStringLiteral("abcd"));
}

TEST(TextLimit, APlainTextEditTakesNoMoreUnitsThanItsLimit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QPlainTextEdit edit;
    ORV::UI::LimitTextUnits(edit, kLimit);
    edit.setPlainText(c.before);
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(c.at);
    edit.setTextCursor(cursor);
    edit.insertPlainText(c.typed);
    EXPECT_EQ(edit.toPlainText().toStdString(), c.after.toStdString());
  }
  QPlainTextEdit edit;
  ORV::UI::LimitTextUnits(edit, kLimit);
  // A line break counts as one unit.
  QTest::keyClicks(&edit, QStringLiteral("ab"));
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClicks(&edit, QStringLiteral("cdefg"));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab\ncd"));
  // A text set whole keeps its beginning.
  edit.setPlainText(QStringLiteral("abcdefg"));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcde"));
  // Undoing a paste that was cut never brings back more than the limit,
  // and comes to an end.
  edit.setPlainText(QStringLiteral("ab"));
  edit.moveCursor(QTextCursor::End);
  edit.insertPlainText(QStringLiteral("cdefg"));
  ASSERT_EQ(edit.toPlainText(), QStringLiteral("abcde"));
  for (int i = 0; i < 10 && edit.document()->isUndoAvailable(); ++i) {
    edit.undo();
    EXPECT_LE(edit.toPlainText().size(), kLimit);
  }
  EXPECT_FALSE(edit.document()->isUndoAvailable());
}

}  // namespace
