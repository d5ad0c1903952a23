#include "views/action_sheet.h"

#include <algorithm>

#include "core/base/time_text.h"
#include "core/experiment/experiment_data.h"
#include "views/trace_view.h"

namespace ORV::Views {

std::string ActionSheetModel::TimeText(std::size_t row) const {
  const std::uint32_t relative = rows_.at(row).time - experiment_.startTick;
  return FormatTimeSecondsFraction(static_cast<double>(relative) / 1000.0);
}

std::size_t ActionSheetModel::InsertAction(const ActionData& action) {
  const auto at = std::upper_bound(rows_.begin(), rows_.end(), action.time,
                                   [](std::uint32_t t, const Row& r) { return t < r.time; });
  const auto row = static_cast<std::size_t>(at - rows_.begin());
  rows_.insert(at, Row{action.time, action.text});
  return row;
}

void ActionSheetModel::DeleteRow(std::size_t row) {
  if (row < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

std::optional<std::int64_t> ActionSheetModel::GoToSeconds(std::size_t row, int traceTimeSpan) const {
  if (row >= rows_.size()) return std::nullopt;
  std::int64_t seconds = (rows_[row].time - experiment_.startTick) / 1000;
  if (traceTimeSpan > 2 && seconds >= 1) --seconds;
  return seconds;
}

void ActionSheetModel::EditDescription(std::size_t row, const std::string& text,
                                       const std::vector<CPelmoraView*>& views) {
  if (row >= rows_.size()) return;
  const std::string before = rows_[row].text;
  rows_[row].text = text;
  // Each view finds the annotation of its camera's copy in its own map.
  for (const std::uint32_t id : experiment_.RenameMarker(rows_[row].time, before, text))
    for (CPelmoraView* view : views) view->SetMarkerCaption(id, text);
}

void ActionSheetModel::DeleteRows(std::vector<std::size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it >= rows_.size()) continue;
    // The action and every copy of its marker leave the experiment too, so
    // that they do not come back when the experiment is read again.
    experiment_.DeleteMarker(rows_[*it].time, rows_[*it].text);
    DeleteRow(*it);
  }
}

void ActionSheetModel::Clear() {
  if (rows_.empty()) return;
  rows_.clear();
  // Every row deleted: no marker stays without its action (also for an
  // experiment without zones, which is marked changed too: else what was
  // cleared comes back when it is read again).
  experiment_.DeleteEveryMarkerAndAction();
}

void ActionSheetModel::EditTitle(const std::string& title) {
  experiment_.Update([&](ExperimentContents& c) {
    c.title = title;
    return 0;
  });
  textsUnwritten_ = true;
}

void ActionSheetModel::EditExperimentDescription(const std::string& description) {
  experiment_.Update([&](ExperimentContents& c) {
    c.description = description;
    return 0;
  });
  textsUnwritten_ = true;
}

void ActionSheetModel::WriteEditedTexts() {
  if (!textsUnwritten_) return;
  textsUnwritten_ = false;
  experiment_.WriteTitleAndDescription();
}

}  // namespace ORV::Views
