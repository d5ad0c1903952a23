// The trace view's live road and its replot: the four receivers, the
// drains of their queues, the trace values and the replot of the whole
// trace from the experiment.
//
// Pulse: each pressure sample carries ten Pulse sub-samples taken since the
// previous sample. Live and replot place them alike: the ten points of a
// sample fill the interval from the previous sample's time up to (not
// including) its own, at previous + k * (t - previous) / 10, k = 0..9; the
// first sample after a set-up has no previous one and plots nothing, nor
// does the first after a span with no sample. A replot thus draws the same
// picture as the live trace did.
//
// A replot plots every stored record from the experiment's start on and
// notes, per channel, the newest time it plotted; a live record up to that
// time is already on the graph and is not plotted again. While the record
// collects, a record stamped before the collection's start (which the
// record does not keep) is not plotted live either.
//
// A custom trace's value depends on several lists at once: each sample of
// the list that drives its script is evaluated with the others brought
// forward to its time. While the record holds a collection, its live drains
// therefore plot from the record too, going on with the replot over the
// samples stored since: a reading of another list plots nothing, and the
// live trace is the one a replot draws. Only when nothing is recorded does
// the script run on the newest readings as they come.
//
// A value that does not exist (a vascular resistance with no flow, a frame
// whose walls were not found) is plotted as a gap: the graph breaks the line there and keeps it out of the
// ranges. So is a span in which the trace has no sample at all (TraceGaps),
// live and in a replot alike.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "core/base/shear_stress.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/custom_trace_samples.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/trace_values.h"
#include "custom_traces/custom_trace_context.h"
#include "graph_control/graph_interface.h"
#include "views/trace_view.h"

namespace ORV::Views {

namespace Dispid = Graph::Dispid;

namespace {

constexpr double kMmHgToDyn = 1333.2239;  // dyn/cm² per mmHg
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Reads one stored list of the experiment in chunks, so the data lock is
// held only for a copy of a few thousand records; the list's length is read
// again for every chunk, so records added meanwhile are included.
template <class T>
class StoredCursor {
 public:
  using Pick = const RecordList<T>& (*)(const ExperimentContents&, std::size_t camera);

  StoredCursor(const ExperimentData& experiment, Pick pick, std::size_t camera = 0)
      : experiment_(experiment), pick_(pick), camera_(camera) {}

  // The record under the cursor; null at the end of the list.
  const T* Peek() {
    if (pos_ == chunk_.size()) Fill();
    return pos_ < chunk_.size() ? &chunk_[pos_] : nullptr;
  }
  void Advance() { ++pos_; }

 private:
  static constexpr std::size_t kChunk = 8192;

  void Fill() {
    chunk_ = experiment_.Read([&](const ExperimentContents& c) {
      const RecordList<T>& list = pick_(c, camera_);
      std::vector<T> out;
      if (next_ < list.size()) {
        const std::size_t n = std::min(kChunk, list.size() - next_);
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(list[next_ + i]);
      }
      return out;
    });
    next_ += chunk_.size();
    pos_ = 0;
  }

  const ExperimentData& experiment_;
  Pick pick_;
  std::size_t camera_;
  std::vector<T> chunk_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
};

const RecordList<PMK4xData3>& PressureList(const ExperimentContents& c, std::size_t) { return c.pressureSamples; }
const RecordList<FMASL1600Data>& FlowList(const ExperimentContents& c, std::size_t) { return c.flowSamples; }
const RecordList<ZoneData>& ZoneList(const ExperimentContents& c, std::size_t camera) { return c.zoneData[camera]; }
const RecordList<MicroscopeData2>& MicroscopeList(const ExperimentContents& c, std::size_t camera) {
  return c.microscopeData[camera];
}

// Another stream brought forward to a record's time: the cursor moves on
// while the next record is not later than that time, and the record under it
// is the one in force (the stream's first record before it).
template <class T>
class InForce {
 public:
  InForce(const ExperimentData& experiment, typename StoredCursor<T>::Pick pick, std::size_t camera = 0)
      : cursor_(experiment, pick, camera) {}
  const std::optional<T>& At(std::uint32_t time) {
    if (!current_) {
      if (const T* first = cursor_.Peek()) {
        current_ = *first;
        cursor_.Advance();
      }
    }
    while (const T* next = cursor_.Peek()) {
      if (next->time > time) break;
      current_ = *next;
      cursor_.Advance();
    }
    return current_;
  }

 private:
  StoredCursor<T> cursor_;
  std::optional<T> current_;
};

float PulseSubSample(const PMK4xData3& sample, std::size_t k) { return std::bit_cast<float>(sample.extended[k]); }

double VascularResistance(float p1, float p2, double flow) {
  if (flow == 0.0) return kNoValue;
  return (static_cast<double>(p1) - static_cast<double>(p2)) * kMmHgToDyn / flow;
}

// Not measured (a gap) where the lumen was not found.
double ShearStressOf(float innerLeft, float innerRight, double flow) {
  if (!LumenFound(innerLeft, innerRight)) return kNoValue;
  return ShearStress(static_cast<double>(innerLeft), static_cast<double>(innerRight), flow);
}

}  // namespace

// ---- receivers (any thread) ----

void CPelmoraView::OnZoneValue(std::uint32_t time, int zone, float outerLeft, float outerRight, float innerLeft,
                               float innerRight, int camera) {
  if (camera != currentCamera_.load() || camera < 0 || camera >= static_cast<int>(selectedZone_.size())) return;
  if (zone + 1 != selectedZone_[camera].load()) return;
  imageQueue_.Push(ImageAnalysisRecord{time, static_cast<std::uint32_t>(zone + 1), outerLeft, outerRight, innerLeft,
                                       innerRight, camera},
                   self_.get());
}

void CPelmoraView::OnPressureData(const PMK4xData3& sample) { pressureQueue_.Push(sample, self_.get()); }
void CPelmoraView::OnFlowData(const FMASL1600Data& sample) { flowQueue_.Push(sample, self_.get()); }
void CPelmoraView::OnMicroscopeData(const MicroscopeSample& sample) { microscopeQueue_.Push(sample, self_.get()); }

// ---- common steps of the drains ----

std::optional<std::uint32_t> CPelmoraView::StoppedAt() const {
  if (experiment_.mode.load() != kModeNone || !experiment_.HasData()) return std::nullopt;
  return experiment_.stopTick.load();
}

bool CPelmoraView::AfterTheStop(const std::optional<std::uint32_t>& stopped, std::uint32_t time) {
  return stopped && static_cast<std::int32_t>(time - *stopped) > 0;
}

bool CPelmoraView::BeforeTheStart(std::uint32_t time) const {
  return experiment_.mode.load() == kModeLive && static_cast<std::int32_t>(time - startTime_) < 0;
}

bool CPelmoraView::HandleMessage(std::uint32_t message) {
  switch (message) {
    case WM_IMAGE_ANALYSIS_ARRIVED:
      OnImageAnalysisArrived();
      return true;
    case WM_PRESSURE_ARRIVED:
      OnPressureArrived();
      return true;
    case WM_MICROSCOPE_ARRIVED:
      OnMicroscopeArrived();
      return true;
    case WM_FLOW_ARRIVED:
      OnFlowArrived();
      return true;
    default:
      return false;
  }
}

void CPelmoraView::AdvanceWindow(double t) {
  currentTime_ = t;
  const double w = windowLength_;
  if (t - w < 0) {
    xMin_ = 0.0;
    xMax_ = w;
  } else {
    xMin_ = t - w;
    xMax_ = t;
  }
}

void CPelmoraView::ReplotIfPending() {
  if (rebuildPending_) AppendSamples();
}

void CPelmoraView::ApplyRange() {
  if (graph_) graph_.Invoke<bool>(Dispid::SetRange, xMin_, xMax_, yMin_, yMax_, std::int32_t{autoRangeNow_});
}

void CPelmoraView::ApplyLiveRange(bool now) {
  if (now) ApplyRange();
  if (!graph_ || !host_ || redrawTimerRunning_) return;
  redrawTimerRunning_ = true;
  host_->StartRedrawTimer(kLiveRedrawMs);
}

void CPelmoraView::OnRedrawTimer() {
  redrawTimerRunning_ = false;
  if (!live_ || frozen_ || !graph_) return;
  ApplyRange();
  if (IsCameraTrace(code_)) TakeFittedRange();
  if (host_) host_->RedrawGraph();
}

void CPelmoraView::TakeFittedRange() {
  if (!autoRangeNow_ || !graph_) return;
  double lo = 0.0, hi = 0.0;
  graph_.Invoke(Dispid::GetRangesMinAndMax, &lo, &hi);
  yMin_ = lo;
  yMax_ = hi;
}

void CPelmoraView::Plot(double x, double y) {
  // A span with no measurement ends the line before it, as a value that
  // does not exist does.
  if (const std::optional<double> end = gaps_.GapBefore(x); end && graph_)
    graph_.Invoke(Dispid::PlotXY, *end, kNoValue, std::int16_t{0});
  if (graph_) graph_.Invoke(Dispid::PlotXY, x, y, std::int16_t{0});
  if (std::isfinite(y)) lastPlotted_ = y;
}

void CPelmoraView::PlotPulse(double t, const PMK4xData3& sample) {
  // After a span with no sample, when the sub-samples were taken is not
  // known: they are not spread over it.
  const bool afterGap = pulseGaps_.GapBefore(t).has_value();
  if (previousPulse_ && t > *previousPulse_ && !afterGap) {
    const double previous = *previousPulse_;
    const double d = (t - previous) / 10.0;
    for (std::size_t k = 0; k < 10; ++k) Plot(previous + static_cast<double>(k) * d, PulseSubSample(sample, k));
  }
  previousPulse_ = t;
}

double CPelmoraView::RunCustom(const std::function<void(Traces::CustomTracesWithLuaContext&)>& prepare, int camera,
                               int zone, std::uint32_t time) {
  // One evaluation (inputs, then the script) under the context's lock: an
  // export may evaluate the same trace on a worker meanwhile.
  auto lock = custom_->Lock();
  prepare(*custom_);
  return CustomValue(custom_->Run(camera, zone, time));
}

double CPelmoraView::CustomValue(double value) {
  // A gap: where the script failed (here or wherever it ran), its first
  // failure is told in the plot, once.
  if (std::isnan(value) && customFailure_.empty()) {
    customFailure_ = custom_->FirstFailure();
    if (!customFailure_.empty() && host_) host_->Invalidate();
  }
  return value;
}

void CPelmoraView::FeedCustom(const std::function<void(Traces::CustomTracesWithLuaContext&)>& prepare) {
  auto lock = custom_->Lock();
  prepare(*custom_);
}

// ---- the drains (user-interface thread) ----

void CPelmoraView::OnPressureArrived() {
  PMK4xData3 record;
  bool last = false;
  const std::optional<std::uint32_t> stopped = StoppedAt();
  const bool fromRecord = PlotsCustomFromTheRecord();
  while (pressureQueue_.Take(record, last)) {
    if (frozen_ || AfterTheStop(stopped, record.time) || BeforeTheStart(record.time)) continue;
    lastPressure_ = record;
    const double t = Seconds(record.time);
    const int camera = currentCamera_;
    if (IsCustomTraceId(code_) && custom_) {
      if (fromRecord) continue;  // plotted from the record once drained
      // Nothing is recorded: the script runs on the newest readings, and a
      // reading of the list that drives it plots its value.
      const bool drives = ScriptType() == 0;
      if (drives) AdvanceWindow(t);
      if (rebuildPending_) {
        AppendSamples();
      } else if (!Replotted(kPressureChannel, record.time)) {
        const auto prepare = [&](Traces::CustomTracesWithLuaContext& trace) {
          trace.SetVesselGlobals(-1, -1);
          trace.SetInstrumentGlobals(lastPressure_);
        };
        if (drives) {
          Plot(t, RunCustom(prepare, camera, SelectedZone(camera), record.time));
        } else {
          FeedCustom(prepare);
        }
      }
      if (!drives) continue;
    } else if ((IsInstrumentTraceKind(code_) && code_ != kTraceFlow) || IsCustomTraceId(code_)) {
      AdvanceWindow(t);
      ReplotIfPending();
      if (!Replotted(kPressureChannel, record.time)) {
        if (code_ == kTracePulse) {
          PlotPulse(t, record);
        } else {
          Plot(t, CurrentTraceValue());
        }
      }
    } else {
      continue;  // camera traces and Flow come by other channels
    }
    if (live_ && last) ApplyLiveRange();
  }
  if (fromRecord) PlotNewlyRecordedCustomSamples(kPressureChannel);
}

void CPelmoraView::OnImageAnalysisArrived() {
  ImageAnalysisRecord record;
  bool last = false;
  bool applied = false;
  const std::optional<std::uint32_t> stopped = StoppedAt();
  const bool fromRecord = PlotsCustomFromTheRecord();
  while (imageQueue_.Take(record, last)) {
    if (frozen_ || AfterTheStop(stopped, record.time) || BeforeTheStart(record.time)) continue;
    const int camera = currentCamera_;
    const int selected = SelectedZone(record.camera);
    const int zone = static_cast<int>(record.zone);
    // (A custom trace plotted from the record is plotted once drained.)
    const bool skip = record.time == 0 || record.camera != camera || code_ == 0 || !IsCameraTrace(code_) ||
                      (selected != -1 && selected != zone && zone != -1) || (fromRecord && IsCustomTraceId(code_));
    if (!skip) {
      const double t = Seconds(record.time);
      AdvanceWindow(t);
      ReplotIfPending();
      if (Replotted(kImageChannel, record.time)) {
        // already on the graph from the replot
      } else if (IsCustomTraceId(code_)) {
        if (custom_) {
          const double value = RunCustom(
              [&](Traces::CustomTracesWithLuaContext& trace) {
                trace.walls[std::max(record.camera, 0)][std::max(zone, 1)] =
                    Traces::WallPositions{record.outerLeft, record.outerRight, record.innerLeft, record.innerRight};
                trace.SetGlobalNumber("Flow", static_cast<double>(lastFlow_.flow));
                trace.SetHasFlow(true);
                trace.SetGlobalNumber("IR", static_cast<double>(lastMicroscope_.setting));
                trace.SetGlobalNumber("MicroscopeTemp", lastMicroscope_.temperature);
                trace.SetInstrumentGlobals(lastPressure_);
              },
              record.camera, zone, record.time);
          Plot(t, value);
          if (live_ && last) {
            ApplyLiveRange();
            applied = true;
          }
        }
      } else if (IsVesselTraceKind(code_)) {
        double value = 0.0;
        if (code_ == kTraceShearStress) {
          value = ShearStressOf(record.innerLeft, record.innerRight, lastFlow_.flow);
        } else {
          value = CameraTraceValue(record.outerLeft, record.outerRight, record.innerLeft, record.innerRight);
        }
        if (autoRangeNow_ && std::isfinite(value)) {
          yMin_ = std::min(yMin_, value);
          yMax_ = std::max(yMax_, value);
          if (yMin_ == yMax_) yMax_ += 0.5;
        }
        Plot(t, value);
        if (live_ && last) {
          const std::int64_t now = steadyMs_();
          if (now - lastRangeMs_ >= kCameraRangeIntervalMs) {
            ApplyLiveRange();
            lastRangeMs_ = now;
            applied = true;
          } else {
            ApplyLiveRange(false);
          }
        }
      }
    }
    if (last && applied) {
      TakeFittedRange();
      applied = false;
    }
  }
  if (fromRecord) PlotNewlyRecordedCustomSamples(kImageChannel);
}

void CPelmoraView::OnMicroscopeArrived() {
  MicroscopeSample record;
  bool last = false;
  const std::optional<std::uint32_t> stopped = StoppedAt();
  const bool fromRecord = PlotsCustomFromTheRecord();
  while (microscopeQueue_.Take(record, last)) {
    if (frozen_ || AfterTheStop(stopped, record.time) || BeforeTheStart(record.time)) continue;
    const int camera = currentCamera_;
    if (static_cast<int>(record.microscope) != camera) continue;
    lastMicroscope_ = record;
    const double t = Seconds(record.time);
    double value = 0.0;
    if (devices_.productType == kIncubationChamber && !devices_.pressureInterface && code_ == kTraceTemperature) {
      AdvanceWindow(t);
      ReplotIfPending();
      if (Replotted(kMicroscopeChannel, record.time)) continue;
      value = CurrentTraceValue();
    } else if (IsCustomTraceId(code_) && custom_ && !fromRecord) {
      const auto prepare = [&](Traces::CustomTracesWithLuaContext& trace) {
        trace.SetGlobalNumber("IR", static_cast<double>(record.setting));
        trace.SetGlobalNumber("MicroscopeTemp", record.temperature);
      };
      if (ScriptType() != 3) {
        FeedCustom(prepare);
        continue;
      }
      AdvanceWindow(t);
      value = RunCustom(prepare, camera, SelectedZone(camera), record.time);
    } else {
      continue;
    }
    Plot(t, value);
    if (live_ && last) ApplyLiveRange();
  }
  if (fromRecord) PlotNewlyRecordedCustomSamples(kMicroscopeChannel);
}

void CPelmoraView::OnFlowArrived() {
  FMASL1600Data record;
  bool last = false;
  const std::optional<std::uint32_t> stopped = StoppedAt();
  const bool fromRecord = PlotsCustomFromTheRecord();
  while (flowQueue_.Take(record, last)) {
    if (frozen_ || AfterTheStop(stopped, record.time) || BeforeTheStart(record.time)) continue;
    lastFlow_ = record;
    const double t = Seconds(record.time);
    const int camera = currentCamera_;
    if (code_ == kTraceFlow) {
      AdvanceWindow(t);
      ReplotIfPending();
      if (Replotted(kFlowChannel, record.time)) continue;
      Plot(t, record.flow);
    } else if (IsCustomTraceId(code_) && custom_ && !fromRecord) {
      const auto prepare = [&](Traces::CustomTracesWithLuaContext& trace) {
        trace.SetGlobalNumber("Flow", static_cast<double>(record.flow));
        trace.SetHasFlow(true);
      };
      if (ScriptType() != 1) {
        FeedCustom(prepare);
        continue;
      }
      AdvanceWindow(t);
      const int zone = SelectedZone(camera);
      Plot(t, RunCustom(prepare, camera, zone == -1 ? 1 : zone, record.time));
    } else {
      continue;
    }
    if (live_ && last) ApplyLiveRange();
  }
  if (fromRecord) PlotNewlyRecordedCustomSamples(kFlowChannel);
}

// ---- values ----

double CPelmoraView::CurrentTraceValue() {
  const PMK4xData3& p = lastPressure_;
  switch (code_) {
    case kTraceInlet:
      return p.p1;
    case kTraceOutlet:
      return p.p2;
    case kTraceMeanPressure:
      return (p.p1 + p.p2) * 0.5f;
    case kTraceVascularResistance:
      return VascularResistance(p.p1, p.p2, lastFlow_.flow);
    case kTraceTemperature:
      return devices_.productType == kIncubationChamber ? lastMicroscope_.temperature : p.temperature;
    case kTraceForce:
      return p.force;
    case kTracePH:
      return p.pH;
    default:
      break;
  }
  if (IsCustomTraceId(code_) && custom_) {
    return RunCustom([&](Traces::CustomTracesWithLuaContext& trace) { trace.SetInstrumentGlobals(p); }, 0, 0, p.time);
  }
  // Nothing to compute (a custom trace the view does not hold): a gap,
  // never a value of 0.
  return kNoValue;
}

double CPelmoraView::CameraTraceValue(float outerLeft, float outerRight, float innerLeft, float innerRight) {
  double value = 0.0;
  if (IsVesselTraceKind(code_) && code_ != kTraceShearStress) {
    // A frame whose walls were not found is a gap, never a value of 0.
    const std::optional<float> measured = VesselValue(code_, outerLeft, outerRight, innerLeft, innerRight);
    value = measured ? static_cast<double>(*measured) : kNoValue;
  } else if (IsCustomTraceId(code_) && custom_) {
    value = RunCustom([](Traces::CustomTracesWithLuaContext&) {}, 0, 0, 0);
  }
  if (useAutoRange_ && std::isfinite(value)) {
    if (firstValue_) {
      yMin_ = yMax_ = value;
      firstValue_ = false;
    }
    if (value >= yMax_)
      yMax_ = value + 1.0;
    else if (value <= yMin_)
      yMin_ = value - 1.0;
  }
  return value;
}

// ---- the replot ----

void CPelmoraView::AppendSamples() {
  frozen_ = true;
  const int camera = currentCamera_;
  const int zone = SelectedZone(camera);
  if (code_ == 0) {
    // nothing to replot
  } else if (IsCustomTraceId(code_)) {
    if (custom_) ReplotCustom();
  } else if (IsVesselTraceKind(code_)) {
    // A camera trace plots only the zone it follows.
    if (zone > 0) ReplotZones();
  } else if (code_ == kTraceFlow) {
    ReplotFlow();
  } else if (!devices_.pressureInterface) {
    if (code_ == kTraceTemperature && devices_.microscope) ReplotMicroscope();
  } else {
    ReplotPressure();
  }
  ReplotMarkers();
  rebuildPending_ = false;
  frozen_ = false;
}

void CPelmoraView::ReplotZones() {
  const int camera = currentCamera_;
  if (camera < 0 || camera >= static_cast<int>(kMaxCameras)) return;
  const auto z = static_cast<std::size_t>(SelectedZone(camera) - 1);
  StoredCursor<ZoneData> zones(experiment_, ZoneList, static_cast<std::size_t>(camera));
  for (const ZoneData* r = zones.Peek(); r; zones.Advance(), r = zones.Peek()) {
    if (z >= static_cast<std::size_t>(r->ZonesHeld()) || r->time < startTime_) continue;
    double value = 0.0;
    if (code_ == kTraceShearStress) {
      value = ShearStressOf(r->innerLeft[z], r->innerRight[z], experiment_.GetFlowAt(r->time).flow);
    } else {
      value = CameraTraceValue(r->outerLeft[z], r->outerRight[z], r->innerLeft[z], r->innerRight[z]);
    }
    Plot(Seconds(r->time), value);
    replotted_[kImageChannel] = r->time;
  }
}

void CPelmoraView::ReplotFlow() {
  StoredCursor<FMASL1600Data> flows(experiment_, FlowList);
  for (const FMASL1600Data* r = flows.Peek(); r; flows.Advance(), r = flows.Peek()) {
    lastFlow_ = *r;
    if (r->time < startTime_) continue;
    Plot(Seconds(r->time), r->flow);
    replotted_[kFlowChannel] = r->time;
  }
}

void CPelmoraView::ReplotMicroscope() {
  const int camera = currentCamera_;
  if (camera < 0 || camera >= static_cast<int>(kMaxCameras)) return;
  StoredCursor<MicroscopeData2> readings(experiment_, MicroscopeList, static_cast<std::size_t>(camera));
  for (const MicroscopeData2* r = readings.Peek(); r; readings.Advance(), r = readings.Peek()) {
    lastMicroscope_ = r->ToSample();
    if (r->time < startTime_) continue;
    Plot(Seconds(r->time), r->temperature);
    replotted_[kMicroscopeChannel] = r->time;
  }
}

void CPelmoraView::ReplotPressure() {
  std::optional<InForce<FMASL1600Data>> flow;
  if (code_ == kTraceVascularResistance) flow.emplace(experiment_, FlowList);
  StoredCursor<PMK4xData3> samples(experiment_, PressureList);
  for (const PMK4xData3* r = samples.Peek(); r; samples.Advance(), r = samples.Peek()) {
    lastPressure_ = *r;
    if (r->time < startTime_) continue;
    const double t = Seconds(r->time);
    if (code_ == kTracePulse) {
      PlotPulse(t, *r);
    } else {
      double value = 0.0;
      if (code_ == kTraceVascularResistance) {
        // The flow sample in force at the sample's time: the last one not
        // after it, else the first.
        const auto& in = flow->At(r->time);
        value = VascularResistance(r->p1, r->p2, in ? in->flow : 0.0);
      } else {
        value = CurrentTraceValue();
      }
      Plot(t, value);
    }
    replotted_[kPressureChannel] = r->time;
  }
}

// The custom trace's plot from the record as far as it has come: its
// samples from the record, and whether any was plotted.
struct CPelmoraView::CustomPlot {
  CustomPlot(const ExperimentData& experiment, int scriptType, int camera, int zone)
      : samples(experiment, scriptType, camera, zone), channel(DrivingChannel(scriptType)) {}
  // Whether a list the script reads got its first record after samples were
  // plotted without it: a replot gives it to them.
  bool FirstRecordCame() const { return plotted && samples.InputCameSince(); }

  CustomTraceSamples samples;
  const Channel channel;
  bool plotted = false;
};

CPelmoraView::Channel CPelmoraView::DrivingChannel(int scriptType) {
  switch (scriptType) {
    case 0:
      return kPressureChannel;
    case 1:
      return kFlowChannel;
    case 2:
      return kImageChannel;
    case 3:
      return kMicroscopeChannel;
    default:
      return kChannels;
  }
}

void CPelmoraView::ReplotCustom() {
  // The script sees the zone the view follows, as it does live.
  const int camera = std::max(currentCamera_.load(), 0);
  customPlot_ = std::make_shared<CustomPlot>(experiment_, ScriptType(), camera, std::max(SelectedZone(camera), 1));
  PlotRecordedCustomSamples(*customPlot_);
}

bool CPelmoraView::PlotsCustomFromTheRecord() const {
  if (!IsCustomTraceId(code_) || !custom_) return false;
  const std::uint32_t mode = experiment_.mode.load();
  return mode == kModeLive || (mode == kModeNone && experiment_.HasData());
}

void CPelmoraView::PlotNewlyRecordedCustomSamples(Channel drained) {
  const Channel channel = DrivingChannel(ScriptType());
  if (channel != drained || frozen_) return;
  const std::int64_t before = replotted_[channel];
  if (rebuildPending_) {
    AppendSamples();
  } else if (!customPlot_) {
    ReplotCustom();  // the first since a collection started
  } else if (customPlot_->FirstRecordCame()) {
    // A list the script reads got its first record, which a replot gives
    // to the samples before it: they are plotted again with it.
    if (graph_) graph_.Invoke(Dispid::ClearGraph);
    annotations_.clear();
    gaps_.Clear();
    replotted_.fill(-1);
    AppendSamples();
  } else {
    PlotRecordedCustomSamples(*customPlot_);
  }
  if (replotted_[channel] == before || replotted_[channel] < 0) return;
  AdvanceWindow(Seconds(static_cast<std::uint32_t>(replotted_[channel])));
  if (live_) ApplyLiveRange();
}

void CPelmoraView::PlotCustomSample(CustomPlot& plot, const CustomTraceInputs& sample) {
  if (sample.time < startTime_ || plot.channel == kChannels) return;
  const double value = CustomValue(plot.samples.Evaluate(*custom_, sample));
  Plot(Seconds(sample.time), value);
  replotted_[plot.channel] = sample.time;
  plot.plotted = true;
}

void CPelmoraView::PlotRecordedCustomSamples(CustomPlot& plot) {
  CustomTraceInputs sample;
  while (plot.samples.Next(sample)) PlotCustomSample(plot, sample);
}

void CPelmoraView::ReplotMarkers() {
  const std::size_t count = experiment_.MarkerCount();
  for (std::size_t i = 0; i < count; ++i) AddMarkerAnnotation(experiment_.GetMarker(i));
}

}  // namespace ORV::Views
