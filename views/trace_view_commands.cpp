// The trace view's commands, axis operations, navigation, marker moves,
// graph events and context menu.
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/base/time_text.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "core/storage/relative_time.h"
#include "custom_traces/custom_trace_context.h"
#include "graph_control/graph_interface.h"
#include "views/trace_view.h"

namespace ORV::Views {

namespace Dispid = Graph::Dispid;

namespace {

// Floor for ShiftY's downward moves: a step that would take yMin_ below it is refused. For
// example, with yMin_ at -995 and a step of 10, yMin_ would become -1005, so the range stays as it
// is.
constexpr double kLowestShift = -1000.0;
constexpr std::uint32_t kEnableAutoRangeText = 247;
constexpr std::uint32_t kShowFrameText = 253;
constexpr std::uint32_t kZoneTextBase = 142;  // "Zone 1" .. "Zone 4"

// Rounds v to float precision and widens it back to double, so the Y maximum ZoomY stores and the
// X maximum ZoomX stores hold float-precision values.
double Single(double v) { return static_cast<double>(static_cast<float>(v)); }

// What the kind menu needs for a kind to be chosen.
enum class KindNeeds {
  kNothing,
  kATraceShown,        // None clears the trace shown
  kPressureInterface,  // the pressure interface's values
  kFlowMeter,
  kTemperatureSource,  // the microscope on an incubation chamber, else the pressure interface
  kNotOffered,         // stored but never plotted
};

// A kind's entry in the view's kind menu: its command (0 when it is not
// offered) and what it needs.
struct KindMenuRow {
  int command;
  KindNeeds needs;
};

// One row a kind, in kind order. The commands kCmdFirstTraceKind + kind end
// at kCmdLastTraceKind, where the cameras' begin: a kind after Puller names
// a command of its own from trace_view.h.
constexpr auto kKindMenu = TraceKindTable<KindMenuRow>({
    {kCmdFirstTraceKind + kTraceNone, KindNeeds::kATraceShown},
    {kCmdFirstTraceKind + kTraceLeftWallThickness, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceRightWallThickness, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceAverageWallThickness, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceVesselDiameter, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceLumenDiameter, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceVesselArea, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceLumenArea, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceCrossSectionalArea, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceMediaLumenRatio, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceShearStress, KindNeeds::kNothing},
    {kCmdFirstTraceKind + kTraceInlet, KindNeeds::kPressureInterface},
    {kCmdFirstTraceKind + kTraceOutlet, KindNeeds::kPressureInterface},
    {kCmdFirstTraceKind + kTraceMeanPressure, KindNeeds::kPressureInterface},
    {kCmdFirstTraceKind + kTraceFlow, KindNeeds::kFlowMeter},
    {kCmdFirstTraceKind + kTraceVascularResistance, KindNeeds::kPressureInterface},
    {kCmdFirstTraceKind + kTraceTemperature, KindNeeds::kTemperatureSource},
    {kCmdFirstTraceKind + kTraceForce, KindNeeds::kPressureInterface},
    {kCmdFirstTraceKind + kTracePH, KindNeeds::kPressureInterface},
    {kCmdFirstTraceKind + kTracePulse, KindNeeds::kPressureInterface},
    {0, KindNeeds::kNotOffered},  // Puller
});

// Every offered kind has a command of its own that no other command of the
// view uses.
constexpr bool KindCommandsAreTheirOwn() {
  // Commands that OnCommand already routes elsewhere. A kind command in any of these would be
  // taken by the other branch or would take that branch's command.
  const auto taken = [](int c) {
    return c == kCmdTraceSettings || c == kCmdAutoRangeNow || c == kCmdShowVideoFrame ||
           (c >= kCmdFirstCamera && c <= kCmdLastCamera) || (c >= kCmdFirstCustomTrace && c <= kCmdLastCustomTrace) ||
           (c >= kCmdFirstZone && c <= kCmdLastZone) || (c >= kCmdFirstZoneButton && c <= kCmdLastZoneButton);
  };
  for (std::size_t i = 0; i < kKindMenu.size(); ++i) {
    const KindMenuRow& row = kKindMenu[i];
    // A row has command 0 exactly when it is kNotOffered. An offered row's command must also lie
    // outside every range that taken lists.
    if ((row.command == 0) != (row.needs == KindNeeds::kNotOffered) || (row.command != 0 && taken(row.command)))
      return false;
    // Compares the row only with earlier rows, so each pair is checked once. Rows with command 0
    // are exempt, because several could be not offered.
    for (std::size_t j = 0; j < i; ++j)
      if (row.command != 0 && kKindMenu[j].command == row.command) return false;
  }
  return true;
}
static_assert(KindCommandsAreTheirOwn(), "each trace kind in the kind menu needs a command no other command uses");

// The kind a command of the kind menu shows; nothing for other commands.
std::optional<int> KindOfCommand(int command) {
  // Without this check, 0 would match the not-offered Puller row and select that kind.
  if (command == 0) return std::nullopt;
  for (std::size_t kind = 0; kind < kKindMenu.size(); ++kind)
    if (kKindMenu[kind].command == command) return static_cast<int>(kind);
  return std::nullopt;
}

}  // namespace

// ---- commands ----

bool CPelmoraView::OnCommand(int command) {
  // The static_assert above keeps kind commands out of the camera, custom trace and zone ranges,
  // so the order of these tests cannot send a command to the wrong handler.
  if (command == kCmdAutoRangeNow) {
    OnAutoRangeNow();
  } else if (command == kCmdShowVideoFrame) {
    OnShowVideoFrame();
  } else if (const auto kind = KindOfCommand(command)) {
    OnShowTraceKind(*kind);
  } else if (command >= kCmdFirstCamera && command <= kCmdLastCamera) {
    // Cameras are 0-based: kCmdFirstCamera selects camera 0.
    OnSelectCamera(command - kCmdFirstCamera);
  } else if (command >= kCmdFirstCustomTrace && command <= kCmdLastCustomTrace) {
    OnShowCustomTrace(command);
  } else if (command >= kCmdFirstZone && command <= kCmdLastZone) {
    // Zones are 1-based: kCmdFirstZone selects zone 1. The zone menu commands and the zone button
    // commands reach the same zones.
    OnSelectZone(command - kCmdFirstZone + 1);
  } else if (command >= kCmdFirstZoneButton && command <= kCmdLastZoneButton) {
    OnSelectZone(command - kCmdFirstZoneButton + 1);
  } else {
    return false;
  }
  return true;
}

void CPelmoraView::OnShowTraceKind(int kind) { ShowTrace(kind); }

void CPelmoraView::OnShowCustomTrace(int command) {
  // The n-th custom trace the menu lists: those the experiment offers.
  const auto custom = experiment_.OfferedCustomTraces();
  const auto n = static_cast<std::size_t>(command - kCmdFirstCustomTrace);
  // A command past the end of the currently offered list does nothing.
  if (n < custom.size()) ShowTrace(custom[n].first);
}

void CPelmoraView::OnSelectCamera(int camera) {
  // Guards the index into selectedZone_ below.
  if (camera < 0 || camera >= static_cast<int>(kMaxCameras)) return;
  currentCamera_ = camera;
  // -1 stands for no zone chosen on this camera.
  selectedZone_[camera] = -1;
  // The trace stays; the set-up selects zone 1 of a camera with zones again.
  doc_.SetTraceSource(code_, custom_);
  ConfigureGraphForTrace(code_);
}

void CPelmoraView::OnSelectZone(int zone) {
  SetSelectedZone(currentCamera_, zone);
  ConfigureGraphForTrace(code_);
}

void CPelmoraView::OnAutoRangeNow() {
  // Settings are applied first only when auto range is off; the next line then requests a one-off
  // auto range for the reconfigured graph.
  if (!useAutoRange_) ApplyTraceSettings();
  autoRangeNow_ = true;
  ConfigureGraphForTrace(code_);
}

void CPelmoraView::TraceSettingsAccepted() {
  // Settings stored for another trace make it the window's (its title names
  // it): the window shows that trace, a custom one's script included.
  const std::int32_t code = doc_.TraceCode();
  if (code != code_ && code != kTraceNone)
    ShowTrace(code);
  else
    SetupGraphForTrace(code);
  if (!graph_) return;
  graph_.Put(Dispid::UseAutoRange, useAutoRange_);
  // The trace's stored Y limits are passed along with autoRangeNow_ converted to an int32 flag.
  graph_.Invoke<bool>(Dispid::SetRange, -1.0, -1.0, yMin_, yMax_, std::int32_t{autoRangeNow_});
}

void CPelmoraView::OnShowVideoFrame() {
  if (!graph_ || !frame_) return;
  // Asks the graph for the time at position 0 and shows the current camera's video at that time.
  frame_->ShowVideoAt(currentCamera_, graph_.Invoke<double>(Dispid::GetTimeAtPos, std::int32_t{0}));
}

// ---- axes ----

void CPelmoraView::ZoomY(int direction) {
  if (!graph_) return;
  // While the graph is ranging on its own, yMin_ and yMax_ may not match what is shown. They are
  // read back first so the zoom starts from the visible range, and from then on the range is
  // manual.
  if (autoRangeNow_) graph_.Invoke(Dispid::GetRangesMinAndMax, &yMin_, &yMax_);
  autoRangeNow_ = false;
  // Only the top moves; yMin_ stays fixed. For example, zooming in from 0..100 gives a new top of
  // 90.
  double newMax = Single(direction > 0 ? yMax_ * 1.100000023841858 : yMax_ * 0.9);
  // A top that would fall to or below the bottom keeps the old top instead.
  if (yMin_ >= newMax) newMax = Single(yMax_);
  // yMax_ is stored only if the graph accepts the range.
  if (graph_.Invoke<bool>(Dispid::SetRange, -1.0, -1.0, yMin_, newMax, std::int32_t{0})) yMax_ = newMax;
}

void CPelmoraView::ShiftY(int direction) {
  if (!graph_) return;
  if (autoRangeNow_) graph_.Invoke(Dispid::GetRangesMinAndMax, &yMin_, &yMax_);
  autoRangeNow_ = false;
  // Each shift moves the range by a tenth of its span. For example, 0..100 moved up becomes
  // 10..110.
  const double step = (yMax_ - yMin_) * 0.1;
  if (direction < 0) {
    if (yMin_ - step >= kLowestShift) {
      yMin_ -= step;
      yMax_ -= step;
    }
  } else if (direction > 0) {
    yMin_ += step;
    yMax_ += step;
  }
  // An empty span is widened so the graph never gets equal limits. For example, 5..5 becomes
  // 5..5.5. Direction 0 moves nothing but still reapplies the range.
  if (yMin_ == yMax_) yMax_ += 0.5;
  graph_.Invoke<bool>(Dispid::SetRange, -1.0, -1.0, yMin_, yMax_, std::int32_t{0});
}

void CPelmoraView::ZoomX(bool out) {
  if (!graph_) return;
  // Only the right edge moves. For example, with xMin_ 0 and xMax_ 60, zooming out gives 75 and
  // zooming in gives 48.
  xMax_ = Single(xMax_ * (out ? 1.25 : 0.8));
  ApplyRange();
  // After the new X range, an auto-ranging graph may have changed its Y limits, so they are read
  // back.
  if (autoRangeNow_) graph_.Invoke(Dispid::GetRangesMinAndMax, &yMin_, &yMax_);
  // The window length is sent in milliseconds: 0..75 s is sent as 75000.
  if (frame_) frame_->PostToMainWindow(WM_TRACE_WINDOW_LENGTH, 0, static_cast<OS::LPARAM>((xMax_ - xMin_) * 1000.0));
}

void CPelmoraView::SetVisibleRange(double start, double end) {
  // A range no graph can show (a file's damaged window entry) leaves the
  // view's own.
  if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return;
  xMin_ = start;
  xMax_ = end;
  ApplyRange();
}

void CPelmoraView::ShowNewestWindow() {
  // Moves the window so it ends at the current time, then pushes the new range to the graph.
  AdvanceWindow(currentTime_);
  ApplyRange();
}

void CPelmoraView::SelectRange(double start, double stop) {
  if (graph_) graph_.Invoke(Dispid::SelectTrace, start, stop);
}

// ---- wheel, keys and navigation ----

void CPelmoraView::OnMouseWheel(WheelKeys keys, int delta) {
  // Modifiers are tested in this order: Shift pages the window, Control zooms Y, Alt zooms X, and
  // no modifier shifts Y. Wheel up zooms out in X.
  if (keys.shift) {
    if (delta != 0 && frame_)
      frame_->PostToMainWindow(WM_TRACE_NAVIGATE, 0, delta > 0 ? windowLength_ : -windowLength_);
  } else if (keys.control) {
    if (delta != 0) ZoomY(delta > 0 ? 1 : -1);
  } else if (keys.alt) {
    if (delta != 0) ZoomX(delta > 0);
  } else {
    // A zero delta still calls ShiftY(0), which reapplies the current Y range.
    ShiftY(delta > 0 ? 1 : delta < 0 ? -1 : 0);
  }
}

void CPelmoraView::OnNavigationKey(NavigationKey key) {
  struct Code {
    OS::WPARAM code;
    OS::LPARAM n;
  };
  // Each pair is a navigation code and a count for OnNavigate. The table is indexed by the key's
  // underlying value, so its order must follow NavigationKey's.
  static constexpr Code kCodes[] = {{2, 0}, {1, 0}, {0, -1}, {3, 0}, {0, 1}, {4, 0}};
  const Code c = kCodes[static_cast<int>(key)];
  // The message is posted to this view rather than handled directly. It comes back through
  // HandleFrameMessage to OnNavigate.
  if (self_) self_->PostMessage(WM_TRACE_NAVIGATE, c.code, c.n);
}

void CPelmoraView::OnNavigate(OS::WPARAM code, OS::LPARAM n) {
  switch (code) {
    case 0:
    case 1:
    case 2:
      // Codes 0 to 2 go on to the main window, with the count scaled to whole windows. For
      // example, a count of -1 becomes -windowLength_.
      if (frame_) frame_->PostToMainWindow(WM_TRACE_NAVIGATE, code, static_cast<OS::LPARAM>(windowLength_) * n);
      break;
    case 3:
      ShiftY(1);
      break;
    case 4:
      ShiftY(-1);
      break;
    case 10:
      // Here n is the zoom direction, as ZoomY takes it.
      ZoomY(static_cast<int>(n));
      break;
    case 11:
      // Any count of 1 or more zooms out; anything else zooms in.
      ZoomX(n >= 1);
      break;
    default:
      break;
  }
}

bool CPelmoraView::HandleFrameMessage(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM lParam) {
  if (message == WM_TRACE_NAVIGATE) {
    OnNavigate(wParam, lParam);
    return true;
  }
  if (message == WM_TRACE_MOVE_MARKER) {
    OnMoveMarker(wParam, lParam);
    return true;
  }
  return false;
}

// ---- markers ----

bool CPelmoraView::OnMoveMarker(OS::WPARAM annotation, OS::LPARAM ms) {
  // The graph names the annotation it moved; the view's map says whose
  // marker it shows (markers of other cameras have no annotation here).
  const std::uint32_t* id = nullptr;
  // The loop does not stop at a match, so if two markers share an annotation index, the last one
  // in the map wins.
  for (const auto& [markerId, index] : annotations_)
    if (static_cast<OS::WPARAM>(index) == annotation) id = &markerId;
  if (!id) return false;
  const std::uint32_t markerId = *id;
  // The action sheet is opened before the move so the change is shown there.
  if (frame_) frame_->EnsureActionSheetOpen();
  // The whole marker moves: its copy on every camera and its action.
  const auto time = static_cast<std::uint32_t>(static_cast<std::int64_t>(startTime_) + ms);
  // The result reports whether the experiment moved the marker. False also covers an annotation
  // that no marker of this view owns.
  return experiment_.MoveMarker(markerId, time);
}

// ---- graph events ----

void CPelmoraView::OnGraphCursorPosition(double x, double y) {
  // With code 0 no trace is shown, and no readout is given.
  if (code_ == 0 || !frame_) return;
  // x is rounded to whole seconds, and anything that rounds below zero shows as 0. For example,
  // 12.6 gives 13, and -0.7 gives 0.
  const double whole = std::max(0.0, std::floor(x + 0.5));
  char value[64];
  // The value is shown with one decimal, so 3.14 shows as 3.1.
  std::snprintf(value, sizeof value, "%.1f", y);
  std::string readout = "(";
  readout += FormatTimeSeconds(static_cast<std::uint32_t>(whole));
  readout += " , ";
  readout += value;
  readout += ")";
  frame_->SetCursorReadout(readout);
}

void CPelmoraView::OnGraphSelectTrace(double start, double stop) {
  if (frame_) frame_->SelectTraceRange(start, stop);
}

void CPelmoraView::OnGraphDoubleClick(double time) {
  if (code_ != 0 && frame_) frame_->EnterMarker(time);
}

bool CPelmoraView::AskMarkerAtClockTime() {
  // Only a live experiment can take a marker at the clock time, and only with a trace shown.
  if (code_ == 0 || !frame_ || experiment_.mode.load() != kModeLive) return false;
  // Elapsed milliseconds since the trace start, in unsigned arithmetic.
  const std::uint32_t ms = experiment_.ExperimentClock().Now() - startTime_;
  // Half a millisecond on: the marker's time is the whole milliseconds of
  // the seconds given.
  frame_->EnterMarker((ms + 0.5) / 1000.0);
  return true;
}

void CPelmoraView::OnGraphEvent(Com::DISPID id, std::span<const Com::Variant> args) {
  // Reads argument i as a double. A missing argument, or one that cannot be converted, reads as 0.
  const auto number = [&](std::size_t i) {
    Com::Variant v;
    return i < args.size() && Com::Succeeded(args[i].ChangeType(Com::VT_R8, v)) ? v.Get<double>() : 0.0;
  };
  switch (id) {
    case Graph::EventId::CursorPosition:
      OnGraphCursorPosition(number(0), number(1));
      break;
    case Graph::EventId::OnSelectTrace:
      OnGraphSelectTrace(number(0), number(1));
      break;
    case Graph::EventId::LButtonDBLClick:
      OnGraphDoubleClick(number(0));
      break;
    default:
      break;
  }
}

// ---- context menu ----

std::vector<MenuItem> CPelmoraView::ContextMenu(double clickTime) const {
  std::vector<MenuItem> menu;
  const auto separator = [&] { menu.push_back(MenuItem{}); };
  // The auto-range entry appears only while a trace is shown.
  if (code_ != 0) {
    menu.push_back({texts_(kEnableAutoRangeText), kCmdAutoRangeNow});
    separator();
  }
  std::string frameText = texts_(kShowFrameText);
  // The first "%s" in the loaded text is replaced by the click time; text without one is used
  // unchanged.
  if (const auto at = frameText.find("%s"); at != std::string::npos)
    frameText.replace(at, 2, FormatTimeSecondsFraction(clickTime));
  menu.push_back({frameText, kCmdShowVideoFrame});
  separator();

  const int camera = currentCamera_;
  // The camera list appears only when there is more than one camera. A file uses its stored camera
  // names, a live experiment its labels.
  if (cameraCount_ > 1) {
    const std::uint32_t mode = experiment_.mode;
    const auto labels = experiment_.Read(
        [&](const ExperimentContents& c) { return mode == kModeFile ? c.fileCameraNames : c.cameraLabels; });
    // Stops at whichever is shorter, cameraCount_ or the label list, so a short list cannot be
    // overrun. The current camera is checked.
    for (int i = 0; i < cameraCount_ && i < static_cast<int>(labels.size()); ++i)
      menu.push_back({labels[static_cast<std::size_t>(i)], kCmdFirstCamera + i, i == camera});
    separator();
  }
  if (code_ != 0 && IsCameraTrace(code_) && camera >= 0 && camera < static_cast<int>(kMaxCameras)) {
    // At most four zones are listed, one for each "Zone" text from kZoneTextBase on.
    const int zones = std::min(zoneCount_[camera], 4);
    for (int z = 1; z <= zones; ++z)
      menu.push_back({texts_(kZoneTextBase + static_cast<std::uint32_t>(z - 1)), kCmdFirstZone + z - 1,
                      z == selectedZone_[camera].load()});
    // The separator appears only if at least one zone was listed.
    if (zones > 0) separator();
  }

  // Kinds of an instrument that is not there cannot be chosen.
  const auto available = [&](KindNeeds needs) {
    switch (needs) {
      case KindNeeds::kATraceShown:
        return code_ != 0;
      case KindNeeds::kPressureInterface:
        return devices_.pressureInterface;
      case KindNeeds::kFlowMeter:
        return devices_.flowMeter;
      case KindNeeds::kTemperatureSource:
        // In an incubation chamber, temperature comes from the microscope; otherwise it comes from
        // the pressure interface.
        return devices_.productType == kIncubationChamber ? devices_.microscope : devices_.pressureInterface;
      case KindNeeds::kNothing:
      // These fall through to true: a kind that needs nothing is always available. A not-offered
      // kind never reaches this lambda, because the loop skips it.
      case KindNeeds::kNotOffered:
        break;
    }
    return true;
  };
  for (int kind = 0; kind < kTraceKindCount; ++kind)
    if (const KindMenuRow& row = kKindMenu[static_cast<std::size_t>(kind)]; row.needs != KindNeeds::kNotOffered)
      menu.push_back({TraceKindDisplayName(texts_, kind), row.command, kind == code_, available(row.needs)});
  const auto custom = experiment_.OfferedCustomTraces();
  if (!custom.empty()) separator();
  for (std::size_t n = 0; n < custom.size(); ++n) {
    const int command = kCmdFirstCustomTrace + static_cast<int>(n);
    // Custom traces beyond the command range get no entry, matching OnShowCustomTrace, which maps
    // commands back by the same index.
    if (command > kCmdLastCustomTrace) break;
    menu.push_back({custom[n].second, command, ShowsCustomTrace(custom[n].first)});
  }
  return menu;
}

}  // namespace ORV::Views
