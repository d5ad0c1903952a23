/*
 * Probe waits while the port is marked, then marks it and returns a Hold whose destructor calls
 * Release to unmark it and wake all waiters.
 */
#include "instruments/port_probes.h"

#include <utility>

namespace ORV {

// Clearing the source's pointer keeps the port from being released twice.
PortProbes::Hold::Hold(Hold&& other) noexcept
    : probes_(std::exchange(other.probes_, nullptr)), port_(std::move(other.port_)) {}

PortProbes::Hold::~Hold() {
  if (probes_) probes_->Release(port_);
}

PortProbes::Hold PortProbes::Probe(const std::string& port) {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [&] { return !probing_.contains(port); });
  probing_.insert(port);
  return Hold(this, port);
}

void PortProbes::Release(const std::string& port) {
  {
    std::lock_guard lock(mutex_);
    probing_.erase(port);
  }
  released_.notify_all();
}

}  // namespace ORV
