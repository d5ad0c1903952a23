/*
 * Keeps one table of the built-in trace kinds, with a stored name and a class for each, and
 * answers questions about a kind number from it. Numbers outside the built-in range, custom traces
 * included, get no name, no settings key and the class kNeither. The class then decides which
 * camera an operation uses.
 */
#include "core/base/trace_kinds.h"

#include <cstdint>
#include <limits>

namespace ORV {

namespace {

// One row a kind, in kind order: its stored name and its class.
struct KindRow {
  std::string_view name;
  TraceKindClass kindClass;
};

// TraceKindTable does not build unless there is one row for each kind, so a row's position is its
// kind number; the rows must follow TraceKind's order.
constexpr auto kKinds = TraceKindTable<KindRow>({
    {"None", TraceKindClass::kNeither},
    {"LeftWallThickness", TraceKindClass::kVessel},
    {"RightWallThickness", TraceKindClass::kVessel},
    {"AverageWallThickness", TraceKindClass::kVessel},
    {"VesselDiameter", TraceKindClass::kVessel},
    {"LumenDiameter", TraceKindClass::kVessel},
    {"VesselArea", TraceKindClass::kVessel},
    {"LumenArea", TraceKindClass::kVessel},
    {"CrossSectionalArea", TraceKindClass::kVessel},
    {"MediaLumenRatio", TraceKindClass::kVessel},
    {"ShearStress", TraceKindClass::kVessel},
    {"Inlet", TraceKindClass::kInstrument},
    {"Outlet", TraceKindClass::kInstrument},
    {"MeanPressure", TraceKindClass::kInstrument},
    {"Flow", TraceKindClass::kInstrument},
    {"VascularResistance", TraceKindClass::kInstrument},
    {"Temperature", TraceKindClass::kInstrument},
    {"Force", TraceKindClass::kInstrument},
    {"PH", TraceKindClass::kInstrument},
    {"Pulse", TraceKindClass::kInstrument},
    {"Puller", TraceKindClass::kInstrument},
});

}  // namespace

// The names, copied out of the kind table in the same positions.
const std::array<std::string_view, kTraceKindCount> TraceNameTable = [] {
  std::array<std::string_view, kTraceKindCount> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kKinds[i].name;
  return names;
}();

TraceKindClass TraceKindClassOf(int id) {
  return IsBuiltInTraceKind(id) ? kKinds[static_cast<std::size_t>(id)].kindClass : TraceKindClass::kNeither;
}

std::optional<std::string_view> TraceKindName(int id) {
  if (!IsBuiltInTraceKind(id)) return std::nullopt;
  return TraceNameTable[static_cast<std::size_t>(id)];
}

std::optional<std::string> TraceSettingsKey(int id, int settingsVersion) {
  auto name = TraceKindName(id);
  if (!name) return std::nullopt;
  // For kind 4 and the default version 5 this gives "Version\5\VesselDiameter".
  return "Version\\" + std::to_string(settingsVersion) + "\\" + std::string(*name);
}

NumberBox TraceLimitBox() {
  // Whole numbers across the full signed 32-bit range, both bounds taken.
  return NumberBox::Whole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

NumberBox TraceLabelCountBox() { return NumberBox::Whole(1, 100); }

std::optional<int> TraceCameraFor(int id, int camera, int zone) {
  if (IsVesselTraceKind(id)) {
    // A vessel kind needs both a camera and a zone; a negative value for either gives nothing.
    if (camera < 0 || zone < 0) return std::nullopt;
    return camera;
  }
  // The zone is not looked at here.
  if (IsInstrumentTraceKind(id)) return camera < 0 ? 0 : camera;
  return std::nullopt;
}

}  // namespace ORV
