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

namespace {

// The position of the action a row stands for: the first of the row's time
// and text (rows of one time are told apart by their texts); none when the
// store does not hold it.
std::optional<std::size_t> ActionOf(const ActionStore& actions, std::uint32_t time, const std::string& text) {
  for (std::size_t at = 0; at < actions.Count(); ++at) {
    const ActionData action = actions.Get(at);
    if (action.time == time && action.text == text) return at;
  }
  return std::nullopt;
}

// The positions of the markers a row stands for: a marker is added once per
// camera, each copy under a key of its own, all of the row's time and text.
std::vector<std::size_t> MarkersOf(const MarkerStore& markers, std::uint32_t time, const std::string& text) {
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at < markers.Count(); ++at) {
    const MarkerData2 marker = markers.Get(at);
    if (marker.time == time && marker.text == text) found.push_back(at);
  }
  return found;
}

}  // namespace

void ActionSheetModel::EditDescription(std::size_t row, const std::string& text,
                                       const std::vector<CPelmoraView*>& views) {
  if (row >= rows_.size()) return;
  const std::string before = rows_[row].text;
  rows_[row].text = text;
  const std::uint32_t time = rows_[row].time;
  const std::vector<std::uint32_t> edited = experiment_.WithStores([&](MarkerStore& markers, ActionStore& actions) {
    if (const std::optional<std::size_t> at = ActionOf(actions, time, before)) {
      ActionData action = actions.Get(*at);
      action.text = text;
      actions.Put(*at, action, true);
    }
    std::vector<std::uint32_t> ids;
    for (const std::size_t at : MarkersOf(markers, time, before)) {
      MarkerData2 marker = markers.Get(at);
      marker.text = text;
      markers.Put(at, marker, true);
      ids.push_back(markers.Keys()[at]);
    }
    return ids;
  });
  // Each view finds the annotation of its camera's copy in its own map.
  for (const std::uint32_t id : edited)
    for (CPelmoraView* view : views) view->SetMarkerCaption(id, text);
  experiment_.modified = true;
}

void ActionSheetModel::DeleteRows(std::vector<std::size_t> rows, const std::vector<CPelmoraView*>& views) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it >= rows_.size()) continue;
    const Row& row = rows_[*it];
    // The action and every copy of its marker leave the experiment too, so
    // that they do not come back when the experiment is read again.
    const std::vector<std::uint32_t> deleted = experiment_.WithStores([&](MarkerStore& markers, ActionStore& actions) {
      std::vector<std::uint32_t> ids;
      for (const std::size_t at : MarkersOf(markers, row.time, row.text)) ids.push_back(markers.Keys()[at]);
      for (const std::uint32_t id : ids) markers.Delete(id);
      if (const std::optional<std::size_t> at = ActionOf(actions, row.time, row.text))
        actions.Delete(actions.Keys()[*at]);
      return ids;
    });
    for (const std::uint32_t id : deleted)
      for (CPelmoraView* view : views) view->OnMarkerRemoved(id);
    DeleteRow(*it);
  }
  if (!rows.empty()) experiment_.modified = true;
}

void ActionSheetModel::Clear() {
  if (rows_.empty()) return;
  rows_.clear();
  experiment_.WithStores([](MarkerStore&, ActionStore& actions) {
    actions.Reset();
    return 0;
  });
  // Also for an experiment without zones: else the cleared actions come
  // back when it is read again.
  experiment_.modified = true;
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
