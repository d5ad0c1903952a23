#include "core/base/number_entry.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "core/base/time_text.h"
#include "platform/os/text.h"

namespace ORV {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsMark(char c) { return c == '.' || c == ','; }

// A number's text taken apart: [-] digits [mark digits].
struct NumberParts {
  bool negative = false;
  std::string_view whole, fraction;
  bool mark = false;
};

// False when a character is not of a number's text (a sign anywhere but
// first, a second mark, a letter, a blank inside).
bool SplitNumber(std::string_view text, NumberParts& parts) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    parts.negative = true;
    ++i;
  }
  const std::size_t wholeStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  parts.whole = text.substr(wholeStart, i - wholeStart);
  if (i < text.size() && IsMark(text[i])) {
    parts.mark = true;
    ++i;
    const std::size_t fractionStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    parts.fraction = text.substr(fractionStart, i - fractionStart);
  }
  return i == text.size();
}

// The decimals that count: the fraction's digits up to its last one other than 0.
std::size_t SignificantDecimals(std::string_view fraction) {
  std::size_t n = fraction.size();
  while (n > 0 && fraction[n - 1] == '0') --n;
  return n;
}

bool TooManyDecimals(const NumberParts& parts, const NumberBox& box) {
  return box.decimals != NumberBox::kAnyDecimals &&
         SignificantDecimals(parts.fraction) > static_cast<std::size_t>(box.decimals);
}

bool InRange(double value, const NumberBox& box) {
  if (box.aboveMinimum ? !(value > box.minimum) : !(value >= box.minimum)) return false;
  return value <= box.maximum;
}

bool IsTimeCharacter(char c) { return IsDigit(c) || c == ':'; }

// "h:m:s", "m:s" or "s": one to three fields of digits, none empty; no blank
// inside (a trimmed text).
NumberReading ReadTime(std::string_view text, const NumberBox& box) {
  std::size_t colons = 0;
  char before = ':';  // no field may be empty: not the first, nor one after a ':'
  for (char c : text) {
    if (!IsTimeCharacter(c) || (c == ':' && before == ':')) return {NumberVerdict::NotANumber};
    colons += c == ':' ? 1 : 0;
    before = c;
  }
  std::int64_t seconds = 0;
  if (before == ':' || colons > 2 || !ParseTimeText(text, seconds)) return {NumberVerdict::NotANumber};
  const double value = static_cast<double>(seconds);
  return {InRange(value, box) ? NumberVerdict::Taken : NumberVerdict::OutOfRange, value};
}

}  // namespace

NumberBox NumberBox::Whole(double minimum, double maximum, std::string unit) {
  return Decimal(0, minimum, maximum, std::move(unit));
}

NumberBox NumberBox::Decimal(int decimals, double minimum, double maximum, std::string unit) {
  NumberBox box;
  box.decimals = decimals;
  box.minimum = minimum;
  box.maximum = maximum;
  box.unit = std::move(unit);
  return box;
}

NumberBox NumberBox::Seconds(double minimum) {
  NumberBox box;
  box.form = Form::Time;
  box.minimum = minimum;
  box.unit = std::string("s");
  return box;
}

NumberReading ReadNumberBox(std::string_view text, const NumberBox& box) {
  text = OS::Trim(text);
  if (text.empty()) return {NumberVerdict::Empty};
  if (box.form == NumberBox::Form::Time) return ReadTime(text, box);
  NumberParts parts;
  if (!SplitNumber(text, parts) || (parts.whole.empty() && parts.fraction.empty())) return {NumberVerdict::NotANumber};
  if (TooManyDecimals(parts, box)) return {NumberVerdict::TooManyDecimals};
  // Read in the "C" form whatever mark was typed.
  std::string plain(parts.whole.empty() ? "0" : parts.whole);
  if (!parts.fraction.empty()) {
    plain.push_back('.');
    plain.append(parts.fraction);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error == std::errc::result_out_of_range) {
    value = NumberBox::kNoBound;  // more digits than a double holds: outside every range
  } else if (error != std::errc() || end != plain.data() + plain.size()) {
    return {NumberVerdict::NotANumber};
  }
  if (parts.negative) value = -value;
  value += 0.0;  // no "-0"
  return {InRange(value, box) ? NumberVerdict::Taken : NumberVerdict::OutOfRange, value};
}

bool TypingFits(std::string_view text, const NumberBox& box) {
  // Blanks may lead and end the text, not stand inside a number or a time.
  text = OS::Trim(text);
  if (box.form == NumberBox::Form::Time) {
    // Fields may still be empty while the time is typed ("1:").
    std::size_t colons = 0;
    for (char c : text) {
      if (!IsTimeCharacter(c)) return false;
      colons += c == ':' ? 1 : 0;
    }
    return colons <= 2;
  }
  NumberParts parts;
  if (!SplitNumber(text, parts)) return false;
  if (parts.negative && !box.TakesNegative()) return false;
  return !TooManyDecimals(parts, box);
}

}  // namespace ORV
