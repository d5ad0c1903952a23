// The start-up's search for the instruments: where its work runs, that its
// starter sees what the work wrote once Wait returns, and that no thread
// outlives the search.
#include "shell/instrument_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/threading/event.h"

namespace ORV {
namespace {

TEST(InstrumentSearchTest, RunsItsWorkWhereItWasToldAndItsStarterSeesWhatTheWorkWrote) {
  for (const InstrumentSearch::Run run : {InstrumentSearch::Run::kAtOnce, InstrumentSearch::Run::kOnItsOwnThread}) {
    SCOPED_TRACE(run == InstrumentSearch::Run::kAtOnce ? "at once" : "on its own thread");
    InstrumentSearch search(run);
    std::vector<int> found;  // written by the work, read after Wait
    std::thread::id ranOn;
    EXPECT_TRUE(search.Start([&] {
      ranOn = std::this_thread::get_id();
      found = {1, 2, 8};
    }));
    search.Wait();
    EXPECT_EQ(found, (std::vector<int>{1, 2, 8}));
    EXPECT_EQ(ranOn == std::this_thread::get_id(), run == InstrumentSearch::Run::kAtOnce);
    // One search a start-up: a second start runs nothing.
    EXPECT_FALSE(search.Start([&] { found.clear(); }));
    search.Wait();
    EXPECT_EQ(found.size(), 3u);
  }
}

TEST(InstrumentSearchTest, StartReturnsWhileTheWorkWaitsAndTheSearchEndsOnlyAfterIt) {
  Utils::Sync::Event release, ended;
  auto search = std::make_unique<InstrumentSearch>(InstrumentSearch::Run::kOnItsOwnThread);
  ASSERT_TRUE(search->Start([&] {
    release.Wait();
    ended.Set();
  }));
  EXPECT_TRUE(search->Started());
  EXPECT_FALSE(ended.IsSet());
  // Gone while the work still waits (the window closed during the search):
  // the search waits for its work rather than leave it running.
  std::thread releaser([&] { release.Set(); });
  search.reset();
  EXPECT_TRUE(ended.IsSet());
  releaser.join();
}

TEST(InstrumentSearchTest, WaitWithoutAStartReturnsAtOnce) {
  InstrumentSearch search(InstrumentSearch::Run::kOnItsOwnThread);
  search.Wait();
  EXPECT_FALSE(search.Started());
}

}  // namespace
}  // namespace ORV
