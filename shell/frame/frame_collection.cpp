/*
 * Connects a data collection to the main frame: the class is the host that its CollectionControl
 * member drives, and each host call turns into a read or write on the shared experiment record and
 * its clock, a call on a camera window, or a change to the ribbon or status bar. Record state such
 * as the mode, the start and stop ticks and the modified flag lives in the services' experiment,
 * not here, so the control and the rest of the frame always see the same values. The only state of
 * its own is the instrument time, which SetInstrumentTime stores and OnClockTimer shows.
 */
#include "shell/frame/frame_collection.h"

#include <ctime>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "core/storage/relative_time.h"
#include "core/threading/task.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "platform/ui/string_table.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/wait_for_event_dialog.h"
#include "shell/app/small_dialogs.h"
#include "shell/fault_watch.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_ids.h"
#include "shell/frame/frame_window.h"
#include "shell/frame/status_elements.h"
#include "shell/frame/working_frame.h"

namespace ORV {

// control_ is built last, after the references it reaches through this host are bound; the
// instrument-time fields are set after it, so its constructor must not read them.
FrameCollection::FrameCollection(WorkingFrame& work, MainFrameServices& services,
                                 std::function<SamplerSettings()> samplerSettings)
    : frame_(work.Window()),
      work_(work),
      services_(services),
      samplerSettings_(std::move(samplerSettings)),
      control_(*this) {}

// Each tick rewrites the labels from current values rather than counting seconds, so a late or
// skipped tick costs nothing. A status bar without one of the labels just skips that label.
void FrameCollection::OnClockTimer() {
  char clock[128];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If localtime_r or strftime fails (strftime returns 0 when the text does not fit), the clock
  // label is cleared instead of showing an unset buffer.
  const bool formatted = localtime_r(&now, &local) && std::strftime(clock, sizeof clock, "%H:%M:%S", &local) > 0;
  if (UI::StatusBarElement* label = Label("Clock")) {
    label->SetText(formatted ? clock : "");
    label->Redraw();
  }
  if (UI::StatusBarElement* label = Label("Instrument time")) {
    label->SetText(
        InstrumentTimeText(instrumentTimeShown_, instrumentTime_[0], instrumentTime_[1], instrumentTime_[2]));
    label->Redraw();
  }
  // Outside a collection the elapsed label keeps its last text, so a stopped run still shows how
  // long it lasted.
  if (CollectionState() == kCollecting) {
    if (UI::StatusBarElement* label = Label("Elapsed time")) {
      label->SetText(ElapsedTimeText(ClockNow(), StartTick()));
      label->Redraw();
    }
  }
}

void FrameCollection::SetInstrumentTime(bool shown, int hours, int minutes, int seconds) {
  instrumentTimeShown_ = shown;
  instrumentTime_[0] = hours;
  instrumentTime_[1] = minutes;
  instrumentTime_[2] = seconds;
}

std::string FrameCollection::Text(std::uint32_t id) { return UI::LoadString(id); }

bool FrameCollection::AskYesNo(const std::string& text) {
  return UI::MessageBox(&frame_.Widget(), QString::fromStdString(text), UI::ApplicationTitle(),
                        UI::MB_YESNO | UI::MB_ICONQUESTION) == UI::IDYES;
}

SaveAnswer FrameCollection::AskSaveChanges(const std::string& text) {
  return Shell::AskSaveChangesBox(&frame_.Widget(), QString::fromStdString(text));
}

bool FrameCollection::AskStop(const std::string& text) {
  return UI::MessageBox(&frame_.Widget(), QString::fromStdString(text), UI::ApplicationTitle(), UI::MB_YESNO) ==
         UI::IDYES;
}

std::uint32_t FrameCollection::CollectionState() { return services_.experiment.mode; }
void FrameCollection::SetCollectionState(std::uint32_t state) { services_.experiment.mode = state; }
bool FrameCollection::Modified() { return services_.experiment.modified; }
bool FrameCollection::SaveExperiment() { return services_.host.SaveExperiment(); }
bool FrameCollection::BackupEnabled() { return services_.experiment.backupEnabled; }
int FrameCollection::RecordCameraCount() { return static_cast<int>(services_.experiment.CameraCount()); }

// A camera index at or past the record's name count gives an empty name instead of reading past
// the list.
std::string FrameCollection::RecordCameraName(int camera) {
  return services_.experiment.Read([camera](const ExperimentContents& c) {
    return camera < static_cast<int>(c.cameraNames.size()) ? c.cameraNames[camera] : std::string();
  });
}

void FrameCollection::SetStartTick(std::uint32_t tick) { services_.experiment.startTick = tick; }
std::uint32_t FrameCollection::StartTick() { return services_.experiment.startTick; }
void FrameCollection::SetStopTick(std::uint32_t tick) { services_.experiment.stopTick = tick; }
void FrameCollection::ClearRecord() {
  services_.experiment.Clear();
  services_.experiment.configuration->TakeCalibrationForExperiment();
}
void FrameCollection::StartRunningBackup() {
  services_.experiment.StartRunningBackup();
  // The new backup's first failure is told, even one that comes before the
  // watch's next look (a second away, more on a loaded machine).
  work_.Faults().BackupStarted();
}
void FrameCollection::ResetStores() { services_.experiment.ResetStores(); }

void FrameCollection::NotifyStarted(std::uint32_t startTick) {
  services_.experiment.ForEachImageAnalysisConsumer(
      [startTick](ImageAnalysisConsumer& consumer) { consumer.OnExperimentStarted(startTick); });
}

void FrameCollection::AddMarkerNow(const std::string& text, int camera) {
  services_.experiment.AddMarkerNow(text, camera);
}

// ClockStop, ClockStart and ClockPause all act on the same experiment clock that ClockNow and
// ClockRunning read.
void FrameCollection::ClockStop() {
  // The stopped clock's time is the tick count: a collection's pauses no
  // longer count. A sequencer task running across the start keeps its time:
  // it runs on the clock's live reading, which this does not move.
  services_.experiment.ExperimentClock().Stop();
}
void FrameCollection::ClockStart() { services_.experiment.ExperimentClock().Start(); }
void FrameCollection::ClockPause() { services_.experiment.ExperimentClock().Pause(); }
std::uint32_t FrameCollection::ClockNow() { return services_.experiment.ExperimentClock().Now(); }
bool FrameCollection::ClockRunning() { return services_.experiment.ExperimentClock().IsRunning(); }

int FrameCollection::DetectedCameraCount() { return work_.CameraCount(); }
bool FrameCollection::VideoRecordingEnabled() { return work_.RecordVideo(); }
// As the ribbon's Record Video does: the setting the frame reads.
void FrameCollection::EnableVideoRecording() { services_.configuration.VideoRecordingEnabled = true; }

// Null both for an index outside the frame's camera windows and for a window without an analysis
// control, so every per-window call below quietly does nothing for such windows.
CameraWindow* FrameCollection::Window(int index) {
  const std::vector<CameraWindow*>& windows = work_.CameraWindows();
  if (index < 0 || index >= static_cast<int>(windows.size())) return nullptr;
  return windows[index]->HasControl() ? windows[index] : nullptr;
}

bool FrameCollection::IsVideoPlaying(int window) {
  CameraWindow* w = Window(window);
  return w && w->IsVideoPlaying();
}

bool FrameCollection::IsCapturing(int window) {
  // A window without an analysis control has nothing to start.
  CameraWindow* w = Window(window);
  // An index out of range also counts as capturing.
  return !w || w->IsCapturing();
}

void FrameCollection::ConnectCamera(int index, const std::string& name) { work_.ConnectCamera(index, name); }

void FrameCollection::SetExperimentStartTime(int window, std::uint32_t tick) {
  if (CameraWindow* w = Window(window)) w->SetExperimentStartTime(tick);
}
void FrameCollection::StartRecording(int window) {
  if (CameraWindow* w = Window(window)) w->StartRecording();
}
void FrameCollection::StopRecording(int window) {
  if (CameraWindow* w = Window(window)) w->StopRecording();
}

// With no settings function, default SamplerSettings are used. A failed restart is only logged,
// and the collection goes on.
void FrameCollection::ResetSampling() {
  if (!services_.sampling.ResetForCollection(samplerSettings_ ? samplerSettings_() : SamplerSettings{}))
    LogError("A new collection: the synchronised sampling did not start again");
}

void FrameCollection::ClearSheets() { frame_.Views().ClearSheets(); }
void FrameCollection::SetDrawNoSaveData(bool on) { frame_.Views().SetDrawNoSaveData(on); }
bool FrameCollection::LiveTrace() { return frame_.Views().LiveTrace(); }
void FrameCollection::SetLiveTrace(bool on) { frame_.Views().SetLiveTrace(on); }

// The task runs off the GUI thread while the modal dialog polls doneQuery. The dialog is skipped
// if the task has already finished. Wait() ensures the task has ended before returning, even if
// the dialog closes early. The task's int result is dropped.
void FrameCollection::RunBehindWaitDialog(std::function<int()> task) {
  std::shared_ptr<Threading::TaskFuture> future = Threading::StartAsyncTask(std::move(task), 0);
  UI::CWaitForEvent dialog(&frame_.Widget());
  // The lambda holds its own shared_ptr, so the future stays alive for as long as the dialog can
  // query it.
  dialog.State().doneQuery = [future] { return future->IsFinished(); };
  if (!future->IsFinished()) dialog.DoModal();
  future->Wait();
}

void FrameCollection::RunOnUiThread(std::function<void()> call) { UI::RunOnUiThread(std::move(call)); }

void FrameCollection::SetRibbonButton(UI::CommandId id, const std::string& text, int image) {
  UI::RibbonBar* ribbon = &frame_.Ribbon();
  UI::RibbonElement* button = ribbon ? ribbon->FindByID(id) : nullptr;
  // An id that is missing or is not a plain button is ignored.
  if (!button || button->Kind() != UI::RibbonKind::Button) return;
  button->SetText(text);
  button->SetImageIndex(image);
  button->Redraw();
  // New text can change the button's width, so the ribbon is laid out again.
  ribbon->RecalcLayout();
}

void FrameCollection::SetStartStopButton(const std::string& text, int image) {
  SetRibbonButton(ID_START_STOP_BUTTON, text, image);
}

void FrameCollection::SetPauseButton(const std::string& text, int image) {
  SetRibbonButton(ID_PAUSE_BUTTON, text, image);
}

void FrameCollection::SetStatusStart(const std::string& text, const std::string& toolTip) {
  UI::RibbonStatusBar* bar = work_.StatusBar();
  UI::StatusBarElement* start = bar ? bar->FindElement(ID_STATUS_START_BUTTON) : nullptr;
  if (!start) return;
  start->SetText(text);
  start->SetToolTipText(toolTip);
  start->Redraw();
}

UI::StatusBarElement* FrameCollection::Label(const std::string& name) {
  UI::RibbonStatusBar* bar = work_.StatusBar();
  return bar ? bar->FindLabelled(name) : nullptr;
}

void FrameCollection::MarkElapsedLabel(bool marked, bool redrawNow) {
  UI::StatusBarElement* label = Label("Elapsed time");
  if (!label) return;
  label->SetChecked(marked);
  label->Redraw();
  // repaint() paints the bar at once rather than waiting for the event loop. A non-null label
  // means the status bar exists, so it is not checked again.
  if (redrawNow) work_.StatusBar()->repaint();
}

void FrameCollection::Relayout(int widthDelta) {
  // The frame is laid out again at its size changed by a pixel: the panes
  // and the status bar take the new state.
  const QRect geometry = frame_.Widget().geometry();
  // Only the width changes; a later call with the opposite delta brings the frame back to its old
  // size.
  frame_.Widget().setGeometry(geometry.adjusted(0, 0, widthDelta, 0));
}

}  // namespace ORV
