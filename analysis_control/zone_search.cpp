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

// Halves about to be filled: emptied, keeping their memory.
void StartHalves(ColumnHalves* halves) {
  if (!halves) return;
  halves->upperSums.clear();
  halves->lowerSums.clear();
  halves->upperRows = halves->lowerRows = 0;
}

// The halves of a pass whose sums over all `rows` rows are `sums`, whose
// upper sums (over `upperRows` rows, none for 0) it took on its way.
void FinishHalves(ColumnHalves* halves, const std::vector<std::uint32_t>& sums, int upperRows, std::uint32_t rows) {
  if (!halves || upperRows <= 0) return;
  halves->upperRows = static_cast<std::uint32_t>(upperRows);
  halves->lowerRows = rows - halves->upperRows;
  halves->lowerSums.resize(sums.size());
  for (std::size_t c = 0; c < sums.size(); ++c) halves->lowerSums[c] = sums[c] - halves->upperSums[c];
}

}  // namespace

std::optional<ColumnProfile> MeasureColumns(const GreyImageView& image, ColumnHalves* halves) {
  if (!image.IsValid() || image.height < 1 || image.width < 2) return std::nullopt;
  const int columns = image.width;
  const int upperRows = halves && image.height >= 2 ? image.height / 2 : 0;

  // One pass over the crop, row by row, so the inner loop runs over
  // contiguous bytes; the upper rows' sums are taken on the way.
  std::vector<std::uint32_t> sums(columns, 0);
  StartHalves(halves);
  for (int y = 0; y < image.height; ++y) {
    if (y == upperRows && upperRows > 0) halves->upperSums = sums;
    const std::uint8_t* row = image.Row(y);
    for (int c = 0; c < columns; ++c) sums[c] += row[c];
  }
  const auto rows = static_cast<std::uint32_t>(image.height);
  FinishHalves(halves, sums, upperRows, rows);
  return ProfileOfSums(sums.data(), columns, rows);
}

std::optional<ColumnProfile> MeasureUprightColumns(const GreyImageView& image, double leftSlope, int split,
                                                   double rightSlope, ColumnHalves* halves) {
  if (!image.IsValid() || image.height < 1 || image.width < 2 || !std::isfinite(leftSlope) ||
      !std::isfinite(rightSlope))
    return std::nullopt;
  const int columns = image.width;
  const int upperRows = halves && image.height >= 2 ? image.height / 2 : 0;
  split = std::clamp(split, 0, columns);
  std::vector<std::uint32_t> sums(columns, 0);
  StartHalves(halves);
  for (int y = 0; y < image.height; ++y) {
    if (y == upperRows && upperRows > 0) halves->upperSums = sums;
    const std::uint8_t* row = image.Row(y);
    const auto pixel = [row](int c) { return row[c]; };
    AddShifted(sums.data(), columns, 0, split, RowShift(leftSlope, y, image.height, columns), pixel);
    AddShifted(sums.data(), columns, split, columns, RowShift(rightSlope, y, image.height, columns), pixel);
  }
  const auto rows = static_cast<std::uint32_t>(image.height);
  FinishHalves(halves, sums, upperRows, rows);
  return ProfileOfSums(sums.data(), columns, rows);
}

double ShiftedSlant(double slope, int height, int width) {
  if (height < 2 || !std::isfinite(slope)) return 0.0;
  const int upperRows = height / 2;
  double upper = 0.0, lower = 0.0;
  for (int y = 0; y < height; ++y) (y < upperRows ? upper : lower) += RowShift(slope, y, height, width);
  return 2.0 * (lower / (height - upperRows) - upper / upperRows) / height;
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
