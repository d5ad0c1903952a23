// The main frame's ribbon and status bar: the ribbon and its recent files,
// zone colours and combo boxes, the status bar's elements, the function-key
// buttons' texts, and the time span and position the ribbon shows.
#include <QStatusBar>
#include <algorithm>
#include <memory>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/base/time_text.h"
#include "core/experiment/experiment_data.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "platform/ui/string_table.h"
#include "shell/frame/frame_time_window.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/status_elements.h"

namespace ORV {

namespace {

// "F1" to "F12", appended in two steps (the release build's restrict check
// misreads a literal plus a temporary string).
std::string FunctionKeyName(int k) {
  std::string name = "F";
  name += std::to_string(k + 1);
  return name;
}
using UI::LoadString;

}  // namespace

UI::RibbonStatusBar* CMainFrame::StatusBar() const { return statusBar_; }

bool CMainFrame::CreateRibbon() {
  auto* ribbon = new UI::RibbonBar(this);
  ribbon->setObjectName("Ribbon");
  std::string error;
  if (!ribbon->Create(router_, &error)) {
    LogError("CMainFrame::OnCreate() - the ribbon could not be made: " + error);
    delete ribbon;
    return false;
  }
  ribbon_ = ribbon;
  setMenuWidget(ribbon_);
  ribbon_->SetApplicationModes(5);  // "Show" and "Video Module"
  if (UI::RibbonElement* style = ribbon_->FindByID(ID_SET_STYLE)) {
    style->SetText(std::string());
    style->RemoveSubItems();
    style->SetVisible(false);
  }
  ribbon_->SetAccentColor(QColor(84, 107, 115));
  return true;
}

void CMainFrame::ShowRecentFiles() {
  recentFiles_ = services_.host.RecentFiles();
  if (ribbon_) ribbon_->Model().SetRecentFiles(recentFiles_);
}

void CMainFrame::AddRecentFile(const std::string& path) {
  services_.host.AddRecentFile(path);
  ShowRecentFiles();
}

void CMainFrame::LoadZoneColors() {
  for (const std::string& path : services_.configuration.ColorsXmlCandidates()) {
    std::vector<ZoneColor> border, outer, inner;
    if (Configuration::LoadZoneColors(path, border, outer, inner) < 0) continue;
    const std::pair<UI::CommandId, const std::vector<ZoneColor>*> buttons[] = {{ID_ZONE_BORDER_COLOR_BUTTON, &border},
                                                                               {ID_ZONE_OUTER_COLOR_BUTTON, &outer},
                                                                               {ID_ZONE_INNER_COLOR_BUTTON, &inner}};
    for (const auto& [id, colors] : buttons) {
      auto* button = ribbon_->FindByID<UI::RibbonColorButton>(id);
      if (!button) continue;
      std::vector<UI::RibbonColorButton::Swatch> palette;
      for (const ZoneColor& c : *colors) palette.push_back({c.color, c.description});
      button->SetPalette(std::move(palette));
    }
    return;
  }
}

void CMainFrame::CreateStatusBar() {
  UI::RibbonStatusBar& bar = *statusBar_;
  auto navigation = std::make_unique<CNavigationControllerBar>();
  navigation->SetNavigate([this](std::int32_t position) { NavigateTo(position); });
  navigation_ = navigation.get();
  bar.AddElement(std::move(navigation), "Navigation", false);
  statusBar_->SetNavigationBar(navigation_);
  statusBar_->Popup().SetPictureSource(IndexImagePictures(services_.experiment));
  if (productType_ == kPressureChamber) {
    auto progress = std::make_unique<CORVRibbonProgressBar>(LoadString(UI::kSequencerStartedString));
    sequencerProgress_ = progress.get();
    bar.AddElement(std::move(progress), "Sequencer");
    bar.AddSeparator();
  }
  if (productType_ == kIncubationChamber) {
    auto heat = std::make_unique<CORVRibbonHeatControllerBar>(LoadString(UI::kFlowOffString));
    heatBar_ = heat.get();
    bar.AddElement(std::move(heat), "Heat controller");
    bar.AddSeparator();
  }
  const Configuration& config = services_.configuration;
  for (int k = 0; k < kFunctionKeys; ++k) {
    auto button = std::make_unique<UI::StatusBarButton>(kFunctionKeyButtons[k], FunctionKeyName(k));
    bar.AddElement(std::move(button), config.HotKeys[k]);
  }
  auto start = std::make_unique<UI::StatusBarButton>(ID_STATUS_START_BUTTON, ribbonTexts_[2]);
  start->SetToolTipText(ribbonTexts_[3]);
  bar.AddExtendedElement(std::move(start), "Start");
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>("\t\t\t\t\t\t\t"), "Start/Stop data collection", false);
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>(std::string(25, ' ')), "Clock");
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>(std::string(14, ' ')), "Elapsed time");
  bar.AddExtendedSeparator();
  bar.AddExtendedElement(std::make_unique<UI::StatusBarLabel>("------------"), "Instrument time");
  bar.AddExtendedSeparator();
  setStatusBar(nullptr);
  // The bar sits under the docks, across the whole window.
  auto* holder = new QStatusBar(this);
  holder->setSizeGripEnabled(true);
  holder->addWidget(statusBar_, 1);
  statusBar_->show();
  setStatusBar(holder);
}

void CMainFrame::NavigateTo(std::int32_t position) {
  // The time window moves the views, the video panes and the slider.
  if (timeWindow_) timeWindow_->NavigateTo(position);
}

void CMainFrame::ResetTimeSlider() {
  if (timeWindow_) timeWindow_->ResetSlider();
}

void CMainFrame::FillCombos() {
  if (auto* cameras = ribbon_->FindByID<UI::RibbonComboBox>(ID_RIBBON_CAMERA_COMBO)) {
    cameras->RemoveAllItems();
    for (const std::string& caption : captions_) cameras->AddItem(caption);
    cameras->SelectItem(0);
  }
  // The camera pane starts on the first camera window.
  AttachCameraPane(0);
  FillVideoQualityCombo();
  if (auto* exportCombo = ribbon_->FindByID<UI::RibbonComboBox>(ID_TRACE_EXPORT_COMBO)) {
    exportCombo->RemoveAllItems();
    for (const std::uint32_t id :
         {UI::kMeanValueString, UI::kMaximumValueString, UI::kMinimumValueString, UI::kAverageSlopeString})
      exportCombo->AddItem(LoadString(id));
    exportCombo->SelectItem(std::clamp(services_.configuration.LastUsedAnalysisExportType, 0, 3));
  }
}

void CMainFrame::FillVideoQualityCombo() {
  auto* quality = ribbon_ ? ribbon_->FindByID<UI::RibbonComboBox>(ID_RECORD_QUALITY_COMBO) : nullptr;
  if (!quality) return;
  const Configuration& config = services_.configuration;
  quality->RemoveAllItems();
  quality->AddItem(LoadString(UI::kLowString));
  quality->AddItem(LoadString(UI::kMediumString));
  quality->AddItem(LoadString(UI::kHighString));
  if (cameraKind_ == kCameraTypeImagingSource) quality->AddItem(LoadString(UI::kSameSourceString));
  if (config.VideoRecordFactor == config.VideoRecordLowFactor) {
    quality->SelectItem(0);
  } else if (config.VideoRecordFactor == config.VideoRecordHighFactor) {
    quality->SelectItem(2);
  } else {
    quality->SelectItem(1);
  }
}

void CMainFrame::UpdateMarkerButtons() {
  const Configuration& config = services_.configuration;
  const std::string command = LoadString(UI::kCommandString);
  for (int k = 0; k < kFunctionKeys; ++k) {
    if (ribbon_) {
      if (UI::RibbonElement* button = ribbon_->FindByID(kFunctionKeyButtons[k])) {
        button->SetText(config.HotKeys[k].empty() ? FunctionKeyName(k) : config.HotKeys[k]);
        button->SetDescription(command);
      }
    }
    if (statusBar_) {
      if (UI::StatusBarElement* element = statusBar_->FindElement(kFunctionKeyButtons[k])) {
        element->SetLabel(config.HotKeys[k]);
        element->SetToolTipText(config.HotKeys[k]);
      }
    }
  }
}

void CMainFrame::SetTimespanText(int seconds) {
  if (!ribbon_) return;
  if (auto* edit = ribbon_->FindByID<UI::RibbonEdit>(ID_SCALETIME_EDIT_TIME))
    edit->SetEditText(FormatTimeSeconds(static_cast<std::uint32_t>(std::max(seconds, 0))));
}

}  // namespace ORV
