// The action sheet's view: rows in time order, a double click that moves
// the trace views, Delete and clear after asking; a render.
#include "views/ui/action_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "tests/core/experiment/experiment_fixture.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/views/view_fixture.h"

namespace ORV::Views::Test {
namespace {

using ActionViewTest = ViewFixture;

TEST_F(ActionViewTest, ListGoToDeleteAndClear) {
  Record();
  data().startTick = 1000;
  auto trace = MakeView();
  trace->ShowTrace(11);
  data().AddMarker("Drug added", 1000 + 90600, 0);
  data().WithStores([](MarkerStore&, ActionStore& a) {
    return a.Put(0, ActionData{1000 + 90600, "Drug added"}, false);
  });
  CActionView view(data(), 20, posts_, [&] { return std::vector<CPelmoraView*>{trace.get()}; });
  view.InsertAction({1000 + 3725250, "Washout"});
  view.InsertAction({1000 + 90600, "Drug added"});
  view.InsertAction({1000 + 65250, "Step to 60 mmHg"});
  data().Update([](ExperimentContents& c) {
    c.title = "Mesenteric artery";
    c.description = "Myogenic response, 20-80 mmHg";
    return 0;
  });
  view.OnInitialUpdate();
  view.resize(560, 320);
  view.show();
  ASSERT_EQ(view.List()->rowCount(), 3);
  EXPECT_EQ(view.List()->item(0, 0)->text(), QStringLiteral("Step to 60 mmHg"));
  EXPECT_EQ(view.List()->item(0, 1)->text(), QStringLiteral("01:05.25"));
  EXPECT_EQ(view.List()->item(2, 1)->text(), QStringLiteral("1:02:05.25"));
  EXPECT_EQ(view.TitleBox()->text(), QStringLiteral("Mesenteric artery"));
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    ORV::Test::SaveUiArtifact(view, "action_view_" + std::to_string(dpi));
  }

  posts_->Take();
  view.GoTo(1);
  EXPECT_EQ(posts_->Take(), (std::vector<std::uint32_t>{WM_TRACE_NAVIGATE}));

  // Delete, answered No then Yes.
  UI::ScriptedMessageBoxes boxes({UI::IDNO, UI::IDYES, UI::IDYES});
  view.List()->selectRow(1);
  view.DeleteSelected();
  EXPECT_EQ(view.List()->rowCount(), 3);
  view.DeleteSelected();
  EXPECT_EQ(view.List()->rowCount(), 2);
  EXPECT_TRUE(trace->Annotations().empty());
  EXPECT_TRUE(data().MarkerIds().empty());
  EXPECT_TRUE(view.OnCommand(CActionView::kClearCommand));
  EXPECT_EQ(view.List()->rowCount(), 0);
  EXPECT_EQ(boxes.Shown().size(), 3u);
  EXPECT_EQ(boxes.Shown()[2].text, QStringLiteral("All collected actions will be deleted - Continue?"));
  // An empty sheet asks nothing.
  EXPECT_TRUE(view.OnCommand(CActionView::kClearCommand));
  EXPECT_EQ(boxes.Shown().size(), 3u);
}

// The application whose action sheet is the view under test.
class SheetHooks final : public ORV::Test::FakeHooks {
 public:
  ActionViewRows* ActionView() override { return sheet; }
  void AddAction(std::uint32_t time, const std::string& text) override {
    FakeHooks::AddAction(time, text);
    if (sheet) sheet->InsertAction({time, text});
  }
  CActionView* sheet = nullptr;
};

// A marker the experiment moves takes its row out of the list as well as
// the model, so the rows after it keep their actions, and gets one at its
// new time.
TEST_F(ActionViewTest, AMarkerTheExperimentMovesTakesItsRowAlong) {
  Record();
  data().startTick = 1000;
  CActionView view(data(), 20, posts_, [] { return std::vector<CPelmoraView*>{}; });
  SheetHooks hooks;
  hooks.sheet = &view;
  data().SetApplicationHooks(&hooks);
  data().AddMarker("Drug added", 1000 + 90600, 0);  // its row comes with it
  view.InsertAction({1000 + 65250, "Step to 60 mmHg"});
  view.InsertAction({1000 + 3725250, "Washout"});
  ASSERT_EQ(data().MarkerIds().size(), 1u);

  // Moved to the start: its row at the old time goes, one at the new comes.
  ASSERT_TRUE(data().MoveMarker(data().MarkerIds().front(), 1000 + 1250));
  ASSERT_EQ(view.List()->rowCount(), 3);
  ASSERT_EQ(view.Model().RowCount(), 3u);
  EXPECT_EQ(view.List()->item(0, 0)->text(), QStringLiteral("Drug added"));
  EXPECT_EQ(view.Model().RowTime(0), 1000u + 1250u);
  EXPECT_EQ(view.List()->item(2, 0)->text(), QStringLiteral("Washout"));
  EXPECT_EQ(view.Model().RowText(2), "Washout");
  data().SetApplicationHooks(nullptr);
}

// Keeps every posted message with its parameters.
class MessageLog final : public OS::MessageTarget {
 public:
  struct Posted {
    std::uint32_t message;
    OS::WPARAM w;
    OS::LPARAM l;
    bool operator==(const Posted&) const = default;
  };
  bool PostMessage(std::uint32_t message, OS::WPARAM w, OS::LPARAM l) override {
    posted.push_back({message, w, l});
    return true;
  }
  std::vector<Posted> posted;
};

TEST_F(ActionViewTest, DoubleClickAndListEdits) {
  Record();
  data().startTick = 1000;
  auto log = std::make_shared<MessageLog>();
  // The time window's length decides whether the views stop a second early.
  for (const auto& [span, seconds] : {std::pair{20, 89}, std::pair{2, 90}}) {
    CActionView view(data(), span, log, [] { return std::vector<CPelmoraView*>{}; });
    view.InsertAction({1000 + 90600, "Drug added"});
    view.resize(560, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QRect cell = view.List()->visualItemRect(view.List()->item(0, 0));
    // A double click is a press and a double-click press on the same cell.
    QTest::mousePress(view.List()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view.List()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_FALSE(log->posted.empty());
    EXPECT_EQ(log->posted.back(), (MessageLog::Posted{WM_TRACE_NAVIGATE, 1, seconds}));
  }

  // An edit in the list reaches the model; the time column is not editable.
  CActionView view(data(), 20, log, [] { return std::vector<CPelmoraView*>{}; });
  view.InsertAction({1000 + 5000, "typo"});
  view.List()->item(0, 0)->setText(QStringLiteral("Fixed"));
  EXPECT_EQ(view.Model().RowText(0), "Fixed");
  EXPECT_FALSE(view.List()->item(0, 1)->flags() & Qt::ItemIsEditable);
}

// The title and the description are the experiment's as they are typed, so a
// save or the Save Experiment dialog that comes before the box loses the
// focus (a key pressed at once, a focus change not yet handled on a busy
// machine) takes them. A box never puts back a text it showed before the
// experiment's changed elsewhere (by the Save Experiment dialog, an opened
// file), and each box holds its own text only.
TEST_F(ActionViewTest, TheExperimentHoldsWhatIsTypedAndABoxNeverPutsBackAnOlderText) {
  using Texts = std::pair<std::string, std::string>;
  const auto texts = [&] {
    return data().Read([](const ExperimentContents& c) { return std::pair(c.title, c.description); });
  };
  const auto setTexts = [&](const std::string& title, const std::string& description) {
    data().Update([&](ExperimentContents& c) {
      c.title = title;
      c.description = description;
      return 0;
    });
  };
  setTexts("Mesenteric artery", "Run 1");
  CActionView view(data(), 20, posts_, [] { return std::vector<CPelmoraView*>{}; });
  view.OnInitialUpdate();
  EXPECT_EQ(texts(), Texts("Mesenteric artery", "Run 1")) << "filling is no edit";

  // Typed, the box still holding the focus.
  QTest::keyClicks(view.TitleBox(), " 2");
  EXPECT_EQ(texts(), Texts("Mesenteric artery 2", "Run 1"));
  QTest::keyClick(view.DescriptionBox(), Qt::Key_End);
  QTest::keyClicks(view.DescriptionBox(), ", 60 mmHg");
  EXPECT_EQ(texts(), Texts("Mesenteric artery 2", "Run 1, 60 mmHg"));

  // The experiment's texts change elsewhere; the boxes lose the focus after.
  setTexts("Tail artery", "Run 2");
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(view.TitleBox(), &out);
  QApplication::sendEvent(view.DescriptionBox(), &out);
  EXPECT_EQ(texts(), Texts("Tail artery", "Run 2"));

  // An edit of the description leaves the title the box shows as it is.
  QTest::keyClicks(view.DescriptionBox(), "!");
  EXPECT_EQ(texts().first, "Tail artery");
  view.OnInitialUpdate();
  EXPECT_EQ(view.TitleBox()->text(), QStringLiteral("Tail artery"));
  EXPECT_EQ(view.DescriptionBox()->toPlainText(), QString::fromStdString(texts().second));
}

}  // namespace
}  // namespace ORV::Views::Test
