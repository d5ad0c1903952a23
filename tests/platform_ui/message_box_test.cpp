#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/private_x_server.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::UI {
namespace {

TEST(MessageBoxTest, ScriptedBoxesAreRecordedAndAnsweredInOrder) {
  QWidget owner;
  ScriptedMessageBoxes script{IDNO, IDYES};
  EXPECT_EQ(MessageBox(&owner, QStringLiteral("Current sequence has been changed. Save ?"), QString(),
                       MB_YESNO | MB_ICONQUESTION),
            IDNO);
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Save?"), QStringLiteral("Caption"), MB_YESNO), IDYES);
  // With the script used up a box gets its first button.
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Failed"), QString(), MB_OK | MB_ICONSTOP), IDOK);
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Again?"), QString(), MB_YESNO), IDYES);

  ASSERT_EQ(script.Shown().size(), 4u);
  EXPECT_EQ(script.Unscripted(), 2);
  const MessageBoxRecord& first = script.Shown()[0];
  EXPECT_EQ(first.owner, &owner);
  EXPECT_EQ(first.text, QStringLiteral("Current sequence has been changed. Save ?"));
  EXPECT_EQ(first.caption, QStringLiteral("Tarvix 5")) << "an empty caption is the application title";
  EXPECT_EQ(first.type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(script.Shown()[1].caption, QStringLiteral("Caption"));
  EXPECT_EQ(script.Shown()[2].type, MB_OK | MB_ICONSTOP);
}

TEST(MessageBoxTest, AShownBoxHasTheButtonsOfItsTypeAndAnswersWithThePressedOne) {
  struct Case {
    std::uint32_t type;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton pressed;  // NoButton: Escape
    int answer;
  };
  const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
  const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
  const QMessageBox::StandardButtons yesNoCancel = yesNo | QMessageBox::Cancel;
  for (const Case& c :
       {Case{MB_OK, QMessageBox::Ok, QMessageBox::Ok, IDOK}, Case{MB_YESNO, yesNo, QMessageBox::No, IDNO},
        Case{MB_YESNO, yesNo, QMessageBox::NoButton, IDNO}, Case{MB_OKCANCEL, okCancel, QMessageBox::Ok, IDOK},
        Case{MB_OKCANCEL, okCancel, QMessageBox::Cancel, IDCANCEL},
        Case{MB_OKCANCEL, okCancel, QMessageBox::NoButton, IDCANCEL},
        Case{MB_YESNOCANCEL, yesNoCancel, QMessageBox::Yes, IDYES},
        Case{MB_YESNOCANCEL, yesNoCancel, QMessageBox::No, IDNO},
        Case{MB_YESNOCANCEL, yesNoCancel, QMessageBox::Cancel, IDCANCEL},
        Case{MB_YESNOCANCEL, yesNoCancel, QMessageBox::NoButton, IDCANCEL}}) {
    SCOPED_TRACE(std::to_string(c.type) + " pressing " + std::to_string(c.pressed));
    QMessageBox::StandardButtons shown;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown = box->standardButtons();
      if (c.pressed == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(c.pressed)->click();
    });
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Go on?"), QString(), c.type | MB_ICONQUESTION), c.answer);
    EXPECT_EQ(shown, c.buttons);
  }
}

TEST(MessageBoxTest, ADelayedAnswerKeepsTheBoxOpenWhileTheProgramServesItsEvents) {
  ScriptedMessageBoxes script;
  script.AnswerAfter(IDNO, 300);
  // Timers keep firing while the box is open, as under a modal box; the
  // box is on record from the moment it opens.
  int fired = 0;
  bool recordedWhileOpen = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++fired;
    recordedWhileOpen = recordedWhileOpen || script.Shown().size() == 1;
  });
  timer.start(10);
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Start camera?"), QString(), MB_YESNO), IDNO);
  EXPECT_GT(fired, 0);
  EXPECT_TRUE(recordedWhileOpen);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].answer, IDNO);
}

// Shows `owner` as a window of the program that has the keyboard; false
// when the window system did not give it within `guardMs`.
bool ShowWithTheKeyboard(QWidget& owner, int guardMs) {
  owner.resize(400, 300);
  owner.show();
  if (!QTest::qWaitForWindowExposed(&owner)) return false;
  owner.activateWindow();
  return ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &owner; }, guardMs);
}

// A notice (the news of a lost instrument while a collection runs) leaves
// the program running, takes the keyboard as any message does, and is
// answered with Return or Escape as well as with a click on OK.
TEST(MessageBoxTest, ANoticeTakesTheKeyboardAndReturnOrEscapeAnswersIt) {
  constexpr int kGuardMs = 3000;  // the window system's answer; a guard, not a timing check
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    QWidget owner;
    ASSERT_TRUE(ShowWithTheKeyboard(owner, kGuardMs));

    ShowNotice(&owner, QStringLiteral("Flow meter stopped answering."), QString(), MB_OK | MB_ICONWARNING);
    QPointer<QMessageBox> notice;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) notice = box;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the program goes on meanwhile";
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == notice; }, kGuardMs))
        << "the notice has the keyboard";

    // The key goes where the keyboard is.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(focus, key);
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return notice.isNull() || !notice->isVisible(); }, kGuardMs))
        << "the notice is answered";
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &owner; }, kGuardMs))
        << "the window it belonged to has the keyboard again";
    delete notice.data();
  }
}

// The notices on the screen, not answered yet.
std::vector<QMessageBox*> OpenNotices() {
  std::vector<QMessageBox*> open;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !box->isModal()) open.push_back(box);
  return open;
}

// News that comes while a question waits for its answer (a camera stops
// while the start of a collection asks about video) waits for that answer,
// then shows and takes the keyboard; news taken back meanwhile (the camera
// delivers again) never shows, and news on the screen that is taken back
// closes.
TEST(MessageBoxTest, ANoticeThatComesDuringAQuestionShowsAfterItsAnswerUnlessTakenBack) {
  constexpr int kGuardMs = 3000;  // the window system's answer; a guard, not a timing check
  QWidget owner;
  ASSERT_TRUE(ShowWithTheKeyboard(owner, kGuardMs));

  NoticeId ended = 0;
  std::size_t shownDuringTheQuestion = 99;
  bool asked = false;
  QTimer::singleShot(0, [&] {
    auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (question == nullptr) return;
    asked = true;
    ShowNotice(&owner, QStringLiteral("Flow meter stopped answering."), QString(), MB_OK | MB_ICONWARNING);
    ended = ShowNotice(&owner, QStringLiteral("Camera 1 delivers no picture."), QString(), MB_OK | MB_ICONWARNING);
    shownDuringTheQuestion = OpenNotices().size();
    WithdrawNotice(ended);
    question->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(MessageBox(&owner, QStringLiteral("Record video?"), QString(), MB_YESNO | MB_ICONQUESTION), IDNO);
  ASSERT_TRUE(asked);
  EXPECT_EQ(shownDuringTheQuestion, 0u) << "nothing over the open question";

  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return OpenNotices().size() == 1; }, kGuardMs));
  QPointer<QMessageBox> notice = OpenNotices().front();
  EXPECT_EQ(notice->text(), QStringLiteral("Flow meter stopped answering.")) << "the news taken back never shows";
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == notice; }, kGuardMs))
      << "the news has the keyboard after the answer";
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  QTest::keyClick(focus, Qt::Key_Return);
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return notice.isNull() || !notice->isVisible(); }, kGuardMs))
      << "Return answers it";
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &owner; }, kGuardMs));
  delete notice.data();

  // News on the screen closes when it is taken back, and the keyboard goes
  // back to the window.
  const NoticeId shown = ShowNotice(&owner, QStringLiteral("Camera 2 delivers no picture."), QString(), MB_OK);
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return OpenNotices().size() == 1; }, kGuardMs));
  QPointer<QMessageBox> standing = OpenNotices().front();
  WithdrawNotice(shown);
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return standing.isNull() || !standing->isVisible(); }, kGuardMs));
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &owner; }, kGuardMs));
  delete standing.data();
}

// The same on an X server without a window manager, where the desktop gives
// a new window no keyboard: this test's own cases run in a child process of
// this program on a private X server.
TEST(MessageBoxTest, ANoticeTakesTheKeyboardOnAnXServerWithoutAWindowManager) {
  ORV::Test::PrivateXServer server;
  if (!server.Running()) GTEST_SKIP() << "no Xvfb to start";
  std::vector<std::string> args{"/proc/self/exe",
                                "--gtest_filter=MessageBoxTest.ANoticeTakesTheKeyboardAndReturnOrEscapeAnswersIt:"
                                "MessageBoxTest.ANoticeThatComesDuringAQuestionShowsAfterItsAnswerUnlessTakenBack"};
  std::vector<std::string> env{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.Display(),
                               // The X client libraries keep some memory to the end.
                               "ASAN_OPTIONS=detect_leaks=0"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("DISPLAY=") &&
        !entry.starts_with("ASAN_OPTIONS=") && !entry.starts_with("WAYLAND_DISPLAY="))
      env.push_back(entry);
  }
  const auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<char*> argv = pointers(args), envp = pointers(env);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the notice's case failed on the X server (its output is above)";
}

TEST(BalloonTipTest, ATipIsShownBesideTheEditAndGoesWhenTheUserTypes) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  window.resize(200, 60);
  window.show();
  BalloonTipRecorder recorder;
  ShowBalloonTip(edit, QStringLiteral("Entered value is out of range"),
                 QStringLiteral("Target temperature must be between 20 and 45 degrees"), BalloonIcon::Error);

  ASSERT_EQ(recorder.Tips().size(), 1u);
  EXPECT_EQ(recorder.Tips()[0].edit, edit);
  EXPECT_EQ(recorder.Tips()[0].title, QStringLiteral("Entered value is out of range"));
  EXPECT_EQ(recorder.Tips()[0].icon, BalloonIcon::Error);

  const auto visibleTip = []() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (w->windowFlags() & Qt::ToolTip) == Qt::ToolTip) return w;
    return nullptr;
  };
  QWidget* tip = visibleTip();
  ASSERT_NE(tip, nullptr);
  ORV::Test::SaveUiArtifact(*tip, "balloon_tip");

  // A second tip replaces the first; typing in the edit removes it.
  ShowBalloonTip(edit, QStringLiteral("t"), QStringLiteral("x"), BalloonIcon::Warning);
  QCoreApplication::processEvents();
  int shown = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->windowFlags() & Qt::ToolTip) == Qt::ToolTip) ++shown;
  EXPECT_EQ(shown, 1);
  QTest::keyClick(edit, Qt::Key_5);
  EXPECT_EQ(visibleTip(), nullptr);
}

}  // namespace
}  // namespace ORV::UI
