#include "views/trace_texts.h"

#include "core/base/trace_kinds.h"
#include "platform/ui/string_ids.h"

namespace ORV::Views {

namespace {

// What a built-in kind shows: the string-table id of its display name and
// its unit index (the unit's text is 43 + index).
struct KindTexts {
  std::uint32_t name;
  int unit;
};

constexpr auto kKindTexts = TraceKindTable<KindTexts>({
    {UI::kNoneString, 0},                  // None
    {UI::kLeftWallThicknessString, 1},     // LeftWallThickness: µm
    {UI::kRightWallThicknessString, 1},    // RightWallThickness
    {UI::kAverageWallThicknessString, 1},  // AverageWallThickness
    {UI::kOuterDiameterString, 1},         // VesselDiameter
    {UI::kInnerDiameterString, 1},         // LumenDiameter
    {UI::kVesselAreaString, 4},            // VesselArea: µm²
    {UI::kLumenAreaString, 4},             // LumenArea
    {UI::kCrossSectionalAreaString, 4},    // CrossSectionalArea
    {UI::kMediaLumenRatioString, 1},       // MediaLumenRatio
    {UI::kShearStressString, 6},           // ShearStress: dyne/cm²
    {UI::kInletPressureP1String, 2},       // Inlet: mmHg
    {UI::kOutletPressureP2String, 2},      // Outlet
    {UI::kMeanPressureString, 2},          // MeanPressure
    {UI::kFlowString, 8},                  // Flow: µL/min
    {UI::kVascularResistanceString, 9},    // VascularResistance: dyne * s/cm³
    {UI::kTemperatureString, 3},           // Temperature: degrees
    {UI::kForceString, 7},                 // Force: mN
    {UI::kPhString, 5},                    // PH: pH
    {UI::kPulseString, 0},                 // Pulse
    {UI::kExtra5String, 0},                // Puller
});

}  // namespace

std::string TraceKindDisplayName(const TraceTexts& texts, int kind) {
  if (!IsBuiltInTraceKind(kind)) return {};
  return texts(kKindTexts[static_cast<std::size_t>(kind)].name);
}

int TraceUnitIndex(int kind) { return IsBuiltInTraceKind(kind) ? kKindTexts[static_cast<std::size_t>(kind)].unit : 0; }

}  // namespace ORV::Views
