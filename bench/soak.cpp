// The whole program's memory over a long run, offscreen on the simulated lab
// with four cameras at 30 frames a second, each measuring one zone: first
// idle (no collection, no trace window), then collecting with every camera's
// video recorded and four live trace windows (two vessel diameters, the
// inlet and outlet pressures). The resident set (all of it, and its
// anonymous part, which the pass marks go by) is taken every 10 s, with
// the heap in use and what the experiment record and the open views keep by
// design: the record's lists by the blocks they take, the index images, the
// four graphs' points (16 bytes a point, a summary per 64 and one per 1,024)
// and the video files' frame index (4 bytes a frame).
//
// Pass marks, the goals themselves: idle, from 5 minutes after the start on,
// the anonymous resident set grows by less than 2 MB an hour; collecting,
// from 10 minutes after the start on, it grows at the rate of what the record
// and the views keep by design, within 10 %. What a collection fills once
// (the frame pools, the recorder, and the allocator's arenas again after the
// idle phase's trims) grows for several minutes: in a 30 + 30 minute run the
// memory above what is kept by design rose 7 MB from minute 2 to minute 10
// and stayed within 2.5 MB after.
//
// Memory grows in steps (a record list takes 2 MiB blocks, which the kernel
// may back with one huge page each, and the allocator takes and returns
// memory by the megabyte), so a rate is the least-squares slope over every
// sample of the window, not the difference of its two ends, which a single
// step at either end would decide. A window needs at least 20 minutes (less
// one sampling period, as its ends fall on samples) for the steps to average
// out; the default phases of 30 and 40 minutes give 25 and 30, and a
// shorter run reports its mark as not measured. The growth between
// the window's ends is printed beside the slopes. At the end of each phase
// the C library's malloc_info is printed.
//
//   bench_soak [idle minutes] [collecting minutes] [--without-memory-policy]
//                                                      (default 30 40)
//
// A run takes the minutes asked for, writes about 1 GB of video a camera an
// hour into its private folder (removed at the end) and is run by hand.
#include <malloc.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis_control/video_buffer.h"
#include "graph_control/graph_interface.h"
#include "graph_control/graph_items.h"
#include "platform/os/memory_policy.h"
#include "program_on_lab.h"

namespace {

using namespace ORV;

constexpr int kSampleMs = 10000;
constexpr double kMB = 1e6;

// The resident set of the process and its anonymous part (the heap, the
// stacks, the mapped blocks: what the program itself makes), bytes; 0 when
// /proc does not say. The rest are pages of the libraries' files, which the
// kernel drops and reads again as the machine's other work needs memory.
struct Resident {
  double all = 0.0;
  double anonymous = 0.0;
};

Resident ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  Resident resident;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) resident.all = std::atof(line.c_str() + 6) * 1024.0;
    if (line.rfind("RssAnon:", 0) == 0) resident.anonymous = std::atof(line.c_str() + 8) * 1024.0;
  }
  return resident;
}

// Heap in use: the C library's allocated chunks, mapped ones included.
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// What the record and the open views keep by design, bytes.
struct Kept {
  double lists = 0.0;   // the record's lists, by their blocks
  double images = 0.0;  // the index images
  double graphs = 0.0;  // the four trace windows' points
  double videos = 0.0;  // the recorded videos' frame index
  double Total() const { return lists + images + graphs + videos; }
};

Kept KeptByDesign(ExperimentData& experiment, const std::vector<Views::TraceViewWindow*>& windows) {
  Kept kept;
  std::vector<std::string> videoFiles;
  experiment.Read([&](const ExperimentContents& c) {
    for (int i = 0; i < kMaxCameras; ++i) {
      kept.lists += static_cast<double>(c.zoneData[i].BlockBytes() + c.microscopeData[i].BlockBytes() +
                                        c.analysisData[i].BlockBytes());
    }
    kept.lists += static_cast<double>(c.flowSamples.BlockBytes() + c.pressureSamples.BlockBytes());
    kept.images = static_cast<double>(c.indexImages.capacity() * sizeof(ImageIndexRecord));
    for (const ImageIndexRecord& image : c.indexImages) kept.images += static_cast<double>(image.image.capacity());
    videoFiles = c.sourceVideoFiles;
    return 0;
  });
  for (Views::TraceViewWindow* window : windows) {
    // The index of the newest point is one below the count.
    const auto newest =
        window->View().Graph().Invoke<std::int32_t>(Graph::Dispid::NearestIndexFromValue, 1e12, std::int16_t{0});
    kept.graphs += static_cast<double>(newest + 1) * (sizeof(Graph::ElementPoint) + 24.0 / 64.0 + 24.0 / 1024.0);
  }
  for (const std::string& video : videoFiles) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(CVideoBuffer::DtaPathFor(video), error);
    if (!error) kept.videos += 4.0 * static_cast<double>(bytes / AnalysisData::kSize);
  }
  return kept;
}

struct Sample {
  double seconds;  // since the phase began
  Resident resident;
  double heap;
  Kept kept;
};

// Runs the event loop for `minutes`, sampling every 10 s.
std::vector<Sample> RunPhase(const char* name, int minutes, ExperimentData& experiment,
                             const std::vector<Views::TraceViewWindow*>& windows) {
  std::vector<Sample> samples;
  const double start = Bench::WallSeconds();
  const double end = start + minutes * 60.0;
  std::printf("%-10s %7s %9s %9s %9s %9s %9s %9s %9s %9s  %s\n", "phase", "t_s", "rss_MB", "anon_MB", "heap_MB",
              "kept_MB", "lists_MB", "images_MB", "graphs_MB", "videos_MB", "load");
  for (;;) {
    const double now = Bench::WallSeconds();
    samples.push_back({now - start, ResidentBytes(), HeapInUse(), KeptByDesign(experiment, windows)});
    const Sample& s = samples.back();
    std::printf("%-10s %7.0f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.3f  %s\n", name, s.seconds,
                s.resident.all / kMB, s.resident.anonymous / kMB, s.heap / kMB, s.kept.Total() / kMB,
                s.kept.lists / kMB, s.kept.images / kMB, s.kept.graphs / kMB, s.kept.videos / kMB,
                Bench::LoadAverageText().c_str());
    std::fflush(stdout);
    if (now >= end) break;
    Bench::RunFor(kSampleMs);
  }
  return samples;
}

// The first sample at or after `seconds` into the phase.
const Sample& At(const std::vector<Sample>& samples, double seconds) {
  for (const Sample& s : samples)
    if (s.seconds >= seconds) return s;
  return samples.back();
}

// The least-squares slope, in MB an hour, of `value` over the samples from
// `fromSeconds` into the phase on; 0 with fewer than two samples.
template <class Value>
double SlopeMBPerHour(const std::vector<Sample>& samples, double fromSeconds, Value value) {
  double n = 0, st = 0, sv = 0;
  for (const Sample& s : samples)
    if (s.seconds >= fromSeconds) n += 1, st += s.seconds, sv += value(s);
  if (n < 2) return 0.0;
  const double meanT = st / n, meanV = sv / n;
  double stt = 0, stv = 0;
  for (const Sample& s : samples) {
    if (s.seconds < fromSeconds) continue;
    stt += (s.seconds - meanT) * (s.seconds - meanT);
    stv += (s.seconds - meanT) * (value(s) - meanV);
  }
  return stt > 0 ? stv / stt * 3600.0 / kMB : 0.0;
}

// Windows shorter than this are too short for the steps to average out.
constexpr double kShortestWindowMinutes = 20.0;

// Whether samples `from` to `to` span the shortest window: its ends fall on
// samples, so a window of the full length may lack up to one sampling
// period (a phase of 30 minutes read from 10 minutes in spans 19.9 to 20).
bool LongEnough(const Sample& from, const Sample& to) {
  return to.seconds - from.seconds + kSampleMs / 1000.0 >= kShortestWindowMinutes * 60.0;
}

// malloc_info in full, then in one line: the arenas, the memory taken from
// the system, what of it is freed but held, and how long handing the freed
// pages back (what the program's trimmer does once a minute) takes now.
void PrintMallocInfo(const char* when) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr) return;
  malloc_info(0, memory);
  std::fclose(memory);
  const std::string xml(text, size);
  std::free(text);
  std::printf("malloc_info %s:\n%s", when, xml.c_str());

  int arenas = 0;
  for (std::size_t at = xml.find("<heap nr="); at != std::string::npos; at = xml.find("<heap nr=", at + 1)) ++arenas;
  // The totals over every arena follow the last arena.
  const std::size_t totals = xml.rfind("</heap>");
  const auto sizeOf = [&](const std::string& tag) {
    const std::size_t at = xml.find(tag, totals == std::string::npos ? 0 : totals);
    if (at == std::string::npos) return 0.0;
    const std::size_t value = xml.find("size=\"", at);
    return value == std::string::npos ? 0.0 : std::atof(xml.c_str() + value + 6);
  };
  const double fromSystem = sizeOf("<system type=\"current\"");
  const double freeHeld = sizeOf("<total type=\"fast\"") + sizeOf("<total type=\"rest\"");
  const double trimStart = Bench::WallSeconds();
  OS::ReturnFreeMemory();
  const double trimMs = 1e3 * (Bench::WallSeconds() - trimStart);
  std::printf(
      "malloc_info %s, in short: %d arenas, %.1f MB from the system, %.1f MB of it free but held; "
      "handing it back took %.1f ms; %s\n",
      when, arenas, fromSystem / kMB, freeHeld / kMB, trimMs, Bench::LoadAverageText().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's main does, unless the run is to show the allocator
  // without it.
  const bool withPolicy = !(argc > 3 && std::string(argv[3]) == "--without-memory-policy");
  if (withPolicy) OS::ApplyProgramMemoryPolicy();
  const int idleMinutes = argc > 1 ? std::max(6, std::atoi(argv[1])) : 30;
  const int collectMinutes = argc > 2 ? std::max(3, std::atoi(argv[2])) : 40;
  const Bench::Sandbox sandbox;
  Bench::SetLabEnvironment();
  QApplication qtApp(argc, argv);
  Bench::InitLabApplication();

  bool passed = true;
  {
    Bench::ProgramOnLab program;
    if (const std::string error = program.Start(); !error.empty()) {
      std::fprintf(stderr, "soak: %s\n", error.c_str());
      return 1;
    }
    ExperimentData& experiment = program.Experiment();
    std::printf("four cameras at 30 frames/s, one zone each; %d minutes idle, then %d minutes collecting; %s\n",
                idleMinutes, collectMinutes,
                withPolicy ? "the program's memory policy (arenas capped, freed memory handed back each minute)"
                           : "the allocator as it comes, without the program's memory policy");

    const std::vector<Sample> idle = RunPhase("idle", idleMinutes, experiment, {});
    PrintMallocInfo("at the end of the idle phase");

    program.StartCollection(true);
    const std::vector<Views::TraceViewWindow*> windows = program.OpenTraceWindows();
    if (!program.Collecting() || windows.size() != 4) {
      std::fprintf(stderr, "soak: the collection did not start with four trace windows (%zu)\n", windows.size());
      return 1;
    }
    const std::vector<Sample> collecting = RunPhase("collecting", collectMinutes, experiment, windows);
    PrintMallocInfo("at the end of the collection");

    const auto anonymous = [](const Sample& s) { return s.resident.anonymous; };
    const auto heap = [](const Sample& s) { return s.heap; };
    const auto whole = [](const Sample& s) { return s.resident.all; };
    const auto kept = [](const Sample& s) { return s.kept.Total(); };

    // Idle: the rate after the first 5 minutes, under 2 MB an hour.
    constexpr double kIdleFrom = 300.0;
    constexpr double kIdleLimitMBPerHour = 2.0;
    const Sample& idleFrom = At(idle, kIdleFrom);
    const double idleRate = SlopeMBPerHour(idle, kIdleFrom, anonymous);
    const bool idleLongEnough = LongEnough(idleFrom, idle.back());
    const bool idleMet = idleLongEnough && idleRate < kIdleLimitMBPerHour;
    std::printf(
        "\nidle, %.1f to %.1f min: anonymous resident set %.2f MB/h (ends %+.2f MB), heap in use %.2f MB/h "
        "(ends %+.2f MB), whole resident set %.2f MB/h (ends %+.2f MB); limit %.0f MB/h: %s\n",
        idleFrom.seconds / 60.0, idle.back().seconds / 60.0, idleRate,
        (idle.back().resident.anonymous - idleFrom.resident.anonymous) / kMB, SlopeMBPerHour(idle, kIdleFrom, heap),
        (idle.back().heap - idleFrom.heap) / kMB, SlopeMBPerHour(idle, kIdleFrom, whole),
        (idle.back().resident.all - idleFrom.resident.all) / kMB, kIdleLimitMBPerHour,
        !idleLongEnough ? "not measured (the window is under 20 minutes)"
        : idleMet       ? "met"
                        : "NOT met");

    // Collecting: the rate from 10 minutes in, against the rate of what is
    // kept by design.
    constexpr double kCollectFrom = 600.0;
    const Sample& from = At(collecting, kCollectFrom);
    const Sample& to = collecting.back();
    const double hours = (to.seconds - from.seconds) / 3600.0;
    const double measured = to.resident.anonymous - from.resident.anonymous;
    const Kept grown{to.kept.lists - from.kept.lists, to.kept.images - from.kept.images,
                     to.kept.graphs - from.kept.graphs, to.kept.videos - from.kept.videos};
    const double designed = grown.Total();
    const double measuredRate = SlopeMBPerHour(collecting, kCollectFrom, anonymous);
    const double designedRate = SlopeMBPerHour(collecting, kCollectFrom, kept);
    const bool collectLongEnough = LongEnough(from, to);
    const bool collectMet =
        collectLongEnough && designedRate > 0 && std::abs(measuredRate - designedRate) <= 0.10 * designedRate;
    const auto perHour = [hours](double bytes) { return hours > 0 ? bytes / kMB / hours : 0.0; };
    std::printf(
        "collecting, %.1f to %.1f min: anonymous resident set %.1f MB/h (ends %+.2f MB), heap in use %.1f MB/h "
        "(ends %+.2f MB), whole resident set %.1f MB/h (ends %+.2f MB)\n",
        from.seconds / 60.0, to.seconds / 60.0, measuredRate, measured / kMB,
        SlopeMBPerHour(collecting, kCollectFrom, heap), (to.heap - from.heap) / kMB,
        SlopeMBPerHour(collecting, kCollectFrom, whole), (to.resident.all - from.resident.all) / kMB);
    std::printf(
        "  kept by design %.1f MB/h (ends %+.2f MB; between the ends: record lists %.1f MB/h, index images %.1f MB/h, "
        "graph points %.1f MB/h, video frame index %.2f MB/h)\n",
        designedRate, designed / kMB, perHour(grown.lists), perHour(grown.images), perHour(grown.graphs),
        perHour(grown.videos));
    std::printf("  measured / by design: %.3f (between the ends %.3f); within 10 %%: %s\n",
                designedRate > 0 ? measuredRate / designedRate : 0.0, designed > 0 ? measured / designed : 0.0,
                !collectLongEnough ? "not measured (the window is under 20 minutes)"
                : collectMet       ? "met"
                                   : "NOT met");
    std::printf("  %s\n", Bench::LoadAverageText().c_str());
    passed = idleMet && collectMet;
  }
  return passed ? 0 : 2;
}
