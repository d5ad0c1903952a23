// Auto threshold on real pictures: the frames of a real pressurised artery
// under a brightfield microscope (data/real_vessel), zones drawn across the
// vessel, Auto Threshold ticked and nothing set by hand, the frames fed in
// the order they were recorded. Each zone-frame's edges are held to the
// half-level reading of the band of rows the zone covers (ReadBand, below:
// how a careful reader measures a vessel on the picture, written apart
// from the search), in light from x0.8 to x1.3 and with noise, with the
// picture turned 5 degrees and with the vessel blurred by its motion. A
// frame held keeps the cut-offs chosen on it; each zone gives one verdict
// on all its frames down to 40% of the light, and with less than a third
// of the light says the picture is too dark; with the lumen darkened
// nearly to the walls, the walls are still found and no lumen is, and the
// zones say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis_control/auto_threshold.h"
#include "analysis_control/zone_analysis.h"

namespace ORV {
namespace {

// Frames 5, 25, ..., 585 of the recording.
constexpr int kFirstFrame = 5, kFrameStep = 20, kFrameCount = 30;
constexpr double kTiltDegrees = 5.0;

cv::Mat LoadFrame(int number) {
  const char* root = std::getenv("ORV_TEST_SOURCE_DIR");
  char name[64];
  std::snprintf(name, sizeof name, "frame%04d.png", number);
  const std::string path = std::string(root ? root : ".") + "/tests/analysis_control/data/real_vessel/" + name;
  cv::Mat frame = cv::imread(path, cv::IMREAD_GRAYSCALE);
  EXPECT_FALSE(frame.empty()) << path;
  return frame;
}

// The recorded frames, read once.
const std::vector<cv::Mat>& RecordedFrames() {
  static const std::vector<cv::Mat> frames = [] {
    std::vector<cv::Mat> all;
    for (int i = 0; i < kFrameCount; ++i) all.push_back(LoadFrame(kFirstFrame + i * kFrameStep));
    return all;
  }();
  return frames;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The value that 95% of `v` do not exceed.
double P95(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(v.size()))) - 1)];
}

int CountAbove(const std::vector<double>& v, double limit) {
  return static_cast<int>(std::count_if(v.begin(), v.end(), [limit](double x) { return x > limit; }));
}

std::vector<double> Magnitudes(std::vector<double> v) {
  for (double& x : v) x = std::abs(x);
  return v;
}

// ---- the half-level reading ----
//
// For a vertical vessel, per band of rows of the picture:
//   - the profile: the brightness of each column, the mean over the band's
//     rows, smoothed with a box of 3 columns;
//   - the walls' minima: the darkest column of the profile on each side of
//     the vessel's middle (the vessel lies within kVesselFrom-kVesselTo on
//     every frame, clear of the pipette; its middle is the middle between
//     the two minima);
//   - the background beside each wall: the median of the profile 20 to 60
//     columns outside its minimum;
//   - the lumen's level: the median of the middle third between the minima;
//   - each outer edge: coming from the background inwards (from 60 columns
//     outside the wall's minimum), where the profile first falls halfway
//     from the background beside it to the wall's minimum;
//   - each lumen edge: going out from the middle between the minima, where
//     the profile first falls halfway from the lumen's level to the wall's
//     minimum;
//   - between two columns by linear interpolation of their values, each
//     taken at the column's centre: column c spans [c, c + 1), so an edge
//     at x has the column x as the first one inside what it begins (as the
//     search reports it: the first column of a wall, the first column after
//     it);
//   - a slanting vessel's walls stood upright first: each wall's slant from
//     where its outer edge lies in the band's upper and lower halves (each
//     read as above), the band's rows shifted back by it about the band's
//     middle row (the columns left of the vessel's middle by the left
//     wall's, the others by the right wall's; between pixels by linear
//     interpolation), so that the edges are those across the middle row.
// And the wall's inner line: going on out from each lumen edge, the darkest
// column of the dark line met there (before the profile rises again by more
// than a twentieth of the lumen's contrast against the wall's minimum: the
// gap between that line and the rest of the wall), which is never lumen.
constexpr int kVesselFrom = 150, kVesselTo = 490;
constexpr int kBesideFrom = 20, kBesideTo = 60;

struct Band {
  int top = 0, rows = 0;
  bool operator<(const Band& o) const { return std::pair{top, rows} < std::pair{o.top, o.rows}; }
};

struct HalfLevelReading {
  bool read = false;
  // Frame columns, in pixel boundaries.
  double outerLeft = 0, outerRight = 0, lumenLeft = 0, lumenRight = 0;
  // The darkest columns of the walls' inner lines.
  int lineLeft = 0, lineRight = 0;
  // The brightness levels: the lumen, and the darker of the walls' minima.
  double lumen = 0, wall = 0;
  // The walls' slants, in pixels per row (to the right going down when
  // positive), and where the rows' shift changes from one to the other.
  double slantLeft = 0, slantRight = 0;
  int split = 0;

  double Outer() const { return outerRight - outerLeft; }
  double Lumen() const { return lumenRight - lumenLeft; }
};

// The profile of the band, each row y shifted by slant x (y - the band's
// middle row) columns: by `slantLeft` left of column `split`, else by
// `slantRight`.
std::vector<double> BandProfile(const cv::Mat& frame, Band band, double slantLeft = 0, double slantRight = 0,
                                int split = 0) {
  const int n = frame.cols;
  std::vector<double> mean(static_cast<std::size_t>(n), 0.0);
  const double middle = band.top + 0.5 * (band.rows - 1);
  for (int y = band.top; y < band.top + band.rows; ++y) {
    const std::uint8_t* row = frame.ptr<std::uint8_t>(y);
    for (int x = 0; x < n; ++x) {
      const double at = x + (x < split ? slantLeft : slantRight) * (y - middle);
      const double from = std::clamp(std::floor(at), 0.0, n - 1.0), share = std::clamp(at - from, 0.0, 1.0);
      const auto c = static_cast<int>(from);
      const int next = std::min(c + 1, n - 1);
      mean[static_cast<std::size_t>(x)] += (1.0 - share) * row[c] + share * row[next];
    }
  }
  for (double& v : mean) v /= band.rows;
  std::vector<double> smooth = mean;
  for (int x = 1; x + 1 < n; ++x)
    smooth[static_cast<std::size_t>(x)] = (mean[static_cast<std::size_t>(x - 1)] + mean[static_cast<std::size_t>(x)] +
                                           mean[static_cast<std::size_t>(x + 1)]) /
                                          3.0;
  return smooth;
}

// Going from column `from` by `step`, where the profile first falls to
// `level` or below (nothing where it does not before `limit`, or `from`
// is not above it), in pixel boundaries.
std::optional<double> FirstFall(const std::vector<double>& p, int from, int step, double level, int limit) {
  const auto at = [&p](int c) { return p[static_cast<std::size_t>(c)]; };
  if (at(from) <= level) return std::nullopt;
  for (int c = from + step; c != limit + step; c += step) {
    if (at(c) > level) continue;
    const int before = c - step;
    return before + 0.5 + step * (at(before) - level) / (at(before) - at(c));
  }
  return std::nullopt;
}

HalfLevelReading ReadProfile(const std::vector<double>& p) {
  const auto at = [&p](int c) { return p[static_cast<std::size_t>(c)]; };
  const auto darkest = [&p](int from, int to) {
    return static_cast<int>(std::min_element(p.begin() + from, p.begin() + to) - p.begin());
  };
  const auto median = [&p](int from, int to) { return Median({p.begin() + from, p.begin() + to}); };
  HalfLevelReading r;
  int middle = (kVesselFrom + kVesselTo) / 2, left = 0, right = 0;
  for (int round = 0; round < 4; ++round) {
    left = darkest(kVesselFrom, middle);
    right = darkest(middle, kVesselTo);
    middle = (left + right) / 2;
  }
  const int n = static_cast<int>(p.size());
  if (left - kBesideTo < 0 || right + kBesideTo >= n) return r;
  const double besideLeft = median(left - kBesideTo, left - kBesideFrom + 1);
  const double besideRight = median(right + kBesideFrom, right + kBesideTo + 1);
  const std::optional<double> outerLeft = FirstFall(p, left - kBesideTo, +1, 0.5 * (besideLeft + at(left)), left);
  const std::optional<double> outerRight = FirstFall(p, right + kBesideTo, -1, 0.5 * (besideRight + at(right)), right);
  const int third = (right - left) / 3;
  const double lumen = median(left + third, right - third + 1);
  const std::optional<double> lumenLeft = FirstFall(p, middle, -1, 0.5 * (lumen + at(left)), left);
  const std::optional<double> lumenRight = FirstFall(p, middle, +1, 0.5 * (lumen + at(right)), right);
  if (!outerLeft || !outerRight || !lumenLeft || !lumenRight) return r;
  // The inner lines: on out from the first column at or below the level
  // past each lumen edge to the lowest before the profile rises again.
  const auto line = [&](double edge, int step, int wall) {
    int c = step < 0 ? static_cast<int>(std::floor(edge - 0.5)) : static_cast<int>(std::ceil(edge - 0.5));
    const double rise = (lumen - at(wall)) / 20.0;
    int lowest = c;
    for (; c != wall + step; c += step) {
      if (at(c) < at(lowest)) lowest = c;
      if (at(c) > at(lowest) + rise) break;
    }
    return lowest;
  };
  r.read = true;
  r.outerLeft = *outerLeft;
  r.outerRight = *outerRight;
  r.lumenLeft = *lumenLeft;
  r.lumenRight = *lumenRight;
  r.lineLeft = line(*lumenLeft, -1, left);
  r.lineRight = line(*lumenRight, +1, right);
  r.lumen = lumen;
  r.wall = std::min(at(left), at(right));
  r.split = middle;
  return r;
}

HalfLevelReading ReadBand(const cv::Mat& frame, Band band) {
  const HalfLevelReading asItIs = ReadProfile(BandProfile(frame, band));
  const int half = band.rows / 2;
  const HalfLevelReading upper = ReadProfile(BandProfile(frame, {band.top, half}));
  const HalfLevelReading lower = ReadProfile(BandProfile(frame, {band.top + half, band.rows - half}));
  if (!asItIs.read || !upper.read || !lower.read) return {};
  // The halves' middle rows lie half the band's rows apart.
  const double apart = 0.5 * band.rows;
  const double slantLeft = (lower.outerLeft - upper.outerLeft) / apart;
  const double slantRight = (lower.outerRight - upper.outerRight) / apart;
  HalfLevelReading r = ReadProfile(BandProfile(frame, band, slantLeft, slantRight, asItIs.split));
  r.slantLeft = slantLeft;
  r.slantRight = slantRight;
  r.split = asItIs.split;
  return r;
}

TEST(RealVessel, TheHalfLevelReadingReadsADrawnVesselWhereItWasDrawn) {
  // A vessel drawn on whole pixels, upright and at a slant of 0.1 px per
  // row: background 190, walls 18 px of 70, a lumen of 170: each edge where
  // it was drawn, each wall's slant, and the inner lines within the walls.
  for (const double slant : {0.0, 0.1}) {
    cv::Mat frame(200, 640, CV_8U, cv::Scalar(190));
    for (int y = 0; y < frame.rows; ++y) {
      const auto shift = static_cast<int>(std::lround(slant * (y - 99.5)));
      for (int x = 0; x < frame.cols; ++x) {
        const int u = x - shift;
        std::uint8_t v = 190;
        if (u >= 220 && u < 420) v = 170;
        if ((u >= 220 && u < 238) || (u >= 402 && u < 420)) v = 70;
        frame.at<std::uint8_t>(y, x) = v;
      }
    }
    SCOPED_TRACE(slant);
    const HalfLevelReading r = ReadBand(frame, {40, 120});
    ASSERT_TRUE(r.read);
    EXPECT_NEAR(r.outerLeft, 220, 0.2);
    EXPECT_NEAR(r.outerRight, 420, 0.2);
    EXPECT_NEAR(r.lumenLeft, 238, 0.2);
    EXPECT_NEAR(r.lumenRight, 402, 0.2);
    EXPECT_NEAR(r.slantLeft, slant, 0.02);
    EXPECT_NEAR(r.slantRight, slant, 0.02);
    EXPECT_TRUE(r.lineLeft >= 220 && r.lineLeft < 238) << r.lineLeft;
    EXPECT_TRUE(r.lineRight >= 402 && r.lineRight < 420) << r.lineRight;
  }
}

// ---- the pictures ----

// Turned kTiltDegrees about the picture's centre.
cv::Mat Tilted(const cv::Mat& frame) {
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(0.5f * frame.cols, 0.5f * frame.rows), kTiltDegrees, 1.0);
  cv::Mat out;
  cv::warpAffine(frame, out, turn, frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}
cv::Mat Scaled(const cv::Mat& frame, double factor) {
  cv::Mat out;
  frame.convertTo(out, CV_8U, factor);
  return out;
}
cv::Mat Noisy(const cv::Mat& frame, int number) {
  std::mt19937 random(static_cast<std::uint32_t>(1000 + number));
  std::normal_distribution<double> noise(0.0, 6.0);
  cv::Mat out = frame.clone();
  for (auto it = out.begin<std::uint8_t>(); it != out.end<std::uint8_t>(); ++it)
    *it = static_cast<std::uint8_t>(std::clamp(std::lround(*it + noise(random)), 0L, 255L));
  return out;
}
// Each pixel the mean of the `pixels` across the vessel about it: the blur
// of walls moving sideways while the camera's shutter is open.
cv::Mat MotionBlurred(const cv::Mat& frame, int pixels) {
  cv::Mat out;
  cv::blur(frame, out, cv::Size(pixels, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  return out;
}

// ---- the zone analysis on them ----

class NoEvents : public AnalysisEvents {
 public:
  void ZoneAnalysisData(int, int, int, int, int) override {}
  void RawZoneData(int, const std::uint8_t*, int) override {}
  void IndexImage(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
};

class InlineExecutor : public AnalysisTaskExecutor {
 public:
  void Queue(std::shared_ptr<Threading::AsyncTask> task) override { task->OnFinished(task->Run()); }
};

// What one zone's search found on one frame, in the frame's columns
// (nothing found: 0), the reading of the zone's band, and the zone's verdict.
struct ZoneFrame {
  int outerLeft = 0, outerRight = 0, lumenLeft = 0, lumenRight = 0;
  PictureVerdict picture = PictureVerdict::kMeasurable;
  HalfLevelReading reading;
  bool Walls() const { return outerLeft > 0 && outerRight > 0; }
  bool Lumen() const { return lumenLeft > 0 && lumenRight > 0; }
};
// Per zone, its frames in order.
using ZoneRuns = std::vector<std::vector<ZoneFrame>>;

// The frames, each as `picture` makes it, through zone analyses with the
// zones (up to four to an analysis) and Auto Threshold on; each zone's band
// read on that picture.
using Picture = std::function<cv::Mat(const cv::Mat& recorded, int number)>;
ZoneRuns Measure(const Picture& picture, std::span<const ZoneRect> zones) {
  ZoneRuns run(zones.size());
  std::vector<cv::Mat> frames;
  std::vector<std::map<Band, HalfLevelReading>> readings(kFrameCount);
  for (const cv::Mat& recorded : RecordedFrames()) {
    if (recorded.empty()) return {};
    frames.push_back(picture(recorded, kFirstFrame + static_cast<int>(frames.size()) * kFrameStep));
    if (frames.back().empty()) return {};
  }
  for (std::size_t first = 0; first < zones.size(); first += kAnalysisZones) {
    const std::size_t count = std::min<std::size_t>(kAnalysisZones, zones.size() - first);
    NoEvents events;
    ZoneAnalysis analysis(events, std::make_shared<InlineExecutor>());
    analysis.SetMaxZones(static_cast<std::int16_t>(count));
    for (std::size_t z = 0; z < count; ++z) EXPECT_GE(analysis.AddZone(zones[first + z]), 0);
    analysis.EnableAutoThreshold(true);
    for (int i = 0; i < kFrameCount; ++i) {
      const cv::Mat& frame = frames[static_cast<std::size_t>(i)];
      analysis.PrepareZones({frame.data, frame.cols, frame.rows, static_cast<std::ptrdiff_t>(frame.step)});
      for (std::size_t z = 0; z < count; ++z) {
        const ZoneRect& rect = zones[first + z];
        const AnalysisZone zone = analysis.GetZone(static_cast<int>(z));
        const int slot = zone.historyIndex;
        const auto ring = [&](ZoneRing r) {
          const auto v = static_cast<int>(zone.rings[r][static_cast<std::size_t>(slot)]);
          return v > 0 ? rect.x + v : 0;
        };
        const Band band{rect.y, rect.height};
        auto& read = readings[static_cast<std::size_t>(i)];
        if (!read.contains(band)) read[band] = ReadBand(frame, band);
        run[first + z].push_back({ring(kRingOuterLeft), ring(kRingOuterRight), ring(kRingLumenLeft),
                                  ring(kRingLumenRight), analysis.GetPictureVerdict(static_cast<int>(z)), read[band]});
      }
    }
  }
  return run;
}

// Whether every zone has every frame (the frames could all be read), and
// the reading read every band.
bool Complete(const ZoneRuns& run) {
  return !run.empty() && std::all_of(run.begin(), run.end(), [](const auto& zone) {
    return zone.size() == kFrameCount &&
           std::all_of(zone.begin(), zone.end(), [](const ZoneFrame& f) { return f.reading.read; });
  });
}

// What a run came to, against the reading. Edges off it are counted into
// the vessel (outer) or into the lumen (lumen) when positive.
struct Figures {
  int zoneFrames = 0, walls = 0, lumen = 0, severalObjects = 0;
  std::vector<double> outerEdgeOff, lumenEdgeOff;  // per edge found
  std::vector<double> lumenLeftOff, lumenRightOff;
  std::vector<double> outerOff, lumenOff;  // per zone-frame: the diameter found less the reading's
  std::vector<double> outerFar;            // per zone-frame: the outer edge farther off the reading
  int pastInnerLine = 0;                   // lumens holding a wall's inner line
  // Per pair of frames: the diameters' change off the reading's.
  std::vector<double> outerJitter, lumenJitter;

  void Add(const Figures& o) {
    zoneFrames += o.zoneFrames;
    walls += o.walls;
    lumen += o.lumen;
    severalObjects += o.severalObjects;
    pastInnerLine += o.pastInnerLine;
    for (auto [to, from] : {std::pair{&outerEdgeOff, &o.outerEdgeOff},
                            {&lumenEdgeOff, &o.lumenEdgeOff},
                            {&lumenLeftOff, &o.lumenLeftOff},
                            {&lumenRightOff, &o.lumenRightOff},
                            {&outerOff, &o.outerOff},
                            {&lumenOff, &o.lumenOff},
                            {&outerFar, &o.outerFar},
                            {&outerJitter, &o.outerJitter},
                            {&lumenJitter, &o.lumenJitter}})
      to->insert(to->end(), from->begin(), from->end());
  }
};

Figures Summarise(std::span<const std::vector<ZoneFrame>> zones) {
  Figures n;
  for (const std::vector<ZoneFrame>& zone : zones) {
    for (std::size_t i = 0; i < zone.size(); ++i) {
      const ZoneFrame& f = zone[i];
      const HalfLevelReading& r = f.reading;
      ++n.zoneFrames;
      n.severalObjects += f.picture == PictureVerdict::kSeveralObjects ? 1 : 0;
      if (f.Walls()) {
        ++n.walls;
        const double left = f.outerLeft - r.outerLeft, right = r.outerRight - f.outerRight;
        n.outerEdgeOff.insert(n.outerEdgeOff.end(), {left, right});
        n.outerOff.push_back(f.outerRight - f.outerLeft - r.Outer());
        n.outerFar.push_back(std::max(std::abs(left), std::abs(right)));
      }
      if (f.Lumen()) {
        ++n.lumen;
        const double left = f.lumenLeft - r.lumenLeft, right = r.lumenRight - f.lumenRight;
        n.lumenEdgeOff.insert(n.lumenEdgeOff.end(), {left, right});
        n.lumenLeftOff.push_back(left);
        n.lumenRightOff.push_back(right);
        n.lumenOff.push_back(f.lumenRight - f.lumenLeft - r.Lumen());
        if (f.lumenLeft <= r.lineLeft || f.lumenRight > r.lineRight) ++n.pastInnerLine;
      }
      if (i == 0) continue;
      const ZoneFrame& p = zone[i - 1];
      if (f.Walls() && p.Walls())
        n.outerJitter.push_back(
            std::abs((f.outerRight - f.outerLeft) - (p.outerRight - p.outerLeft) - (r.Outer() - p.reading.Outer())));
      if (f.Lumen() && p.Lumen())
        n.lumenJitter.push_back(
            std::abs((f.lumenRight - f.lumenLeft) - (p.lumenRight - p.lumenLeft) - (r.Lumen() - p.reading.Lumen())));
    }
  }
  return n;
}

void Print(const char* name, const Figures& n) {
  std::printf(
      "%-22s walls %d/%d lumen %d/%d; outer diameter off %+.2f (p95 %.2f), edges median %.2f, over 2 px on %d; "
      "inner diameter off %+.2f (p95 %.2f), left edge %+.2f, right %+.2f, edges median %.2f, diameter over 5 px "
      "off on %d; past the inner line %d; several objects %d\n",
      name, n.walls, n.zoneFrames, n.lumen, n.zoneFrames, Median(n.outerOff), P95(Magnitudes(n.outerOff)),
      Median(Magnitudes(n.outerEdgeOff)), CountAbove(n.outerFar, 2.0), Median(n.lumenOff), P95(Magnitudes(n.lumenOff)),
      Median(n.lumenLeftOff), Median(n.lumenRightOff), Median(Magnitudes(n.lumenEdgeOff)),
      CountAbove(Magnitudes(n.lumenOff), 5.0), n.pastInnerLine, n.severalObjects);
}

// Walls and lumen in at least 99% of the zone-frames; the outer and the
// lumen edges within 2 px of the reading in the median; the lumen's
// diameter more than 5 px off the reading's in at most 2%; no lumen that
// holds a wall's inner line; the diameters' change from frame to frame
// off the reading's by no more than 1 px in the median (the vessel
// constricts and recovers over the 20 recorded frames between two of
// these); never "several dark objects" in a zone that holds only the
// vessel.
void ExpectMeasured(const Figures& n, const std::string& name) {
  EXPECT_GE(n.walls, 0.99 * n.zoneFrames) << name;
  EXPECT_GE(n.lumen, 0.99 * n.zoneFrames) << name;
  EXPECT_LE(Median(Magnitudes(n.outerEdgeOff)), 2.0) << name;
  EXPECT_LE(std::abs(Median(n.outerOff)), 2.0) << name;
  EXPECT_LE(Median(Magnitudes(n.lumenEdgeOff)), 2.0) << name;
  EXPECT_LE(std::abs(Median(n.lumenOff)), 2.0) << name;
  EXPECT_LE(CountAbove(Magnitudes(n.lumenOff), 5.0), 0.02 * n.zoneFrames) << name;
  EXPECT_EQ(n.pastInnerLine, 0) << name;
  EXPECT_LE(Median(n.outerJitter), 1.0) << name;
  EXPECT_LE(Median(n.lumenJitter), 1.0) << name;
}

// ---- zones as users draw them ----

// Bands of rows: beside the pipette's tip, the rows whose walls curve
// towards the pipette (and show several dark lines), the vessel's middle
// and its bottom (whose walls show an inner line apart from the rest).
constexpr std::array<Band, 4> kBands = {{{4, 80}, {40, 120}, {200, 120}, {360, 120}}};
const char* const kBandNames[] = {"rows 4-84", "rows 40-160", "rows 200-320", "rows 360-480"};
// Zones across the vessel, centred on it: 1.25, 1.8 and 2.5 times its
// widest outer diameter (about 212 px) wide (the widest at the top hold the
// pipette's tip too).
constexpr int kCentre = 315, kFrameRows = 512;
constexpr std::array<int, 3> kWidths = {265, 380, 530};

// Each band's zones of every width. With the picture turned by `tilt`
// degrees, centred on the turned vessel, whose middle moves by the tangent
// of the tilt per row from the picture's middle row.
std::vector<ZoneRect> ZonesAcross(std::span<const Band> bands = kBands, double tilt = 0.0) {
  std::vector<ZoneRect> zones;
  for (const Band& band : bands) {
    const double middleRow = band.top + 0.5 * band.rows;
    const auto centre = static_cast<int>(
        std::lround(kCentre + std::tan(tilt * std::numbers::pi / 180.0) * (middleRow - 0.5 * kFrameRows)));
    for (const int width : kWidths) zones.push_back({centre - width / 2, band.top, width, band.rows});
  }
  return zones;
}

// The figures of each of `bands` bands (its zones of every width, as
// ZonesAcross lists them), over every run.
std::vector<Figures> ByBand(std::span<const ZoneRuns> runs, std::size_t bands) {
  std::vector<Figures> figures(bands);
  for (const ZoneRuns& run : runs)
    for (std::size_t b = 0; b < bands; ++b)
      figures[b].Add(Summarise(std::span(run).subspan(b * kWidths.size(), kWidths.size())));
  return figures;
}

constexpr std::array<double, 5> kLights = {0.8, 0.9, 1.0, 1.15, 1.3};

TEST(RealVessel, ZonesAcrossTheVesselReadTheEdgesOfTheHalfLevelReadingFromDimToBrightLight) {
  // Every band, at every zone width, from x0.8 to x1.3 of the light and
  // with noise.
  const std::vector<ZoneRect> zones = ZonesAcross();
  std::vector<Picture> pictures;
  for (const double light : kLights) pictures.push_back([light](const cv::Mat& f, int) { return Scaled(f, light); });
  pictures.push_back([](const cv::Mat& f, int number) { return Noisy(f, number); });
  std::vector<ZoneRuns> runs;
  for (const Picture& picture : pictures) {
    runs.push_back(Measure(picture, zones));
    ASSERT_TRUE(Complete(runs.back()));
  }
  const std::vector<Figures> bands = ByBand(runs, kBands.size());
  for (std::size_t b = 0; b < kBands.size(); ++b) {
    Print(kBandNames[b], bands[b]);
    ExpectMeasured(bands[b], kBandNames[b]);
  }
}

TEST(RealVessel, ZonesOnTheVesselTurned5DegreesReadTheEdgesOfTheHalfLevelReading) {
  // The zones drawn across the turned vessel below the pipette's tip (which
  // the turn brings into the widest zone at the top). The reading stands
  // the walls upright on each band, so its edges are those across the
  // band's middle row; the zones' too, with the outer edges within 2 px of
  // it on 95% of the zone-frames. And the outer diameter, measured across
  // the turned vessel, is the recorded one over the cosine of the turn,
  // within 1 px in the median.
  const std::span<const Band> bands = std::span(kBands).subspan(1);
  const std::vector<ZoneRect> zones = ZonesAcross(bands, kTiltDegrees);
  std::vector<ZoneRuns> runs;
  for (const double light : kLights) {
    runs.push_back(Measure([light](const cv::Mat& f, int) { return Tilted(Scaled(f, light)); }, zones));
    ASSERT_TRUE(Complete(runs.back())) << light;
  }
  const std::vector<Figures> figures = ByBand(runs, bands.size());
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const std::string name = std::string("tilted ") + kBandNames[b + 1];
    Print(name.c_str(), figures[b]);
    ExpectMeasured(figures[b], name);
    EXPECT_LE(P95(figures[b].outerFar), 2.0) << name;
    EXPECT_LE(P95(Magnitudes(figures[b].outerOff)), 2.0) << name;
  }

  const ZoneRuns recorded = Measure([](const cv::Mat& f, int) { return f; }, ZonesAcross(bands));
  const ZoneRuns& tilted =
      runs[static_cast<std::size_t>(std::find(kLights.begin(), kLights.end(), 1.0) - kLights.begin())];
  ASSERT_TRUE(Complete(recorded));
  const double cosine = std::cos(kTiltDegrees * std::numbers::pi / 180.0);
  std::vector<double> off;
  for (std::size_t z = 0; z < zones.size(); ++z) {
    for (int i = 0; i < kFrameCount; ++i) {
      const ZoneFrame& t = tilted[z][static_cast<std::size_t>(i)];
      const ZoneFrame& r = recorded[z][static_cast<std::size_t>(i)];
      if (t.Walls() && r.Walls())
        off.push_back(std::abs((t.outerRight - t.outerLeft) - (r.outerRight - r.outerLeft) / cosine));
    }
  }
  std::printf("tilted outer diameter off the recorded one over cos %.0f deg: median %.2f, p95 %.2f px\n", kTiltDegrees,
              Median(off), P95(off));
  EXPECT_EQ(off.size(), zones.size() * kFrameCount);
  EXPECT_LE(Median(off), 1.0);
}

TEST(RealVessel, ZonesOnAVesselBlurredByItsMotionReadTheEdgesOfTheHalfLevelReading) {
  // Each frame blurred across the vessel by 3 and 6 px, as a vessel that
  // constricts fast blurs while the shutter is open, through zones of 40
  // rows every 20 rows below the pipette's tip, each holding the vessel
  // alone (where it constricts fast, its lumen's darker patches reach
  // halfway from the background to the blurred walls): the zones measure
  // the vessel, and never say that they hold several dark objects.
  std::vector<Band> bands;
  for (int top = 140; top + 40 <= 460; top += 20) bands.push_back({top, 40});
  const std::vector<ZoneRect> zones = ZonesAcross(bands);
  for (const int pixels : {3, 6}) {
    std::vector<ZoneRuns> runs;
    for (const double light : {0.8, 1.0, 1.3}) {
      runs.push_back(
          Measure([light, pixels](const cv::Mat& f, int) { return MotionBlurred(Scaled(f, light), pixels); }, zones));
      ASSERT_TRUE(Complete(runs.back())) << light;
    }
    Figures all;
    for (const Figures& band : ByBand(runs, bands.size())) all.Add(band);
    const std::string name = "blurred " + std::to_string(pixels) + " px";
    Print(name.c_str(), all);
    ExpectMeasured(all, name);
    EXPECT_EQ(all.severalObjects, 0) << name;
  }
}

// ---- the zones of a camera window across the vessel, frame after frame ----

// Across the vessel, with background on either side, clear of the pipette at
// the top left and the debris at the bottom left of the pictures.
constexpr ZoneRect kZones[] = {{150, 100, 340, 80}, {150, 220, 340, 80}, {150, 330, 340, 80}};
constexpr int kZoneCount = 3;

TEST(RealVessel, AHeldFrameKeepsTheCutOffsChosenOnIt) {
  // Each frame, as recorded and tilted, held for three frames after the
  // frame before it: each zone keeps, on the second and third, the cut-offs
  // that it kept or chose on the first (it chooses on none of them), and
  // measures the same edges. A slanting vessel's (most of the tilted
  // zone-frames' and some of the recorded ones') are kept on the upright
  // columns that it is measured on.
  for (const bool tilt : {false, true}) {
    int slanting = 0;
    for (int z = 0; z < kZoneCount; ++z) {
      const ZoneRect& r = kZones[z];
      double outer = 3.0, inner = 3.0;  // the defaults, until the zone chooses its own
      bool own = false;
      for (int i = 0; i < kFrameCount; ++i) {
        const cv::Mat& recorded = RecordedFrames()[static_cast<std::size_t>(i)];
        ASSERT_FALSE(recorded.empty());
        const cv::Mat frame = tilt ? Tilted(recorded) : recorded;
        const GreyImageView pixels{frame.ptr(r.y) + r.x, r.width, r.height, static_cast<std::ptrdiff_t>(frame.step)};
        ColumnRunningSums sums;
        ASSERT_TRUE(sums.Measure(pixels));
        std::optional<AutoThresholdResult> held;
        for (int repeat = 0; repeat < 3; ++repeat) {
          ColumnProfile columns = sums.Profile();
          const std::vector<std::uint8_t> asItIs = columns.profile;
          const AutoThresholdResult a = SearchZoneWithAutoThreshold(sums, columns, outer, inner, false, own, own);
          const std::string where = std::string(tilt ? "tilted" : "recorded") + " zone " + std::to_string(z) +
                                    ", frame " + std::to_string(i) + ", repeat " + std::to_string(repeat);
          ASSERT_TRUE(a.found && a.lumenFound) << where;
          if (repeat == 0) {
            held = a;
            if (columns.profile != asItIs) ++slanting;
          } else {
            EXPECT_FALSE(a.outerChosen) << where;
            EXPECT_FALSE(a.innerChosen) << where;
            EXPECT_EQ(a.outerCutOff, held->outerCutOff) << where;
            EXPECT_EQ(a.innerCutOff, held->innerCutOff) << where;
            EXPECT_EQ((std::array{a.outerLeft, a.outerRight, a.lumenLeft, a.lumenRight}),
                      (std::array{held->outerLeft, held->outerRight, held->lumenLeft, held->lumenRight}))
                << where;
          }
          outer = a.outerCutOff;
          inner = a.innerCutOff;
          own = true;
        }
      }
    }
    // The tilt makes every zone slant.
    if (tilt) {
      EXPECT_EQ(slanting, kZoneCount * kFrameCount);
    }
  }
}

// The lumen of each of kZones filled in: every pixel of it at least as dark
// as `share` of the way from the lumen's level to the walls' darkest (as the
// reading of the zone's band of the recorded frame has them), each row
// between the lumen's edges there, which follow the walls' slants.
cv::Mat LumenFilled(const cv::Mat& frame, double share) {
  cv::Mat out = frame.clone();
  for (const ZoneRect& z : kZones) {
    const HalfLevelReading r = ReadBand(frame, {z.y, z.height});
    if (!r.read) return {};
    const auto fill = static_cast<int>(std::lround(r.lumen - share * (r.lumen - r.wall)));
    const double middle = z.y + 0.5 * (z.height - 1);
    for (int y = z.y; y < z.y + z.height; ++y) {
      const auto from = static_cast<int>(std::ceil(r.lumenLeft + r.slantLeft * (y - middle)));
      const auto to = static_cast<int>(std::floor(r.lumenRight + r.slantRight * (y - middle)));
      for (int x = from; x < to; ++x) {
        std::uint8_t& pixel = out.at<std::uint8_t>(y, x);
        pixel = static_cast<std::uint8_t>(std::min<int>(pixel, fill));
      }
    }
  }
  return out;
}

TEST(RealVessel, ALumenThatCannotBeToldFromTheWallsIsNotFound) {
  // The lumen filled in 80% of the way to the walls' darkness, so that the
  // walls stand out of it by less than a quarter of their contrast against
  // the background (no level tells its edges): no lumen is found on any
  // zone-frame, never one somewhere else, and the walls still are, where the
  // reading of the frames as recorded puts them (the filling leaves them as
  // they were).
  const ZoneRuns recorded = Measure([](const cv::Mat& f, int) { return f; }, kZones);
  const ZoneRuns filled = Measure([](const cv::Mat& f, int) { return LumenFilled(f, 0.8); }, kZones);
  ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kZoneCount));
  ASSERT_EQ(filled.size(), static_cast<std::size_t>(kZoneCount));
  ASSERT_TRUE(Complete(recorded));
  int walls = 0, lumen = 0;
  std::vector<double> outerOff;
  for (int z = 0; z < kZoneCount; ++z) {
    ASSERT_EQ(filled[static_cast<std::size_t>(z)].size(), static_cast<std::size_t>(kFrameCount));
    for (int i = 0; i < kFrameCount; ++i) {
      const ZoneFrame& f = filled[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)];
      const HalfLevelReading& r = recorded[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)].reading;
      if (f.Lumen()) ++lumen;
      if (!f.Walls()) continue;
      EXPECT_EQ(f.picture, PictureVerdict::kLumenUnclear) << "zone " << z << ", frame " << i;
      ++walls;
      outerOff.push_back(std::abs(f.outerLeft - r.outerLeft));
      outerOff.push_back(std::abs(f.outerRight - r.outerRight));
    }
  }
  std::printf("filled   walls %d/%d lumen %d; outer edges off the reading as recorded: max %.2f px\n", walls,
              kZoneCount * kFrameCount, lumen,
              outerOff.empty() ? 0.0 : *std::max_element(outerOff.begin(), outerOff.end()));
  EXPECT_EQ(lumen, 0);
  EXPECT_GE(walls, 0.99 * kZoneCount * kFrameCount);
  EXPECT_LE(P95(outerOff), 2.0);
}

TEST(RealVessel, FramesTooDarkForTheSearchAreToldSo) {
  // With a quarter of the light the background is darker than a quarter of
  // the camera's range: no zone-frame is measured, and every one says the
  // picture is too dark rather than nothing.
  const ZoneRuns run = Measure([](const cv::Mat& f, int) { return Scaled(f, 0.25); }, kZones);
  ASSERT_EQ(run.size(), static_cast<std::size_t>(kZoneCount));
  int walls = 0, tooDark = 0, zoneFrames = 0;
  for (const std::vector<ZoneFrame>& zone : run) {
    for (const ZoneFrame& f : zone) {
      ++zoneFrames;
      walls += f.Walls() ? 1 : 0;
      tooDark += f.picture == PictureVerdict::kTooDark ? 1 : 0;
    }
  }
  std::printf("quarter  walls %d/%d; %d say too dark\n", walls, zoneFrames, tooDark);
  EXPECT_EQ(zoneFrames, kZoneCount * kFrameCount);
  EXPECT_EQ(walls, 0);
  EXPECT_EQ(tooDark, zoneFrames);
}

// Whether each zone gave one verdict on all its frames: its walls found on
// every frame, or on none and told why (the picture too dark, or more
// dark objects in the zone than the vessel) on every one; each zone's
// figures printed where not found on every frame.
void ExpectSteadyVerdicts(const ZoneRuns& run, const std::vector<ZoneRect>& zones, double light) {
  for (std::size_t z = 0; z < zones.size(); ++z) {
    int walls = 0, lumen = 0, told = 0;
    for (const ZoneFrame& f : run[z]) {
      walls += f.Walls() ? 1 : 0;
      lumen += f.Lumen() ? 1 : 0;
      told += !f.Walls() && f.picture != PictureVerdict::kMeasurable ? 1 : 0;
    }
    if (walls < kFrameCount || lumen < kFrameCount)
      std::printf("  light x%.2f zone (%d, %d, %d x %d): walls %d lumen %d of %d frames, told on %d\n", light,
                  zones[z].x, zones[z].y, zones[z].width, zones[z].height, walls, lumen, kFrameCount, told);
    EXPECT_TRUE(walls == kFrameCount || told == kFrameCount) << "light x" << light << ", zone " << z;
  }
}

TEST(RealVessel, EachZonesVerdictIsSteadyInDimLight) {
  // With 25%, 30%, half and 60% less light each zone gives the same
  // verdict on every frame (the same as with more light: its walls on
  // every frame); with 30% of the light, the background darker than a
  // quarter of the camera's range, every zone says on every frame that the
  // picture is too dark. (In between, where the background lies about a
  // quarter of the camera's range, a zone's frames fall either side of
  // that line.)
  const std::vector<ZoneRect> zones = ZonesAcross();
  for (const double light : {0.75, 0.7, 0.5, 0.4, 0.3}) {
    const ZoneRuns run = Measure([light](const cv::Mat& f, int) { return Scaled(f, light); }, zones);
    ASSERT_EQ(run.size(), zones.size());
    ExpectSteadyVerdicts(run, zones, light);
    int walls = 0, lumen = 0, tooDark = 0, zoneFrames = 0;
    for (const std::vector<ZoneFrame>& zone : run) {
      for (const ZoneFrame& f : zone) {
        ++zoneFrames;
        walls += f.Walls() ? 1 : 0;
        lumen += f.Lumen() ? 1 : 0;
        tooDark += f.picture == PictureVerdict::kTooDark ? 1 : 0;
      }
    }
    std::printf("light x%.2f walls %d/%d lumen %d/%d, told too dark on %d\n", light, walls, zoneFrames, lumen,
                zoneFrames, tooDark);
    if (light >= 0.4) {
      EXPECT_EQ(walls, zoneFrames) << light;
      EXPECT_GE(lumen, 0.99 * zoneFrames) << light;
    } else {
      EXPECT_EQ(tooDark, zoneFrames) << light;
    }
  }
}

}  // namespace
}  // namespace ORV
