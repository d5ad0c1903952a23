#pragma once
// The samples of a custom trace computed from the experiment record: one for
// each record of the list that drives its script (the definition's
// ScriptType: 0 the pressure samples, 1 the flow-meter samples, 2 the
// camera's zone records, 3 the camera's microscope readings), with every
// other input as it stood at that record's time, and the value stamped with
// that time. The trace windows plot these and the data export writes them,
// so both give the same value at the same time.
//
// An input as it stood at time t is the last record of its list stamped
// before t, or the list's first when none was (as the live trace, which
// runs the script on the newest readings, has the first reading of an
// instrument once it came); an input whose list has no records is no value
// (not a number, whatever the script's context was given before). The
// walls are those of the script's zone in the zone record; no zone record,
// or one that does not hold that zone, gives walls not found.
//
// Any thread: each sample is copied out under the record's data lock, and
// the script runs without it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/experiment/session_records.h"
#include "instruments/records/instrument_records.h"

namespace ORV {

class ExperimentData;
struct ExperimentContents;
namespace Traces {
class CustomTracesWithLuaContext;
}

// What drives a custom trace's script: its definition's ScriptType.
enum CustomTraceDriver : std::int32_t {
  kDrivenByPressure = 0,
  kDrivenByFlow = 1,
  kDrivenByCamera = 2,
  kDrivenByMicroscope = 3,
};

// The inputs of one sample of a custom trace.
struct CustomTraceInputs {
  std::uint32_t time = 0;  // the driving record's time, ms of the experiment clock
  std::optional<PMK4xData3> pressure;
  std::optional<FMASL1600Data> flow;
  std::optional<ZoneData> walls;
  std::optional<MicroscopeData2> microscope;
};

class CustomTraceSamples {
 public:
  // The samples of a trace whose script is of `scriptType`, seen from camera
  // `camera` (its zone records and microscope readings; 0-3, any other has
  // none) and zone `zone` (as the script counts them, 1-4; below 1 is 1).
  CustomTraceSamples(const ExperimentData& experiment, std::int32_t scriptType, int camera, int zone);

  // The number of samples the record holds now: the driving list's length;
  // 0 for a script type that names no list.
  std::size_t Count() const;
  // The inputs of sample `index`; false when the record holds no such sample.
  bool At(std::size_t index, CustomTraceInputs& out);
  // The inputs of the sample after the last one Next gave (the first at the
  // start); false when the record holds no further sample yet.
  bool Next(CustomTraceInputs& out);
  // The same for as many samples as `out` holds, read at once: the number
  // given (fewer where the record holds no more yet).
  std::size_t Next(std::span<CustomTraceInputs> out);
  // Whether a list that had no record for a sample given so far has one now:
  // those samples would be given its first record now.
  bool InputCameSince() const;

  // The trace's value for a sample: its script run on the sample's inputs
  // for this camera and zone at the sample's time. Not a number where the
  // script gives no value.
  double Evaluate(Traces::CustomTracesWithLuaContext& trace, const CustomTraceInputs& in) const;
  // The same for each of `in`, into `values` (as many), in one go.
  void Evaluate(Traces::CustomTracesWithLuaContext& trace, std::span<const CustomTraceInputs> in,
                std::span<double> values) const;

 private:
  enum Input : std::size_t { kPressureInput, kFlowInput, kWallsInput, kMicroscopeInput, kInputs };

  // The inputs of sample `index` from the record's contents (the caller
  // holds its data lock); false when there is no such sample.
  bool Take(const ExperimentContents& contents, std::size_t index, CustomTraceInputs& out);

  const ExperimentData& experiment_;
  const std::int32_t driver_;
  const int camera_;  // 0-3, or -1 for none
  const int zone_;    // 1-4
  std::size_t next_ = 0;
  // Per input: the last record taken (a guess where the next one is), and
  // whether a sample was given while its list was empty.
  std::size_t hints_[kInputs] = {};
  bool missed_[kInputs] = {};
};

}  // namespace ORV
