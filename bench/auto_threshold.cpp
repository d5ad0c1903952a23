// Auto threshold's cost: the zone analysis's time per frame with auto
// threshold off and on, side by side, on brightfield frames of the
// simulated vessel camera (1280 x 960, a vessel constricting over two
// minutes at 15 frames per second, two zones of 400 x 300 across it), and
// on the real frames of the tests (a pressurised artery, 640 x 512, three
// zones of 340 x 80 across it) as recorded and turned 5 degrees, whose
// slanting walls the rule measures upright on columns of their own; all on
// the calling thread, with the load average beside the figures. Then the
// rule's own time per zone: a frame whose cut-offs are kept and one on
// which they are chosen anew. Beside each median, the fastest pass of
// each. Every figure is the calling thread's processor time, which leaves
// out the time the thread waits for a processor on a busy machine (the
// wall clock counts it, for whichever of the two sides it falls on).
//
//   bench_auto_threshold [passes]     (default 5 of each)
#include "analysis_control/auto_threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "analysis_control/zone_analysis.h"
#include "load_average.h"
#include "platform/sim/vessel_camera.h"
#include "wall_clock_counters.h"

namespace {

using ORV::Bench::ThreadCpuSeconds;

class CountingEvents : public ORV::AnalysisEvents {
 public:
  void ZoneAnalysisData(int, int, int, int, int) override { ++results; }
  void RawZoneData(int, const std::uint8_t*, int) override {}
  void IndexImage(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
  long results = 0;
};

class InlineExecutor : public ORV::AnalysisTaskExecutor {
 public:
  void Queue(std::shared_ptr<ORV::Threading::AsyncTask> task) override { task->OnFinished(task->Run()); }
};

constexpr double kFrameRate = 15.0;
constexpr int kFrames = 120 * 15;
const ORV::ZoneRect kZones[] = {{440, 150, 400, 300}, {440, 510, 400, 300}};
// The real frames (as the tests' real-vessel test measures them): frames
// 5, 25, ..., 585 of the recording; each pass takes them this many times,
// one after the other (the picture changes from each to the next as it did
// over 20 frames of the recording), or each this many times in a row (a
// picture that stays, as from one frame to the next).
const ORV::ZoneRect kRealZones[] = {{150, 100, 340, 80}, {150, 220, 340, 80}, {150, 330, 340, 80}};
constexpr int kRealFrames = 30;
constexpr int kRealRepeats = 20;

std::vector<ORV::Sim::VesselFrame> Frames() {
  ORV::Sim::VesselCamera::Options o;
  o.look = ORV::Sim::VesselCamera::Look::kBrightfield;
  o.frameRate = kFrameRate;
  o.micronsPerPixel = 1.0;
  o.blurSigma = 1.3;
  o.noiseSigma = 5.0;
  ORV::Sim::VesselCamera camera(
      [](double t) {
        const double s = std::clamp(t / 100.0, 0.0, 1.0);
        const double outer = 250.0 - 80.0 * (0.5 - 0.5 * std::cos(s * 3.141592653589793));
        return ORV::Sim::VesselGeometry{outer, std::sqrt(outer * outer - (250.0 * 250.0 - 220.0 * 220.0))};
      },
      o);
  std::vector<ORV::Sim::VesselFrame> frames(kFrames);
  for (int i = 0; i < kFrames; ++i) camera.Grab(static_cast<std::uint64_t>(i), frames[static_cast<std::size_t>(i)]);
  return frames;
}

// The tests' real frames, as recorded or turned 5 degrees about their
// centre; empty when they cannot be read (the source tree is not where
// ORV_SOURCE_DIR says).
std::vector<cv::Mat> RealFrames(bool tilted) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < kRealFrames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "frame%04d.png", 5 + 20 * i);
    cv::Mat frame = cv::imread(std::string(ORV_SOURCE_DIR) + "/tests/analysis_control/data/real_vessel/" + name,
                               cv::IMREAD_GRAYSCALE);
    if (frame.empty()) return {};
    if (tilted) {
      const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(0.5f * frame.cols, 0.5f * frame.rows), 5.0, 1.0);
      cv::Mat out;
      cv::warpAffine(frame, out, turn, frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      frame = out;
    }
    frames.push_back(frame);
  }
  return frames;
}

std::vector<ORV::GreyImageView> Views(const std::vector<ORV::Sim::VesselFrame>& frames) {
  std::vector<ORV::GreyImageView> views;
  for (const auto& f : frames) views.push_back({f.pixels.data(), f.width, f.height, f.width});
  return views;
}
// The frames `repeats` times over, or (`held`) each `repeats` times in a row.
std::vector<ORV::GreyImageView> Views(const std::vector<cv::Mat>& frames, int repeats, bool held) {
  std::vector<ORV::GreyImageView> views;
  for (int i = 0; i < repeats * static_cast<int>(frames.size()); ++i) {
    const cv::Mat& f = frames[static_cast<std::size_t>(held ? i / repeats : i % static_cast<int>(frames.size()))];
    views.push_back({f.data, f.cols, f.rows, static_cast<std::ptrdiff_t>(f.step)});
  }
  return views;
}

// One pass over the frames with auto threshold off or on: microseconds of
// processor time per frame, and the frames after which zone 0's cut-offs
// had changed.
struct Pass {
  double usPerFrame = 0;
  int changes = 0;
};

Pass Analyse(const std::vector<ORV::GreyImageView>& frames, std::span<const ORV::ZoneRect> zones, bool autoThreshold) {
  CountingEvents events;
  ORV::ZoneAnalysis analysis(events, std::make_shared<InlineExecutor>());
  analysis.SetMaxZones(static_cast<int>(zones.size()));
  for (const ORV::ZoneRect& z : zones) analysis.AddZone(z);
  analysis.EnableAutoThreshold(autoThreshold);
  Pass pass;
  double seconds = 0;
  double cutOffs = analysis.GetAnalysisCutOff(0) + analysis.GetInnerAnalysisCutOff(0);
  for (const ORV::GreyImageView& f : frames) {
    const double start = ThreadCpuSeconds();
    analysis.PrepareZones(f);
    seconds += ThreadCpuSeconds() - start;
    const double now = analysis.GetAnalysisCutOff(0) + analysis.GetInnerAnalysisCutOff(0);
    if (now != cutOffs) ++pass.changes;
    cutOffs = now;
  }
  pass.usPerFrame = 1e6 * seconds / static_cast<double>(frames.size());
  return pass;
}

// The load average, and the processors it is shared among.
std::string LoadText() {
  return ORV::Bench::LoadAverageText() + " on " + std::to_string(std::thread::hardware_concurrency()) + " processors";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Passes with auto threshold off and on alternately, so that both see the
// same load; the median pass of each, and the cut-off changes of the last
// pass with auto threshold on.
struct OffOn {
  double offUs = 0, onUs = 0;
  // The fastest pass of each: on a busy machine the one least disturbed.
  double fastestOffUs = 0, fastestOnUs = 0;
  int changes = 0;
};
OffOn Compare(const std::vector<ORV::GreyImageView>& frames, std::span<const ORV::ZoneRect> zones, int passes) {
  std::vector<double> off, on;
  OffOn r;
  for (int pass = 0; pass < passes; ++pass) {
    off.push_back(Analyse(frames, zones, false).usPerFrame);
    const Pass p = Analyse(frames, zones, true);
    on.push_back(p.usPerFrame);
    r.changes = p.changes;
  }
  r.offUs = Median(off);
  r.onUs = Median(on);
  r.fastestOffUs = *std::min_element(off.begin(), off.end());
  r.fastestOnUs = *std::min_element(on.begin(), on.end());
  return r;
}

void PrintRow(const char* name, const OffOn& r) {
  std::printf("%-34s %7.1f us %7.1f us   (%+.1f%%; fastest passes %.1f us %.1f us: %+.1f%%)\n", name, r.offUs, r.onUs,
              100.0 * (r.onUs - r.offUs) / r.offUs, r.fastestOffUs, r.fastestOnUs,
              100.0 * (r.fastestOnUs - r.fastestOffUs) / r.fastestOffUs);
}

// Microseconds of processor time per call of `work`, the median of several
// rounds.
template <typename Work>
double Time(int calls, Work work) {
  std::vector<double> rounds;
  for (int round = 0; round < 7; ++round) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < calls; ++i) work();
    rounds.push_back(1e6 * (ThreadCpuSeconds() - start) / calls);
  }
  return Median(rounds);
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("brightfield frames 1280 x 960, %d frames (a two-minute constriction), two zones of 400 x 300\n",
              kFrames);
  const std::vector<ORV::Sim::VesselFrame> frames = Frames();
  const OffOn simulated = Compare(Views(frames), kZones, passes);
  std::printf("%-34s %10s %10s   (processor time of the calling thread)\n", "zone analysis (median of passes)",
              "auto off", "auto on");
  PrintRow("per frame, both zones", simulated);
  std::printf("zone 0's cut-offs changed after %d of %d frames with auto threshold on\n", simulated.changes, kFrames);
  std::printf("%s\n", LoadText().c_str());

  const std::vector<cv::Mat> recorded = RealFrames(false), tilted = RealFrames(true);
  if (recorded.empty() || tilted.empty()) {
    std::printf("(the real frames could not be read under %s)\n", ORV_SOURCE_DIR);
  } else {
    std::printf(
        "\nreal frames 640 x 512, %d frames %d times over (or each %d times in a row: held), three zones of "
        "340 x 80\n",
        kRealFrames, kRealRepeats, kRealRepeats);
    std::printf("%-34s %10s %10s\n", "zone analysis (median of passes)", "auto off", "auto on");
    PrintRow("per frame, as recorded", Compare(Views(recorded, kRealRepeats, false), kRealZones, passes));
    PrintRow("per frame, as recorded, held", Compare(Views(recorded, kRealRepeats, true), kRealZones, passes));
    PrintRow("per frame, turned 5 degrees", Compare(Views(tilted, kRealRepeats, false), kRealZones, passes));
    PrintRow("per frame, turned 5 degrees, held", Compare(Views(tilted, kRealRepeats, true), kRealZones, passes));
    std::printf("%s\n", LoadText().c_str());
  }

  // One zone's parts, on zone 0 of a frame mid-way through.
  const ORV::Sim::VesselFrame& f = frames[frames.size() / 2];
  const ORV::ZoneRect& z = kZones[0];
  ORV::GreyImage crop{z.width, z.height, {}};
  for (int y = z.y; y < z.y + z.height; ++y) {
    const auto* row = f.pixels.data() + static_cast<std::size_t>(y) * f.width + z.x;
    crop.pixels.insert(crop.pixels.end(), row, row + z.width);
  }
  const ORV::ColumnProfile columns = *ORV::MeasureColumns(crop.View());
  const ORV::AutoThresholdResult chosen = ORV::SearchWithAutoThreshold(columns, 3.0, 3.0, false);
  if (!chosen.found || !chosen.lumenFound) std::printf("(zone 0 of that frame: the vessel was not found)\n");
  const double sums = Time(2000, [&] { return ORV::MeasureColumns(crop.View()).has_value(); });
  const double plain = Time(20000, [&] {
    std::int32_t l = 0, r = 0;
    ORV::TakeOuterEdges(ORV::FindChanges(ORV::ThresholdColumns(columns, chosen.outerCutOff)), l, r);
    return ORV::TakeLumenEdges(ORV::FindChanges(ORV::ThresholdColumns(columns, chosen.innerCutOff)), l, r);
  });
  const double kept = Time(20000, [&] {
    return ORV::SearchWithAutoThreshold(columns, chosen.outerCutOff, chosen.innerCutOff, false).found;
  });
  const double anew = Time(500, [&] {
    return ORV::SearchWithAutoThreshold(columns, chosen.outerCutOff, chosen.innerCutOff, false, false, false).found;
  });
  std::printf(
      "one zone of 400 x 300: column sums %.2f us, plain search %.2f us, auto search keeping its\n"
      "cut-offs %.2f us, choosing anew %.2f us\n%s\n",
      sums, plain, kept, anew, LoadText().c_str());
  return 0;
}
