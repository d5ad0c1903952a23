#pragma once
// The ids of the main window's ribbon and status-bar commands and of the
// function-key message, shared by the window and its working half.
#include <array>
#include <cstdint>

#include "platform/ui/command_router.h"

namespace ORV {

inline constexpr std::uint32_t WM_HOTKEY = 0x0312;

// Ribbon and status-bar command ids the frame uses.
inline constexpr UI::CommandId ID_APP_EXIT = 57665;  // "Quit" in the main menu
inline constexpr UI::CommandId ID_RESET_BUTTON = 32777;
inline constexpr UI::CommandId ID_RIBBON_CAMERA_COMBO = 32782;
inline constexpr UI::CommandId ID_TRACE_EXPORT_COMBO = 32803;
inline constexpr UI::CommandId ID_VIEW_CAMERA_BUTTON = 32809;
inline constexpr UI::CommandId ID_ZONE_BORDER_COLOR_BUTTON = 32810;
inline constexpr UI::CommandId ID_ZONE_OUTER_COLOR_BUTTON = 32811;
inline constexpr UI::CommandId ID_ZONE_INNER_COLOR_BUTTON = 32812;
inline constexpr UI::CommandId ID_RECORD_QUALITY_COMBO = 32816;
inline constexpr UI::CommandId ID_START_STOP_BUTTON = 32819;
inline constexpr UI::CommandId ID_SCALETIME_EDIT_TIME = 32824;
inline constexpr UI::CommandId ID_SET_STYLE = 32837;
inline constexpr UI::CommandId ID_TIMESPAN_EDIT = 32797;
inline constexpr UI::CommandId ID_TIMESPAN_SLIDER = 32798;
inline constexpr UI::CommandId ID_WINDOWS_DIALOG = 126;
inline constexpr UI::CommandId ID_SEQUENCER_PROGRESS = 36788;
inline constexpr UI::CommandId ID_HEAT_CONTROLLER_BAR = 36789;
inline constexpr UI::CommandId ID_NAVIGATION_BAR = 36790;
inline constexpr UI::CommandId ID_STATUS_START_BUTTON = 36791;
// The function-key marker buttons F1 .. F12 (ribbon and status bar).
inline constexpr std::array<UI::CommandId, 12> kFunctionKeyButtons{32796, 32783, 32794, 32795, 32786, 32787,
                                                                   32788, 32789, 32790, 32791, 32792, 32793};

}  // namespace ORV
