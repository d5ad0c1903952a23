#include "analysis_control/analyse_images_threads.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "analysis_control/brief_lock.h"
#include "analysis_control/task_launcher.h"
#include "platform/os/processors.h"

namespace ORV {

std::shared_ptr<AnalyseImagesThreads> AnalyseImagesThreads::Create(std::chrono::milliseconds idleTimeout, int workers,
                                                                   std::chrono::nanoseconds inlineBelow) {
  const int processors = OS::UsableProcessors();
  const int threads = std::clamp(workers, 1, std::min(kAnalysisWorkers, processors));
  // A single worker would run the tasks one after the other as the calling
  // thread does, only later and from colder caches.
  const std::chrono::nanoseconds limit = threads == 1 && inlineBelow > kAnalysisNeverInline
                                             ? kAnalysisAlwaysInline
                                             : std::max(inlineBelow, kAnalysisNeverInline);
  return std::shared_ptr<AnalyseImagesThreads>(new AnalyseImagesThreads(idleTimeout, processors, threads, limit));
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

void AnalyseImagesThreads::StartMissingThreads() {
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
}

void AnalyseImagesThreads::Queue(std::shared_ptr<Threading::AsyncTask> task) {
  std::unique_lock lock = LockBriefly(mutex_);
  StartMissingThreads();
  queue_.push_back(std::move(task));
  queued_.store(queue_.size(), std::memory_order_release);
  lock.unlock();
  handedOver_.fetch_add(1, std::memory_order_relaxed);
  workAvailable_.notify_one();
}

void AnalyseImagesThreads::AddTaskTime(std::chrono::steady_clock::duration taken, std::size_t tasks) {
  // A task held up by the scheduler counts as a few slow tasks, not as
  // hundreds, so a camera whose zones are small stays or soon comes back
  // here.
  std::int64_t each =
      std::chrono::duration_cast<std::chrono::nanoseconds>(taken).count() / static_cast<std::int64_t>(tasks);
  if (inlineBelowNs_ > 0 && inlineBelowNs_ <= std::numeric_limits<std::int64_t>::max() / 4)
    each = std::min(each, 4 * inlineBelowNs_);
  // The mean follows a faster task at once and a slower one slowly: what a
  // task costs is the least it takes, and a busy machine (other programs
  // taking the core or the caches away now and then) makes many tasks
  // slower but none faster. Workers add theirs at once now and then; a lost
  // addition costs nothing.
  const std::int64_t mean = meanTaskNs_.load(std::memory_order_relaxed);
  const std::int64_t next = mean < 0 ? each : mean + (each - mean) / (each < mean ? 4 : 32);
  meanTaskNs_.store(next, std::memory_order_relaxed);
}

bool AnalyseImagesThreads::RunsInline() {
  if (alwaysInline_) return true;
  const std::int64_t mean = meanTaskNs_.load(std::memory_order_relaxed);
  if (inlineBelowNs_ <= 0 || mean < 0) return false;
  bool runs = inline_.load(std::memory_order_relaxed);
  if (runs ? mean > inlineBelowNs_ : mean < inlineBelowNs_) {
    runs = !runs;
    inline_.store(runs, std::memory_order_relaxed);
  }
  return runs;
}

std::size_t AnalyseImagesThreads::QueueAll(std::span<const std::shared_ptr<Threading::AsyncTask>> tasks) {
  if (tasks.empty()) return 0;
  if (RunsInline()) {
    // Timed as a whole: reading the clock around each task would cost a
    // tenth of the smallest.
    const auto start = std::chrono::steady_clock::now();
    for (const std::shared_ptr<Threading::AsyncTask>& task : tasks) RunTask(*task);
    AddTaskTime(std::chrono::steady_clock::now() - start, tasks.size());
    ranInline_.fetch_add(tasks.size(), std::memory_order_relaxed);
    return tasks.size();
  }
  std::unique_lock lock = LockBriefly(mutex_);
  try {
    StartMissingThreads();
  } catch (const std::system_error&) {
    return 0;
  }
  queue_.insert(queue_.end(), tasks.begin(), tasks.end());
  queued_.store(queue_.size(), std::memory_order_release);
  lock.unlock();
  handedOver_.fetch_add(tasks.size(), std::memory_order_relaxed);
  if (tasks.size() == 1) {
    workAvailable_.notify_one();
  } else {
    workAvailable_.notify_all();
  }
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
      std::shared_ptr<Threading::AsyncTask> task = std::move(p.queue_.front());
      p.queue_.pop_front();
      p.queued_.store(p.queue_.size(), std::memory_order_release);
      lock.unlock();
      const auto start = std::chrono::steady_clock::now();
      RunTask(*task);
      p.AddTaskTime(std::chrono::steady_clock::now() - start, 1);
      task.reset();
      lock = LockBriefly(p.mutex_);
      continue;
    }
    lock.unlock();
    const bool soon = p.WorkArrivesSoon();
    lock = LockBriefly(p.mutex_);
    if (soon) continue;
    // The queue is looked at again under the lock before the thread gives
    // up, so a task queued while it waited is never left behind.
    if (!p.workAvailable_.wait_for(lock, p.idleTimeout_, [&] { return !p.queue_.empty() || p.released_; }) ||
        p.queue_.empty())
      break;
  }
  --p.threadCount_;
}

void AnalyseImagesThreads::Release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  workAvailable_.notify_all();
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
