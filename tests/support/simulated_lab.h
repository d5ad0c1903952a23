#pragma once
// The simulated lab of a test process that runs the program (or part of it)
// on the lab: started as the program starts it, with the ORV_SIMLAB_*
// settings of the first call, and kept to the end of the process, as the
// program keeps it to its end. The test hands it, as the program's owner
// does, to what lists devices (the interface manager's sources, the control
// factory, the program). Link orv_simulated_lab_choice.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/base/configuration.h"
#include "shell/program/simulated_lab_choice.h"

namespace ORV::Test {

// The settings a test on the lab runs the program with, over those it
// loaded:
// - The lab's serial instruments answer from threads of this machine, which
//   on a loaded machine may wait longer for a processor than the 50 ms the
//   microscope and the pressure interfaces are given by default; an
//   instrument's own electronics would not. They get the time the heat
//   controller and the flow meter have.
// - A recording of the lab's cameras takes a few megabytes, while the
//   program asks for 7 GB free before it records, which a test machine's
//   disk need not have. Nothing is asked; a test of the refusal makes the
//   disk look full (OS::SetWriteFault) and asks what the program asks.
inline void SetUpForTheLab(Configuration& configuration) {
  for (std::int32_t* timeout : {&configuration.DeviceMicroscopeTimeout, &configuration.DevicePressureInterfaceTimeout,
                                &configuration.DeviceNewPressureInterfaceTimeout}) {
    *timeout = std::max(*timeout, configuration.DeviceHeaterTimeout);
  }
  configuration.MinimumGBFree = 0;
}

// The lab, ready for the program: each camera makes the noise and textures
// its pictures are drawn from on a thread of its own, and its first picture
// waits for them, which on a loaded machine takes seconds of a program's
// first minute that a camera's electronics would not. Each draws one
// picture before the lab is handed out.
inline Sim::SimLab& ProcessLab() {
  static const std::unique_ptr<Sim::SimLab> lab = [] {
    setenv("ORV_SIMLAB", "1", 1);
    std::unique_ptr<Sim::SimLab> started = Shell::StartSimulatedLabWhenAsked();
    Sim::VesselFrame first;
    for (int camera = 0; started && camera < started->CameraCount(); ++camera) started->Camera(camera)->Grab(0, first);
    return started;
  }();
  return *lab;
}

}  // namespace ORV::Test
