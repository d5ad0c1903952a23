#pragma once
// Where a trace has no measurement. A trace view draws its trace as a line
// from sample to sample; across a span in which nothing was stored (a camera
// or an instrument that was lost, frames of a zone that were not measured)
// that line would look like data. A span much longer than the trace's usual
// spacing is such a span, and the view plots a gap there.
//
// The usual spacing is learned from the trace's own samples, so it is the
// same live and when a stored experiment is replotted: the median of its
// last spacings, which samples irregular within a few periods and a single
// long span do not move, while a trace whose pace changes (the sampling took
// another period) is followed within a few samples.
//
// No Qt; the user-interface thread of the view that plots the trace.
#include <array>
#include <cstddef>
#include <optional>

namespace ORV::Views {

class TraceGaps {
 public:
  // A span is a gap when it is longer than kGapSpacings usual spacings and
  // than kShortestGap seconds: a moment's delay of a fast trace on a busy
  // machine is no gap.
  static constexpr double kGapSpacings = 5.0;
  static constexpr double kShortestGap = 1.5;
  // The usual spacing is the median of this many last spacings.
  static constexpr std::size_t kRemembered = 9;

  // Takes the next sample's time (seconds, in the order plotted). When the
  // span since the sample before it is a gap, returns that sample's time
  // (where the line before the gap ends); else nothing. A time that is not
  // finite is passed over.
  std::optional<double> GapBefore(double x);
  // Forgets the trace: it is plotted anew.
  void Clear();

 private:
  double UsualSpacing() const;

  bool any_ = false;   // a sample was taken
  double newest_ = 0;  // the newest sample's time
  std::array<double, kRemembered> spacings_{};
  std::size_t count_ = 0;  // spacings remembered, up to kRemembered
  std::size_t next_ = 0;   // the slot the next spacing goes to
};

}  // namespace ORV::Views
