// The experiment's cameras and custom traces.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/custom_trace_context.h"

// PutUserCustomTraces gives the user's index entry i the identity kFirstCustomTraceIdentity + i
// and splits the map at kFirstExperimentTraceIdentity, so an overlap would put a user's script
// among the experiment's own identities.
static_assert(ORV::kFirstCustomTraceIdentity + static_cast<std::int32_t>(ORV::Traces::kMaxIndexEntries) <=
                  ORV::kFirstExperimentTraceIdentity,
              "the user's scripts and the experiment's own traces are numbered apart");

namespace ORV {

namespace {

using Traces::CustomTracesWithLuaContext;

// Gives an empty name both for a missing trace and for a trace that holds no definition.
std::string TraceName(const std::shared_ptr<CustomTracesWithLuaContext>& trace) {
  if (trace == nullptr) return {};
  const std::shared_ptr<Traces::CustomTraces> definition = trace->GetTrace();
  return definition != nullptr ? definition->Name : std::string();
}

using Traces::SameScript;

// Whether two traces are of one script of the user's (SameScript).
bool SameScript(const std::shared_ptr<CustomTracesWithLuaContext>& a,
                const std::shared_ptr<CustomTracesWithLuaContext>& b) {
  // Two null pointers count as one script; one null pointer against a live one never matches.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return SameScript(a->GetTrace().get(), b->GetTrace().get());
}

// The custom-trace identities from `from` up that the calculations name.
std::set<std::int32_t> CalculationTraces(const ExperimentData& data, std::int32_t from) {
  // Reads the calculations under the record's own access, before any caller takes
  // customTraceLock_.
  return data.Read([from](const ExperimentContents& c) {
    std::set<std::int32_t> identities;
    for (const CalculationData& r : c.calculations)
      if (r.traceKind >= from) identities.insert(r.traceKind);
    return identities;
  });
}

}  // namespace

bool ExperimentData::AddCamera(std::string_view uniqueName) {
  return Update([&](ExperimentContents& c) {
    // Refuses once kMaxCameras names are held; the label counts from 1, so the first camera added
    // is labelled "Camera 1".
    if (c.cameraNames.size() >= kMaxCameras) return false;
    c.cameraNames.emplace_back(uniqueName);
    c.cameraLabels.push_back("Camera " + std::to_string(c.cameraNames.size()));
    return true;
  });
}

void ExperimentData::InitCustomTraces() { LoadCustomTracesFrom(Traces::CustomScriptsFolder()); }

void ExperimentData::LoadCustomTracesFrom(const std::string& folder) {
  PutUserCustomTraces(Traces::LoadCustomScriptsIndex(folder), true);
}

// Rereads the default folder's index and merges it without dropping existing entries, then returns
// the last entry whose name matches, or null.
std::shared_ptr<CustomTracesWithLuaContext> ExperimentData::LoadCustomTraces(std::string_view name) {
  const Traces::CustomTraceList list = Traces::LoadCustomScriptsIndex(Traces::CustomScriptsFolder());
  PutUserCustomTraces(list, false);
  std::shared_ptr<CustomTracesWithLuaContext> found;
  for (const auto& trace : list)
    if (TraceName(trace) == name) found = trace;
  return found;
}

void ExperimentData::PutUserCustomTraces(const Traces::CustomTraceList& list, bool replace) {
  // Taken before the lock: only identities that calculations name are worth keeping when the index
  // changes under them.
  const std::set<std::int32_t> named = CalculationTraces(*this, kFirstCustomTraceIdentity);
  std::map<std::int32_t, std::int32_t> moved;
  {
    std::lock_guard lock(customTraceLock_);
    // On replace, the user's old entries are dropped and only the experiment's own (from
    // kFirstExperimentTraceIdentity up) are carried over; otherwise every entry is kept and user
    // slots are overwritten.
    auto map = std::make_shared<CustomTraceMap>(
        replace ? customTraces_->lower_bound(kFirstExperimentTraceIdentity) : customTraces_->begin(),
        customTraces_->end());
    for (std::size_t i = 0; i < list.size(); ++i)
      (*map)[kFirstCustomTraceIdentity + static_cast<std::int32_t>(i)] = list[i];
    for (const std::int32_t identity : named) {
      if (identity >= kFirstExperimentTraceIdentity) continue;
      const auto was = customTraces_->find(identity);
      // An identity that held no trace before has nothing to keep, so its calculations stay as
      // they are.
      if (was == customTraces_->end() || was->second == nullptr) continue;
      const auto now = map->find(identity);
      // The calculation's slot still holds its script, so nothing moves.
      if (now != map->end() && SameScript(was->second, now->second)) continue;
      // The script elsewhere in the index (the index was reordered), else
      // the trace as it was, under an identity of the experiment's own.
      std::int32_t kept = -1;
      for (std::size_t i = 0; i < list.size() && kept < 0; ++i)
        if (SameScript(was->second, list[i])) kept = kFirstCustomTraceIdentity + static_cast<std::int32_t>(i);
      // For example, a calculation on F+2 whose script now sits at index 0 moves to F+0; if the
      // script left the index, it moves to a fresh own identity that keeps the old trace.
      if (kept < 0) {
        kept = NextOwnIdentity(*map);
        // With no identity left, the calculation keeps its old number.
        if (kept < 0) continue;
        (*map)[kept] = was->second;
      }
      moved[identity] = kept;
    }
    // The new map replaces the old one whole, so a reader under the lock sees either the old set
    // or the new one.
    customTraces_ = std::move(map);
  }
  if (moved.empty()) return;
  // The calculations are renumbered after the lock is released, since Update does not need
  // customTraceLock_.
  Update([&](ExperimentContents& c) {
    for (CalculationData& r : c.calculations)
      if (const auto it = moved.find(r.traceKind); it != moved.end()) r.traceKind = it->second;
    return 0;
  });
}

std::shared_ptr<CustomTracesWithLuaContext> ExperimentData::GetCustomTrace(std::int32_t identity) {
  std::lock_guard lock(customTraceLock_);
  const auto it = customTraces_->find(identity);
  if (it != customTraces_->end()) return it->second;
  // A missing identity in the custom range is held with no trace, so NextOwnIdentity will not give
  // it out later; such placeholders appear in GetCustomTraces with an empty name.
  if (identity >= kFirstCustomTraceIdentity) (*customTraces_)[identity] = nullptr;
  return nullptr;
}

// Unlike GetCustomTrace, this never adds a placeholder.
std::shared_ptr<CustomTracesWithLuaContext> ExperimentData::FindCustomTrace(std::int32_t identity) const {
  std::lock_guard lock(customTraceLock_);
  const auto it = customTraces_->find(identity);
  return it != customTraces_->end() ? it->second : nullptr;
}

std::vector<std::pair<std::int32_t, std::string>> ExperimentData::GetCustomTraces() const {
  std::lock_guard lock(customTraceLock_);
  std::vector<std::pair<std::int32_t, std::string>> traces;
  traces.reserve(customTraces_->size());
  for (const auto& [identity, trace] : *customTraces_) traces.emplace_back(identity, TraceName(trace));
  return traces;
}

// In file mode the experiment's own identities stand for a name; otherwise the user's do. For
// example, live mode with "Speed" at F+1 and E+0 offers F+1 only, and two user entries F+1 and F+3
// are offered as "Speed" and "Speed (2)".
std::vector<std::pair<std::int32_t, std::string>> ExperimentData::OfferedCustomTraces() const {
  const bool fromFile = mode.load() == kModeFile;
  const auto preferred = [&](std::int32_t identity) { return (identity >= kFirstExperimentTraceIdentity) == fromFile; };
  std::map<std::string, std::vector<std::int32_t>> byName;  // each name's identities, in their order
  {
    std::lock_guard lock(customTraceLock_);
    for (const auto& [identity, trace] : *customTraces_)
      if (trace != nullptr && trace->GetTrace() != nullptr) byName[TraceName(trace)].push_back(identity);
  }
  std::vector<std::pair<std::int32_t, std::string>> offered;
  // A name with no identity on the preferred side keeps every identity it has.
  for (auto& [name, identities] : byName) {
    // The side that stands for the name, where both hold it.
    if (std::any_of(identities.begin(), identities.end(), preferred))
      std::erase_if(identities, [&](std::int32_t identity) { return !preferred(identity); });
    // Two of one side, told apart by their labels.
    for (std::size_t k = 0; k < identities.size(); ++k)
      offered.emplace_back(identities[k], k == 0 ? name : name + " (" + std::to_string(k + 1) + ")");
  }
  // The list is ordered by identity, not by name.
  std::sort(offered.begin(), offered.end());
  return offered;
}

CustomTraceMap ExperimentData::UserCustomTraces() const {
  std::lock_guard lock(customTraceLock_);
  // Includes placeholders below kFirstExperimentTraceIdentity.
  return CustomTraceMap(customTraces_->begin(), customTraces_->lower_bound(kFirstExperimentTraceIdentity));
}

std::int32_t ExperimentData::AddCustomTrace(const std::shared_ptr<Traces::CustomTraces>& definition) {
  if (definition == nullptr) return -1;
  {
    std::lock_guard lock(customTraceLock_);
    for (const auto& [identity, trace] : *customTraces_) {
      // The match is on the name alone, so the first identity in order holding that name is
      // returned, even one with a different script.
      if (trace != nullptr && TraceName(trace) == definition->Name) return identity;
    }
  }
  return AddOwnCustomTrace(definition);
}

std::int32_t ExperimentData::AddOwnCustomTrace(const std::shared_ptr<Traces::CustomTraces>& definition) {
  if (definition == nullptr) return -1;
  // The reservation already advances nextOwnIdentity_, so a second caller between here and the
  // insert below gets a higher identity.
  const std::int32_t identity = ReserveCustomTraceIdentity();
  if (identity < 0) {
    LogError("ExperimentData::AddCustomTrace() - no identity left for custom trace '" + definition->Name + "'");
    return -1;
  }
  auto trace = std::make_shared<CustomTracesWithLuaContext>();
  trace->SetTrace(definition);
  std::lock_guard lock(customTraceLock_);
  (*customTraces_)[identity] = std::move(trace);
  return identity;
}

std::int32_t ExperimentData::ReserveCustomTraceIdentity() {
  std::lock_guard lock(customTraceLock_);
  return NextOwnIdentity(*customTraces_);
}

std::int32_t ExperimentData::NextOwnIdentity(const CustomTraceMap& map) {
  // Above every identity given out, and every one held (an identity asked
  // for is held with no trace).
  std::int64_t next = nextOwnIdentity_;
  // int64 keeps the highest key + 1 from overflowing. For example, with nextOwnIdentity_ at E and
  // E+4 as the highest key, E+5 is returned and nextOwnIdentity_ becomes E+6.
  if (!map.empty()) next = std::max<std::int64_t>(next, std::int64_t{map.rbegin()->first} + 1);
  // Returns -1 once the custom range is used up, leaving nextOwnIdentity_ unchanged.
  if (next > kLastCustomTraceIdentity) return -1;
  nextOwnIdentity_ = static_cast<std::int32_t>(next) + 1;
  return static_cast<std::int32_t>(next);
}

std::int32_t ExperimentData::IdentityOf(std::int32_t code,
                                        const std::shared_ptr<const Traces::CustomTraces>& definition) {
  if (definition == nullptr) return -1;
  const auto holds = [&](const std::shared_ptr<CustomTracesWithLuaContext>& trace) {
    return trace != nullptr && trace->GetTrace() == definition;
  };
  const auto holdsItsScript = [&](const std::shared_ptr<CustomTracesWithLuaContext>& trace) {
    return holds(trace) || (trace != nullptr && SameScript(trace->GetTrace().get(), definition.get()));
  };
  std::lock_guard lock(customTraceLock_);
  // The identity the caller already has wins if it holds this definition or its script.
  if (const auto it = customTraces_->find(code); it != customTraces_->end() && holdsItsScript(it->second)) return code;
  // Otherwise the same definition object is preferred anywhere, and only then the same script,
  // both in identity order.
  for (const auto& [identity, trace] : *customTraces_)
    if (holds(trace)) return identity;
  for (const auto& [identity, trace] : *customTraces_)
    if (holdsItsScript(trace)) return identity;
  // Returns -1 when the definition is null or when no identity is left.
  const std::int32_t identity = NextOwnIdentity(*customTraces_);
  if (identity < 0) return -1;
  // The record holds the very definition the window shows, as a window and
  // the record share the traces of the user's scripts.
  auto trace = std::make_shared<CustomTracesWithLuaContext>();
  trace->SetTrace(std::const_pointer_cast<Traces::CustomTraces>(definition));
  (*customTraces_)[identity] = std::move(trace);
  return identity;
}

void ExperimentData::ForgetOwnCustomTraces() {
  // Own identities that calculations still name survive; every other own entry is dropped, while
  // the user's entries are always kept.
  const std::set<std::int32_t> named = CalculationTraces(*this, kFirstExperimentTraceIdentity);
  std::lock_guard lock(customTraceLock_);
  auto map = std::make_shared<CustomTraceMap>(customTraces_->begin(),
                                              customTraces_->lower_bound(kFirstExperimentTraceIdentity));
  for (const std::int32_t identity : named)
    if (const auto it = customTraces_->find(identity); it != customTraces_->end()) map->insert(*it);
  customTraces_ = std::move(map);
  // For example, calculations naming E+2 and E+7 keep those two, and numbering restarts at E+8;
  // with none, it restarts at kFirstExperimentTraceIdentity.
  nextOwnIdentity_ = named.empty() ? kFirstExperimentTraceIdentity : *named.rbegin() + 1;
}

}  // namespace ORV
