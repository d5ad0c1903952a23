/*
 * Builds the samples of a custom trace from the experiment record. Take copies the driving record
 * (a pressure or flow sample, or the camera's zone record or microscope reading) and fills every
 * other input with its list's record as it stood at that record's time, all under the record's
 * read lock. Next keeps a cursor in next_. The per-input hints_ carry the last index found from
 * one lookup to the next, and missed_ marks inputs whose lists were empty, for InputCameSince.
 * Evaluate converts samples to script points and runs the script outside the lock.
 */
#include "core/experiment/custom_trace_samples.h"

#include <algorithm>
#include <vector>

#include "core/experiment/experiment_data.h"
#include "core/experiment/in_force.h"
#include "custom_traces/custom_trace_context.h"

namespace ORV {

namespace {

// Gives StoodAt the time to search each list by.
constexpr auto kTimeOf = [](const auto& record) { return record.time; };

// The record of `list` as it stood at `time` into `into`; nothing, and
// `missed` set, when the list has none.
template <class T>
void Stood(const RecordList<T>& list, std::uint32_t time, std::size_t& hint, bool& missed, std::optional<T>& into) {
  const std::optional<std::size_t> at = StoodAt(list, time, kTimeOf, hint);
  // missed is only ever set here, never cleared, so InputCameSince keeps reporting an input that
  // was empty for some earlier sample.
  if (!at) {
    missed = true;
    into.reset();
    return;
  }
  into = list[*at];
}

}  // namespace

// A camera outside 0 to kMaxCameras-1 becomes -1, meaning none; the zone is clamped, so 0 becomes
// 1 and anything above kMaxZones becomes kMaxZones.
CustomTraceSamples::CustomTraceSamples(const ExperimentData& experiment, std::int32_t scriptType, int camera, int zone)
    : experiment_(experiment),
      driver_(scriptType),
      camera_(camera >= 0 && camera < kMaxCameras ? camera : -1),
      zone_(std::clamp(zone, 1, kMaxZones)) {}

std::size_t CustomTraceSamples::Count() const {
  return experiment_.Read([&](const ExperimentContents& c) -> std::size_t {
    const auto cam = static_cast<std::size_t>(camera_);
    switch (driver_) {
      case kDrivenByPressure:
        return c.pressureSamples.size();
      case kDrivenByFlow:
        return c.flowSamples.size();
      case kDrivenByCamera:
        // Without a camera, camera-driven and microscope-driven traces have no samples.
        return camera_ >= 0 ? c.zoneData[cam].size() : 0;
      case kDrivenByMicroscope:
        return camera_ >= 0 ? c.microscopeData[cam].size() : 0;
      default:
        return 0;
    }
  });
}

// Callers hold the data lock through experiment_.Read; Take also updates hints_ and missed_, so it
// is not const.
bool CustomTraceSamples::Take(const ExperimentContents& c, std::size_t index, CustomTraceInputs& out) {
  const auto cam = static_cast<std::size_t>(camera_);
  const bool hasCamera = camera_ >= 0;
  // The driving record.
  switch (driver_) {
    case kDrivenByPressure:
      if (index >= c.pressureSamples.size()) return false;
      out.pressure = c.pressureSamples[index];
      out.time = out.pressure->time;
      break;
    case kDrivenByFlow:
      if (index >= c.flowSamples.size()) return false;
      out.flow = c.flowSamples[index];
      out.time = out.flow->time;
      break;
    case kDrivenByCamera:
      if (!hasCamera || index >= c.zoneData[cam].size()) return false;
      out.walls = c.zoneData[cam][index];
      out.time = out.walls->time;
      break;
    case kDrivenByMicroscope:
      if (!hasCamera || index >= c.microscopeData[cam].size()) return false;
      out.microscope = c.microscopeData[cam][index];
      out.time = out.microscope->time;
      break;
    default:
      return false;
  }
  // Every other input as it stood then.
  const std::uint32_t t = out.time;
  // The driving input already holds its own record, so only the other inputs are looked up at its
  // time t.
  if (driver_ != kDrivenByPressure)
    Stood(c.pressureSamples, t, hints_[kPressureInput], missed_[kPressureInput], out.pressure);
  if (driver_ != kDrivenByFlow) Stood(c.flowSamples, t, hints_[kFlowInput], missed_[kFlowInput], out.flow);
  // Resetting clears walls and microscope values left over in a reused out, so they are never
  // taken as this sample's.
  if (!hasCamera) {
    out.walls.reset();
    out.microscope.reset();
    return true;
  }
  if (driver_ != kDrivenByCamera) Stood(c.zoneData[cam], t, hints_[kWallsInput], missed_[kWallsInput], out.walls);
  if (driver_ != kDrivenByMicroscope)
    Stood(c.microscopeData[cam], t, hints_[kMicroscopeInput], missed_[kMicroscopeInput], out.microscope);
  return true;
}

bool CustomTraceSamples::At(std::size_t index, CustomTraceInputs& out) {
  return experiment_.Read([&](const ExperimentContents& c) { return Take(c, index, out); });
}

bool CustomTraceSamples::Next(CustomTraceInputs& out) {
  // next_ advances only on success, so a sample that is not there yet is asked for again on the
  // next call.
  if (!At(next_, out)) return false;
  ++next_;
  return true;
}

std::size_t CustomTraceSamples::Next(std::span<CustomTraceInputs> out) {
  const std::size_t taken = experiment_.Read([&](const ExperimentContents& c) {
    std::size_t n = 0;
    while (n < out.size() && Take(c, next_ + n, out[n])) ++n;
    return n;
  });
  next_ += taken;
  return taken;
}

bool CustomTraceSamples::InputCameSince() const {
  return experiment_.Read([&](const ExperimentContents& c) {
    const auto cam = static_cast<std::size_t>(camera_);
    const bool hasCamera = camera_ >= 0;
    return (missed_[kPressureInput] && !c.pressureSamples.empty()) || (missed_[kFlowInput] && !c.flowSamples.empty()) ||
           (hasCamera && missed_[kWallsInput] && !c.zoneData[cam].empty()) ||
           (hasCamera && missed_[kMicroscopeInput] && !c.microscopeData[cam].empty());
  });
}

namespace {

// What a script run for `camera` (-1 for none) and `zone` (1-4) is given of a
// sample.
Traces::CustomTracesWithLuaContext::RecordedPoint PointOf(const CustomTraceInputs& sample, int camera, int zone) {
  // An input the record has none of is no value (a gap where the script
  // reads it), not what the context was last given: a live reading, or
  // another experiment's. So are the walls where the zone record does not
  // hold the zone, or the trace follows no camera.
  Traces::CustomTracesWithLuaContext::RecordedPoint point;
  point.time = sample.time;
  point.readings.pressure = sample.pressure ? &*sample.pressure : nullptr;
  point.readings.flow = sample.flow ? &*sample.flow : nullptr;
  if (sample.microscope) {
    point.readings.ir = static_cast<double>(sample.microscope->ir);
    point.readings.microscopeTemp = sample.microscope->temperature;
  }
  // zone is at least 1, so z is at least 0; zone 3 reads index 2, and only when the record holds
  // at least 3 zones.
  const auto z = static_cast<std::size_t>(zone - 1);
  if (camera >= 0 && sample.walls && zone <= sample.walls->ZonesHeld())
    point.walls = {sample.walls->outerLeft[z], sample.walls->outerRight[z], sample.walls->innerLeft[z],
                   sample.walls->innerRight[z]};
  return point;
}

}  // namespace

void CustomTraceSamples::Evaluate(Traces::CustomTracesWithLuaContext& trace, std::span<const CustomTraceInputs> in,
                                  std::span<double> values) const {
  std::vector<Traces::CustomTracesWithLuaContext::RecordedPoint> points;
  points.reserve(in.size());
  for (const CustomTraceInputs& sample : in) points.push_back(PointOf(sample, camera_, zone_));
  // With no camera, camera 0 is passed, but PointOf has left the walls unset for every point.
  trace.EvaluateRecorded(std::max(camera_, 0), zone_, points, values);
}

double CustomTraceSamples::Evaluate(Traces::CustomTracesWithLuaContext& trace, const CustomTraceInputs& in) const {
  // One point, without a list of them: the window's replot asks sample by
  // sample.
  const Traces::CustomTracesWithLuaContext::RecordedPoint point = PointOf(in, camera_, zone_);
  double value = 0.0;
  // A single point and a single value are passed as one-element spans over the local variables.
  trace.EvaluateRecorded(std::max(camera_, 0), zone_, std::span(&point, 1), std::span<double>(&value, 1));
  return value;
}

}  // namespace ORV
