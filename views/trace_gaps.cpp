#include "views/trace_gaps.h"

#include <algorithm>
#include <cmath>

namespace ORV::Views {

std::optional<double> TraceGaps::GapBefore(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const double previous = newest_;
  const bool first = !any_;
  newest_ = x;
  any_ = true;
  const double span = x - previous;
  // Samples at one time (or out of order) have no spacing to learn from.
  if (first || !(span > 0.0)) return std::nullopt;
  // The median is looked for only where a span could be a gap at all, so a
  // trace of short spans costs one store per sample.
  const bool gap = span > kShortestGap && count_ > 0 && span > kGapSpacings * UsualSpacing();
  spacings_[next_] = span;
  if (++next_ == kRemembered) next_ = 0;
  if (count_ < kRemembered) ++count_;
  if (gap) return previous;
  return std::nullopt;
}

void TraceGaps::Clear() {
  any_ = false;
  count_ = 0;
  next_ = 0;
}

double TraceGaps::UsualSpacing() const {
  std::array<double, kRemembered> sorted = spacings_;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
  std::nth_element(sorted.begin(), middle, sorted.begin() + static_cast<std::ptrdiff_t>(count_));
  return *middle;
}

}  // namespace ORV::Views
