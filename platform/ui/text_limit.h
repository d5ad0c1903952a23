#pragma once
// Edits that take no more text than a file holds. The program's files count
// a text's length in UTF-16 units, as Qt does, so a limit is given in those:
// what the user types or pastes beyond it is not taken (the end of what came
// in goes, never text that was there before), and a character of two units
// is never cut in two. GUI thread.
class QLineEdit;
class QPlainTextEdit;

namespace ORV::UI {

void LimitTextUnits(QLineEdit& edit, int units);
void LimitTextUnits(QPlainTextEdit& edit, int units);

}  // namespace ORV::UI
