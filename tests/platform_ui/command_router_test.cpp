/*
 * Tests a router that maps numeric command ids to run handlers and update handlers and turns the
 * update handlers' answers into a state of enabled, checked, text and a fourth optional field.
 * Execute runs a command only when its state is enabled; UpdateIdle asks each subscribed command
 * for its state and passes it to subscribers only when it changed. Bound QActions follow that
 * state and trigger the command. The idle pass can also be driven by the Qt event loop.
 */
#include "platform/ui/command_router.h"

#include <gtest/gtest.h>

#include <QAction>
#include <vector>

#include "tests/support/ui/ui_test_support.h"

namespace ORV::UI {
namespace {

TEST(CommandRouterTest, ExecuteRunsTheHandlerOfAnEnabledCommandOnly) {
  CommandRouter router;
  int runs = 0;
  bool allowed = true;
  // The update handler reads allowed by reference, so flipping it later changes whether Execute
  // runs the handler and what Execute returns.
  router.OnCommand(10, [&] { ++runs; });
  router.OnUpdate(10, [&](CmdUI& ui) { ui.Enable(allowed); });
  EXPECT_TRUE(router.Execute(10));
  allowed = false;
  EXPECT_FALSE(router.Execute(10)) << "a disabled command does not run";
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(router.Execute(11)) << "nothing handles 11";

  // Without an update handler a command is enabled exactly when it has a handler.
  router.OnCommand(20, [] {});
  EXPECT_TRUE(router.QueryState(20).enabled);
  EXPECT_FALSE(router.QueryState(21).enabled);
  // Setting a null handler removes the command, so it counts as unhandled and disabled.
  router.OnCommand(20, nullptr);
  EXPECT_FALSE(router.HasCommandHandler(20));
  EXPECT_FALSE(router.QueryState(20).enabled);
}

TEST(CommandRouterTest, RangesGiveTheIdAndASingleIdWinsOverARange) {
  CommandRouter router;
  std::vector<CommandId> seen;
  // The range is given high to low yet still covers 205 to 219; 204 and 220 fall outside, and 210
  // goes to the single handler, which pushes 0.
  router.OnCommandRange(219, 205, [&](CommandId id) { seen.push_back(id); });
  router.OnCommand(210, [&] { seen.push_back(0); });
  router.OnUpdateRange(205, 219, [](CmdUI& ui) { ui.SetCheck(ui.Id() == 215); });
  for (CommandId id : {204u, 205u, 210u, 215u, 219u, 220u}) router.Execute(id);
  EXPECT_EQ(seen, (std::vector<CommandId>{205, 0, 215, 219}));
  EXPECT_TRUE(router.QueryState(215).checked);
  EXPECT_FALSE(router.QueryState(214).checked);
  // The single update handler for 214 takes over from the range's, so its text is set even though
  // its check is not.
  router.OnUpdate(214, [](CmdUI& ui) { ui.SetText("single"); });
  EXPECT_EQ(router.QueryState(214).text, "single");
}

TEST(CommandRouterTest, OneIdlePassDisablesChecksAndRetextsAndRepeatsNothing) {
  CommandRouter router;
  struct Shown {
    int calls = 0;
    CommandState state;
  } a, b, plain;
  bool collecting = false;
  router.OnCommand(1, [] {});
  router.OnUpdate(1, [&](CmdUI& ui) {
    ui.Enable(!collecting);
    ui.SetCheck(collecting);
    ui.SetText(collecting ? "Stop" : "Start");
  });
  router.OnCommand(2, [] {});
  // Each sink captures its Shown by reference and records the call count and the last state
  // delivered.
  const auto sink = [](Shown& shown) {
    return [&shown](CommandId, const CommandState& s) {
      ++shown.calls;
      shown.state = s;
    };
  };
  router.Subscribe(1, sink(a));
  const int second = router.Subscribe(1, sink(b));
  router.Subscribe(2, sink(plain));

  router.UpdateIdle();
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(plain.calls, 1) << "the first pass always delivers";
  EXPECT_EQ(a.state, (CommandState{true, false, "Start", std::nullopt}));
  EXPECT_EQ(plain.state, (CommandState{true, false, std::nullopt, std::nullopt}));

  collecting = true;
  router.UpdateIdle();
  EXPECT_EQ(a.state, (CommandState{false, true, "Stop", std::nullopt}));
  EXPECT_EQ(b.state, a.state);
  EXPECT_EQ(plain.calls, 1) << "an unchanged state is not delivered again";

  router.Unsubscribe(second);
  collecting = false;
  // a, with its state changed back, gets its third call; b, no longer subscribed, stays at two.
  router.UpdateIdle();
  EXPECT_EQ(a.calls, 3);
  EXPECT_EQ(b.calls, 2);
}

TEST(CommandRouterTest, ABoundActionShowsTheStateAndRunsTheCommandUntilEitherGoes) {
  int runs = 0;
  bool allowed = false;
  // The action is made outside the router's block so that it outlives the router and can be
  // triggered after it.
  auto action = std::make_unique<QAction>("Windows...");
  {
    CommandRouter router;
    router.OnCommand(126, [&] { ++runs; });
    router.OnUpdate(126, [&](CmdUI& ui) {
      ui.Enable(allowed);
      ui.SetCheck(allowed);
    });
    router.BindAction(*action, 126);
    router.UpdateIdle();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(action->isChecked());
    allowed = true;
    router.UpdateIdle();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->isChecked());
    action->trigger();
    EXPECT_EQ(runs, 1);

    auto gone = std::make_unique<QAction>("gone");
    router.BindAction(*gone, 126);
    gone.reset();
    router.UpdateIdle();  // the deleted action is not touched
  }
  action->trigger();  // the router is gone: nothing runs
  EXPECT_EQ(runs, 1);
}

TEST(CommandRouterTest, TheIdlePassRunsWhenTheEventLoopWaits) {
  CommandRouter router;
  int passes = 0;
  // The handler always enables and only counts passes, so passes shows that the event loop ran at
  // least one.
  router.OnUpdate(7, [&](CmdUI& ui) { ui.Enable(++passes > 0); });
  router.Subscribe(7, [](CommandId, const CommandState&) {});
  router.StartIdleUpdates();
  ASSERT_TRUE(ORV::Test::RunUntilIdle());
  EXPECT_GE(passes, 1);
}

}  // namespace
}  // namespace ORV::UI
