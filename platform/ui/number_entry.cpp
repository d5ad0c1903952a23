/*
 * Describes what a number box takes and warns while the user types. NumberBoxTakes builds the
 * sentence from the box's form, bounds, unit and decimals, and NumberTip and NumberRefusal wrap
 * that sentence for a balloon tip or a message box. WatchNumberTyping attaches a named
 * NumberTyping child to a QLineEdit. Each edit the user makes is checked with TypingFits, and text
 * that does not fit raises an error balloon. The watch is found again by its object name, so a new
 * watch replaces the old one and WatchedNumberBox reads back its box.
 */
#include "platform/ui/number_entry.h"

#include <QLineEdit>
#include <QObject>
#include <cmath>

#include "platform/os/number_text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/string_table.h"

namespace ORV::UI {

namespace {

constexpr const char* kWatchName = "orvNumberTyping";

// A bound as the user writes it: "20", "0.5", "-2147483648".
std::string Bound(double value) {
  // Whole values below 1e15 print as integers, so 20.0 gives "20"; fractional or larger values
  // such as 0.5 use the shortest form.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return OS::FormatInt(static_cast<long long>(value));
  return OS::FormatShortest(value);
}

std::string WithUnit(double value, const std::string& unit) {
  return unit.empty() ? Bound(value) : Bound(value) + " " + unit;
}

std::string RangeText(const NumberBox& box) {
  // An infinite bound means the box has no limit on that side.
  const bool low = std::isfinite(box.minimum), high = std::isfinite(box.maximum);
  if (low && high) {
    // The unit follows only the upper bound: minimum 1, maximum 20 and unit "s" give "1" and "20
    // s".
    return LoadFormatted(box.aboveMinimum ? kNumberAboveUpToString : kNumberFromToString,
                         {Bound(box.minimum), WithUnit(box.maximum, box.unit)});
  }
  if (low) return LoadFormatted(kNumberAtLeastString, {WithUnit(box.minimum, box.unit)});
  if (high) return LoadFormatted(kNumberAtMostString, {WithUnit(box.maximum, box.unit)});
  // With neither bound, the text is empty and NumberBoxTakes adds no range.
  return {};
}

// The watch on one edit: a child of the edit, found by its name.
class NumberTyping final : public QObject {
 public:
  NumberTyping(QLineEdit& edit, NumberBox box) : QObject(&edit), box_(std::move(box)) {
    setObjectName(QString::fromLatin1(kWatchName));
    // Only what the user does: a text the program sets is not watched.
    QObject::connect(&edit, &QLineEdit::textEdited, this, [this, &edit](const QString& text) {
      const std::string typed = text.toStdString();
      // Text that fits the box brings no tip.
      if (TypingFits(typed, box_)) return;
      ShowBalloonTip(&edit, NumberRefusalCaption(), QString::fromStdString(NumberTip(box_, typed)), BalloonIcon::Error);
    });
  }
  const NumberBox& Box() const { return box_; }

 private:
  NumberBox box_;
};

NumberTyping* WatchOf(const QLineEdit& edit) {
  return edit.findChild<NumberTyping*>(QString::fromLatin1(kWatchName), Qt::FindDirectChildrenOnly);
}

}  // namespace

std::string NumberBoxTakes(const NumberBox& box) {
  if (box.form == NumberBox::Form::Time) {
    // The Time form ignores decimals and the maximum, and mentions the minimum only when it is
    // positive.
    if (std::isfinite(box.minimum) && box.minimum > 0)
      return LoadFormatted(kNumberTimeAtLeastString, {Bound(box.minimum)});
    return LoadString(kNumberTimeString);
  }
  std::string text = LoadString(box.decimals == 0 ? kNumberWholeString : kNumberDecimalString);
  if (const std::string range = RangeText(box); !range.empty()) text += " " + range;
  // Zero decimals add nothing after the range; kAnyDecimals has its own wording.
  if (box.decimals == 1) {
    text += ", " + LoadString(kNumberOneDecimalString);
  } else if (box.decimals > 1) {
    text += ", " + LoadFormatted(kNumberDecimalsString, {OS::FormatInt(box.decimals)});
  } else if (box.decimals == NumberBox::kAnyDecimals) {
    text += ", " + LoadString(kNumberAnyDecimalsString);
  }
  return text;
}

std::string NumberRefusal(std::string_view name, const NumberBox& box, std::string_view typed) {
  return LoadFormatted(kNumberNamedBoxTakesString, {name, NumberBoxTakes(box), typed});
}

std::string NumberTip(const NumberBox& box, std::string_view typed) {
  return LoadFormatted(kNumberBoxTakesString, {NumberBoxTakes(box), typed});
}

QString NumberRefusalCaption() { return LoadQString(kNumberNotTakenString); }

void ShowNumberRefusal(QWidget* owner, std::string_view name, const NumberBox& box, const QString& typed) {
  MessageBox(owner, QString::fromStdString(NumberRefusal(name, box, typed.toStdString())), NumberRefusalCaption(),
             MB_OK | MB_ICONERROR);
}

void WatchNumberTyping(QLineEdit& edit, const NumberBox& box) {
  // Deleting the old watch drops its textEdited handler, so watching again swaps the box instead
  // of adding a second source of tips.
  delete WatchOf(edit);
  new NumberTyping(edit, box);
}

const NumberBox* WatchedNumberBox(const QLineEdit& edit) {
  const NumberTyping* watch = WatchOf(edit);
  // The pointer lives as long as the watch, which ends when the edit is destroyed or watched
  // again.
  return watch != nullptr ? &watch->Box() : nullptr;
}

}  // namespace ORV::UI
