#include "platform/ui/sheet_edit_key.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

namespace ORV::UI {

namespace {

class SheetEditKey final : public QObject {
 public:
  explicit SheetEditKey(QAbstractItemView& sheet) : QObject(&sheet), sheet_(sheet) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &sheet_ || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
      return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F2 || key->modifiers() != Qt::NoModifier) return false;
    // Both events reach the sheet from an open editor too: it is a child of
    // the sheet, and an editor that does not take a key leaves it to its
    // parents.
    const bool editing = EditorOpen();
    const QModelIndex cell = editing ? QModelIndex() : EditableCell();
    if (!editing && !cell.isValid()) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    if (!editing) {
      sheet_.setCurrentIndex(cell);
      sheet_.edit(cell);
    }
    return true;
  }

 private:
  // A cell's editor has the keyboard: the focus is inside the sheet, on a
  // widget of its own.
  bool EditorOpen() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && focus != &sheet_ && focus != sheet_.viewport() && sheet_.isAncestorOf(focus);
  }

  // The cell F2 edits: the current one when it can be edited, else the
  // first of its row that can; none without a current row, or while the
  // sheet does not have the keyboard or edits on no key.
  QModelIndex EditableCell() const {
    if (!sheet_.hasFocus() || !(sheet_.editTriggers() & QAbstractItemView::EditKeyPressed)) return {};
    const QModelIndex current = sheet_.currentIndex();
    if (!current.isValid()) return {};
    const auto editable = [](const QModelIndex& index) { return (index.flags() & Qt::ItemIsEditable) != 0; };
    if (editable(current)) return current;
    for (int column = 0; column < sheet_.model()->columnCount(current.parent()); ++column) {
      const QModelIndex cell = current.siblingAtColumn(column);
      if (editable(cell)) return cell;
    }
    return {};
  }

  QAbstractItemView& sheet_;
};

}  // namespace

void KeepEditKeyInSheet(QAbstractItemView& sheet) { sheet.installEventFilter(new SheetEditKey(sheet)); }

}  // namespace ORV::UI
