// The actions the experiment record hands the application: every one goes to
// the action sheet, and while the record holds an experiment (being recorded,
// stopped, or read from a file) it is also kept in the experiment's action
// store.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/experiment/experiment_data.h"
#include "platform/os/event_log_backend.h"
#include "platform/ui/message_box.h"
#include "shell/app/pelmora_app.h"
#include "tests/shell/app/app_test_fixture.h"
#include "tests/shell/app/plain_frame.h"
#include "tests/support/test_world.h"

namespace ORV::Shell {
namespace {

TEST(ApplicationActions, GoToTheSheetAndAreKeptWhileTheRecordHoldsAnExperiment) {
  ORV::Test::AppSandbox sandbox;
  ORV::Test::TempDir stores;
  ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  ASSERT_TRUE(experiment.OpenStores(stores.path()));
  // The frame, whose action sheet lists what it is given.
  using Rows = std::vector<std::pair<std::uint32_t, std::string>>;
  struct SheetFrame final : ORV::Test::PlainFrame {
    SheetFrame(DocumentTemplates& templates, ExperimentData& record, Rows& rows)
        : PlainFrame(templates, record), sheet(rows) {}
    void AddAction(std::uint32_t time, const std::string& text) override { sheet.emplace_back(time, text); }
    Rows& sheet;
  };
  Rows sheet;
  OS::MemoryEventLogBackend events;
  AppOptions options;
  options.eventLog = &events;
  options.loadConfiguration = [] {};
  options.frameFactory = [&sheet, &experiment](CPelmoraApp&, DocumentTemplates& templates) {
    return std::make_unique<SheetFrame>(templates, experiment, sheet);
  };
  CPelmoraApp app(AppWorld{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock(), &experiment},
                  std::move(options));
  UI::ScriptedMessageBoxes boxes;
  ASSERT_TRUE(app.InitInstance());
  ASSERT_EQ(experiment.Hooks(), &app);

  experiment.mode = kModeNone;
  experiment.AddMarker("live", 1000, 0);  // no experiment yet
  experiment.mode = kModeLive;
  experiment.startTick = 2000;
  experiment.AddMarker("recorded", 2000, 0);
  app.AddAction(2500, "Task 1 started");
  PMK4xData3 sample;
  sample.time = 2600;
  experiment.AddPressureSample(sample);
  ASSERT_TRUE(experiment.HasData());
  experiment.mode = kModeNone;  // the collection stopped; its data stay
  experiment.AddMarker("after the stop", 3000, 0);
  experiment.mode = kModeFile;
  experiment.AddMarker("reviewed", 2550, 0);  // inside the record (2000 to 2600)

  EXPECT_EQ(
      sheet,
      (std::vector<std::pair<std::uint32_t, std::string>>{
          {1000, "live"}, {2000, "recorded"}, {2500, "Task 1 started"}, {3000, "after the stop"}, {2550, "reviewed"}}));
  const auto stored = experiment.WithStores([](MarkerStore&, ActionStore& actions) {
    std::vector<std::pair<std::uint32_t, std::string>> all;
    for (std::size_t i = 0; i < actions.Count(); ++i) all.emplace_back(actions.Get(i).time, actions.Get(i).text);
    return all;
  });
  EXPECT_EQ(stored, (std::vector<std::pair<std::uint32_t, std::string>>{
                        {2000, "recorded"}, {2500, "Task 1 started"}, {3000, "after the stop"}, {2550, "reviewed"}}));
  app.ExitInstance(0);
}

}  // namespace
}  // namespace ORV::Shell
