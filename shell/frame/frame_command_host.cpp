/*
 * Gives the main frame's command set (MainFrameCommands) everything it touches. A Host implements
 * the command host over the frame window, working frame, configuration, experiment and links.
 * CameraOfWindow adapters show each camera window to the commands, and an event filter turns file
 * drops and palette changes into command calls. FrameCommands builds the Host first and the
 * commands on top of it, then registers the commands on the frame's router and hooks the filter
 * and the two custom-trace message handlers. Its destructor removes the filter and handlers again.
 */
#include "shell/frame/frame_command_host.h"

#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <cassert>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/settings/custom_settings.h"
#include "custom_traces/custom_trace_context.h"
#include "custom_traces/ui/custom_trace_dialog.h"
#include "platform/ui/app_services.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/string_table.h"
#include "shell/app/file_commands.h"
#include "shell/app/pelmora_app.h"
#include "shell/app/small_dialogs.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_time_window.h"
#include "shell/frame/frame_window.h"
#include "shell/frame/working_frame.h"
#include "shell/glue/trace_glue.h"
#include "video/ui/video_pane.h"
#include "views/ui/advanced_export_dialog.h"

namespace ORV {

namespace {

// A camera window as the commands see it: the analysis calls every camera
// window has, and the video calls of windows that offer them (a window
// without playback plays no file).
class CameraOfWindow final : public CommandCamera {
 public:
  // video_ is null when the window does not implement CommandCamera itself. Video calls then do
  // nothing or return 0 or false, while the analysis calls always reach the window.
  CameraOfWindow(CameraWindow& window, UI::PaneManager& panes)
      : window_(window), panes_(panes), video_(dynamic_cast<CommandCamera*>(&window)) {}
  bool HasControl() const override { return window_.HasControl(); }
  void SetAutoThreshold(bool on) override { window_.SetAutoThreshold(on); }
  void InvertThreshold(bool on) override { window_.InvertThreshold(on); }
  void IgnoreLumen(bool on) override { window_.IgnoreLumen(on); }
  void SetVideoScaleFactor(int factor) override {
    if (video_) video_->SetVideoScaleFactor(factor);
  }
  int PlayVideoFile(const std::string& path) override { return video_ ? video_->PlayVideoFile(path) : 0; }
  // Playback state is read from the window directly, so it is known even when video_ is null.
  bool IsVideoPlaying() override { return window_.IsVideoPlaying(); }
  bool IsVideoPause() override { return video_ && video_->IsVideoPause(); }
  void PauseCapture() override {
    if (video_) video_->PauseCapture();
  }
  void ResumeCapture() override {
    if (video_) video_->ResumeCapture();
  }
  void VideoBackward() override {
    if (video_) video_->VideoBackward();
  }
  void VideoForward() override {
    if (video_) video_->VideoForward();
  }
  void SeekFramesFromCurrentPosition(int frames) override {
    if (video_) video_->SeekFramesFromCurrentPosition(frames);
  }
  void SetCurrentVideoTimeInSeconds(std::int64_t seconds) override {
    if (video_) video_->SetCurrentVideoTimeInSeconds(seconds);
  }
  void ApplyZoneColors() override {
    if (video_) video_->ApplyZoneColors();
  }
  // A window with its own video side closes itself; any other window's pane is closed through the
  // pane manager.
  void ClosePane() override {
    if (video_)
      video_->ClosePane();
    else
      panes_.OnPressCloseButton(window_.Pane());
  }

 private:
  CameraWindow& window_;
  UI::PaneManager& panes_;
  // The same object as window_ seen as a CommandCamera, or null; not owned.
  CommandCamera* video_;
};

}  // namespace

// Files dropped on the main window and changes of the system colours.
class FrameCommands::Events final : public QObject {
 public:
  explicit Events(MainFrameCommands& commands) : commands_(commands) {}

 protected:
  // The filter handles only drag-enter, drop and the two palette events; every other event goes to
  // QObject's default filter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (!LocalFiles(drag->mimeData()).empty()) drag->acceptProposedAction();
        // Drag-enter is always consumed, but the drag is accepted only if it carries a local file,
        // so other drags show as refused.
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const auto paths = LocalFiles(drop->mimeData());
        // A drop with no local file is passed on to the widget unhandled.
        if (paths.empty()) return false;
        drop->acceptProposedAction();
        commands_.OnDropFiles(paths);
        return true;
      }
      case QEvent::ApplicationPaletteChange:
      case QEvent::PaletteChange:
        commands_.OnSysColorChange();
        // Palette changes are not consumed: after the commands are told, the event goes on to its
        // normal handling.
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Only URLs that are local files are kept, as native paths; remote URLs are dropped, and null
  // data gives an empty list.
  static std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data == nullptr) return paths;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
  }
  MainFrameCommands& commands_;
};

class FrameCommands::Host final : public FrameCommandHost {
 public:
  Host(WorkingFrame& work, Configuration& config, ExperimentData& experiment, Links links)
      : frame_(work.Window()), work_(work), config_(config), experiment_(experiment), links_(std::move(links)) {
    // The frame always gives both; the calls below do not check again.
    assert(links_.restartSampling && links_.markSettingsImported);
  }

  Shell::ExperimentFileCommands& Files() { return links_.files; }
  FrameHost& AppSide() { return links_.host; }

  // Builds, in one pass, every flag the commands use to enable or check their ribbon items.
  FrameCommandState Snapshot() override {
    FrameCommandState s;
    FrameViews& views = links_.views;
    s.collecting = experiment_.mode == kModeLive;
    s.reviewShown = experiment_.mode == kModeFile;
    // A file review is the only case in which the record comes from a file.
    s.recordFromFile = s.reviewShown;
    s.detectedCameras = work_.CameraCount();
    const auto windows = Cameras();
    for (std::size_t i = 0; i < windows.size(); ++i) {
      CommandCamera* camera = windows[i];
      // Windows without an analysis control add nothing, including to the camera-0 and
      // current-camera fields.
      if (!camera->HasControl()) continue;
      const bool playing = camera->IsVideoPlaying();
      // The adapter offers no capture or recording state, so those are read from the camera window
      // at the same index.
      const bool capturing = work_.CameraWindows()[i]->IsCapturing();
      if (i == 0) {
        s.camera0PlaysFile = playing;
        s.camera0Recording = work_.CameraWindows()[i]->IsRecording();
      }
      s.anyCapturing = s.anyCapturing || capturing;
      // Set when any window plays a file while not capturing.
      s.anyIdlePlaysFile = s.anyIdlePlaysFile || (!capturing && playing);
      if (static_cast<int>(i) == CurrentCamera()) {
        s.currentPlaysFile = playing;
        s.currentPaused = playing && camera->IsVideoPause();
        s.currentSeekable = playing;
      }
    }
    s.recordHoldsData = experiment_.HasData();
    s.recordModified = experiment_.modified;
    s.recordVersionsEqual = experiment_.currentVersion == experiment_.fileVersion;
    s.recentFiles = static_cast<int>(frame_.RecentFiles().size());
    s.views = static_cast<int>(views.Glue().Views().size());
    s.liveTrace = views.LiveTrace();
    s.selectionStop = views.SelectionStop();
    s.dataSheetOpen = views.DataSheet() != nullptr;
    s.actionSheetOpen = views.ActionSheet() != nullptr;
    s.activeIsTraceView = views.ActiveTraceView() != nullptr;
    // MainAutoRange fills the two auto-range flags and returns whether a main view exists.
    s.hasMainView = views.MainAutoRange(s.mainAutoRangeEnabled, s.mainAutoRangeActive);
    return s;
  }
  int RecordCameraCount() override { return static_cast<int>(experiment_.CameraCount()); }
  std::vector<CommandCamera*> CameraWindows() override { return Cameras(); }
  int CurrentCamera() override { return work_.CurrentCamera(); }
  bool RecordVideoEnabled() const override { return config_.VideoRecordingEnabled; }
  void SetRecordVideoEnabled(bool on) override { config_.VideoRecordingEnabled = on; }

  std::optional<std::string> AskOpenFile(const std::string& extension, const std::string& filter) override {
    return UI::AskForFile(&frame_.Widget(), UI::FileDialogRequest{false, {}, filter, extension, {}, {}});
  }
  std::optional<std::string> AskSaveFile(const std::string& extension, const std::string& filter) override {
    return UI::AskForFile(&frame_.Widget(), UI::FileDialogRequest{true, {}, filter, extension, {}, {}});
  }
  // The colour holds red in the lowest byte, then green, then blue. For example, 0x00336699 opens
  // the dialog at red 0x99, green 0x66, blue 0x33; the top byte is ignored. A cancelled dialog
  // gives an invalid colour, which becomes nullopt.
  std::optional<std::uint32_t> AskColor(std::uint32_t initial) override {
    const QColor start(static_cast<int>(initial & 0xFF), static_cast<int>((initial >> 8) & 0xFF),
                       static_cast<int>((initial >> 16) & 0xFF));
    const QColor color = QColorDialog::getColor(start, &frame_.Widget());
    if (!color.isValid()) return std::nullopt;
    return static_cast<std::uint32_t>(color.red() | (color.green() << 8) | (color.blue() << 16));
  }
  std::optional<std::string> AskWorkspaceName(const std::string& initial) override {
    Shell::CustomUserWorkspaceDialog dialog(&frame_.Widget());
    dialog.name = initial;
    // The name is returned only when the dialog ends with OK, edited or not.
    if (dialog.DoModal() != UI::IDOK) return std::nullopt;
    return dialog.name;
  }
  // Unlike the collection's questions, these boxes use a fixed title string rather than
  // UI::ApplicationTitle().
  bool AskYesNo(const std::string& text) override {
    return UI::MessageBox(&frame_.Widget(), QString::fromStdString(text), "Tarvix 5",
                          UI::MB_YESNO | UI::MB_ICONQUESTION) == UI::IDYES;
  }
  bool AskOkCancel(const std::string& text) override {
    return UI::MessageBox(&frame_.Widget(), QString::fromStdString(text), "Tarvix 5",
                          UI::MB_OKCANCEL | UI::MB_ICONQUESTION) == UI::IDOK;
  }
  SaveAnswer AskSaveChanges(const std::string& text) override {
    return Shell::AskSaveChangesBox(&frame_.Widget(), QString::fromStdString(text));
  }
  void ShowError(const std::string& text) override {
    UI::MessageBox(&frame_.Widget(), QString::fromStdString(text), "Tarvix 5", UI::MB_OK | UI::MB_ICONEXCLAMATION);
  }

  // A missing button reads as colour 0.
  std::uint32_t RibbonZoneColor(ZoneEdge edge) override {
    auto* button = ColorButton(edge);
    return button ? button->GetColor() : 0;
  }
  void ShowRibbonZoneColor(ZoneEdge edge, std::uint32_t color) override {
    if (auto* button = ColorButton(edge)) button->SetColor(color);
  }
  // A missing camera combo reads as selection 0, whereas the quality and trace-export combos below
  // read as -1.
  int CameraComboSelection() override {
    auto* combo = Combo(ID_RIBBON_CAMERA_COMBO);
    return combo ? combo->GetCurSel() : 0;
  }
  std::string CameraComboText() override {
    auto* combo = Combo(ID_RIBBON_CAMERA_COMBO);
    return combo ? combo->GetItem(combo->GetCurSel()) : std::string();
  }
  void SelectCameraComboName(const std::string& name) override {
    if (auto* combo = Combo(ID_RIBBON_CAMERA_COMBO)) combo->SelectItem(std::string_view(name));
  }
  std::string GotoText() override {
    auto* edit = Ribbon().FindByID<UI::RibbonEdit>(FrameCommand::kVideoGoto);
    return edit ? edit->GetEditText() : std::string();
  }
  void ClearGotoText() override {
    if (auto* edit = GotoEdit()) edit->SetEditText({});
  }
  // The same lookup as GotoText; public so that the FrameCommands constructor can set the number
  // box on it.
  UI::RibbonEdit* GotoEdit() { return Ribbon().FindByID<UI::RibbonEdit>(FrameCommand::kVideoGoto); }
  int QualityComboSelection() override {
    auto* combo = Combo(ID_RECORD_QUALITY_COMBO);
    return combo ? combo->GetCurSel() : -1;
  }
  int TraceExportSelection() override {
    auto* combo = Combo(ID_TRACE_EXPORT_COMBO);
    return combo ? combo->GetCurSel() : -1;
  }
  void ReloadRibbonBackground() override { Ribbon().update(); }
  bool AttachCameraWindow(int index, const std::string& name) override { return work_.AttachCameraPane(index, name); }
  std::string CurrentCameraName() override {
    const auto& captions = work_.CameraCaptions();
    const auto at = static_cast<std::size_t>(work_.CurrentCamera());
    // A negative current camera becomes a huge size_t (-1 becomes SIZE_MAX), so it fails the bound
    // and gives an empty name just as an index past the end does.
    return at < captions.size() ? captions[at] : std::string();
  }
  void RefreshVideoPaneColors(int camera) override {
    if (auto* pane = VideoPane(camera)) pane->Images().ApplyZoneColors();
  }
  // No video pane at that index means no change.
  void ResetVideoPane(int index) override {
    auto* pane = VideoPane(index);
    if (pane == nullptr) return;
    // The pane gets its camera before it loads and resizes.
    pane->SetCameraIndex(index);
    // An opened experiment's video is read here; otherwise nothing loads.
    pane->LoadVideo();
    pane->ResizeImageWindow();
    // The video's first frame: the experiment's start may come a moment
    // before it.
    pane->Images().ShowFrameAt(0, false);
    pane->update();
  }
  // Index -1 detaches the pane from any camera before the load, and only then is the pane closed.
  void ClearVideoPane(int index) override {
    auto* pane = VideoPane(index);
    if (pane == nullptr) return;
    pane->SetCameraIndex(-1);
    // Without a camera the closed experiment's video is let go.
    pane->LoadVideo();
    pane->ResizeImageWindow();
    work_.Panes().OnPressCloseButton(*pane);
  }

  void SetVideoEnabled(bool on) override { experiment_.SetVideoEnabled(on); }
  void PrepareCameras() override { work_.PrepareCameras(); }
  void RestartSynchronisedSampling() override { links_.restartSampling(); }
  void AddMarker(int camera, const std::string& text) override { experiment_.AddMarkerNow(text, camera); }
  void SetLiveTrace(bool on) override { links_.views.SetLiveTrace(on); }
  void SetViewsSelectAll(bool on) override { links_.views.SetSelectAll(on); }
  void ExportToDataSheet(int traceIndex) override { links_.views.ExportToDataSheet(traceIndex); }
  void ShowDataSheet() override { links_.views.ShowDataSheet(); }
  void ShowActionSheet() override { links_.views.ShowActionSheet(); }
  void RunAdvancedExport() override {
    Views::OpenAdvancedExport(experiment_, frame_.InterfaceTypeCode(), &frame_.Widget());
  }
  void CopyActiveViewToClipboard() override {
    if (TraceDocument* active = links_.views.ActiveTraceView()) active->CopyToClipboard();
  }
  void RunCustomTraceDialog() override {
    // The record's traces of the user's scripts, which the dialog edits in
    // place; it tells the frame of each save and delete, and the frame
    // takes them up. The traces an opened file defines are the
    // experiment's, not the user's to edit.
    std::map<int, std::shared_ptr<Traces::CustomTracesWithLuaContext>> traces;
    // Only non-null traces are copied, keyed by their identity.
    for (auto& [identity, trace] : experiment_.UserCustomTraces())
      if (trace) traces.emplace(identity, std::move(trace));
    Traces::CustomTraceDialog dialog(Traces::CustomScriptsFolder(), &frame_.Widget());
    dialog.SetCustomTraces(traces);
    dialog.SetNotifyWindow(frame_.Messages().Target());
    dialog.DoModal();
  }
  void SetMainAutoRange(bool enabled, bool active) override { links_.views.SetMainAutoRange(enabled, active); }
  void ReloadCustomTraces() override { experiment_.LoadCustomTraces({}); }
  void InitCustomTraces() override { experiment_.InitCustomTraces(); }
  void UserScriptsReread(int saved) override { links_.views.UserScriptsReread(saved); }
  bool SaveExperiment(bool askName) override {
    // askName chooses Save As over a plain save.
    return askName ? links_.files.SaveExperimentAs() : links_.files.SaveExperiment();
  }
  void OpenDocument(const std::string& path) override { links_.files.OpenDocumentFile(path); }
  std::vector<std::string> RecentFiles() override { return frame_.RecentFiles(); }
  void CloseDocument() override { links_.files.CloseExperiment(); }
  // The import's int result is returned as it is, and beforeChange is passed through to it.
  int ImportSettingsArchive(const std::string& path, const std::function<bool()>& beforeChange) override {
    return CCustomSettings(config_.Store()).ImportSettingsArchive(path, beforeChange);
  }
  void MarkSettingsImported() override { links_.markSettingsImported(); }
  void RestartProgram() override {
    // If the program cannot restart itself, the user is told the settings apply at the next start.
    if (!links_.host.RestartProgram())
      ShowError("The settings were imported. They take effect when Tarvix 5 is started again.");
  }
  void WriteWorkspaceName(const std::string& name) override {
    config_.SetSettingsString("CustomUserWorkSpaceName", name);
  }
  void SaveWorkspaceState() override { work_.StoreLayout(); }
  void SaveConfiguration() override {
    // Device reloading is allowed to finish before the configuration is written.
    work_.WaitForDeviceReload();
    links_.host.SaveConfiguration();
  }
  bool ExportSettingsArchive(const std::string& path) override {
    // The archive keeps the windows open now, to open them again after its
    // import.
    return CCustomSettings(config_.Store(), &links_.views, &experiment_).ExportSettingsArchive(path) == 0;
  }

 private:
  // One adapter is made for each window index the first time it is seen and then kept, so the
  // pointers returned stay valid across calls. Only the first windows.size() adapters are handed
  // out.
  std::vector<CommandCamera*> Cameras() {
    const auto& windows = work_.CameraWindows();
    while (adapters_.size() < windows.size()) {
      adapters_.push_back(std::make_unique<CameraOfWindow>(*windows[adapters_.size()], work_.Panes()));
    }
    std::vector<CommandCamera*> cameras;
    for (std::size_t i = 0; i < windows.size(); ++i) cameras.push_back(adapters_[i].get());
    return cameras;
  }
  Video::CVideoPane* VideoPane(int index) {
    // Null when no pane of that kind is at the index or the pane is not a video pane.
    return dynamic_cast<Video::CVideoPane*>(work_.PaneOf(PaneKind::Video, index));
  }
  UI::RibbonColorButton* ColorButton(ZoneEdge edge) {
    static constexpr UI::CommandId kIds[] = {ID_ZONE_BORDER_COLOR_BUTTON, ID_ZONE_OUTER_COLOR_BUTTON,
                                             ID_ZONE_INNER_COLOR_BUTTON};
    // edge is used as an index, so it must be 0, 1 or 2 (border, outer, inner in this table's
    // order).
    return Ribbon().FindByID<UI::RibbonColorButton>(kIds[static_cast<int>(edge)]);
  }
  UI::RibbonComboBox* Combo(UI::CommandId id) { return Ribbon().FindByID<UI::RibbonComboBox>(id); }
  // The frame is made with its ribbon, before its commands.
  UI::RibbonBar& Ribbon() { return frame_.Ribbon(); }

  FrameWindow& frame_;
  WorkingFrame& work_;
  Configuration& config_;
  ExperimentData& experiment_;
  Links links_;
  std::vector<std::unique_ptr<CameraOfWindow>> adapters_;
};

// commands_ is given *host_, so host_ must be built before it.
FrameCommands::FrameCommands(WorkingFrame& work, Configuration& configuration, ExperimentData& experiment, Links links)
    : frame_(work.Window()),
      host_(std::make_unique<Host>(work, configuration, experiment, std::move(links))),
      commands_(std::make_unique<MainFrameCommands>(configuration, *host_)) {
  FrameWindow& frame = frame_;
  // Registration needs the commands to be fully built, so it happens here rather than in an
  // initialiser.
  commands_->Register(frame.Router());
  // Go to says what it takes as the user types.
  if (auto* edit = host_->GotoEdit()) edit->SetNumberBox(MainFrameCommands::GotoBox());
  // A new trace window (through the file commands, which ask first while a
  // file's review is shown) and the about box.
  frame.Router().OnCommand(Shell::ID_FILE_NEW, [&files = host_->Files()] { files.OnFileNew(); });
  frame.Router().OnCommand(Shell::ID_APP_ABOUT, [&host = host_->AppSide()] { host.ShowAbout(); });
  events_ = std::make_unique<Events>(*commands_);
  // Qt delivers drag and drop events only to a widget that accepts drops, hence the setAcceptDrops
  // call after the filter is installed.
  frame.Widget().installEventFilter(events_.get());
  frame.Widget().setAcceptDrops(true);
  frame.Messages().SetHandler(WM_CUSTOM_TRACE_CHANGED, [this](OS::WPARAM w, OS::LPARAM) -> OS::LRESULT {
    // WPARAM carries the number of the one trace that changed.
    commands_->OnCustomTraceChanged(static_cast<int>(w));
    return 0;
  });
  frame.Messages().SetHandler(WM_CUSTOM_TRACES_CHANGED, [this](OS::WPARAM, OS::LPARAM) -> OS::LRESULT {
    commands_->OnCustomTracesChanged();
    return 0;
  });
}

// Removes the filter and clears both handlers, which capture this, before the members they reach
// are destroyed.
FrameCommands::~FrameCommands() {
  frame_.Widget().removeEventFilter(events_.get());
  frame_.Messages().SetHandler(WM_CUSTOM_TRACE_CHANGED, {});
  frame_.Messages().SetHandler(WM_CUSTOM_TRACES_CHANGED, {});
}

MainFrameCommands& FrameCommands::Commands() { return *commands_; }

}  // namespace ORV
