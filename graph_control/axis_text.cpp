#include "graph_control/axis_text.h"

#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace ORV::Graph {

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// printf in the "C" locale, whatever the thread's locale is.
std::string CFormat(const char* format, ...) {
  const locale_t previous = uselocale(CLocale());
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  uselocale(previous);
  if (n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

// v truncated toward zero and held inside the 64-bit range.
std::int64_t Truncated(double v) {
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return INT64_MAX;
  if (v < -kLimit) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// v in hundredths, to the nearest, held inside the 64-bit range (0 for
// NaN).
std::int64_t Hundredths(double v) { return Truncated(std::round(v * 100)); }

// How a format prints a number.
enum class NumberFormat {
  kNone,      // not literal text with exactly one conversion of a double
  kOwn,       // the conversion says its precision, or takes printf's
  kFromStep,  // its precision is "*": the decimals of the axis' step
};

NumberFormat FormatKind(const std::string& format) {
  int conversions = 0;
  bool fromStep = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    auto digits = [&] {
      std::size_t start = i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
      return i - start <= 2;
    };
    if (!digits()) return NumberFormat::kNone;
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        ++i;
        fromStep = true;
      } else if (!digits()) {
        return NumberFormat::kNone;
      }
    }
    if (i < format.size() && format[i] == 'l') ++i;
    if (i >= format.size() || std::string_view("eEfFgGaA").find(format[i]) == std::string_view::npos)
      return NumberFormat::kNone;
    ++conversions;
  }
  if (conversions != 1) return NumberFormat::kNone;
  return fromStep ? NumberFormat::kFromStep : NumberFormat::kOwn;
}

// True when x, in units of 10^-decimals, lies within `tolerance` units of a
// whole number.
bool WholeIn(double x, int decimals, double tolerance) {
  const double units = x * std::pow(10.0, decimals);
  return std::abs(units - std::round(units)) <= tolerance;
}

// v as it reads with `decimals`: one that rounds to zero is 0 (the ticks'
// arithmetic leaves -2.8e-17 where it meant 0, which would read "-0.0").
double Snapped(double v, int decimals) { return std::abs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v; }

// A time of t seconds, to the nearest unit of its `decimals` (two or more),
// as TimeText writes it.
std::string ClockText(double t, int decimals) {
  if (!std::isfinite(t)) return {};
  // Counted in those units, to the nearest: a time a unit short of its
  // value by the arithmetic that made it reads as that value.
  std::int64_t perSecond = 1;
  for (int i = 0; i < decimals; ++i) perSecond *= 10;
  const std::int64_t units = Truncated(std::round(t * static_cast<double>(perSecond)));
  const std::int64_t whole = units / perSecond;
  const std::int64_t hours = whole / 3600;
  const std::int64_t minutes = whole % 3600 / 60;
  const double seconds = static_cast<double>(units % (60 * perSecond)) / static_cast<double>(perSecond);
  const int width = decimals + 3;
  if (hours >= 1)
    return CFormat("%lld:%02lld:%0*.*f", static_cast<long long>(hours), static_cast<long long>(minutes), width,
                   decimals, seconds);
  if (minutes > 0) return CFormat("%02lld:%0*.*f", static_cast<long long>(minutes), width, decimals, seconds);
  return CFormat("%0*.*f", width, decimals, seconds);
}

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

std::string TimeText(double t) { return ClockText(t, 2); }

int LabelDecimals(double v, double step) {
  if (!(step > 0) || !std::isfinite(step)) return 0;
  // The ticks' arithmetic leaves its traces in the last bits: a step of
  // 0.1 may come out as 0.09999999999999999, a tick at 1.2 as
  // 1.2000000000000002. Both count as what they were meant to be.
  constexpr double kSlack = 1e-6;
  int decimals = 0;
  while (decimals < kMaxLabelDecimals && std::pow(10.0, -decimals) > step * (1 + kSlack)) ++decimals;
  if (decimals < kMaxLabelDecimals && !WholeIn(step, decimals, kSlack * step * std::pow(10.0, decimals))) ++decimals;
  if (!std::isfinite(v)) return decimals;
  for (int more = 0; more <= 2 && decimals + more <= kMaxLabelDecimals; ++more)
    if (WholeIn(v, decimals + more, kSlack * step * std::pow(10.0, decimals + more))) return decimals + more;
  return decimals;
}

std::string XLabelText(double v, double division, bool xTime, const std::string& format) {
  if (!xTime) return FormatNumber(format, v, division);
  // The decimals of the step, and at least those the tick's own time needs
  // to the hundredth: a live axis's ticks lie between the step's points
  // (12.347 s reads 12.35, never 12).
  const std::int64_t hundredths = std::isfinite(v) ? Hundredths(v) : 0;
  const int own = hundredths % 10 != 0 ? 2 : hundredths % 100 != 0 ? 1 : 0;
  const int decimals = std::max(LabelDecimals(v, division), own);
  // From a minute on the time text, with its hundredths or the finer
  // decimals of a step below a hundredth.
  if (!std::isfinite(v) || Hundredths(v) >= 6000) return ClockText(v, std::max(decimals, 2));
  // Below a minute the tick's own time, with the decimals of the rule.
  return CFormat("%.*f", decimals, Snapped(v, decimals));
}

std::string YLabelText(double v, double step, bool yTime, const std::string& format) {
  return yTime ? FormatDate(v, format) : FormatNumber(format, v, step);
}

std::string FormatNumber(const std::string& format, double v, double step) {
  switch (FormatKind(format)) {
    case NumberFormat::kOwn:
      return CFormat(format.c_str(), v);
    case NumberFormat::kFromStep: {
      const int decimals = LabelDecimals(v, step);
      return CFormat(format.c_str(), decimals, Snapped(v, decimals));
    }
    case NumberFormat::kNone:
      break;
  }
  return CFormat("%g", v);
}

std::string FormatDate(double date, const std::string& format) {
  // The years 100 to 9999, as automation dates allow.
  if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) return "Invalid DateTime";
  // The whole part counts days (toward zero); the fraction is the time of
  // day on either side of the epoch.
  auto days = static_cast<std::int64_t>(std::trunc(date));
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(date - static_cast<double>(days)) * 86400.0));
  if (seconds >= 86400) {
    seconds -= 86400;
    days += date < 0 ? -1 : 1;
  }
  const std::int64_t unixDays = days - 25569;
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(unixDays, y, m, d);
  std::tm tm{};
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m - 1);
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(seconds / 3600);
  tm.tm_min = static_cast<int>(seconds % 3600 / 60);
  tm.tm_sec = static_cast<int>(seconds % 60);
  tm.tm_wday = static_cast<int>(((unixDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  tm.tm_yday = static_cast<int>(unixDays - DaysFromCivil(y, 1, 1));
  char buf[256];
  const std::size_t n = strftime_l(buf, sizeof buf, format.c_str(), &tm, CLocale());
  return std::string(buf, n);
}

}  // namespace ORV::Graph
