/*
 * Ribbon commands of the main frame, held as one static table of rows. Each row pairs a command id
 * with an update rule, which is a pure function of a FrameCommandState, and an action run on
 * MainFrameCommands. Register puts every row on a CommandRouter. Each update there builds a fresh
 * State(): the host's snapshot with the configuration switches filled in. Actions change
 * Configuration fields and reach the camera windows, dialogs, views and document only through
 * FrameCommandHost. FrameCommandUpdate and FrameCommandIds let the table be read without a frame.
 */
#include "shell/frame/main_frame_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "analysis_control/analysis_interface.h"
#include "core/base/configuration.h"
#include "core/base/time_text.h"
#include "core/experiment/experiment_data.h"
#include "core/settings/settings_archive.h"
#include "platform/os/user_file.h"
#include "platform/ui/file_problem_text.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/string_table.h"

namespace ORV {
namespace {

using namespace FrameCommand;
using UI::CommandId;
using UI::CommandState;

// Per-camera loops and Current never go past four windows, even when the record or the host has
// more.
constexpr int kMaxCameraWindows = 4;
// Filters are description and pattern pairs split by bars and ended by a double bar, as handed to
// AskOpenFile and AskSaveFile.
constexpr const char* kVideoFilter = "AVI Files (*.avi)|*.avi|All Files (*.*)|*.*||";
constexpr const char* kSettingsFilter = "ORV Settings (*.orvsettings)|*.orvsettings|All Files (*.*)|*.*||";
constexpr const char* kExperimentFilter = "Tarvix Files (*.tvx)|*.tvx|All Files (*.*)|*.*||";
// ClearVideoPanes empties all of these panes whatever the record's camera count.
constexpr int kVideoPanes = 4;
// The Auto Range button's images in the ribbon's image list (ribbon.xml):
// the main view's range follows its data, or not.
constexpr int kAutoRangeOnImage = 38;
constexpr int kAutoRangeOffImage = 39;

// Text and image stay unset, so the router's update handler leaves the element's text and image
// alone.
CommandState Enabled(bool on, bool checked = false) {
  CommandState state;
  state.enabled = on;
  state.checked = checked;
  return state;
}

CommandState AlwaysEnabled(const FrameCommandState&) { return Enabled(true); }

// Disabled during collection and enabled with no detected cameras. Otherwise it is enabled only
// when no detected camera captures and no idle one plays a file. For example, two cameras with one
// capturing give false.
bool QualityEnabled(const FrameCommandState& s) {
  if (s.collecting) return false;
  if (s.detectedCameras == 0) return true;
  return !s.anyCapturing && !s.anyIdlePlaysFile;
}

// Only the first "%s" is replaced, with the argument as given; a pattern without one comes back
// unchanged. For example, "Go to %s" with "00:01:15" gives "Go to 00:01:15".
std::string FormatString(std::uint32_t id, const std::string& argument) {
  std::string pattern = UI::LoadString(id);
  const auto at = pattern.find("%s");
  if (at != std::string::npos) pattern.replace(at, 2, argument);
  return pattern;
}

}  // namespace

const std::vector<MainFrameCommands::Row>& MainFrameCommands::Table() {
  using S = const FrameCommandState&;
  using C = MainFrameCommands;
  // Built once, on the first call. The vector is never changed afterwards, so the row addresses
  // that Register and Find hand out stay valid for the program's life.
  static const std::vector<Row> rows = [] {
    std::vector<Row> table{
        {kAutoThreshold, [](S s) { return Enabled(true, s.autoThreshold); }, [](C& c) { c.ToggleAutoThreshold(); }},
        {kInvertImage, [](S s) { return Enabled(true, s.invertImage); }, [](C& c) { c.ToggleInvert(); }},
        {kIgnoreLumen, [](S s) { return Enabled(true, s.ignoreLumen); }, [](C& c) { c.ToggleIgnoreLumen(); }},
        {kZoneBorderColor, AlwaysEnabled, [](C& c) { c.ZoneButton(ZoneEdge::Border); }},
        {kZoneOuterColor, AlwaysEnabled, [](C& c) { c.ZoneButton(ZoneEdge::Outer); }},
        {kZoneInnerColor, AlwaysEnabled, [](C& c) { c.ZoneButton(ZoneEdge::Inner); }},
        {kZoneBorderWheel, AlwaysEnabled, [](C& c) { c.ZoneWheel(ZoneEdge::Border); }},
        {kZoneOuterWheel, AlwaysEnabled, [](C& c) { c.ZoneWheel(ZoneEdge::Outer); }},
        {kZoneInnerWheel, AlwaysEnabled, [](C& c) { c.ZoneWheel(ZoneEdge::Inner); }},
        {kZoneBorderDefault, AlwaysEnabled, [](C& c) { c.ZoneDefault(ZoneEdge::Border); }},
        {kZoneOuterDefault, AlwaysEnabled, [](C& c) { c.ZoneDefault(ZoneEdge::Outer); }},
        {kZoneInnerDefault, AlwaysEnabled, [](C& c) { c.ZoneDefault(ZoneEdge::Inner); }},
        {kPlayVideo, [](S s) { return Enabled(!s.recordFromFile); }, [](C& c) { c.PlayVideo(); }},
        {kCameraCombo, [](S s) { return Enabled(s.detectedCameras > 1); }, [](C& c) { c.SelectCamera(); }},
        {kVideoPause, [](S s) { return Enabled(s.currentPlaysFile && !s.currentPaused); },
         [](C& c) {
           // Nothing happens when the pane's current camera is out of range or its window has no
           // control.
           if (auto* camera = c.Current()) camera->PauseCapture();
         }},
        {kVideoResume, [](S s) { return Enabled(s.currentPlaysFile && s.currentPaused); },
         [](C& c) {
           if (auto* camera = c.Current()) camera->ResumeCapture();
         }},
        {kVideoBackward, [](S s) { return Enabled(s.currentSeekable); },
         [](C& c) {
           if (auto* camera = c.Current()) {
             camera->VideoBackward();
             // After the jump, StepRefresh advances one frame, but only while the video is paused.
             c.StepRefresh();
           }
         }},
        {kVideoForward, [](S s) { return Enabled(s.currentSeekable); },
         [](C& c) {
           if (auto* camera = c.Current()) {
             camera->VideoForward();
             c.StepRefresh();
           }
         }},
        {kVideoStep, [](S s) { return Enabled(s.currentPlaysFile && s.currentPaused); }, [](C& c) { c.StepRefresh(); }},
        {kVideoGoto, [](S s) { return Enabled(s.currentPlaysFile); }, [](C& c) { c.GotoTime(); }},
        {kRecordVideo,
         [](S s) { return Enabled(s.detectedCameras > 0 && !s.camera0PlaysFile && !s.collecting, s.recordVideo); },
         [](C& c) { c.ToggleRecordVideo(); }},
        {kRecordQuality, [](S s) { return Enabled(QualityEnabled(s)); }, [](C& c) { c.SetQuality(); }},
        {kLiveTrace, [](S s) { return Enabled(s.views > 0); },
         [](C& c) { c.host_.SetLiveTrace(!c.host_.Snapshot().liveTrace); }},
        {kSelectAllTraces, [](S s) { return Enabled(true, s.selectAllTraces); },
         [](C& c) {
           // The switch is flipped first and then pushed to the views, so views and configuration
           // agree.
           c.config_.SelectAllTraces = !c.config_.SelectAllTraces;
           c.host_.SetViewsSelectAll(c.config_.SelectAllTraces);
         }},
        // The summary chosen is the one the next start offers first.
        {kTraceExportCombo, AlwaysEnabled,
         [](C& c) {
           // A negative selection (none) leaves the stored export type unchanged.
           if (const int selection = c.host_.TraceExportSelection(); selection >= 0)
             c.config_.LastUsedAnalysisExportType = selection;
         }},
        {kDataExport, [](S s) { return Enabled(s.selectionStop > 0.0 && s.views > 0); },
         [](C& c) { c.host_.ExportToDataSheet(c.host_.TraceExportSelection()); }},
        {kShowDataSheet, [](S s) { return Enabled(!s.dataSheetOpen); },
         [](C& c) {
           c.host_.ShowDataSheet();
           // The configuration remembers the sheet as shown once the host has shown it.
           c.config_.DataViewShown = true;
         }},
        {kShowActionSheet, [](S s) { return Enabled(!s.actionSheetOpen); },
         [](C& c) {
           c.host_.ShowActionSheet();
           c.config_.ActionViewShown = true;
         }},
        {kAdvancedExport, [](S s) { return Enabled(s.recordHoldsData); }, [](C& c) { c.host_.RunAdvancedExport(); }},
        {kCopyClipboard, [](S s) { return Enabled(s.views > 0 && s.activeIsTraceView); },
         [](C& c) { c.host_.CopyActiveViewToClipboard(); }},
        {kCustomScripts, AlwaysEnabled, [](C& c) { c.host_.RunCustomTraceDialog(); }},
        {kSyncData, [](S s) { return Enabled(!s.reviewShown && s.masterSampleDevice == 0, s.synchronise); },
         [](C& c) { c.ToggleSync(); }},
        {kLoadSettings, AlwaysEnabled, [](C& c) { c.ImportSettings(); }},
        {kSaveSettings, AlwaysEnabled, [](C& c) { c.ExportSettings(); }},
        {kFileOpen, [](S s) { return Enabled(!s.collecting); }, [](C& c) { c.OpenExperiment(); }},
        {kFileClose, [](S s) { return Enabled(s.reviewShown); }, [](C& c) { c.host_.CloseDocument(); }},
        {kFileSave, [](S s) { return Enabled(s.recordVersionsEqual && s.recordModified && !s.camera0Recording); },
         [](C& c) { c.host_.SaveExperiment(false); }},
        {kFileSaveAs, [](S s) { return Enabled((s.recordModified || s.recordHoldsData) && !s.camera0Recording); },
         [](C& c) { c.host_.SaveExperiment(true); }},
        {kAutoRange,
         [](S s) {
           // Without a main view the button is disabled and unchecked, with its text and image
           // left as they are.
           CommandState state = Enabled(s.hasMainView);
           if (s.hasMainView) {
             // The button is on only when auto range is both enabled and active; enabled but
             // inactive shows the off image and the disabled text.
             const bool on = s.mainAutoRangeEnabled && s.mainAutoRangeActive;
             state.checked = on;
             state.text = UI::LoadString(on ? UI::kEnabledString : UI::kDisabledString);
             state.image = on ? kAutoRangeOnImage : kAutoRangeOffImage;
           }
           return state;
         },
         [](C& c) { c.AutoRange(); }},
        // The style button is hidden and does nothing.
        {kSetStyle, AlwaysEnabled, [](C&) {}},
    };
    // Recent-file row i gets id kRecentFileFirst + i and captures i by value. It is enabled only
    // outside collection and when the list has more than i entries. With 3 recent files, rows 0 to
    // 2 are enabled and rows 3 to 5 are not.
    for (int i = 0; i < kRecentFileCount; ++i) {
      table.push_back({kRecentFileFirst + static_cast<CommandId>(i),
                       [i](S s) { return Enabled(!s.collecting && i < s.recentFiles); },
                       [i](C& c) { c.OpenRecentFile(i); }});
    }
    return table;
  }();
  return rows;
}

const MainFrameCommands::Row* MainFrameCommands::Find(CommandId id) {
  const std::vector<Row>& rows = Table();
  // A linear search that returns the first row with the id.
  const auto row = std::find_if(rows.begin(), rows.end(), [id](const Row& r) { return r.id == id; });
  return row == rows.end() ? nullptr : &*row;
}

const std::vector<CommandId>& FrameCommandIds() {
  // The ids are in table order and are collected once from the table.
  static const std::vector<CommandId> ids = [] {
    std::vector<CommandId> list;
    for (const MainFrameCommands::Row& row : MainFrameCommands::Table()) list.push_back(row.id);
    return list;
  }();
  return ids;
}

std::optional<CommandState> FrameCommandUpdate(CommandId id, const FrameCommandState& s) {
  const MainFrameCommands::Row* row = MainFrameCommands::Find(id);
  // An id the table does not own gives no state, so the caller can leave it to other handlers.
  if (row == nullptr) return std::nullopt;
  return row->update(s);
}

MainFrameCommands::MainFrameCommands(Configuration& configuration, FrameCommandHost& host)
    : config_(configuration), host_(host) {}

FrameCommandState MainFrameCommands::State() {
  // The host supplies the facts. The configuration switches then overwrite the snapshot's values,
  // except recordVideo, which comes from the host's flag.
  FrameCommandState s = host_.Snapshot();
  s.autoThreshold = config_.AutoThreshold;
  s.invertImage = config_.InvertImage;
  s.ignoreLumen = config_.IgnoreLumen;
  s.selectAllTraces = config_.SelectAllTraces;
  s.recordVideo = host_.RecordVideoEnabled();
  s.synchronise = config_.SynchroniseDataCollection;
  return s;
}

void MainFrameCommands::Register(UI::CommandRouter& router) {
  for (const Row& row : Table()) {
    // The handlers capture `this` and a reference to the static row, so this object must outlive
    // the router's handlers.
    router.OnCommand(row.id, [this, &row] { row.run(*this); });
    router.OnUpdate(row.id, [this, &row](UI::CmdUI& ui) {
      // Each update takes a new snapshot, so the state always reflects the moment of the update.
      const CommandState state = row.update(State());
      ui.Enable(state.enabled);
      ui.SetCheck(state.checked);
      // Only the Auto Range rule sets text or image; other elements keep theirs.
      if (state.text) ui.SetText(*state.text);
      if (state.image) ui.SetImage(*state.image);
    });
  }
}

// No update rule is checked, so a command the ribbon shows disabled still runs here.
bool MainFrameCommands::Run(CommandId id) {
  const Row* row = Find(id);
  if (row == nullptr) return false;
  row->run(*this);
  return true;
}

std::vector<std::pair<int, CommandCamera*>> MainFrameCommands::RecordCameras() {
  const std::vector<CommandCamera*> windows = host_.CameraWindows();
  // For example, 6 record cameras and 3 created windows give 3; the index stays paired with each
  // window so callers can address the matching pane.
  const int count = std::min({host_.RecordCameraCount(), kMaxCameraWindows, static_cast<int>(windows.size())});
  std::vector<std::pair<int, CommandCamera*>> cameras;
  for (int i = 0; i < count; ++i) {
    CommandCamera* window = windows[static_cast<std::size_t>(i)];
    // Null or controlless windows are skipped, so the indices can have gaps such as 0 and 2.
    if (window != nullptr && window->HasControl()) cameras.emplace_back(i, window);
  }
  return cameras;
}

CommandCamera* MainFrameCommands::Current() {
  const int index = host_.CurrentCamera();
  // The index must lie in 0..3 and within the host's window list, and the window needs a control;
  // otherwise there is no current camera.
  if (index < 0 || index >= kMaxCameraWindows) return nullptr;
  const std::vector<CommandCamera*> windows = host_.CameraWindows();
  if (index >= static_cast<int>(windows.size())) return nullptr;
  CommandCamera* window = windows[static_cast<std::size_t>(index)];
  return window != nullptr && window->HasControl() ? window : nullptr;
}

void MainFrameCommands::StepRefresh() {
  // A playing video is left alone; only a paused one is moved by one frame.
  if (auto* c = Current(); c != nullptr && c->IsVideoPause()) c->SeekFramesFromCurrentPosition(1);
}

void MainFrameCommands::ToggleAutoThreshold() {
  // The new value is worked out from the configuration, applied to the cameras, and stored last.
  const bool on = !config_.AutoThreshold;
  const auto cameras = RecordCameras();
  for (const auto& [index, camera] : cameras) camera->SetAutoThreshold(on);
  // With no record cameras, RecordCameras is empty, so window 0 playing a file gets the switch
  // directly.
  if (host_.RecordCameraCount() == 0 && host_.Snapshot().camera0PlaysFile) {
    const auto windows = host_.CameraWindows();
    if (!windows.empty() && windows[0] != nullptr && windows[0]->HasControl()) windows[0]->SetAutoThreshold(on);
  }
  config_.AutoThreshold = on;
}

void MainFrameCommands::ToggleInvert() {
  // The configuration is flipped first because the loop reads the new value from it.
  config_.InvertImage = !config_.InvertImage;
  for (const auto& [index, camera] : RecordCameras()) camera->InvertThreshold(config_.InvertImage);
}

void MainFrameCommands::ToggleIgnoreLumen() {
  config_.IgnoreLumen = !config_.IgnoreLumen;
  for (const auto& [index, camera] : RecordCameras()) camera->IgnoreLumen(config_.IgnoreLumen);
}

// Returns a reference into the configuration, so callers assign the colour in place.
std::uint32_t& MainFrameCommands::ZoneColor(ZoneEdge edge) {
  switch (edge) {
    case ZoneEdge::Outer:
      return config_.ZoneOuterEdgeColor;
    case ZoneEdge::Inner:
      return config_.ZoneInnerEdgeColor;
    case ZoneEdge::Border:
      break;
  }
  // Reached for Border and for any value outside the enum.
  return config_.ZoneBorderColor;
}

void MainFrameCommands::ApplyZoneColors() {
  for (const auto& [index, camera] : RecordCameras()) {
    camera->ApplyZoneColors();
    // Each camera's video pane is refreshed under the same index as the camera.
    host_.RefreshVideoPaneColors(index);
  }
}

void MainFrameCommands::ZoneButton(ZoneEdge edge) {
  // The colour picked on the ribbon button becomes the configuration's colour before it is
  // applied.
  ZoneColor(edge) = host_.RibbonZoneColor(edge);
  ApplyZoneColors();
}

void MainFrameCommands::ZoneWheel(ZoneEdge edge) {
  // The dialog opens on the current colour; cancelling changes nothing.
  const auto color = host_.AskColor(ZoneColor(edge));
  if (!color) return;
  ZoneColor(edge) = *color;
  host_.ShowRibbonZoneColor(edge, *color);
  ApplyZoneColors();
}

void MainFrameCommands::ZoneDefault(ZoneEdge edge) {
  // The defaults are indexed by the enum's value: Border 0, Outer 1, Inner 2.
  ZoneColor(edge) = config_.DefaultZoneColors[static_cast<std::size_t>(edge)];
  ApplyZoneColors();
  // The ribbon is updated after the cameras, from the restored value.
  host_.ShowRibbonZoneColor(edge, ZoneColor(edge));
}

void MainFrameCommands::PlayVideo() {
  const auto path = host_.AskOpenFile(".avi", kVideoFilter);
  // Cancelling or an empty path does nothing.
  if (!path || path->empty()) return;
  const auto windows = host_.CameraWindows();
  // Files play only in window 0; without it or its control the command silently stops.
  if (windows.empty() || windows[0] == nullptr || !windows[0]->HasControl()) return;
  // A file that cannot be played is refused with its reason, and nothing
  // else happens: the control opens the file and reads its first picture
  // before it stops what the window shows, so the camera, and a collection
  // it records for, go on.
  const auto refuse = [&](const UI::FileReason& reason) {
    host_.ShowError(UI::FileMessageText(UI::kVideoCannotPlayNamedString, *path, reason));
  };
  // The file is checked before the control sees it, and any problem is shown with its reason.
  if (const OS::FileCheck check = OS::CheckUserFile(*path); check.problem != OS::FileProblem::None) {
    refuse(UI::FileReasonOf(check));
    return;
  }
  switch (windows[0]->PlayVideoFile(*path)) {
    case AnalysisView::kVideoFilePlays:
      break;
    case AnalysisView::kVideoFileNotAVideo:
      refuse({UI::kFileReasonNotAVideoString, {}});
      return;
    case AnalysisView::kVideoFileNoPicture:
      refuse({UI::kFileReasonNoPictureString, {}});
      return;
    default:
      refuse(UI::SystemErrorReason(0));
      return;
  }
  // Only a file that plays gets here: video is enabled, window 0 follows the threshold switch,
  // recording is turned off, and the cameras are prepared.
  host_.SetVideoEnabled(true);
  windows[0]->SetAutoThreshold(config_.AutoThreshold);
  // ToggleRecordVideo flips the flag, so calling it only when recording is on turns recording off.
  if (host_.RecordVideoEnabled()) ToggleRecordVideo();
  host_.PrepareCameras();
}

void MainFrameCommands::SelectCamera() {
  const FrameCommandState s = host_.Snapshot();
  int index = 0;
  if (s.detectedCameras > 1) {
    const int selected = host_.CameraComboSelection();
    // An out-of-range selection falls back to camera 0, as does having one camera or none.
    index = selected >= 0 && selected < s.detectedCameras ? selected : 0;
  }
  // When the pane refuses the camera, the combo is set back to the name of the camera it shows.
  if (!host_.AttachCameraWindow(index, host_.CameraComboText())) host_.SelectCameraComboName(host_.CurrentCameraName());
}

void MainFrameCommands::GotoTime() {
  const std::string text = host_.GotoText();
  // An empty box is ignored without a message.
  if (text.empty()) return;
  // A time as typed, or a word on what the box takes ("1,5" is none).
  const NumberReading reading = ReadNumberBox(text, GotoBox());
  if (!reading.Taken()) {
    // Returning before ClearGotoText keeps the refused text in the box.
    host_.ShowError(UI::NumberRefusal("The time to go to", GotoBox(), text));
    return;
  }
  const auto seconds = static_cast<std::int64_t>(reading.value);
  // The index is read here so the marker goes to the camera that Current then seeks.
  const int index = host_.CurrentCamera();
  if (CommandCamera* camera = Current()) {
    // During a collection, a marker naming the target time is added before the seek; 75 seconds
    // fills the string's "%s" with the fraction format of 75.0.
    if (host_.Snapshot().collecting)
      host_.AddMarker(index,
                      FormatString(UI::kGoTimeSVideoString, FormatTimeSecondsFraction(static_cast<double>(seconds))));
    camera->SetCurrentVideoTimeInSeconds(seconds);
    StepRefresh();
  }
  // The box is cleared even when there is no current camera.
  host_.ClearGotoText();
}

void MainFrameCommands::ToggleRecordVideo() {
  // The host's flag decides the new value; the configuration copies it so it is remembered.
  const bool on = !host_.RecordVideoEnabled();
  host_.SetRecordVideoEnabled(on);
  config_.VideoRecordingEnabled = on;
}

void MainFrameCommands::SetQuality() {
  const int selection = host_.QualityComboSelection();
  // Combo positions 0 to 3 map to low, medium, high and same as source; any other selection, such
  // as -1, leaves the factor unchanged.
  const std::array<std::uint16_t, 4> factors{config_.VideoRecordLowFactor, config_.VideoRecordMediumFactor,
                                             config_.VideoRecordHighFactor, config_.VideoRecordSameAsSourceFactor};
  if (selection < 0 || selection >= static_cast<int>(factors.size())) return;
  config_.VideoRecordFactor = factors[static_cast<std::size_t>(selection)];
  for (const auto& [index, camera] : RecordCameras()) camera->SetVideoScaleFactor(config_.VideoRecordFactor);
}

void MainFrameCommands::ToggleSync() {
  config_.SynchroniseDataCollection = !config_.SynchroniseDataCollection;
  // Synchronised sampling is restarted so it runs under the new switch.
  host_.RestartSynchronisedSampling();
}

void MainFrameCommands::ImportSettings() {
  const auto path = host_.AskOpenFile(".orvsettings", kSettingsFilter);
  // A cancelled dialog does nothing; a chosen path goes through the same checks as one the desktop
  // hands over.
  if (!path) return;
  ImportSettingsFrom(*path);
}

bool MainFrameCommands::ImportSettingsFrom(const std::string& path) {
  const auto refuse = [&](const UI::FileReason& reason) {
    host_.ShowError(UI::FileMessageText(UI::kSettingsCannotLoadNamedString, path, reason));
    return false;
  };
  // The size limit is checked before anything is read, and the refusal reason names the limit.
  if (const OS::FileCheck check = OS::CheckUserFile(path, kMaxSettingsArchiveBytes);
      check.problem != OS::FileProblem::None) {
    return refuse(UI::FileReasonOf(check, kMaxSettingsArchiveBytes));
  }
  // The imported settings take effect only in a new start: once the archive
  // is known to be sound, the user hears of the restart before anything is
  // replaced, and may still go back. Nothing was changed when the import
  // refuses the archive.
  const auto restartAgreed = [&] { return host_.AskOkCancel(FormatString(UI::kSettingsImportRestartString, path)); };
  // The import calls restartAgreed itself; a user who declines gets false with no message.
  switch (host_.ImportSettingsArchive(path, restartAgreed)) {
    case kSettingsOk:
      break;
    case kImportDeclined:
      return false;
    case kImportNoValidEntry:
      return refuse({UI::kFileReasonEmptyArchiveString, {}});
    case kImportNoWorkingFolder:
      return refuse(UI::SystemErrorReason(0));
    default:
      return refuse({UI::kFileReasonDamagedArchiveString, {}});
  }
  // The import is marked before the restart.
  host_.MarkSettingsImported();
  host_.RestartProgram();
  return true;
}

void MainFrameCommands::ExportSettings() {
  // Both the name and the path are asked for before anything changes; cancelling either leaves the
  // configuration as it was.
  const auto name = host_.AskWorkspaceName(config_.CustomUserWorkSpaceName);
  if (!name) return;
  const auto path = host_.AskSaveFile(".orvsettings", kSettingsFilter);
  if (!path) return;
  // The archive is written only after the name, the workspace state and the configuration have
  // been saved, in that order.
  config_.CustomUserWorkSpaceName = *name;
  host_.WriteWorkspaceName(*name);
  host_.SaveWorkspaceState();
  host_.SaveConfiguration();
  if (!host_.ExportSettingsArchive(*path)) host_.ShowError("The settings could not be written to " + *path + ".");
}

bool MainFrameCommands::SaveBeforeReplacing() {
  // An unmodified record goes ahead without a question.
  if (!host_.Snapshot().recordModified) return true;
  switch (host_.AskSaveChanges(UI::LoadString(UI::kCurrentExperimentHasChangedString))) {
    case SaveAnswer::Yes:
      // The caller stops when a wanted save fails or is cancelled.
      return host_.SaveExperiment(false);
    case SaveAnswer::No:
      return true;
    case SaveAnswer::Cancel:
      break;
  }
  // Cancel stops the caller.
  return false;
}

void MainFrameCommands::OpenExperiment() {
  // Run skips the update rules, so collection is checked here as well.
  if (host_.Snapshot().collecting) return;
  if (!SaveBeforeReplacing()) return;
  const auto path = host_.AskOpenFile(".tvx", kExperimentFilter);
  // A cancelled file dialog opens nothing, even when the record was just saved.
  if (path) host_.OpenDocument(*path);
}

void MainFrameCommands::OpenRecentFile(int index) {
  if (host_.Snapshot().collecting) return;
  const std::vector<std::string> files = host_.RecentFiles();
  // An index past the current list, which can be shorter than the six rows, is ignored.
  if (index < 0 || index >= static_cast<int>(files.size())) return;
  // The list is read before the question: a save may put its file first.
  const std::string path = files[static_cast<std::size_t>(index)];
  if (!SaveBeforeReplacing()) return;
  host_.OpenDocument(path);
}

void MainFrameCommands::OnDropFiles(const std::vector<std::string>& paths) {
  // An empty drop or a running collection is ignored; all files share a single save question.
  if (paths.empty() || host_.Snapshot().collecting) return;
  if (!SaveBeforeReplacing()) return;
  // Each open sets the time window for the file it opened.
  for (const std::string& path : paths) host_.OpenDocument(path);
}

void MainFrameCommands::AutoRange() {
  const FrameCommandState s = host_.Snapshot();
  if (!s.hasMainView) return;
  // Enabled and active becomes enabled but inactive; any other combination becomes enabled and
  // active.
  if (s.mainAutoRangeEnabled && s.mainAutoRangeActive)
    host_.SetMainAutoRange(true, false);
  else
    host_.SetMainAutoRange(true, true);
}

void MainFrameCommands::StopFilePlayback() {
  const auto windows = host_.CameraWindows();
  // Only windows that are playing are stopped: an empty path ends their playback, then their pane
  // is closed.
  const int count = std::min(kMaxCameraWindows, static_cast<int>(windows.size()));
  for (int i = 0; i < count; ++i) {
    CommandCamera* window = windows[static_cast<std::size_t>(i)];
    if (window == nullptr || !window->HasControl() || !window->IsVideoPlaying()) continue;
    window->PlayVideoFile("");
    window->ClosePane();
  }
}

void MainFrameCommands::ResetVideoPanes() {
  // Only the record's cameras' panes are reset, up to four.
  const int count = std::min(host_.RecordCameraCount(), kMaxCameraWindows);
  for (int i = 0; i < count; ++i) host_.ResetVideoPane(i);
}

void MainFrameCommands::ClearVideoPanes() {
  for (int i = 0; i < kVideoPanes; ++i) host_.ClearVideoPane(i);
}

void MainFrameCommands::OnSysColorChange() { host_.ReloadRibbonBackground(); }

void MainFrameCommands::OnCustomTraceChanged(int index) {
  // The custom traces are reloaded before the views are told which script was saved.
  host_.ReloadCustomTraces();
  // The script saved is the index's `index`-th, which the record now holds
  // under that number of the user's scripts; the views find it by its
  // script, not by the number they were given (numbers move as scripts are
  // deleted and made).
  host_.UserScriptsReread(index >= 0 ? kFirstCustomTraceIdentity + index : -1);
}

void MainFrameCommands::OnCustomTracesChanged() {
  // Every custom trace is set up again, and the views are told none was saved, so each keeps its
  // trace.
  host_.InitCustomTraces();
  host_.UserScriptsReread(-1);
}

}  // namespace ORV
