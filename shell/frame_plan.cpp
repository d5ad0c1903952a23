/*
 * Pure functions that turn what the frame found at start into plain values: the window title, the
 * first placement, the product type, the camera and sampling plans and the ordered table of panes.
 * None of them touches windows or instruments. The working frame passes PlanPanes' table to
 * CreatePanes and then finds each pane by its kind and index. The docking-side constants are the
 * style bits the header lists for allowedSides.
 */
#include "shell/frame_plan.h"

#include <algorithm>
#include <string_view>

#include "core/base/camera_types.h"
#include "platform/ui/string_ids.h"

namespace ORV {

namespace {
using UI::kPressureInterfaceString;  // the caption of either pressure interface's pane

// Docking sides.
constexpr std::uint32_t kLeft = 0x1000;
constexpr std::uint32_t kRight = 0x4000;
constexpr std::uint32_t kBottom = 0x8000;
constexpr std::uint32_t kBottomOrTop = 0xA800;
// Both side columns: the left and right bits together, 0x5000.
constexpr std::uint32_t kLeftOrRight = kLeft | kRight;
// A camera window narrower than its default (400) still shows the picture
// and a compact panel of its zones' diameters (the side column of
// sliders goes first): two of them fit their row of a window of the
// smallest size (1024 x 700) whole, with no scroll bar hiding the readout.
constexpr int kCameraWindowLeastWidth = 200;
}  // namespace

std::string FrameTitle(const std::string& fileName, const std::string& applicationTitle) {
  std::string name = fileName;
  constexpr std::string_view kExtension = ".tvx";
  // The name must be longer than ".tvx" itself, so a name that is exactly ".tvx" keeps it;
  // "rat.tvx" becomes "rat".
  if (name.size() > kExtension.size() &&
      name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0)
    name.resize(name.size() - kExtension.size());
  if (name.empty()) name = "Untitled";
  // A "[*]" of the name itself is shown as it is, not taken for the mark.
  for (std::size_t at = name.find("[*]"); at != std::string::npos; at = name.find("[*]", at + 6))
    name.insert(at, "[*]");
  return name + "[*] - " + applicationTitle;
}

FirstPlacement PlaceAtFirstStart(int areaLeft, int areaTop, int areaWidth, int areaHeight, int neededWidth,
                                 int neededHeight) {
  FirstPlacement placement{false, areaLeft, areaTop, areaWidth, areaHeight};
  // Either dimension falling short maximises the window, and the geometry stays the whole area.
  // For example, an area of 1024 x 700 with a need of 1280 x 800 gives maximised, at 1024 x 700.
  placement.maximised = areaWidth < neededWidth || areaHeight < neededHeight;
  return placement;
}

std::int32_t ProductTypeAfterLoad(std::int32_t configured, std::uint32_t loadedMask) {
  // Only the heat-controller bit is tested; any other loaded bits leave the configured type.
  return (loadedMask & kDeviceHeatController) != 0 ? kIncubationChamber : configured;
}

CameraPlan PlanCameras(std::int32_t productType, const std::vector<std::string>& deviceNames) {
  CameraPlan plan;
  const bool incubation = productType == kIncubationChamber;
  plan.titleStringId = incubation ? UI::kTarvixAdvancedIncubationChamberString : UI::kTarvixORVPressureChamberString;
  // A single camera, or any pressure-chamber setup, never counts as multiple cameras.
  plan.multipleCameras = incubation && deviceNames.size() > 1;
  plan.tellInterfaceManager = incubation;
  for (std::size_t i = 0; i < deviceNames.size(); ++i) {
    plan.deviceNames.push_back(deviceNames[i]);
    plan.captions.push_back("Camera " + std::to_string(i + 1));
    // For example, a pressure chamber with two cameras gets two captions ("Camera 1", "Camera 2")
    // and two device names but one registered name. No device names give empty vectors.
    if (incubation || i == 0) plan.registeredNames.push_back(deviceNames[i]);
  }
  return plan;
}

SamplingPlan PlanSampling(std::int32_t configuredIndex, std::int32_t cameraKind, bool synchroniseSetting) {
  SamplingPlan plan;
  plan.synchronised = !DeliversAtItsOwnPace(cameraKind) && synchroniseSetting;
  // Any index outside 1 to 5, 0 included, is replaced by 3 and marked to be stored back.
  plan.storeBack = configuredIndex < 1 || configuredIndex > 5;
  plan.configuredIndex = plan.storeBack ? 3 : configuredIndex;
  // Lumenera and XIMEA cameras are read at their own fast pace.
  plan.frequencyIndex = DeliversAtItsOwnPace(cameraKind) ? 5 : plan.configuredIndex - 1;
  return plan;
}

std::vector<PanePlan> PlanPanes(const PaneFacts& facts) {
  std::vector<PanePlan> panes;
  // Between 1 and 4 camera windows: a count of 0 still gives one window, and 6 gives four.
  const int windows = std::max(std::min(facts.cameraCount, 4), 1);
  for (int i = 0; i < windows; ++i) {
    panes.push_back({.kind = PaneKind::CameraWindow,
                     .index = i,
                     .id = kCameraWindowFirstId + i,
                     .captionStringId = UI::kImageAnalysisString,
                     .width = 400,
                     .height = 160,
                     .minWidth = kCameraWindowLeastWidth,
                     .minHeight = 160,
                     .allowedSides = kBottomOrTop,
                     .homeSide = kBottom});
  }
  // The camera pane, the flow pane and the four video panes are planned whatever the facts.
  panes.push_back({.kind = PaneKind::CameraPane,
                   .id = kCameraPaneId,
                   .captionStringId = UI::kCameraString,
                   .width = 200,
                   .height = 324,
                   .minWidth = 200,
                   .minHeight = 324,
                   .fixedSize = true,
                   .allowedSides = kLeftOrRight,
                   .homeSide = kLeft});
  panes.push_back({.kind = PaneKind::Flow,
                   .id = kFlowPaneId,
                   .caption = "Flow Meter",
                   .width = 200,
                   .height = 100,
                   .minWidth = 200,
                   .minHeight = 100,
                   .fixedSize = true,
                   .allowedSides = kRight,
                   .homeSide = kRight});
  // All four video panes share kVideoPaneId and are told apart only by their index.
  for (int k = 0; k < 4; ++k) {
    panes.push_back({.kind = PaneKind::Video,
                     .index = k,
                     .id = kVideoPaneId,
                     .caption = "Camera: " + std::to_string(k + 1),
                     .width = 200,
                     .height = 200,
                     .minWidth = 200,
                     .minHeight = 200,
                     .allowedSides = kBottomOrTop,
                     .homeSide = kBottom,
                     .autoHideAtBottom = true});
  }
  if (facts.productType == kPressureChamber) {
    panes.push_back({.kind = PaneKind::Sequencer,
                     .id = kSequencerPaneId,
                     .captionStringId = UI::kSequencerString,
                     .width = 400,
                     .height = 160,
                     .minWidth = 400,
                     .minHeight = 160,
                     .allowedSides = kBottomOrTop,
                     .homeSide = kRight});
  }
  if (facts.multiLoaded) {
    // The multi pane sets no minimum size, which leaves it at 0 x 0 (none).
    panes.push_back({.kind = PaneKind::Multi,
                     .id = kMultiPaneId,
                     .captionStringId = kPressureInterfaceString,
                     .width = 200,
                     .height = 368,
                     .fixedSize = true,
                     .allowedSides = kRight,
                     .homeSide = kRight});
  }
  if (facts.singleLoaded) {
    panes.push_back({.kind = PaneKind::Single,
                     .id = kSingleUnitPaneId,
                     .captionStringId = kPressureInterfaceString,
                     .width = 200,
                     .height = 344,
                     .minWidth = 200,
                     .minHeight = 344,
                     .fixedSize = true,
                     .allowedSides = kRight,
                     .homeSide = kRight});
  }
  // Microscope panes are taller with multiple cameras but keep a minimum of 180 either way. The
  // count is capped at 4, and a count of zero or less plans none.
  const int microscopeHeight = facts.multipleCameras ? 220 : 180;
  for (int m = 0; m < std::min(facts.microscopeCount, 4); ++m) {
    panes.push_back({.kind = PaneKind::Microscope,
                     .index = m,
                     .id = kMicroscopePaneFirstId + m,
                     .captionStringId = UI::kORVMicroscopeString,
                     .width = 200,
                     .height = microscopeHeight,
                     .minWidth = 200,
                     .minHeight = 180,
                     .fixedSize = true,
                     .allowedSides = kLeftOrRight,
                     .homeSide = kLeft});
  }
  // The heater pane needs both the incubation chamber and a heat controller that answered.
  if (facts.productType == kIncubationChamber && facts.heatControllerLoaded) {
    panes.push_back({.kind = PaneKind::Heater,
                     .id = kHeaterPaneId,
                     .captionStringId = UI::kORVHeatControllerString,
                     .width = 200,
                     .height = 160,
                     .minWidth = 200,
                     .minHeight = 160,
                     .fixedSize = true,
                     .allowedSides = kLeftOrRight,
                     .homeSide = kRight});
  }
  return panes;
}

}  // namespace ORV
