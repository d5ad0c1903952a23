#pragma once
// A trace's points read in order, as whatever goes through a whole series
// reads them (the data export): the points the record's GetTraceValue gives
// one by one for the same kind, camera and zone, with the same values. A
// custom trace's samples are walked once (CustomTraceSamples::Next), so
// each point's inputs are found from where the point before found its own;
// asked for point by point, each input of each point is looked for in the
// whole of its list.
//
// Any thread, as GetTraceValue; one walk is used by one thread.
#include <memory>
#include <optional>
#include <vector>

#include "core/experiment/custom_trace_samples.h"
#include "core/experiment/trace_values.h"

namespace ORV {

class ExperimentData;
namespace Traces {
class CustomTracesWithLuaContext;
}

class TraceSeries {
 public:
  // The series of `kind` for a camera and zone as GetSampleCount and
  // GetTraceValue take them; its point count is the record's when made.
  TraceSeries(ExperimentData& experiment, int kind, int camera, int zone);

  // Whether the record has the series (GetSampleCount's answer).
  bool Exists() const { return exists_; }
  // The number of its points when the walk was made.
  int Count() const { return count_; }
  // The point after the last one Next gave (the first at the start), as
  // GetTraceValue gives it; false past the last point the walk counted, or
  // where the record holds no such point.
  bool Next(TracePoint& out);

 private:
  ExperimentData& experiment_;
  const int kind_;
  const int camera_;
  const int zone_;
  bool exists_ = false;
  int count_ = 0;
  int next_ = 0;
  // Computes the custom trace's next points into points_; false when the
  // record holds no further sample.
  bool ComputeCustomPoints();

  // A custom trace's, walked in order: its samples are read a few at a time
  // (one take of the record's data lock) and computed together (one run of
  // the script's state for them all); points_ holds those not given yet from
  // `given_`.
  std::shared_ptr<Traces::CustomTracesWithLuaContext> custom_;
  std::optional<CustomTraceSamples> samples_;
  std::vector<CustomTraceInputs> inputs_;
  std::vector<double> values_;
  std::vector<TracePoint> points_;
  std::size_t given_ = 0;
};

}  // namespace ORV
