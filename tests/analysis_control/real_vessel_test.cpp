// Auto threshold on real pictures: the frames of a real pressurised artery
// under a brightfield microscope (data/real_vessel), three zones drawn
// across the vessel, Auto Threshold ticked and nothing set by hand, the
// frames fed in the order they were recorded. Each zone-frame's search is
// held to the test's own reading of the zone's column profile (Read, below);
// the same holds on the frames made 30% brighter, with noise, and tilted 5
// degrees; zones drawn across the vessel at several heights and widths (the
// widest beside the pipette's tip, one over the rows whose walls show
// several dark lines) hold it from x0.8 to x1.3 of the light, and each
// gives one verdict on all its frames down to 40% of the light; with less
// than a third of the light the zones say the picture is too dark; with the
// lumen darkened nearly to the walls, the walls are still found and no
// lumen is, and the zones say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "analysis_control/auto_threshold.h"
#include "analysis_control/zone_analysis.h"

namespace ORV {
namespace {

// Frames 5, 25, ..., 585 of the recording.
constexpr int kFirstFrame = 5, kFrameStep = 20, kFrameCount = 30;
// Across the vessel, with background on either side, clear of the pipette at
// the top left and the debris at the bottom left of the pictures.
constexpr ZoneRect kZones[] = {{150, 100, 340, 80}, {150, 220, 340, 80}, {150, 330, 340, 80}};
constexpr int kZoneCount = 3;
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

// ---- the reading ----

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The slants of a vessel's walls in a zone, in pixels per row (to the
// right going down when positive).
struct Slants {
  double left = 0.0, right = 0.0;
  // Where the wall's edge lies in row y of a zone of `rows` rows, for an
  // edge at x across its middle row.
  static double At(double x, double slant, int y, int rows) { return x + slant * (y - 0.5 * (rows - 1)); }
};

// A zone's column profile as the search measures it: per column 255 less
// the mean of the zone's rows (the mean's integer part), each row y taken
// shifted by slant x (y - middle row) pixels (rounded; the row's end pixels
// beyond its sides), the zone's left half of the columns by the left wall's
// slant and its right half by the right wall's: none for the zone as it is.
std::vector<double> Profile(const cv::Mat& frame, const ZoneRect& z, Slants slants, int fromRow = 0, int toRow = -1) {
  if (toRow < 0) toRow = z.height;
  std::vector<double> p(static_cast<std::size_t>(z.width), 0.0);
  const double middle = 0.5 * (z.height - 1);
  for (int y = fromRow; y < toRow; ++y) {
    const auto shiftLeft = static_cast<int>(std::lround(slants.left * (y - middle)));
    const auto shiftRight = static_cast<int>(std::lround(slants.right * (y - middle)));
    for (int c = 0; c < z.width; ++c) {
      const int x = std::clamp(c + (c < z.width / 2 ? shiftLeft : shiftRight), 0, z.width - 1);
      p[static_cast<std::size_t>(c)] += frame.at<std::uint8_t>(z.y + y, z.x + x);
    }
  }
  for (double& v : p) v = 255.0 - std::floor(v / (toRow - fromRow));
  return p;
}

// Where the profile, going from column `from` (at or above `level`) by
// `step`, is no longer at or above `level`, in pixel boundaries (column c
// spans [c, c + 1), its value taken at its centre, linear between centres),
// as the search counts edges: the first column of a wall, the first column
// after it. Fewer than `gap` columns in a row below `stay` (at most
// `level`) do not end it (a gap between the lines of a wall, its body).
double Crossing(const std::vector<double>& p, int from, int step, double level, double stay, int gap) {
  const int n = static_cast<int>(p.size());
  int last = from;    // the last column at or above the level
  int within = from;  // and at or above `stay`
  for (int c = from + step; c >= 0 && c < n && std::abs(c - within) <= gap; c += step) {
    if (p[static_cast<std::size_t>(c)] >= stay) within = c;
    if (p[static_cast<std::size_t>(c)] >= level) last = c;
  }
  const int out = last + step;
  if (out < 0 || out >= n) return std::nan("");
  const double before = p[static_cast<std::size_t>(last)], at = p[static_cast<std::size_t>(out)];
  return out - step + 0.5 + step * (before - level) / (before - at);
}

// The test's reading of a column profile of a zone drawn across a vessel:
//   - each wall's darkest column: the darkest of the zone's left half, and
//     of its right half;
//   - each outer edge: going out from the wall's darkest column, where the
//     profile crosses halfway between the background (the median of the 40
//     columns, within the zone, that end 12 columns short of the wall's
//     darkest: the background next to the wall, not whatever else the zone
//     holds further out) and the wall's darkest, for the last time before
//     four columns in a row lighter than a quarter of the way from the
//     background to the wall's darkest (the wall's body between its lines
//     is darker than that, and fewer are a gap between its lines: read at
//     the first crossing, a wall whose darkest line is its inner one would
//     end at the gap before its outer one);
//   - the lumen's level: the median of the middle half between the outer
//     edges;
//   - each wall's line next to the lumen: going out from the middle
//     between the outer edges, the first local darkest column that lies at
//     least halfway between the lumen's level and the wall's darkest and
//     after which the profile falls back by a twentieth of that contrast
//     (the gap before the wall's next line), else the wall's darkest;
//   - each lumen edge: going in from that line towards the middle, where
//     the profile falls below halfway between the lumen's level and the
//     line for good, two columns in a row (the end of the wall's inner
//     ramp: read from the middle outwards, a speck of the lumen's speckle
//     that reaches that level would end the lumen there, several pixels
//     short of the wall; a single column of the ramp that dips below the
//     level does not end it).
struct Reading {
  double outerLeft = 0, outerRight = 0, lumenLeft = 0, lumenRight = 0;
  // The darkness levels read: the background (the two sides' mean), the
  // lumen, and the lighter of the walls' darkest columns.
  double background = 0, lumen = 0, wall = 0;
  double Outer() const { return outerRight - outerLeft; }
  double Lumen() const { return lumenRight - lumenLeft; }
};

// The column of the line next to the lumen on the side of `step` (-1
// left, +1 right), going out from column `middle` up to the wall's darkest
// column `darkest`.
int LineNextToLumen(const std::vector<double>& p, int middle, int step, int darkest, double lumen) {
  const double wall = p[static_cast<std::size_t>(darkest)];
  const double least = 0.5 * (lumen + wall), fall = (wall - lumen) / 20.0;
  double peak = -1.0;
  int at = darkest;
  for (int c = middle; c != darkest; c += step) {
    const double v = p[static_cast<std::size_t>(c)];
    if (v > peak) {
      peak = v;
      at = c;
    } else if (peak >= least && v <= peak - fall) {
      return at;
    }
  }
  return darkest;
}

Reading Read(const std::vector<double>& p) {
  const auto n = static_cast<int>(p.size());
  const auto darkest = [&p](int from, int to) {
    return static_cast<int>(std::max_element(p.begin() + from, p.begin() + to) - p.begin());
  };
  const int left = darkest(0, n / 2), right = darkest(n / 2, n);
  const auto at = [&p](int c) { return p[static_cast<std::size_t>(c)]; };
  const int leftEnd = std::max(left - 12, 1), rightFrom = std::min(right + 12, n - 1);
  const double backgroundLeft = Median({p.begin() + std::max(leftEnd - 40, 0), p.begin() + leftEnd});
  const double backgroundRight = Median({p.begin() + rightFrom, p.begin() + std::min(rightFrom + 40, n)});
  Reading r;
  const auto outer = [&](int darkest, int step, double background) {
    const double contrast = at(darkest) - background;
    return Crossing(p, darkest, step, background + 0.5 * contrast, background + 0.25 * contrast, 4);
  };
  r.outerLeft = outer(left, -1, backgroundLeft);
  r.outerRight = outer(right, +1, backgroundRight);
  // (Between the outer edges on whole pixels.)
  const auto outerLeft = static_cast<int>(std::lround(r.outerLeft));
  const auto outerRight = static_cast<int>(std::lround(r.outerRight));
  const int quarter = (outerRight - outerLeft) / 4, middle = outerLeft + (outerRight - outerLeft) / 2;
  const double lumen = Median({p.begin() + outerLeft + quarter, p.begin() + outerRight - quarter});
  r.background = 0.5 * (backgroundLeft + backgroundRight);
  r.lumen = lumen;
  r.wall = std::min(at(left), at(right));
  const int lineLeft = LineNextToLumen(p, middle, -1, left, lumen);
  const int lineRight = LineNextToLumen(p, middle, +1, right, lumen);
  const double levelLeft = 0.5 * (lumen + at(lineLeft)), levelRight = 0.5 * (lumen + at(lineRight));
  r.lumenLeft = Crossing(p, lineLeft, +1, levelLeft, levelLeft, 2);
  r.lumenRight = Crossing(p, lineRight, -1, levelRight, levelRight, 2);
  return r;
}

// The slants of the vessel's walls in a zone, from the reading of the
// zone's upper and lower halves (whose middle rows lie half the zone's
// height apart); none when neither wall's edge moves by 2 px from the
// zone's top to its bottom (its blur in the columns' means is then under a
// pixel), so that such a zone is read as it is.
Slants SlantsIn(const cv::Mat& frame, const ZoneRect& z) {
  const Reading upper = Read(Profile(frame, z, {}, 0, z.height / 2));
  const Reading lower = Read(Profile(frame, z, {}, z.height / 2, z.height));
  const Slants s{2.0 * (lower.outerLeft - upper.outerLeft) / z.height,
                 2.0 * (lower.outerRight - upper.outerRight) / z.height};
  return std::max(std::abs(s.left), std::abs(s.right)) * z.height < 2.0 ? Slants{} : s;
}

// The reading of a zone across its middle row: each wall read upright.
Reading ReadZone(const cv::Mat& frame, const ZoneRect& z) { return Read(Profile(frame, z, SlantsIn(frame, z))); }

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

// The lumen of each zone filled in: every pixel of it at least as dark as
// `share` of the way from the lumen's level to the walls' darkest (as the
// zone's reading of the recorded frame has them), each row between the
// lumen's edges there, which follow the walls' slants.
cv::Mat LumenFilled(const cv::Mat& frame, double share) {
  cv::Mat out = frame.clone();
  for (const ZoneRect& z : kZones) {
    const Slants slants = SlantsIn(frame, z);
    const Reading r = Read(Profile(frame, z, slants));
    const auto fill = static_cast<int>(std::lround(255.0 - (r.lumen + share * (r.wall - r.lumen))));
    for (int y = 0; y < z.height; ++y) {
      const auto from = static_cast<int>(std::ceil(Slants::At(r.lumenLeft, slants.left, y, z.height)));
      const auto to = static_cast<int>(std::floor(Slants::At(r.lumenRight, slants.right, y, z.height)));
      for (int x = std::max(from, 0); x < std::min(to, z.width); ++x) {
        std::uint8_t& pixel = out.at<std::uint8_t>(z.y + y, z.x + x);
        pixel = static_cast<std::uint8_t>(std::min<int>(pixel, fill));
      }
    }
  }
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

// What one zone's search found on one frame (0: not found), and the reading.
struct ZoneFrame {
  int outerLeft = 0, outerRight = 0, lumenLeft = 0, lumenRight = 0;
  PictureVerdict picture = PictureVerdict::kMeasurable;
  Reading reading;
  bool Walls() const { return outerLeft > 0 && outerRight > 0; }
  bool Lumen() const { return lumenLeft > 0 && lumenRight > 0; }
};
// Per zone, its frames in order.
using ZoneRuns = std::vector<std::vector<ZoneFrame>>;

// The recorded frames, read once.
const std::vector<cv::Mat>& RecordedFrames() {
  static const std::vector<cv::Mat> frames = [] {
    std::vector<cv::Mat> all;
    for (int i = 0; i < kFrameCount; ++i) all.push_back(LoadFrame(kFirstFrame + i * kFrameStep));
    return all;
  }();
  return frames;
}

// The frames, each as `picture` makes it, through zone analyses with the
// zones (up to four to an analysis) and Auto Threshold on; each zone read on
// that picture across its middle row.
ZoneRuns Measure(const std::function<cv::Mat(const cv::Mat&, int)>& picture, std::span<const ZoneRect> zones = kZones) {
  ZoneRuns run(zones.size());
  for (std::size_t first = 0; first < zones.size(); first += kAnalysisZones) {
    const std::size_t count = std::min<std::size_t>(kAnalysisZones, zones.size() - first);
    NoEvents events;
    ZoneAnalysis analysis(events, std::make_shared<InlineExecutor>());
    analysis.SetMaxZones(static_cast<std::int16_t>(count));
    for (std::size_t z = 0; z < count; ++z) EXPECT_GE(analysis.AddZone(zones[first + z]), 0);
    analysis.EnableAutoThreshold(true);
    for (int i = 0; i < kFrameCount; ++i) {
      const cv::Mat& recorded = RecordedFrames()[static_cast<std::size_t>(i)];
      if (recorded.empty()) return {};
      const cv::Mat frame = picture(recorded, kFirstFrame + i * kFrameStep);
      analysis.PrepareZones({frame.data, frame.cols, frame.rows, static_cast<std::ptrdiff_t>(frame.step)});
      for (std::size_t z = 0; z < count; ++z) {
        const AnalysisZone zone = analysis.GetZone(static_cast<int>(z));
        const int slot = zone.historyIndex;
        const auto ring = [&](ZoneRing r) { return static_cast<int>(zone.rings[r][static_cast<std::size_t>(slot)]); };
        ZoneFrame f{ring(kRingOuterLeft),
                    ring(kRingOuterRight),
                    ring(kRingLumenLeft),
                    ring(kRingLumenRight),
                    analysis.GetPictureVerdict(static_cast<int>(z)),
                    {}};
        f.reading = ReadZone(frame, zones[first + z]);
        run[first + z].push_back(f);
      }
    }
  }
  return run;
}

// What a run came to.
struct Figures {
  int zoneFrames = 0, walls = 0, lumen = 0;
  std::vector<double> outerOff, innerOff;        // |found - reading|, per edge found
  std::vector<double> outerJitter, innerJitter;  // per pair of frames: |change found - change read|
  std::vector<double> outerChange, innerChange;  // per pair of frames: |change found|
};

Figures Summarise(const ZoneRuns& run) {
  Figures n;
  for (const std::vector<ZoneFrame>& zone : run) {
    for (std::size_t i = 0; i < zone.size(); ++i) {
      const ZoneFrame& f = zone[i];
      ++n.zoneFrames;
      if (f.Walls()) {
        ++n.walls;
        n.outerOff.push_back(std::abs(f.outerLeft - f.reading.outerLeft));
        n.outerOff.push_back(std::abs(f.outerRight - f.reading.outerRight));
      }
      if (f.Lumen()) {
        ++n.lumen;
        n.innerOff.push_back(std::abs(f.lumenLeft - f.reading.lumenLeft));
        n.innerOff.push_back(std::abs(f.lumenRight - f.reading.lumenRight));
      }
      if (i == 0) continue;
      const ZoneFrame& p = zone[i - 1];
      if (f.Walls() && p.Walls()) {
        const double found = (f.outerRight - f.outerLeft) - (p.outerRight - p.outerLeft);
        n.outerJitter.push_back(std::abs(found - (f.reading.Outer() - p.reading.Outer())));
        n.outerChange.push_back(std::abs(found));
      }
      if (f.Lumen() && p.Lumen()) {
        const double found = (f.lumenRight - f.lumenLeft) - (p.lumenRight - p.lumenLeft);
        n.innerJitter.push_back(std::abs(found - (f.reading.Lumen() - p.reading.Lumen())));
        n.innerChange.push_back(std::abs(found));
      }
    }
  }
  return n;
}

int CountAbove(const std::vector<double>& v, double limit) {
  return static_cast<int>(std::count_if(v.begin(), v.end(), [limit](double x) { return x > limit; }));
}

double Largest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// Walls and lumen found in at least 99% of the zone-frames; every outer
// edge within 2 px and every lumen edge within 3 px of the reading; the
// diameters' change from frame to frame off the reading's by no more than
// 1 px in the median. (The vessel constricts and recovers over the 20
// recorded frames between two of these, so the reading's own change is
// taken out.)
void ExpectMeasured(const Figures& n, const char* name) {
  std::printf(
      "%-8s walls %d/%d lumen %d/%d; off the reading: outer median %.2f max %.2f, lumen median %.2f max %.2f px; "
      "change from frame to frame off the reading's: outer %.2f, lumen %.2f px (median; the diameters' own "
      "change %.1f, %.1f px)\n",
      name, n.walls, n.zoneFrames, n.lumen, n.zoneFrames, Median(n.outerOff), Largest(n.outerOff), Median(n.innerOff),
      Largest(n.innerOff), Median(n.outerJitter), Median(n.innerJitter), Median(n.outerChange), Median(n.innerChange));
  EXPECT_GE(n.walls, 0.99 * n.zoneFrames) << name;
  EXPECT_GE(n.lumen, 0.99 * n.zoneFrames) << name;
  EXPECT_LE(Largest(n.outerOff), 2.0) << name;
  // The lumen's edges, read on each wall's line next to the lumen (whose
  // ramp the speckle dents), within 3 px but for a few.
  EXPECT_LE(CountAbove(n.innerOff, 3.0), 0.05 * n.innerOff.size()) << name;
  EXPECT_LE(Median(n.outerJitter), 1.0) << name;
  EXPECT_LE(Median(n.innerJitter), 1.0) << name;
}

const auto kAsRecorded = [](const cv::Mat& frame, int) { return frame; };

// Whether every zone has every frame (the frames could all be read).
bool Complete(const ZoneRuns& run) {
  return !run.empty() &&
         std::all_of(run.begin(), run.end(), [](const auto& zone) { return zone.size() == kFrameCount; });
}

TEST(RealVessel, AutoThresholdFindsWallsAndLumenOnEveryFrame) {
  const ZoneRuns run = Measure(kAsRecorded);
  ASSERT_TRUE(Complete(run));
  ExpectMeasured(Summarise(run), "recorded");
}

TEST(RealVessel, BrighterNoisyAndTiltedFramesAreMeasuredAlike) {
  const ZoneRuns recorded = Measure(kAsRecorded);
  ExpectMeasured(Summarise(Measure([](const cv::Mat& f, int) { return Scaled(f, 1.3); })), "brighter");
  ExpectMeasured(Summarise(Measure([](const cv::Mat& f, int number) { return Noisy(f, number); })), "noisy");
  const ZoneRuns tilted = Measure([](const cv::Mat& f, int) { return Tilted(f); });
  ASSERT_TRUE(Complete(recorded) && Complete(tilted));
  ExpectMeasured(Summarise(tilted), "tilted");
  // Its outer diameter: the recorded one over the cosine of the tilt,
  // within 1 px in the median, and within 1 px and the rounding of the two
  // diameters on every zone-frame. Each diameter is a whole number of
  // pixels (each edge half a pixel either way), so two of them can stand up
  // to a pixel further apart than the widths they read: the test's own
  // reading, its edges put on the nearest whole pixels, keeps within 1 px
  // on about as many zone-frames as the search does (printed beside it).
  const double cosine = std::cos(kTiltDegrees * std::numbers::pi / 180.0);
  const auto whole = [](double edge) { return static_cast<double>(std::lround(edge)); };
  std::vector<double> off;
  int within = 0, wholeWithin = 0;
  for (int z = 0; z < kZoneCount; ++z) {
    for (int i = 0; i < kFrameCount; ++i) {
      const ZoneFrame& t = tilted[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)];
      const ZoneFrame& r = recorded[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)];
      const double wholeTilted = whole(t.reading.outerRight) - whole(t.reading.outerLeft);
      const double wholeRecorded = whole(r.reading.outerRight) - whole(r.reading.outerLeft);
      if (std::abs(wholeTilted - wholeRecorded / cosine) <= 1.0) ++wholeWithin;
      if (!t.Walls() || !r.Walls()) continue;
      off.push_back(std::abs((t.outerRight - t.outerLeft) - (r.outerRight - r.outerLeft) / cosine));
      EXPECT_LE(off.back(), 2.0) << "zone " << z << ", frame " << i;
      if (off.back() <= 1.0) ++within;
    }
  }
  std::printf(
      "tilted   outer diameter off the recorded one over cos %.0f deg: median %.2f, max %.2f px; within 1 px: "
      "%d of %zu (the reading on whole pixels: %d)\n",
      kTiltDegrees, Median(off), Largest(off), within, off.size(), wholeWithin);
  EXPECT_EQ(off.size(), static_cast<std::size_t>(kZoneCount * kFrameCount));
  EXPECT_LE(Median(off), 1.0);
}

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
        const cv::Mat recorded = LoadFrame(kFirstFrame + i * kFrameStep);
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

TEST(RealVessel, ALumenThatCannotBeToldFromTheWallsIsNotFound) {
  // The lumen filled in 80% of the way to the walls' darkness, so that the
  // walls stand out of it by less than a quarter of their contrast against
  // the background (no level tells its edges): no lumen is found on any
  // zone-frame, never one somewhere else, and the walls still are, where the
  // reading of the frames as recorded puts them (the filling leaves them as
  // they were).
  const ZoneRuns recorded = Measure(kAsRecorded);
  const ZoneRuns filled = Measure([](const cv::Mat& f, int) { return LumenFilled(f, 0.8); });
  ASSERT_TRUE(Complete(recorded) && Complete(filled));
  int walls = 0, lumen = 0;
  std::vector<double> outerOff;
  for (int z = 0; z < kZoneCount; ++z) {
    for (int i = 0; i < kFrameCount; ++i) {
      const ZoneFrame& f = filled[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)];
      const Reading& r = recorded[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)].reading;
      if (f.Lumen()) ++lumen;
      if (!f.Walls()) continue;
      EXPECT_EQ(f.picture, PictureVerdict::kLumenUnclear) << "zone " << z << ", frame " << i;
      ++walls;
      outerOff.push_back(std::abs(f.outerLeft - r.outerLeft));
      outerOff.push_back(std::abs(f.outerRight - r.outerRight));
    }
  }
  std::printf("filled   walls %d/%d lumen %d; outer edges off the reading as recorded: max %.2f px\n", walls,
              kZoneCount * kFrameCount, lumen, Largest(outerOff));
  EXPECT_EQ(lumen, 0);
  EXPECT_GE(walls, 0.99 * kZoneCount * kFrameCount);
  EXPECT_LE(Largest(outerOff), 2.0);
}

TEST(RealVessel, FramesTooDarkForTheSearchAreToldSo) {
  // With a quarter of the light the background is darker than a quarter of
  // the camera's range: no zone-frame is measured, and every one says the
  // picture is too dark rather than nothing.
  const ZoneRuns run = Measure([](const cv::Mat& f, int) { return Scaled(f, 0.25); });
  ASSERT_TRUE(Complete(run));
  const Figures n = Summarise(run);
  int tooDark = 0;
  for (const std::vector<ZoneFrame>& zone : run)
    for (const ZoneFrame& f : zone) tooDark += f.picture == PictureVerdict::kTooDark ? 1 : 0;
  std::printf("quarter  walls %d/%d; %d say too dark\n", n.walls, n.zoneFrames, tooDark);
  EXPECT_EQ(n.walls, 0);
  EXPECT_EQ(tooDark, n.zoneFrames);
}

// ---- zones as users draw them, in the light from dim to bright ----

// Zones across the vessel, centred on it: at five heights (the top one
// beside the pipette's tip, one over rows 40-160, whose walls show several
// dark lines) and three widths (1.25, 1.8 and 2.5 times the vessel's widest
// outer diameter, about 212 px; the widest zones at the top hold the
// pipette's tip too).
std::vector<ZoneRect> ZonesAcross() {
  constexpr int kCentre = 315;
  std::vector<ZoneRect> zones;
  for (const int width : {265, 380, 530}) {
    for (const auto& [top, height] : {std::pair{4, 80}, {40, 120}, {170, 80}, {260, 80}, {340, 80}})
      zones.push_back({kCentre - width / 2, top, width, height});
  }
  return zones;
}

// What the zones came to on one light: the share of zone-frames with walls
// and lumen, of edges off the reading, and of lumens whose diameter is off
// the reading's by more than 5 px.
struct LightFigures {
  Figures n;
  int lumenFarOff = 0;
  std::vector<double> outerFar, innerFar;  // per zone-frame: the farthest edge from the reading
};

LightFigures SummariseLight(const ZoneRuns& run) {
  LightFigures l{Summarise(run), 0, {}, {}};
  for (const std::vector<ZoneFrame>& zone : run) {
    for (const ZoneFrame& f : zone) {
      if (f.Walls())
        l.outerFar.push_back(
            std::max(std::abs(f.outerLeft - f.reading.outerLeft), std::abs(f.outerRight - f.reading.outerRight)));
      if (!f.Lumen()) continue;
      l.innerFar.push_back(
          std::max(std::abs(f.lumenLeft - f.reading.lumenLeft), std::abs(f.lumenRight - f.reading.lumenRight)));
      if (std::abs((f.lumenRight - f.lumenLeft) - f.reading.Lumen()) > 5.0) ++l.lumenFarOff;
    }
  }
  return l;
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

TEST(RealVessel, ZonesAcrossTheVesselMeasureWallsAndLumenFromDimToBrightLight) {
  // The recorded frames with their light scaled from x0.8 to x1.3, through
  // fifteen zones across the vessel (the widest at the top beside the
  // pipette's tip): walls and lumen in at least 99% of the zone-frames,
  // every zone's walls on every frame, every outer edge within 2 px of the
  // reading, and the lumen's edges more than 3 px off the reading, or its
  // diameter more than 5 px off the reading's, in at most 2%. (Those are
  // walls whose inner ramp hovers about halfway between the lumen and the
  // wall's line for several columns, where the reading's crossing and the
  // search's lie at either end of that stretch as the columns change by a
  // level: the slant they each read, half a pixel apart from the zone's top
  // to its bottom, is enough.)
  const std::vector<ZoneRect> zones = ZonesAcross();
  for (const double light : {0.8, 0.85, 0.9, 1.0, 1.3}) {
    const ZoneRuns run = Measure([light](const cv::Mat& f, int) { return Scaled(f, light); }, zones);
    ASSERT_TRUE(Complete(run));
    const LightFigures l = SummariseLight(run);
    const Figures& n = l.n;
    std::printf(
        "light x%.2f walls %d/%d lumen %d/%d; off the reading: outer median %.2f, over 2 px on %d zone-frames "
        "(max %.2f); lumen edges median %.2f, over 3 px on %d (max %.2f); lumen diameter over 5 px off on %d\n",
        light, n.walls, n.zoneFrames, n.lumen, n.zoneFrames, Median(n.outerOff), CountAbove(l.outerFar, 2.0),
        Largest(l.outerFar), Median(n.innerOff), CountAbove(l.innerFar, 3.0), Largest(l.innerFar), l.lumenFarOff);
    ExpectSteadyVerdicts(run, zones, light);
    EXPECT_GE(n.walls, 0.99 * n.zoneFrames) << light;
    EXPECT_GE(n.lumen, 0.99 * n.zoneFrames) << light;
    EXPECT_EQ(CountAbove(l.outerFar, 2.0), 0) << light;
    EXPECT_LE(CountAbove(l.innerFar, 3.0), 0.02 * n.zoneFrames) << light;
    EXPECT_LE(l.lumenFarOff, 0.02 * n.zoneFrames) << light;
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
    ASSERT_TRUE(Complete(run));
    ExpectSteadyVerdicts(run, zones, light);
    const LightFigures l = SummariseLight(run);
    int tooDark = 0;
    for (const std::vector<ZoneFrame>& zone : run)
      for (const ZoneFrame& f : zone) tooDark += f.picture == PictureVerdict::kTooDark ? 1 : 0;
    std::printf("light x%.2f walls %d/%d lumen %d/%d, told too dark on %d\n", light, l.n.walls, l.n.zoneFrames,
                l.n.lumen, l.n.zoneFrames, tooDark);
    if (light >= 0.4) {
      EXPECT_EQ(l.n.walls, l.n.zoneFrames) << light;
      EXPECT_GE(l.n.lumen, 0.99 * l.n.zoneFrames) << light;
    } else {
      EXPECT_EQ(tooDark, l.n.zoneFrames) << light;
    }
  }
}

}  // namespace
}  // namespace ORV
