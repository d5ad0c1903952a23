#pragma once
// The built-in trace kinds: fixed names whose positions are the kind
// numbers, each a vessel measurement (camera and zone) or an instrument
// value (see TraceKindClass); 220 and above are custom traces. The numbers and the names are stored
// in the user's files and settings: they never change, and the names are
// never translated.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/number_entry.h"

namespace ORV {

enum TraceKind : int {
  kTraceNone = 0,
  kTraceLeftWallThickness = 1,
  kTraceRightWallThickness = 2,
  kTraceAverageWallThickness = 3,
  kTraceVesselDiameter = 4,
  kTraceLumenDiameter = 5,
  kTraceVesselArea = 6,
  kTraceLumenArea = 7,
  kTraceCrossSectionalArea = 8,
  kTraceMediaLumenRatio = 9,
  kTraceShearStress = 10,
  kTraceInlet = 11,
  kTraceOutlet = 12,
  kTraceMeanPressure = 13,
  kTraceFlow = 14,
  kTraceVascularResistance = 15,
  kTraceTemperature = 16,
  kTraceForce = 17,
  kTracePH = 18,
  kTracePulse = 19,
  kTracePuller = 20,
  // One past the last built-in kind. A new kind goes above this line with
  // the next number; every table indexed by kind (its name and class, its
  // texts, its command in the trace view's kind menu) then fails to build
  // until it has the new kind's row.
  kTraceKindEnd,
};

inline constexpr int kTraceKindCount = kTraceKindEnd;
inline constexpr int kFirstCustomTraceId = 220;

// A table indexed by built-in kind, written as one row a kind in kind
// order. A table with a row too few or too many does not build:
//   constexpr auto kUnits = TraceKindTable<int>({0, 1, ...});
template <typename T, std::size_t N>
constexpr std::array<T, kTraceKindCount> TraceKindTable(T (&&rows)[N]) {
  static_assert(N == kTraceKindCount, "a table indexed by trace kind needs one row for each built-in kind");
  std::array<T, kTraceKindCount> table{};
  for (std::size_t i = 0; i < N; ++i) table[i] = rows[i];
  return table;
}

extern const std::array<std::string_view, kTraceKindCount> TraceNameTable;

// What a built-in kind measures: the vessel on a camera's zone (a camera
// and a zone to follow), an instrument's value, or neither (None).
enum class TraceKindClass { kNeither, kVessel, kInstrument };

inline bool IsBuiltInTraceKind(int id) { return id >= 0 && id < kTraceKindCount; }
inline bool IsCustomTraceId(int id) { return id >= kFirstCustomTraceId; }
// The class of a built-in kind; kNeither for any other identity.
TraceKindClass TraceKindClassOf(int id);
inline bool IsVesselTraceKind(int id) { return TraceKindClassOf(id) == TraceKindClass::kVessel; }
inline bool IsInstrumentTraceKind(int id) { return TraceKindClassOf(id) == TraceKindClass::kInstrument; }

// The name of a built-in kind; nothing for any other identity.
std::optional<std::string_view> TraceKindName(int id);

// "Version\<settings version>\<name>": the registry key (below the product's
// root) of a built-in kind's display settings; nothing for other identities.
std::optional<std::string> TraceSettingsKey(int id, int settingsVersion = 5);

// Whether a trace view can draw the vertical range a kind's display
// settings or a custom trace's limits give: a minimum below the maximum.
// The settings dialogs store no other.
constexpr bool IsDrawableTraceRange(int minimum, int maximum) { return minimum < maximum; }

// What the boxes of a trace's vertical limits take (Trace Settings, the
// custom-trace editor): whole numbers, as the settings keep them (32 bits).
NumberBox TraceLimitBox();
// What the boxes of a trace's label counts take: 1 to 100 (the graph draws
// one division at least, and a window shows no more labels).
NumberBox TraceLabelCountBox();

// Resolves the camera index an operation on a kind uses: vessel kinds need
// a camera and a zone of 0 or more (nothing otherwise); instrument kinds
// treat a negative camera as camera 0; other identities give nothing.
std::optional<int> TraceCameraFor(int id, int camera, int zone);

}  // namespace ORV
