// The main frame's ribbon: the ribbon and its recent files and zone
// colours, the time span it shows; and what the working half made, as the
// rest of the program reads it through the frame.
#include <algorithm>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/base/time_text.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/string_table.h"
#include "shell/frame/frame_time_window.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/status_elements.h"

namespace ORV {

// Builds the main frame's ribbon, then fills it with the recent-file list and the zone colour
// palettes, and writes the time span into its time edit. The remaining methods forward camera,
// pane-layout and time-window requests to the working half held in `work_`. Each forwarder checks
// `work_` first: without it, calls do nothing, StatusBar gives null and CameraWindows gives an
// empty list. The ribbon methods other than LoadZoneColors check `ribbon_`, so calling them before
// CreateRibbon only updates the frame's own copy of the recent files.
bool CMainFrame::CreateRibbon() {
  auto* ribbon = new UI::RibbonBar(this);
  ribbon->setObjectName("Ribbon");
  std::string error;
  if (!ribbon->Create(router_, &error)) {
    LogError("CMainFrame::CreateRibbon() - the ribbon could not be made: " + error);
    delete ribbon;
    return false;
  }
  // The member is set only after Create succeeded; on failure the half-made bar was deleted above
  // and the caller gets false.
  ribbon_ = ribbon;
  setMenuWidget(ribbon_);
  ribbon_->SetApplicationModes(5);  // "Show" and "Video Module"
  // The style element, when the ribbon has one, is emptied and hidden; its command in the command
  // table does nothing.
  if (UI::RibbonElement* style = ribbon_->FindByID(ID_SET_STYLE)) {
    style->SetText(std::string());
    style->RemoveSubItems();
    style->SetVisible(false);
  }
  ribbon_->SetAccentColor(QColor(84, 107, 115));
  return true;
}

void CMainFrame::ShowRecentFiles() {
  // The frame keeps its own copy of the host's list; the ribbon model gets it only once the ribbon
  // exists.
  recentFiles_ = services_.host.RecentFiles();
  if (ribbon_) ribbon_->Model().SetRecentFiles(recentFiles_);
}

void CMainFrame::AddRecentFile(const std::string& path) {
  // The list is read back from the host after adding, so the ribbon shows the host's order and not
  // just the new path.
  services_.host.AddRecentFile(path);
  ShowRecentFiles();
}

void CMainFrame::LoadZoneColors() {
  // Candidate files are tried in order. The first that loads (a result that is not negative) fills
  // all three buttons and ends the method; when none loads, the palettes stay as they were.
  // `ribbon_` is used here without a check, so the ribbon must already exist.
  for (const std::string& path : services_.configuration.ColorsXmlCandidates()) {
    std::vector<ZoneColor> border, outer, inner;
    if (Configuration::LoadZoneColors(path, border, outer, inner) < 0) continue;
    const std::pair<UI::CommandId, const std::vector<ZoneColor>*> buttons[] = {{ID_ZONE_BORDER_COLOR_BUTTON, &border},
                                                                               {ID_ZONE_OUTER_COLOR_BUTTON, &outer},
                                                                               {ID_ZONE_INNER_COLOR_BUTTON, &inner}};
    for (const auto& [id, colors] : buttons) {
      auto* button = ribbon_->FindByID<UI::RibbonColorButton>(id);
      // A button missing from the ribbon is skipped; the other two still get their palettes.
      if (!button) continue;
      std::vector<UI::RibbonColorButton::Swatch> palette;
      for (const ZoneColor& c : *colors) palette.push_back({c.color, c.description});
      button->SetPalette(std::move(palette));
    }
    return;
  }
}

void CMainFrame::SetTimespanText(int seconds) {
  if (!ribbon_) return;
  // Negative seconds are clamped to 0 before the unsigned cast, so -5 becomes 0 and never a huge
  // wrapped value.
  if (auto* edit = ribbon_->FindByID<UI::RibbonEdit>(ID_SCALETIME_EDIT_TIME))
    edit->SetEditText(FormatTimeSeconds(static_cast<std::uint32_t>(std::max(seconds, 0))));
}

UI::RibbonStatusBar* CMainFrame::StatusBar() const { return work_ ? work_->StatusBar() : nullptr; }

const std::vector<CameraWindow*>& CMainFrame::CameraWindows() const {
  // A function-local static, so a reference can be returned even without the working half.
  static const std::vector<CameraWindow*> kNone;
  return work_ ? work_->CameraWindows() : kNone;
}

// These forwarders do nothing while the working half does not exist.
void CMainFrame::ConnectCamera(int index, const std::string& caption) {
  if (work_) work_->ConnectCamera(index, caption);
}

void CMainFrame::UpdatePaneLayout(bool reset, bool force) {
  if (work_) work_->UpdatePaneLayout(reset, force);
}

void CMainFrame::ResetTimeSlider() {
  if (work_) work_->TimeWindow().ResetSlider();
}

void CMainFrame::ShowOpenedExperimentTime() {
  if (work_) work_->TimeWindow().ShowOpenedExperiment();
}

}  // namespace ORV
