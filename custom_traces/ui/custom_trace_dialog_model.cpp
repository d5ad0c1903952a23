/*
 * Implements the dialog model: a list of shared trace contexts, a selection index (-1 for none)
 * and an edit flag, and the commands that change them. Save checks in a fixed order: script
 * syntax, text lengths against the experiment file, the four number edits, then the drawable
 * range. It returns at the first failure before touching the shared record. Only after all checks
 * pass does it update the record under the context's lock, write the definition file named after
 * the script hash and rewrite the index. Save and Delete notify the owner through Post; both
 * callbacks are optional, and Delete refuses when confirm is missing.
 */
#include "custom_traces/ui/custom_trace_dialog_model.h"

#include <ctime>
#include <filesystem>
#include <iterator>
#include <limits>
#include <utility>

#include "core/base/event_log.h"
#include "core/base/paths.h"
#include "core/base/trace_kinds.h"
#include "platform/os/number_text.h"
#include "platform/os/text.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/string_table.h"

namespace ORV::Traces {

NumberBox CustomTraceNumberBox(CustomTraceNumber number) {
  // The vertical limits use the limit rule; the two label counts use the label-count rule.
  return number == CustomTraceNumber::Minimum || number == CustomTraceNumber::Maximum ? TraceLimitBox()
                                                                                      : TraceLabelCountBox();
}

std::string CustomTraceNumberName(CustomTraceNumber number) {
  switch (number) {
    case CustomTraceNumber::Minimum:
      return "The minimum";
    case CustomTraceNumber::Maximum:
      return "The maximum";
    case CustomTraceNumber::Horizontal:
      return "The horizontal label count";
    case CustomTraceNumber::Vertical:
      return "The vertical label count";
  }
  // Reached only for a value outside the four enumerators.
  return {};
}

CustomTraceDialogModel::CustomTraceDialogModel(std::string folder, std::string noUnitText, ConfirmFn confirm,
                                               ErrorFn error)
    : folder_(std::move(folder)),
      noUnitText_(std::move(noUnitText)),
      confirm_(std::move(confirm)),
      error_(std::move(error)) {}

void CustomTraceDialogModel::SetCustomTraces(const std::map<int, std::shared_ptr<CustomTracesWithLuaContext>>& traces) {
  traces_.clear();
  // The keys are dropped; only their ascending order survives as list order.
  for (const auto& [key, context] : traces) traces_.push_back(context);
}

void CustomTraceDialogModel::Fill() {
  // Contexts given through SetCustomTraces take precedence; the index is read only when none were
  // given. On an empty list Select(0) yields -1.
  if (traces_.empty()) LoadCustomScriptsIndex(folder_, traces_, /*createFolder=*/false);
  editing_ = false;
  Select(0);
}

std::vector<std::string> CustomTraceDialogModel::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(traces_.size());
  for (const auto& context : traces_) {
    const auto trace = context ? context->GetTrace() : nullptr;
    // A null context or record still gets a line, an empty one, so line i stays entry i.
    lines.push_back(trace ? trace->Name : std::string());
  }
  return lines;
}

void CustomTraceDialogModel::Select(int index) {
  // Any index outside 0 to size-1 becomes -1; for example, 3 in a list of three entries.
  selection_ = index >= 0 && static_cast<std::size_t>(index) < traces_.size() ? index : -1;
}

CustomTraceFields CustomTraceDialogModel::Shown() const {
  CustomTraceFields f;
  f.code = kEmptyCode;
  if (selection_ < 0) return f;
  const auto trace = traces_[static_cast<std::size_t>(selection_)]->GetTrace();
  if (trace == nullptr) return f;
  // The record is read under the context's lock, so these fields never mix values from before and
  // after Save's locked update.
  auto lock = traces_[static_cast<std::size_t>(selection_)]->Lock();
  f.name = trace->Name;
  f.unitIndex = trace->UnitType;
  f.unitText = trace->UnitTypeString;
  // An empty script is shown as "return ", the same as when nothing is selected.
  f.code = trace->Code.empty() ? kEmptyCode : trace->Code;
  f.sampleRate = trace->ScriptType;
  // Formatted as whole numbers; Save reads them back by the same box rules.
  f.minimum = OS::FormatInt(trace->MinimumLimit);
  f.maximum = OS::FormatInt(trace->MaximumLimit);
  f.horizontal = OS::FormatInt(trace->HorizontalLabels);
  f.vertical = OS::FormatInt(trace->VerticalLabels);
  f.autoRange = trace->AutoRange;
  f.showUnit = trace->ShowUnit;
  return f;
}

void CustomTraceDialogModel::New() {
  auto trace = std::make_shared<CustomTraces>();
  trace->Name = kNewTraceName;
  trace->CreationDate = FormatCreationDate(std::time(nullptr));
  trace->Id = NewCustomTraceId();
  // Stored false marks the entry as never saved; Cancel drops it for that reason.
  trace->Stored = false;
  trace->ShowUnit = true;
  trace->AutoRange = true;
  trace->HorizontalLabels = 5;
  trace->VerticalLabels = 5;
  trace->MaximumLimit = 100;
  trace->MinimumLimit = 0;
  trace->ScriptType = 0;
  trace->UnitType = 0;
  trace->UnitTypeString = noUnitText_;
  auto context = std::make_shared<CustomTracesWithLuaContext>();
  context->SetTrace(std::move(trace));
  traces_.push_back(std::move(context));
  Select(static_cast<int>(traces_.size()) - 1);
  editing_ = true;
}

// Only the flag changes; without a selection, Save then returns NoSelection.
void CustomTraceDialogModel::Edit() { editing_ = true; }

CustomTraceDialogModel::SaveResult CustomTraceDialogModel::Save(const CustomTraceFields& fields) {
  if (selection_ < 0) return SaveResult::NoSelection;
  const auto& context = traces_[static_cast<std::size_t>(selection_)];
  const auto trace = context->GetTrace();
  if (trace == nullptr) return SaveResult::NoSelection;

  std::string why;
  if (!CheckScriptSyntax(fields.code, why)) {
    // The log keeps the checker's reason; the user sees only the generic message.
    LogInformation("Custom traces: the script of \"" + fields.name + "\" was not saved: " + why);
    if (error_) error_(kSyntaxErrorMessage);
    return SaveResult::SyntaxError;
  }
  // A trace shown in a window is saved with the experiment, whose file
  // holds each of its texts up to a length.
  CustomTraces candidate = *trace;
  // Only the copy gets the new texts, so a refusal leaves the shared record untouched.
  candidate.Code = fields.code;
  candidate.Name = fields.name;
  candidate.UnitTypeString = fields.unitText;
  if (!FitsExperimentFile(candidate)) {
    // The name in the log is cut to 64 UTF-16 units.
    LogInformation("Custom traces: \"" + OS::CutToUtf16Units(fields.name, 64) +
                   "\" was not saved: a text of it is longer than an experiment file holds");
    if (error_) error_(kTooLongMessage);
    return SaveResult::TooLong;
  }

  // Each number as typed, or the user is told what its edit takes.
  const std::pair<CustomTraceNumber, const std::string*> numbers[] = {
      {CustomTraceNumber::Minimum, &fields.minimum},
      {CustomTraceNumber::Maximum, &fields.maximum},
      {CustomTraceNumber::Horizontal, &fields.horizontal},
      {CustomTraceNumber::Vertical, &fields.vertical}};
  std::int32_t values[4] = {};
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    const NumberReading reading = ReadNumberBox(*numbers[i].second, CustomTraceNumberBox(numbers[i].first));
    // The first refused edit stops the loop. notTaken_ records it so the shell can focus that
    // edit.
    if (!reading.Taken()) {
      notTaken_ = numbers[i].first;
      if (error_)
        error_(UI::NumberRefusal(CustomTraceNumberName(numbers[i].first), CustomTraceNumberBox(numbers[i].first),
                                 *numbers[i].second));
      return SaveResult::NotTaken;
    }
    values[i] = static_cast<std::int32_t>(reading.value);
  }

  // Limits the trace's windows cannot draw are not kept: the dialog says so
  // as the trace settings do.
  if (!IsDrawableTraceRange(values[0], values[1])) {
    if (error_) error_(UI::LoadString(UI::kMaximumVerticalLimitLargerString));
    return SaveResult::RangeNotDrawable;
  }

  std::string path;
  bool written = false;
  {
    // The record is shared with the experiment and the views; it changes
    // under the context's lock, so an evaluation elsewhere sees it whole.
    auto lock = context->Lock();
    // From here on the entry counts as saved even if the file write below fails, so Cancel will
    // not drop it.
    trace->Stored = true;
    trace->Code = fields.code;
    trace->Name = fields.name;
    trace->UnitType = fields.unitIndex;
    trace->UnitTypeString = fields.unitText;
    trace->ScriptType = fields.sampleRate;
    trace->MinimumLimit = values[0];
    trace->MaximumLimit = values[1];
    trace->HorizontalLabels = values[2];
    trace->VerticalLabels = values[3];
    trace->AutoRange = fields.autoRange;
    trace->ShowUnit = fields.showUnit;

    // The file name is the hash of the record after its update, so a changed definition gets a new
    // name.
    path = JoinPath(folder_, ScriptSha256Hex(*trace) + ".xml");
    written = WriteCustomTraceXml(*trace, path);
    if (written) {
      // The old file is removed only after the new one has been written and only if the path
      // differs. A failed removal is ignored.
      if (!trace->FileName.empty() && trace->FileName != path) {
        std::error_code ec;
        std::filesystem::remove(trace->FileName, ec);
      }
      trace->FileName = path;
    }
  }
  if (!written) {
    LogError("Custom traces: the definition file \"" + path + "\" could not be written.");
    if (error_) error_("The custom trace could not be saved to \"" + path + "\".");
  }
  // The index is rewritten even when the definition file was not; its failure is only logged.
  if (!WriteCustomScriptsIndex(folder_, traces_, IndexIds::Written)) {
    LogError("Custom traces: the index \"" + JoinPath(folder_, kCustomScriptsIndexName) + "\" could not be written.");
  }
  editing_ = false;
  // wParam carries the index of the saved entry for the main frame.
  Post(kCustomTraceSavedMessage, static_cast<OS::WPARAM>(selection_));
  return written ? SaveResult::Saved : SaveResult::WriteFailed;
}

void CustomTraceDialogModel::Cancel() {
  if (selection_ >= 0) {
    const auto trace = traces_[static_cast<std::size_t>(selection_)]->GetTrace();
    // Only a never-saved entry is removed. A stored entry keeps its record, because only Save
    // writes to it.
    if (trace != nullptr && !trace->Stored) {
      traces_.erase(traces_.begin() + selection_);
      selection_ = -1;
    }
  }
  editing_ = false;
}

bool CustomTraceDialogModel::Delete() {
  if (selection_ < 0) return false;
  // A missing confirm callback counts as No.
  if (!confirm_ || !confirm_(kDeleteQuestion)) return false;
  const auto trace = traces_[static_cast<std::size_t>(selection_)]->GetTrace();
  if (trace != nullptr && !trace->FileName.empty()) {
    std::error_code ec;
    // A file that cannot be removed is ignored; the entry still leaves the list and the index.
    std::filesystem::remove(trace->FileName, ec);
  }
  traces_.erase(traces_.begin() + selection_);
  selection_ = -1;
  if (!WriteCustomScriptsIndex(folder_, traces_, IndexIds::Left)) {
    LogError("Custom traces: the index \"" + JoinPath(folder_, kCustomScriptsIndexName) + "\" could not be written.");
  }
  editing_ = false;
  Post(kCustomTraceDeletedMessage, 0);
  return true;
}

void CustomTraceDialogModel::Post(std::uint32_t message, OS::WPARAM wParam) const {
  // Without a notify target, posting does nothing.
  if (notify_) notify_->PostMessage(message, wParam, 0);
}

}  // namespace ORV::Traces
