/*
 * Loads and saves the user's settings through an AppRegistry over a RegistryStore. Load reads the
 * "Settings" section first and then the version section, replacing out-of-range values with
 * defaults, taking zone-colour defaults from the first colors.xml that exists, and rebuilding the
 * calibration lists. Save writes the same values back inside one store batch. The static helpers
 * parse and format the calibration-list text and read colors.xml with pugixml. The experiment's
 * calibration block is built from ExperimentValues, with the configured values filling any entry
 * still marked -1.
 */
#include "core/base/configuration.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <pugixml.hpp>

#include "core/base/app_registry.h"
#include "core/base/event_log.h"
#include "platform/os/folders.h"
#include "platform/os/number_text.h"
#include "platform/os/registry_store.h"
#include "platform/os/text.h"

namespace ORV {

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kProductTypeValue = "ProductType";

// Backslash separates key levels, so the default SettingsVersion 5 gives "Version\5";
// SettingsVersion itself is never read from the store.
std::string VersionSection(int settingsVersion) { return "Version\\" + std::to_string(settingsVersion); }

float TextToFloat(std::string_view text) { return static_cast<float>(OS::LeadingDouble(text)); }

}  // namespace

// store_ is bound to *ownStore_, which works because ownStore_ is declared before store_ and so is
// constructed first.
Configuration::Configuration() : ownStore_(std::make_unique<OS::RegistryStore>()), store_(*ownStore_) {
  DefaultZoneColors = {ZoneBorderColor, ZoneOuterEdgeColor, ZoneInnerEdgeColor};
}

Configuration::Configuration(OS::RegistryStore& store) : store_(store) {
  DefaultZoneColors = {ZoneBorderColor, ZoneOuterEdgeColor, ZoneInnerEdgeColor};
}

Configuration::~Configuration() = default;

// A non-empty override replaces the whole list; an empty ProgramDir leaves only the installed data
// folder to try.
std::vector<std::string> Configuration::ColorsXmlCandidates() const {
  if (!colorsXmlOverride.empty()) return colorsXmlOverride;
  std::vector<std::string> out;
  const std::string programDir = OS::ProgramDir();
  if (!programDir.empty()) out.push_back(programDir + "/colors.xml");
  out.push_back(OS::InstalledDataDir() + "/colors.xml");
  return out;
}

void Configuration::Load() { Load(store_); }
void Configuration::Save() { Save(store_); }

void Configuration::Load(OS::RegistryStore& store) {
  // The damage report is only logged; loading goes on with whatever the store still holds.
  if (std::string damage = store.TakeDamageReport(); !damage.empty()) {
    LogWarning("Configuration::Load() - " + damage);
  }
  AppRegistry reg(store);
  reg.SetBase(kSettings);
  LastUsedFlowMeterPort = reg.GetString("LastUsedFlowMeterPort", "");
  LastUsedInterfacePort = reg.GetString("LastUsedInterfacePort", "");
  ProductType = reg.GetInt(kProductTypeValue, 0);
  PicoloChannel = reg.GetInt("PicoloChannel", 0);
  MinimumGBFree = reg.GetInt("MinimumGBFree", 7);
  BackupBufferDir = reg.GetString("BackupBufferDir", "");
  RunningBackupDirectory = reg.GetString("RunningBackupDirectory", "");
  AutoBackup = reg.GetInt("AutoBackup", 1) != 0;
  Debug = reg.GetInt("Debug", 0) != 0;
  SynchroniseDataCollection = reg.GetInt("SynchroniseDataCollection", 0) != 0;
  SampleFrequency = reg.GetInt("SampleFrequency", 3);
  DeviceMicroscopeTimeout = reg.GetInt("DeviceMicroscopeTimeout", 500);
  DeviceFlowMeterTimeout = reg.GetInt("DeviceFlowMeterTimeout", 500);
  DeviceHeaterTimeout = reg.GetInt("DeviceHeaterTimeout", 500);
  DevicePressureInterfaceTimeout = reg.GetInt("DevicePressureInterfaceTimeout", 100);
  DeviceNewPressureInterfaceTimeout = reg.GetInt("DeviceNewPressureInterfaceTimeout", 100);
  // Only this timeout has a floor: a stored 50 becomes 100, while the other timeouts are taken as
  // stored.
  if (DeviceNewPressureInterfaceTimeout < 100) DeviceNewPressureInterfaceTimeout = 100;

  // Everything below comes from the version section; the fields above stay in "Settings".
  reg.SetBase(VersionSection(SettingsVersion));
  PanelFontSize = reg.GetInt("PanelFontSize", 70);
  HeaderFontSize = reg.GetInt("HeaderFontSize", 80);
  CameraCalibrated = reg.GetInt("CameraCalibrated", 0) != 0;
  AutoThreshold = reg.GetInt("AutoThreshold", 0) != 0;
  InvertImage = reg.GetInt("InvertImage", 0) != 0;
  // Save writes the action-sheet flag under this name, so Load restores that flag.
  ActionViewShown = reg.GetInt("ShowActionView", 0) != 0;
  LiveTrace = reg.GetInt("LiveTrace", 0) != 0;
  SelectAllTraces = reg.GetInt("SelectAllTraces", 0) != 0;
  IgnoreLumen = reg.GetInt("IgnoreLumen", 0) != 0;
  for (int i = 0; i < 4; ++i) {
    // Keys Calibration_1 to Calibration_4 fill indices 0 to 3.
    Calibration[static_cast<std::size_t>(i)] =
        TextToFloat(reg.GetString("Calibration_" + std::to_string(i + 1), "1.0"));
  }
  Magnification = TextToFloat(reg.GetString("Magnification", "10.0"));
  TraceTimeSpan = reg.GetInt("TraceTimeSpan", 20);
  LastUsedAnalysisExportType = reg.GetInt("LastUsedAnalysisExportType", 0);
  LastUsedSequenceFilePath = reg.GetString("LastUsedSequenceFilePath", "");
  LastOpenedSequenceFile = reg.GetString("LastOpenedSequenceFile", "");
  LastUsedExperimentPath = reg.GetString("LastUsedExperimentPath", "");
  MinimumPressure = reg.GetInt("MinimumPressure", 0);
  MaximumPressure = reg.GetInt("MaximumPressure", 250);
  MinimumTemperature = reg.GetInt("MinimumTemperature", 20);
  MaximumTemperature = reg.GetInt("MaximumTemperature", 45);

  std::uint32_t borderDefault = kBuiltInBorderColor;
  std::uint32_t outerDefault = kBuiltInOuterEdgeColor;
  std::uint32_t innerDefault = kBuiltInInnerEdgeColor;
  // Only the first path that exists is tried, because of the break below, even when that file
  // fails to load; the installed copy is then not consulted.
  for (const std::string& path : ColorsXmlCandidates()) {
    if (!OS::PathExists(path)) continue;
    std::vector<ZoneColor> border, outer, inner;
    // A negative code discards the whole file, including lists already read, such as Outer when
    // Inner is missing.
    if (LoadZoneColors(path, border, outer, inner) >= 0) {
      // An empty list keeps the built-in colour of that list.
      if (!border.empty()) borderDefault = border.front().color;
      if (!outer.empty()) outerDefault = outer.front().color;
      if (!inner.empty()) innerDefault = inner.front().color;
    }
    break;
  }
  DefaultZoneColors = {borderDefault, outerDefault, innerDefault};
  // A stored colour wins over the file's default; the int round trip keeps 24-bit colour values
  // unchanged.
  ZoneBorderColor = static_cast<std::uint32_t>(reg.GetInt("ZoneBorderColor", static_cast<int>(borderDefault)));
  ZoneOuterEdgeColor = static_cast<std::uint32_t>(reg.GetInt("ZoneOuterEdgeColor", static_cast<int>(outerDefault)));
  ZoneInnerEdgeColor = static_cast<std::uint32_t>(reg.GetInt("ZoneInnerEdgeColor", static_cast<int>(innerDefault)));

  // Path lengths count characters (UTF-16 units), not bytes.
  MicroscopeDevicePath = reg.GetString("MicroscopeDevicePath", "");
  // Anything shorter than 5 characters, including a missing value, falls back to the built-in
  // path.
  if (OS::Utf16Length(MicroscopeDevicePath) < 5) MicroscopeDevicePath = kDefaultMicroscopeDevicePath;
  MultiInterfaceDevicePath = reg.GetString("MultiInterfaceDevicePath", "");
  const std::size_t multiLength = OS::Utf16Length(MultiInterfaceDevicePath);
  // The multi-interface path must be 5 to 26 characters long; a stored 30-character path is
  // replaced by the default.
  if (multiLength < 5 || multiLength > 26) MultiInterfaceDevicePath = kDefaultMultiInterfaceDevicePath;
  HeatControllerDevicePath = reg.GetString("HeatControllerDevicePath", "");
  // The heater path has no default: a short value is cleared to empty.
  if (OS::Utf16Length(HeatControllerDevicePath) < 5) HeatControllerDevicePath.clear();
  // Stored in hundredths, so 110 becomes 1.10 and 125 becomes 1.25.
  SonoFlowScaleFactor = static_cast<float>(reg.GetInt("SonoFlowScaleFactor", 110)) / 100.0f;
  VideoRecordingEnabled = reg.GetInt("VideoRecordingEnabled", 0) != 0;
  VideoRecordLowFactor = static_cast<std::uint16_t>(reg.GetInt("VideoRecordLowFactor", 6));
  VideoRecordMediumFactor = static_cast<std::uint16_t>(reg.GetInt("VideoRecordMediumFactor", 4));
  VideoRecordHighFactor = static_cast<std::uint16_t>(reg.GetInt("VideoRecordHighFactor", 2));
  VideoRecordSameAsSourceFactor = static_cast<std::uint16_t>(reg.GetInt("VideoRecordSameAsSourceFactor", 1));
  // When the key is missing, the default is the medium factor as just loaded, not the constant 4.
  VideoRecordFactor = static_cast<std::uint16_t>(reg.GetInt("VideoRecordFactor", VideoRecordMediumFactor));
  // The chosen factor must equal one of the four named factors. With 6, 4, 2, 1, a stored 3
  // becomes the medium factor 4.
  if (VideoRecordFactor != VideoRecordLowFactor && VideoRecordFactor != VideoRecordMediumFactor &&
      VideoRecordFactor != VideoRecordHighFactor && VideoRecordFactor != VideoRecordSameAsSourceFactor) {
    VideoRecordFactor = VideoRecordMediumFactor;
  }
  CustomUserWorkSpaceName = reg.GetString("CustomUserWorkSpaceName", "");
  // Unlike the flags read with != 0, only exactly 1 enables this check; a stored 2 disables it.
  FreshetCheckEnabled = reg.GetInt("FreshetCheckEnabled", 1) == 1;

  Magnifications.clear();
  // The count is capped at kMaxMagnificationCount, so a huge stored count cannot drive thousands
  // of reads.
  int count = reg.GetInt("MagnificationCount", 0);
  if (count > kMaxMagnificationCount) count = kMaxMagnificationCount;
  for (int i = 0; i < count; ++i) {
    const double v = OS::LeadingDouble(reg.GetString("Magnification" + std::to_string(i), ""));
    // Values outside 1 to 100 are dropped and the rest are reformatted to one decimal: "12.345"
    // becomes "12.3".
    if (v >= 1.0 && v <= 100.0) Magnifications.push_back(OS::FormatFixed(v, 1));
  }
  // "10.0" is supplied only when the count is below 1; a positive count whose entries are all
  // invalid leaves the list empty.
  if (count < 1) Magnifications = {"10.0"};

  for (int i = 0; i < 12; ++i)
    HotKeys[static_cast<std::size_t>(i)] = reg.GetString("HOTKEY_F" + std::to_string(i + 1), "");
  // Every Load marks the experiment's calibration as not set.
  ExperimentValues.fill(-1.0f);

  // The stored list replaces the one in memory (appending to it would double
  // the list on every further Load and Save).
  const std::string calibration = reg.GetString("CameraCalibrationAndMagnification", "");
  CalibrationLists.clear();
  if (!calibration.empty()) {
    // The parse result is ignored, so after malformed text the list holds whatever maps were built
    // before the error.
    ParseCalibrationList(calibration, CalibrationLists);
  } else {
    // With no stored list, each of the four cameras gets one entry keyed by the magnification
    // label. Magnification 10 gives key "10.0" with Calibration[i] as its scale.
    const std::string label = OS::FormatFixed(Magnification, 1);
    for (int i = 0; i < 4; ++i) {
      CalibrationMap map;
      map[label] = CalibrationEntry{Calibration[static_cast<std::size_t>(i)], Magnification, label};
      CalibrationLists.push_back(std::move(map));
    }
  }
}

void Configuration::Save(OS::RegistryStore& store) {
  // The batch spans the whole Save, so every write below is grouped within it.
  OS::RegistryStore::Batch batch(store);
  AppRegistry reg(store);
  // Booleans are stored as 1 or 0.
  auto b = [](bool v) { return v ? 1 : 0; };
  reg.SetBase(kSettings);
  reg.WriteString("LastUsedFlowMeterPort", LastUsedFlowMeterPort);
  reg.WriteString("LastUsedInterfacePort", LastUsedInterfacePort);
  reg.WriteInt(kProductTypeValue, ProductType);
  reg.WriteInt("PicoloChannel", PicoloChannel);
  reg.WriteInt("Debug", b(Debug));
  reg.WriteInt("MinimumGBFree", MinimumGBFree);
  reg.WriteInt("DeviceMicroscopeTimeout", DeviceMicroscopeTimeout);
  reg.WriteInt("DeviceHeaterTimeout", DeviceHeaterTimeout);
  reg.WriteInt("DevicePressureInterfaceTimeout", DevicePressureInterfaceTimeout);
  reg.WriteInt("DeviceNewPressureInterfaceTimeout", DeviceNewPressureInterfaceTimeout);
  reg.WriteInt("DeviceFlowMeterTimeout", DeviceFlowMeterTimeout);
  reg.WriteString("BackupBufferDir", BackupBufferDir);
  reg.WriteString("RunningBackupDirectory", RunningBackupDirectory);
  reg.WriteInt("AutoBackup", b(AutoBackup));
  reg.WriteInt("SynchroniseDataCollection", b(SynchroniseDataCollection));
  reg.WriteInt("SampleFrequency", SampleFrequency);

  reg.SetBase(VersionSection(SettingsVersion));
  reg.WriteInt("PanelFontSize", PanelFontSize);
  reg.WriteInt("HeaderFontSize", HeaderFontSize);
  reg.WriteInt("CameraCalibrated", b(CameraCalibrated));
  reg.WriteInt("AutoThreshold", b(AutoThreshold));
  reg.WriteInt("InvertImage", b(InvertImage));
  reg.WriteInt("ShowActionView", b(ActionViewShown));
  reg.WriteInt("LiveTrace", b(LiveTrace));
  reg.WriteInt("SelectAllTraces", b(SelectAllTraces));
  reg.WriteInt("IgnoreLumen", b(IgnoreLumen));
  reg.WriteInt("TraceTimeSpan", TraceTimeSpan);
  reg.WriteInt("LastUsedAnalysisExportType", LastUsedAnalysisExportType);
  for (int i = 0; i < 4; ++i)
    reg.WriteString("Calibration_" + std::to_string(i + 1),
                    OS::FormatFixed(Calibration[static_cast<std::size_t>(i)], 6));
  reg.WriteInt("VideoRecordingEnabled", b(VideoRecordingEnabled));
  reg.WriteInt("VideoRecordFactor", VideoRecordFactor);
  reg.WriteInt("VideoRecordLowFactor", VideoRecordLowFactor);
  reg.WriteInt("VideoRecordMediumFactor", VideoRecordMediumFactor);
  reg.WriteInt("VideoRecordHighFactor", VideoRecordHighFactor);
  reg.WriteString("Magnification", OS::FormatFixed(Magnification, 1));
  reg.WriteString("LastUsedSequenceFilePath", LastUsedSequenceFilePath);
  reg.WriteString("LastOpenedSequenceFile", LastOpenedSequenceFile);
  reg.WriteString("LastUsedExperimentPath", LastUsedExperimentPath);
  reg.WriteInt("MinimumPressure", MinimumPressure);
  reg.WriteInt("MaximumPressure", MaximumPressure);
  reg.WriteInt("MinimumTemperature", MinimumTemperature);
  reg.WriteInt("MaximumTemperature", MaximumTemperature);
  reg.WriteInt("ZoneBorderColor", static_cast<int>(ZoneBorderColor));
  reg.WriteInt("ZoneOuterEdgeColor", static_cast<int>(ZoneOuterEdgeColor));
  reg.WriteInt("ZoneInnerEdgeColor", static_cast<int>(ZoneInnerEdgeColor));
  // Rounded, not truncated: 1.1f * 100 is 110.0000024 but 1.15f * 100 is
  // 114.99999, which truncation would lower by one on every save.
  reg.WriteInt("SonoFlowScaleFactor", static_cast<int>(std::lround(static_cast<double>(SonoFlowScaleFactor) * 100.0)));
  reg.WriteString("MicroscopeDevicePath", MicroscopeDevicePath);
  reg.WriteString("MultiInterfaceDevicePath", MultiInterfaceDevicePath);
  reg.WriteString("HeatControllerDevicePath", HeatControllerDevicePath);
  reg.WriteString("CustomUserWorkSpaceName", CustomUserWorkSpaceName);
  reg.WriteInt("FreshetCheckEnabled", b(FreshetCheckEnabled));
  reg.WriteInt("MagnificationCount", static_cast<int>(Magnifications.size()));
  for (std::size_t i = 0; i < Magnifications.size(); ++i)
    reg.WriteString("Magnification" + std::to_string(i), Magnifications[i]);
  for (int i = 0; i < 12; ++i)
    reg.WriteString("HOTKEY_F" + std::to_string(i + 1), HotKeys[static_cast<std::size_t>(i)]);
  // An empty list writes nothing, so any text already in the store stays and the next Load reads
  // it back.
  if (!CalibrationLists.empty())
    reg.WriteString("CameraCalibrationAndMagnification", FormatCalibrationList(CalibrationLists));
}

// Reads directly from store_ under "Settings", independent of Load; a missing name gives an empty
// string.
std::string Configuration::GetSettingsString(std::string_view name) {
  AppRegistry reg(store_);
  reg.SetBase(kSettings);
  return reg.GetString(name, "");
}

// Writes directly to store_, outside any Save batch.
void Configuration::SetSettingsString(std::string_view name, std::string_view value) {
  AppRegistry reg(store_);
  reg.SetBase(kSettings);
  reg.WriteString(name, value);
}

// An entry of 0 counts as set, because the test is >= 0. Example: ExperimentValues
// {2,-1,-1,0.5,20}, Calibration all 1, Magnification 10 gives {20,2,1,1,0.5}.
std::array<float, 5> Configuration::ExperimentCalibrationBlock() const {
  std::array<float, 5> block{};
  const auto& ev = ExperimentValues;
  // The experiment's magnification is used only when camera 4's scale (index kCameraScale4) is
  // set; otherwise the configured magnification is used.
  block[0] = ev[kCameraScale4] >= 0.0f ? ev[kExperimentMagnification] : Magnification;
  for (std::size_t k = 0; k < 4; ++k) block[1 + k] = ev[k] >= 0.0f ? ev[k] : Calibration[k];
  return block;
}

float Configuration::ExperimentScale(std::size_t camera) const {
  // Any camera index of 4 or more gets scale 1.0.
  return camera < 4 ? ExperimentCalibrationBlock()[1 + camera] : 1.0f;
}

void Configuration::TakeCalibrationForExperiment() {
  // Copies values, so later changes to Calibration or Magnification do not reach the experiment's
  // block.
  for (std::size_t k = 0; k < 4; ++k) ExperimentValues[k] = Calibration[k];
  ExperimentValues[kExperimentMagnification] = Magnification;
}

std::string Configuration::GetTempWorkingDirectory() {
  // A folder of someone else is never written into.
  if (OS::IsOwnedDirectory(BackupBufferDir)) return BackupBufferDir;
  // The backup base is private to the user and survives a reboot; an
  // existing one that is a symbolic link or someone else's is refused.
  const std::string folder = OS::ProductStateDir() + "/ORV-TX5";
  if (OS::EnsurePrivateDir(folder)) {
    BackupBufferDir = folder;
  } else {
    LogError("Configuration::GetTempWorkingDirectory() - cannot use the backup folder '" + folder + "'");
  }
  // If BackupBufferDir was empty and the folder could not be made, the result is empty.
  return BackupBufferDir;
}

// Lists are appended to, not cleared, and are read in the order Outer, Inner, Border. An early
// return leaves the lists read before it filled.
int Configuration::LoadZoneColors(const std::string& path, std::vector<ZoneColor>& border,
                                  std::vector<ZoneColor>& outer, std::vector<ZoneColor>& inner) {
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) return kColorsNotXml;
  const pugi::xml_node root = doc.document_element();
  if (!root) return kColorsNotXml;
  auto readList = [](const pugi::xml_node& list, std::vector<ZoneColor>& out) {
    for (const pugi::xml_node& e : list.children()) {
      // Text and comment nodes between entries are skipped.
      if (e.type() != pugi::node_element) continue;
      // A missing attribute reads as 0 and each channel keeps only its low byte: R="300" gives 300
      // & 0xFF = 44.
      const unsigned r = static_cast<unsigned>(e.attribute("R").as_int(0)) & 0xFF;
      const unsigned g = static_cast<unsigned>(e.attribute("G").as_int(0)) & 0xFF;
      const unsigned bl = static_cast<unsigned>(e.attribute("B").as_int(0)) & 0xFF;
      out.push_back(ZoneColor{MakeColor(r, g, bl), e.attribute("Description").as_string("")});
    }
  };
  const pugi::xml_node o = root.child("Outer");
  if (!o) return kColorsNoOuter;
  readList(o, outer);
  const pugi::xml_node i = root.child("Inner");
  if (!i) return kColorsNoInner;
  readList(i, inner);
  const pugi::xml_node b = root.child("Border");
  if (!b) return kColorsNoBorder;
  readList(b, border);
  return kColorsOk;
}

int Configuration::ParseCalibrationList(std::string_view text, std::vector<CalibrationMap>& maps) {
  std::size_t pos = 0;
  const std::size_t n = text.size();
  if (n == 0) return kCalibrationOk;
  auto readNumber = [&](double& out) {
    // A decimal number in the "C" form after optional white space, as atof
    // reads it; an unparsable one counts as 0.
    while (pos < n && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::size_t end = pos;
    // Accepts digits, sign, point and exponent characters, such as "1.5e-3", and stops at the
    // comma or ']' that follows.
    while (end < n && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == '-' ||
                       text[end] == '+' || text[end] == 'e' || text[end] == 'E'))
      ++end;
    out = OS::LeadingDouble(text.substr(pos, end - pos));
    pos = end;
  };
  while (true) {
    if (pos >= n || text[pos] != '{') return kCalibrationNoOpenBrace;
    ++pos;
    // The map is added before its contents are checked, so an error inside a group leaves a partly
    // filled or empty map behind.
    maps.emplace_back();
    CalibrationMap& map = maps.back();
    while (true) {
      if (pos >= n || text[pos] != '[') return kCalibrationNoOpenBracket;
      ++pos;
      const std::size_t at = text.find('@', pos);
      if (at == std::string_view::npos) return kCalibrationNoAt;
      // The label is everything between '[' and the first '@' that follows.
      std::string label(text.substr(pos, at - pos));
      pos = at + 1;
      double magnification = 0;
      readNumber(magnification);
      if (pos >= n || text[pos] != ',') return kCalibrationNoComma;
      ++pos;
      double scale = 0;
      readNumber(scale);
      const std::size_t close = text.find(']', pos);
      // Text between the scale and ']' is skipped; with no ']' the position runs to the end, which
      // then fails as kCalibrationNoCloseBrace.
      pos = close == std::string_view::npos ? n : close + 1;
      // A repeated label within one group replaces the earlier entry.
      map[label] = CalibrationEntry{static_cast<float>(scale), static_cast<float>(magnification), label};
      if (pos < n && text[pos] == ',') {
        ++pos;
        continue;
      }
      if (pos >= n || text[pos] != '}') return kCalibrationNoCloseBrace;
      ++pos;
      break;
    }
    if (pos >= n) return kCalibrationOk;
    // A comma after the last group leaves the position at the end, which the next pass reports as
    // kCalibrationNoOpenBrace.
    if (text[pos] == ',') ++pos;
  }
}

// Output follows the grammar ParseCalibrationList reads, with entries in map key order. A Save and
// Load round trip rounds the magnification to one decimal, so 12.34 becomes 12.3.
std::string Configuration::FormatCalibrationList(const std::vector<CalibrationMap>& maps) {
  // Written whole, however long: a cut list would lose calibrations.
  std::string out;
  for (std::size_t m = 0; m < maps.size(); ++m) {
    if (m) out += ',';
    out += '{';
    bool first = true;
    for (const auto& [key, e] : maps[m]) {
      if (!first) out += ',';
      first = false;
      out += '[';
      // The label written is the entry's own label, not the map key.
      out += e.label;
      out += '@';
      out += OS::FormatFixed(e.magnification, 1);
      out += ',';
      out += OS::FormatFixed(e.scale, 6);
      out += ']';
    }
    out += '}';
  }
  return out;
}

}  // namespace ORV
