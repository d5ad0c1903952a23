#pragma once
// The main frame on the program's own services: the interface manager and
// its sampling workers, the instrument panes, the camera back-ends, the
// synchronised sampler over the experiment record, the udev hot-plug monitor
// and application-wide function keys.
//
// The application object makes the frame with CreateMainFrame, then calls
// OnCreate (a -1 ends its start-up) and shows it. When the program runs on
// the simulated lab (ORV_SIMLAB=1), its owner hands the lab's devices in with
// the instruments, and the frame finds them as it finds hardware.
#include <functional>
#include <memory>

#include "shell/frame/main_frame.h"

namespace ORV {
class FrameViews;
class InterfaceManager;
namespace Com {
class ControlFactory;
}
namespace OS {
class StandInDevices;
}
namespace Shell {
class TraceGlue;
}

// What the main frame works on; the program's owner makes these, and they
// outlive the frame. The settings store is the configuration's: the frame
// keeps its layout and the recent files there and saves the configuration
// back to it at close.
struct MainFrameWorld {
  Configuration& configuration;
  // The record, which carries its own experiment clock.
  ExperimentData& experiment;
  InterfaceManager& instruments;
  // Makes the camera windows' analysis controls and the trace views' graphs.
  const Com::ControlFactory& controls;
  // Devices that stand in for hardware (the simulated lab's), whose cameras
  // the frame detects and whose hot-plug events it hears; null for none.
  OS::StandInDevices* standIns = nullptr;
};

struct ProgramFrameOptions {
  // Whether a settings archive was imported during this run.
  std::function<bool()> settingsImported;
  // The application's automatic update check at start-up; true when it ran.
  std::function<bool()> checkForUpdates;
  // The application's trace glue, for the frame's time window.
  Shell::TraceGlue* glue = nullptr;
  // The application's documents: the cameras open the main trace view and
  // switch live trace; a collection empties the sheets, marks the views and
  // switches live trace.
  FrameViews* views = nullptr;
};

// The frame on the program's objects.
std::unique_ptr<CMainFrame> CreateMainFrame(const MainFrameWorld& world, ProgramFrameOptions options = {});

}  // namespace ORV
