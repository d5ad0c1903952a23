/*
 * Keeps the data sheet's tables, one per calculation method, as text cells built from calculation
 * records, and mirrors edits and deletions into the experiment's stored calculations. TableFor
 * creates a table at its method's first row and records the method in order_, which fixes the
 * order the tables are listed in. Statistic methods share one row per group: the group head opens
 * the row, and each continuation adds its trace's value in a column for its zone and kind, created
 * on demand. Refresh rebuilds every table from the stored records, while the other calls change
 * the stored records and the tables together.
 */
#include "views/data_sheet/data_sheet_model.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/base/time_text.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "custom_traces/custom_trace_context.h"
#include "platform/ui/string_table.h"
#include "views/trace_texts.h"

namespace ORV::Views {

namespace {

std::string Format(const char* format, double value) {
  char text[64];
  // Output longer than the buffer is cut to 63 characters and stays terminated.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Values are shown at single precision, as they were measured.
std::string FormatValue(const char* format, double value) { return Format(format, double(float(value))); }

bool IsStatistic(std::int32_t method) { return method >= CalculationData::kMean && method <= CalculationData::kSlope; }

// Columns of a statistic row.
enum : int { kComment = 0, kStart = 1, kEnd = 2, kDuration = 3, kCount = 4, kSd = 5, kSe = 6 };

}  // namespace

int DataSheetTable::FixedColumnCount() const { return static_cast<int>(DataSheetModel::FixedCaptions(method).size()); }

DataSheetModel::DataSheetModel(ExperimentData& experiment) : experiment_(experiment) {}

DataSheetModel::~DataSheetModel() = default;

std::string DataSheetModel::MethodCaption(std::int32_t method) {
  // Methods outside 0 to kMethods-1 get no caption. A valid method's string id is the mean value
  // string's id offset by the method.
  if (method < 0 || method >= kMethods) return {};
  return UI::LoadString(UI::kMeanValueString + std::uint32_t(method));
}

std::vector<std::string> DataSheetModel::FixedCaptions(std::int32_t method) {
  // Video measurement tables have four fixed columns. Every other method has five, and the mean
  // adds SD and SE for seven, which matches the kSd and kSe indices above.
  if (method == CalculationData::kVideoMeasurement) return {"Comment", "Time", "Measurement", "Camera"};
  std::vector<std::string> captions = {UI::LoadString(UI::kSheetCommentString), UI::LoadString(UI::kSheetStartString),
                                       UI::LoadString(UI::kSheetEndString), UI::LoadString(UI::kSheetDurationString),
                                       UI::LoadString(UI::kCountString)};
  if (method == CalculationData::kMean) {
    captions.push_back(UI::LoadString(UI::kSDString));
    captions.push_back(UI::LoadString(UI::kSEString));
  }
  return captions;
}

std::string DataSheetModel::TraceCaption(std::int32_t traceKind, std::int32_t zone) const {
  if (traceKind >= kFirstCustomTraceIdentity) {
    // The trace the experiment holds under the row's identity; a row whose
    // trace it holds no definition of says so.
    if (const auto trace = experiment_.FindCustomTrace(traceKind))
      if (const auto definition = trace->GetTrace()) return definition->Name;
    return UI::LoadString(UI::kUndefinedCustomTraceString);
  }
  // A kind that is neither custom nor built-in gets an empty caption.
  if (!IsBuiltInTraceKind(traceKind)) return {};
  const std::string name = TraceKindDisplayName([](std::uint32_t id) { return UI::LoadString(id); }, traceKind);
  // Pulse and Puller rows name no zone.
  if (zone == -1 || traceKind == kTraceNone || traceKind == kTracePulse || traceKind == kTracePuller) return name;
  // A zone appears in spaced parentheses: zone 2 gives "<name> ( 2 )".
  return name + " ( " + std::to_string(zone) + " )";
}

const DataSheetTable* DataSheetModel::Table(std::int32_t method) const {
  const auto it = tables_.find(method);
  return it == tables_.end() ? nullptr : it->second.get();
}

DataSheetTable& DataSheetModel::TableFor(std::int32_t method) {
  // operator[] inserts an empty pointer for a new method, and the check below fills it once. So
  // order_ holds each method once, in the order of first use.
  auto& table = tables_[method];
  if (!table) {
    table = std::make_unique<DataSheetTable>();
    table->method = method;
    table->captions = FixedCaptions(method);
    order_.push_back(method);
  }
  return *table;
}

int DataSheetModel::MaxTraceColumns() const {
  int most = 0;
  for (const auto& [method, table] : tables_) most = std::max(most, table->TraceColumnCount());
  return most;
}

int DataSheetModel::AddMeasurementRow(std::int32_t method, std::int32_t traceKind, std::int32_t zone, double value,
                                      double start, double end, int row, std::string_view comment, std::int32_t count,
                                      double sd, double se) {
  if (method < 0 || method >= kMethods) return -1;
  DataSheetTable& table = TableFor(method);
  if (method == CalculationData::kVideoMeasurement) {
    // A video measurement always takes a new row and no trace column. Here the row argument is not
    // an index but the text of the fourth column, and it is returned unchanged.
    table.rows.push_back(
        {std::string(comment), FormatTimeSecondsFraction(start), FormatValue("%.2f", value), std::to_string(row)});
    return row;
  }
  // A trace column is keyed by zone and kind: zone 2 of kind 5 is 205, and kind 5 with zone -1 is
  // -95.
  const std::int32_t key = zone * 100 + traceKind;
  auto column = table.columns.find(key);
  if (column == table.columns.end()) {
    // A new column goes after all existing ones, and every existing row grows to match, so each
    // row has as many cells as there are captions.
    column = table.columns.emplace(key, static_cast<int>(table.captions.size())).first;
    table.captions.push_back(TraceCaption(traceKind, zone));
    for (auto& cells : table.rows) cells.resize(table.captions.size());
  }
  // A non-negative row is a continuation. It only fills its column in that existing row, and it is
  // returned even when out of range, in which case nothing is written.
  if (row >= 0) {
    if (std::size_t(row) < table.rows.size())
      table.rows[std::size_t(row)][std::size_t(column->second)] = FormatValue("%.3f", value);
    return row;
  }
  // A new row holds the comment, the times, the duration in seconds with one decimal, and the
  // value in its column. A negative count, SD or SE leaves that cell blank.
  std::vector<std::string> cells(table.captions.size());
  cells[kComment] = comment;
  cells[kStart] = FormatTimeSecondsFraction(start);
  cells[kEnd] = FormatTimeSecondsFraction(end);
  cells[kDuration] = Format("%.1f", end - start);
  cells[std::size_t(column->second)] = FormatValue("%.3f", value);
  if (count >= 0) cells[kCount] = std::to_string(count);
  if (method == CalculationData::kMean) {
    if (sd >= 0.0) cells[kSd] = Format("%.4f", sd);
    if (se >= 0.0) cells[kSe] = Format("%.4f", se);
  }
  table.rows.push_back(std::move(cells));
  // Continuations of this group are given this index as their row.
  return static_cast<int>(table.rows.size()) - 1;
}

int DataSheetModel::AddMeasurementRow(const CalculationData& r) {
  return AddMeasurementRow(r.kind, r.traceKind, r.zone, r.value, r.selectionStart, r.selectionEnd, r.group, r.comment,
                           r.count, r.sd, r.standardError);
}

void DataSheetModel::DestroyCameraTables() {
  tables_.clear();
  order_.clear();
}

void DataSheetModel::Refresh() {
  // The rebuild starts from no tables, so the methods are ordered by their first record in the
  // stored list.
  DestroyCameraTables();
  const std::vector<CalculationData> records =
      experiment_.Read([](const ExperimentContents& c) { return c.calculations; });
  // The row each statistic method opened last: its continuations fill it.
  std::map<std::int32_t, int> lastRow;
  for (CalculationData r : records) {
    if (IsStatistic(r.kind)) {
      if (r.IsGroupHead()) {
        lastRow[r.kind] = AddMeasurementRow(r);
        continue;
      }
      const auto opened = lastRow.find(r.kind);
      if (opened == lastRow.end()) continue;  // a cell without its row
      // The continuation goes into the row this rebuild gave its head, whatever index its stored
      // group holds.
      r.group = opened->second;
    }
    AddMeasurementRow(r);
  }
}

int DataSheetModel::AddCalculation(std::vector<CalculationData> records) {
  int row = -1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    CalculationData& r = records[i];
    // The comment is cut before storing, so the stored record and the cell hold the same text.
    r.comment = CutCalculationComment(r.comment);
    if (r.kind == CalculationData::kVideoMeasurement) {
      // Video measurements are stored and shown one by one, and row ends as the value returned for
      // the last of them.
      experiment_.AddCalculationData(r);
      row = AddMeasurementRow(r);
      continue;
    }
    // The first record is stored as the group head and opens the row; later ones are stored with
    // the head's sheet row as their group and fill that row's columns. For example, three mean
    // records open row 4, the next two fill its columns, and 4 is returned.
    r.group = i == 0 ? CalculationData::kGroupHead : row;
    experiment_.AddCalculationData(r);
    const int shown = AddMeasurementRow(r);
    if (i == 0) row = shown;
  }
  return row;
}

void DataSheetModel::AddVideoMeasurements() {
  // Each taken row is stored in the experiment before it is shown, so a later Refresh yields it
  // again.
  for (const CalculationData& r : experiment_.DataPad().TakeRows()) {
    experiment_.AddCalculationData(r);
    AddMeasurementRow(r);
  }
}

void DataSheetModel::SetComment(std::int32_t method, int row, std::string_view text) {
  const auto it = tables_.find(method);
  // An unknown method or an out-of-range row changes nothing, not even the modified flag.
  if (it == tables_.end() || row < 0 || std::size_t(row) >= it->second->rows.size()) return;
  // The cell takes the cut comment, while the experiment is passed the text as given.
  it->second->rows[std::size_t(row)][kComment] = CutCalculationComment(text);
  experiment_.SetCalculationComment(method, row, text);
  experiment_.modified = true;
}

void DataSheetModel::DeleteRows(std::int32_t method, std::vector<int> rows) {
  const auto it = tables_.find(method);
  if (it == tables_.end()) return;
  DataSheetTable& table = *it->second;
  std::sort(rows.begin(), rows.end());
  // Duplicates and out-of-range indices are removed before the experiment sees the list: {3,1,3,9}
  // on five rows becomes {1,3}.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::erase_if(rows, [&](int n) { return n < 0 || std::size_t(n) >= table.rows.size(); });
  experiment_.DeleteCalculationRows(method, rows);
  // Erasing from the highest index down keeps the lower indices still to be erased pointing at the
  // same rows.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) table.rows.erase(table.rows.begin() + *r);
  // The experiment is marked modified even when no valid row remained.
  experiment_.modified = true;
}

void DataSheetModel::Clear() {
  DestroyCameraTables();
  // The tables go in any case, but the experiment is marked modified only when ClearCalculations
  // returns true.
  if (experiment_.ClearCalculations()) experiment_.modified = true;
}

}  // namespace ORV::Views
