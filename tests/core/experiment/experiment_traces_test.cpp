// The experiment's custom traces: numbering from the user's script index,
// lookup by identity and by name, and traces added from experiment files.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/custom_trace_context.h"
#include "platform/os/folders.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"

namespace ORV {
namespace {

using Traces::CustomTraces;
using Listing = std::vector<std::pair<std::int32_t, std::string>>;

class ExperimentTraces : public testing::Test {
 protected:
  // Writes the user's index with one definition per name, in order.
  void WriteScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
    const std::string folder = Traces::CustomScriptsFolder();
    ASSERT_TRUE(OS::EnsureDir(folder));
    std::string body;
    for (const auto& [name, code] : scripts) {
      CustomTraces t;
      t.Id = "ID-" + name + "-" + code;
      t.Name = name;
      t.Code = code;
      const std::string file = Traces::ScriptSha256Hex(t) + ".xml";
      ASSERT_TRUE(Traces::WriteCustomTraceXml(t, folder + "/" + file));
      body += "\t<Script name=\"" + file + "\" id=\"" + t.Id + "\" />\n";
    }
    ASSERT_TRUE(
        OS::AtomicWriteFile(folder + "/Scripts.xml", "<?xml version=\"1.0\"?>\n<Scripts>\n" + body + "</Scripts>\n"));
  }

  static std::shared_ptr<CustomTraces> Definition(const std::string& name, const std::string& code = "return 1") {
    auto t = std::make_shared<CustomTraces>();
    t->Name = name;
    t->Code = code;
    return t;
  }

  ORV::Test::SandboxedHome home_;
  ORV::Test::MemoryEventLog log_;
};

TEST_F(ExperimentTraces, IndexTracesAreNumberedFrom220InIndexOrder) {
  WriteScripts({{"Ratio", "return 2"}, {"Sum", "return 3"}, {"Zero", "return 0"}});
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};  // loads the user's index
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "Ratio"}, {221, "Sum"}, {222, "Zero"}}));
  const auto sum = d.GetCustomTrace(221);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->Run(0, 0, 0), 3.0);

  // The index changes: identities follow the positions at the next load.
  WriteScripts({{"Sum", "return 3"}});
  d.InitCustomTraces();
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "Sum"}}));
  EXPECT_EQ(sum->Run(0, 0, 0), 3.0) << "a holder keeps its trace after the map is replaced";

  WriteScripts({});
  d.InitCustomTraces();
  EXPECT_TRUE(d.GetCustomTraces().empty());
}

TEST_F(ExperimentTraces, LoadByNameRefreshesFromTheIndexAndKeepsOtherIdentities) {
  WriteScripts({{"A", "return 1"}});
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  ASSERT_EQ(d.AddCustomTrace(Definition("From file")), kFirstExperimentTraceIdentity);

  WriteScripts({{"A", "return 10"}, {"B", "return 2"}, {"B", "return 20"}});
  const auto b = d.LoadCustomTraces("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Run(0, 0, 0), 20.0) << "the last trace of that name";
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "A"}, {221, "B"}, {222, "B"}, {1220, "From file"}}));
  EXPECT_EQ(d.GetCustomTrace(220)->Run(0, 0, 0), 10.0);

  WriteScripts({{"C", "return 5"}});
  EXPECT_EQ(d.LoadCustomTraces("b"), nullptr) << "names compare bytewise";
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "C"}, {221, "B"}, {222, "B"}, {1220, "From file"}}))
      << "still refreshed";
}

TEST_F(ExperimentTraces, AddedTracesTakeTheExperimentsOwnIdentitiesOrTheHeldOneOfTheirName) {
  WriteScripts({{"Script", "return 7"}});
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  EXPECT_EQ(d.AddCustomTrace(Definition("First")), 1220);
  EXPECT_EQ(d.AddCustomTrace(Definition("Second")), 1221);
  EXPECT_EQ(d.AddCustomTrace(Definition("Third", "return 3")), 1222);
  EXPECT_EQ(d.AddCustomTrace(Definition("Second", "return 99")), 1221) << "a held name keeps its identity";
  EXPECT_EQ(d.AddCustomTrace(Definition("Script", "return 99")), 220) << "the user's script of that name";
  EXPECT_EQ(d.GetCustomTraces().size(), 4u);
  EXPECT_EQ(d.GetCustomTrace(1222)->Run(0, 0, 0), 3.0) << "built from the definition";
  EXPECT_EQ(d.GetCustomTrace(1221)->Run(0, 0, 0), 1.0);
  EXPECT_EQ(d.AddCustomTrace(nullptr), -1);
}

TEST_F(ExperimentTraces, AnIdentityNotHeldIsListedWithoutATrace) {
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  EXPECT_EQ(d.GetCustomTrace(300), nullptr);
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{300, ""}}));
  EXPECT_EQ(d.AddCustomTrace(Definition("Next")), 1220);
  EXPECT_EQ(d.GetCustomTrace(1300), nullptr);
  EXPECT_EQ(d.AddCustomTrace(Definition("After")), 1301) << "above the identity entered";

  // Built-in kinds and negative numbers are no custom-trace identities.
  EXPECT_EQ(d.GetCustomTrace(4), nullptr);
  EXPECT_EQ(d.GetCustomTrace(-1), nullptr);
  EXPECT_EQ(d.GetCustomTraces().size(), 4u);

  // The largest identity taken: no new trace can be numbered.
  EXPECT_EQ(d.GetCustomTrace(std::numeric_limits<std::int32_t>::max()), nullptr);
  EXPECT_EQ(d.AddCustomTrace(Definition("Overflow")), -1);
  EXPECT_NE(log_.Dump().find("Overflow"), std::string::npos);
}

// The traces an experiment holds of its own (an opened file's definitions)
// are numbered apart from the user's scripts: a script of the same name
// takes none of their places, a read of the user's scripts keeps them, and
// another experiment read drops them.
TEST_F(ExperimentTraces, TheExperimentsOwnTracesAreKeptApartFromTheUsersScripts) {
  WriteScripts({{"K2", "return 2"}});
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  EXPECT_EQ(d.AddOwnCustomTrace(Definition("K2", "return 3")), kFirstExperimentTraceIdentity)
      << "a script of that name is no reason to share its trace";
  EXPECT_EQ(d.GetCustomTrace(220)->Run(0, 0, 0), 2.0);
  EXPECT_EQ(d.GetCustomTrace(1220)->Run(0, 0, 0), 3.0);

  WriteScripts({{"KP", "return 5"}});
  d.InitCustomTraces();
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "KP"}, {1220, "K2"}}));
  const CustomTraceMap users = d.UserCustomTraces();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users.begin()->first, 220);

  // A reserved identity holds no trace, and no trace takes it later.
  const std::int32_t reserved = d.ReserveCustomTraceIdentity();
  EXPECT_EQ(reserved, 1221);
  EXPECT_EQ(d.FindCustomTrace(reserved), nullptr);
  EXPECT_EQ(d.AddOwnCustomTrace(Definition("Later")), 1222);

  // The stores reset (a collection stops): what a calculation names stays,
  // also a number that names no trace, and no trace takes those numbers.
  d.Update([&](ExperimentContents& c) {
    CalculationData named, undefined;
    named.traceKind = 1220;
    undefined.traceKind = reserved;
    c.calculations = {named, undefined};
    return 0;
  });
  d.ForgetOwnCustomTraces();
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "KP"}, {1220, "K2"}}));
  EXPECT_EQ(d.AddOwnCustomTrace(Definition("After the reset")), 1222);

  // Another experiment read: its calculations go first, then every trace
  // of its own.
  d.Clear();
  d.ForgetOwnCustomTraces();
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "KP"}}));
  EXPECT_EQ(d.AddOwnCustomTrace(Definition("Next experiment")), kFirstExperimentTraceIdentity);
}

// The traces offered to be picked by name carry each name once: where the
// experiment's own traces and the user's scripts share one, the experiment's
// stands for it while an experiment read from a file is shown, the user's
// script otherwise; two of one side are both offered, the second labelled
// "(2)". Identities without a trace are not offered.
TEST_F(ExperimentTraces, EachLabelIsOfferedOnceForTheTraceItStandsFor) {
  WriteScripts({{"K2", "return 2"}, {"KP", "return 5"}, {"KP", "return 6"}});
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  ASSERT_EQ(d.AddOwnCustomTrace(Definition("K2", "return 3")), 1220);
  ASSERT_EQ(d.AddOwnCustomTrace(Definition("K2", "return 4")), 1221);
  ASSERT_EQ(d.AddOwnCustomTrace(Definition("Own", "return 7")), 1222);
  EXPECT_EQ(d.GetCustomTrace(300), nullptr);
  ASSERT_EQ(d.GetCustomTraces().size(), 7u);

  d.mode = kModeFile;
  EXPECT_EQ(d.OfferedCustomTraces(),
            (Listing{{221, "KP"}, {222, "KP (2)"}, {1220, "K2"}, {1221, "K2 (2)"}, {1222, "Own"}}));
  for (const std::uint32_t mode : {kModeLive, kModeNone}) {
    d.mode = mode;
    EXPECT_EQ(d.OfferedCustomTraces(), (Listing{{220, "K2"}, {221, "KP"}, {222, "KP (2)"}, {1222, "Own"}}))
        << "mode " << mode;
  }
}

// A calculation (a data-sheet row) of a trace of the user's scripts keeps
// naming that trace when the scripts are read again: the same script where
// the index moved it, the trace as it was where the script is gone; an
// edited script keeps its place.
TEST_F(ExperimentTraces, ACalculationKeepsNamingItsTraceWhenTheUsersScriptsAreReadAgain) {
  WriteScripts({{"K2", "return 2"}, {"KP", "return 5"}, {"AfterOD", "return 9"}});
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  const auto row = [](std::int32_t identity) {
    CalculationData r;
    r.traceKind = identity;
    return r;
  };
  d.Update([&](ExperimentContents& c) {
    c.calculations = {row(220), row(221), row(222), row(kTraceInlet)};
    return 0;
  });
  const auto named = [&] {
    std::vector<std::string> names;
    for (const CalculationData& r : d.Read([](const ExperimentContents& c) { return c.calculations; })) {
      if (r.traceKind < kFirstCustomTraceIdentity) {
        names.push_back(std::to_string(r.traceKind));
        continue;
      }
      const auto trace = d.FindCustomTrace(r.traceKind);
      names.push_back(trace && trace->GetTrace() ? trace->GetTrace()->Name : "none");
    }
    return names;
  };
  const std::vector<std::string> rows = {"K2", "KP", "AfterOD", std::to_string(kTraceInlet)};

  // Reordered: each row follows its script.
  WriteScripts({{"AfterOD", "return 9"}, {"K2", "return 2"}, {"KP", "return 5"}});
  d.InitCustomTraces();
  EXPECT_EQ(named(), rows);
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "AfterOD"}, {221, "K2"}, {222, "KP"}}));

  // K2 deleted: its row keeps the trace it was computed with.
  WriteScripts({{"AfterOD", "return 9"}, {"KP", "return 5"}});
  d.InitCustomTraces();
  EXPECT_EQ(named(), rows);
  EXPECT_EQ(d.GetCustomTraces(), (Listing{{220, "AfterOD"}, {221, "KP"}, {1220, "K2"}}));
  const std::int32_t k2 = d.Read([](const ExperimentContents& c) { return c.calculations[0].traceKind; });
  EXPECT_EQ(d.FindCustomTrace(k2)->Run(0, 0, 0), 2.0);

  // The same, read by name after the custom-trace dialog saved a script.
  WriteScripts({{"KP", "return 5"}, {"AfterOD", "return 9"}});
  ASSERT_NE(d.LoadCustomTraces("KP"), nullptr);
  EXPECT_EQ(named(), rows);
}

// The identity a window's trace is held by, so that a calculation made of
// it and the window's entry in a saved file name one trace: the window's
// own number while the record holds its script there; else wherever the
// record holds it; else a new identity of the experiment's own.
TEST_F(ExperimentTraces, AWindowsTraceIsHeldWhereItsScriptIsOrUnderANumberOfItsOwn) {
  WriteScripts({{"K2", "return 2"}, {"KP", "return 5"}});
  ExperimentData d{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  const auto k2 = d.FindCustomTrace(220)->GetTrace();
  const auto kp = d.FindCustomTrace(221)->GetTrace();
  EXPECT_EQ(d.IdentityOf(220, k2), 220);
  EXPECT_EQ(d.IdentityOf(230, k2), 220) << "a number that holds nothing";

  // The scripts read again: new definitions of the same scripts, in
  // another order.
  WriteScripts({{"KP", "return 5"}, {"K2", "return 2"}});
  d.InitCustomTraces();
  EXPECT_EQ(d.IdentityOf(220, k2), 221);
  EXPECT_EQ(d.IdentityOf(221, kp), 220);

  // K2 gone: a number of the experiment's own, the same each time.
  WriteScripts({{"KP", "return 5"}});
  d.InitCustomTraces();
  const std::int32_t own = d.IdentityOf(220, k2);
  EXPECT_EQ(own, kFirstExperimentTraceIdentity);
  EXPECT_EQ(d.IdentityOf(220, k2), own);
  EXPECT_EQ(d.FindCustomTrace(own)->Run(0, 0, 0), 2.0);
  EXPECT_EQ(d.IdentityOf(220, nullptr), -1);
}

}  // namespace
}  // namespace ORV
