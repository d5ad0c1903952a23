#pragma once
// What the application object needs of the program's main frame. The frame
// is made by a factory the program sets before the application runs, so the
// application does not depend on the frame's own code.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/command_router.h"

class QWidget;

namespace ORV {
class ActionViewRows;
namespace UI {
class DocumentArea;
}
}  // namespace ORV

namespace ORV::Shell {

class CPelmoraApp;
class DocumentTemplates;
class ExperimentFileCommands;

// The main frame as the application sees it: made complete by the frame
// factory, once the settings are loaded, with its window, its documents and
// the experiment file commands on them.
class AppFrame {
 public:
  virtual ~AppFrame() = default;

  // The main window.
  virtual QWidget* Window() = 0;
  // Where documents open (trace windows and sheets); null when the frame
  // has no document area.
  virtual UI::DocumentArea* Documents() = 0;
  // Sets the text of a ribbon button; false when there is no such button.
  virtual bool SetCommandText(UI::CommandId id, const QString& text) = 0;
  // The frame's close handler: stops what the frame started, asks the save
  // questions, saves the settings and closes the window, which ends the
  // application's event loop.
  virtual void OnClose() = 0;
  // Runs `then` once the frame is complete: its instruments found, its
  // panes and commands made (the main frame looks for them after its window
  // shows). At once by default; nothing when the window closes before.
  virtual void WhenComplete(std::function<void()> then) { then(); }
  // A running backup was imported at start-up: live trace off, the action
  // sheet opened and filled, the video panes at their first frame, the panes
  // laid out, the time slider, time window and navigation bar set for the
  // imported data. Once the frame is complete.
  virtual void OnBackupImported() = 0;
  // The experiment file commands on the frame's documents.
  virtual ExperimentFileCommands& FileCommands() = 0;
  // The experiment's actions on the frame's action sheet: one added (the
  // sheet opened for it when it is not open), and the sheet's rows, null
  // while the sheet is not open.
  virtual void AddAction(std::uint32_t time, const std::string& text) = 0;
  virtual ActionViewRows* ActionRows() = 0;
  // The data pad's measurements (method 4) into the data sheet.
  virtual void ExportToDataSheet(std::int32_t method) = 0;
  // A settings archive named on the command line (the desktop's open of
  // one): loaded as Load User Config loads it; false when it was not. Once
  // the frame is complete.
  virtual bool OpenSettingsArchive(const std::string& path) = 0;
};

// Makes the main frame, complete, for the application handed in, which
// outlives it, with the application's document templates (registered with
// its document area); null when the frame could not be made, which ends the
// start-up.
using AppFrameFactory = std::function<std::unique_ptr<AppFrame>(CPelmoraApp& app, DocumentTemplates& templates)>;

}  // namespace ORV::Shell
