#pragma once
// A search for the instruments off the user-interface thread: the
// start-up's, and the reload a device's arrival starts.
//
// Finding the instruments (the serial-port list, the devices, the cameras)
// waits seconds on the devices' answers. The search runs that work where it
// was told to: on a thread of its own (the program: its main window shows
// and answers meanwhile), or at once on the calling thread (tests that want
// the frame complete when made). Whoever starts it learns of its end from
// the work itself (the frame's work posts a message to the frame as its last
// step) and calls Wait, which returns at once by then; what the work wrote is
// then seen by the caller.
//
// Threads: Start, Wait and the destructor on one thread (the user-interface
// thread); the work on the search's own thread or on that one.
#include <functional>
#include <thread>

namespace ORV {

class InstrumentSearch {
 public:
  enum class Run {
    kOnItsOwnThread,  // Start returns at once
    kAtOnce,          // Start returns when the work has ended
  };

  explicit InstrumentSearch(Run run) : run_(run) {}
  // Waits for work that still runs: the work may use what its starter owns.
  ~InstrumentSearch() { Wait(); }
  InstrumentSearch(const InstrumentSearch&) = delete;
  InstrumentSearch& operator=(const InstrumentSearch&) = delete;

  // Runs `work` once; false (nothing run) when a search was started before.
  // When a thread cannot be made, the work runs at once.
  bool Start(std::function<void()> work);
  // Blocks until the work has ended; at once when it has, or never started.
  void Wait();
  bool Started() const { return started_; }

 private:
  Run run_;
  bool started_ = false;
  std::thread thread_;
};

}  // namespace ORV
