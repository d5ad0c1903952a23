// A trace window of a custom trace on the whole program: it goes on showing
// the trace it was given when the user's custom scripts change under it (the
// record reads them again when a collection stops), a save holds each window
// with the trace it shows, and the file opened again shows the same windows
// with the same values. Live, from a collection's start, it shows the values
// of the recorded samples, the ones it shows again once the experiment is
// opened again. An opened experiment shows the traces its file holds, not
// the user's scripts of those names nor those of a file opened before.
#include <QListWidget>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/trace_kinds.h"
#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/ui/custom_script_editor.h"
#include "custom_traces/ui/custom_trace_dialog.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

namespace fs = std::filesystem;
using namespace FrameCommand;

// The user's custom scripts listed again without the first of them, as the
// custom-trace dialog's delete leaves them.
bool DeleteFirstCustomScript() {
  const std::string folder = Traces::CustomScriptsFolder();
  Traces::CustomTraceList list = Traces::LoadCustomScriptsIndex(folder);
  if (list.empty()) return false;
  list.erase(list.begin());
  return Traces::WriteCustomScriptsIndex(folder, list, Traces::IndexIds::Written);
}

// Checks that the window plots `script` of the inlet pressure of every
// recorded sample, at the sample's time, and nothing else.
void ExpectPlotted(Views::TraceViewWindow& window, ExperimentData& experiment,
                   const std::function<double(float)>& script) {
  const std::vector<PMK4xData3> samples = PressureList(experiment);
  const std::vector<Plotted> points = GraphPoints(window);
  const double start = experiment.startTick.load();
  ASSERT_GT(samples.size(), 20u);
  ASSERT_EQ(points.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(points[i].x, (samples[i].time - start) / 1000.0, 1e-6) << i;
    EXPECT_NEAR(points[i].y, script(samples[i].p1), 1e-3) << i;
  }
}

TEST(CustomTraceWindows, WindowsOfCustomTracesGoneFromTheUsersScriptsAreSavedAndOpenAgainAsTheyWereShown) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  const std::vector<std::string> names = {"Offset", "Doubled"};
  const std::vector<std::function<double(float)>> scripts = {[](float p1) { return p1 + 1000.0; },
                                                             [](float p1) { return p1 * 2.0; }};
  const std::vector<std::int32_t> kept =
      KeepCustomTraces(experiment, {{names[0], "return P1 + 1000"}, {names[1], "return P1 * 2"}});
  ASSERT_EQ(kept, (std::vector<std::int32_t>{kFirstCustomTraceIdentity, kFirstCustomTraceIdentity + 1}));

  // A window of each custom trace during a collection.
  rig.StartCollection();
  ASSERT_TRUE(WaitFor([&] { return PressureTimes(experiment).size() > 20; }));
  const std::vector<Views::TraceViewWindow*> windows = OpenTraceViews(rig.Frame(), {kTraceInlet, kTraceInlet});
  ASSERT_EQ(windows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(windows[i]->View().OnCommand(Views::kCmdFirstCustomTrace + static_cast<int>(i)));
    ASSERT_EQ(windows[i]->View().Document().TraceName(), names[i]);
  }
  ASSERT_TRUE(RecordMorePressures(experiment, 10));

  // The first script deleted meanwhile: the stop reads the user's scripts
  // again, and the record holds the second alone, under the first's
  // identity.
  ASSERT_TRUE(DeleteFirstCustomScript());
  rig.StopCollection();
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(experiment.GetCustomTraces(),
            (std::vector<std::pair<std::int32_t, std::string>>{{kFirstCustomTraceIdentity, names[1]}}));

  // The windows show what they showed.
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(windows[i]->View().Document().TraceName(), names[i]);
    titles.push_back(windows[i]->View().Document().Title());
  }

  // Saved without a word, and opened again, each window shows its trace.
  const std::size_t shown = rig.boxes.Shown().size();
  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "scripts"));
  EXPECT_EQ(rig.BoxTexts(shown), std::vector<std::string>{});
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<Views::TraceViewWindow*> reopened = TraceWindows(rig.Frame());
  ASSERT_EQ(reopened.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(reopened[i]->View().Document().TraceName(), names[i]);
    EXPECT_EQ(reopened[i]->View().Document().Title(), titles[i]);
    SCOPED_TRACE(names[i]);
    ExpectPlotted(*reopened[i], experiment, scripts[i]);
  }
}

// Windows of custom traces open before a collection starts show, while it
// runs, one value for each recorded sample that drives the script, and
// nothing else: no value when another instrument's reading comes, none of a
// reading from before the start. Saved and opened again, they show the same.
TEST(CustomTraceWindows, WindowsOpenFromACollectionsStartShowLiveTheRecordedSamplesValuesAsAfterReopening) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  // One script of the inlet pressure alone, one that also reads the flow
  // meter's reading.
  const std::vector<std::int32_t> kept =
      KeepCustomTraces(experiment, {{"Offset", "return P1 + 1000"}, {"With flow", "return P1 * 1000 + Flow"}});
  ASSERT_EQ(kept, (std::vector<std::int32_t>{kFirstCustomTraceIdentity, kFirstCustomTraceIdentity + 1}));
  std::vector<Views::TraceViewWindow*> windows;
  ASSERT_NO_FATAL_FAILURE(CollectInCustomTraceWindows(rig, 2, 200, windows));
  ASSERT_FALSE(FlowTimes(experiment).empty()) << "the flow meter's readings are recorded";
  {
    SCOPED_TRACE("live");
    ExpectPlotted(*windows[0], experiment, [](float p1) { return p1 + 1000.0; });
  }
  const std::vector<Plotted> liveWithFlow = GraphPoints(*windows[1]);

  ASSERT_NO_FATAL_FAILURE(rig.SaveAsAndOpen(work / "live"));
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<Views::TraceViewWindow*> reopened = TraceWindows(rig.Frame());
  ASSERT_EQ(reopened.size(), 2u);
  {
    SCOPED_TRACE("reopened");
    ExpectPlotted(*reopened[0], experiment, [](float p1) { return p1 + 1000.0; });
  }
  const std::vector<Plotted> reopenedWithFlow = GraphPoints(*reopened[1]);
  ASSERT_EQ(reopenedWithFlow.size(), liveWithFlow.size());
  for (std::size_t i = 0; i < liveWithFlow.size(); ++i) {
    EXPECT_EQ(reopenedWithFlow[i].x, liveWithFlow[i].x) << i;
    if (std::isnan(liveWithFlow[i].y))
      EXPECT_TRUE(std::isnan(reopenedWithFlow[i].y)) << i << ": " << reopenedWithFlow[i].y;
    else
      EXPECT_EQ(reopenedWithFlow[i].y, liveWithFlow[i].y) << i;
  }
}

// Windows of the user's scripts K2 and KP while K2 is deleted and a new
// script made, then KP edited, in the custom-trace dialog: each window goes
// on showing the trace it was opened on (the new script takes the numbers
// the others had), the window of K2 says that its script was deleted, and
// KP's window shows KP's edit, which changes no other window.
TEST(CustomTraceWindows, AWindowKeepsItsTraceWhileScriptsAreDeletedAndAddedAndSaysWhenItsScriptWasDeleted) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ASSERT_EQ(KeepCustomTraces(experiment, {{"K2", "return P1 * 2"}, {"KP", "return P1 + 1000"}}).size(), 2u);
  std::vector<Views::TraceViewWindow*> windows;
  ASSERT_NO_FATAL_FAILURE(CollectInCustomTraceWindows(rig, 2, 200, windows));
  Views::CPelmoraView& k2 = windows[0]->View();
  Views::CPelmoraView& kp = windows[1]->View();
  ASSERT_EQ(k2.Document().TraceName(), "K2");
  ASSERT_EQ(kp.Document().TraceName(), "KP");
  EXPECT_EQ(k2.PlotHint(), "");
  const auto expect = [&](const std::string& what, const std::string& kpName,
                          const std::function<double(float)>& kpScript) {
    SCOPED_TRACE(what);
    EXPECT_EQ(k2.Document().TraceName(), "K2");
    EXPECT_EQ(kp.Document().TraceName(), kpName);
    {
      SCOPED_TRACE("K2");
      ExpectPlotted(*windows[0], experiment, [](float p1) { return p1 * 2.0; });
    }
    {
      SCOPED_TRACE("KP");
      ExpectPlotted(*windows[1], experiment, kpScript);
    }
    EXPECT_NE(k2.PlotHint().find("\"K2\" was deleted"), std::string::npos) << k2.PlotHint();
    // The number each window's settings and menu go by names its own trace,
    // not the script that took that number.
    for (const auto& [view, name] : {std::pair{&k2, "K2"}, std::pair{&kp, "KP"}}) {
      const auto trace = experiment.FindCustomTrace(view->Document().TraceCode());
      ASSERT_TRUE(trace && trace->GetTrace()) << name;
      EXPECT_EQ(trace->GetTrace()->Name, name);
    }
    EXPECT_EQ(kp.PlotHint(), "");
    std::vector<std::string> checked;
    for (const Views::MenuItem& item : kp.ContextMenu(0.0))
      if (item.checked && item.command >= Views::kCmdFirstCustomTrace && item.command <= Views::kCmdLastCustomTrace)
        checked.push_back(item.text);
    EXPECT_EQ(checked, std::vector<std::string>{"KP"}) << "KP's window's menu checks KP";
  };

  ASSERT_TRUE(DeleteCustomScript(rig.Frame(), rig.boxes, "K2"));
  ASSERT_TRUE(NewCustomScript(rig.Frame(), "X", "return 7"));
  // The user's scripts, and K2 under a number of the record's own: its
  // window still shows it.
  ASSERT_EQ(experiment.GetCustomTraces(),
            (std::vector<std::pair<std::int32_t, std::string>>{{kFirstCustomTraceIdentity, "KP"},
                                                               {kFirstCustomTraceIdentity + 1, "X"},
                                                               {kFirstExperimentTraceIdentity, "K2"}}));
  expect("K2 deleted, X made", "KP", [](float p1) { return p1 + 1000.0; });

  ASSERT_TRUE(EditCustomScript(rig.Frame(), "KP", "return P1 + 2000"));
  expect("KP edited", "KP", [](float p1) { return p1 + 2000.0; });
}

// File > Open of `path`; the window of its custom trace shows `script` of
// every recorded sample.
void OpenAndExpectPlotted(ProgramRig& rig, const std::string& path, const std::function<double(float)>& script) {
  SCOPED_TRACE(path);
  rig.dialogs.Answer(path);
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(rig.Experiment().mode.load(), kModeFile);
  ASSERT_TRUE(RunUntilIdle());
  const std::vector<Views::TraceViewWindow*> windows = TraceWindows(rig.Frame());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->View().Document().TraceName(), "K2");
  ExpectPlotted(*windows[0], rig.Experiment(), script);
}

// An experiment opened computes its custom trace with the script its file
// holds: the user's script of that name, edited since (in that start of
// the program and at the next one), and the same-named trace of a file
// opened before change nothing of it; a save writes what it showed; the
// user's scripts are as the user left them.
TEST(CustomTraceWindows, AFileOpensWithTheScriptsItWasSavedWithWhateverTheUsersScriptsOrAnotherFileSay) {
  ORV::Test::TempDir work;
  // The user's data folder (the custom scripts), kept from one start to the
  // next.
  const std::string data = work / "data";
  fs::create_directories(data);
  const auto twice = [](float p1) { return p1 * 2.0; };
  const auto thrice = [](float p1) { return p1 * 3.0; };
  const std::string twiceFile = work / "twice", thriceFile = work / "thrice", again = work / "again";
  const auto expectUsersScriptEdited = [] {
    const Traces::CustomTraceList scripts = Traces::LoadCustomScriptsIndex(Traces::CustomScriptsFolder());
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]->GetTrace()->Code, "return P1 * 3") << "opening a file leaves the user's scripts alone";
  };
  {
    ProgramRig rig({}, {}, data);
    ASSERT_TRUE(rig.Up());
    ASSERT_EQ(KeepCustomTraces(rig.Experiment(), {{"K2", "return P1 * 2"}}),
              (std::vector<std::int32_t>{kFirstCustomTraceIdentity}));
    std::vector<Views::TraceViewWindow*> windows;
    ASSERT_NO_FATAL_FAILURE(CollectInCustomTraceWindows(rig, 1, 200, windows));
    rig.dialogs.Answer(twiceFile);
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));

    // The user edits K2; the collection saved again holds the edited script.
    ASSERT_TRUE(EditCustomScript(rig.Frame(), "K2", "return P1 * 3"));
    rig.dialogs.Answer(thriceFile);
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));

    // The first file opened again: its own K2, and Save As writes that.
    ASSERT_NO_FATAL_FAILURE(OpenAndExpectPlotted(rig, twiceFile + ".tvx", twice));
    rig.dialogs.Answer(again);
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
    ASSERT_NO_FATAL_FAILURE(OpenAndExpectPlotted(rig, again + ".tvx", twice));
    ASSERT_NO_FATAL_FAILURE(expectUsersScriptEdited());
  }
  // The next start, with the user's K2 as edited: the first file shows its
  // own K2.
  ProgramRig rig({}, {}, data);
  ASSERT_TRUE(rig.Up());
  ASSERT_NO_FATAL_FAILURE(expectUsersScriptEdited());
  ASSERT_NO_FATAL_FAILURE(OpenAndExpectPlotted(rig, twiceFile + ".tvx", twice));
  ASSERT_NO_FATAL_FAILURE(expectUsersScriptEdited());

  // Without scripts of the user's, the two files with a K2 each in turn.
  ASSERT_TRUE(KeepCustomTraces(rig.Experiment(), {}).empty());
  ASSERT_NO_FATAL_FAILURE(OpenAndExpectPlotted(rig, thriceFile + ".tvx", thrice));
  ASSERT_NO_FATAL_FAILURE(OpenAndExpectPlotted(rig, twiceFile + ".tvx", twice));
  ASSERT_NO_FATAL_FAILURE(OpenAndExpectPlotted(rig, thriceFile + ".tvx", thrice));
}

}  // namespace
}  // namespace ORV::E2E
