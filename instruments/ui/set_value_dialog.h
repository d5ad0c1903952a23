#pragma once
// Asks the user for one number (a chamber's target temperature, a measured
// length) of the box `box` (core/base/number_entry.h): the edit keeps
// every character typed, "," and "." both mark the decimals, and a balloon
// tip says what the box takes as soon as the text cannot become such a
// value; while the text is a number outside the range (or nothing), the
// same tip says it, with the box's range. The warnings never
// block: the caller gets whatever the edit held, reads it with Reading()
// and refuses, with a message, what the box does not take.
//
// The caller fills the public fields, runs DoModal and, on IDOK, reads
// resultText. Enter ends the dialog with IDOK, Escape with IDCANCEL; a close
// request from the window manager copies the text and cancels.
#include <QString>

#include "core/base/number_entry.h"
#include "platform/ui/dialog.h"

class QLabel;
class QLineEdit;

class CSetValueDialog : public ORV::UI::Dialog {
 public:
  static constexpr int kLabelId = 1010;
  static constexpr int kEditId = 1002;

  explicit CSetValueDialog(QWidget* owner);

  QWidget* const ownerWindow;
  QString labelText;
  QString initialText;
  // The edit's text at the last close request (Enter or a window close).
  QString resultText;
  // What the edit takes: a number with one decimal at most, unbounded, unless
  // the caller says otherwise.
  ORV::NumberBox box = ORV::NumberBox::Decimal(1, -ORV::NumberBox::kNoBound, ORV::NumberBox::kNoBound);

  // resultText read by the box's rule.
  ORV::NumberReading Reading() const { return ORV::ReadNumberBox(resultText.toStdString(), box); }

  QLineEdit* Edit() const { return edit_; }
  QLabel* Label() const { return label_; }

 protected:
  bool OnInitDialog() override;
  bool PreTranslateKey(QWidget* target, QKeyEvent* key) override;
  void OnClose() override;

 private:
  void OnEditChanged();

  QLabel* label_;
  QLineEdit* edit_;
  // Last, so that the window closes before the members above go.
  ORV::UI::MessageWindowCloser closer_{*this};
};
