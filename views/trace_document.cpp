/*
 * Keeps which trace a view shows (a built-in kind code, or a custom trace source with its code),
 * the zone it follows and its title, and stores each built-in kind's plot settings in the
 * application registry. SetTraceSource and SetTraceKind change the identity, the UpdateTitle calls
 * build a title from TraceName and hand it to the title listener, and Read/WriteTraceSettings use
 * the registry section TraceSettingsKey gives for the code and settings version. A code with no
 * section reads the TraceSettings defaults and writes nothing.
 */
#include "views/trace_document.h"

#include <cstdio>

#include "core/base/app_registry.h"
#include "core/base/trace_kinds.h"
#include "custom_traces/custom_trace_context.h"

namespace ORV::Views {

namespace {

// Only a stored 1 means true.
bool FlagOf(int stored) { return stored == 1; }

}  // namespace

CPelmoraDoc::CPelmoraDoc(AppRegistry& registry, int settingsVersion, TraceTexts texts)
    : registry_(registry), settingsVersion_(settingsVersion), texts_(std::move(texts)) {}

void CPelmoraDoc::SetTraceSource(std::int32_t code, std::shared_ptr<Traces::CustomTracesWithLuaContext> source) {
  code_ = code;
  source_ = std::move(source);
}

void CPelmoraDoc::SetTraceKind(std::int32_t code) {
  code_ = code;
  // A kind that is not a vessel kind follows no zone (None keeps it).
  if (code > kTraceNone && !IsVesselTraceKind(code)) zone_ = -1;
  // Without a source, TraceName and ReadTraceSettings take the built-in kind's name and unit.
  source_.reset();
}

// A custom source's name wins, and is empty when its definition is gone; otherwise the built-in
// display name, which is empty for any code that is not a built-in kind.
std::string CPelmoraDoc::TraceName() const {
  if (source_) {
    const auto definition = source_->GetTrace();
    return definition ? definition->Name : std::string();
  }
  return TraceKindDisplayName(texts_, code_);
}

void CPelmoraDoc::UpdateTitle(int zone) {
  const std::string name = TraceName();
  // A zone below 1 leaves zone_ as it was. For zone 2 and name Flow the title is the zone word,
  // then " 2:Flow".
  if (zone < 1) {
    SetTitle(name);
    return;
  }
  zone_ = zone;
  SetTitle(texts_(kZoneWord) + " " + std::to_string(zone) + ":" + name);
}

void CPelmoraDoc::UpdateTitleWithCamera(const std::string& cameraLabel, int zone) {
  const std::string name = TraceName();
  if (zone < 1) {
    SetTitle(cameraLabel + ":" + name);
    return;
  }
  zone_ = zone;
  SetTitle(cameraLabel + ":" + texts_(kZoneWord) + " " + std::to_string(zone) + ":" + name);
}

void CPelmoraDoc::SetTitle(std::string title) {
  title_ = std::move(title);
  if (titleListener_) titleListener_(title_);
}

void CPelmoraDoc::WriteTraceSettings(std::int32_t code, const TraceSettings& settings) {
  if (const auto section = TraceSettingsKey(code, settingsVersion_)) {
    // keep lives to the end of the block, so the base set next applies to all six writes.
    AppRegistry::BaseGuard keep(registry_);
    registry_.SetBase(*section);
    registry_.WriteInt("MinimumLimit", settings.minimum);
    registry_.WriteInt("MaximumLimit", settings.maximum);
    registry_.WriteInt("HorizontalLabels", settings.horizontalLabels);
    registry_.WriteInt("VerticalLabels", settings.verticalLabels);
    registry_.WriteInt("ShowTraceUnit", settings.showTraceUnit ? 1 : 0);
    registry_.WriteInt("AutoRange", settings.autoRange ? 1 : 0);
  }
  // The code and title are updated even when there is no section; a zone_ of -1 gives a title
  // without a zone.
  code_ = code;
  UpdateTitle(zone_);
}

TraceSettings CPelmoraDoc::ReadTraceSettings(std::int32_t code, std::string& unitText) const {
  TraceSettings s;
  if (const auto section = TraceSettingsKey(code, settingsVersion_)) {
    AppRegistry::BaseGuard keep(registry_);
    registry_.SetBase(*section);
    s.minimum = registry_.GetInt("MinimumLimit", s.minimum);
    s.maximum = registry_.GetInt("MaximumLimit", s.maximum);
    s.horizontalLabels = registry_.GetInt("HorizontalLabels", s.horizontalLabels);
    s.verticalLabels = registry_.GetInt("VerticalLabels", s.verticalLabels);
    // Missing values default to showing the unit and to a fixed range; any stored value other than
    // 1 reads as false.
    s.showTraceUnit = FlagOf(registry_.GetInt("ShowTraceUnit", 1));
    s.autoRange = FlagOf(registry_.GetInt("AutoRange", 0));
  }
  int unit = TraceUnitIndex(code);
  if (source_) {
    const auto definition = source_->GetTrace();
    // A source without a definition falls back to unit 0, the no-unit text.
    unit = definition ? definition->UnitType : 0;
    // A unit the user typed in place of one of the list.
    if (definition && unit < 0) {
      unitText = definition->UnitTypeString;
      return s;
    }
  }
  // The unit's text id is 43 plus the index: unit 2 reads id 45.
  unitText = texts_(kTraceUnitNameBase + static_cast<std::uint32_t>(unit));
  return s;
}

}  // namespace ORV::Views
