// A rich experiment saved and opened again.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/trace_kinds.h"
#include "core/storage/relative_time.h"
#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/custom_trace_context.h"
#include "tests/core/experiment/file/file_fixture.h"
#include "tests/support/custom_scripts.h"

namespace ORV::Test {
namespace {

using ExperimentFileRoundTrip = ExperimentFileFixture;

struct Snapshot {
  std::array<std::vector<std::array<std::uint8_t, ZoneData::kStoredSize>>, kMaxCameras> zones;
  std::array<std::vector<MicroscopeData2>, kMaxCameras> microscope;
  std::vector<std::array<std::uint8_t, FMASL1600Data::kSize>> flow;
  std::vector<std::array<std::uint8_t, PMK4xData3::kSize>> pressure;
  std::vector<CalculationData> calculations;
  std::vector<ImageIndexRecord> images;
  std::vector<MarkerData2> markers;
  std::vector<ActionData> actions;
  std::array<std::uint32_t, kMaxCameras> zoneCount{};
  std::string title, description;
};

Snapshot Take(ExperimentData& data) {
  Snapshot s = data.Read([](const ExperimentContents& c) {
    Snapshot s;
    for (int i = 0; i < kMaxCameras; ++i) {
      s.zones[i] = StoredList<ZoneData::kStoredSize>(c.zoneData[i]);
      s.microscope[i].assign(c.microscopeData[i].begin(), c.microscopeData[i].end());
    }
    s.flow = StoredList<FMASL1600Data::kSize>(c.flowSamples);
    s.pressure = StoredList<PMK4xData3::kSize>(c.pressureSamples);
    s.calculations = c.calculations;
    s.images = c.indexImages;
    s.zoneCount = c.zoneCount;
    s.title = c.title;
    s.description = c.description;
    return s;
  });
  data.WithStores([&](MarkerStore& markers, ActionStore& actions) {
    for (std::size_t i = 0; i < markers.Count(); ++i) {
      MarkerData2 m = markers.Get(i);
      m.id = 0;
      s.markers.push_back(m);
    }
    for (std::size_t i = 0; i < actions.Count(); ++i) s.actions.push_back(actions.Get(i));
    return 0;
  });
  return s;
}

TEST_F(ExperimentFileRoundTrip, EveryListComesBack) {
  ASSERT_TRUE(data().AddCamera("cam-a"));
  ASSERT_TRUE(data().AddCamera("cam-b"));
  data().mode = kModeLive;
  data().startTick = 1000;
  data().lastSampleTime = 90000;
  data().Update([](ExperimentContents& c) {
    c.title = "Vessel \xC3\xA9 7";
    c.description = "two\nlines";
    c.zoneCount = {3, 2, 0, 0};
    for (int cam = 0; cam < 2; ++cam) {
      for (std::uint32_t i = 0; i < 5; ++i)
        c.zoneData[cam].push_back(MakeZone(1000 + i * 66, 3 - cam, 10.0f * cam + i));
      for (std::uint32_t i = 0; i < 4; ++i) {
        MicroscopeData2 m;
        m.time = 1000 + i;
        m.temperature = 36.5f + i;
        m.ir = static_cast<std::int32_t>(i) - 2;
        m.index = static_cast<std::uint32_t>(cam);
        c.microscopeData[cam].push_back(m);
      }
    }
    for (std::uint32_t i = 0; i < 7; ++i) {
      FMASL1600Data f;
      f.time = 1000 + i * 1000;
      f.flow = static_cast<std::int16_t>(-3 + static_cast<int>(i));
      f.index = static_cast<std::int32_t>(i);
      c.flowSamples.push_back(f);
      PMK4xData3 p;
      p.temperature = 37.0f + i;
      p.force = 1.5f * i;
      p.switch4 = static_cast<std::uint8_t>(i);
      c.pressureSamples.push_back(p);
    }
    CalculationData head;
    head.kind = CalculationData::kMean;
    head.traceKind = 3;
    head.zone = 1;
    head.value = 12.5;
    head.selectionStart = 1.0;
    head.selectionEnd = 2.0;
    head.comment = "head";
    head.count = 10;
    head.sd = 0.5;
    head.standardError = 0.1;
    CalculationData follower = head;
    follower.kind = CalculationData::kMaximum;
    follower.group = 0;
    follower.comment = "";
    CalculationData video = head;
    video.kind = CalculationData::kVideoMeasurement;
    video.group = 1;
    c.calculations = {head, follower, video};
    c.indexImages.push_back({{1, 2, 3, 4}, 2, 2, 1500});
    c.indexImages.push_back({{}, 0, 0, 1600});  // a gap
    c.indexImages.push_back({IndexImageBytes(10000, 7), 100, 100, 1700});
    return 0;
  });
  data().WithStores([](MarkerStore& markers, ActionStore& actions) {
    markers.Put(0, {"one", 1200, 0, 0}, false);
    markers.Put(1, {"all", 1300, 0, 0}, false);  // a marker for every camera
    markers.Put(2, {"all", 1300, 1, 0}, false);
    markers.Put(3, {"two", 1400, 1, 0}, false);
    actions.Put(0, {1100, "Start"}, false);
    actions.Put(1, {2100, "Pressure 60"}, false);
    return 0;
  });
  {
    auto lock = clock_.Lock();
    ASSERT_EQ(clock_.Store().Put(0, {10, 20, 0, 5, 1}, false), 0);
    ASSERT_EQ(clock_.Store().Put(1, {30, 0, 5, 0, 11}, false), 0);
  }
  data().configuration->ExperimentValues = {8.0f, 1.25f, 2.25f, 3.25f, 4.25f};

  auto custom = std::make_shared<Traces::CustomTraces>();
  custom->Name = "Ratio";
  custom->Id = "ABC";
  custom->Code = "return IR / 2";
  const std::int32_t customId = data().AddCustomTrace(custom);
  ASSERT_GE(customId, kFirstCustomTraceIdentity);
  host_.windows = {{3, 1, {0, 2, 0, 0}, 1.5, 60.0}, {customId, 0, {1, 0, 0, 0}, 0.0, 30.0}};

  const Snapshot before = Take(data());
  ASSERT_EQ(Save("rich.tvx"), 1) << log_.Dump();

  // Opened into a record whose custom trace went (as in a new session), with
  // a clock store and calibration that the file replaces.
  std::filesystem::create_directory(dir_ / "other");
  RecordingConsumer consumer;
  auto other = NewRecord(dir_ / "other", consumer);
  {
    auto lock = clock_.Lock();
    clock_.Store().Reset();
  }
  data().configuration->ExperimentValues = {-1, -1, -1, -1, -1};
  FakeWindowHost openedHost;
  context_.windows = &openedHost;
  ASSERT_EQ(OpenExperiment(*other, dir_ / "rich.tvx", context_), 1) << log_.Dump();
  EXPECT_EQ(log_.Dump(), "");

  EXPECT_FALSE(other->modified);
  EXPECT_TRUE(other->opened);
  EXPECT_EQ(other->mode, kModeFile);
  EXPECT_EQ(other->startTick, 1000u);
  EXPECT_EQ(other->lastSampleTime, 90000u);
  const Snapshot after = Take(*other);
  for (int cam = 0; cam < kMaxCameras; ++cam) {
    EXPECT_EQ(after.zones[cam], before.zones[cam]) << cam;
    EXPECT_EQ(after.microscope[cam], before.microscope[cam]) << cam;
  }
  EXPECT_EQ(after.flow, before.flow);
  EXPECT_EQ(after.pressure, before.pressure);
  EXPECT_EQ(after.calculations, before.calculations);
  EXPECT_EQ(after.images, before.images);
  EXPECT_EQ(after.markers, before.markers);
  EXPECT_EQ(after.actions, before.actions);
  EXPECT_EQ(after.zoneCount, before.zoneCount);
  EXPECT_EQ(after.title, before.title);
  EXPECT_EQ(after.description, before.description);
  other->Read([&](const ExperimentContents& c) {
    EXPECT_EQ(c.fileCameraNames, (std::vector<std::string>{"Camera 1", "Camera 2"}));
    EXPECT_EQ(c.filePath, dir_ / "rich.tvx");
    EXPECT_EQ(c.name, "rich.tvx");
    return 0;
  });
  {
    auto lock = clock_.Lock();
    ASSERT_EQ(clock_.Store().Count(), 2u);
    EXPECT_EQ(clock_.Store().Get(0), (ClockSegment{10, 20, 0, 5, 1}));
    EXPECT_EQ(clock_.Store().Get(1), (ClockSegment{30, 0, 5, 0, 11}));
  }
  EXPECT_EQ(data().configuration->ExperimentValues, (std::array<float, 5>{8.0f, 1.25f, 2.25f, 3.25f, 4.25f}));

  // The windows come back; the custom trace is registered again and its
  // window shows the identity it got.
  ASSERT_EQ(openedHost.windows.size(), 2u);
  EXPECT_EQ(openedHost.windows[0].traceCode, 3);
  EXPECT_EQ(openedHost.windows[0].camera, 1);
  EXPECT_EQ(openedHost.windows[0].zones[1], 2);
  EXPECT_EQ(openedHost.windows[0].visibleStart, 1.5);
  EXPECT_EQ(openedHost.windows[0].visibleEnd, 60.0);
  const std::int32_t reopened = openedHost.windows[1].traceCode;
  ASSERT_GE(reopened, kFirstCustomTraceIdentity);
  const auto trace = other->GetCustomTrace(reopened);
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->GetTrace()->Name, "Ratio");
  EXPECT_EQ(trace->GetTrace()->Code, "return IR / 2");
  EXPECT_EQ(openedHost.windows[1].zones[0], 1);
}

// Windows on each of the four zones come back on that zone, and a window
// that follows no zone (a pressure or flow trace) comes back with none.
TEST_F(ExperimentFileRoundTrip, TraceWindowsComeBackOnTheirZoneOrWithNone) {
  const auto window = [](std::int32_t kind, std::int32_t camera, std::int32_t zone) {
    TraceWindowState w{kind, camera, std::vector<std::int32_t>(kMaxCameras, kNoZone), 0.0, 30.0};
    if (camera >= 0) w.zones[static_cast<std::size_t>(camera)] = zone;
    return w;
  };
  host_.windows = {window(1, 0, 1), window(2, 0, 2),        window(3, 1, 3),
                   window(1, 1, 4), window(11, 0, kNoZone), window(13, -1, 0)};
  ASSERT_EQ(Save("zones.tvx"), 1) << log_.Dump();

  FakeWindowHost opened;
  context_.windows = &opened;
  ASSERT_EQ(OpenExperiment(data(), dir_ / "zones.tvx", context_), 1) << log_.Dump();
  const std::pair<std::int32_t, std::int32_t> want[] = {{0, 1}, {0, 2}, {1, 3}, {1, 4}, {0, kNoZone}, {0, kNoZone}};
  ASSERT_EQ(opened.windows.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(opened.windows[i].traceCode, host_.windows[i].traceCode);
    EXPECT_EQ(opened.windows[i].camera, want[i].first);
    EXPECT_EQ(opened.windows[i].zones[static_cast<std::size_t>(want[i].first)], want[i].second);
  }
}

// A custom trace's window is saved with the trace it shows, also when the
// experiment's custom traces were read again from the user's scripts since
// and hold it no longer, or hold another under the window's identity. A
// window whose custom trace neither holds is saved as a window of no trace.
// Each save succeeds, and the file opened again shows that trace.
TEST_F(ExperimentFileRoundTrip, ACustomTraceWindowComesBackWithTheTraceItShows) {
  const auto definition = [](const std::string& name, const std::string& code) {
    auto d = std::make_shared<Traces::CustomTraces>();
    d->Name = name;
    d->Code = code;
    return d;
  };
  const auto ratio = definition("Ratio", "return P1 / 2");
  const auto offset = definition("Offset", "return P1 + 1");
  struct Case {
    const char* name;
    std::shared_ptr<Traces::CustomTraces> shown;  // the window's own
    std::shared_ptr<Traces::CustomTraces> held;   // the experiment's under the window's identity
    std::shared_ptr<Traces::CustomTraces> reopened;
  };
  const Case cases[] = {
      {"the experiment holds it no longer", ratio, nullptr, ratio},
      {"the experiment holds another under its identity", ratio, offset, ratio},
      {"the window names none, the experiment holds one", nullptr, offset, offset},
      {"neither holds one", nullptr, nullptr, nullptr},
  };
  std::filesystem::create_directory(dir_ / "no scripts");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data().LoadCustomTracesFrom(dir_ / "no scripts");
    data().ForgetOwnCustomTraces();
    std::int32_t identity = kFirstCustomTraceIdentity;
    if (c.held) {
      identity = data().AddCustomTrace(c.held);
      ASSERT_GE(identity, kFirstCustomTraceIdentity);
    }
    TraceWindowState window{identity, 0, std::vector<std::int32_t>(kMaxCameras, kNoZone), 0.0, 30.0};
    window.customTrace = c.shown;
    host_.windows = {window};
    ASSERT_EQ(Save("custom.tvx"), 1) << log_.Dump();

    const std::string folder = dir_ / ("opened " + std::to_string(++n));
    std::filesystem::create_directory(folder);
    RecordingConsumer consumer;
    auto other = NewRecord(folder, consumer);
    other->LoadCustomTracesFrom(dir_ / "no scripts");
    FakeWindowHost opened;
    context_.windows = &opened;
    ASSERT_EQ(OpenExperiment(*other, dir_ / "custom.tvx", context_), 1) << log_.Dump();
    context_.windows = &host_;
    ASSERT_EQ(opened.windows.size(), 1u);
    if (!c.reopened) {
      EXPECT_EQ(opened.windows[0].traceCode, kTraceNone);
      continue;
    }
    const auto trace = other->FindCustomTrace(opened.windows[0].traceCode);
    ASSERT_TRUE(trace && trace->GetTrace());
    EXPECT_EQ(trace->GetTrace()->Name, c.reopened->Name);
    EXPECT_EQ(trace->GetTrace()->Code, c.reopened->Code);
  }
}

// An experiment opened is computed with the custom traces its file defines,
// whatever the user's scripts of those names say and whatever a file
// opened before defined; its calculations name the traces the file defines
// under their numbers, and one whose number the file defines nothing under
// names no trace, never one of the user's scripts that holds that number.
TEST_F(ExperimentFileRoundTrip, AnOpenedExperimentComputesAndNamesTheCustomTracesItsFileDefines) {
  const auto definition = [](const std::string& name, const std::string& code) {
    auto d = std::make_shared<Traces::CustomTraces>();
    d->Id = "SAVED-" + name;
    d->Name = name;
    d->Code = code;
    return d;
  };
  const auto row = [](std::int32_t kind, double value) {
    CalculationData r;
    r.traceKind = kind;
    r.value = value;
    return r;
  };
  // Saved where the user's scripts were K2 and KP: two windows of them, and
  // a row of a third trace that no window shows.
  ASSERT_TRUE(
      WriteCustomScripts(dir_ / "saved scripts", {{"K2", "return 2"}, {"KP", "return 5"}, {"Gone", "return 7"}}));
  data().LoadCustomTracesFrom(dir_ / "saved scripts");
  data().Update([&](ExperimentContents& c) {
    c.calculations = {row(220, 2.0), row(221, 5.0), row(222, 7.0), row(kTraceInlet, 60.0)};
    return 0;
  });
  const auto window = [](std::int32_t code) {
    return TraceWindowState{code, 0, std::vector<std::int32_t>(kMaxCameras, kNoZone), 0.0, 30.0};
  };
  host_.windows = {window(220), window(221)};
  ASSERT_EQ(Save("scripts.tvx"), 1) << log_.Dump();
  // Another file with a K2 of its own.
  host_.windows = {window(data().AddOwnCustomTrace(definition("K2", "return 3")))};
  data().Update([&](ExperimentContents& c) {
    c.calculations.clear();
    return 0;
  });
  ASSERT_EQ(Save("other.tvx"), 1) << log_.Dump();

  // Opened where the user's scripts hold other versions of those names, in
  // another order, and after the other file.
  ASSERT_TRUE(
      WriteCustomScripts(dir_ / "changed scripts", {{"KP", "return 50"}, {"K2", "return 20"}, {"K3", "return 30"}}));
  std::filesystem::create_directory(dir_ / "opened");
  RecordingConsumer consumer;
  auto other = NewRecord(dir_ / "opened", consumer);
  other->LoadCustomTracesFrom(dir_ / "changed scripts");
  FakeWindowHost opened;
  context_.windows = &opened;
  ASSERT_EQ(OpenExperiment(*other, dir_ / "other.tvx", context_), 1) << log_.Dump();
  ASSERT_EQ(opened.windows.size(), 1u);
  EXPECT_EQ(other->FindCustomTrace(opened.windows[0].traceCode)->Run(0, 0, 0), 3.0);
  opened.windows.clear();
  ASSERT_EQ(OpenExperiment(*other, dir_ / "scripts.tvx", context_), 1) << log_.Dump();
  context_.windows = &host_;

  const auto value = [&](std::int32_t identity) {
    const auto trace = other->FindCustomTrace(identity);
    return trace ? trace->Run(0, 0, 0) : -1.0;
  };
  ASSERT_EQ(opened.windows.size(), 2u);
  EXPECT_EQ(value(opened.windows[0].traceCode), 2.0) << "the file's K2";
  EXPECT_EQ(value(opened.windows[1].traceCode), 5.0) << "the file's KP";
  const std::vector<CalculationData> rows = other->Read([](const ExperimentContents& c) { return c.calculations; });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].traceKind, opened.windows[0].traceCode);
  EXPECT_EQ(rows[1].traceKind, opened.windows[1].traceCode);
  EXPECT_GE(rows[2].traceKind, kFirstExperimentTraceIdentity) << "no number of the user's scripts";
  EXPECT_EQ(other->FindCustomTrace(rows[2].traceKind), nullptr) << "the file defines no trace of it";
  EXPECT_EQ(rows[3].traceKind, kTraceInlet);
  EXPECT_EQ(other->GetCustomTraces().size(), 5u) << "the user's three scripts and the file's two";
  // The user's scripts are as they were.
  EXPECT_EQ(Traces::LoadCustomScriptsIndex(dir_ / "changed scripts").size(), 3u);
  EXPECT_EQ(value(220), 50.0);
}

// Index images opened from a file (more than share one block of memory)
// keep their bytes wherever they go: a list taken out of the record, and a
// copy of an image, outlive the record and each other.
TEST_F(ExperimentFileRoundTrip, IndexImagesReadBackOutliveTheRecord) {
  data().mode = kModeLive;
  constexpr std::uint32_t kImages = 1500;
  data().Update([](ExperimentContents& c) {
    for (std::uint32_t i = 0; i < kImages; ++i)
      c.indexImages.push_back({IndexImageBytes(2000 + i % 7, static_cast<std::uint8_t>(i)), 40, 50, 1000 * i});
    return 0;
  });
  ASSERT_EQ(Save("images.tvx"), 1) << log_.Dump();

  std::vector<ImageIndexRecord> taken;
  ImageIndexRecord copied;
  {
    std::filesystem::create_directory(dir_ / "other");
    RecordingConsumer consumer;
    auto other = NewRecord(dir_ / "other", consumer);
    ASSERT_EQ(OpenExperiment(*other, dir_ / "images.tvx", context_), 1) << log_.Dump();
    other->Update([&](ExperimentContents& c) {
      copied = c.indexImages.at(kImages - 1);
      taken = std::move(c.indexImages);
      return 0;
    });
  }
  ASSERT_EQ(taken.size(), kImages);
  const auto expected = [](std::uint32_t i) {
    return ImageIndexRecord{IndexImageBytes(2000 + i % 7, static_cast<std::uint8_t>(i)), 40, 50, 1000 * i};
  };
  for (std::uint32_t i = 0; i < kImages; ++i) ASSERT_EQ(taken[i], expected(i)) << i;
  taken.clear();
  EXPECT_EQ(copied, expected(kImages - 1));
}

}  // namespace
}  // namespace ORV::Test
