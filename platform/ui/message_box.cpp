#include "platform/ui/message_box.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <map>

#include "platform/ui/owner_activation.h"
#include "platform/ui/string_table.h"

namespace ORV::UI {
namespace {

ScriptedMessageBoxes* g_script = nullptr;
BalloonTipRecorder* g_balloons = nullptr;

constexpr std::uint32_t kButtonMask = 0x0000000F;
constexpr std::uint32_t kIconMask = 0x000000F0;

int FirstButton(std::uint32_t type) {
  const std::uint32_t buttons = type & kButtonMask;
  return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

QMessageBox::Icon IconOf(std::uint32_t type) {
  switch (type & kIconMask) {
    case MB_ICONSTOP:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

QStyle::StandardPixmap BalloonPixmap(BalloonIcon icon) {
  switch (icon) {
    case BalloonIcon::Info:
      return QStyle::SP_MessageBoxInformation;
    case BalloonIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    default:
      return QStyle::SP_MessageBoxCritical;
  }
}

// A tip window below an edit field: icon, bold title, text. It goes when the
// user types or clicks in the edit, when the edit loses the focus or is
// hidden, after a while, or with the edit.
class BalloonTipWindow : public QFrame {
 public:
  BalloonTipWindow(QWidget* edit, const QString& title, const QString& text, BalloonIcon icon)
      : QFrame(edit, Qt::ToolTip | Qt::FramelessWindowHint), edit_(edit) {
    setFrameShape(QFrame::Box);
    setPalette(QToolTip::palette());
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    if (icon != BalloonIcon::None) {
      auto* picture = new QLabel(this);
      const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
      picture->setPixmap(style()->standardIcon(BalloonPixmap(icon), nullptr, this).pixmap(size, size));
      picture->setAlignment(Qt::AlignTop);
      layout->addWidget(picture);
    }
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
    layout->addWidget(label);
    adjustSize();
    move(edit->mapToGlobal(QPoint(edit->width() / 2, edit->height())));
    edit->installEventFilter(this);
    QTimer::singleShot(kShownMs, this, [this] { deleteLater(); });
    show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == edit_) {
      switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::FocusOut:
        case QEvent::Hide:
          hide();
          deleteLater();
          break;
        default:
          break;
      }
    }
    return false;
  }

 private:
  static constexpr int kShownMs = 10000;
  QWidget* edit_;
};

QPointer<BalloonTipWindow> g_currentTip;

}  // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes(std::initializer_list<int> answers) {
  for (int answer : answers) Answer(answer);
  g_script = this;
}

// The notices: those held back while a modal window is open, and those on
// the screen not answered yet.
class NoticeBoard {
 public:
  struct Notice {
    NoticeId id = 0;
    QPointer<QWidget> owner;
    bool owned = false;  // it had an owner (which may have gone since)
    QString text;
    QString title;
    std::uint32_t type = 0;
  };

  static NoticeId Add(Notice notice) {
    notice.id = ++last_;
    const NoticeId id = notice.id;
    if (ModalOpen()) {
      held_.push_back(std::move(notice));
      RecheckLater();
    } else {
      PutUp(notice);
    }
    return id;
  }

  static void Withdraw(NoticeId id) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->id == id) {
        held_.erase(it);
        return;
      }
    }
    const auto shown = open_.find(id);
    if (shown == open_.end()) return;
    // Closed as if answered: the keyboard goes where an answer sends it.
    if (QMessageBox* box = shown->second) box->done(QMessageBox::Ok);
  }

  static bool ShowHeld() {
    if (held_.empty()) return false;
    if (ModalOpen()) {
      RecheckLater();
      return false;
    }
    std::deque<Notice> held;
    held.swap(held_);
    bool shown = false;
    for (const Notice& notice : held) {
      // Its window went meanwhile (the program is closing).
      if (notice.owned && !notice.owner) continue;
      PutUp(notice);
      shown = true;
    }
    return shown;
  }

  // The script goes: what it would have recorded is not shown.
  static void DropHeld() { held_.clear(); }

  static QWidget* Newest() {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      if (QMessageBox* box = it->second; box && box->isVisible()) return box;
    return nullptr;
  }

 private:
  // A modal window shown by the program, or a scripted box waiting for its
  // answer.
  static bool ModalOpen() { return QApplication::activeModalWidget() != nullptr || (g_script && g_script->open_ > 0); }

  // A modal window that does not give the keyboard back through
  // OwnerActivation still lets the notices show once it has closed.
  static void RecheckLater() {
    if (recheckArmed_) return;
    recheckArmed_ = true;
    QTimer::singleShot(kRecheckMs, qApp, [] {
      recheckArmed_ = false;
      ShowHeld();
    });
  }

  static void PutUp(const Notice& notice) {
    if (g_script) {
      g_script->shown_.push_back({notice.owner, notice.text, notice.title, notice.type, IDOK});
      return;
    }
    auto* box = new QMessageBox(IconOf(notice.type), notice.title, notice.text, QMessageBox::Ok, notice.owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Return and Escape answer it as they answer any message. Qt activates a
    // modal box by itself, a box that leaves the program running only when
    // the desktop does (an X server without a window manager leaves the
    // keyboard with the main window): it asks for the keyboard itself.
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    open_[notice.id] = box;
    // Answered, it gives the keyboard back to the window it belonged to (or
    // to another notice still open).
    QObject::connect(box, &QDialog::finished, box, [id = notice.id, owner = notice.owner] {
      open_.erase(id);
      ReturnKeyboardTo(owner);
    });
    QObject::connect(box, &QObject::destroyed, qApp, [id = notice.id] { open_.erase(id); });
    box->show();
    box->raise();
    box->activateWindow();
  }

  static constexpr int kRecheckMs = 250;
  static inline NoticeId last_ = 0;
  static inline std::deque<Notice> held_;
  static inline std::map<NoticeId, QPointer<QMessageBox>> open_;
  static inline bool recheckArmed_ = false;
};

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
  if (g_script != this) return;
  g_script = nullptr;
  NoticeBoard::DropHeld();
}

int ScriptedMessageBoxes::Next(MessageBoxRecord record) {
  if (answers_.empty()) {
    ++unscripted_;
    record.answer = FirstButton(record.type);
  } else {
    const ScriptedAnswer next = std::move(answers_.front());
    answers_.pop_front();
    record.answer = next.answer;
    shown_.push_back(record);
    // Open meanwhile: the notices that come wait for its answer.
    ++open_;
    if (next.delayMs > 0) {
      QEventLoop open;
      QTimer::singleShot(next.delayMs, &open, &QEventLoop::quit);
      open.exec();
    }
    if (next.whileOpen) next.whileOpen();
    --open_;
    NoticeBoard::ShowHeld();
    return record.answer;
  }
  shown_.push_back(record);
  return record.answer;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                            std::uint32_t type) {
  const QString title = caption.isEmpty() ? ApplicationTitle() : caption;
  auto box = std::make_unique<QMessageBox>(IconOf(type), title, text, QMessageBox::NoButton, owner);
  if ((type & kButtonMask) == MB_YESNO) {
    box->addButton(QMessageBox::Yes);
    box->addButton(QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
  } else if ((type & kButtonMask) == MB_OKCANCEL) {
    box->addButton(QMessageBox::Ok);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
  } else if ((type & kButtonMask) == MB_YESNOCANCEL) {
    box->addButton(QMessageBox::Yes);
    box->addButton(QMessageBox::No);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
  } else {
    box->addButton(QMessageBox::Ok);
  }
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

int MessageBox(QWidget* owner, const QString& text, const QString& caption, std::uint32_t type) {
  const QString title = caption.isEmpty() ? ApplicationTitle() : caption;
  if (g_script) return g_script->Next({owner, text, title, type, 0});

  const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, text, title, type);
  const OwnerActivation giveBack(owner);
  switch (box->exec()) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

NoticeId ShowNotice(QWidget* owner, const QString& text, const QString& caption, std::uint32_t type) {
  return NoticeBoard::Add({0, owner, owner != nullptr, text, caption.isEmpty() ? ApplicationTitle() : caption, type});
}

void WithdrawNotice(NoticeId notice) { NoticeBoard::Withdraw(notice); }

bool ShowHeldNotices() { return NoticeBoard::ShowHeld(); }

QWidget* OpenNotice() { return NoticeBoard::Newest(); }

BalloonTipRecorder::BalloonTipRecorder() { g_balloons = this; }

BalloonTipRecorder::~BalloonTipRecorder() {
  if (g_balloons == this) g_balloons = nullptr;
}

void ShowBalloonTip(QWidget* edit, const QString& title, const QString& text, BalloonIcon icon) {
  if (!edit) return;
  if (g_balloons) g_balloons->tips_.push_back({edit, title, text, icon});
  delete g_currentTip.data();
  // A tip needs an edit on the screen to point at.
  if (!edit->isVisible()) return;
  g_currentTip = new BalloonTipWindow(edit, title, text, icon);
}

}  // namespace ORV::UI
