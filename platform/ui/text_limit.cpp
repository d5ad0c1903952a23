#include "platform/ui/text_limit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>

namespace ORV::UI {
namespace {

// The edit cuts what comes in at its maximum length, which may leave the
// first unit of a character of two: the validator takes that half away.
class WholeCharacters final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& text, int& position) const override {
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (!text[i].isHighSurrogate() || (i + 1 < text.size() && text[i + 1].isLowSurrogate())) continue;
      text.remove(i, 1);
      if (position > i) --position;
      --i;
    }
    return Acceptable;
  }
};

}  // namespace

void LimitTextUnits(QLineEdit& edit, int units) {
  edit.setMaxLength(units);
  edit.setValidator(new WholeCharacters(&edit));
}

void LimitTextUnits(QPlainTextEdit& edit, int units) {
  QTextDocument* document = edit.document();
  QObject::connect(document, &QTextDocument::contentsChange, &edit, [document, units](int position, int, int added) {
    // The last block's end counts as a character of the document, not of
    // its text; every other block's end is the text's line break.
    const int length = document->characterCount() - 1;
    const int excess = length - units;
    if (excess <= 0) return;
    // The end of what came in goes; when that is less than the excess (a
    // text set whole), the end of the text.
    int end = std::min(position + added, length);
    if (end - position < excess) end = length;
    int start = std::max(end - excess, 0);
    if (start > 0 && document->characterAt(start - 1).isHighSurrogate() &&
        document->characterAt(start).isLowSurrogate())
      --start;
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // An undo of the cut would bring the excess back, to be cut again as a
    // change of its own: the edit would never get back to the text before.
    // What was typed up to here stays, without its undo.
    document->clearUndoRedoStacks();
  });
}

}  // namespace ORV::UI
