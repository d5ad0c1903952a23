#include "analysis_control/analyse_images_threads.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "analysis_control/brief_lock.h"
#include "analysis_control/task_launcher.h"

namespace ORV {

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs the task on the calling thread; returns how long it took.
std::int64_t RunTimed(Threading::AsyncTask& task) {
  const std::int64_t start = NowNs();
  RunTask(task);
  return NowNs() - start;
}

}  // namespace

std::shared_ptr<AnalyseImagesThreads> AnalyseImagesThreads::Create(std::chrono::milliseconds idleTimeout, int workers) {
  return std::shared_ptr<AnalyseImagesThreads>(
      new AnalyseImagesThreads(idleTimeout, std::clamp(workers, 1, kAnalysisWorkers)));
}

std::size_t AnalysisTaskExecutor::QueueAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) {
  std::size_t taken = 0;
  try {
    for (const std::shared_ptr<Threading::AsyncTask>& task : tasks) {
      Queue(task);
      ++taken;
    }
  } catch (...) {
  }
  return taken;
}

bool AnalyseImagesThreads::StartMissingThreads() {
  const bool missing = threadCount_ < workers_;
  while (threadCount_ < workers_) {
    ++threadCount_;
    try {
      std::thread(WorkerLoop, shared_from_this()).detach();
    } catch (const std::system_error&) {
      --threadCount_;
      if (threadCount_ == 0) throw;
      break;  // the threads alive will take the tasks
    }
  }
  return missing;
}

void AnalyseImagesThreads::Queue(std::shared_ptr<Threading::AsyncTask> task) {
  std::unique_lock lock = LockBriefly(mutex_);
  StartMissingThreads();
  queue_.push_back(std::move(task));
  queued_.store(queue_.size(), std::memory_order_release);
  lock.unlock();
  workAvailable_.notify_one();
}

std::size_t AnalyseImagesThreads::QueueAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) {
  if (tasks.empty()) return 0;
  std::unique_lock lock = LockBriefly(mutex_);
  try {
    StartMissingThreads();
  } catch (const std::system_error&) {
    return 0;
  }
  for (const std::shared_ptr<Threading::AsyncTask>& task : tasks) queue_.push_back(task);
  queued_.store(queue_.size(), std::memory_order_release);
  lock.unlock();
  if (tasks.size() == 1) {
    workAvailable_.notify_one();
  } else {
    workAvailable_.notify_all();
  }
  return tasks.size();
}

void AnalyseImagesThreads::Average(std::atomic<std::int64_t>& average, std::int64_t sampleNs) {
  // A quarter of each new sample: a burst of load elsewhere moves the
  // average for a few frames, not for one alone, and the few frames of a
  // look again are enough to replace an old figure.
  const std::int64_t old = average.load(std::memory_order_relaxed);
  average.store(old < 0 ? sampleNs : old + (sampleNs - old) / 4, std::memory_order_relaxed);
}

bool AnalyseImagesThreads::HandOverPays(std::size_t tasks, std::int64_t nowNs) {
  // Tasks of earlier frames still wait for a worker: the workers do not
  // keep up (no free core for them), and what is handed over now would wait
  // behind those while this thread could have run it.
  if (queued_.load(std::memory_order_acquire) > 0) return false;
  const std::int64_t task = taskNs_.load(std::memory_order_relaxed);
  const std::int64_t handOver = handOverNs_.load(std::memory_order_relaxed);
  // Handing over pays when the work it takes off this thread (all but the
  // task run here) outweighs what handing it over costs this thread.
  if (task < 0 || handOver < 0 || static_cast<std::int64_t>(tasks - 1) * task > handOver) return true;
  // Looking again: a few frames in a row, so that the hand-over is measured
  // afresh (a figure taken while this thread lost its core stands no longer
  // than a tenth of a second).
  if (lookAgainFrames_.load(std::memory_order_relaxed) > 0) {
    lookAgainFrames_.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }
  if (nowNs - lastLookNs_.load(std::memory_order_relaxed) < kLookAgainAfter.count()) return false;
  lastLookNs_.store(nowNs, std::memory_order_relaxed);
  lookAgainFrames_.store(kLookAgainFrames - 1, std::memory_order_relaxed);
  // The first frame of a look again wakes workers asleep since the last
  // hand-over; what it costs says nothing of the frames that follow it
  // while the workers are awake, which are the ones measured.
  wakingLook_.store(true, std::memory_order_relaxed);
  return true;
}

std::size_t AnalyseImagesThreads::QueueOrRunAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) {
  if (tasks.empty()) return 0;
  if (tasks.size() == 1) {
    Average(taskNs_, RunTimed(*tasks.front()));
    return 1;
  }
  const std::int64_t start = NowNs();
  if (!HandOverPays(tasks.size(), start)) {
    inlined_.fetch_add(1, std::memory_order_relaxed);
    // One task of the batch is timed, which costs little beside it.
    RunTask(*tasks.front());
    Average(taskNs_, NowNs() - start);
    for (std::size_t i = 1; i < tasks.size(); ++i) RunTask(*tasks[i]);
    return tasks.size();
  }
  handedOver_.fetch_add(1, std::memory_order_relaxed);
  const std::span<const std::shared_ptr<Threading::AsyncTask>> others = tasks.first(tasks.size() - 1);
  std::size_t queued = 0;
  bool started = false;
  {
    std::unique_lock lock = LockBriefly(mutex_);
    try {
      started = StartMissingThreads();
      for (const std::shared_ptr<Threading::AsyncTask>& task : others) {
        queue_.push_back(task);
        ++queued;
      }
    } catch (const std::system_error&) {
    }
    queued_.store(queue_.size(), std::memory_order_release);
  }
  // As many workers woken as there are tasks that no worker looking for
  // work takes: such a worker takes one without being woken, and a wake-up
  // that finds nothing left is a system call for nothing. (A worker that
  // stops looking just now checks the queue under the lock before it
  // sleeps, so no task is left waiting.)
  const std::size_t looking = static_cast<std::size_t>(std::max(0, looking_.load()));
  for (std::size_t i = looking; i < queued; ++i) workAvailable_.notify_one();
  // What handing over cost this thread: the lock, the queue and the
  // wake-ups. A hand-over that started threads says nothing of the next;
  // one that lost the core or waited for the lock behind a worker counts no
  // more than twice the work handed over, so that it alone does not turn
  // the choice, while several in a row do.
  if (!started && !wakingLook_.exchange(false, std::memory_order_relaxed)) {
    std::int64_t sample = NowNs() - start;
    if (const std::int64_t task = taskNs_.load(std::memory_order_relaxed); task > 0) {
      sample = std::min<std::int64_t>(sample, 2 * static_cast<std::int64_t>(others.size()) * task);
    }
    Average(handOverNs_, sample);
  }
  // What no worker can take runs here, after the queued tasks it follows.
  for (std::size_t i = queued; i < others.size(); ++i) RunTask(*others[i]);
  Average(taskNs_, RunTimed(*tasks.back()));
  return tasks.size();
}

// A camera's zone tasks come a few microseconds apart. A worker that finds
// the queue empty looks again for a short while before it sleeps: a thread
// put to sleep and woken for every task spends more time switching than
// searching.
bool AnalyseImagesThreads::WorkArrivesSoon() const {
  const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  do {
    for (int i = 0; i < 64; ++i) {
      if (queued_.load(std::memory_order_acquire) > 0) return true;
      PauseInWaitLoop();
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void AnalyseImagesThreads::WorkerLoop(std::shared_ptr<AnalyseImagesThreads> pool) {
  AnalyseImagesThreads& p = *pool;
  std::unique_lock lock = LockBriefly(p.mutex_);
  for (;;) {
    if (!p.queue_.empty()) {
      std::shared_ptr<Threading::AsyncTask> next = std::move(p.queue_.front());
      p.queue_.pop_front();
      p.queued_.store(p.queue_.size(), std::memory_order_release);
      lock.unlock();
      RunTask(*next);
      next.reset();
      lock = LockBriefly(p.mutex_);
      continue;
    }
    lock.unlock();
    p.looking_.fetch_add(1);
    const bool soon = p.WorkArrivesSoon();
    p.looking_.fetch_sub(1);
    lock = LockBriefly(p.mutex_);
    // The queue is looked at again under the lock before the thread gives
    // up, so a task queued while it waited is never left behind.
    const bool more = soon || p.workAvailable_.wait_for(lock, p.idleTimeout_, [&] { return !p.queue_.empty(); });
    if (!more) break;
  }
  --p.threadCount_;
}

AnalyseImagesThreads::Paths AnalyseImagesThreads::PathsTaken() const {
  return {handedOver_.load(std::memory_order_relaxed), inlined_.load(std::memory_order_relaxed),
          taskNs_.load(std::memory_order_relaxed), handOverNs_.load(std::memory_order_relaxed)};
}

std::int64_t AnalyseImagesThreads::ThreadCount() const {
  std::lock_guard lock(mutex_);
  return threadCount_;
}

std::size_t AnalyseImagesThreads::Queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace ORV
