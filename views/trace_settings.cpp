/*
 * Lists the trace kinds the settings dialog offers and moves settings between the chosen row and
 * the trace document. The constructor puts in the built-in kinds the interface has, then the
 * custom traces sorted by code, and selects the row matching the document's code. Select fills
 * fields_ from the registry for a built-in kind or from the definition for a custom trace. Accept
 * parses the four boxes, checks the range and writes back through the row Select last chose, so
 * Select must have run first.
 */
#include "views/trace_settings.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/base/trace_kinds.h"
#include "custom_traces/custom_trace_context.h"

namespace ORV::Views {

TraceSettingsEditor::TraceSettingsEditor(CPelmoraDoc& doc, CustomTraceList customTraces, std::uint32_t interfaceType,
                                         TraceTexts texts)
    : doc_(doc), custom_(std::move(customTraces)), texts_(std::move(texts)) {
  // With kInterfaceWithoutOutletFlowForce, Force, Flow and Outlet are dropped; any other interface
  // type keeps every kind.
  const auto leftOut = [&](int kind) {
    if (interfaceType == kInterfaceWithoutForce) return kind == kTraceForce;
    if (interfaceType == kInterfaceWithoutOutletFlowForce)
      return kind == kTraceForce || kind == kTraceFlow || kind == kTraceOutlet;
    return false;
  };
  for (int kind = 0; kind < kTraceKindCount; ++kind)
    if (!leftOut(kind)) rows_.push_back({kind, TraceKindDisplayName(texts_, kind)});
  // custom_ itself is sorted, so its rows follow in code order.
  std::sort(custom_.begin(), custom_.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
  for (const OfferedCustomTrace& offered : custom_) {
    const auto definition = offered.trace ? offered.trace->GetTrace() : nullptr;
    // The given label first, else the definition's name, else an empty name.
    rows_.push_back({offered.code, !offered.label.empty() ? offered.label
                                   : definition           ? definition->Name
                                                          : std::string()});
  }
  // The last row whose code matches wins; with no match the first row is chosen.
  int chosen = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].code == doc_.TraceCode()) chosen = static_cast<int>(i);
  Select(chosen);
}

std::shared_ptr<Traces::CustomTracesWithLuaContext> TraceSettingsEditor::CustomOf(std::int32_t code) const {
  for (const OfferedCustomTrace& offered : custom_)
    if (offered.code == code) return offered.trace;
  return nullptr;
}

const TraceSettingsEditor::Fields& TraceSettingsEditor::Select(int row) {
  // An out-of-range row changes neither the selection nor the fields.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return fields_;
  selected_ = row;
  const std::int32_t code = rows_[static_cast<std::size_t>(row)].code;
  // A custom trace whose definition is gone shows the TraceSettings defaults with no unit.
  fields_ = Fields{};
  // The boxes stay empty strings, and Accept refuses a locked row before reading them.
  if (code == kTraceNone) {
    fields_.editable = false;
    return fields_;
  }
  TraceSettings s;
  if (IsCustomTraceId(code)) {
    const auto trace = CustomOf(code);
    if (const auto definition = trace ? trace->GetTrace() : nullptr) {
      s = TraceSettings{definition->MinimumLimit,   definition->MaximumLimit, definition->HorizontalLabels,
                        definition->VerticalLabels, definition->ShowUnit,     definition->AutoRange};
      // A negative UnitType marks a unit the user typed, kept as text.
      fields_.unit = definition->UnitType >= 0
                         ? texts_(kTraceUnitNameBase + static_cast<std::uint32_t>(definition->UnitType))
                         : definition->UnitTypeString;
    }
  } else {
    // Only the settings are used from this read.
    s = doc_.ReadTraceSettings(code, fields_.unit);
    // The kind's own unit, also while the document shows a custom trace.
    fields_.unit = texts_(kTraceUnitNameBase + static_cast<std::uint32_t>(TraceUnitIndex(code)));
  }
  fields_.minimum = std::to_string(s.minimum);
  fields_.maximum = std::to_string(s.maximum);
  fields_.horizontalLabels = std::to_string(s.horizontalLabels);
  fields_.verticalLabels = std::to_string(s.verticalLabels);
  fields_.showUnit = s.showTraceUnit;
  fields_.autoRange = s.autoRange;
  return fields_;
}

// The two limits follow the limit rule and the two label counts follow the label-count rule.
NumberBox TraceSettingsEditor::Takes(Box box) {
  return box == Box::Minimum || box == Box::Maximum ? TraceLimitBox() : TraceLabelCountBox();
}

std::string TraceSettingsEditor::Name(Box box) {
  switch (box) {
    case Box::Minimum:
      return "The minimum";
    case Box::Maximum:
      return "The maximum";
    case Box::HorizontalLabels:
      return "The count of horizontal labels";
    case Box::VerticalLabels:
      return "The count of vertical labels";
  }
  // A Box value outside the four enumerators gets an empty name.
  return {};
}

TraceSettingsEditor::Outcome TraceSettingsEditor::Accept(const Fields& f) {
  const std::pair<Box, const std::string*> boxes[] = {{Box::Minimum, &f.minimum},
                                                      {Box::Maximum, &f.maximum},
                                                      {Box::HorizontalLabels, &f.horizontalLabels},
                                                      {Box::VerticalLabels, &f.verticalLabels}};
  // "None" has no settings: its locked boxes are empty, a range no view
  // draws, as before they were read.
  if (!fields_.editable) return Outcome::RangeNotDrawable;
  // Filled in box order (minimum, maximum, horizontal, vertical), the order TraceSettings takes
  // below.
  int values[4] = {};
  for (std::size_t i = 0; i < std::size(boxes); ++i) {
    const NumberReading reading = ReadNumberBox(*boxes[i].second, Takes(boxes[i].first));
    // Reading stops at the first box it cannot take; refused_ keeps that box and its text.
    if (!reading.Taken()) {
      refused_ = {boxes[i].first, *boxes[i].second};
      return Outcome::NotTaken;
    }
    values[i] = static_cast<int>(reading.value);
  }
  const TraceSettings s{values[0], values[1], values[2], values[3], f.showUnit, f.autoRange};
  // A minimum of 50 with a maximum of 20 returns here, with nothing stored.
  if (!IsDrawableTraceRange(s.minimum, s.maximum)) return Outcome::RangeNotDrawable;
  // selected_ stays -1 only when no Select found a row in range.
  if (selected_ < 0) return Outcome::Stored;
  const std::int32_t code = rows_[static_cast<std::size_t>(selected_)].code;
  if (IsCustomTraceId(code)) {
    const auto trace = CustomOf(code);
    if (const auto definition = trace ? trace->GetTrace() : nullptr) {
      // The lock is held for all six assignments, until the block ends.
      auto lock = trace->Lock();
      definition->MinimumLimit = s.minimum;
      definition->MaximumLimit = s.maximum;
      definition->HorizontalLabels = s.horizontalLabels;
      definition->VerticalLabels = s.verticalLabels;
      definition->ShowUnit = s.showTraceUnit;
      definition->AutoRange = s.autoRange;
    }
    // The document takes this trace as its source, so its title and unit come from the definition.
    doc_.SetTraceSource(code, trace);
  }
  // For every code this records the code and retitles the document; the registry is written only
  // where TraceSettingsKey gives a section.
  doc_.WriteTraceSettings(code, s);
  return Outcome::Stored;
}

}  // namespace ORV::Views
