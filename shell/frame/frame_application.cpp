/*
 * Serves the file commands' requests on the main window by forwarding each one. Sheet, trace-view
 * and live-trace calls go to FrameViews; the pane layout, time slider and recent files go to the
 * frame. The video-pane calls go through PaneCommands and do nothing until the frame has a working
 * part. The frame and views are held by reference and must outlive the host.
 */
#include "shell/frame/frame_application.h"

#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_command_host.h"
#include "shell/frame/main_frame.h"
#include "views/ui/action_view.h"

namespace ORV {

FrameFileHost::FrameFileHost(CMainFrame& frame, ExperimentData& experiment, FrameViews& views)
    : QtFileCommandsHost(experiment, [&frame]() -> QWidget* { return &frame; }), frame_(frame), views_(views) {}

void FrameFileHost::OpenTraceWindow() { views_.OpenTraceView(); }

int FrameFileHost::TraceViewCount() const { return static_cast<int>(views_.TraceViews().size()); }

void FrameFileHost::CloseLastTraceView() { views_.CloseLastTraceView(); }

void FrameFileHost::ClearDataSheet() { views_.ClearSheet(SheetKind::Data); }

void FrameFileHost::ClearActionSheet() { views_.ClearSheet(SheetKind::Action); }

void FrameFileHost::SetDrawNoSaveDataOnViews(bool on) { views_.SetDrawNoSaveData(on); }

bool FrameFileHost::IsDataSheetOpen() const { return views_.DataSheet() != nullptr; }

void FrameFileHost::CloseDataSheet() { views_.CloseDataSheet(); }

bool FrameFileHost::IsActionSheetOpen() const { return views_.ActionSheet() != nullptr; }

void FrameFileHost::OpenActionSheet() { views_.ShowActionSheet(); }

void FrameFileHost::RefreshActionSheet() { views_.RefreshActionSheet(); }

void FrameFileHost::RefreshDataSheet() { views_.RefreshDataSheet(); }

bool FrameFileHost::AskExperimentDetails() {
  // A cancelled dialog returns false and leaves the action sheet as it was. Only after it is
  // confirmed does an open sheet redo its initial update, which picks up the new details.
  if (!QtFileCommandsHost::AskExperimentDetails()) return false;
  if (Views::CActionView* sheet = views_.ActionSheet()) sheet->OnInitialUpdate();
  return true;
}

// The file commands are the frame's from its construction, the ribbon
// commands and the camera windows and video panes they act on only once
// the instruments are found: before then there is nothing to stop, reset
// or clear.
MainFrameCommands* FrameFileHost::PaneCommands() const {
  WorkingFrame* work = frame_.AtWork();
  return work ? &work->Commands().Commands() : nullptr;
}

void FrameFileHost::StopVideoPlayback() {
  // Before the instruments are found there is no playback to stop, so this does nothing.
  if (MainFrameCommands* commands = PaneCommands()) commands->StopFilePlayback();
}

void FrameFileHost::UpdatePaneLayout() { frame_.UpdatePaneLayout(false, false); }

bool FrameFileHost::LiveTrace() const { return views_.LiveTrace(); }

void FrameFileHost::SetLiveTrace(bool on) { views_.SetLiveTrace(on); }

void FrameFileHost::SetTimeSliderForLoaded() { frame_.ShowOpenedExperimentTime(); }

void FrameFileHost::ResetVideoPanes() {
  // This does nothing while PaneCommands() is null.
  if (MainFrameCommands* commands = PaneCommands()) commands->ResetVideoPanes();
}

void FrameFileHost::ClearVideoPanes() {
  if (MainFrameCommands* commands = PaneCommands()) commands->ClearVideoPanes();
}

void FrameFileHost::AddRecentFile(const std::string& path) { frame_.AddRecentFile(path); }

}  // namespace ORV
