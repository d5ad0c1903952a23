#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis_control/analyse_images_threads.h"
#include "analysis_control/task_launcher.h"
#include "core/threading/event.h"
#include "tests/core/threading/test_threads.h"

namespace ORV {
namespace {

using namespace std::chrono_literals;
using ThreadTest::Eventually;
using Utils::Sync::Event;

// A task object around a function; remembers what OnFinished was given.
class FunctionTask : public Threading::AsyncTask {
 public:
  explicit FunctionTask(std::function<std::int32_t()> body) : body_(std::move(body)) {}
  std::int32_t Run() override { return body_(); }
  void OnFinished(std::int32_t result) override { finishedWith = result; }
  std::atomic<std::int32_t> finishedWith{INT_MIN};

 private:
  std::function<std::int32_t()> body_;
};

// Counts the tasks running at once and the threads they ran on.
struct Gauge {
  std::mutex mutex;
  int running = 0;
  int peak = 0;
  int done = 0;
  std::set<std::thread::id> threads;

  void Enter() {
    std::lock_guard lock(mutex);
    peak = std::max(peak, ++running);
    threads.insert(std::this_thread::get_id());
  }
  void Leave() {
    std::lock_guard lock(mutex);
    --running;
    ++done;
  }
  int Running() {
    std::lock_guard lock(mutex);
    return running;
  }
  int Done() {
    std::lock_guard lock(mutex);
    return done;
  }
};

std::shared_ptr<FunctionTask> GatedTask(Gauge& gauge, const Event& gate) {
  return std::make_shared<FunctionTask>([&gauge, &gate] {
    gauge.Enter();
    gate.Wait();
    gauge.Leave();
    return 0;
  });
}

// Keeps the calling thread (and the threads it starts) on `count` of the
// processors it may use, as `taskset` does, until it goes. Without that many
// processors it leaves the thread as it was and says so.
class PinnedToProcessors {
 public:
  explicit PinnedToProcessors(int count) {
    if (sched_getaffinity(0, sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < count) return;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (!CPU_ISSET(cpu, &before_)) continue;
      CPU_SET(cpu, &pinned);
      ++taken;
    }
    pinned_ = sched_setaffinity(0, sizeof pinned, &pinned) == 0;
  }
  ~PinnedToProcessors() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  PinnedToProcessors(const PinnedToProcessors&) = delete;
  PinnedToProcessors& operator=(const PinnedToProcessors&) = delete;
  bool Pinned() const { return pinned_; }

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

TEST(AnalyseImagesThreads, BurstNeverHasMoreThanItsWorkers) {
  struct Case {
    const char* name;
    std::shared_ptr<AnalyseImagesThreads> pool;
    int workers;
  };
  // Every task is handed over: once the gates open, the tasks take no time
  // at all, and a pool that ran the next ones on this thread would wait on
  // the gate here.
  constexpr auto kHandOver = kAnalysisNeverInline;
  const Case cases[] = {
      {"default", AnalyseImagesThreads::Create(kAnalysisWorkerIdle, kAnalysisWorkers, kHandOver), 4},
      {"two", AnalyseImagesThreads::Create(kAnalysisWorkerIdle, 2, kHandOver), 2},
      {"one", AnalyseImagesThreads::Create(kAnalysisWorkerIdle, 1, kHandOver), 1},
      {"none asked: one", AnalyseImagesThreads::Create(kAnalysisWorkerIdle, 0, kHandOver), 1},
      {"more than four asked: four", AnalyseImagesThreads::Create(kAnalysisWorkerIdle, 9, kHandOver), 4},
  };
  // One by one, and four at a time as a frame's zones are queued.
  for (const bool batched : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (batched ? ", four at a time" : ", one by one"));
      Gauge gauge;
      Event gate;
      for (int i = 0; i < 100; i += batched ? 4 : 1) {
        if (batched) {
          const std::vector<std::shared_ptr<Threading::AsyncTask>> four = {
              GatedTask(gauge, gate), GatedTask(gauge, gate), GatedTask(gauge, gate), GatedTask(gauge, gate)};
          EXPECT_EQ(c.pool->QueueAll(four), 4u);
        } else {
          c.pool->Queue(GatedTask(gauge, gate));
        }
        EXPECT_LE(c.pool->ThreadCount(), c.workers);
      }
      ASSERT_TRUE(Eventually([&] { return gauge.Running() == c.workers; }));
      EXPECT_EQ(c.pool->ThreadCount(), c.workers);
      EXPECT_EQ(c.pool->Queued(), static_cast<std::size_t>(100 - c.workers));
      gate.Set();
      ASSERT_TRUE(Eventually([&] { return gauge.Done() == 100; }));
      EXPECT_EQ(gauge.peak, c.workers);
      EXPECT_LE(gauge.threads.size(), static_cast<std::size_t>(c.workers));
    }
  }
}

TEST(AnalyseImagesThreads, IdleWorkersEndAndComeBackForNewWork) {
  auto pool = AnalyseImagesThreads::Create(30ms);
  Gauge gauge;
  Event gate;
  gate.Set();
  pool->Queue(GatedTask(gauge, gate));
  ASSERT_TRUE(Eventually([&] { return gauge.Done() == 1; }));
  ASSERT_TRUE(Eventually([&] { return pool->ThreadCount() == 0; }));

  Event closed;
  for (int i = 0; i < 6; ++i) pool->Queue(GatedTask(gauge, closed));
  ASSERT_TRUE(Eventually([&] { return gauge.Running() == 4; }));
  EXPECT_EQ(pool->ThreadCount(), 4);
  closed.Set();
  ASSERT_TRUE(Eventually([&] { return gauge.Done() == 7; }));
}

TEST(AnalyseImagesThreads, ThrowingTaskFinishesAndLeavesTheWorkersRunning) {
  auto pool = AnalyseImagesThreads::Create();
  auto thrower = std::make_shared<FunctionTask>([]() -> std::int32_t { throw std::runtime_error("search failed"); });
  std::vector<std::shared_ptr<FunctionTask>> after;
  for (int i = 0; i < 8; ++i) after.push_back(std::make_shared<FunctionTask>([i] { return i; }));
  pool->Queue(thrower);
  for (auto& t : after) pool->Queue(t);
  ASSERT_TRUE(Eventually([&] { return thrower->finishedWith.load() == Threading::kTaskThrew; }));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Eventually([&] { return after[i]->finishedWith.load() == i; })) << i;
}

// Queues four tasks at once, as a frame's zones are, each running `body`,
// and waits for them; true when all four ran on the calling thread, false
// when all four ran on workers (anything else fails the test).
bool RunsFourHere(AnalyseImagesThreads& pool, const std::function<void()>& body) {
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  std::vector<std::shared_ptr<Threading::AsyncTask>> four;
  std::vector<std::shared_ptr<FunctionTask>> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.push_back(std::make_shared<FunctionTask>([&, i] {
      body();
      std::lock_guard lock(mutex);
      threads.push_back(std::this_thread::get_id());
      return i;
    }));
    four.push_back(tasks.back());
  }
  EXPECT_EQ(pool.QueueAll(four), 4u);
  EXPECT_TRUE(Eventually([&] {
    return std::all_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->finishedWith.load() != INT_MIN; });
  }));
  std::lock_guard lock(mutex);
  const auto here = std::count(threads.begin(), threads.end(), std::this_thread::get_id());
  EXPECT_TRUE(here == 0 || here == 4) << here << " of a frame's four tasks ran on the calling thread";
  return here == 4;
}

TEST(AnalyseImagesThreads, TasksTooSmallToHandOverRunOnTheQueuingThreadUntilTheyGrow) {
  // The pool's inline time is raised far above what a task that does
  // nothing takes, even on a loaded machine under a sanitizer, and far
  // below what a task that sleeps takes; the benchmark measures the real
  // one.
  auto pool = AnalyseImagesThreads::Create(kAnalysisWorkerIdle, kAnalysisWorkers, 200us);
  if (pool->Workers() == 1) GTEST_SKIP() << "one processor: every frame runs on the calling thread";
  const auto tiny = [] {};
  // Nothing is timed yet: the first frame goes to the workers.
  EXPECT_FALSE(RunsFourHere(*pool, tiny));
  EXPECT_EQ(pool->TasksHandedOver(), 4u);
  int frames = 1;
  while (!RunsFourHere(*pool, tiny) && frames < 10000) ++frames;
  ASSERT_LT(frames, 10000) << "tasks that do nothing never ran on the calling thread; mean task "
                           << pool->MeanTaskTime().count() << " ns";
  EXPECT_EQ(pool->TasksRunInline(), 4u);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(RunsFourHere(*pool, tiny));
  EXPECT_EQ(pool->TasksRunInline(), 84u);

  // Work well above the hand-over's cost goes back to the workers within a
  // few frames.
  const auto slow = [] { std::this_thread::sleep_for(5ms); };
  int slowHere = 0;
  while (RunsFourHere(*pool, slow) && slowHere < 100) ++slowHere;
  EXPECT_GE(slowHere, 1);
  EXPECT_LE(slowHere, 16);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(RunsFourHere(*pool, slow));

  // A pool told to hand every task over never runs one here.
  auto handing = AnalyseImagesThreads::Create(kAnalysisWorkerIdle, kAnalysisWorkers, kAnalysisNeverInline);
  for (int i = 0; i < 200; ++i) ASSERT_FALSE(RunsFourHere(*handing, tiny));
  EXPECT_EQ(handing->TasksRunInline(), 0u);
  EXPECT_EQ(handing->TasksHandedOver(), 800u);
}

// Released by its owner, a pool's workers end once the work queued is done,
// not after their idle time (an hour here).
TEST(AnalyseImagesThreads, ReleasedWorkersEndOnceTheirWorkIsDone) {
  auto pool = AnalyseImagesThreads::Create(std::chrono::hours(1), kAnalysisWorkers, kAnalysisNeverInline);
  if (pool->Workers() == 1) GTEST_SKIP() << "one processor: no worker is kept";
  Gauge gauge;
  Event gate;
  for (int i = 0; i < 4; ++i) pool->Queue(GatedTask(gauge, gate));
  ASSERT_TRUE(Eventually([&] { return gauge.Running() >= 1; }));
  pool->Release();
  EXPECT_GE(pool->ThreadCount(), 1) << "the queued work is still done";
  gate.Set();
  ASSERT_TRUE(Eventually([&] { return gauge.Done() == 4; }));
  EXPECT_TRUE(Eventually([&] { return pool->ThreadCount() == 0; })) << pool->ThreadCount() << " threads still wait";
}

// A pool never keeps more threads than the processors it may use: more
// would only take turns on them, and a worker looking for work takes the
// processor from one that has it.
TEST(AnalyseImagesThreads, NeverHasMoreWorkersThanProcessors) {
  for (const int processors : {1, 2}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    const PinnedToProcessors pinned(processors);
    if (!pinned.Pinned()) GTEST_SKIP() << "fewer processors than " << processors;
    // Every task handed over, however small, so that the workers are made.
    auto pool = AnalyseImagesThreads::Create(kAnalysisWorkerIdle, kAnalysisWorkers, kAnalysisNeverInline);
    EXPECT_EQ(pool->Processors(), processors);
    Gauge gauge;
    Event gate;
    for (int i = 0; i < 12; i += 4) {
      const std::vector<std::shared_ptr<Threading::AsyncTask>> four = {GatedTask(gauge, gate), GatedTask(gauge, gate),
                                                                       GatedTask(gauge, gate), GatedTask(gauge, gate)};
      EXPECT_EQ(pool->QueueAll(four), 4u);
      EXPECT_LE(pool->ThreadCount(), processors);
    }
    EXPECT_TRUE(Eventually([&] { return gauge.Running() >= processors; }));
    EXPECT_EQ(pool->ThreadCount(), processors);
    gate.Set();
    ASSERT_TRUE(Eventually([&] { return gauge.Done() == 12; }));
    EXPECT_EQ(gauge.peak, processors);
  }
}

// With one worker (asked for, or all that one processor allows) nothing is
// gained by handing a frame over: every frame's tasks run where they are
// queued, the first one too, however long they take. Queue still hands its
// task to the worker.
TEST(AnalyseImagesThreads, WithASingleWorkerEveryFrameRunsOnTheQueuingThread) {
  for (const bool oneProcessor : {true, false}) {
    SCOPED_TRACE(oneProcessor ? "four asked on one processor" : "one asked");
    std::optional<PinnedToProcessors> pinned;
    if (oneProcessor) pinned.emplace(1);
    if (oneProcessor && !pinned->Pinned()) GTEST_SKIP() << "the processors cannot be chosen";
    auto pool = AnalyseImagesThreads::Create(kAnalysisWorkerIdle, oneProcessor ? kAnalysisWorkers : 1);
    EXPECT_EQ(pool->Workers(), 1);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(RunsFourHere(*pool, [] {}));
    EXPECT_TRUE(RunsFourHere(*pool, [] { std::this_thread::sleep_for(2ms); }));
    EXPECT_EQ(pool->TasksRunInline(), 44u);
    EXPECT_EQ(pool->TasksHandedOver(), 0u);
    EXPECT_EQ(pool->ThreadCount(), 0);

    std::thread::id ranOn;
    auto single = std::make_shared<FunctionTask>([&ranOn] {
      ranOn = std::this_thread::get_id();
      return 7;
    });
    pool->Queue(single);
    ASSERT_TRUE(Eventually([&] { return single->finishedWith.load() == 7; }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
  }
}

// However each frame goes (handed over or, once its tasks prove too small
// to hand over, run where it is queued), every task runs once and finishes
// with its own result, also one that throws, for frames of two to four
// zones.
TEST(AnalyseImagesThreads, EveryTaskOfEveryFrameRunsOnceWhicheverPathItTakes) {
  for (const int workers : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    auto pool = AnalyseImagesThreads::Create(kAnalysisWorkerIdle, workers);
    constexpr int kFrames = 3000;
    std::vector<std::pair<int, std::shared_ptr<FunctionTask>>> all;
    std::vector<std::atomic<int>> runs(kFrames * 4);
    for (int f = 0; f < kFrames; ++f) {
      const int zones = 2 + f % 3;
      std::vector<std::shared_ptr<Threading::AsyncTask>> frame;
      for (int z = 0; z < zones; ++z) {
        const int id = f * 4 + z;
        auto task = std::make_shared<FunctionTask>([&runs, id]() -> std::int32_t {
          runs[id].fetch_add(1);
          if (id % 97 == 0) throw std::runtime_error("search failed");
          return id;
        });
        all.emplace_back(id, task);
        frame.push_back(task);
      }
      ASSERT_EQ(pool->QueueAll(frame), frame.size());
    }
    ASSERT_TRUE(Eventually([&] {
      return std::all_of(all.begin(), all.end(),
                         [](const auto& t) { return t.second->finishedWith.load() != INT_MIN; });
    }));
    for (const auto& [id, task] : all) {
      EXPECT_EQ(runs[id].load(), 1) << "task " << id;
      EXPECT_EQ(task->finishedWith.load(), id % 97 == 0 ? Threading::kTaskThrew : id) << "task " << id;
    }
    EXPECT_EQ(pool->TasksRunInline() + pool->TasksHandedOver(), all.size());
    EXPECT_GT(pool->MeanTaskTime().count(), 0);
  }
}

TEST(QueueTask, FutureCarriesTheResultAlsoOfAThrowingTask) {
  struct Case {
    const char* name;
    std::function<std::int32_t()> body;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"returns 7", [] { return 7; }, 7},
      {"returns -5", [] { return -5; }, -5},
      {"throws", []() -> std::int32_t { throw std::runtime_error("write failed"); }, Threading::kTaskThrew},
  };
  for (unsigned flags : {0u, Threading::kTaskLongRunning, Threading::kTaskOwnThread}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", flags " + std::to_string(flags));
      std::thread::id ranOn;
      auto task = std::make_shared<FunctionTask>([&] {
        ranOn = std::this_thread::get_id();
        return c.body();
      });
      std::shared_ptr<Threading::TaskFuture> future = QueueTask(task, flags);
      ASSERT_TRUE(future);
      EXPECT_EQ(future->Wait(), c.expected);
      EXPECT_TRUE(future->IsFinished());
      EXPECT_EQ(task->finishedWith.load(), c.expected) << "OnFinished is handed the result";
      EXPECT_NE(ranOn, std::this_thread::get_id());
    }
  }
}

}  // namespace
}  // namespace ORV
