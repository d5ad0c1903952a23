// Every point of one built-in trace (vascular resistance, which looks up the
// flow in force per point) and of one custom trace over an 8-hour experiment
// sampled at 15 Hz (432,000 zone records, pressure samples and microscope
// readings, and a flow sample every 300 ms), the way the data export walks a
// series (TraceSeries), and the custom trace asked for point by point as
// well.
//
// BM_CustomTraceExportBesideBareLua is the measure of the custom trace: the
// export's own collection of its column beside a bare Lua loop that runs the
// same script over the same count, in turns, five times each in one run;
// the best of each and their ratio are its counters (the export's is to stay
// within 1.3 times the loop's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include "bench/bare_lua_loop.h"
#include "bench/eight_hour_record.h"
#include "core/base/configuration.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/trace_series.h"
#include "core/storage/relative_time.h"
#include "custom_traces/custom_trace_definition.h"
#include "views/advanced_export.h"
#include "wall_clock_counters.h"

namespace {

constexpr int kPoints = ORV::Bench::kEightHourPoints;
constexpr const char* kScript = "return (OuterDiameter - InnerDiameter) * 0.5 + (P1 + P2) / 2";

ORV::ExperimentData& Experiment() {
  static ORV::ExperimentData* data = [] {
    // The experiment lives as long as the process, and with it its configuration and clock.
    static ORV::Configuration configuration;
    static ORV::RelativeTime::RelativeTime clock;
    auto* d = new ORV::ExperimentData(configuration, clock);
    d->Update([](ORV::ExperimentContents& c) {
      ORV::Bench::FillEightHours(c);
      for (std::uint32_t t = 0; t < 8u * 3600u * 1000u; t += 300) {
        ORV::FMASL1600Data s;
        s.time = t;
        s.flow = static_cast<std::int16_t>(10 + t % 50);
        c.flowSamples.push_back(s);
      }
      return 0;
    });
    return d;
  }();
  return *data;
}

// The custom trace of the benchmarks, driven by the pressure samples: each
// point reads the walls of the zone record of its time.
std::int32_t CustomTrace() {
  static const std::int32_t id = [] {
    auto definition = std::make_shared<ORV::Traces::CustomTraces>();
    definition->Name = "bench";
    definition->Code = kScript;
    return Experiment().AddOwnCustomTrace(definition);
  }();
  return id;
}

void RunSeries(benchmark::State& state, int kind) {
  ORV::ExperimentData& data = Experiment();
  if (ORV::TraceSeries series(data, kind, 0, 0); !series.Exists() || series.Count() != kPoints) {
    state.SkipWithError("unexpected point count");
    return;
  }
  double sum = 0.0;
  const ORV::Bench::RunClock run;
  for (auto _ : state) {
    ORV::TraceSeries series(data, kind, 0, 0);
    ORV::TracePoint p;
    while (series.Next(p)) sum += p.value;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["points"] = kPoints;
  run.CountWallNanosecondsPer(state, "point", static_cast<double>(kPoints) * static_cast<double>(state.iterations()));
  run.CountCpuShare(state);
}

void BM_VascularResistanceSeries(benchmark::State& state) { RunSeries(state, ORV::kTraceVascularResistance); }
BENCHMARK(BM_VascularResistanceSeries)->Unit(benchmark::kMillisecond)->Iterations(5);

// The anchor of the built-in trace: the same resistance values computed
// straight from the record's lists in one pass, under one lock, with a
// cursor on the flow samples; what a series costs above it is the cost of
// reading it point by point.
void BM_ResistanceFromTheListsAnchor(benchmark::State& state) {
  ORV::ExperimentData& data = Experiment();
  double sum = 0.0;
  const ORV::Bench::RunClock run;
  for (auto _ : state) {
    sum += data.Read([](const ORV::ExperimentContents& c) {
      double s = 0.0;
      std::size_t flow = 0;
      for (const ORV::PMK4xData3& p : c.pressureSamples) {
        while (flow + 1 < c.flowSamples.size() && c.flowSamples[flow + 1].time <= p.time) ++flow;
        const double dp = (static_cast<double>(p.p1) - static_cast<double>(p.p2)) * 1333.2239;
        s += static_cast<float>(dp / static_cast<double>(c.flowSamples[flow].flow));
      }
      return s;
    });
  }
  benchmark::DoNotOptimize(sum);
  state.counters["points"] = kPoints;
  run.CountWallNanosecondsPer(state, "point", static_cast<double>(kPoints) * static_cast<double>(state.iterations()));
  run.CountCpuShare(state);
}
BENCHMARK(BM_ResistanceFromTheListsAnchor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CustomTraceSeries(benchmark::State& state) {
  if (CustomTrace() < ORV::kFirstCustomTraceId) {
    state.SkipWithError("custom trace not added");
    return;
  }
  RunSeries(state, CustomTrace());
}
BENCHMARK(BM_CustomTraceSeries)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same custom trace asked for point by point (GetTraceValue), as the
// export read it before it walked the series: each point's inputs are looked
// for in the whole of their lists.
void BM_CustomTracePointByPoint(benchmark::State& state) {
  ORV::ExperimentData& data = Experiment();
  int count = 0;
  if (CustomTrace() < ORV::kFirstCustomTraceId || !data.GetSampleCount(CustomTrace(), 0, 0, count) ||
      count != kPoints) {
    state.SkipWithError("unexpected point count");
    return;
  }
  double sum = 0.0;
  const ORV::Bench::RunClock run;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      ORV::TracePoint p;
      data.GetTraceValue(i, CustomTrace(), 0, 0, p);
      sum += p.value;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["points"] = count;
  run.CountWallNanosecondsPer(state, "point", static_cast<double>(count) * static_cast<double>(state.iterations()));
  run.CountCpuShare(state);
}
BENCHMARK(BM_CustomTracePointByPoint)->Unit(benchmark::kMillisecond)->Iterations(1);

// The anchor alone: the same script in a bare Lua loop setting 26 globals per
// point.
void BM_BareLuaLoop(benchmark::State& state) {
  double sum = 0.0;
  const ORV::Bench::RunClock run;
  for (auto _ : state) sum += ORV::Bench::BareLuaLoop(kScript, kPoints);
  benchmark::DoNotOptimize(sum);
  state.counters["points"] = kPoints;
  run.CountWallNanosecondsPer(state, "point", static_cast<double>(kPoints) * static_cast<double>(state.iterations()));
  run.CountCpuShare(state);
}
BENCHMARK(BM_BareLuaLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The data export's collection of the custom trace's column (camera 1, zone
// 1) and the bare Lua loop over as many points, in turns, five rounds: the
// best of each (what the machine gives when nothing else takes it) and
// their ratio.
void BM_CustomTraceExportBesideBareLua(benchmark::State& state) {
  ORV::ExperimentData& data = Experiment();
  if (CustomTrace() < ORV::kFirstCustomTraceId) {
    state.SkipWithError("custom trace not added");
    return;
  }
  constexpr int kRounds = 5;
  using Clock = std::chrono::steady_clock;
  const auto millisecondsOf = [](const auto& run) {
    const Clock::time_point start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  double bestExport = std::numeric_limits<double>::infinity();
  double bestLua = std::numeric_limits<double>::infinity();
  std::size_t rows = 0;
  double sum = 0.0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      bestLua = std::min(bestLua, millisecondsOf([&] { sum += ORV::Bench::BareLuaLoop(kScript, kPoints); }));
      std::vector<ORV::Views::AdvancedExportEntry> entries{{0, 0, CustomTrace(), "bench", {}}};
      bestExport = std::min(bestExport, millisecondsOf([&] { ORV::Views::CollectAdvancedExport(data, entries); }));
      rows = entries.front().samples.size();
    }
  }
  benchmark::DoNotOptimize(sum);
  // Every point of the record has a value: fewer rows mean the export
  // measured something else.
  if (rows != static_cast<std::size_t>(kPoints)) state.SkipWithError("unexpected row count");
  state.counters["points"] = kPoints;
  state.counters["export_best_ms"] = bestExport;
  state.counters["bare_lua_best_ms"] = bestLua;
  state.counters["export_per_bare_lua"] = bestExport / bestLua;
  ORV::Bench::CountLoadAverage(state);
}
BENCHMARK(BM_CustomTraceExportBesideBareLua)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
