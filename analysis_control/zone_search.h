#pragma once
// The wall search on one zone crop.
//
// The vessel runs vertically through the zone, so the search works on column
// means: each column gets a darkness value (255 - its mean), and a column
// counts as wall when its darkness is at least cut-off times the standard
// deviation of all columns' darkness. Walls are dark bands, the lumen the
// brighter band between them. The integer and floating-point steps below are
// exactly those of the recorded data, so found edges are reproducible to the
// pixel.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ORV {

// An 8-bit grey picture owned by someone else: `height` rows of `width`
// bytes, each row `stride` bytes after the one before.
struct GreyImageView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;

  // True for an empty picture, or for pixels behind a stride that holds a row.
  bool IsValid() const;
  const std::uint8_t* Row(int y) const { return data + y * stride; }
};

// An 8-bit grey picture stored row after row without padding.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  GreyImageView View() const { return {pixels.data(), width, height, width}; }
};

// The columns' darkness and its spread.
struct ColumnProfile {
  std::vector<std::uint8_t> profile;  // per column: 255 - (column sum / rows), integer division
  int sd = 0;                         // sample standard deviation of the profile, truncated
};

// The columns of the zone's upper rows (the first half, rounded down) and
// of its lower rows: their sums, and each column's darkness as the profile
// has it, worked out when asked for.
struct ColumnHalves {
  std::vector<std::uint32_t> upperSums, lowerSums;
  std::uint32_t upperRows = 0, lowerRows = 0;

  bool Empty() const { return upperRows == 0 || lowerRows == 0 || upperSums.size() != lowerSums.size(); }
  int Width() const { return static_cast<int>(upperSums.size()); }
  int Upper(int column) const {
    return 255 - static_cast<int>(upperSums[static_cast<std::size_t>(column)] / upperRows);
  }
  int Lower(int column) const {
    return 255 - static_cast<int>(lowerSums[static_cast<std::size_t>(column)] / lowerRows);
  }
  // The darkness of columns [from, to) (within the width) in each half at
  // once (Upper and Lower of each), into `upper` and `lower`, one byte per
  // column from `from` on.
  void Darkness(int from, int to, std::uint8_t* upper, std::uint8_t* lower) const;
};

// Needs at least one row and two columns (a single column has no sample
// deviation); otherwise nothing. With `halves` (and two rows or more) the
// same pass fills them too.
std::optional<ColumnProfile> MeasureColumns(const GreyImageView& image, ColumnHalves* halves = nullptr);

// The columns as MeasureColumns has them, of the picture with each row y
// shifted by slope x (y - (height - 1) / 2) pixels (rounded; a row's end
// pixels stand in beyond its sides), with `leftSlope` for the columns left
// of `split` and `rightSlope` for the others: a vessel whose left wall runs
// through the zone at a slant of `leftSlope` pixels per row (to the right
// going down when positive), and its right wall at `rightSlope`, stands
// upright in them, where it crosses the zone's middle row.
std::optional<ColumnProfile> MeasureUprightColumns(const GreyImageView& image, double leftSlope, int split,
                                                   double rightSlope);

// The columns' sums down a zone: for every count of its first rows (none to
// all), each column's sum over those rows. One pass over the pixels gives
// them, and from them the columns, their halves and the columns of the rows
// shifted by any slant, each exactly as MeasureColumns and
// MeasureUprightColumns give them, without reading the pixels again: the
// rows that one slant shifts by one offset are a run of consecutive rows,
// whose sums are the difference of two of these.
class ColumnRunningSums {
 public:
  // The sums of `image`, in the memory held already where it suffices.
  // False, holding nothing, where MeasureColumns refuses the image.
  bool Measure(const GreyImageView& image);
  // The memory that the sums of a picture this large take, in bytes.
  static std::size_t BytesFor(int width, int height);

  bool Empty() const { return width_ == 0; }
  int Width() const { return width_; }
  int Rows() const { return rows_; }
  // As MeasureColumns has them.
  ColumnProfile Profile() const;
  // The halves as ColumnHalves has them (none for a single row), read
  // where they lie.
  bool HalvesEmpty() const { return rows_ < 2; }
  int Upper(int column) const { return 255 - static_cast<int>(SumOver(rows_ / 2, column) / (rows_ / 2)); }
  int Lower(int column) const {
    return 255 - static_cast<int>((SumOver(rows_, column) - SumOver(rows_ / 2, column)) / (rows_ - rows_ / 2));
  }
  // The same as ColumnHalves::Darkness, for the halves they give.
  void HalvesDarkness(int from, int to, std::uint8_t* upper, std::uint8_t* lower) const;
  // As MeasureUprightColumns has them.
  std::optional<ColumnProfile> UprightProfile(double leftSlope, int split, double rightSlope) const;

 private:
  // A zone of up to this many rows keeps its sums in 16 bits (255 times as
  // many fit): half the memory to write and read, and twice the columns in
  // each step of the processor's whole vectors.
  static constexpr int kNarrowRows = 65535 / 255;

  // `work` on the sums of no rows, `width_` of them, and those of each
  // further row after them, in whichever width they are kept.
  template <typename Work>
  decltype(auto) WithSums(Work work) const {
    return narrow_ ? work(narrowSums_.data()) : work(sums_.data());
  }
  // The sum of column `column` over the first `rows` rows.
  std::uint32_t SumOver(int rows, int column) const {
    const std::size_t at = static_cast<std::size_t>(rows) * width_ + static_cast<std::size_t>(column);
    return narrow_ ? narrowSums_[at] : sums_[at];
  }

  int width_ = 0;
  int rows_ = 0;
  bool narrow_ = false;
  std::vector<std::uint16_t> narrowSums_;  // (rows + 1) x width, for a zone of up to kNarrowRows rows
  std::vector<std::uint32_t> sums_;        // the same for a taller one
};

// One byte per column: 0 where profile / sd >= cutOff (a wall column), else
// 255. With sd 0 a column of darkness above 0 is a wall and one of 0 is not.
std::vector<std::uint8_t> ThresholdColumns(const ColumnProfile& columns, double cutOff);

// Both steps: the first row of the column mask (every row of a column holds
// the same value). When rawBuffer is given it receives the profile, one byte
// per column. Empty, leaving rawBuffer untouched, when MeasureColumns refuses
// the image.
std::vector<std::uint8_t> BinariseColumns(const GreyImageView& image, std::uint8_t* rawBuffer, double cutOff);

// The columns where the mask row changes value, walking from column 0 with a
// value of 255 before it; a row that ends on 0 adds the column count as a
// last change. The count is therefore always even.
std::vector<int> FindChanges(const std::vector<std::uint8_t>& maskRow);

// Outer walls from the first pass: with 2 changes the first and second, with
// 4 or more the first and last. False, leaving the outputs alone, otherwise.
bool TakeOuterEdges(const std::vector<int>& changes, std::int32_t& outerLeft, std::int32_t& outerRight);

// Lumen edges from the second pass: with 4 or more changes the second and the
// next-to-last. False, leaving the outputs alone, otherwise.
bool TakeLumenEdges(const std::vector<int>& changes, std::int32_t& lumenLeft, std::int32_t& lumenRight);

}  // namespace ORV
