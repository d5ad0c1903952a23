#pragma once
// Message boxes and edit balloon tips.
//
// MessageBox shows a modal box with the type's buttons and icon and returns
// the button pressed. While a ScriptedMessageBoxes object exists (tests) no
// box is shown: each one is recorded and answered from the script. Balloon
// tips are shown beside an edit field; a BalloonTipRecorder lists them.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"

class QMessageBox;

namespace ORV::UI {

// Buttons (the low four bits of the type).
inline constexpr std::uint32_t MB_OK = 0x00000000;
inline constexpr std::uint32_t MB_OKCANCEL = 0x00000001;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x00000003;
inline constexpr std::uint32_t MB_YESNO = 0x00000004;
// Icons.
inline constexpr std::uint32_t MB_ICONSTOP = 0x00000010;
inline constexpr std::uint32_t MB_ICONERROR = MB_ICONSTOP;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x00000020;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x00000030;
inline constexpr std::uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x00000040;
// Modality flags; every box here is modal to the whole application.
inline constexpr std::uint32_t MB_TASKMODAL = 0x00002000;
inline constexpr std::uint32_t MB_TOPMOST = 0x00040000;

struct MessageBoxRecord {
  QPointer<QWidget> owner;
  QString text;
  QString caption;
  std::uint32_t type = 0;
  int answer = 0;
};

// Shows a modal message box (an empty caption is the application title) and
// returns IDOK, IDYES, IDNO or IDCANCEL (Escape and the close box cancel a
// box that has Cancel). GUI thread.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, std::uint32_t type);
// The box MessageBox shows for these, made but not shown (a test renders
// the box a script recorded). GUI thread.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                            std::uint32_t type);
// A notice's number, from 1 in the order they were asked for.
using NoticeId = std::uint64_t;
// Shows a box with an OK button that does not stop the program: it returns
// at once and the box, which takes the keyboard, stays until the user
// answers it (OK, Return or Escape) or closes it (the news of a running
// collection, which must go on meanwhile). A notice that comes while a modal
// window is open (a question waiting for its answer) is held back until none
// is, and then shown, taking the keyboard. While a ScriptedMessageBoxes
// object exists it is only recorded (with the answer IDOK, no answer of the
// script used), when it would be shown. Returns its number. GUI thread.
NoticeId ShowNotice(QWidget* owner, const QString& text, const QString& caption, std::uint32_t type);
// Takes back a notice that no longer holds: one held back is never shown,
// one shown and not answered yet closes; nothing for one answered. GUI
// thread.
void WithdrawNotice(NoticeId notice);
// Shows the notices held back, once no modal window is open (a modal
// window's close calls it, see owner_activation.h); true when it showed one.
bool ShowHeldNotices();
// The newest notice on the screen that is not answered yet; null when none.
QWidget* OpenNotice();

// A scripted answer; the box stays open `delayMs` before it is given, the
// user-interface thread serving its events meanwhile as under a modal box,
// and then until `whileOpen` (when set) has returned.
struct ScriptedAnswer {
  int answer = 0;
  int delayMs = 0;
  std::function<void()> whileOpen;
};

class ScriptedMessageBoxes {
 public:
  explicit ScriptedMessageBoxes(std::initializer_list<int> answers = {});
  ~ScriptedMessageBoxes();
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  // Queues the answer to the next box.
  void Answer(int answer) { answers_.push_back({answer, 0, {}}); }
  // Queues an answer that the user takes `delayMs` to give.
  void AnswerAfter(int answer, int delayMs) { answers_.push_back({answer, delayMs, {}}); }
  // Queues an answer given once `whileOpen` has run with the box open (a
  // test's wait for what the program does meanwhile, its events served as
  // under a modal box).
  void AnswerOnceDone(int answer, std::function<void()> whileOpen) {
    answers_.push_back({answer, 0, std::move(whileOpen)});
  }
  // The boxes asked for so far, oldest first.
  const std::vector<MessageBoxRecord>& Shown() const { return shown_; }
  // Boxes that found the script empty; they got their first button.
  int Unscripted() const { return unscripted_; }

 private:
  friend int MessageBox(QWidget*, const QString&, const QString&, std::uint32_t);
  friend class NoticeBoard;
  int Next(MessageBoxRecord record);

  std::deque<ScriptedAnswer> answers_;
  std::vector<MessageBoxRecord> shown_;
  int unscripted_ = 0;
  int open_ = 0;  // scripted boxes waiting for their answer
};

// Balloon tip icons.
enum class BalloonIcon { None = 0, Info = 1, Warning = 2, Error = 3 };

struct BalloonTip {
  QPointer<QWidget> edit;
  QString title;
  QString text;
  BalloonIcon icon = BalloonIcon::None;
};

// Shows a tip with a title, a text and an icon pointing at `edit`, in place
// of the one shown before; it goes when the user types or clicks. Nothing is
// shown for an edit that is not on the screen. GUI thread.
void ShowBalloonTip(QWidget* edit, const QString& title, const QString& text, BalloonIcon icon);

class BalloonTipRecorder {
 public:
  BalloonTipRecorder();
  ~BalloonTipRecorder();
  BalloonTipRecorder(const BalloonTipRecorder&) = delete;
  BalloonTipRecorder& operator=(const BalloonTipRecorder&) = delete;

  const std::vector<BalloonTip>& Tips() const { return tips_; }
  void Clear() { tips_.clear(); }

 private:
  friend void ShowBalloonTip(QWidget*, const QString&, const QString&, BalloonIcon);
  std::vector<BalloonTip> tips_;
};

}  // namespace ORV::UI
