#pragma once
// The analysis workers: a small pool of at most four threads (fewer when
// asked) that run the zone tasks. Threads start on demand and end by themselves after a second
// without work, so a steady frame stream reuses them and an idle analysis
// holds none.
//
// A frame's zones reach the pool together (QueueOrRunAll): the thread that
// hands them in runs one of them itself while the workers take the others,
// or runs them all itself when the workers do not keep up or when the work
// it would hand over is less than what handing it over costs that thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "core/threading/task.h"

namespace ORV {

// Where the analysis hands its zone tasks. The pool below is the real one;
// tests hand in executors of their own that run tasks in an order they
// choose.
class AnalysisTaskExecutor {
 public:
  virtual ~AnalysisTaskExecutor() = default;
  // Takes the task and runs it (its Run, then its OnFinished) some time later
  // on some thread. Throws std::system_error when it can never run it.
  virtual void Queue(std::shared_ptr<Threading::AsyncTask> task) = 0;
  // Takes the tasks, in order, as Queue does one by one, and returns how
  // many it took: the ones after those can never run. Never throws.
  virtual std::size_t QueueAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks);
  // One frame's tasks: taken as QueueAll takes them, except that some of
  // them may run (each with its OnFinished) on the calling thread before
  // this returns. Returns how many it took. Never throws.
  virtual std::size_t QueueOrRunAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) {
    return QueueAll(tasks);
  }
};

inline constexpr int kAnalysisWorkers = 4;
inline constexpr std::chrono::milliseconds kAnalysisWorkerIdle{1000};

class AnalyseImagesThreads : public AnalysisTaskExecutor, public std::enable_shared_from_this<AnalyseImagesThreads> {
 public:
  // The pool is shared: each of its threads holds it too, so it outlives its
  // owner until the threads have ended. `workers` is kept within 1 to four.
  static std::shared_ptr<AnalyseImagesThreads> Create(std::chrono::milliseconds idleTimeout = kAnalysisWorkerIdle,
                                                      int workers = kAnalysisWorkers);

  // Queues the task and makes sure the pool runs: when fewer threads than
  // its workers are alive it starts the missing ones. A thread counts from
  // the moment it is started, so a burst of calls never has more alive. Throws std::system_error, leaving the task out,
  // only when no thread is alive to take it.
  void Queue(std::shared_ptr<Threading::AsyncTask> task) override;
  // All the tasks under one take of the lock, so a frame's zones meet the
  // workers there once rather than once each: all of them or, when no thread
  // is alive to take them, none.
  std::size_t QueueAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) override;
  // Runs the last task on the calling thread and queues the others, or runs
  // them all on the calling thread while tasks of earlier calls still wait
  // for a worker, or while the tasks it would queue take less time than
  // queuing them and waking the workers costs it (both measured as they go;
  // until both have been measured, and for a few frames every tenth of a
  // second afterwards to look again, they are handed over). A single task is run on the calling
  // thread. Tasks not queued because no thread could be started are run on
  // the calling thread too.
  std::size_t QueueOrRunAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) override;

  // How QueueOrRunAll has handled the batches of two or more tasks so far.
  struct Paths {
    std::uint64_t handedOver = 0;  // all but one queued for the workers
    std::uint64_t inlined = 0;     // all run on the calling thread
    // The measures the choice was made on, in nanoseconds (-1: none yet):
    // a task's run, and what handing a frame's tasks over costs the
    // calling thread.
    std::int64_t taskNs = -1;
    std::int64_t handOverNs = -1;
  };
  Paths PathsTaken() const;

  // Threads alive.
  std::int64_t ThreadCount() const;
  // Tasks waiting for a thread.
  std::size_t Queued() const;

 private:
  AnalyseImagesThreads(std::chrono::milliseconds idleTimeout, int workers)
      : idleTimeout_(idleTimeout), workers_(workers) {}
  static void WorkerLoop(std::shared_ptr<AnalyseImagesThreads> pool);
  // Starts the missing threads, under the lock; whether any was missing.
  // Throws std::system_error only when none is alive afterwards.
  bool StartMissingThreads();
  bool WorkArrivesSoon() const;
  bool HandOverPays(std::size_t tasks, std::int64_t nowNs);
  static void Average(std::atomic<std::int64_t>& average, std::int64_t sampleNs);
  static constexpr std::chrono::microseconds kSpinBeforeSleep{50};
  // While batches are run on the calling thread, a few in a row are handed
  // over all the same this often, so the hand-over's cost is measured afresh.
  static constexpr std::chrono::nanoseconds kLookAgainAfter = std::chrono::milliseconds(100);
  static constexpr int kLookAgainFrames = 8;

  const std::chrono::milliseconds idleTimeout_;
  const int workers_;
  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::int64_t threadCount_ = 0;
  std::deque<std::shared_ptr<Threading::AsyncTask>> queue_;
  // The queue's length, read without the lock by a worker looking for work.
  std::atomic<std::size_t> queued_{0};
  // Workers looking for work before they sleep.
  std::atomic<int> looking_{0};
  // Running averages in nanoseconds (-1: not measured yet): a task's run,
  // and what handing a frame's tasks over costs the calling thread.
  std::atomic<std::int64_t> taskNs_{-1};
  std::atomic<std::int64_t> handOverNs_{-1};
  std::atomic<std::uint64_t> handedOver_{0};
  std::atomic<std::uint64_t> inlined_{0};
  std::atomic<std::int64_t> lastLookNs_{0};
  std::atomic<int> lookAgainFrames_{0};
  std::atomic<bool> wakingLook_{false};
};

}  // namespace ORV
