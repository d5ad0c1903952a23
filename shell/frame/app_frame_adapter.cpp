/*
 * Fits the main frame to the application's AppFrame interface. MakeMainAppFrame builds a
 * MainAppFrame, which creates the frame with options whose callbacks reach back into the
 * application, places a first-start window on the primary screen, and then starts a termination
 * watch on it. Each override forwards to the frame, its views, its ribbon, or, once a working
 * frame exists, that frame's commands. A frame that failed to be created is dropped, so the caller
 * gets null instead.
 */
#include "shell/frame/app_frame_adapter.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/ribbon_bar.h"
#include "shell/app/pelmora_app.h"
#include "shell/frame/frame_application_views.h"
#include "shell/frame/frame_command_host.h"
#include "shell/frame/termination.h"
#include "views/ui/action_view.h"

namespace ORV {
namespace {

// The callbacks capture `app` by reference and run only when the frame invokes them, so `app` must
// outlive the frame.
ProgramFrameOptions OptionsFor(Shell::CPelmoraApp& app) {
  ProgramFrameOptions options;
  options.checkForUpdates = [&app] { return app.CheckForUpdatesAtStartup(); };
  options.restart = [&app] { app.Restart(); };
  options.about = [&app] { app.OnAppAbout(); };
  return options;
}

class MainAppFrame final : public Shell::AppFrame {
 public:
  // A frame that could not be made is not Created(), and nothing more is
  // done with it.
  MainAppFrame(const MainFrameWorld& world, Shell::CPelmoraApp& app, Shell::DocumentTemplates& templates)
      : frame_(CreateMainFrame(world, templates, OptionsFor(app))) {
    if (!frame_->IsCreated()) return;
    // Nothing kept from an earlier run: the window takes the screen.
    if (!frame_->LayoutRestored()) {
      if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame_->PlaceForFirstStart(screen->availableGeometry());
    }
    // The watch is made only for a created frame, after it has been placed. It is declared after
    // frame_, so it is destroyed before the frame it watches.
    termination_ = std::make_unique<TerminationWatch>(*frame_);
  }
  bool Created() const { return frame_->IsCreated(); }

  QWidget* Window() override { return frame_.get(); }
  UI::DocumentArea* Documents() override { return frame_->Documents(); }
  bool SetCommandText(UI::CommandId id, const QString& text) override {
    // When there is no ribbon, or no element has `id`, no text is set and false tells the caller
    // so.
    UI::RibbonElement* element = frame_->Ribbon() ? frame_->Ribbon()->FindByID(id) : nullptr;
    if (!element) return false;
    element->SetText(text.toStdString());
    return true;
  }
  void OnClose() override { frame_->close(); }
  void WhenComplete(std::function<void()> then) override { frame_->WhenInstrumentsFound(std::move(then)); }
  void OnBackupImported() override {
    FrameViews& views = frame_->Views();
    views.SetLiveTrace(false);
    views.ShowActionSheet();
    // Until AtWork() gives a working frame there are no pane commands, so only this reset is
    // skipped; the views, layout and slider are reset regardless.
    if (WorkingFrame* work = frame_->AtWork()) work->Commands().Commands().ResetVideoPanes();
    frame_->UpdatePaneLayout(false, false);
    frame_->ResetTimeSlider();
  }
  Shell::ExperimentFileCommands& FileCommands() override { return frame_->FileCommands(); }
  void AddAction(std::uint32_t time, const std::string& text) override { frame_->Views().AddAction(time, text); }
  ActionViewRows* ActionRows() override { return frame_->Views().ActionSheet(); }
  void ExportToDataSheet(std::int32_t method) override { frame_->Views().ExportToDataSheet(method); }
  bool OpenSettingsArchive(const std::string& path) override {
    WorkingFrame* work = frame_->AtWork();
    // False both when no working frame exists yet and when the import itself fails.
    return work && work->Commands().Commands().ImportSettingsFrom(path);
  }

 private:
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<TerminationWatch> termination_;
};

}  // namespace

std::unique_ptr<Shell::AppFrame> MakeMainAppFrame(const MainFrameWorld& world, Shell::CPelmoraApp& app,
                                                  Shell::DocumentTemplates& templates) {
  auto frame = std::make_unique<MainAppFrame>(world, app, templates);
  // A frame that was not created is destroyed here, so no half-made frame reaches the caller.
  if (!frame->Created()) return nullptr;
  return frame;
}

}  // namespace ORV
