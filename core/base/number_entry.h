#pragma once
// The one rule of every box the user types a number into: what the box
// takes, and what a text typed there is.
//
//   - "," and "." both mark the decimals, whatever the locale: the text is
//     read as typed, never through the user's locale;
//   - a box takes whole numbers, or numbers with so many decimals at most
//     (those its instrument or file keeps; zeros after the last digit do
//     not count), within a range; or a time of whole seconds ("s", "m:ss"
//     or "h:mm:ss");
//   - nothing typed is dropped or changed: a text that is no value the box
//     takes is refused whole, and the user is told what the box takes.
//
// platform/ui/number_entry.h words it for the user and watches the typing;
// each box reads its text here when it is entered.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace ORV {

struct NumberBox {
  enum class Form { Number, Time };
  static constexpr int kAnyDecimals = -1;
  static constexpr double kNoBound = std::numeric_limits<double>::infinity();

  Form form = Form::Number;
  // Number: 0 for whole numbers only, n for n decimals at most, or
  // kAnyDecimals. A time is whole seconds.
  int decimals = 0;
  // The range, bounds included (an infinite bound is none).
  double minimum = -kNoBound;
  double maximum = kNoBound;
  // The minimum itself is not taken: the box takes values above it.
  bool aboveMinimum = false;
  // The unit the range is in ("mmHg"), for the user; empty for none.
  std::string unit;

  static NumberBox Whole(double minimum, double maximum, std::string unit = {});
  static NumberBox Decimal(int decimals, double minimum, double maximum, std::string unit = {});
  // A time of whole seconds, `minimum` seconds or more.
  static NumberBox Seconds(double minimum);

  bool TakesNegative() const { return form == Form::Number && minimum < 0.0; }
};

enum class NumberVerdict {
  Taken,            // a value the box takes
  Empty,            // nothing but blanks
  NotANumber,       // a character no value of the box's form has (a letter, a second mark)
  TooManyDecimals,  // more decimals than the box keeps (a fraction in a box of whole numbers)
  OutOfRange,       // a number of the box's form outside its range
};

struct NumberReading {
  NumberVerdict verdict = NumberVerdict::Empty;
  // Taken and OutOfRange: the value typed (a time in seconds).
  double value = 0.0;
  bool Taken() const { return verdict == NumberVerdict::Taken; }
};

// Reads the text of a box as it was typed; blanks around it are allowed.
NumberReading ReadNumberBox(std::string_view text, const NumberBox& box);

// While the text is typed: true when more typing at its end can still make
// it a value of the box's form ("", "-" where negatives are taken, "12,"),
// the range aside; false once it cannot ("12a", "1,5," or a fraction where
// whole numbers are taken).
bool TypingFits(std::string_view text, const NumberBox& box);

}  // namespace ORV
