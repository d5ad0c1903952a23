#pragma once
// The main frame on the program's own services: the interface manager and
// its sampling workers, the instrument panes, the camera back-ends, the
// synchronised sampler over the experiment record, the trace glue, the udev
// hot-plug monitor and application-wide function keys.
//
// The application's frame factory makes the frame with CreateMainFrame (a
// frame that is not IsCreated() ends the start-up) and shows it; the frame
// completes itself once its search has found the instruments
// (CMainFrame::WhenInstrumentsFound). When the program runs on the simulated
// lab (ORV_SIMLAB=1), its owner hands the lab's devices in with the
// instruments, and the frame finds them as it finds hardware.
#include <functional>
#include <memory>

#include "shell/frame/main_frame.h"

namespace ORV {
class InterfaceManager;
namespace Com {
class ControlFactory;
}
namespace OS {
class StandInDevices;
}
namespace RelativeTime {
class RelativeTime;
}
namespace Shell {
class DocumentTemplates;
}

// What the main frame works on; the program's owner makes these, and they
// outlive the frame. The settings store is the configuration's: the frame
// keeps its layout and the recent files there and saves the configuration
// back to it at close.
struct MainFrameWorld {
  Configuration& configuration;
  ExperimentData& experiment;
  // The experiment clock, whose segments the file commands save and reopen.
  RelativeTime::RelativeTime& clock;
  InterfaceManager& instruments;
  // Makes the camera windows' analysis controls and the trace views' graphs.
  const Com::ControlFactory& controls;
  // Devices that stand in for hardware (the simulated lab's), whose cameras
  // the frame detects and whose hot-plug events it hears; null for none.
  OS::StandInDevices* standIns = nullptr;
};

struct ProgramFrameOptions {
  // The application's automatic update check at start-up; true when it ran.
  std::function<bool()> checkForUpdates;
  // Starts a fresh copy of the program and closes this one; without it the
  // user restarts by hand.
  std::function<void()> restart;
  // The application's about box.
  std::function<void()> about;
  // Where the start-up's search for the instruments runs: on a thread of
  // its own, so that the window shows and answers while the devices are
  // waited on.
  InstrumentSearch::Run instrumentSearch = InstrumentSearch::Run::kOnItsOwnThread;
};

// The frame on the program's objects, its documents made with the
// application's `templates` (which outlive it).
std::unique_ptr<CMainFrame> CreateMainFrame(const MainFrameWorld& world, Shell::DocumentTemplates& templates,
                                            ProgramFrameOptions options = {});

}  // namespace ORV
