#include "platform/ui/sheet_edit_key.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "tests/support/ui/ui_test_support.h"

namespace {

// A shown, active window with a sheet (rows "a" and "b" with a description
// that can be edited and a time that cannot, then a row that can be edited
// nowhere) and a text box, and F2 as a shortcut of the whole application,
// as the marker key is.
class SheetWindow {
 public:
  SheetWindow() {
    window.resize(400, 300);
    sheet = new QTableWidget(3, 2, &window);
    sheet->setGeometry(5, 5, 300, 200);
    sheet->setSelectionBehavior(QAbstractItemView::SelectRows);
    sheet->setEditTriggers(QAbstractItemView::EditKeyPressed);
    for (int row = 0; row < 3; ++row) {
      sheet->setItem(row, 0, new QTableWidgetItem(QString(QChar('a' + row))));
      auto* time = new QTableWidgetItem(QStringLiteral("00:0%1").arg(row));
      time->setFlags(time->flags() & ~Qt::ItemIsEditable);
      sheet->setItem(row, 1, time);
    }
    sheet->item(2, 0)->setFlags(sheet->item(2, 0)->flags() & ~Qt::ItemIsEditable);
    ORV::UI::KeepEditKeyInSheet(*sheet);
    box = new QLineEdit(&window);
    box->setGeometry(5, 220, 300, 24);
    auto* marker = new QShortcut(QKeySequence(Qt::Key_F2), &window);
    marker->setContext(Qt::ApplicationShortcut);
    QObject::connect(marker, &QShortcut::activated, [this] { ++markers; });
    window.show();
    window.activateWindow();
    shown = QTest::qWaitForWindowActive(&window);
  }
  // The editor of a cell, when one has the keyboard.
  QLineEdit* Editor() const {
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return editor != nullptr && sheet->isAncestorOf(editor) ? editor : nullptr;
  }

  QWidget window;
  QTableWidget* sheet = nullptr;
  QLineEdit* box = nullptr;
  int markers = 0;
  bool shown = false;
};

TEST(SheetEditKey, F2EditsTheCellThatHasTheKeyboardAndMarksEverywhereElse) {
  const struct {
    const char* where;
    std::function<void(SheetWindow&)> place;  // where the keyboard is when F2 is pressed
    int edited;                               // the row whose description is edited; -1: a marker
  } cases[] = {
      {"the sheet, on a description",
       [](SheetWindow& t) {
         t.sheet->setFocus();
         t.sheet->setCurrentCell(0, 0);
       },
       0},
      {"the sheet, on a time, which is not edited",
       [](SheetWindow& t) {
         t.sheet->setFocus();
         t.sheet->setCurrentCell(1, 1);
       },
       1},
      {"the sheet, on a row with nothing to edit",
       [](SheetWindow& t) {
         t.sheet->setFocus();
         t.sheet->setCurrentCell(2, 1);
       },
       -1},
      {"the sheet, with no current row",
       [](SheetWindow& t) {
         t.sheet->setFocus();
         t.sheet->setCurrentIndex(QModelIndex());
       },
       -1},
      {"a text box beside the sheet",
       [](SheetWindow& t) {
         t.sheet->setCurrentCell(0, 0);
         t.box->setFocus();
       },
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    SheetWindow t;
    ASSERT_TRUE(t.shown);
    c.place(t);
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    if (c.edited < 0) {
      EXPECT_EQ(t.markers, 1) << "F2 is the marker key here";
      EXPECT_EQ(t.Editor(), nullptr);
      continue;
    }
    EXPECT_EQ(t.markers, 0) << "F2 edits here and marks nothing";
    ASSERT_NE(t.Editor(), nullptr) << "the description's editor is open";
    // F2 again in the open editor is the editor's.
    QTest::keyClick(t.Editor(), Qt::Key_F2);
    EXPECT_EQ(t.markers, 0);
    ASSERT_NE(t.Editor(), nullptr);
    t.Editor()->selectAll();
    QTest::keyClicks(t.Editor(), QStringLiteral("typed"));
    QTest::keyClick(t.Editor(), Qt::Key_Return);
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    EXPECT_EQ(t.sheet->item(c.edited, 0)->text(), QStringLiteral("typed"));
    EXPECT_EQ(t.sheet->item(c.edited, 1)->text(), QStringLiteral("00:0%1").arg(c.edited)) << "the time stays";
    EXPECT_EQ(t.markers, 0);
  }
}

}  // namespace
