#pragma once
// Whether the program runs on the simulated lab: with ORV_SIMLAB=1 the entry
// point starts the lab and hands it to the program's owner as the devices
// that stand in for hardware, so the program finds the lab's instruments and
// cameras as it finds hardware.
#include <memory>

#include "platform/sim/sim_lab.h"

namespace ORV::Shell {

// The simulated lab when ORV_SIMLAB is "1" (the ORV_SIMLAB_* settings shape
// it); null otherwise. It must outlive everything that may hold its devices
// open.
std::unique_ptr<Sim::SimLab> StartSimulatedLabWhenAsked();

}  // namespace ORV::Shell
