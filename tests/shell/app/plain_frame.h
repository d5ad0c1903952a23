#pragma once
// A main frame for the application's tests: a plain window with the
// document area (the application's templates registered with it) and the
// experiment file commands on a record, with a host that has no views or
// panes. It has no ribbon and no sheets; closing it closes its window.
#include <QMainWindow>
#include <memory>
#include <string>

#include "platform/ui/document_area.h"
#include "platform/ui/string_table.h"
#include "shell/app/app_frame.h"
#include "shell/app/document_templates.h"
#include "shell/app/session_experiment.h"
#include "tests/shell/app/bare_file_host.h"
#include "tests/support/test_world.h"

namespace ORV::Test {

class PlainFrame : public Shell::AppFrame {
 public:
  // The file commands work on `experiment`, which outlives the frame.
  PlainFrame(Shell::DocumentTemplates& templates, ExperimentData& experiment)
      : window_(std::make_unique<QMainWindow>()),
        host_(experiment),
        access_(experiment, SharedConfiguration(), SharedClock()),
        files_(access_, host_) {
    window_->setWindowTitle(UI::ApplicationTitle());
    window_->setMinimumSize(800, 600);
    area_ = new UI::DocumentArea(window_.get());
    window_->setCentralWidget(area_);
    templates.RegisterWith(*area_);
  }
  QWidget* Window() override { return window_.get(); }
  UI::DocumentArea* Documents() override { return area_; }
  bool SetCommandText(UI::CommandId, const QString&) override { return false; }
  void OnClose() override { window_->close(); }
  void OnBackupImported() override {}
  Shell::ExperimentFileCommands& FileCommands() override { return files_; }
  void AddAction(std::uint32_t, const std::string&) override {}
  ActionViewRows* ActionRows() override { return nullptr; }
  void ExportToDataSheet(std::int32_t) override {}
  bool OpenSettingsArchive(const std::string&) override { return false; }

  BareHost& FileHost() { return host_; }

 private:
  std::unique_ptr<QMainWindow> window_;
  UI::DocumentArea* area_ = nullptr;
  BareHost host_;
  Shell::SessionExperiment access_;
  Shell::ExperimentFileCommands files_;
};

}  // namespace ORV::Test
