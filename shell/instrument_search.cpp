#include "shell/instrument_search.h"

#include <system_error>
#include <utility>

namespace ORV {

bool InstrumentSearch::Start(std::function<void()> work) {
  if (started_) return false;
  started_ = true;
  if (run_ == Run::kOnItsOwnThread) {
    try {
      thread_ = std::thread(work);
      return true;
    } catch (const std::system_error&) {
      // No thread to be had: the caller waits instead.
    }
  }
  work();
  return true;
}

void InstrumentSearch::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace ORV
