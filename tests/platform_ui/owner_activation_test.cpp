// The keyboard after a modal window: a message box, a dialog or a file
// dialog that closes while no window of the program is active (a bare X
// server gives the keyboard to none when the modal window goes) hands it
// back to the window it belonged to, so that window's shortcuts work at
// once, without a click into it first.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/ui/app_services.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::UI {
namespace {

// The longest wait for the window system's answer; a guard, not a timing check.
constexpr int kGuardMs = 3000;

TEST(OwnerActivation, AModalWindowClosedWhileNoWindowIsActiveGivesTheKeyboardBackToItsOwner) {
  struct Case {
    const char* what;
    std::function<void(QWidget& owner)> open;
  };
  const Case cases[] = {
      {"a message box", [](QWidget& owner) { MessageBox(&owner, QStringLiteral("Saved."), QString(), MB_OK); }},
      {"a dialog",
       [](QWidget& owner) {
         DialogFrame frame;
         frame.caption = QStringLiteral("Details");
         frame.widthDlu = 120;
         frame.heightDlu = 40;
         Dialog dialog(frame, &owner);
         dialog.DoModal();
       }},
      {"a file dialog",
       [](QWidget& owner) {
         FileDialogRequest request;
         request.save = true;
         request.title = QStringLiteral("Save As");
         request.filter = "Experiments (*.tvx)|*.tvx||";
         AskForFile(&owner, request);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.resize(400, 300);
    QAction save(&window);
    save.setShortcut(QKeySequence::Save);
    window.addAction(&save);
    int saves = 0;
    QObject::connect(&save, &QAction::triggered, [&saves] { ++saves; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; }, kGuardMs));

    bool shown = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = nullptr;
      shown = ORV::Test::ProcessEventsUntil(
          [&] {
            modal = QApplication::activeModalWidget();
            return modal != nullptr && QApplication::activeWindow() == modal;
          },
          kGuardMs);
      // The keyboard leaves every window of the program while the modal
      // window is up, as a bare X server leaves it with none when the modal
      // window goes; then the modal window closes.
      QApplication::setActiveWindow(nullptr);
      if (modal) modal->close();
    });
    c.open(window);
    ASSERT_TRUE(shown) << "the modal window opened";

    // The owner is the active window again, and its shortcut reaches it.
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; }, kGuardMs))
        << "the active window is " << (QApplication::activeWindow() ? "another" : "none");
    QTest::keySequence(&window, QKeySequence(QKeySequence::Save));
    EXPECT_EQ(saves, 1) << "Ctrl+S reached the window";
  }
}

}  // namespace
}  // namespace ORV::UI
