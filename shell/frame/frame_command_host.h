#pragma once
// The main frame's side of the ribbon commands (main_frame_commands.h): the
// file, colour and name dialogs, the ribbon's elements, the camera windows,
// the configuration and the settings archive, the frame's documents (trace
// views, data and action sheets, live trace) and the experiment file
// commands on them; the restart and the about box are the frame's host's.
//
// FrameCommands owns the host and the commands, registers them on the
// frame's router (File > New and About included) and handles the frame's
// custom-trace messages. GUI thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/frame/main_frame_commands.h"

namespace ORV {
class FrameWindow;
class WorkingFrame;
class FrameHost;
class FrameViews;
class CameraWindow;
class ExperimentData;
namespace Shell {
class ExperimentFileCommands;
}

class FrameCommands {
 public:
  // Every link is required: the commands call them unchecked, and are not
  // made without them.
  struct Links {
    // The synchronised sampling started again with the frame's settings.
    std::function<void()> restartSampling;
    // A settings archive was imported: the frame's close leaves the
    // settings as the archive has them.
    std::function<void()> markSettingsImported;
    // Where the layout and the settings are saved, and what restarts the
    // program and shows the about box (the frame's host).
    FrameHost& host;
    // The frame's documents and the experiment file commands on them.
    FrameViews& views;
    Shell::ExperimentFileCommands& files;
  };
  // Everything in `links` outlives the commands.
  FrameCommands(WorkingFrame& work, Configuration& configuration, ExperimentData& experiment, Links links);
  ~FrameCommands();

  MainFrameCommands& Commands();

 private:
  class Host;
  class Events;
  FrameWindow& frame_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<MainFrameCommands> commands_;
  std::unique_ptr<Events> events_;
};

}  // namespace ORV
