// The number boxes' rule: "," and "." both mark the decimals in every
// locale, and a text is read whole as typed or refused, never by its leading
// digits.
#include "core/base/number_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace ORV {
namespace {

using V = NumberVerdict;

// A whole-number box accepting 0 to 250 inclusive.
const NumberBox kPressure = NumberBox::Whole(0, 250, "mmHg");            // the single pane's P1
// One decimal allowed, 20 to 45.
const NumberBox kTemperature = NumberBox::Decimal(1, 20, 45, "deg. C");  // the heater's target
// No limit on decimals, and the range goes below zero, so a minus sign is meaningful here.
const NumberBox kAnyDecimals = NumberBox::Decimal(NumberBox::kAnyDecimals, -10, 10);
// A time box; "0" is OutOfRange, so its least value is 1 second.
const NumberBox kSpan = NumberBox::Seconds(1);

struct Case {
  const char* what;
  const NumberBox* box;
  const char* text;
  NumberVerdict verdict;
  double value;  // Taken and OutOfRange
};

// Trailing zeros after the mark are not decimals: "60,0" is taken in a whole box, yet "1.500" is
// refused as 1.5 because '.' is never a group mark. "3,5" comes out as 3.5 and is out of range,
// proving the comma is read, and OutOfRange still reports that value. Time texts accept blanks
// only around the whole text, and every colon field must be present.
const Case kCases[] = {
    {"whole", &kPressure, "125", V::Taken, 125},
    {"blanks around", &kPressure, "  60 ", V::Taken, 60},
    {"a comma in a whole box", &kPressure, "12,5", V::TooManyDecimals, 0},
    {"a point in a whole box", &kPressure, "12.5", V::TooManyDecimals, 0},
    {"zeros after the mark", &kPressure, "60,0", V::Taken, 60},
    {"a mark with nothing after it", &kPressure, "60.", V::Taken, 60},
    {"a letter", &kPressure, "12a", V::NotANumber, 0},
    {"a letter first", &kPressure, "a", V::NotANumber, 0},
    {"nothing", &kPressure, "   ", V::Empty, 0},
    {"a sign alone", &kPressure, "-", V::NotANumber, 0},
    {"out of range", &kPressure, "251", V::OutOfRange, 251},
    {"negative", &kPressure, "-1", V::OutOfRange, -1},
    {"a plus sign", &kPressure, "+5", V::NotANumber, 0},
    {"a blank inside", &kPressure, "1 2", V::NotANumber, 0},
    {"a group mark", &kPressure, "1.500", V::TooManyDecimals, 0},
    {"decimal comma", &kTemperature, "36,5", V::Taken, 36.5},
    {"decimal point", &kTemperature, "36.5", V::Taken, 36.5},
    {"the comma read, not dropped", &kTemperature, "3,5", V::OutOfRange, 3.5},
    {"two decimals where one is kept", &kTemperature, "36,55", V::TooManyDecimals, 0},
    {"a trailing zero does not count", &kTemperature, "36,50", V::Taken, 36.5},
    {"two marks", &kTemperature, "1,5,", V::NotANumber, 0},
    {"a point and a comma", &kTemperature, "1.5,0", V::NotANumber, 0},
    {"a leading mark", &kAnyDecimals, ",5", V::Taken, 0.5},
    {"negative with a comma", &kAnyDecimals, "-1,25", V::Taken, -1.25},
    {"many decimals", &kAnyDecimals, "1,234567", V::Taken, 1.234567},
    {"a unit after", &kAnyDecimals, "5 mm", V::NotANumber, 0},
    {"an exponent", &kAnyDecimals, "1e3", V::NotANumber, 0},
    {"seconds", &kSpan, "45", V::Taken, 45},
    {"m:ss", &kSpan, "1:30", V::Taken, 90},
    {"h:mm:ss", &kSpan, "1:00:00", V::Taken, 3600},
    {"a decimal in a time", &kSpan, "12.5", V::NotANumber, 0},
    {"a comma in a time", &kSpan, "12,5", V::NotANumber, 0},
    {"a letter in a time", &kSpan, "1:2x", V::NotANumber, 0},
    {"too many colons", &kSpan, "1:2:3:4", V::NotANumber, 0},
    {"a blank inside a time", &kSpan, "1 30", V::NotANumber, 0},
    {"a blank after a colon", &kSpan, "1: 30", V::NotANumber, 0},
    {"blanks around a time", &kSpan, " 1:30 ", V::Taken, 90},
    {"a colon alone", &kSpan, ":", V::NotANumber, 0},
    {"nothing after a colon", &kSpan, "1:", V::NotANumber, 0},
    {"nothing before a colon", &kSpan, ":30", V::NotANumber, 0},
    {"an empty field", &kSpan, "1::5", V::NotANumber, 0},
    {"a time below the least", &kSpan, "0", V::OutOfRange, 0},
    {"no time", &kSpan, "", V::Empty, 0},
};

// Both locale tests share this one table, so passing both shows ReadNumberBox ignores the process
// locale. The value is compared only where the verdict carries one.
void ExpectTheTable() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + ": \"" + c.text + "\"");
    const NumberReading r = ReadNumberBox(c.text, *c.box);
    EXPECT_EQ(r.verdict, c.verdict);
    if (c.verdict == V::Taken || c.verdict == V::OutOfRange) {
      EXPECT_DOUBLE_EQ(r.value, c.value);
    }
  }
}

TEST(NumberEntry, ATextIsReadWholeAsTypedInTheCLocale) { ExpectTheTable(); }

TEST(NumberEntry, ATextIsReadTheSameUnderADecimalCommaLocale) {
  ORV::Test::CommaLocale comma;
  // Stopping when the comma locale cannot be set keeps this test from silently repeating the
  // C-locale run.
  ASSERT_TRUE(comma.active());
  ExpectTheTable();
}

// aboveMinimum makes only the lower bound exclusive: 0 is refused and 0.001 taken, while 1000
// stays inside and 1000.5 is out.
TEST(NumberEntry, AboveTheMinimumLeavesTheMinimumOut) {
  NumberBox microns = NumberBox::Decimal(NumberBox::kAnyDecimals, 0, 1000, "um");
  microns.aboveMinimum = true;
  EXPECT_EQ(ReadNumberBox("0", microns).verdict, V::OutOfRange);
  EXPECT_EQ(ReadNumberBox("0,001", microns).verdict, V::Taken);
  EXPECT_EQ(ReadNumberBox("1000", microns).verdict, V::Taken);
  EXPECT_EQ(ReadNumberBox("1000,5", microns).verdict, V::OutOfRange);
}

// TypingFits accepts unfinished input that could still become valid: empty text, a trailing mark,
// "1:" in a time box. It ignores the range ("300" fits the 0–250 box). A lone "-" fits only the
// box whose range goes below zero, and decimals beyond the box's count refuse at once.
TEST(NumberEntry, TypingFitsWhileMoreTypingCanStillMakeAValueOfTheBoxsForm) {
  const struct {
    const NumberBox* box;
    const char* text;
    bool fits;
  } cases[] = {
      {&kPressure, "", true},         {&kPressure, "12", true},      {&kPressure, "12,", true},
      {&kPressure, "12,0", true},     {&kPressure, "12,5", false},   {&kPressure, "12.5", false},
      {&kPressure, "12a", false},     {&kPressure, "-", false},      {&kPressure, "300", true},
      {&kTemperature, "36,", true},   {&kTemperature, "36,5", true}, {&kTemperature, "36,55", false},
      {&kTemperature, "3,5,", false}, {&kAnyDecimals, "-", true},    {&kAnyDecimals, "-,", true},
      {&kAnyDecimals, " 1,5 ", true}, {&kAnyDecimals, "1 5", false}, {&kSpan, "1:", true},
      {&kSpan, "1:30", true},         {&kSpan, "12.", false},        {&kSpan, "12,5", false},
      {&kSpan, "1:2:3:", false},      {&kSpan, "x", false},          {&kSpan, "1 3", false},
      {&kSpan, " 1:3 ", true},
  };
  // Only the comma locale is used here, to show the decimal point is still recognised while typing
  // under it.
  ORV::Test::CommaLocale comma;
  for (const auto& c : cases) EXPECT_EQ(TypingFits(c.text, *c.box), c.fits) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace ORV
