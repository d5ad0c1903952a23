#include "analysis_control/auto_threshold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <vector>

namespace ORV {

namespace {

// A level is a darkness 0 to 256; level 256 marks no column.
constexpr int kLevels = 257;
// The bright level: the darkness that this share of the columns does not
// exceed.
constexpr double kBrightShare = 0.1;
// The least contrast a vessel has against the background, in levels.
constexpr int kMinContrast = 6;
// The columns outside the walls are background: at most this share of the
// contrast darker than the picture's bright level (past the edge's blur).
constexpr double kOutsideShare = 0.35;
constexpr int kOutsideBlur = 3;
// The level beside an outer edge: the median of up to kBesideReach columns
// that start kBesideGap columns off the edge (clear of its blur, and of the
// ramp that a vessel at a slant to the zone gives it).
constexpr int kBesideGap = 6;
constexpr int kBesideReach = 32;
// An edge that moves by more than this many pixels from one level to the
// next jumps: the level crosses a gap in a wall, a speck or the
// background's slope there, not the edge's steady rise.
constexpr int kJump = 3;
// A level must lie this many levels from the nearest jump of its edges:
// the outer walls' at least kMinClearance and this share of their contrast
// (their edges are steep), the lumen's kInnerClearance (its edges are
// ramps that the lumen's speckle and the walls' inner lines dent).
constexpr int kMinClearance = 3;
constexpr double kOuterClearanceShare = 0.04;
constexpr int kInnerClearance = 1;
// A level must put each outer edge within this many pixels of where the
// level halfway up that edge's own step puts it, and each lumen edge within
// kInnerReach (a lumen's edge is a ramp several columns wide, so one level
// for both sides moves each a little further from its own middle).
constexpr int kOuterReach = 1;
constexpr int kInnerReach = 2;
// Where no level puts the outer edges within kOuterReach (when the middle of
// their steps lies beyond the highest cut-off's level, as it does for thin
// walls across a wide zone), a level that puts them within this many pixels
// will do: their steps are steep. A lumen's ramp is not: no such allowance.
constexpr int kOuterFarReach = 2;
// A kept level must put the edges where their own middles put them, so
// that it does not drift off them as the vessel changes; it is kept while
// it does (and so the edges do not flicker between levels that are equally
// near).
constexpr int kKeepReach = 0;
// How far from the middle of the steps a new choice looks for a level, as a
// share of the edges' contrast: for the outer walls far (their steps are
// steep, a level well below their middle still finds them), for the lumen
// near (on its ramp, a level much below the middle reads it too narrow).
constexpr double kOuterSearchShare = 0.4;
constexpr double kInnerSearchShare = 0.15;
// The thinner wall is at least this share of the thicker one (less kSlack
// on each).
constexpr double kWallRatio = 0.6;
constexpr int kSlack = 3;
// The walls stand out of the lumen by this share of their contrast against
// the background.
constexpr double kLumenShare = 0.25;
// The level halfway up the outer walls settles within this many steps.
constexpr int kSettleSteps = 6;
// Too bright: the bright level is at most this darkness (the background is
// white) and the walls stand out by less than kWashedOut levels.
constexpr int kWhite = 2;
constexpr int kWashedOut = 12;
// A picture is judged too dark only when the vessel (what is darker than
// the level between it and the background) spans at least this share of
// the zone: a zone mostly of background misses its level for another
// reason.
constexpr double kVesselShare = 0.25;
// A vessel whose edges move by this many pixels or more from the zone's
// top to its bottom is measured upright.
constexpr double kSlantPixels = 2.0;
constexpr double kLowestCutOff = 1.0;
// The sliders' highest cut-off: what the plain search reaches.
constexpr double kHighestCutOff = 6.0;
// Auto threshold marks from any level that a cut-off of 1.0 or more
// reaches, up to the darkest: beyond the sliders' 6.0 where the light is
// dimmer (a dim background lies that many spreads dark, while the walls
// still stand out of it), as long as the picture is not too dark.
constexpr double kHighestAutoCutOff = 255.0;
// Too dark for the search: the picture's bright level darker than this (a
// background under a quarter of the camera's range, where the vessel's
// contrast is a quarter of what it would show and drowns in noise).
constexpr int kDarkestBright = 191;
// Something dark may lie in the zone outside the vessel (the tip of the
// pipette, debris) when the level that finds the walls does not mark it and
// at least this many columns of background lie between it and the wall.
constexpr int kClearStretch = 16;
// The line of a wall next to the lumen is the first darkest column, going
// out from the lumen, at least halfway between the lumen and the wall's
// darkest, past which the columns lighten by this share of that contrast
// (a gap before the wall's next line).
constexpr double kLineFallShare = 0.05;

// Edges of a vessel at one level, in columns: the walls span [left, right),
// the lumen [left, right) within them.
struct Span {
  int left = 0;
  int right = 0;
};

// The levels on either side of the two edges: the darkness beside each
// (background or lumen) and each wall's darkest.
struct Steps {
  double besideLeft = 0.0, besideRight = 0.0;
  int darkLeft = 0, darkRight = 0;

  int MiddleLeft() const { return static_cast<int>(std::lround(0.5 * (besideLeft + darkLeft))); }
  int MiddleRight() const { return static_cast<int>(std::lround(0.5 * (besideRight + darkRight))); }
  // The level halfway up both.
  int Middle() const { return static_cast<int>(std::lround(0.25 * (besideLeft + darkLeft + besideRight + darkRight))); }
  // The smaller of the two contrasts.
  double Contrast() const { return std::min(darkLeft - besideLeft, darkRight - besideRight); }
};

bool WallsAlike(int a, int b) { return std::min(a, b) + kSlack >= kWallRatio * std::max(a, b); }

// The lowest level that the search marks at `cutOff` on columns of spread
// `sd` (above 0): the darkness d with d / sd >= cutOff, computed as the
// search computes it.
int LevelOfCutOff(int sd, double cutOff) {
  const double spread = sd;
  int v = static_cast<int>(std::clamp(std::ceil(cutOff * spread), 0.0, 256.0));
  while (v > 0 && static_cast<double>(v - 1) / spread >= cutOff) --v;
  while (v < 256 && static_cast<double>(v) / spread < cutOff) ++v;
  return v;
}

// One frame's columns as the rule sees them.
class Columns {
 public:
  explicit Columns(const ColumnProfile& c)
      : p_(c.profile.data()), width_(static_cast<int>(c.profile.size())), sd_(c.sd) {
    // The loops here run over the columns without a branch that depends on
    // their darkness (a branch taken at each new darkest column, as they
    // happen to rise, is often guessed wrong). They work on locals: a store
    // through an array could otherwise be taken to change the members,
    // which the loops would then read again at every column.
    const std::uint8_t* p = p_;
    const int width = width_;
    std::uint8_t darkest = 0;
    for (int x = 0; x < width; ++x) darkest = std::max(darkest, p[x]);
    darkest_ = darkest;
    // The first column of each darkness (written going from the right, so
    // that the first is written last) and one past the last (going from the
    // left), in one pass from both ends, and how many columns have each
    // darkness. The first column at or above a level is the least of the
    // first columns of the darknesses from the level up to the darkest, one
    // past the last the greatest; above the darkest there is none.
    std::array<int, kLevels> firstOf, endOf;
    std::array<int, 256> counts{};
    std::fill_n(firstOf.begin(), darkest + 1, width);
    std::fill_n(endOf.begin(), darkest + 1, 0);
    for (int x = 0, fromRight = width - 1; x < width; ++x, --fromRight) {
      endOf[p[x]] = x + 1;
      firstOf[p[fromRight]] = fromRight;
      ++counts[p[x]];
    }
    std::fill(first_.begin() + darkest + 1, first_.end(), width);
    std::fill(end_.begin() + darkest + 1, end_.end(), 0);
    int first = width, end = 0;
    for (int level = darkest; level >= 0; --level) {
      first = std::min(first, firstOf[static_cast<std::size_t>(level)]);
      end = std::max(end, endOf[static_cast<std::size_t>(level)]);
      first_[static_cast<std::size_t>(level)] = first;
      end_[static_cast<std::size_t>(level)] = end;
    }
    // The bright level.
    const int share = static_cast<int>(std::ceil(kBrightShare * width));
    int seen = 0;
    for (int v = 0; v < 256; ++v) {
      seen += counts[static_cast<std::size_t>(v)];
      if (seen >= share) {
        bright_ = v;
        break;
      }
    }
    // A column darker than the limit is one at or above the whole level
    // after it.
    const double outsideLimit = bright_ + kOutsideShare * (darkest_ - bright_);
    aboveOutside_ = std::min(static_cast<int>(std::floor(outsideLimit)) + 1, kLevels - 1);
    if (sd_ > 0) {
      lowest_ = LevelOf(kLowestCutOff);
      highest_ = std::min(LevelOf(kHighestCutOff), 255);
    }
    // For each column, one past the last column before it darker than the
    // outside's limit (0 for none), and the first from it on (the width for
    // none).
    darkBefore_.resize(static_cast<std::size_t>(width) + 1);
    darkFrom_.resize(static_cast<std::size_t>(width) + 1);
    darkBefore_[0] = 0;
    for (int x = 0; x < width; ++x) darkBefore_[x + 1] = p[x] >= aboveOutside_ ? x + 1 : darkBefore_[x];
    darkFrom_[width] = width;
    for (int x = width - 1; x >= 0; --x) darkFrom_[x] = p[x] >= aboveOutside_ ? x : darkFrom_[x + 1];
  }

  int Width() const { return width_; }
  int Spread() const { return sd_; }
  int At(int x) const { return p_[x]; }
  int Bright() const { return bright_; }
  int Darkest() const { return darkest_; }
  // The highest level that the sliders' cut-offs (1.0 to 6.0) give.
  int Highest() const { return highest_; }
  // Whether auto threshold may mark from `level`: what a cut-off of 1.0 or
  // more reaches, on a picture that is not too dark.
  bool Reachable(int level) const { return sd_ > 0 && level >= lowest_ && level <= 255 && !TooDark(); }
  bool TooDark() const { return bright_ > kDarkestBright; }
  // Whether anything stands out of the picture at all.
  bool HasContrast() const { return sd_ > 0 && darkest_ - bright_ >= kMinContrast; }

  int LevelOf(double cutOff) const { return LevelOfCutOff(sd_, cutOff); }
  // A cut-off of two decimals (as the sliders show it) that marks from
  // `level`, or the nearest one when none does; `level` is reachable.
  double CutOffOf(int level) const {
    const double c = std::round(100.0 * level / sd_) / 100.0;
    for (const double d : {c, c - 0.01, c + 0.01}) {
      const double cutOff = std::clamp(d, kLowestCutOff, kHighestAutoCutOff);
      if (LevelOf(cutOff) == level) return cutOff;
    }
    return std::clamp(c, kLowestCutOff, kHighestAutoCutOff);
  }

  // The darkest column of [from, to) within the zone; -1 for none.
  int DarkestOf(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, width_);
    if (from >= to) return -1;
    std::uint8_t d = 0;
    for (int x = from; x < to; ++x) d = std::max(d, p_[x]);
    return d;
  }
  // The first darkest column of [from, to) within the zone; -1 for none.
  int DarkestColumn(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, width_);
    if (from >= to) return -1;
    int at = from;
    for (int x = from + 1; x < to; ++x)
      if (p_[x] > p_[at]) at = x;
    return at;
  }
  // The median darkness of [from, to) within the zone; -1 for none.
  double MedianOf(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, width_);
    if (from >= to) return -1.0;
    // The (n / 2)-th smallest of the n columns (from 0): the least darkness
    // with more than n / 2 of them at or below it.
    return LeastWithMoreAtOrBelow(from, to, (to - from) / 2);
  }

  // The first column at or above `level` and one past the last (-1 for
  // none).
  Span Outermost(int level) const {
    if (level < 1 || level >= kLevels) return {-1, -1};
    const Span w{first_[static_cast<std::size_t>(level)], end_[static_cast<std::size_t>(level)]};
    return w.left < w.right ? w : Span{-1, -1};
  }
  // The walls of the outer pass at `level`, when they lie inside the zone
  // with only background outside.
  std::optional<Span> WallsAt(int level) const {
    if (level < 1 || level >= kLevels) return std::nullopt;
    const Span w{first_[static_cast<std::size_t>(level)], end_[static_cast<std::size_t>(level)]};
    return WallsInside(w) ? std::optional(w) : std::nullopt;
  }
  // Whether walls spanning `w` lie inside the zone with background
  // outside: no column next to them, past their blur, darker than the
  // outside's limit, and anything darker (not marked at the level the
  // walls were found at) beyond kClearStretch columns of background.
  bool WallsInside(const Span& w) const {
    if (w.left <= 0 || w.right >= width_ || w.right - w.left < 4) return false;
    // The wall's blur: up to kBesideGap columns next to it that darken
    // towards it, and kOutsideBlur columns in any case.
    int leftEnd = w.left, rightFrom = w.right;
    while (leftEnd > 0 && w.left - leftEnd < kBesideGap && At(leftEnd - 1) >= aboveOutside_ &&
           At(leftEnd - 1) <= At(leftEnd))
      --leftEnd;
    while (rightFrom < width_ - 1 && rightFrom - w.right < kBesideGap && At(rightFrom) >= aboveOutside_ &&
           At(rightFrom) <= At(rightFrom - 1))
      ++rightFrom;
    leftEnd = std::min(leftEnd, w.left - kOutsideBlur);
    rightFrom = std::max(rightFrom, w.right + kOutsideBlur);
    const int before = leftEnd > 0 ? darkBefore_[static_cast<std::size_t>(leftEnd)] : 0;
    const int after = rightFrom < width_ ? darkFrom_[static_cast<std::size_t>(rightFrom)] : width_;
    return (before == 0 || leftEnd - before >= kClearStretch) &&
           (after == width_ || after - rightFrom >= kClearStretch);
  }
  // The dark objects the zone holds: runs of columns darker than the
  // outside's limit, those less than kClearStretch columns apart taken as
  // one.
  std::vector<Span> Objects() const {
    std::vector<Span> objects;
    for (int x = darkFrom_[0]; x < width_;) {
      int end = x;
      for (;;) {
        while (end < width_ && At(end) >= aboveOutside_) ++end;
        const int next = darkFrom_[static_cast<std::size_t>(end)];
        if (next >= width_ || next - end >= kClearStretch) {
          objects.push_back({x, end});
          x = next;
          break;
        }
        end = next;
      }
    }
    return objects;
  }

  // The steps of the outer walls: the background beside each, and each
  // wall's darkest column (in its half of the vessel).
  Steps OuterSteps(const Span& w) const {
    const int middle = (w.left + w.right) / 2;
    Steps s;
    s.besideLeft = MedianOf(w.left - kBesideGap - kBesideReach, w.left - kBesideGap);
    s.besideRight = MedianOf(w.right + kBesideGap, w.right + kBesideGap + kBesideReach);
    if (s.besideLeft < 0.0) s.besideLeft = MedianOf(0, w.left);
    if (s.besideRight < 0.0) s.besideRight = MedianOf(w.right, width_);
    s.darkLeft = DarkestOf(w.left, middle);
    s.darkRight = DarkestOf(middle, w.right);
    return s;
  }

  // Whether the walls at `level` hold a vessel: two walls of about one
  // thickness with its lumen between them. Where the level marks several
  // bands, the widest unmarked stretch between them is the lumen and the
  // bands on either side are the walls (a wall's lines lie closer together
  // than its lumen is wide); where it marks one band (a lumen as dark as
  // the level), its outer quarters must stand out of the brightest of its
  // middle by the vessel's least contrast. Unmarked stretches that leave
  // walls of unlike thickness but all lie in the outer quarters, none wider
  // than an eighth of the band, lie between the lines of a wall (the
  // background between the vessel and something dark beside it is wider):
  // the band is then judged as one (a lumen filled in as dark as the level,
  // between walls with gaps).
  bool HoldsAVessel(const Span& w, int level) const {
    const int q = (w.right - w.left) / 4;
    int gapFrom = 0, gapTo = 0;  // the widest unmarked stretch
    bool middleGap = false;      // an unmarked column in the middle half
    for (int x = w.left; x < w.right;) {
      if (At(x) >= level) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < w.right && At(x) < level) ++x;
      if (x - from > gapTo - gapFrom) gapFrom = from, gapTo = x;
      if (from < w.right - q && x > w.left + q) middleGap = true;
    }
    if (gapTo > gapFrom) {
      if (WallsAlike(gapFrom - w.left, w.right - gapTo)) return true;
      if (middleGap || 2 * (gapTo - gapFrom) >= q) return false;
    }
    if (q < 1) return false;
    const int leftDark = DarkestOf(w.left, w.left + q), rightDark = DarkestOf(w.right - q, w.right);
    int middleBright = 255;
    for (int x = w.left + q; x < w.right - q; ++x) middleBright = std::min(middleBright, At(x));
    return middleBright + kMinContrast <= std::min(leftDark, rightDark);
  }

  // The share of the zone that the columns at or above `level` span.
  double ShareAtOrAbove(int level) const {
    level = std::clamp(level, 0, kLevels - 1);
    const int span = end_[static_cast<std::size_t>(level)] - first_[static_cast<std::size_t>(level)];
    return width_ > 0 ? std::max(span, 0) / static_cast<double>(width_) : 0.0;
  }

 private:
  // The least darkness with more than `count` of the columns [from, to) at
  // or below it (for a count below their number), found by halving the
  // darknesses from their lightest to their darkest: at most eight counts
  // over the columns, each without a branch per column (partly sorting a
  // copy of them, as std::nth_element does, goes column by column with a
  // branch at each that is often guessed wrong).
  int LeastWithMoreAtOrBelow(int from, int to, int count) const {
    std::uint8_t lightest = 255, darkest = 0;
    for (int x = from; x < to; ++x) {
      lightest = std::min(lightest, p_[x]);
      darkest = std::max(darkest, p_[x]);
    }
    int lo = lightest, hi = darkest;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (CountAtOrBelow(from, to, static_cast<std::uint8_t>(mid)) > count) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }
  // How many of the columns [from, to) are at or below `level`: counted in
  // a byte for up to 255 columns at a time, so that the processor compares
  // and adds 16 or more columns in one step.
  int CountAtOrBelow(int from, int to, std::uint8_t level) const {
    int count = 0;
    for (int start = from; start < to; start += 255) {
      const int end = std::min(to, start + 255);
      std::uint8_t some = 0;
      for (int x = start; x < end; ++x) some += p_[x] <= level ? 1 : 0;
      count += some;
    }
    return count;
  }

  const std::uint8_t* p_;  // the profile, width_ columns
  const int width_;
  const int sd_;
  std::array<int, kLevels> first_{};  // first column at or above the level, width when none
  std::array<int, kLevels> end_{};    // one past the last such column, 0 when none
  int darkest_ = 0;
  int bright_ = 0;
  // The lowest level darker than the picture's outside may be (the bright
  // level and a share of the contrast beyond it).
  int aboveOutside_ = 0;
  int lowest_ = 1;
  int highest_ = 0;
  std::vector<int> darkBefore_, darkFrom_;
};

// How a level is chosen for one pair of edges.
struct Rule {
  int reach = 0;        // how far a new choice's edges may lie from their own middles
  int farReach = 0;     // the same where no level lies within reach
  int keepReach = 0;    // the same for a kept level
  double search = 0.0;  // how far from the middle of the steps a new choice looks, as a share of their contrast
  int clearance = 0;    // levels from the nearest jump
};

// A pair of edges at each level, as `EdgesAt` gives them (its Side: each
// side's edge whatever the other's, -1 for none; its Vessel: whether a pair
// of edges measures a vessel), with each side's edge at the level halfway
// up its own step.
template <typename EdgesAt>
class Levels {
 public:
  Levels(EdgesAt at, const Steps& steps, const Rule& rule) : at_(std::move(at)), rule_(rule), middle_(steps.Middle()) {
    range_ = std::max(kMinClearance, static_cast<int>(std::lround(rule.search * steps.Contrast())));
    ownLeft_ = at_.Side(steps.MiddleLeft()).left;
    ownRight_ = at_.Side(steps.MiddleRight()).right;
  }

  const Rule& Rules() const { return rule_; }
  int Middle() const { return middle_; }
  int Range() const { return range_; }
  // The edges at `level` where they measure a vessel, else nothing.
  std::optional<Span> At(int level) const {
    const Span e = Side(level);
    return Measures(level, e) ? std::optional(e) : std::nullopt;
  }
  // Each side's edge at `level`, and whether those at `level` measure a
  // vessel.
  Span Side(int level) const { return at_.Side(level); }
  bool Measures(int level, const Span& e) const { return level >= 1 && level < kLevels && at_.Vessel(e); }
  // How far the edges `e` lie from those at their own middles, in pixels,
  // each, and both together; -1 without middles.
  int Farthest(const Span& e) const {
    if (ownLeft_ < 0 || ownRight_ < 0) return -1;
    return std::max(std::abs(e.left - ownLeft_), std::abs(e.right - ownRight_));
  }
  int Offset(const Span& e) const { return std::abs(e.left - ownLeft_) + std::abs(e.right - ownRight_); }
  // Whether the edges move by a jump (or stop measuring a vessel) between
  // `a` and the level above, whose edges are `b`.
  static bool Jump(const std::optional<Span>& a, const std::optional<Span>& b) { return !a || !b || Jump(*a, *b); }
  // The same for edges that both measure a vessel.
  static bool Jump(const Span& a, const Span& b) {
    return std::abs(a.left - b.left) > kJump || std::abs(a.right - b.right) > kJump;
  }

 private:
  EdgesAt at_;
  Rule rule_;
  int middle_ = 0;
  int range_ = 0;
  int ownLeft_ = -1, ownRight_ = -1;
};

// A choice of level: the level, and whether it is the kept one.
struct Choice {
  int level = 0;
  bool kept = false;
};

// Whether the kept `level` still works: reachable, its edges within
// keepReach of their own middles, its clearance from every jump, and
// `valid`.
template <typename L, typename Valid>
bool Keeps(const Columns& k, const L& e, int level, Valid valid) {
  if (!k.Reachable(level)) return false;
  const std::optional<Span> here = e.At(level);
  if (!here) return false;
  const int far = e.Farthest(*here);
  if (far < 0 || far > e.Rules().keepReach) return false;
  std::optional<Span> previous = e.At(level - e.Rules().clearance);
  for (int l = level - e.Rules().clearance; l < level + e.Rules().clearance; ++l) {
    const std::optional<Span> next = e.At(l + 1);
    if (L::Jump(previous, next)) return false;
    previous = next;
  }
  return valid(level);
}

// A new level for the edges: of the levels within the rule's range of the
// middle of the steps that are reachable and have their clearance from
// every jump, one whose edges lie within reach of their own middles (or
// farReach, where none does), the one whose edges lie nearest them (the
// furthest from a jump, then the nearest to the middle, among equals).
// `valid`, the dearest check, is asked of as few levels as may be.
template <typename L, typename Valid>
std::optional<int> ChooseLevel(const Columns& k, const L& e, Valid valid) {
  const Rule& rule = e.Rules();
  const int from = std::max(e.Middle() - e.Range(), 1), to = std::min(e.Middle() + e.Range(), 255);
  if (from > to) return std::nullopt;
  // The edges over the levels looked at, with room for the clearance,
  // whether they measure a vessel, and how many levels down (and up) from
  // each the edges go without a jump. (Arrays over all levels, of which
  // only [lo, hi] is filled and read; the edges apart from whether they
  // measure a vessel, which the loops over them take faster than
  // std::optional.)
  const int lo = std::max(from - rule.clearance - 1, 0), hi = std::min(to + rule.clearance + 1, kLevels - 1);
  std::array<int, kLevels> left, right;
  std::array<bool, kLevels> measured;
  for (int l = lo; l <= hi; ++l) {
    const auto i = static_cast<std::size_t>(l);
    const Span s = e.Side(l);
    left[i] = s.left;
    right[i] = s.right;
    measured[i] = e.Measures(l, s);
  }
  std::array<bool, kLevels> jumpUp;  // between the level and the one above
  for (int l = lo; l < hi; ++l) {
    const auto i = static_cast<std::size_t>(l);
    jumpUp[i] = !measured[i] || !measured[i + 1] || L::Jump(Span{left[i], right[i]}, Span{left[i + 1], right[i + 1]});
  }
  std::array<int, kLevels> below, above;
  below[static_cast<std::size_t>(lo)] = 0;
  for (int l = lo + 1; l <= hi; ++l) {
    const auto i = static_cast<std::size_t>(l);
    below[i] = jumpUp[i - 1] ? 0 : below[i - 1] + 1;
  }
  above[static_cast<std::size_t>(hi)] = 0;
  for (int l = hi - 1; l >= lo; --l) {
    const auto i = static_cast<std::size_t>(l);
    above[i] = jumpUp[i] ? 0 : above[i + 1] + 1;
  }
  struct Candidate {
    int level, offset, clearance, distance;
  };
  // `level` as a candidate for edges within `reach` of their own middles.
  const auto candidate = [&](int level, int reach) -> std::optional<Candidate> {
    const auto i = static_cast<std::size_t>(level);
    if (!measured[i]) return std::nullopt;
    const Span s{left[i], right[i]};
    const int far = e.Farthest(s);
    if (far < 0 || far > reach) return std::nullopt;
    const int clearance = std::min(below[i], above[i]);
    if (clearance < rule.clearance || !k.Reachable(level)) return std::nullopt;
    return Candidate{level, e.Offset(s), clearance, std::abs(level - e.Middle())};
  };
  const auto better = [](const Candidate& a, const Candidate& b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    if (a.clearance != b.clearance) return a.clearance > b.clearance;
    return a.distance < b.distance;
  };
  // The levels within reach, then (where none of those is valid) within
  // farReach: a second look no further than the first finds nothing new.
  const int reaches[] = {rule.reach, rule.farReach};
  for (int look = 0; look < (rule.farReach != rule.reach ? 2 : 1); ++look) {
    const int reach = reaches[look];
    // Mostly the best is valid and alone in being best: then a look over
    // the levels finds it without sorting the candidates.
    std::optional<Candidate> best;
    bool alone = true;
    for (int level = from; level <= to; ++level) {
      const std::optional<Candidate> c = candidate(level, reach);
      if (!c) continue;
      if (!best || better(*c, *best)) {
        best = c;
        alone = true;
      } else if (!better(*best, *c)) {
        alone = false;
      }
    }
    if (!best) continue;
    if (alone && valid(best->level)) return best->level;
    // Else all of them in order, best first. (Where two are equally good,
    // the order that the sort leaves them in decides between them.)
    std::array<Candidate, kLevels> candidates;
    std::size_t count = 0;
    for (int level = from; level <= to; ++level)
      if (const std::optional<Candidate> c = candidate(level, reach)) candidates[count++] = *c;
    std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count), better);
    for (std::size_t i = alone ? 1 : 0; i < count; ++i)
      if (valid(candidates[i].level)) return candidates[i].level;
  }
  return std::nullopt;
}

// The level for the edges: `kept` while it still works, else a new one. A
// new choice that falls on the kept level keeps it: the level the rule
// chooses may put an edge a pixel off its own middle where no level puts it
// nearer, and the zone then keeps that level rather than choosing it anew on
// every frame.
template <typename L, typename Valid>
std::optional<Choice> ChooseOrKeep(const Columns& k, const L& e, std::optional<int> kept, Valid valid) {
  if (kept && Keeps(k, e, *kept, valid)) return Choice{*kept, true};
  if (const std::optional<int> level = ChooseLevel(k, e, valid)) return Choice{*level, kept == level};
  return std::nullopt;
}

constexpr Rule kOuterRule{kOuterReach, kOuterFarReach, kKeepReach, kOuterSearchShare, kMinClearance};
constexpr Rule kInnerRule{kInnerReach, kInnerReach, kKeepReach, kInnerSearchShare, kInnerClearance};

// The outer walls at each level.
struct OuterAt {
  const Columns& k;
  Span Side(int level) const { return k.Outermost(level); }
  bool Vessel(const Span& w) const { return k.WallsInside(w); }
};

Levels<OuterAt> OuterLevels(const Columns& k, const Steps& steps) {
  Rule rule = kOuterRule;
  rule.clearance = std::max(kMinClearance, static_cast<int>(std::lround(kOuterClearanceShare * steps.Contrast())));
  return Levels(OuterAt{k}, steps, rule);
}

// The level halfway up the outer walls' steps, reached from halfway between
// the picture's bright level and its darkest column, with those steps.
std::optional<std::pair<int, Steps>> OuterMiddle(const Columns& k) {
  int level = (k.Bright() + k.Darkest() + 1) / 2;
  Steps steps;
  for (int i = 0; i < kSettleSteps; ++i) {
    const std::optional<Span> w = k.WallsAt(level);
    if (!w) return std::nullopt;
    steps = k.OuterSteps(*w);
    const int next = steps.Middle();
    if (next == level) break;
    level = next;
  }
  return std::pair{level, steps};
}

// The middle of the outer walls' steps (OuterMiddle's) where it has the
// contrast of a vessel, and the walls there.
struct OuterMiddleWalls {
  int level = 0;
  Steps steps;
  std::optional<Span> walls;
};
std::optional<OuterMiddleWalls> MiddleWalls(const Columns& k) {
  if (k.Width() < 2 || !k.HasContrast()) return std::nullopt;
  const std::optional<std::pair<int, Steps>> middle = OuterMiddle(k);
  if (!middle || middle->second.Contrast() < kMinContrast) return std::nullopt;
  return OuterMiddleWalls{middle->first, middle->second, k.WallsAt(middle->first)};
}

// The outer walls: those at `kept` while it still works (the steps read at
// its walls), else at a new level (the steps read at the middle of the
// walls' steps, as `middle` has them where it is given: MiddleWalls of
// `k`); with the steps. (A new level that is the kept one keeps it, as in
// ChooseOrKeep.)
std::optional<std::pair<Choice, Steps>> ChooseOuter(const Columns& k, std::optional<int> kept,
                                                    const std::optional<OuterMiddleWalls>* middle = nullptr) {
  const auto holds = [&k](int level) {
    const std::optional<Span> w = k.WallsAt(level);
    return w && k.HoldsAVessel(*w, level);
  };
  if (kept) {
    if (const std::optional<Span> w = k.WallsAt(*kept)) {
      const Steps steps = k.OuterSteps(*w);
      if (steps.Contrast() >= kMinContrast && Keeps(k, OuterLevels(k, steps), *kept, holds))
        return std::pair{Choice{*kept, true}, steps};
    }
  }
  const std::optional<OuterMiddleWalls> found = middle ? *middle : MiddleWalls(k);
  if (!found) return std::nullopt;
  const std::optional<int> level = ChooseLevel(k, OuterLevels(k, found->steps), holds);
  if (!level) return std::nullopt;
  return std::pair{Choice{*level, kept == level}, found->steps};
}

// The lumen at each level within the walls `w`, read from the vessel's
// middle outwards: a level at or below the middle's darkness, or one that
// leaves walls of unlike thickness, has none.
class LumenScan {
 public:
  LumenScan(const Columns& k, const Span& w) : w_(w) {
    const int middle = w.left + (w.right - w.left) / 2;
    middleDarkness_ = k.At(middle);
    // For each level above the middle's darkness (the others have no
    // lumen), the first column at or above it going out from the middle on
    // each side: the nearest to the middle of the columns of the darknesses
    // from the level up to the vessel's darkest (above which there is
    // none). The nearest of each darkness on the left is written last going
    // right, on the right going left: as in Columns, without a branch that
    // depends on the columns.
    const int darkest = k.DarkestOf(w.left, w.right);
    std::fill(left_.begin() + darkest + 1, left_.end(), -1);
    std::fill(right_.begin() + darkest + 1, right_.end(), -1);
    std::array<int, kLevels> leftOf, rightOf;
    std::fill_n(leftOf.begin(), darkest + 1, -1);
    std::fill_n(rightOf.begin(), darkest + 1, w.right);
    for (int x = w.left; x < middle; ++x) leftOf[static_cast<std::size_t>(k.At(x))] = x + 1;
    for (int x = w.right - 1; x > middle; --x) rightOf[static_cast<std::size_t>(k.At(x))] = x;
    int left = -1, right = w.right;
    for (int level = darkest; level > middleDarkness_; --level) {
      const auto i = static_cast<std::size_t>(level);
      left = std::max(left, leftOf[i]);
      right = std::min(right, rightOf[i]);
      left_[i] = left;
      right_[i] = right < w.right ? right : -1;
    }
  }
  bool Vessel(const Span& e) const {
    return e.left > w_.left && e.right >= 0 && WallsAlike(e.left - w_.left, w_.right - e.right);
  }
  Span Side(int level) const {
    if (level <= middleDarkness_ || level >= kLevels) return {-1, -1};
    return {left_[static_cast<std::size_t>(level)], right_[static_cast<std::size_t>(level)]};
  }

 private:
  Span w_;
  int middleDarkness_ = 0;
  std::array<int, kLevels> left_, right_;  // above the middle's darkness only
};

// Where the darkness `at` gives crosses `level` at an edge near column
// `around` (within `reach` columns of a zone `width` wide), in pixel
// boundaries: rising into a wall going right (`rising`: the first such rise
// in the window), or falling out of one (the last fall); nothing when the
// window starts (ends) at or above the level or holds no such edge.
template <typename Darkness>
std::optional<double> EdgeNear(Darkness at, int width, int around, int reach, int level, bool rising) {
  const int from = std::max(around - reach, 0), to = std::min(around + reach, width - 1);
  if (from >= to) return std::nullopt;
  const auto d = [&at](int c) { return static_cast<double>(at(c)); };
  if (rising) {
    if (d(from) >= level) return std::nullopt;
    int c = from;
    while (c <= to && d(c) < level) ++c;
    if (c > to) return std::nullopt;
    return c - 0.5 + (level - d(c - 1)) / (d(c) - d(c - 1));
  }
  if (d(to) >= level) return std::nullopt;
  int c = to;
  while (c >= from && d(c) < level) --c;
  if (c < from) return std::nullopt;
  return c + 0.5 + (d(c) - level) / (d(c) - d(c + 1));
}

// The slants of the walls `found`, in pixels per row, from where their
// edges lie in the zone's upper and lower rows, each at the level halfway
// up its own step (where it is steepest: the level the walls were found at
// may lie far from that, on a picture too dim for the cut-offs to reach the
// middle, where the halves' edges wander); nothing when that cannot be
// told.
struct Slant {
  double left = 0.0, right = 0.0;
};
// (`halves`: a ColumnHalves, or the running sums that give them.)
template <typename Halves>
bool NoHalves(const Halves& halves) {
  if constexpr (std::is_same_v<Halves, ColumnHalves>) {
    return halves.Empty();
  } else {
    return halves.HalvesEmpty();
  }
}
template <typename Halves>
std::optional<Slant> SlantOf(const Span& found, const Steps& steps, const Halves& halves, int rows) {
  if (NoHalves(halves) || rows < 2) return std::nullopt;
  const int reach = std::max(4, rows / 4), width = halves.Width();
  const auto upper = [&halves](int c) { return halves.Upper(c); };
  const auto lower = [&halves](int c) { return halves.Lower(c); };
  const int left = steps.MiddleLeft(), right = steps.MiddleRight();
  const std::optional<double> upperLeft = EdgeNear(upper, width, found.left, reach, left, true);
  const std::optional<double> lowerLeft = EdgeNear(lower, width, found.left, reach, left, true);
  const std::optional<double> upperRight = EdgeNear(upper, width, found.right, reach, right, false);
  const std::optional<double> lowerRight = EdgeNear(lower, width, found.right, reach, right, false);
  if (!upperLeft || !lowerLeft || !upperRight || !lowerRight) return std::nullopt;
  // The halves' middle rows lie half the zone's height apart.
  return Slant{2.0 * (*lowerLeft - *upperLeft) / rows, 2.0 * (*lowerRight - *upperRight) / rows};
}

// The level that a cut-off the zone keeps (`keep`) marks from; none for a
// cut-off it does not keep.
std::optional<int> KeptLevel(const Columns& k, bool keep, double cutOff) {
  return keep ? std::optional(k.LevelOf(cutOff)) : std::nullopt;
}

// Whether the picture's light keeps every cut-off from finding the walls
// (JudgePicture, on the columns as the rule sees them).
// The verdict on a picture whose walls barely stand out of its
// background: white or black; nothing when neither.
std::optional<PictureVerdict> JudgeEven(const Columns& k) {
  if (k.Width() < 2) return PictureVerdict::kMeasurable;
  if (k.Darkest() - k.Bright() >= kWashedOut) return std::nullopt;
  if (k.Bright() <= kWhite) return PictureVerdict::kTooBright;
  // Even and dark: no light at all.
  if (k.Bright() >= 128) return PictureVerdict::kTooDark;
  return PictureVerdict::kMeasurable;
}

PictureVerdict Judge(const Columns& k) {
  if (const std::optional<PictureVerdict> even = JudgeEven(k)) return *even;
  // The level between the background and the vessel, as the outer walls
  // would have it, or halfway between the bright level and the darkest.
  const std::optional<std::pair<int, Steps>> middle = OuterMiddle(k);
  const int level = middle ? middle->first : (k.Bright() + k.Darkest() + 1) / 2;
  if (k.Spread() > 0 && level > k.Highest() && k.ShareAtOrAbove(level) >= kVesselShare) return PictureVerdict::kTooDark;
  return PictureVerdict::kMeasurable;
}

// Why auto threshold finds no walls, where the picture tells: a picture too
// dark for any level (or white), or a zone that holds more dark objects
// than the two walls of a vessel.
PictureVerdict JudgeSearch(const Columns& k) {
  if (const std::optional<PictureVerdict> even = JudgeEven(k)) return *even;
  if (k.TooDark()) return PictureVerdict::kTooDark;
  if (k.Objects().size() > 2) return PictureVerdict::kSeveralObjects;
  return PictureVerdict::kMeasurable;
}

// The first part of the search: the outer walls, with the steps it read
// (in `wallSteps`, where it found walls); the lumen is left to
// SearchLumen.
AutoThresholdResult SearchOuter(const Columns& k, double outerCutOff, double innerCutOff, bool keepOuter,
                                Steps& wallSteps, const std::optional<OuterMiddleWalls>* middle = nullptr) {
  AutoThresholdResult result;
  result.outerCutOff = outerCutOff;
  result.innerCutOff = innerCutOff;
  const std::optional<std::pair<Choice, Steps>> walls =
      k.Width() >= 2 && k.HasContrast() ? ChooseOuter(k, KeptLevel(k, keepOuter, outerCutOff), middle) : std::nullopt;
  if (!walls) {
    result.picture = JudgeSearch(k);
    return result;
  }
  const auto& [outerLevel, outerSteps] = *walls;
  wallSteps = outerSteps;
  const double outer = outerLevel.kept ? outerCutOff : k.CutOffOf(outerLevel.level);
  // The search marks from the cut-off's level (LevelOf divides as it
  // does), so the plain search at that cut-off gives these very walls: the
  // first and the last column at the level.
  if (k.LevelOf(outer) != outerLevel.level) return result;
  const Span w = *k.WallsAt(outerLevel.level);
  result.found = true;
  result.outerLeft = w.left;
  result.outerRight = w.right;
  result.outerChosen = !outerLevel.kept;
  result.outerCutOff = outer;
  return result;
}

// The darkness of the line of a wall next to the lumen, on the side of
// `step` (-1 left, +1 right): going out from column `middle` towards the
// wall's darkest column `darkest`, the first darkest column at least halfway
// between the lumen's level and the wall's darkest, past which the columns
// lighten by kLineFallShare of that contrast; else the wall's darkest.
double LineNextToLumen(const Columns& k, int middle, int step, int darkest, double lumen) {
  const int wall = k.At(darkest);
  const double least = 0.5 * (lumen + wall), fall = kLineFallShare * (wall - lumen);
  int peak = -1;
  for (int c = middle; c != darkest; c += step) {
    const int v = k.At(c);
    if (v > peak) {
      peak = v;
    } else if (peak >= least && v <= peak - fall) {
      return peak;
    }
  }
  return wall;
}

// Where the columns, going out from column `middle` by `step`, first reach
// `level`, in pixel boundaries rounded to the nearest (column c spans
// [c, c + 1), its darkness taken at its centre, linear between centres);
// -1 when they do not before `end`.
int CrossingFromMiddle(const Columns& k, int middle, int step, double level, int end) {
  for (int c = middle + step; c != end; c += step) {
    if (k.At(c) < level) continue;
    const double before = k.At(c - step), at = k.At(c);
    const double crossing = c - step + 0.5 + step * (level - before) / (at - before);
    return static_cast<int>(std::lround(crossing));
  }
  return -1;
}

// The second part: the lumen within the walls that SearchOuter found (in
// `result`), whose steps it read (`outerSteps`). Each of its edges is read
// where a careful eye reads it: where the columns, going out from the
// vessel's middle, cross halfway between the lumen's level (the median of
// the vessel's middle half) and the darkness of the wall's line next to
// the lumen (not the wall's darkest line, which may lie further in: a wall
// of several lines would read the lumen too wide). A lumen that cannot be
// told from the walls says so in the verdict.
void SearchLumen(const Columns& k, const Steps& outerSteps, double innerCutOff, bool keepInner,
                 AutoThresholdResult& result) {
  const Span w{result.outerLeft, result.outerRight};
  result.picture = PictureVerdict::kLumenUnclear;
  const int quarter = (w.right - w.left) / 4;
  const double lumen = k.MedianOf(w.left + quarter, w.right - quarter);
  const int middle = w.left + (w.right - w.left) / 2;
  // Walls that barely stand out of the lumen cannot be told from it.
  const double contrast = std::min(outerSteps.darkLeft, outerSteps.darkRight) - lumen;
  if (contrast < std::max<double>(kMinContrast, kLumenShare * outerSteps.Contrast())) return;
  const int darkLeft = k.DarkestColumn(w.left, middle), darkRight = k.DarkestColumn(middle, w.right);
  if (darkLeft < 0 || darkRight < 0) return;
  const double levelLeft = 0.5 * (lumen + LineNextToLumen(k, middle, -1, darkLeft, lumen));
  const double levelRight = 0.5 * (lumen + LineNextToLumen(k, middle, +1, darkRight, lumen));
  if (k.At(middle) >= std::min(levelLeft, levelRight)) return;
  const int left = CrossingFromMiddle(k, middle, -1, levelLeft, darkLeft - 1);
  const int right = CrossingFromMiddle(k, middle, +1, levelRight, darkRight + 1);
  if (left <= w.left || right < 0 || right >= w.right || !WallsAlike(left - w.left, w.right - right)) return;
  result.lumenFound = true;
  result.lumenLeft = left;
  result.lumenRight = right;
  result.picture = PictureVerdict::kMeasurable;
  // The cut-off in force: the one that marks from the level between the
  // two sides' (each side's own level is what reads its edge).
  const int level = std::clamp(static_cast<int>(std::lround(0.5 * (levelLeft + levelRight))), 1, 255);
  const double inner = k.Spread() > 0 && level >= k.LevelOf(kLowestCutOff) ? k.CutOffOf(level) : innerCutOff;
  result.innerChosen = !keepInner || inner != innerCutOff;
  result.innerCutOff = inner;
}

AutoThresholdResult SearchColumns(const ColumnProfile& columns, double outerCutOff, double innerCutOff,
                                  bool ignoreLumen, bool keepOuter, bool keepInner) {
  const Columns k(columns);
  Steps steps;
  AutoThresholdResult result = SearchOuter(k, outerCutOff, innerCutOff, keepOuter, steps);
  if (result.found && !ignoreLumen) SearchLumen(k, steps, innerCutOff, keepInner, result);
  return result;
}

// A zone that holds more dark objects than a vessel's two walls (the tip of
// the pipette, debris): the search on the part of the zone around each two
// neighbouring objects, from halfway to the object before them to halfway
// to the one after. The vessel is where exactly one such part holds one;
// where several do, the zone cannot tell which (and says so).
std::optional<AutoThresholdResult> SearchBesideOthers(const ColumnProfile& columns, const Columns& k,
                                                      double outerCutOff, double innerCutOff, bool ignoreLumen,
                                                      bool keepOuter, bool keepInner) {
  const std::vector<Span> objects = k.Objects();
  const std::size_t n = objects.size();
  if (n < 3) return std::nullopt;
  std::optional<AutoThresholdResult> found;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const int from = i == 0 ? 0 : (objects[i - 1].right + objects[i].left) / 2;
    const int to = i + 2 == n ? k.Width() : (objects[i + 1].right + objects[i + 2].left) / 2;
    ColumnProfile part{{columns.profile.begin() + from, columns.profile.begin() + to}, columns.sd};
    AutoThresholdResult r = SearchColumns(part, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
    if (!r.found) continue;
    if (found) {
      AutoThresholdResult several;
      several.outerCutOff = outerCutOff;
      several.innerCutOff = innerCutOff;
      several.picture = PictureVerdict::kSeveralObjects;
      return several;
    }
    r.outerLeft += from, r.outerRight += from;
    if (r.lumenFound) r.lumenLeft += from, r.lumenRight += from;
    found = r;
  }
  return found;
}

AutoThresholdResult Search(const ColumnProfile& columns, double outerCutOff, double innerCutOff, bool ignoreLumen,
                           bool keepOuter, bool keepInner) {
  AutoThresholdResult result = SearchColumns(columns, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
  if (result.found || result.picture != PictureVerdict::kSeveralObjects) return result;
  const Columns k(columns);
  if (std::optional<AutoThresholdResult> beside =
          SearchBesideOthers(columns, k, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner))
    return *beside;
  return result;
}

// SearchZoneWithAutoThreshold, with `upright` giving the columns of the
// zone's `rows` rows shifted as MeasureUprightColumns shifts them.
template <typename Upright, typename Halves>
AutoThresholdResult SearchZone(Upright upright, int rows, ColumnProfile& columns, const Halves& halves,
                               double outerCutOff, double innerCutOff, bool ignoreLumen, bool keepOuter,
                               bool keepInner) {
  const Columns k(columns);
  // The search on the upright columns of walls `w` (with steps `steps`)
  // where they slant; nothing where they do not, or where no walls are
  // found on those columns. Each wall stands upright by its own slant (the
  // walls of a vessel that widens or narrows along the zone are not
  // parallel): the columns left of the vessel's middle take the left
  // wall's, the others the right wall's.
  const auto searchUpright = [&](const Span& w, const Steps& steps) -> std::optional<AutoThresholdResult> {
    const std::optional<Slant> slant = SlantOf(w, steps, halves, rows);
    if (!slant || std::max(std::abs(slant->left), std::abs(slant->right)) * rows < kSlantPixels) return std::nullopt;
    std::optional<ColumnProfile> straight = upright(slant->left, (w.left + w.right) / 2, slant->right);
    if (!straight) return std::nullopt;
    AutoThresholdResult result = Search(*straight, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
    if (!result.found) return std::nullopt;
    columns = std::move(*straight);
    return result;
  };
  // The slant is told from the picture alone, by the walls at the middle of
  // their steps, before any cut-off is kept or chosen: a slanting vessel's
  // cut-offs are then kept (or chosen) on the upright columns that it is
  // measured on, and a held picture gives the same upright columns, on
  // which the cut-offs chosen there stay kept. (On the slanting columns,
  // whose edges the slant blurs, a level chosen on the upright ones seldom
  // puts the edges where their middles do.)
  const std::optional<OuterMiddleWalls> middle = MiddleWalls(k);
  if (middle && middle->walls) {
    if (std::optional<AutoThresholdResult> straight = searchUpright(*middle->walls, middle->steps)) return *straight;
  }
  // Walls that stand upright, or that the upright columns do not show; or,
  // without a middle to tell the slant by, the walls that a kept cut-off
  // finds, measured upright where those slant. (Their lumen is searched
  // only where they are not measured upright after all: its search would
  // be wasted on columns that are then replaced.)
  Steps steps;
  AutoThresholdResult first = SearchOuter(k, outerCutOff, innerCutOff, keepOuter, steps, &middle);
  if (!first.found) {
    if (first.picture == PictureVerdict::kSeveralObjects) {
      if (std::optional<AutoThresholdResult> beside =
              SearchBesideOthers(columns, k, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner))
        return *beside;
    }
    return first;
  }
  if (!(middle && middle->walls)) {
    if (std::optional<AutoThresholdResult> straight = searchUpright(Span{first.outerLeft, first.outerRight}, steps))
      return *straight;
  }
  if (!ignoreLumen) SearchLumen(k, steps, innerCutOff, keepInner, first);
  return first;
}

}  // namespace

AutoThresholdResult SearchZoneWithAutoThreshold(const GreyImageView& pixels, ColumnProfile& columns,
                                                const ColumnHalves& halves, double outerCutOff, double innerCutOff,
                                                bool ignoreLumen, bool keepOuter, bool keepInner) {
  return SearchZone(
      [&pixels](double leftSlope, int split, double rightSlope) {
        return MeasureUprightColumns(pixels, leftSlope, split, rightSlope);
      },
      pixels.height, columns, halves, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
}

AutoThresholdResult SearchZoneWithAutoThreshold(const ColumnRunningSums& sums, ColumnProfile& columns,
                                                double outerCutOff, double innerCutOff, bool ignoreLumen,
                                                bool keepOuter, bool keepInner) {
  return SearchZone([&sums](double leftSlope, int split,
                            double rightSlope) { return sums.UprightProfile(leftSlope, split, rightSlope); },
                    sums.Rows(), columns, sums, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
}

PictureVerdict JudgePicture(const ColumnProfile& columns) { return Judge(Columns(columns)); }

AutoThresholdResult SearchWithAutoThreshold(const ColumnProfile& columns, double outerCutOff, double innerCutOff,
                                            bool ignoreLumen, bool keepOuter, bool keepInner) {
  return Search(columns, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
}

}  // namespace ORV
