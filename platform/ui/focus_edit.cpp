/*
 * Keeps an entry field editable only while it is used. The timer handler counts down and locks the
 * field read-only at zero. Keys, left clicks and focus-in reset the count to `reload` and unlock
 * it. event() takes key presses before QLineEdit for Enter, Escape and Tab. selected_ marks the
 * field as entered since it last lost the focus.
 */
#include "platform/ui/focus_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

using ORV::UI::LPARAM;
using ORV::UI::LRESULT;
using ORV::UI::WPARAM;

CFocusEdit::CFocusEdit(QWidget* parent) : QLineEdit(parent) {
  SetHandler(ORV::UI::WM_TIMER, [this](WPARAM id, LPARAM) -> LRESULT {
    // Other timer ids are ignored.
    if (id == kTimerId) OnTimer();
    return 0;
  });
  SetTimer(kTimerId, kTimerPeriodMs);
}

void CFocusEdit::OnTimer() {
  // countdown_ starts at 0, so the first tick locks a field never used; with reload 30, thirty
  // ticks after the last key the field locks.
  if (countdown_ > 0) --countdown_;
  if (countdown_ == 0 && !isReadOnly()) setReadOnly(true);
}

bool CFocusEdit::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress && PreTranslateKey(static_cast<QKeyEvent*>(e))) return true;
  return QLineEdit::event(e);
}

bool CFocusEdit::PreTranslateKey(QKeyEvent* key) {
  const int k = key->key();
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  if (k == Qt::Key_Return || k == Qt::Key_Enter) {
    // Returns false: the handler runs and QLineEdit still gets the key. Escape also goes through
    // OnEnterKey.
    if (enterHandler) enterHandler->OnEnterKey(key);
    return false;
  }
  if (k == Qt::Key_Escape) {
    if (escapeHandler) escapeHandler->OnEnterKey(key);
    return false;
  }
  // Without a neighbour, Tab falls through to the usual focus chain.
  if (k == Qt::Key_Backtab || (k == Qt::Key_Tab && shift)) {
    if (previousWindow) {
      previousWindow->setFocus(Qt::BacktabFocusReason);
      return true;
    }
  } else if (k == Qt::Key_Tab) {
    if (nextWindow) {
      nextWindow->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

void CFocusEdit::keyPressEvent(QKeyEvent* e) {
  countdown_ = reload;
  QLineEdit::keyPressEvent(e);
}

void CFocusEdit::mousePressEvent(QMouseEvent* e) {
  // Other buttons neither unlock the field nor reset the count.
  if (e->button() != Qt::LeftButton) {
    QLineEdit::mousePressEvent(e);
    return;
  }
  // Read before the press, whose focus-in leaves selected_ unset on a click, so only the first
  // click selects all.
  const bool wasSelected = selected_;
  if (isReadOnly()) setReadOnly(false);
  QLineEdit::mousePressEvent(e);
  if (!wasSelected) selectAll();  // selectAll also scrolls the caret into view
  countdown_ = reload;
  selected_ = true;
}

void CFocusEdit::focusInEvent(QFocusEvent* e) {
  countdown_ = reload;
  if (isReadOnly()) setReadOnly(false);
  // A click marks the field as entered itself, after it selected the text.
  if (e->reason() != Qt::MouseFocusReason) selected_ = true;
  QLineEdit::focusInEvent(e);
}

void CFocusEdit::focusOutEvent(QFocusEvent* e) {
  selected_ = false;
  QLineEdit::focusOutEvent(e);
}

void CFocusEdit::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ReadOnlyChange) {
    // Display mode shows the value on the window's colour, entry mode on the
    // field colour, as read-only and editable fields look on the desktop.
    QPalette p = palette();
    // Takes the colour from the application palette, so it follows the desktop's.
    p.setColor(QPalette::Base, QApplication::palette().color(isReadOnly() ? QPalette::Window : QPalette::Base));
    setPalette(p);
  }
  QLineEdit::changeEvent(e);
}
