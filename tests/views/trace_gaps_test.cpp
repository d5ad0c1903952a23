// Where a trace has no measurement: a span much longer than the trace's usual
// spacing, learned from its own samples, is a gap; samples that are only
// irregular, a moment's delay of a fast trace and a change of pace are not.
#include "views/trace_gaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace ORV::Views {
namespace {

// The times of `count` samples `spacing` seconds apart after `from`.
std::vector<double> Even(double from, double spacing, int count) {
  std::vector<double> times;
  for (int i = 1; i <= count; ++i) times.push_back(from + spacing * i);
  return times;
}

std::vector<double> Then(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TraceGaps, ASpanMuchLongerThanTheUsualSpacingIsAGap) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<double> times;
    std::vector<std::size_t> gaps;  // indices of the samples after a gap
  } cases[] = {
      {"a camera's frames, then 13 s lost", Then(Even(0, 0.067, 60), Even(4.0 + 13.0, 0.067, 10)), {60}},
      {"irregular within a few periods", {0.0, 0.1, 0.35, 0.45, 0.85, 0.95, 1.2, 1.3, 1.7, 1.8, 1.9, 2.3}, {}},
      {"a 1 s instrument with a span of 4 s, and one of 9 s",
       Then(Then(Even(0, 1.0, 10), Even(13.0, 1.0, 10)), Even(31.0, 1.0, 5)),
       {20}},
      {"a fast trace's delay of a second is no gap", Then(Even(0, 0.01, 100), Even(2.0, 0.01, 100)), {}},
      {"the first span has nothing to be measured against", {0.0, 20.0, 20.1, 20.2}, {}},
      {"samples at one time, and a time that is not a number, are passed over",
       {0.0, 0.1, 0.1, 0.1, nan, 0.2, 0.3, 10.0},
       {7}},
      // The pace changes from 0.1 s to 2 s: the first spans of the new pace
      // are gaps until they are the usual ones.
      {"a change of pace is followed", Then(Even(0, 0.1, 20), Even(2.0, 2.0, 12)), {20, 21, 22, 23, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TraceGaps gaps;
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      if (const std::optional<double> end = gaps.GapBefore(c.times[i])) {
        found.push_back(i);
        EXPECT_DOUBLE_EQ(*end, c.times[i - 1]) << "the line before the gap ends at the sample before it";
      }
    }
    EXPECT_EQ(found, c.gaps);
  }
}

TEST(TraceGaps, ClearForgetsTheTrace) {
  TraceGaps gaps;
  for (double t : Even(0, 0.1, 10)) gaps.GapBefore(t);
  EXPECT_TRUE(gaps.GapBefore(20.0));
  gaps.Clear();
  // Plotted anew, its first span is measured against nothing.
  EXPECT_FALSE(gaps.GapBefore(100.0));
  EXPECT_FALSE(gaps.GapBefore(120.0));
}

}  // namespace
}  // namespace ORV::Views
