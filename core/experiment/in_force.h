#pragma once
// Which record of a time-ordered list is in force at a time: what the trace
// values read of one list at the time of a record of another. Headless; the
// caller holds whatever guards the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ORV {

// The record in force at t: the last whose time is not above t, the first
// when all are later, none when the list is empty. The lists are in time
// order, so a binary search finds it. A series walks forward in time, so the
// answer is mostly the last one or the one after it: `hint` keeps the last
// answer and is checked first (it is only a guess, valid for any list).
template <class List, class TimeOf>
std::optional<std::size_t> InForce(const List& list, std::uint32_t t, TimeOf timeOf, std::size_t& hint) {
  if (list.empty()) return std::nullopt;
  const std::size_t n = list.size();
  const auto holds = [&](std::size_t i) { return timeOf(list[i]) <= t && (i + 1 == n || t < timeOf(list[i + 1])); };
  if (hint < n && holds(hint)) return hint;
  if (hint + 1 < n && holds(hint + 1)) return ++hint;
  const auto later = std::upper_bound(list.begin(), list.end(), t,
                                      [&](std::uint32_t time, const auto& s) { return time < timeOf(s); });
  hint = later == list.begin() ? 0 : static_cast<std::size_t>(later - list.begin()) - 1;
  return hint;
}

// The record as it stood at t, before anything stamped t came: the last
// whose time is below t, the first when none is; none when the list is empty.
template <class List, class TimeOf>
std::optional<std::size_t> StoodAt(const List& list, std::uint32_t t, TimeOf timeOf, std::size_t& hint) {
  if (list.empty()) return std::nullopt;
  if (t == 0) return hint = 0;
  return InForce(list, t - 1, timeOf, hint);
}

}  // namespace ORV
