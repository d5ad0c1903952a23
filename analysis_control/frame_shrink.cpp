#include "analysis_control/frame_shrink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace ORV {

namespace {

// Factor 2. Each destination row comes from two source rows, read one after
// the other, each from start to end: the memory then sees one stream of
// reads and delivers it ahead of use, where two rows read side by side would
// leave the loop waiting for memory (a frame handed to the recorder has often
// left the caches). A block's two pixels of a row are read as one 16-bit
// word, so both loops walk their rows in order with no shuffles, sum in 16
// bits and divide by a shift; the compiler turns them into vector code.
//
// The first pass: the sums of the pixel pairs of the upper row, plus 2 for
// rounding.
[[gnu::always_inline]] inline void PairSums(const std::uint8_t* __restrict row, std::uint16_t* __restrict sums,
                                            int width) {
  for (int x = 0; x < width; ++x) {
    std::uint16_t pair;
    std::memcpy(&pair, row + 2 * x, sizeof pair);
    sums[x] = static_cast<std::uint16_t>((pair & 0xFF) + (pair >> 8) + 2);
  }
}

// The second pass: adds the lower row's pairs and divides by 4.
[[gnu::always_inline]] inline void FinishHalves(const std::uint8_t* __restrict row,
                                                const std::uint16_t* __restrict sums, std::uint8_t* __restrict out,
                                                int width) {
  for (int x = 0; x < width; ++x) {
    std::uint16_t pair;
    std::memcpy(&pair, row + 2 * x, sizeof pair);
    out[x] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sums[x] + (pair & 0xFF) + (pair >> 8)) >> 2);
  }
}

[[gnu::always_inline]] inline void HalveRows(const cv::Mat& source, cv::Mat& out) {
  // Rows up to 4096 destination pixels in one piece; wider ones in pieces.
  constexpr int kPiece = 4096;
  std::uint16_t sums[kPiece];
  for (int y = 0; y < out.rows; ++y) {
    const std::uint8_t* upper = source.ptr<std::uint8_t>(2 * y);
    const std::uint8_t* lower = source.ptr<std::uint8_t>(2 * y + 1);
    std::uint8_t* row = out.ptr<std::uint8_t>(y);
    for (int x = 0; x < out.cols; x += kPiece) {
      const int width = std::min(kPiece, out.cols - x);
      PairSums(upper + 2 * x, sums, width);
      FinishHalves(lower + 2 * x, sums, row + x, width);
    }
  }
}

// On x86-64 the halving is written out in AVX2 for processors that have it:
// a multiply-add of 32 bytes by ones gives the sums of their 16 pixel pairs
// in 16 bits in one instruction, which the compiler does not find from the
// loops above (a frame just written by the camera's thread halves in about
// three quarters of the time). Each 64 bytes of the upper row are taken with
// the same 64 of the lower row: a frame handed to the recorder is in the
// caches. The loops remain for the last pixels of a row and for other
// processors; both compute the same bytes. The build is chosen at the call,
// not by the loader: code that the loader runs to choose comes before a
// sanitizer's runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void HalveAvx2(const cv::Mat& source, cv::Mat& out) {
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i two = _mm256_set1_epi16(2);
  for (int y = 0; y < out.rows; ++y) {
    const std::uint8_t* upper = source.ptr<std::uint8_t>(2 * y);
    const std::uint8_t* lower = source.ptr<std::uint8_t>(2 * y + 1);
    std::uint8_t* row = out.ptr<std::uint8_t>(y);
    int x = 0;
    for (; x + 32 <= out.cols; x += 32) {
      const auto* a = reinterpret_cast<const __m256i*>(upper + 2 * x);
      const auto* b = reinterpret_cast<const __m256i*>(lower + 2 * x);
      const __m256i left = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_loadu_si256(a), ones),
                                            _mm256_maddubs_epi16(_mm256_loadu_si256(b), ones));
      const __m256i right = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_loadu_si256(a + 1), ones),
                                             _mm256_maddubs_epi16(_mm256_loadu_si256(b + 1), ones));
      const __m256i means = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(left, two), 2),
                                                _mm256_srli_epi16(_mm256_add_epi16(right, two), 2));
      // The pack works within each half of the register: the quarters are
      // put back in order.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_permute4x64_epi64(means, 0xD8));
    }
    if (x < out.cols) {
      std::uint16_t sums[32];
      PairSums(upper + 2 * x, sums, out.cols - x);
      FinishHalves(lower + 2 * x, sums, row + x, out.cols - x);
    }
  }
}
#endif

void Halve(const cv::Mat& source, cv::Mat& out) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    HalveAvx2(source, out);
    return;
  }
#endif
  HalveRows(source, out);
}

// Other whole factors read one or two rows out of several, which the memory
// does not foresee: Prefetch asks for `count` rows from row `first` on (those
// that exist) while the rows before are being computed. Inlined always: the
// compiler drops a call to a function that only prefetches, since it changes
// nothing it can see.
[[gnu::always_inline]] inline void Prefetch(const cv::Mat& image, int first, int count) {
  const std::size_t bytes = static_cast<std::size_t>(image.cols) * image.elemSize();
  for (int y = first; y < first + count && y < image.rows; ++y) {
    const auto* row = image.ptr<std::uint8_t>(y);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(row + at);
  }
}

// One destination row at other whole factors: the rounded mean of the one,
// two or four source pixels nearest each pixel's centre, from row `a` (and
// the row below it, `b`, when PairY), at `factor` x i (and the pixel to its
// right when PairX).
template <bool PairX, bool PairY>
void ShrinkRow(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict out,
               int width, int factor) {
  constexpr unsigned kCount = (PairX ? 2 : 1) * (PairY ? 2 : 1);
  constexpr unsigned kShift = kCount == 4 ? 2 : kCount == 2 ? 1 : 0;
  for (int x = 0; x < width; ++x) {
    const std::size_t at = static_cast<std::size_t>(factor) * static_cast<std::size_t>(x);
    unsigned sum = a[at];
    if constexpr (PairX) sum += a[at + 1];
    if constexpr (PairY) sum += b[at];
    if constexpr (PairX && PairY) sum += b[at + 1];
    out[x] = static_cast<std::uint8_t>((sum + kCount / 2) >> kShift);
  }
}

template <bool PairX, bool PairY>
void ShrinkByFactors(const cv::Mat& grey, int fx, int fy, cv::Mat& out) {
  const int offsetX = (fx - 1) / 2;
  const int offsetY = (fy - 1) / 2;
  for (int y = 0; y < out.rows; ++y) {
    Prefetch(grey, fy * (y + 1) + offsetY, PairY ? 2 : 1);
    const std::uint8_t* a = grey.ptr<std::uint8_t>(fy * y + offsetY);
    const std::uint8_t* b = PairY ? a + grey.step[0] : a;
    ShrinkRow<PairX, PairY>(a + offsetX, b + offsetX, out.ptr<std::uint8_t>(y), out.cols, fx);
  }
}

// Any other whole factors. Along an axis with an odd factor the destination
// pixel's centre falls on a source pixel; with an even one it falls between
// two.
void ShrinkByFactors(const cv::Mat& grey, int fx, int fy, cv::Mat& out) {
  const bool pairX = fx % 2 == 0;
  const bool pairY = fy % 2 == 0;
  if (pairX && pairY) {
    ShrinkByFactors<true, true>(grey, fx, fy, out);
  } else if (pairX) {
    ShrinkByFactors<true, false>(grey, fx, fy, out);
  } else if (pairY) {
    ShrinkByFactors<false, true>(grey, fx, fy, out);
  } else {
    ShrinkByFactors<false, false>(grey, fx, fy, out);
  }
}

}  // namespace

bool ShrinksByWholeFactors(cv::Size image, cv::Size size) {
  return size.width > 0 && size.height > 0 && image.width >= size.width && image.height >= size.height &&
         image.width % size.width == 0 && image.height % size.height == 0;
}

void ShrinkGrey(const cv::Mat& grey, cv::Size size, cv::Mat& out) {
  if (grey.type() != CV_8UC1 || grey.dims != 2 || !ShrinksByWholeFactors(grey.size(), size)) {
    cv::resize(grey, out, size, 0, 0, cv::INTER_LINEAR);
    return;
  }
  // The source may be `out` itself, or share its memory: shrink from a view
  // that stays valid while `out` is made anew.
  const cv::Mat source = grey;
  if (out.data == source.data || (out.u && out.u == source.u)) out = cv::Mat();
  out.create(size, CV_8UC1);
  const int fx = source.cols / size.width;
  const int fy = source.rows / size.height;
  if (fx == 2 && fy == 2) {
    Halve(source, out);
  } else {
    ShrinkByFactors(source, fx, fy, out);
  }
}

}  // namespace ORV
