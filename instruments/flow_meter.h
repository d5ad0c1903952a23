#pragma once
// What the two flow meters share: the flow meter's type code and one
// smoothed or streamed flow value per call. The interface manager keeps one
// of each and answers which one is in use (FlowMeterInUse); the sampling and
// the frame read that one without knowing its kind.
#include <cstdint>
#include <optional>

#include "instruments/device.h"

namespace ORV {

class FlowMeter : public Device {
 public:
  FlowMeter() : Device(kDeviceFlowMeter) {}

  // One flow value (each meter says how it gets it); nothing unless the
  // meter is connected and gave a good value.
  virtual std::optional<std::int16_t> GetSample() = 0;
};

}  // namespace ORV
