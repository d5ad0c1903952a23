#include "analysis_control/zone_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace ORV {

bool GreyImageView::IsValid() const {
  if (width < 0 || height < 0) return false;
  if (width == 0 || height == 0) return true;
  return data != nullptr && stride >= width;
}

namespace {

// Each column's darkness, 255 less the mean of its sum over `rows` rows.
template <typename Sum>
void DarknessOfSums(const Sum* sums, int columns, std::uint32_t rows, std::uint8_t* darkness) {
  // Each column's mean, its integer part taken by a product with the
  // reciprocal of the count, which the processor works out several at a
  // time (an integer division it does one by one, and even a division in
  // floating point takes several times as long): the same quotient, as a
  // sum of `rows` pixels is at most 255 x rows, so where the mean is not
  // whole it lies at least 1 / rows from the nearest whole numbers, and the
  // product lies within a few rounding steps of the exact quotient (up to
  // about 3e-5 for a mean up to 255 in floats, 1e-13 in doubles): lifted by
  // less than 1 / rows but more than those steps, its integer part is the
  // quotient's. Floats, twice as many at a time, do for up to 257 rows (a
  // lift of 1e-3, below 1 / 257), doubles beyond. (The sums go through int,
  // which converts in whole vectors; a picture too tall for that divides as
  // integers.)
  if (rows <= 257) {
    const float reciprocal = 1.0f / static_cast<float>(rows), lift = 1e-3f;
    for (int c = 0; c < columns; ++c)
      darkness[c] = static_cast<std::uint8_t>(
          255 - static_cast<int>(static_cast<float>(static_cast<int>(sums[c])) * reciprocal + lift));
  } else if (rows <= static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 255)) {
    const double reciprocal = 1.0 / rows, lift = 1e-9;
    for (int c = 0; c < columns; ++c)
      darkness[c] = static_cast<std::uint8_t>(
          255 - static_cast<int>(static_cast<double>(static_cast<int>(sums[c])) * reciprocal + lift));
  } else {
    for (int c = 0; c < columns; ++c) darkness[c] = static_cast<std::uint8_t>(255 - sums[c] / rows);
  }
}

// The profile and its spread from the columns' sums over `rows` rows.
template <typename Sum>
ColumnProfile ProfileOfSums(const Sum* sums, int columns, std::uint32_t rows) {
  ColumnProfile result;
  result.profile.resize(static_cast<std::size_t>(columns));
  const std::uint8_t* profile = result.profile.data();
  DarknessOfSums(sums, columns, rows, result.profile.data());
  // The mean and the variance are integer quotients; the sums are kept in
  // 64 bits so that no crop width can overflow them. The squares about the
  // mean are added up as sum(p^2) - 2 mean sum(p) + n mean^2, the same
  // whole number, from sums that take whole vectors of columns at a time.
  std::int64_t total = 0, totalSquares = 0;
  for (int c = 0; c < columns; ++c) {
    const std::uint32_t p = profile[c];
    total += p;
    totalSquares += p * p;
  }
  const std::int64_t mean = total / columns;
  const std::int64_t squares = totalSquares - 2 * mean * total + columns * mean * mean;
  const std::int64_t variance = squares / (columns - 1);
  result.sd = static_cast<int>(std::sqrt(static_cast<double>(variance)));
  return result;
}

// How far MeasureUprightColumns shifts row y of `height` rows for a slant
// of `slope` pixels per row, in a picture `columns` wide: the shift rounded
// half away from zero (as std::round does: the whole part, then one
// further out where the part cut off, which a double holds exactly, is a
// half or more; done here, as std::round is a call for every row), held
// within the width.
int RowShift(double slope, int y, int height, int columns) {
  const double middle = 0.5 * (height - 1);
  const double shift = slope * (y - middle);
  if (shift >= columns) return columns;
  if (shift <= -columns) return -columns;
  const int whole = static_cast<int>(shift);
  const double cut = shift - whole;
  return whole + (cut >= 0.5 ? 1 : 0) - (cut <= -0.5 ? 1 : 0);
}

// Calls `run(first, end, offset)` for each run of consecutive rows of
// `height` (rows first to end - 1) that RowShift shifts alike for a slant of
// `slope` in a picture `columns` wide, in order. RowShift's shifts go one
// way as the rows go, so a run ends where the slant crosses the next half
// pixel; that row is worked out and then checked, with the rows next to it,
// against RowShift itself: a few calls for each run rather than one for
// each row, and the same runs.
template <typename Run>
void ForEachShiftRun(double slope, int height, int columns, Run run) {
  const double middle = 0.5 * (height - 1);
  for (int first = 0; first < height;) {
    const int offset = RowShift(slope, first, height, columns);
    int end = height;
    // (No further run where there is no slant, or where the shift is held
    // at the side it goes towards.)
    const bool last = slope == 0.0 || (slope > 0.0 && offset >= columns) || (slope < 0.0 && offset <= -columns);
    if (!last) {
      const double edge = middle + (offset + (slope > 0.0 ? 0.5 : -0.5)) / slope;
      if (!(edge < height)) {
        end = height;
      } else if (edge <= first + 1) {
        end = first + 1;
      } else {
        end = static_cast<int>(std::ceil(edge));
      }
      while (end > first + 1 && RowShift(slope, end - 1, height, columns) != offset) --end;
      while (end < height && RowShift(slope, end, height, columns) == offset) ++end;
    }
    run(first, end, offset);
    first = end;
  }
}

// Adds to columns [from, to) of `sums` the pixels of a row (or the sums of
// rows) `row`, shifted by `offset`: column c takes c + offset, the row's end
// pixels beyond its sides.
template <typename Row>
void AddShifted(std::uint32_t* sums, int columns, int from, int to, int offset, Row row) {
  const int inFrom = std::clamp(-offset, from, to), inTo = std::clamp(columns - offset, inFrom, to);
  for (int c = from; c < inFrom; ++c) sums[c] += row(0);
  for (int c = inFrom; c < inTo; ++c) sums[c] += row(c + offset);
  for (int c = inTo; c < to; ++c) sums[c] += row(columns - 1);
}

// Adds to columns [from, to) of `sums` the sums of a run of rows (the
// running sums after it, `after`, less those before it, `before`, of
// `columns` columns), shifted by `offset` as AddShifted shifts a row, in
// the sums' width. (A loop over the sums as they lie, so that the processor
// works on whole vectors of them.)
template <typename Sum>
void AddRunShifted(Sum* sums, int columns, int from, int to, int offset, const Sum* before, const Sum* after) {
  const int inFrom = std::clamp(-offset, from, to), inTo = std::clamp(columns - offset, inFrom, to);
  const auto first = static_cast<Sum>(after[0] - before[0]);
  const auto last = static_cast<Sum>(after[columns - 1] - before[columns - 1]);
  for (int c = from; c < inFrom; ++c) sums[c] = static_cast<Sum>(sums[c] + first);
  for (int c = inFrom; c < inTo; ++c) sums[c] = static_cast<Sum>(sums[c] + (after[c + offset] - before[c + offset]));
  for (int c = inTo; c < to; ++c) sums[c] = static_cast<Sum>(sums[c] + last);
}

}  // namespace

std::optional<ColumnProfile> MeasureColumns(const GreyImageView& image, ColumnHalves* halves) {
  if (!image.IsValid() || image.height < 1 || image.width < 2) return std::nullopt;
  const int columns = image.width;
  const int upperRows = halves && image.height >= 2 ? image.height / 2 : 0;

  // One pass over the crop, row by row, so the inner loop runs over
  // contiguous bytes; the upper rows' sums are taken on the way.
  std::vector<std::uint32_t> sums(columns, 0);
  if (halves) *halves = {};
  for (int y = 0; y < image.height; ++y) {
    if (y == upperRows && upperRows > 0) halves->upperSums = sums;
    const std::uint8_t* row = image.Row(y);
    for (int c = 0; c < columns; ++c) sums[c] += row[c];
  }

  const auto rows = static_cast<std::uint32_t>(image.height);
  if (upperRows > 0) {
    halves->upperRows = static_cast<std::uint32_t>(upperRows);
    halves->lowerRows = rows - halves->upperRows;
    halves->lowerSums.resize(sums.size());
    for (int c = 0; c < columns; ++c) halves->lowerSums[c] = sums[c] - halves->upperSums[c];
  }
  return ProfileOfSums(sums.data(), columns, rows);
}

std::optional<ColumnProfile> MeasureUprightColumns(const GreyImageView& image, double leftSlope, int split,
                                                   double rightSlope) {
  if (!image.IsValid() || image.height < 1 || image.width < 2 || !std::isfinite(leftSlope) ||
      !std::isfinite(rightSlope))
    return std::nullopt;
  const int columns = image.width;
  split = std::clamp(split, 0, columns);
  std::vector<std::uint32_t> sums(columns, 0);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(y);
    const auto pixel = [row](int c) { return row[c]; };
    AddShifted(sums.data(), columns, 0, split, RowShift(leftSlope, y, image.height, columns), pixel);
    AddShifted(sums.data(), columns, split, columns, RowShift(rightSlope, y, image.height, columns), pixel);
  }
  return ProfileOfSums(sums.data(), columns, static_cast<std::uint32_t>(image.height));
}

bool ColumnRunningSums::Measure(const GreyImageView& image) {
  width_ = rows_ = 0;
  if (!image.IsValid() || image.height < 1 || image.width < 2) return false;
  narrow_ = image.height <= kNarrowRows;
  const std::size_t count = (static_cast<std::size_t>(image.height) + 1) * static_cast<std::size_t>(image.width);
  if (narrow_) {
    narrowSums_.resize(count);
  } else {
    sums_.resize(count);
  }
  width_ = image.width;
  rows_ = image.height;
  // Row after row over contiguous bytes, each row's sums those of the row
  // before plus its pixels. (The width is a local: a store through the sums
  // could otherwise be taken to change the member, which the loop would
  // then read again at every column instead of running over whole vectors.)
  const int columns = width_, rows = rows_;
  const auto add = [&image, columns, rows](auto* after) {
    using Sum = std::remove_pointer_t<decltype(after)>;
    std::fill_n(after, columns, Sum{0});
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* row = image.Row(y);
      const Sum* before = after;
      after += columns;
      for (int c = 0; c < columns; ++c) after[c] = static_cast<Sum>(before[c] + row[c]);
    }
  };
  if (narrow_) {
    add(narrowSums_.data());
  } else {
    add(sums_.data());
  }
  return true;
}

std::size_t ColumnRunningSums::BytesFor(int width, int height) {
  const std::size_t sum = height <= kNarrowRows ? sizeof(std::uint16_t) : sizeof(std::uint32_t);
  return (static_cast<std::size_t>(std::max(height, 0)) + 1) * static_cast<std::size_t>(std::max(width, 0)) * sum;
}

ColumnProfile ColumnRunningSums::Profile() const {
  return WithSums([this](const auto* sums) {
    return ProfileOfSums(sums + static_cast<std::size_t>(rows_) * width_, width_, static_cast<std::uint32_t>(rows_));
  });
}

std::optional<ColumnProfile> ColumnRunningSums::UprightProfile(double leftSlope, int split, double rightSlope) const {
  if (Empty() || !std::isfinite(leftSlope) || !std::isfinite(rightSlope)) return std::nullopt;
  split = std::clamp(split, 0, width_);
  // Each side adds, for every run of consecutive rows that its slant
  // shifts by one offset, the run's sums shifted by that offset: the
  // shifted rows' pixels, added up in another order (in the sums' own
  // width: the total over all the rows fits it as theirs does).
  return WithSums([&](const auto* all) {
    using Sum = std::remove_const_t<std::remove_pointer_t<decltype(all)>>;
    // The shifted sums, in a buffer of the worker's own.
    thread_local std::vector<Sum> sums;
    sums.assign(static_cast<std::size_t>(width_), Sum{0});
    const auto over = [all, this](int rows) { return all + static_cast<std::size_t>(rows) * width_; };
    const auto addSide = [&](int from, int to, double slope) {
      if (from >= to) return;
      ForEachShiftRun(slope, rows_, width_, [&](int first, int end, int offset) {
        AddRunShifted(sums.data(), width_, from, to, offset, over(first), over(end));
      });
    };
    addSide(0, split, leftSlope);
    addSide(split, width_, rightSlope);
    return std::optional(ProfileOfSums(sums.data(), width_, static_cast<std::uint32_t>(rows_)));
  });
}

void ColumnHalves::Darkness(int from, int to, std::uint8_t* upper, std::uint8_t* lower) const {
  from = std::max(from, 0);
  to = std::min(to, Width());
  if (Empty() || from >= to) return;
  DarknessOfSums(upperSums.data() + from, to - from, upperRows, upper);
  DarknessOfSums(lowerSums.data() + from, to - from, lowerRows, lower);
}

void ColumnRunningSums::HalvesDarkness(int from, int to, std::uint8_t* upper, std::uint8_t* lower) const {
  from = std::max(from, 0);
  to = std::min(to, width_);
  if (HalvesEmpty() || from >= to) return;
  const int upperRows = rows_ / 2;
  WithSums([&](const auto* sums) {
    using Sum = std::remove_const_t<std::remove_pointer_t<decltype(sums)>>;
    const Sum *all = sums + static_cast<std::size_t>(rows_) * width_ + from,
              *top = sums + static_cast<std::size_t>(upperRows) * width_ + from;
    // The lower rows' sums, in a buffer of the worker's own.
    thread_local std::vector<Sum> lowerSums;
    lowerSums.resize(static_cast<std::size_t>(to - from));
    for (int c = 0; c < to - from; ++c) lowerSums[static_cast<std::size_t>(c)] = static_cast<Sum>(all[c] - top[c]);
    DarknessOfSums(top, to - from, static_cast<std::uint32_t>(upperRows), upper);
    DarknessOfSums(lowerSums.data(), to - from, static_cast<std::uint32_t>(rows_ - upperRows), lower);
  });
}

std::vector<std::uint8_t> ThresholdColumns(const ColumnProfile& columns, double cutOff) {
  std::vector<std::uint8_t> mask(columns.profile.size());
  const double sd = columns.sd;
  for (std::size_t c = 0; c < mask.size(); ++c) {
    const std::uint8_t p = columns.profile[c];
    bool wall;
    if (columns.sd == 0) {
      // p / 0 is infinite (a wall at any cut-off) for p > 0 and not a
      // number (never a wall) for p = 0; decided without dividing by zero.
      wall = p > 0;
    } else {
      wall = static_cast<double>(p) / sd >= cutOff;
    }
    mask[c] = wall ? 0 : 255;
  }
  return mask;
}

std::vector<std::uint8_t> BinariseColumns(const GreyImageView& image, std::uint8_t* rawBuffer, double cutOff) {
  const std::optional<ColumnProfile> columns = MeasureColumns(image);
  if (!columns) return {};
  if (rawBuffer) {
    for (std::size_t c = 0; c < columns->profile.size(); ++c) rawBuffer[c] = columns->profile[c];
  }
  return ThresholdColumns(*columns, cutOff);
}

std::vector<int> FindChanges(const std::vector<std::uint8_t>& maskRow) {
  std::vector<int> changes;
  std::uint8_t previous = 255;
  for (std::size_t c = 0; c < maskRow.size(); ++c) {
    if (maskRow[c] != previous) {
      changes.push_back(static_cast<int>(c));
      previous = maskRow[c];
    }
  }
  if (!maskRow.empty() && maskRow.back() == 0) changes.push_back(static_cast<int>(maskRow.size()));
  return changes;
}

bool TakeOuterEdges(const std::vector<int>& changes, std::int32_t& outerLeft, std::int32_t& outerRight) {
  const std::size_t n = changes.size();
  if (n != 2 && n < 4) return false;
  outerLeft = changes.front();
  outerRight = changes.back();
  return true;
}

bool TakeLumenEdges(const std::vector<int>& changes, std::int32_t& lumenLeft, std::int32_t& lumenRight) {
  const std::size_t n = changes.size();
  if (n < 4) return false;
  lumenLeft = changes[1];
  lumenRight = changes[n - 2];
  return true;
}

}  // namespace ORV
