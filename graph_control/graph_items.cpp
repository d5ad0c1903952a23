/*
 * Keeps each trace's points together with a two-level summary of their Y extent: blocks of 64
 * points and runs of 16 blocks. Append folds each Y into the current block and run, opening new
 * ones at each boundary. SetY recomputes the touched block and its run through Summarise, while
 * SetX only updates the sorted-by-X flag. YExtent walks points, blocks and runs to cover a long
 * range in few steps, and RangeOf binary-searches by X while that flag holds.
 */
#include "graph_control/graph_items.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ORV::Graph {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}  // namespace

void GraphElement::YBlock::Add(double y) {
  if (std::isfinite(y)) {
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  } else {
    // A non-finite Y leaves lo and hi untouched but marks the block, so YExtent gives up rather
    // than trusting its bounds.
    gap = true;
  }
}

void GraphElement::YBlock::Add(const YBlock& b) {
  lo = std::min(lo, b.lo);
  hi = std::max(hi, b.hi);
  gap = gap || b.gap;
}

void GraphElement::Append(double x, double y) {
  // NaN X also breaks the order: comparisons with it are false.
  if (!points_.empty() && !(x >= points_.back().X)) sortedX_ = false;
  // The comparison above needs a previous point, so a NaN first point is caught here.
  if (points_.empty() && std::isnan(x)) sortedX_ = false;
  points_.push_back({x, y});
  const std::size_t at = points_.size() - 1;
  // Point 64 opens block 1, and point 1024 opens both run 1 and block 16.
  if (at % kBlock == 0) blocks_.push_back({kInfinity, -kInfinity, false});
  if (at % kRun == 0) runs_.push_back({kInfinity, -kInfinity, false});
  blocks_.back().Add(y);
  runs_.back().Add(y);
  // A NaN coordinate never changes the bounds, since every comparison with it is false.
  if (x < MinX) MinX = x;
  if (x > MaxX) MaxX = x;
  if (y < MinY) MinY = y;
  if (y > MaxY) MaxY = y;
  HasData = true;
}

void GraphElement::ReuseStorageOf(GraphElement& old) {
  // An element that already has points keeps its own storage; old is left with empty arrays and no
  // memory, and the moved arrays keep their capacity after clear.
  if (!points_.empty()) return;
  points_ = std::move(old.points_);
  blocks_ = std::move(old.blocks_);
  runs_ = std::move(old.runs_);
  points_.clear();
  blocks_.clear();
  runs_.clear();
}

void GraphElement::SetX(std::size_t index, double x) {
  points_[index].X = x;
  // Compares only with the two neighbours and can only clear sortedX_; moving a point back into
  // order never restores it.
  if (std::isnan(x) || (index > 0 && x < points_[index - 1].X) ||
      (index + 1 < points_.size() && x > points_[index + 1].X))
    sortedX_ = false;
}

void GraphElement::Summarise(std::size_t block) {
  YBlock b{kInfinity, -kInfinity, false};
  // Block 17's points are 1088 to 1151, and its run is run 1, which covers blocks 16 to 31.
  for (std::size_t i = block * kBlock, last = std::min(points_.size(), i + kBlock); i < last; ++i) b.Add(points_[i].Y);
  blocks_[block] = b;
  constexpr std::size_t kBlocksPerRun = kRun / kBlock;
  const std::size_t run = block / kBlocksPerRun;
  YBlock r{kInfinity, -kInfinity, false};
  for (std::size_t k = run * kBlocksPerRun, last = std::min(blocks_.size(), k + kBlocksPerRun); k < last; ++k)
    r.Add(blocks_[k]);
  runs_[run] = r;
}

bool GraphElement::YExtent(std::size_t first, std::size_t last, double& lo, double& hi) const {
  lo = std::numeric_limits<double>::infinity();
  hi = -lo;
  auto point = [&](std::size_t i) {
    const double y = points_[i].Y;
    if (!std::isfinite(y)) return false;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
    return true;
  };
  auto summary = [&](const YBlock& b) {
    if (b.gap) return false;
    lo = std::min(lo, b.lo);
    hi = std::max(hi, b.hi);
    return true;
  };
  // Points up to a block's start, blocks up to a run's start, whole runs,
  // then the blocks and points after the last whole run.
  std::size_t i = first;
  // For first 10 and last 2100, this visits points 10 to 63, blocks 1 to 15, run 1, then points
  // 2048 to 2099, since no whole block remains.
  for (; i < last && i % kBlock != 0; ++i)
    if (!point(i)) return false;
  for (; i + kBlock <= last && i % kRun != 0; i += kBlock)
    if (!summary(blocks_[i / kBlock])) return false;
  for (; i + kRun <= last; i += kRun)
    if (!summary(runs_[i / kRun])) return false;
  for (; i + kBlock <= last; i += kBlock)
    if (!summary(blocks_[i / kBlock])) return false;
  for (; i < last; ++i)
    if (!point(i)) return false;
  return true;
}

std::size_t GraphElement::LowerBound(double lo, std::size_t from) const {
  const std::span<const ElementPoint> points = points_.View();
  from = std::min(from, points.size());
  return static_cast<std::size_t>(std::partition_point(points.begin() + static_cast<std::ptrdiff_t>(from), points.end(),
                                                       [lo](const ElementPoint& p) { return p.X < lo; }) -
                                  points.begin());
}

std::pair<std::size_t, std::size_t> GraphElement::RangeOf(double lo, double hi) const {
  if (!sortedX_) return {0, points_.size()};
  const std::span<const ElementPoint> points = points_.View();
  const std::size_t first = LowerBound(lo);
  // Searching from first with X <= hi yields an empty range when hi is below lo.
  const auto last = std::partition_point(points.begin() + static_cast<std::ptrdiff_t>(first), points.end(),
                                         [hi](const ElementPoint& p) { return p.X <= hi; });
  return {first, static_cast<std::size_t>(last - points.begin())};
}

std::int64_t MillisecondsOf(double x) {
  const double ms = std::trunc(x * 1000.0);
  // NaN gives 0; infinities reach the saturating comparisons below.
  if (std::isnan(ms)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (ms >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (ms < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

}  // namespace ORV::Graph
