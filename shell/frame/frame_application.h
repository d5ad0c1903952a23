#pragma once
// The experiment file commands' host on the main window and its documents:
// what the file commands (shell/app/file_commands.h) ask of the frame, done
// with the frame's trace views, sheets, video panes and time slider. GUI
// thread.
#include "shell/app/file_commands_ui.h"

namespace ORV {
class CMainFrame;
class ExperimentData;
class FrameViews;
class MainFrameCommands;

class FrameFileHost final : public Shell::QtFileCommandsHost {
 public:
  // The documents are `views`, which outlive the host.
  FrameFileHost(CMainFrame& frame, ExperimentData& experiment, FrameViews& views);

  void OpenTraceWindow() override;
  int TraceViewCount() const override;
  void CloseLastTraceView() override;
  void ClearDataSheet() override;
  void ClearActionSheet() override;
  void SetDrawNoSaveDataOnViews(bool on) override;
  bool IsDataSheetOpen() const override;
  void CloseDataSheet() override;
  bool IsActionSheetOpen() const override;
  void OpenActionSheet() override;
  void RefreshActionSheet() override;
  void RefreshDataSheet() override;
  // The Save Experiment dialog; the action sheet then shows the title and
  // description given there.
  bool AskExperimentDetails() override;
  void StopVideoPlayback() override;
  void UpdatePaneLayout() override;
  bool LiveTrace() const override;
  void SetLiveTrace(bool on) override;
  void SetTimeSliderForLoaded() override;
  void ResetVideoPanes() override;
  void ClearVideoPanes() override;
  // Kept in the frame's settings store and shown in its File menu.
  void AddRecentFile(const std::string& path) override;

 private:
  // The ribbon commands that act on the video panes; null until made.
  MainFrameCommands* PaneCommands() const;

  CMainFrame& frame_;
  FrameViews& views_;
};

}  // namespace ORV
