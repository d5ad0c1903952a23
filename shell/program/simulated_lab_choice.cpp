/*
 * The simulated lab starts only when ORV_SIMLAB is exactly "1". Unset or any other value gives
 * null.
 */
#include "shell/program/simulated_lab_choice.h"

#include <cstdlib>
#include <string_view>

namespace ORV::Shell {

std::unique_ptr<Sim::SimLab> StartSimulatedLabWhenAsked() {
  const char* asked = std::getenv("ORV_SIMLAB");
  if (asked == nullptr || std::string_view(asked) != "1") return nullptr;
  return Sim::StartSimulatedLab();
}

}  // namespace ORV::Shell
