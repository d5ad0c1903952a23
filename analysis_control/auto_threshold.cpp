#include "analysis_control/auto_threshold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace ORV {

namespace {

// The bright level: the darkness that this share of the columns does not
// exceed.
constexpr double kBrightShare = 0.1;
// The least contrast a wall has against what lies beside it, in levels.
constexpr int kMinContrast = 6;
// Too bright: the bright level is at most this darkness (the background is
// white) and the walls stand out by less than kWashedOut levels.
constexpr int kWhite = 2;
constexpr int kWashedOut = 12;
// Too dark for the search: the picture's bright level darker than this (a
// background under a quarter of the camera's range, where the vessel's
// contrast is a quarter of what it would show and drowns in noise).
constexpr int kDarkestBright = 191;
// The zone's dark objects: runs of columns at least this share of the way
// from the bright level to the darkest, those less than kMergeGap columns
// apart taken as one (the lines of a wall). More than kMostObjects of them
// is no picture of a vessel.
constexpr double kObjectShare = 0.5;
constexpr int kMergeGap = 12;
constexpr int kMostObjects = 16;
// The background beside an outer wall: the median of up to kBesideReach
// columns that start kBesideGap columns off the wall's object (clear of its
// blur, of the halo beside it and of the ramp that a vessel at a slant to
// the zone gives it), and at least kLeastBeside of them (else the wall is
// cut by the zone's side). It lies no more than kOutsideShare of the
// picture's contrast beyond its bright level.
constexpr int kBesideGap = 6;
constexpr int kBesideReach = 32;
constexpr int kLeastBeside = 4;
constexpr double kOutsideShare = 0.35;
// Going out from a wall's darkest column, this many columns in a row
// lighter than kBodyShare of the wall's contrast against the background
// beside it end the wall: its body between its lines, darker than that,
// does not, nor do fewer such columns (a gap between its lines).
constexpr int kWallEnd = 4;
constexpr double kBodyShare = 0.25;
// A wall is at least this share of the background's brightness darker than
// it.
constexpr double kLeastWallShare = 0.3;
// The thinner wall is at least this share of the thicker one (less kSlack
// on each): the two sides of one vessel, which near the vessel's tie may
// differ a good deal.
constexpr double kWallRatio = 0.4;
constexpr int kSlack = 3;
// A vessel whose lumen is filled in as dark as its walls shows as one
// object: at least this share of the zone.
constexpr double kVesselShare = 0.25;
// The walls stand out of the lumen by this share of their contrast against
// the background.
constexpr double kLumenShare = 0.25;
// A wall's inner line (a dark line with a gap between it and the rest of
// the wall, lighter than it by kLineGapShare of the walls' contrast against
// the lumen) ends the lumen where it comes within kLineNearShare of that
// contrast of the lumen edge's level: whether a line reaches the level or
// just misses it is a matter of a level or two of noise, and the lumen
// would otherwise run on through it to the next line.
constexpr double kLineNearShare = 0.05;
constexpr double kLineGapShare = 0.1;
// The line of a wall next to the background is the first darkest column,
// going in from where the wall ends, past which the columns lighten by this
// share of the wall's contrast against the background (a gap before the
// wall's next line).
constexpr double kLineFallShare = 0.05;
// A vessel whose edges move by this many pixels or more from the zone's
// top to its bottom is measured upright.
constexpr double kSlantPixels = 2.0;
// A wall's edges in the zone's upper and lower rows are read right where
// their middle lies within this many pixels of its edge in all the rows, or
// within kHalvesAgreeShare of the distance between them: the edge in all
// the rows of a wall at a steep slant, or of a curving one, is read on a
// broad ramp and lies near their middle but not right at it, while an edge
// read off another of the wall's lines in one half lies at one end, half
// that distance from it.
constexpr double kHalvesAgree = 1.0;
constexpr double kHalvesAgreeShare = 0.3;
// A wall's edges in the halves are read on its darkest column within
// kMostSlantReach (or a quarter of the zone's rows, if fewer) of its line,
// and out to kWallBeyondLine columns beyond it.
constexpr int kMostSlantReach = 32;
constexpr int kWallBeyondLine = 32;
constexpr double kLowestCutOff = 1.0;
// What auto threshold may hand back: any level a cut-off of 1.0 or more
// marks from, beyond the sliders' 6.0 on a dim picture.
constexpr double kHighestAutoCutOff = 255.0;
// A zone keeps its own cut-off while the level it marks from lies within
// this share of the edges' contrast (at least kKeptLevels levels) of the
// one they were read at (a vessel that constricts changes the columns'
// spread by a few per cent, and the level a cut-off marks from with it).
constexpr double kKeptShare = 0.06;
constexpr int kKeptLevels = 2;

// Columns [left, right).
struct Span {
  int left = 0;
  int right = 0;
  int Width() const { return right - left; }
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
    if (width_ < 1) return;
    darkest_ = DarkestOf(0, width_);
    // The least darkness that a share of the columns does not exceed.
    const int share = std::max(static_cast<int>(std::ceil(kBrightShare * width_)), 1);
    bright_ = LeastWithMoreAtOrBelow(0, width_, share - 1);
  }
  // The columns of the same picture's rows shifted (to stand a slanting
  // vessel upright), whose bright level, the background's, is that of the
  // picture as `before` has it.
  Columns(const ColumnProfile& c, const Columns& before)
      : p_(c.profile.data()), width_(static_cast<int>(c.profile.size())), sd_(c.sd), bright_(before.bright_) {
    if (width_ > 0) darkest_ = DarkestOf(0, width_);
  }

  int Width() const { return width_; }
  int Spread() const { return sd_; }
  int At(int x) const { return p_[x]; }
  const std::uint8_t* Data() const { return p_; }
  int Bright() const { return bright_; }
  int Darkest() const { return darkest_; }
  int Contrast() const { return darkest_ - bright_; }
  bool TooDark() const { return bright_ > kDarkestBright; }

  int LevelOf(double cutOff) const { return LevelOfCutOff(sd_, cutOff); }
  // A cut-off of two decimals (as the sliders show it) that marks from
  // `level`, or the nearest one when none does, within what auto threshold
  // may hand back; `fallback` without a spread.
  double CutOffOf(double level, double fallback) const {
    if (sd_ <= 0) return fallback;
    const int whole = std::clamp(static_cast<int>(std::lround(level)), 1, 255);
    const double c = std::round(100.0 * whole / sd_) / 100.0;
    for (const double d : {c, c - 0.01, c + 0.01}) {
      const double cutOff = std::clamp(d, kLowestCutOff, kHighestAutoCutOff);
      if (LevelOf(cutOff) == whole) return cutOff;
    }
    return std::clamp(c, kLowestCutOff, kHighestAutoCutOff);
  }

  // The darkness of the darkest column of [from, to) within the zone; -1
  // for none.
  int DarkestOf(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, width_);
    if (from >= to) return -1;
    std::uint8_t d = 0;
    for (int x = from; x < to; ++x) d = std::max(d, p_[x]);
    return d;
  }
  // The first darkest column of [from, to) within the zone; -1 for none.
  // (The darkest's darkness first, over whole vectors of columns, then the
  // first column of it: a search for each new darkest as the columns rise
  // would go one way or the other at every column.)
  int DarkestColumn(int from, int to) const {
    const int darkest = DarkestOf(from, to);
    if (darkest < 0) return -1;
    from = std::max(from, 0);
    while (p_[from] != darkest) ++from;
    return from;
  }
  // The darkness of the lightest column of [from, to); 255 for none.
  int LightestOf(int from, int to) const {
    std::uint8_t d = 255;
    for (int x = std::max(from, 0); x < std::min(to, width_); ++x) d = std::min(d, p_[x]);
    return d;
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
  int bright_ = 0;
  int darkest_ = 0;
};

// The zone's dark objects, left to right.
struct Objects {
  std::array<Span, kMostObjects> at{};
  int count = 0;
  bool tooMany = false;
};

Objects FindObjects(const Columns& k) {
  const int level = static_cast<int>(std::ceil(k.Bright() + kObjectShare * k.Contrast()));
  const int n = k.Width();
  // Where the columns pass the level, either way (a dark run's first
  // column, the first column after it, and so on), found without a branch
  // that depends on the columns: each column is written down as the next
  // change, which counts only where one is. (In a buffer of the worker's
  // own.)
  thread_local std::vector<int> changes;
  changes.resize(static_cast<std::size_t>(n) + 2);
  int* change = changes.data();
  int count = 0, dark = 0;
  for (int x = 0; x < n; ++x) {
    const int now = k.At(x) >= level ? 1 : 0;
    change[count] = x;
    count += now ^ dark;
    dark = now;
  }
  if (dark) change[count++] = n;
  Objects o;
  for (int i = 0; i + 1 < count; i += 2) {
    const int from = change[i], to = change[i + 1];
    if (o.count > 0 && from - o.at[static_cast<std::size_t>(o.count - 1)].right < kMergeGap) {
      o.at[static_cast<std::size_t>(o.count - 1)].right = to;
    } else if (o.count < kMostObjects) {
      o.at[static_cast<std::size_t>(o.count++)] = {from, to};
    } else {
      o.tooMany = true;
      break;
    }
  }
  return o;
}

// The levels on either side of the outer edges: the background beside each
// wall and each wall's darkest column, and halfway between them.
struct Steps {
  double besideLeft = 0.0, besideRight = 0.0;
  int darkLeftAt = 0, darkRightAt = 0;  // columns
  int darkLeft = 0, darkRight = 0;      // their darkness

  // Each outer edge's level: halfway between the background and the wall's
  // line next to it (OuterEdge sets them, and the lines' columns).
  double levelLeft = 0.0, levelRight = 0.0;
  int lineLeftAt = 0, lineRightAt = 0;

  double LevelLeft() const { return levelLeft; }
  double LevelRight() const { return levelRight; }
  // What still counts as the wall going out from its darkest column.
  double BodyLeft() const { return besideLeft + kBodyShare * (darkLeft - besideLeft); }
  double BodyRight() const { return besideRight + kBodyShare * (darkRight - besideRight); }
  // The smaller of the two contrasts.
  double Contrast() const { return std::min(darkLeft - besideLeft, darkRight - besideRight); }
};

// A vessel's outer walls: its edges [left, right), where they cross their
// levels (in pixel boundaries, before rounding), and the steps read there.
struct Walls {
  Span outer;
  double exactLeft = 0.0, exactRight = 0.0;
  Steps steps;
};

// Where the columns, going from column `from` (at or above `level`) by
// `step` (-1 left, +1 right), cross `level` for the last time before `end`
// columns in a row lie below `stay` (at most `level`: a wall's body
// between its lines does not end it), in pixel boundaries (column c spans
// [c, c + 1), its darkness taken at its centre, linear between centres):
// the first column of a wall going left, one past its last going right.
// Nothing where the zone's side comes first.
// (`at` gives the darkness of each of `n` columns.)
template <typename Darkness>
std::optional<double> LastCrossing(Darkness at, int n, int from, int step, double level, double stay, int end) {
  int last = from;    // the outermost column at or above the level so far
  int within = from;  // and at or above `stay`
  for (int c = from + step; c >= 0 && c < n && std::abs(c - within) <= end; c += step) {
    const int v = at(c);
    if (v >= stay) within = c;
    if (v >= level) last = c;
  }
  const int out = last + step;
  if (out < 0 || out >= n || at(last) < level) return std::nullopt;
  const double inside = at(last), beyond = at(out);
  return last + 0.5 + step * (inside - level) / (inside - beyond);
}
std::optional<double> LastCrossing(const Columns& k, int from, int step, double level, double stay, int end) {
  return LastCrossing([&k](int c) { return k.At(c); }, k.Width(), from, step, level, stay, end);
}

// Where a wall's outer edge lies, going out from its darkest column
// `darkAt` by `step`, with the background `beside` it: the columns still
// count as the wall where they are at least `body` dark (but for fewer than
// kWallEnd in a row); the wall's line next to the background is, going in
// from where the wall ends, the first darkest column past which the
// columns lighten by kLineFallShare of the wall's contrast (a gap before
// its next line), else its darkest; and the edge is where the columns,
// going out from that line, cross halfway between the background and the
// line for the last time (LastCrossing), with that `level` and the line's
// column (`lineAt`). A wall whose outer line is fainter than its inner
// ones is thus measured up to its outer line. Nothing where the zone's
// side comes first.
std::optional<double> OuterEdge(const Columns& k, int darkAt, int step, double beside, double body, double& level,
                                int& lineAt) {
  const int n = k.Width();
  int within = darkAt;
  for (int c = darkAt + step; c >= 0 && c < n && std::abs(c - within) <= kWallEnd; c += step) {
    if (k.At(c) >= body) within = c;
  }
  const double fall = kLineFallShare * (k.At(darkAt) - beside);
  int peak = -1, peakAt = darkAt;
  lineAt = darkAt;
  for (int c = within; c != darkAt; c -= step) {
    const int v = k.At(c);
    if (v > peak) {
      peak = v;
      peakAt = c;
    } else if (v <= peak - fall) {
      lineAt = peakAt;
      break;
    }
  }
  level = 0.5 * (beside + k.At(lineAt));
  return LastCrossing(k, lineAt, step, level, body, kWallEnd);
}

// Whether one object `w` is a vessel whose lumen is filled in as dark as its
// walls: it spans kVesselShare of the zone, and its outer quarters stand
// out of the lightest column of its middle by the least contrast.
bool HoldsAFilledVessel(const Columns& k, const Span& w) {
  if (w.Width() < kVesselShare * k.Width()) return false;
  const int q = w.Width() / 4;
  if (q < 1) return false;
  const int sides = std::min(k.DarkestOf(w.left, w.left + q), k.DarkestOf(w.right - q, w.right));
  return k.LightestOf(w.left + q, w.right - q) + kMinContrast <= sides;
}

// Whether a wall of darkness `dark` stands out of the background `beside`
// it enough to be read: by kLeastWallShare of the background's own
// brightness (whatever the light, as the walls darken the light that
// reaches them by a share of it). The edge of a fainter wall, whose lines
// barely stand out of its body, would lie at one line or the next as noise
// takes it.
bool DarkEnough(double beside, int dark) { return dark - beside >= kLeastWallShare * (255.0 - beside); }

// The walls of a vessel whose left wall is object i and right wall object j
// (i == j: one object, a vessel with its lumen filled in), where they pass:
// background beside both, each wall standing out of it, its outer edges
// found, walls of about one thickness (or a filled vessel).
std::optional<Walls> WallsOf(const Columns& k, const Objects& o, int i, int j) {
  const Span a = o.at[static_cast<std::size_t>(i)], b = o.at[static_cast<std::size_t>(j)];
  const int n = k.Width();
  const int leftLimit = i > 0 ? o.at[static_cast<std::size_t>(i - 1)].right : 0;
  const int rightLimit = j + 1 < o.count ? o.at[static_cast<std::size_t>(j + 1)].left : n;
  const int leftTo = a.left - kBesideGap, leftFrom = std::max(leftLimit, leftTo - kBesideReach);
  const int rightFrom = b.right + kBesideGap, rightTo = std::min(rightLimit, rightFrom + kBesideReach);
  if (leftTo - leftFrom < kLeastBeside || rightTo - rightFrom < kLeastBeside) return std::nullopt;
  Steps s;
  s.besideLeft = k.MedianOf(leftFrom, leftTo);
  s.besideRight = k.MedianOf(rightFrom, rightTo);
  const double outside = k.Bright() + kOutsideShare * k.Contrast();
  if (s.besideLeft > outside || s.besideRight > outside) return std::nullopt;
  const int middle = a.left + a.Width() / 2;
  s.darkLeftAt = k.DarkestColumn(a.left, i == j ? middle : a.right);
  s.darkRightAt = k.DarkestColumn(i == j ? middle : b.left, b.right);
  if (s.darkLeftAt < 0 || s.darkRightAt < 0) return std::nullopt;
  s.darkLeft = k.At(s.darkLeftAt);
  s.darkRight = k.At(s.darkRightAt);
  if (s.Contrast() < kMinContrast || !DarkEnough(s.besideLeft, s.darkLeft) || !DarkEnough(s.besideRight, s.darkRight))
    return std::nullopt;
  const std::optional<double> left =
      OuterEdge(k, s.darkLeftAt, -1, s.besideLeft, s.BodyLeft(), s.levelLeft, s.lineLeftAt);
  const std::optional<double> right =
      OuterEdge(k, s.darkRightAt, +1, s.besideRight, s.BodyRight(), s.levelRight, s.lineRightAt);
  if (!left || !right) return std::nullopt;
  const Span w{static_cast<int>(std::lround(*left)), static_cast<int>(std::lround(*right))};
  if (w.Width() < 4) return std::nullopt;
  if (i == j ? !HoldsAFilledVessel(k, w) : !WallsAlike(a.right - w.left, w.right - b.left)) return std::nullopt;
  return Walls{w, *left, *right, s};
}

// The verdict on a picture whose walls barely stand out of its
// background: white or black; nothing when neither.
std::optional<PictureVerdict> JudgeEven(const Columns& k) {
  if (k.Width() < 2) return PictureVerdict::kMeasurable;
  if (k.Contrast() >= kWashedOut) return std::nullopt;
  if (k.Bright() <= kWhite) return PictureVerdict::kTooBright;
  // Even and dark: no light at all.
  if (k.Bright() >= 128) return PictureVerdict::kTooDark;
  return PictureVerdict::kMeasurable;
}

// The vessel's walls, or why there are none.
struct WallSearch {
  std::optional<Walls> walls;
  PictureVerdict picture = PictureVerdict::kMeasurable;
  // The zone's dark objects, and those that the walls are (left and right).
  Objects objects;
  int left = -1, right = -1;
};

// Whether every object between objects i and j (i < j) lies in the lumen
// of a vessel whose walls they are: lighter than both by kLumenShare of
// their contrast against the bright level (a lumen darker than the
// background, its darker patches reaching the objects' level where the
// walls are blurred by the vessel's motion), none as dark as a wall.
bool LumenBetween(const Columns& k, const Objects& o, int i, int j) {
  const auto darkest = [&](int m) {
    const Span s = o.at[static_cast<std::size_t>(m)];
    return k.DarkestOf(s.left, s.right);
  };
  const int walls = std::min(darkest(i), darkest(j));
  const double lightest = walls - kLumenShare * (walls - k.Bright());
  for (int m = i + 1; m < j; ++m) {
    if (darkest(m) > lightest) return false;
  }
  return true;
}

// Among the pairs of neighbouring objects the one that passes as a vessel;
// where none does, a single object that does; where none does either, the
// outer two of several objects that pass as a vessel with the others in its
// lumen. Two that pass leave the zone unable to tell which is the vessel.
WallSearch FindWalls(const Columns& k) {
  WallSearch search;
  if (const std::optional<PictureVerdict> even = JudgeEven(k)) {
    search.picture = *even;
    return search;
  }
  if (k.TooDark()) {
    search.picture = PictureVerdict::kTooDark;
    return search;
  }
  search.objects = FindObjects(k);
  const Objects& o = search.objects;
  if (o.tooMany) {
    search.picture = PictureVerdict::kSeveralObjects;
    return search;
  }
  // Each pair (i, i + apart) that passes; false where a second one does.
  const auto pass = [&](int apart) {
    for (int i = 0; i + apart < o.count; ++i) {
      if (apart > 1 && !LumenBetween(k, o, i, i + apart)) continue;
      std::optional<Walls> w = WallsOf(k, o, i, i + apart);
      if (!w) continue;
      if (search.walls) {
        search.walls.reset();
        search.picture = PictureVerdict::kSeveralObjects;
        return false;
      }
      search.walls = w;
      search.left = i;
      search.right = i + apart;
    }
    return true;
  };
  if (!pass(1) || search.walls || !pass(0) || search.walls) return search;
  for (int apart = 2; apart < o.count; ++apart) {
    if (!pass(apart)) return search;
  }
  if (search.walls) return search;
  search.picture = o.count > 2 ? PictureVerdict::kSeveralObjects : PictureVerdict::kMeasurable;
  return search;
}

// The cut-off in force for edges read at `level` on a step of `contrast`
// levels: the zone's own `given` one (`keep`) while it marks from near it,
// so that the cut-off shown does not flicker on a steady picture (nor
// change as the vessel's width changes the columns' spread), else the one
// that marks from it (`chosen` where that is not the given one or the
// given one was not the zone's own).
double CutOffFor(const Columns& k, double level, double contrast, double given, bool keep, bool& chosen) {
  const double near = std::max<double>(kKeptLevels, kKeptShare * contrast);
  if (keep && k.Spread() > 0 && std::abs(k.LevelOf(given) - level) <= near) {
    chosen = false;
    return given;
  }
  const double cutOff = k.CutOffOf(level, given);
  chosen = !keep || cutOff != given;
  return cutOff;
}

// The walls found, into `result`, with the outer cut-off in force: that of
// the level between the two sides' levels.
void TakeWalls(const Columns& k, const Walls& w, bool keepOuter, AutoThresholdResult& result) {
  result.found = true;
  result.outerLeft = w.outer.left;
  result.outerRight = w.outer.right;
  result.outerCutOff = CutOffFor(k, 0.5 * (w.steps.LevelLeft() + w.steps.LevelRight()), w.steps.Contrast(),
                                 result.outerCutOff, keepOuter, result.outerChosen);
}

// The darkness of the columns [from, to) of a zone (within it) as the
// lumen's edges are read: each column and its two neighbours (those within
// the zone) together, three times their mean, so that a speck of the
// lumen's speckle is not taken for a wall, nor a wall's darkest column for
// its line. Worked out once, over whole vectors of columns, in a buffer of
// the worker's own.
class Threes {
 public:
  Threes(const Columns& k, int from, int to) : from_(std::max(from, 0)), to_(std::min(to, k.Width())) {
    thread_local std::vector<int> buffer;
    buffer.resize(static_cast<std::size_t>(std::max(to_ - from_, 0)));
    at_ = buffer.data();
    if (from_ >= to_) return;
    const int n = k.Width();
    const std::uint8_t* p = k.Data();
    const auto three = [p, n](int x) { return p[std::max(x - 1, 0)] + p[x] + p[std::min(x + 1, n - 1)]; };
    at_[0] = three(from_);
    at_[to_ - 1 - from_] = three(to_ - 1);
    for (int x = std::max(from_, 1); x < std::min(to_, n - 1); ++x) at_[x - from_] = p[x - 1] + p[x] + p[x + 1];
  }
  int From() const { return from_; }
  int To() const { return to_; }
  int At(int x) const { return at_[x - from_]; }
  // The first column of [from, to) (within these) of the largest, and
  // that; column -1 for none.
  std::pair<int, int> Darkest(int from, int to) const {
    from = std::max(from, from_);
    to = std::min(to, to_);
    if (from >= to) return {-1, -1};
    int most = At(from);
    for (int x = from + 1; x < to; ++x) most = std::max(most, At(x));
    while (At(from) != most) ++from;
    return {from, most};
  }

 private:
  int from_, to_;
  int* at_ = nullptr;  // column from_ first
};

// Going from column `from` by `step` (-1 left, +1 right), where the
// columns `t` first reach `level`, in pixel boundaries (as LastCrossing
// counts them); nothing where they do not before column `limit`, or `from`
// is already that dark.
std::optional<double> FirstReach(const Threes& t, int from, int step, double level, int limit) {
  int before = t.At(from);
  if (before >= level) return std::nullopt;
  for (int c = from + step; c != limit + step && c >= t.From() && c < t.To(); c += step) {
    const int v = t.At(c);
    if (v >= level) return c - step + 0.5 + step * (level - before) / (v - before);
    before = v;
  }
  return std::nullopt;
}

// A lumen edge: FirstReach of `level`, unless a dark line comes first that
// reaches within `near` of it with columns at least `gap` lighter beyond it
// (the wall's inner line, apart from the rest of the wall): then where the
// columns first reach `level` less `near`, on that line.
std::optional<double> LumenEdge(const Threes& t, int from, int step, double level, double near, double gap, int limit) {
  // The same comparisons of whole darknesses against whole levels.
  const int reach = static_cast<int>(std::ceil(level)), close = static_cast<int>(std::ceil(level - near));
  const int lighter = static_cast<int>(std::ceil(gap));
  int before = t.At(from);
  if (before >= reach) return std::nullopt;
  int peak = before;
  for (int c = from + step; c != limit + step && c >= t.From() && c < t.To(); c += step) {
    const int v = t.At(c);
    if (v >= reach) return c - step + 0.5 + step * (level - before) / (v - before);
    if (v > peak) {
      peak = v;
    } else if (peak >= close && peak - v >= lighter) {
      return FirstReach(t, from, step, level - near, limit);
    }
    before = v;
  }
  return std::nullopt;
}

// The lumen within the walls `w`, into `result`. Its level is the median
// of the middle third between the walls' darkest columns, and each of its
// edges is where the columns, going out from the middle between those
// columns, first reach halfway from the lumen's level to that wall's
// darkest: where the lumen's light turns into the wall, before any shoulder
// or slow rise of the wall's inner side that stays lighter than that
// (which is lumen), and never past the wall's first dark line that reaches
// it. A lumen that cannot be told from the walls says so in the verdict.
void ReadLumen(const Columns& k, const Walls& walls, bool keepInner, AutoThresholdResult& result) {
  const Span w = walls.outer;
  const Steps& steps = walls.steps;
  result.picture = PictureVerdict::kLumenUnclear;
  // The levels in Threes': each column with its two neighbours.
  const Threes t(k, w.left, w.right);
  const int half = w.left + w.Width() / 2;
  const auto [darkLeft, wallLeft] = t.Darkest(w.left, half);
  const auto [darkRight, wallRight] = t.Darkest(half, w.right);
  if (darkLeft < 0 || darkRight < 0) return;
  const int third = (darkRight - darkLeft) / 3;
  if (third < 1) return;
  const double lumen = 3.0 * k.MedianOf(darkLeft + third, darkRight - third + 1);
  // Walls that barely stand out of the lumen cannot be told from it.
  const double contrast = std::min(wallLeft, wallRight) - lumen;
  if (contrast < 3.0 * std::max<double>(kMinContrast, kLumenShare * steps.Contrast())) return;
  const double levelLeft = 0.5 * (lumen + wallLeft), levelRight = 0.5 * (lumen + wallRight);
  const int middle = (darkLeft + darkRight) / 2;
  const std::optional<double> exactLeft =
      LumenEdge(t, middle, -1, levelLeft, kLineNearShare * contrast, kLineGapShare * contrast, darkLeft);
  const std::optional<double> exactRight =
      LumenEdge(t, middle, +1, levelRight, kLineNearShare * contrast, kLineGapShare * contrast, darkRight);
  if (!exactLeft || !exactRight) return;
  const int left = static_cast<int>(std::lround(*exactLeft)), right = static_cast<int>(std::lround(*exactRight));
  if (left <= w.left || right >= w.right || !WallsAlike(left - w.left, w.right - right)) return;
  result.lumenFound = true;
  result.lumenLeft = left;
  result.lumenRight = right;
  result.picture = PictureVerdict::kMeasurable;
  result.innerCutOff =
      CutOffFor(k, (levelLeft + levelRight) / 6.0, contrast / 3.0, result.innerCutOff, keepInner, result.innerChosen);
}

// The search on columns `k` whose walls FindWalls gave as `found`.
AutoThresholdResult Search(const Columns& k, const WallSearch& found, double outerCutOff, double innerCutOff,
                           bool ignoreLumen, bool keepOuter, bool keepInner) {
  AutoThresholdResult result;
  result.outerCutOff = outerCutOff;
  result.innerCutOff = innerCutOff;
  result.picture = found.picture;
  if (!found.walls) return result;
  TakeWalls(k, *found.walls, keepOuter, result);
  if (!ignoreLumen) ReadLumen(k, *found.walls, keepInner, result);
  return result;
}

// How far the walls `found` slant in the columns whose halves are
// `halves`, in pixels per row: from where their edges lie in the zone's
// upper and lower rows, each read as the whole zone's is (going out from
// the wall's darkest column near that of the whole zone, at the levels
// read there); nothing when that cannot be told.
struct Slant {
  double left = 0.0, right = 0.0;
};
// (`halves`: a ColumnHalves, or the running sums that give them.)
void DarknessOfHalves(const ColumnHalves& halves, int from, int to, std::uint8_t* upper, std::uint8_t* lower) {
  halves.Darkness(from, to, upper, lower);
}
void DarknessOfHalves(const ColumnRunningSums& sums, int from, int to, std::uint8_t* upper, std::uint8_t* lower) {
  sums.HalvesDarkness(from, to, upper, lower);
}
int HalvesWidth(const ColumnHalves& halves) { return halves.Empty() ? 0 : halves.Width(); }
int HalvesWidth(const ColumnRunningSums& sums) { return sums.HalvesEmpty() ? 0 : sums.Width(); }

template <typename Halves>
std::optional<Slant> SlantOf(const Walls& found, const Halves& halves, int rows) {
  const int width = HalvesWidth(halves);
  if (rows < 2 || width == 0) return std::nullopt;
  const int reach = std::clamp(rows / 4, 4, kMostSlantReach);
  const Steps& s = found.steps;
  // Each edge in the halves, read on the columns about the wall's line:
  // the darkest near it, and those beyond out to where the wall ends (read
  // no further than kWallBeyondLine past the line: an edge not found there
  // tells no slant).
  const auto edge = [&](int lineAt, int step, double level, double stay) -> std::optional<std::pair<double, double>> {
    const int from = std::max(step < 0 ? lineAt - reach - kWallBeyondLine : lineAt - reach, 0);
    const int to = std::min(step < 0 ? lineAt + reach + 1 : lineAt + reach + 1 + kWallBeyondLine, width);
    std::array<std::uint8_t, 2 * kMostSlantReach + 1 + kWallBeyondLine> upper{}, lower{};
    const int n = to - from;
    if (n < 2) return std::nullopt;
    DarknessOfHalves(halves, from, to, upper.data(), lower.data());
    const auto read = [&](const auto& columns) -> std::optional<double> {
      const auto at = [&columns](int c) { return columns[static_cast<std::size_t>(c)]; };
      // The first darkest column near the line (its darkness first, over
      // whole vectors of columns).
      const int near = std::max(lineAt - reach, from) - from, nearEnd = std::min(lineAt + reach + 1, to) - from;
      std::uint8_t most = 0;
      for (int c = near; c < nearEnd; ++c) most = std::max(most, columns[static_cast<std::size_t>(c)]);
      int darkest = near;
      while (at(darkest) != most) ++darkest;
      const std::optional<double> crossing = LastCrossing(at, n, darkest, step, level, stay, kWallEnd);
      if (!crossing) return std::nullopt;
      return *crossing + from;
    };
    const std::optional<double> up = read(upper), down = read(lower);
    if (!up || !down) return std::nullopt;
    return std::pair{*up, *down};
  };
  const auto left = edge(s.lineLeftAt, -1, s.LevelLeft(), s.BodyLeft());
  if (!left) return std::nullopt;
  const auto right = edge(s.lineRightAt, +1, s.LevelRight(), s.BodyRight());
  if (!right) return std::nullopt;
  // The columns of all the rows are those of the two halves together: a
  // wall's edge in them lies halfway between its edges in the halves,
  // unless one half's was read off another of its lines (in a wall whose
  // lines barely reach the level).
  const auto agree = [](double all, const std::pair<double, double>& halves) {
    const double apart = std::abs(halves.second - halves.first);
    return std::abs(all - 0.5 * (halves.first + halves.second)) <= std::max(kHalvesAgree, kHalvesAgreeShare * apart);
  };
  if (!agree(found.exactLeft, *left) || !agree(found.exactRight, *right)) return std::nullopt;
  // The halves' middle rows lie half the zone's height apart.
  return Slant{2.0 * (left->second - left->first) / rows, 2.0 * (right->second - right->first) / rows};
}

// SearchZoneWithAutoThreshold, with `upright` giving the columns of the
// zone's `rows` rows shifted as MeasureUprightColumns shifts them.
template <typename Upright, typename Halves>
AutoThresholdResult SearchZone(Upright upright, int rows, ColumnProfile& columns, const Halves& halves,
                               double outerCutOff, double innerCutOff, bool ignoreLumen, bool keepOuter,
                               bool keepInner) {
  const Columns asTheyAre(columns);
  const WallSearch found = FindWalls(asTheyAre);
  // Walls that slant are measured on the zone's rows shifted to stand each
  // upright by its own slant (the walls of a vessel that widens or narrows
  // along the zone are not parallel): the columns left of the vessel's
  // middle by the left wall's, the others by the right wall's; where the
  // walls are not found on those, as they are.
  if (found.walls) {
    const std::optional<Slant> slant = SlantOf(*found.walls, halves, rows);
    if (slant && std::max(std::abs(slant->left), std::abs(slant->right)) * rows >= kSlantPixels) {
      const Span w = found.walls->outer;
      if (std::optional<ColumnProfile> straight = upright(slant->left, w.left + w.Width() / 2, slant->right)) {
        // The same two objects' walls, read on the upright columns.
        const Columns stood(*straight, asTheyAre);
        WallSearch again;
        again.walls = WallsOf(stood, found.objects, found.left, found.right);
        if (again.walls) {
          AutoThresholdResult result =
              Search(stood, again, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
          columns = std::move(*straight);
          return result;
        }
      }
    }
  }
  return Search(asTheyAre, found, outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
}

}  // namespace

AutoThresholdResult SearchWithAutoThreshold(const ColumnProfile& columns, double outerCutOff, double innerCutOff,
                                            bool ignoreLumen, bool keepOuter, bool keepInner) {
  const Columns k(columns);
  return Search(k, FindWalls(k), outerCutOff, innerCutOff, ignoreLumen, keepOuter, keepInner);
}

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

PictureVerdict JudgePicture(const ColumnProfile& columns) {
  // The light is to blame only where the picture itself is too dark or too
  // bright for the wall search. A vessel whose walls Auto Threshold reads in
  // these columns is there to be measured: the cut-offs missed it, whatever
  // the level between its walls and the background (beyond cut-off 6.0 on a
  // bright picture as on a dim one).
  const WallSearch found = FindWalls(Columns(columns));
  return found.walls ? PictureVerdict::kCutOffsMissWalls : found.picture;
}

PictureVerdict JudgeInvertedPicture(const ColumnProfile& columns, PictureVerdict verdict) {
  // The columns as the camera's picture gives them: each column's darkness
  // turned over (to within the one level that the means' rounding leaves),
  // their spread the same.
  ColumnProfile given = columns;
  for (std::uint8_t& p : given.profile) p = static_cast<std::uint8_t>(255 - p);
  const WallSearch found = FindWalls(Columns(given));
  if (found.walls) return PictureVerdict::kInvertedPicture;
  const auto light = [](PictureVerdict v) { return v == PictureVerdict::kTooDark || v == PictureVerdict::kTooBright; };
  // The lamp changes the light of the picture as the camera gives it; the
  // inverted picture's is the inversion's doing.
  if (light(found.picture)) return found.picture;
  return light(verdict) ? PictureVerdict::kMeasurable : verdict;
}

}  // namespace ORV
