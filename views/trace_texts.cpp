#include "views/trace_texts.h"

#include "core/base/trace_kinds.h"

namespace ORV::Views {

namespace {

// What a built-in kind shows: the string-table id of its display name and
// its unit index (the unit's text is 43 + index).
struct KindTexts {
  std::uint32_t name;
  int unit;
};

constexpr auto kKindTexts = TraceKindTable<KindTexts>({
    {16, 0},  // None
    {17, 1},  // LeftWallThickness: µm
    {18, 1},  // RightWallThickness
    {19, 1},  // AverageWallThickness
    {20, 1},  // VesselDiameter
    {21, 1},  // LumenDiameter
    {22, 4},  // VesselArea: µm²
    {23, 4},  // LumenArea
    {24, 4},  // CrossSectionalArea
    {25, 1},  // MediaLumenRatio
    {26, 6},  // ShearStress: dyne/cm²
    {27, 2},  // Inlet: mmHg
    {28, 2},  // Outlet
    {29, 2},  // MeanPressure
    {30, 8},  // Flow: µL/min
    {31, 9},  // VascularResistance: dyne * s/cm³
    {32, 3},  // Temperature: degrees
    {33, 7},  // Force: mN
    {34, 5},  // PH: pH
    {35, 0},  // Pulse
    {36, 0},  // Puller
});

}  // namespace

std::string TraceKindDisplayName(const TraceTexts& texts, int kind) {
  if (!IsBuiltInTraceKind(kind)) return {};
  return texts(kKindTexts[static_cast<std::size_t>(kind)].name);
}

int TraceUnitIndex(int kind) { return IsBuiltInTraceKind(kind) ? kKindTexts[static_cast<std::size_t>(kind)].unit : 0; }

}  // namespace ORV::Views
