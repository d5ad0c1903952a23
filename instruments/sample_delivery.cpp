/*
 * Copies wait in one mutex-guarded queue in ticket order: PostSample appends one per message, and
 * TakeRecord drops any older tickets it passes, so a handler that takes ticket n discards copies
 * below n.
 */
#include "instruments/sample_delivery.h"

#include "platform/os/tick_source.h"

namespace ORV {

bool SampleInbox::PostSample(std::uint32_t kind, const SampleRecord& record) {
  if (!target_) return false;
  // The copy is queued and the message posted under one lock, so the order
  // of the copies is the order of the messages even with several workers.
  std::lock_guard lock(mutex_);
  const OS::LPARAM ticket = next_++;
  pending_.push_back({ticket, record, OS::GetTickCount()});
  // Past kMaxPending the oldest copy goes, even if its message is still queued.
  if (pending_.size() > kMaxPending) pending_.pop_front();
  if (target_->PostMessage(WM_NEW_SAMPLE, kind, ticket)) return true;
  // A failed post takes its copy back, so no copy waits for a message that never comes.
  if (!pending_.empty() && pending_.back().ticket == ticket) pending_.pop_back();
  return false;
}

bool SampleInbox::Post(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM lParam) {
  if (!target_) return false;
  std::lock_guard lock(mutex_);
  return target_->PostMessage(message, wParam, lParam);
}

std::optional<SampleRecord> SampleInbox::TakeRecord(OS::LPARAM ticket, std::uint32_t* postedTick) {
  // Ticket 0, a post with no copy, finds nothing without locking.
  if (ticket <= 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  while (!pending_.empty() && pending_.front().ticket < ticket) pending_.pop_front();
  if (pending_.empty() || pending_.front().ticket != ticket) return std::nullopt;
  SampleRecord record = std::move(pending_.front().record);
  if (postedTick) *postedTick = pending_.front().postedTick;
  pending_.pop_front();
  return record;
}

std::size_t SampleInbox::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

bool PostToAll(const std::vector<std::shared_ptr<SampleInbox>>& listeners, std::uint32_t kind,
               const SampleRecord& record) {
  bool posted = true;
  // A null listener counts as a failed post; every listener is still tried.
  for (const auto& listener : listeners) posted = listener && listener->PostSample(kind, record);
  return posted;
}

}  // namespace ORV
