#pragma once
// The texts a trace view shows, by their ids in the program's string table:
// the display names of the built-in trace kinds, the unit texts (43 + unit
// index), the word "Zone" (39) and the word on a custom trace whose script
// fails (472). The Qt program looks them up in its
// string table; headless code and tests give a lookup of their own.
#include <cstdint>
#include <functional>
#include <string>

namespace ORV::Views {

inline constexpr std::uint32_t kTraceUnitNameBase = 43;
inline constexpr std::uint32_t kZoneWord = 39;
// What a custom trace whose script fails says in its plot: its name and the
// script's first failure ("%s" each).
inline constexpr std::uint32_t kCustomTraceFailedText = 472;

// Looks up a text by its string-table id.
using TraceTexts = std::function<std::string(std::uint32_t id)>;

// The display name of a built-in kind; empty for any other identity.
std::string TraceKindDisplayName(const TraceTexts& texts, int kind);

// The unit index of a built-in kind; 0 (no unit) for any other identity.
int TraceUnitIndex(int kind);

}  // namespace ORV::Views
