#pragma once
// The product types a configuration and an experiment file name: which
// instruments, panes and files the program offers. Stored as numbers in the
// user's settings and files, so they never change.
#include <cstdint>

namespace ORV {

inline constexpr std::int32_t kPressureChamber = 1;
inline constexpr std::int32_t kIncubationChamber = 2;

}  // namespace ORV
