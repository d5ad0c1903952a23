#pragma once
// The analysis workers: a small pool of at most four threads (fewer when
// asked, and never more than the processors the pool may use) that run the
// zone tasks. Threads start on demand and end by themselves after a second
// without work, so a steady frame stream reuses them and an idle analysis
// holds none. Zones too small to be worth handing over are searched on the
// thread that queues them, and on a single processor every frame's zones are.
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
  // Its owner queues nothing more: threads left waiting for work end once
  // the tasks queued are done, rather than after their idle time (a
  // process that ends meanwhile would end with them still running).
  virtual void Release() {}
};

inline constexpr int kAnalysisWorkers = 4;
inline constexpr std::chrono::milliseconds kAnalysisWorkerIdle{1000};
// Tasks that take less than this on a worker run on the thread that queues
// them: handing such a task over (the queue's lock, a wake-up, the frame's
// pixels brought into another core's cache) costs more than the task.
inline constexpr std::chrono::nanoseconds kAnalysisInlineBelow{4000};
// Every task is handed to the workers.
inline constexpr std::chrono::nanoseconds kAnalysisNeverInline{0};
// Every task QueueAll is given runs on the calling thread (the limit of a
// pool with a single worker).
inline constexpr std::chrono::nanoseconds kAnalysisAlwaysInline = std::chrono::nanoseconds::max();

class AnalyseImagesThreads : public AnalysisTaskExecutor, public std::enable_shared_from_this<AnalyseImagesThreads> {
 public:
  // The pool is shared: each of its threads holds it too, so it outlives its
  // owner until the threads have ended. `workers` is kept within 1 to four
  // and to the processors the calling thread may run on (its affinity, which
  // the workers inherit): more threads than processors only take turns.
  // `inlineBelow` is the task time under which QueueAll runs the tasks
  // itself (kAnalysisNeverInline: never). A pool left with a single worker
  // (one asked, or one processor) runs every task QueueAll is given itself,
  // unless told never to: that worker would run them one after the other as
  // the calling thread does, later and from colder caches.
  static std::shared_ptr<AnalyseImagesThreads> Create(std::chrono::milliseconds idleTimeout = kAnalysisWorkerIdle,
                                                      int workers = kAnalysisWorkers,
                                                      std::chrono::nanoseconds inlineBelow = kAnalysisInlineBelow);

  // Queues the task and makes sure the pool runs: when fewer threads than
  // its workers are alive it starts the missing ones. A thread counts from
  // the moment it is started, so a burst of calls never has more alive. Throws std::system_error, leaving the task out,
  // only when no thread is alive to take it.
  void Queue(std::shared_ptr<Threading::AsyncTask> task) override;
  void Release() override;
  // All the tasks under one take of the lock, so a frame's zones meet the
  // workers there once rather than once each: all of them or, when no thread
  // is alive to take them, none.
  //
  // Tasks too small to hand over are run here instead, one after the other,
  // on the calling thread. The pool times every task it runs, wherever it
  // runs it, and keeps a running mean that leans to the faster tasks (see
  // AddTaskTime): the tasks run here once that mean falls below the pool's
  // inline time, and go back to the workers once it passes it again. The
  // same work takes longer on a worker, which finds the frame in another
  // core's cache, than here (one and a half to two times on the machines
  // measured), so work that once came here stays until it grows by that
  // much: the two paths never take turns, which costs more than either.
  // Until a first task has been timed every task is handed over, except with
  // a single worker (one processor), where every task runs here: a worker
  // would only take the calling thread's turn, or run the tasks one after
  // the other as it does.
  std::size_t QueueAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) override;

  // Threads alive.
  std::int64_t ThreadCount() const;
  // Tasks waiting for a thread.
  std::size_t Queued() const;
  // Tasks QueueAll ran on the calling thread, and tasks handed to the
  // workers, since the pool was made.
  std::uint64_t TasksRunInline() const { return ranInline_.load(std::memory_order_relaxed); }
  std::uint64_t TasksHandedOver() const { return handedOver_.load(std::memory_order_relaxed); }
  // The running mean of a task's time; negative before a task was timed.
  std::chrono::nanoseconds MeanTaskTime() const { return std::chrono::nanoseconds(meanTaskNs_.load()); }
  // The processors the pool saw when it was made, the threads it keeps at
  // most, and the task time under which QueueAll runs tasks itself (zero:
  // never; kAnalysisAlwaysInline: always).
  int Processors() const { return processors_; }
  int Workers() const { return workers_; }
  std::chrono::nanoseconds InlineBelow() const { return std::chrono::nanoseconds(inlineBelowNs_); }

 private:
  AnalyseImagesThreads(std::chrono::milliseconds idleTimeout, int processors, int workers,
                       std::chrono::nanoseconds inlineBelow)
      : idleTimeout_(idleTimeout),
        processors_(processors),
        workers_(workers),
        inlineBelowNs_(inlineBelow.count()),
        alwaysInline_(inlineBelow == kAnalysisAlwaysInline) {}
  // Adds the time `tasks` tasks took to the running mean of a task's time.
  void AddTaskTime(std::chrono::steady_clock::duration taken, std::size_t tasks);
  bool RunsInline();
  static void WorkerLoop(std::shared_ptr<AnalyseImagesThreads> pool);
  // Starts the missing threads, under the lock. Throws std::system_error
  // only when none is alive afterwards.
  void StartMissingThreads();
  bool WorkArrivesSoon() const;
  static constexpr std::chrono::microseconds kSpinBeforeSleep{50};

  const std::chrono::milliseconds idleTimeout_;
  const int processors_;
  const int workers_;
  const std::int64_t inlineBelowNs_;
  const bool alwaysInline_;
  std::atomic<std::int64_t> meanTaskNs_{-1};
  std::atomic<bool> inline_{false};
  std::atomic<std::uint64_t> ranInline_{0};
  std::atomic<std::uint64_t> handedOver_{0};
  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::int64_t threadCount_ = 0;
  bool released_ = false;
  std::deque<std::shared_ptr<Threading::AsyncTask>> queue_;
  // The queue's length, read without the lock by a worker looking for work.
  std::atomic<std::size_t> queued_{0};
};

}  // namespace ORV
