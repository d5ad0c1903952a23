#include "core/settings/open_views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/configuration.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "core/storage/relative_time.h"
#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/custom_trace_context.h"
#include "custom_traces/custom_trace_definition.h"
#include "platform/os/folders.h"
#include "tests/core/settings/settings_fixtures.h"
#include "tests/support/custom_scripts.h"

namespace ORV {
namespace {

using ORV::Test::FakeViews;
using ORV::Test::TempDir;

TraceWindowState Window(std::int32_t code, std::int32_t camera, std::vector<std::int32_t> zones) {
  TraceWindowState w;
  w.traceCode = code;
  w.camera = camera;
  w.zones = std::move(zones);
  return w;
}

TEST(OpenViewsXml, WritesSheetsAndTraceWindowsInListOrder) {
  FakeViews views;
  views.actionOpen = true;
  views.windows = {Window(4, 1, {1, 3, -1, -1}), Window(221, 0, {2, 0, 0, 0}), Window(13, 7, {0, 0, 0, 0})};
  TempDir dir;
  ASSERT_EQ(WriteOpenViewsXml(views, dir / "Tarvix.xml"), 0);
  EXPECT_EQ(ORV::Test::ReadAll(dir / "Tarvix.xml"),
            "<?xml version=\"1.0\"?>\n"
            "<OpenViews>\n"
            "\t<Views>\n"
            "\t\t<Action>Yes</Action>\n"
            "\t\t<Data>No</Data>\n"
            "\t</Views>\n"
            "\t<Traces>\n"
            "\t\t<Trace camera=\"1\" zone=\"3\">4</Trace>\n"
            "\t\t<Trace camera=\"0\" zone=\"2\">221</Trace>\n"
            "\t\t<Trace camera=\"7\" zone=\"-1\">13</Trace>\n"
            "\t</Traces>\n"
            "</OpenViews>\n");

  FakeViews none;
  none.dataOpen = true;
  ASSERT_EQ(WriteOpenViewsXml(none, dir / "none.xml"), 0);
  EXPECT_NE(ORV::Test::ReadAll(dir / "none.xml").find("<Data>Yes</Data>\n\t</Views>\n\t<Traces />"), std::string::npos);

  EXPECT_EQ(WriteOpenViewsXml(views, dir / "missing-folder/Tarvix.xml"), -1);
}

std::string ViewsFile(const std::string& action, const std::string& data, const std::string& traces) {
  return "<OpenViews><Views><Action>" + action + "</Action><Data>" + data + "</Data></Views><Traces>" + traces +
         "</Traces></OpenViews>";
}

TEST(OpenViewsXml, SheetFlagSpellings) {
  const std::pair<const char*, bool> cases[] = {
      {"Yes", true}, {"yEs", true}, {"YES", true}, {"No", false}, {"", false}, {"yes please", false}, {"1", false},
  };
  for (const auto& [text, opens] : cases) {
    TempDir dir;
    ORV::Test::WriteAll(dir / "Tarvix.xml", ViewsFile(text, text, ""));
    FakeViews views;
    ReadOpenViewsXml(views, dir / "Tarvix.xml");
    EXPECT_EQ(views.actionOpened, opens ? 1 : 0) << text;
    EXPECT_EQ(views.dataOpened, opens ? 1 : 0) << text;
    EXPECT_TRUE(views.windows.empty()) << text;
  }
}

TEST(OpenViewsXml, ReopensTraceWindowsAfterThoseAlreadyOpen) {
  TempDir dir;
  ORV::Test::WriteAll(dir / "Tarvix.xml", ViewsFile("No", "No",
                                                    "<Trace camera=\"1\" zone=\"2\">4</Trace>"
                                                    "<Trace camera=\"0\" zone=\"1\">220</Trace>"
                                                    "<Trace>13</Trace>"));
  FakeViews views;
  views.windows = {Window(1, 0, {1, 1, 1, 1}), Window(2, 0, {1, 1, 1, 1})};
  ReadOpenViewsXml(views, dir / "Tarvix.xml");

  ASSERT_EQ(views.windows.size(), 5u);
  EXPECT_EQ(views.windows[0].traceCode, 1);  // untouched
  EXPECT_EQ(views.windows[1].traceCode, 2);
  const std::vector<std::string> expected = {
      "open 2",
      "show 2 4",
      "camera 2 1",
      "zone 2 1 2",
      "graph 2 4",
      // A custom trace's window that does not say which trace it showed
      // comes back showing none.
      "open 3",
      "show 3 0",
      "camera 3 0",
      "zone 3 0 1",
      "graph 3 0",
      // Missing camera and zone read as camera 0 and no zone.
      "open 4",
      "show 4 13",
      "camera 4 0",
      "zone 4 0 -1",
      "graph 4 13",
  };
  EXPECT_EQ(views.calls, expected);
  EXPECT_FALSE(OS::PathExists(dir / "Tarvix.xml"));
}

TEST(OpenViewsXml, RefusesTraceCodesSkipsCamerasOutOfRangeAndReadsOtherZonesAsNone) {
  struct Case {
    const char* element;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"<Trace>21</Trace>", {}},
      {"<Trace>25</Trace>", {}},
      {"<Trace>219</Trace>", {}},
      {"<Trace>-1</Trace>", {}},
      {"<Trace>99999999999</Trace>", {}},
      {"<Trace>0</Trace>", {"open 0", "show 0 0", "camera 0 0", "zone 0 0 -1", "graph 0 0"}},
      {"<Trace>abc</Trace>", {"open 0", "show 0 0", "camera 0 0", "zone 0 0 -1", "graph 0 0"}},
      {"<Trace camera=\"9\" zone=\"1\">4</Trace>", {"open 0", "show 0 4", "graph 0 4"}},
      {"<Trace camera=\"-1\" zone=\"1\">4</Trace>", {"open 0", "show 0 4", "graph 0 4"}},
      {"<Trace camera=\"3\" zone=\"7\">4</Trace>", {"open 0", "show 0 4", "camera 0 3", "zone 0 3 -1", "graph 0 4"}},
      {"<Trace camera=\"2\" zone=\"4\">1</Trace>", {"open 0", "show 0 1", "camera 0 2", "zone 0 2 4", "graph 0 1"}},
      {"<Trace camera=\"2\" zone=\"0\">1</Trace>", {"open 0", "show 0 1", "camera 0 2", "zone 0 2 -1", "graph 0 1"}},
      {"<Trace camera=\"2\" zone=\"99999999999\">1</Trace>",
       {"open 0", "show 0 1", "camera 0 2", "zone 0 2 -1", "graph 0 1"}},
      {"<Trace camera=\"3\" zone=\"-1\">14</Trace>",
       {"open 0", "show 0 14", "camera 0 3", "zone 0 3 -1", "graph 0 14"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ORV::Test::WriteAll(dir / "Tarvix.xml", ViewsFile("No", "No", c.element));
    FakeViews views;
    ReadOpenViewsXml(views, dir / "Tarvix.xml");
    EXPECT_EQ(views.calls, c.calls) << c.element;
  }
}

// The user's custom traces: a definition file for each in the scripts
// folder and the folder's index listing them in this order, as the
// custom-trace dialog keeps them.
void KeepScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
  std::vector<Test::UserScript> kept;
  for (const auto& [name, code] : scripts) kept.push_back({name, code});
  ASSERT_TRUE(ORV::Test::WriteCustomScripts(Traces::CustomScriptsFolder(), kept));
}

// The trace the record holds under `code`: its name and script; empty for none.
std::pair<std::string, std::string> HeldTrace(const ExperimentData& record, std::int32_t code) {
  const auto held = record.FindCustomTrace(code);
  const auto definition = held ? held->GetTrace() : nullptr;
  return definition ? std::pair{definition->Name, definition->Code} : std::pair<std::string, std::string>{};
}

// Each start of the program reads the user's scripts again and numbers them
// by their place in the index. A window of a custom trace written into the
// file at one start comes back at the next showing the trace it showed,
// whatever number that trace has now, also when it is gone from the
// scripts; and never another trace.
TEST(OpenViewsXml, CustomTraceWindowsComeBackAtTheNextStartShowingTheTracesTheyShowed) {
  ORV::Test::SandboxedHome home;
  ORV::Test::MemoryEventLog log;
  TempDir dir;
  const std::string file = dir / "Tarvix.xml";
  KeepScripts({{"Ratio", "return P1 / P2"}, {"Sum", "return P1 + P2"}, {"Doubled", "return P1 * 2"}});
  {
    // The first start: Ratio 220, Sum 221, Doubled 222. Two windows, of Sum
    // and of Ratio, as the views give them: the identity and the definition.
    Configuration configuration;
    RelativeTime::RelativeTime clock;
    ExperimentData record(configuration, clock);
    ASSERT_EQ(HeldTrace(record, 221).first, "Sum");
    FakeViews views;
    for (const std::int32_t code : {221, 220}) {
      TraceWindowState window = Window(code, 0, {-1, -1, -1, -1});
      window.customTrace = record.FindCustomTrace(code)->GetTrace();
      views.windows.push_back(window);
    }
    ASSERT_EQ(WriteOpenViewsXml(views, file), 0);
  }

  // Ratio deleted from the scripts and a new script made under its name:
  // the next start has Sum 220, Doubled 221 and the new Ratio 222.
  ASSERT_TRUE(ORV::Test::WriteCustomScripts(
      Traces::CustomScriptsFolder(),
      {{"Sum", "return P1 + P2"}, {"Doubled", "return P1 * 2"}, {"Ratio", "return 0", 0, "ID-new Ratio"}}));
  Configuration configuration;
  RelativeTime::RelativeTime clock;
  ExperimentData record(configuration, clock);
  ASSERT_EQ(HeldTrace(record, 221).first, "Doubled");
  FakeViews restarted;
  ReadOpenViewsXml(restarted, file, &record);
  ASSERT_EQ(restarted.windows.size(), 2u);
  EXPECT_EQ(HeldTrace(record, restarted.windows[0].traceCode),
            (std::pair<std::string, std::string>{"Sum", "return P1 + P2"}));
  EXPECT_EQ(HeldTrace(record, restarted.windows[1].traceCode),
            (std::pair<std::string, std::string>{"Ratio", "return P1 / P2"}))
      << "the trace gone from the scripts, from the definition the file carries, not the new script of its name";
  EXPECT_EQ(HeldTrace(record, 221).first, "Doubled") << "the scripts' traces keep their numbers";
}

// A custom trace's element whose definition does not read, or read without
// a record to find it in, reopens its window showing no trace.
TEST(OpenViewsXml, ACustomTraceWindowWhoseTraceCannotBeToldComesBackShowingNone) {
  ORV::Test::SandboxedHome home;
  ORV::Test::MemoryEventLog log;
  Configuration configuration;
  RelativeTime::RelativeTime clock;
  ExperimentData record(configuration, clock);
  struct Case {
    const char* name;
    const char* element;
    bool withRecord;
  };
  const Case cases[] = {
      {"a definition that is no definition", "<Trace>221<CustomTrace><Trace version=\"1\"/></CustomTrace></Trace>",
       true},
      {"a definition whose script is not Base64",
       "<Trace>221<CustomTrace><Trace version=\"1\"><Name>Sum</Name><Script><Code>@@@</Code></Script></Trace>"
       "</CustomTrace></Trace>",
       true},
      {"no record", "<Trace>221<CustomTrace><Trace version=\"1\"><Name>Sum</Name></Trace></CustomTrace></Trace>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ORV::Test::WriteAll(dir / "Tarvix.xml", ViewsFile("No", "No", c.element));
    FakeViews views;
    ReadOpenViewsXml(views, dir / "Tarvix.xml", c.withRecord ? &record : nullptr);
    EXPECT_EQ(views.calls, (std::vector<std::string>{"open 0", "show 0 0", "camera 0 0", "zone 0 0 -1", "graph 0 0"}));
    EXPECT_TRUE(record.GetCustomTraces().empty());
  }
}

TEST(OpenViewsXml, ReadsOnceAndDeletesTheFileWhateverItHolds) {
  const char* files[] = {
      "not xml at all",
      "<OpenViews><Views><Action>Yes",
      "<Other/>",
      "<OpenViews><Traces/></OpenViews>",
  };
  for (const char* content : files) {
    TempDir dir;
    ORV::Test::WriteAll(dir / "Tarvix.xml", content);
    FakeViews views;
    ReadOpenViewsXml(views, dir / "Tarvix.xml");
    EXPECT_TRUE(views.calls.empty()) << content;
    EXPECT_EQ(views.actionOpened, 0) << content;
    EXPECT_FALSE(OS::PathExists(dir / "Tarvix.xml")) << content;
  }

  // No file: nothing happens. A second read after a successful one reopens nothing.
  TempDir dir;
  ORV::Test::WriteAll(dir / "Tarvix.xml", ViewsFile("Yes", "No", "<Trace>4</Trace>"));
  FakeViews views;
  ReadOpenViewsXml(views, dir / "Tarvix.xml");
  ReadOpenViewsXml(views, dir / "Tarvix.xml");
  EXPECT_EQ(views.actionOpened, 1);
  EXPECT_EQ(views.windows.size(), 1u);
}

TEST(OpenViewsXml, ReopensAtMostTheWindowCap) {
  std::string traces;
  for (int i = 0; i < kMaxReopenedTraceWindows + 10; ++i) traces += "<Trace>4</Trace>";
  TempDir dir;
  ORV::Test::WriteAll(dir / "Tarvix.xml", ViewsFile("No", "No", traces));
  FakeViews views;
  ReadOpenViewsXml(views, dir / "Tarvix.xml");
  EXPECT_EQ(views.windows.size(), static_cast<std::size_t>(kMaxReopenedTraceWindows));
}

}  // namespace
}  // namespace ORV
