#include "analysis_control/zone_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ORV {

bool GreyImageView::IsValid() const {
  if (width < 0 || height < 0) return false;
  if (width == 0 || height == 0) return true;
  return data != nullptr && stride >= width;
}

namespace {

// The profile and its spread from the columns' sums over `rows` rows.
ColumnProfile ProfileOfSums(const std::uint32_t* sums, int columns, std::uint32_t rows) {
  ColumnProfile result;
  result.profile.resize(static_cast<std::size_t>(columns));
  // Each column's mean, its integer part taken by a division in doubles,
  // which the processor does several at a time (an integer division it
  // does one by one): the same quotient, as a sum of `rows` pixels is at
  // most 255 x rows, so where the mean is not whole it lies at least
  // 1 / rows from the nearest whole numbers, far beyond a double's rounding.
  // (The sums go through int, which converts to double in whole vectors;
  // a picture too tall for that divides as integers.)
  const double count = rows;
  std::uint8_t* profile = result.profile.data();
  if (rows <= static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 255)) {
    for (int c = 0; c < columns; ++c)
      profile[c] =
          static_cast<std::uint8_t>(255 - static_cast<int>(static_cast<double>(static_cast<int>(sums[c])) / count));
  } else {
    for (int c = 0; c < columns; ++c) profile[c] = static_cast<std::uint8_t>(255 - sums[c] / rows);
  }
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
  int whole = static_cast<int>(shift);
  const double cut = shift - whole;
  if (cut >= 0.5) ++whole;
  if (cut <= -0.5) --whole;
  return whole;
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
  sums_.resize(BytesFor(image.width, image.height) / sizeof(std::uint32_t));
  width_ = image.width;
  rows_ = image.height;
  // Row after row over contiguous bytes, each row's sums those of the row
  // before plus its pixels. (The width is a local: a store through the sums
  // could otherwise be taken to change the member, which the loop would
  // then read again at every column instead of running over whole vectors.)
  const int columns = width_;
  std::uint32_t* after = sums_.data();
  std::fill_n(after, columns, 0u);
  for (int y = 0; y < rows_; ++y) {
    const std::uint8_t* row = image.Row(y);
    const std::uint32_t* before = after;
    after += columns;
    for (int c = 0; c < columns; ++c) after[c] = before[c] + row[c];
  }
  return true;
}

std::size_t ColumnRunningSums::BytesFor(int width, int height) {
  return (static_cast<std::size_t>(std::max(height, 0)) + 1) * static_cast<std::size_t>(std::max(width, 0)) *
         sizeof(std::uint32_t);
}

ColumnProfile ColumnRunningSums::Profile() const {
  return ProfileOfSums(Over(rows_), width_, static_cast<std::uint32_t>(rows_));
}

std::optional<ColumnProfile> ColumnRunningSums::UprightProfile(double leftSlope, int split, double rightSlope) const {
  if (Empty() || !std::isfinite(leftSlope) || !std::isfinite(rightSlope)) return std::nullopt;
  split = std::clamp(split, 0, width_);
  std::vector<std::uint32_t> sums(width_, 0);
  // Each side adds, for every run of consecutive rows that its slant
  // shifts by one offset, the run's sums shifted by that offset: the
  // shifted rows' pixels, added up in another order.
  const auto addSide = [&](int from, int to, double slope) {
    for (int first = 0; first < rows_;) {
      const int offset = RowShift(slope, first, rows_, width_);
      int end = first + 1;
      while (end < rows_ && RowShift(slope, end, rows_, width_) == offset) ++end;
      const std::uint32_t *over = Over(end), *before = Over(first);
      AddShifted(sums.data(), width_, from, to, offset, [over, before](int c) { return over[c] - before[c]; });
      first = end;
    }
  };
  addSide(0, split, leftSlope);
  addSide(split, width_, rightSlope);
  return ProfileOfSums(sums.data(), width_, static_cast<std::uint32_t>(rows_));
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

bool TakeLumenEdgesFromMiddle(const std::vector<std::uint8_t>& maskRow, std::int32_t outerLeft, std::int32_t outerRight,
                              std::int32_t& lumenLeft, std::int32_t& lumenRight) {
  const auto width = static_cast<std::int64_t>(maskRow.size());
  if (outerLeft < 0 || outerRight > width || outerRight - outerLeft < 3) return false;
  const std::int32_t middle = outerLeft + (outerRight - outerLeft) / 2;
  const auto marked = [&maskRow](std::int32_t c) { return maskRow[static_cast<std::size_t>(c)] == 0; };
  if (marked(middle)) return false;
  std::int32_t left = middle;
  while (left > outerLeft && !marked(left - 1)) --left;
  std::int32_t right = middle;
  while (right < outerRight && !marked(right)) ++right;
  if (left <= outerLeft || right >= outerRight) return false;
  lumenLeft = left;
  lumenRight = right;
  return true;
}

}  // namespace ORV
