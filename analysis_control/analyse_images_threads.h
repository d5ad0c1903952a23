#pragma once
// The analysis workers: a small pool of at most four threads (fewer when
// asked) that run the zone tasks. Threads start on demand and end by themselves after a second
// without work, so a steady frame stream reuses them and an idle analysis
// holds none.
//
// A frame's zones reach the pool together (QueueOrRunAll): the thread that
// hands them in runs one of them itself while the workers take the others,
// or, when the measured time of a task is below what handing one over costs
// (waking a worker, moving the data to its core), runs them all itself.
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
  // them all on the calling thread while a task takes less time than
  // handing it over (both measured as they go; until both have been
  // measured, and for a few frames every tenth of a second afterwards to
  // look again, they are handed over). A single task is run on the calling
  // thread. Tasks not queued because no thread could be started are run on
  // the calling thread too.
  std::size_t QueueOrRunAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) override;

  // How QueueOrRunAll has handled the batches of two or more tasks so far.
  struct Paths {
    std::uint64_t handedOver = 0;  // all but one queued for the workers
    std::uint64_t inlined = 0;     // all run on the calling thread
    // The measures the choice was made on, in nanoseconds (-1: none yet):
    // a task's run, and a hand-over to a worker without work, looking for
    // some or asleep.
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
  // Starts the missing threads, under the lock. Throws std::system_error
  // only when none is alive afterwards.
  void StartMissingThreads();
  bool WorkArrivesSoon() const;
  bool HandOverPays(std::int64_t nowNs);
  void MeasureHandOver(std::int64_t sampleNs);
  static void Average(std::atomic<std::int64_t>& average, std::int64_t sampleNs);
  static constexpr std::chrono::microseconds kSpinBeforeSleep{50};
  // While batches are run on the calling thread, a few in a row are handed
  // over all the same this often, so the hand-over's cost is measured afresh.
  static constexpr std::chrono::nanoseconds kLookAgainAfter = std::chrono::milliseconds(100);
  static constexpr int kLookAgainFrames = 8;

  struct QueueEntry {
    std::shared_ptr<Threading::AsyncTask> task;
    // When it was handed in, for a task whose hand-over is timed; else 0.
    std::int64_t handedInNs = 0;
  };

  const std::chrono::milliseconds idleTimeout_;
  const int workers_;
  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::int64_t threadCount_ = 0;
  std::deque<QueueEntry> queue_;
  // The queue's length, read without the lock by a worker looking for work.
  std::atomic<std::size_t> queued_{0};
  // Workers alive that have no task (looking for one or asleep).
  std::atomic<int> idle_{0};
  // Running averages in nanoseconds (-1: not measured yet): a task's run,
  // and a hand-over from the call until a worker without work starts the
  // task. (A worker asleep is not always the slower: on a busy machine one
  // that keeps looking is the first to lose its core.)
  std::atomic<std::int64_t> taskNs_{-1};
  std::atomic<std::int64_t> handOverNs_{-1};
  std::atomic<std::uint64_t> handedOver_{0};
  std::atomic<std::uint64_t> inlined_{0};
  std::atomic<std::int64_t> lastLookNs_{0};
  std::atomic<int> lookAgainFrames_{0};
};

}  // namespace ORV
