#pragma once
// The texts of the graph's axis labels. Numbers always use "." as the
// decimal point, whatever the user's locale. No Qt here.
#include <string>

namespace ORV::Graph {

// A time of t seconds, to the nearest hundredth, as "h:mm:ss.ss" from one
// hour on, "mm:ss.ss" from one minute on, else "ss.ss" (empty for a time
// that is not finite).
std::string TimeText(double t);

// The decimals of the label of a tick at v on an axis whose ticks lie
// `step` apart: the one rule of the axes' numbers. Enough for the step and
// no more: the fewest at which neighbouring ticks differ (a step of 0.08
// takes two, of 2 none), one more where the step does not read whole in them
// (0.25 and 33.3 read as such); and where v itself reads whole in up to two
// more (a zoomed axis whose ticks lie between whole seconds, 0.5 or 0.25 on
// a step of 1), those. At most kMaxLabelDecimals; none for a step that is
// not a positive number.
inline constexpr int kMaxLabelDecimals = 12;
int LabelDecimals(double v, double step);

// The label of the X value v on an axis whose ticks lie `division` apart.
// With time labels: below a minute the seconds with the decimals of
// LabelDecimals ("2", "2.5", "2.25"; "2.0" where a division is 0.5 s);
// from a minute on the time text, with more decimals than its hundredths
// where LabelDecimals asks for them ("01:00.004" 4 ms apart). Without: v
// printed with the user's format.
std::string XLabelText(double v, double division, bool xTime, const std::string& format);

// The label of the Y value v on an axis whose ticks lie `step` apart: with
// time labels v is a date (days since 30 December 1899) printed with the
// user's date format; without, v printed with the user's number format.
std::string YLabelText(double v, double step, bool yTime, const std::string& format);

// v printed with a user's printf format. The format must hold exactly one
// floating-point conversion (flags "-+ #0", width and precision below 100,
// an optional "l", one of "eEfFgGaA") besides literal text and "%%"; any
// other format prints with "%g". A precision of "*" is the decimals of
// LabelDecimals(v, step) (kStepDecimalsFormat, "%.*f um"), with a v that
// rounds to zero at them printed as 0, not -0.
std::string FormatNumber(const std::string& format, double v, double step);

// A date (days since 30 December 1899, the fraction the time of day) printed
// with strftime's conversions; "Invalid DateTime" outside the years 100 to
// 9999 or for a value that is not finite.
std::string FormatDate(double date, const std::string& format);

}  // namespace ORV::Graph
