// The keyboard after a modal window: a message box, a dialog or a file
// dialog that closes while no window of the program is active (a bare X
// server gives the keyboard to none when the modal window goes) hands it
// back to the window it belonged to, so that window's shortcuts work at
// once, without a click into it first; so does one that closes before the
// window system has made it active.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/ui/app_services.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::UI {
namespace {

// The longest wait for the window system's answer; a guard, not a timing check.
constexpr int kGuardMs = 60000;

// The modal windows of the program, each opened on `owner` until it is
// closed.
struct ModalKind {
  const char* what;
  std::function<void(QWidget& owner)> open;
};
std::vector<ModalKind> ModalKinds() {
  return {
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
}

// A shown, active window with a Ctrl+S shortcut that counts its presses.
class OwnerWindow {
 public:
  OwnerWindow() {
    window.resize(400, 300);
    save_.setShortcut(QKeySequence::Save);
    window.addAction(&save_);
    QObject::connect(&save_, &QAction::triggered, [this] { ++saves; });
  }
  // False when the window system did not show and activate it.
  bool ShowActive() {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.activateWindow();
    return ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; }, kGuardMs);
  }
  // The window is active again and Ctrl+S reaches it.
  void ExpectTheKeyboard() {
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; }, kGuardMs))
        << "the active window is " << (QApplication::activeWindow() ? "another" : "none");
    const int before = saves;
    QTest::keySequence(&window, QKeySequence(QKeySequence::Save));
    EXPECT_EQ(saves, before + 1) << "Ctrl+S reached the window";
  }

  QWidget window;
  int saves = 0;

 private:
  QAction save_{&window};
};

TEST(OwnerActivation, AModalWindowClosedWhileNoWindowIsActiveGivesTheKeyboardBackToItsOwner) {
  for (const ModalKind& c : ModalKinds()) {
    SCOPED_TRACE(c.what);
    OwnerWindow owner;
    ASSERT_TRUE(owner.ShowActive());
    QWidget& window = owner.window;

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
    owner.ExpectTheKeyboard();
  }
}

// A modal window that closes before the window system has made it active
// (its work was done at once; on a busy machine the window system's answer
// comes late) is made active after it closed; the keyboard still goes back
// to its owner instead of staying with the closed window.
TEST(OwnerActivation, AModalWindowClosedBeforeItWasMadeActiveGivesTheKeyboardBackToItsOwner) {
  for (const ModalKind& c : ModalKinds()) {
    SCOPED_TRACE(c.what);
    OwnerWindow owner;
    ASSERT_TRUE(owner.ShowActive());
    bool closed = false;
    QTimer::singleShot(0, [&] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        modal->reject();
        closed = !modal->isVisible();
      }
    });
    c.open(owner.window);
    ASSERT_TRUE(closed) << "the modal window opened and closed";
    owner.ExpectTheKeyboard();
  }
}

}  // namespace
}  // namespace ORV::UI
