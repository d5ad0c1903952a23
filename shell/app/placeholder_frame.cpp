/*
 * Builds a minimal main frame: a plain window with the application title and a minimum size of 800
 * by 600. Its central widget is a document area with the document templates registered on it. The
 * frame owns the window, and the area is parented to that window. It sets no ribbon texts, records
 * no actions, has no action rows and ignores an imported backup.
 */
#include <QCloseEvent>
#include <QMainWindow>

#include "platform/ui/document_area.h"
#include "platform/ui/string_table.h"
#include "shell/app/app_frame.h"
#include "shell/app/document_templates.h"

namespace ORV::Shell {
namespace {

class PlaceholderFrame : public AppFrame {
 public:
  explicit PlaceholderFrame(DocumentTemplates& templates) : window_(std::make_unique<QMainWindow>()) {
    window_->setWindowTitle(UI::ApplicationTitle());
    window_->setMinimumSize(800, 600);
    area_ = new UI::DocumentArea(window_.get());
    window_->setCentralWidget(area_);
    templates.RegisterWith(*area_);
  }
  QWidget* Window() override { return window_.get(); }
  UI::DocumentArea* Documents() override { return area_; }
  // Returns false for every command id, because this window has no buttons whose text could be
  // set.
  bool SetCommandText(UI::CommandId, const QString&) override { return false; }
  void OnClose() override {
    if (window_) window_->close();
  }
  void OnBackupImported() override {}
  void AddAction(std::uint32_t, const std::string&) override {}
  ActionViewRows* ActionRows() override { return nullptr; }

 private:
  std::unique_ptr<QMainWindow> window_;
  UI::DocumentArea* area_ = nullptr;
};

}  // namespace

std::unique_ptr<AppFrame> MakePlaceholderFrame(DocumentTemplates& templates) {
  return std::make_unique<PlaceholderFrame>(templates);
}

}  // namespace ORV::Shell
