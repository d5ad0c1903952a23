#pragma once
// The main window as its working half (working_frame.h) and the parts it
// makes reach it: the widget the panes dock in and the status bar sits in,
// the messages and timers of what the working half starts, the router and
// ribbon its commands go on, and what the window made before the
// instruments were found (the documents, their file commands, the layout
// kept between runs). CMainFrame hands it out; nothing more of the window
// is reached from there. GUI thread.
#include <QMainWindow>
#include <cstdint>
#include <string>
#include <vector>

namespace ORV {
class FrameLayout;
class FrameViews;
namespace Shell {
class ExperimentFileCommands;
}  // namespace Shell
namespace UI {
class CommandRouter;
class DocumentArea;
class MessageWindow;
class RibbonBar;
}  // namespace UI

class FrameWindow {
 public:
  virtual QMainWindow& Widget() = 0;
  virtual UI::MessageWindow& Messages() = 0;
  virtual UI::CommandRouter& Router() = 0;
  virtual UI::RibbonBar& Ribbon() = 0;
  virtual UI::DocumentArea& Documents() = 0;
  // The trace views and sheets, and the experiment file commands on them.
  virtual FrameViews& Views() = 0;
  virtual Shell::ExperimentFileCommands& FileCommands() = 0;
  virtual FrameLayout& Layout() = 0;
  // The product type the configuration names, before the devices answered.
  virtual std::int32_t ConfiguredProductType() const = 0;
  // The type code of the connected pressure interface; 0 when none is.
  virtual std::uint32_t InterfaceTypeCode() const = 0;
  // The experiments opened or saved last, newest first.
  virtual const std::vector<std::string>& RecentFiles() const = 0;
  virtual void SetTimespanText(int seconds) = 0;

 protected:
  ~FrameWindow() = default;
};

}  // namespace ORV
