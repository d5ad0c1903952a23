#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_file.h"
#include "custom_traces/custom_scripts_index.h"
#include "platform/os/folders.h"
#include "tests/core/experiment/backup/backup_fixture.h"
#include "tests/support/custom_scripts.h"
#include "tests/support/test_world.h"

namespace ORV::Test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ZoneFile(std::initializer_list<ZoneData> zones) {
  std::vector<std::uint8_t> bytes;
  for (const ZoneData& z : zones) {
    std::array<std::uint8_t, ZoneData::kStoredSize> r{};
    z.Serialize(r);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return bytes;
}

class BackupImportTest : public BackupFixture {
 protected:
  std::string Path(const std::string& folder, const std::string& name) { return folder + "/" + name; }
  // The backup in `folder` imported as the next start imports it after a
  // crash, into a record with fresh stores of its own; what `read` makes of
  // that record.
  template <class Read>
  auto ImportedInto(const std::string& folder, Read read) {
    RecordingConsumer consumer;
    const std::string stores = "import" + std::to_string(++imports_);
    EXPECT_TRUE(OS::EnsureDir(dir_ / stores));
    auto record = NewRecord(dir_ / stores, consumer);
    EXPECT_EQ(record->ImportBackup(folder), 1u);
    return read(*record);
  }

 private:
  int imports_ = 0;
};

TEST_F(BackupImportTest, StartupAsksOnlyForAWholeIndexAndWipesOnNo) {
  const struct {
    const char* what;
    std::size_t indexBytes;
    ApplicationHooks::Answer answer;
    bool asked;
    bool kept;
    std::int32_t result;
  } cases[] = {
      {"11-byte index", 11, ApplicationHooks::Answer::Yes, false, false, 0},
      {"answer No", 12, ApplicationHooks::Answer::No, true, false, 0},
      {"answer Yes", 12, ApplicationHooks::Answer::Yes, true, true, 1},
      {"no one to ask", 12, ApplicationHooks::Answer::None, true, true, 0},
  };
  for (const auto& c : cases) {
    auto index = Index(100, 200);
    index.resize(c.indexBytes);
    const std::string folder = MakeBackup("42", index);
    backupHooks_.answer = c.answer;
    backupHooks_.questions.clear();
    data().mode = kModeNone;

    EXPECT_EQ(data().CheckBackupAtStartup(), c.result) << c.what;
    EXPECT_EQ(!backupHooks_.questions.empty(), c.asked) << c.what;
    EXPECT_EQ(fs::exists(Path(folder, "ExperimentBackup.idx")), c.kept) << c.what;
    EXPECT_TRUE(fs::is_directory(base_)) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(data().mode, kModeFile);
      EXPECT_EQ(backupHooks_.questions[0], "Tarvix 5|Experiment data found in backup - Import data from backup?");
      EXPECT_EQ(backupHooks_.waits, std::vector<std::string>{"Importing backup"});
    }
  }
}

// The backup is looked for in the base folder whatever the settings name
// (they may be gone or damaged): the named one when it is whole, else the
// numbered folder whose index was written last. Only a No wipes it.
TEST_F(BackupImportTest, ABackupIsFoundWhateverTheSettingsNameAndKeptUnlessDeclined) {
  struct Backup {
    const char* name;
    std::size_t indexBytes;
    int ageSeconds;  // how long ago its index was written
  };
  const struct {
    const char* what;
    std::vector<Backup> backups;
    const char* named;  // the settings' RunningBackupDirectory
    ApplicationHooks::Answer answer;
    const char* offered;  // "" when nothing is offered
    bool kept;
  } cases[] = {
      {"no name in the settings", {{"42", 12, 5}}, "", ApplicationHooks::Answer::Yes, "42", true},
      {"the named folder is gone", {{"42", 12, 5}}, "7", ApplicationHooks::Answer::Yes, "42", true},
      {"a name that is no backup's", {{"42", 12, 5}}, "../42", ApplicationHooks::Answer::Yes, "42", true},
      {"two backups: the newer", {{"3", 12, 50}, {"8", 12, 5}}, "", ApplicationHooks::Answer::Yes, "8", true},
      {"the named one before a newer", {{"3", 12, 50}, {"8", 12, 5}}, "3", ApplicationHooks::Answer::Yes, "3", true},
      {"no one to ask", {{"42", 12, 5}}, "", ApplicationHooks::Answer::None, "42", true},
      {"answer No", {{"42", 12, 5}}, "", ApplicationHooks::Answer::No, "42", false},
      {"only a cut index and a folder that is no backup",
       {{"42", 11, 5}, {"notes", 12, 5}},
       "",
       ApplicationHooks::Answer::Yes,
       "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> folders;
    for (const Backup& b : c.backups) {
      auto index = Index(100, 200);
      index.resize(b.indexBytes);
      folders.push_back(MakeBackup(b.name, index));
      fs::last_write_time(Path(folders.back(), "ExperimentBackup.idx"),
                          fs::file_time_type::clock::now() - std::chrono::seconds(b.ageSeconds));
    }
    config().RunningBackupDirectory = c.named;
    backupHooks_.answer = c.answer;
    backupHooks_.questions.clear();
    data().mode = kModeNone;

    const std::int32_t result = data().CheckBackupAtStartup();
    const bool offered = *c.offered != 0;
    EXPECT_EQ(!backupHooks_.questions.empty(), offered);
    EXPECT_EQ(result, offered && c.answer == ApplicationHooks::Answer::Yes ? 1 : 0);
    if (offered) {
      EXPECT_EQ(config().RunningBackupDirectory, c.offered) << "the settings name the backup again";
      if (std::string(c.named) != c.offered) {
        EXPECT_EQ(config().GetSettingsString("RunningBackupDirectory"), c.offered);
      }
    }
    for (std::size_t i = 0; i < folders.size(); ++i)
      EXPECT_EQ(fs::exists(Path(folders[i], "ExperimentBackup.idx")), c.kept) << c.backups[i].name;
    data().CleanTempBackupBuffer(base_);
  }
}

TEST_F(BackupImportTest, FailedImportKeepsTheBackupAndSaysWhy) {
  const std::string folder = MakeBackup("5", Index(100, 200));
  WriteBytes(Path(folder, "ZoneData_0.dta"), ZoneFile({MakeZone(150, 1)}));
  // The index goes away between the check and the import.
  backupHooks_.beforeAnswer = [&] { fs::remove(Path(folder, "ExperimentBackup.idx")); };

  EXPECT_EQ(data().CheckBackupAtStartup(), 0);
  EXPECT_TRUE(fs::exists(Path(folder, "ZoneData_0.dta")));
  EXPECT_NE(log_.Dump().find("unable to import the backup in '" + folder + "'"), std::string::npos) << log_.Dump();
}

TEST_F(BackupImportTest, StreamsBecomeTheExperiment) {
  const std::string folder = MakeBackup("9", Index(100, 100)) + "/";
  // A trailing partial record is dropped: 160 bytes are two zone records.
  auto zones = ZoneFile({MakeZone(150, 2, 1.0f), MakeZone(170, 3, 2.0f)});
  zones.resize(zones.size() + 8, 0xAB);
  WriteBytes(folder + "ZoneData_0.dta", zones);
  WriteBytes(folder + "ZoneData_2.dta", ZoneFile({MakeZone(160, 1)}));  // after a gap: not read
  std::vector<std::uint8_t> microscope;
  PutU32(microscope, 155);
  PutU32(microscope, 0x42140000);  // 37.0f
  PutU32(microscope, 9);
  WriteBytes(folder + "Microscope_1.dta", microscope);
  std::vector<std::uint8_t> extra;
  for (std::uint32_t v : {0x40000000u, 0x3F800000u, 0x40400000u, 0x40800000u, 0x40A00000u}) PutU32(extra, v);
  WriteBytes(folder + "ExtraData_0.dta", extra);
  WriteBytes(folder + "Record_0.avi", {0});
  WriteBytes(folder + "Record_1.avi", {0});

  ASSERT_EQ(data().ImportBackup(folder), 1u);
  EXPECT_EQ(data().mode, kModeFile);
  EXPECT_TRUE(data().modified);
  data().Read([&](const ExperimentContents& c) {
    EXPECT_EQ(c.zoneData[0].size(), 2u);
    EXPECT_EQ(c.zoneData[0].back().time, 170u);
    EXPECT_EQ(c.zoneData[0].back().valid, 1u);
    EXPECT_EQ(c.zoneCount[0], 3u);
    EXPECT_TRUE(c.zoneData[2].empty());
    EXPECT_EQ(c.microscopeData[1].size(), 1u);
    if (c.microscopeData[1].empty()) return 0;
    EXPECT_EQ(c.microscopeData[1][0].temperature, 37.0f);
    EXPECT_EQ(c.microscopeData[1][0].index, 0u);
    EXPECT_EQ(c.fileCameraNames, (std::vector<std::string>{"Camera 1", "Camera 2"}));
    EXPECT_EQ(c.sourceVideoFiles, (std::vector<std::string>{folder + "Record_0.avi", folder + "Record_1.avi"}));
    EXPECT_EQ(c.filePath, folder + "Record.tvx");
    return 0;
  });
  // The index carried no newest time: camera 0's last zone record gives it.
  EXPECT_EQ(data().lastSampleTime, 170u);
  EXPECT_EQ(config().ExperimentValues, (std::array<float, 5>{1.0f, 3.0f, 4.0f, 5.0f, 2.0f}));
}

TEST_F(BackupImportTest, CameraCountFollowsTheMeasurementsWithoutVideo) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::size_t cameras;
  } cases[] = {
      {"zone and microscope of two cameras",
       {"ZoneData_0.dta", "ZoneData_1.dta", "Microscope_0.dta", "Microscope_1.dta"},
       2},
      {"microscope of the third camera only", {"Microscope_2.dta"}, 3},
      {"one video, three zone streams", {"Record_0.avi", "ZoneData_0.dta", "ZoneData_1.dta", "ZoneData_2.dta"}, 3},
      {"nothing but the index", {}, 0},
  };
  for (const auto& c : cases) {
    const std::string folder = MakeBackup("3", Index(100, 300));
    for (const auto& f : c.files) WriteBytes(Path(folder, f), {});
    ASSERT_EQ(data().ImportBackup(folder), 1u) << c.what;
    EXPECT_EQ(data().CameraCount(), c.cameras) << c.what;
    // All-empty streams: an experiment without data, the index's times.
    EXPECT_FALSE(data().HasData()) << c.what;
    EXPECT_EQ(data().lastSampleTime, 300u) << c.what;
    fs::remove_all(folder);
  }
}

TEST_F(BackupImportTest, MarkersComeFromTheStoreOrTheMarkerStream) {
  const std::string folder = MakeBackup("12", Index(0, 0));
  std::vector<std::uint8_t> markers;
  PutMarker(markers, 30, "wash", 4);
  PutMarker(markers, 40, "KCl", 3);
  PutMarker(markers, 50, std::string(10, 'x'), 5000);  // damaged: ends the file
  PutMarker(markers, 60, "never", 5);
  WriteBytes(Path(folder, "Marker_0.dta"), markers);
  ASSERT_TRUE(data().OpenStores(base_));

  ASSERT_EQ(data().ImportBackup(folder), 1u);
  ASSERT_EQ(data().MarkerCount(), 2u);
  EXPECT_EQ(data().GetMarker(1).text, "KCl");
  EXPECT_EQ(data().GetMarker(1).time, 40u);
  EXPECT_EQ(data().WithStores([](MarkerStore&, ActionStore& a) { return a.Count(); }), 2u);
  EXPECT_NE(log_.Dump().find("Failed to load string data from stream (invalid string size: 5000)"), std::string::npos);

  // The store now names this backup: a second import keeps its markers and
  // does not read the stream again, but fills an empty action store.
  data().WithStores([](MarkerStore& m, ActionStore& a) {
    m.Reset();
    a.Reset();
    m.Put(0, MarkerData2{"from store", 5, 1, 5}, false);
    return 0;
  });
  data().WithStores([](MarkerStore& m, ActionStore&) {
    UniqueRecord r;
    r.text = "12";
    return m.WriteUnique(r);
  });
  ASSERT_EQ(data().ImportBackup(folder), 1u);
  ASSERT_EQ(data().MarkerCount(), 1u);
  EXPECT_EQ(data().GetMarker(0).text, "from store");
  EXPECT_EQ(data().WithStores([](MarkerStore&, ActionStore& a) { return a.Count(); }), 2u);
}

// Each camera's copies of the markers come from its own stream (a marker
// key writes one in every camera's), and each marker has one action
// however many cameras it marks: a backup of two cameras comes back as it
// was recorded. A backup of an earlier program, every copy in camera 0's
// stream, comes back on camera 0 as it did.
TEST_F(BackupImportTest, EachCamerasMarkersComeFromItsOwnStreamWithOneActionAMarker) {
  const std::string folder = MakeBackup("14", Index(0, 0));
  std::vector<std::uint8_t> camera0, camera1;
  PutMarker(camera0, 30, "Drug A", 6);
  PutMarker(camera1, 30, "Drug A", 6);
  PutMarker(camera1, 35, "Clicked", 7);  // a double click on camera 2's trace
  PutMarker(camera0, 40, "Pause", 5);    // camera 1 alone
  PutMarker(camera0, 50, "Wash", 4);
  PutMarker(camera1, 50, "Wash", 4);
  WriteBytes(Path(folder, "Marker_0.dta"), camera0);
  WriteBytes(Path(folder, "Marker_1.dta"), camera1);
  ASSERT_TRUE(data().OpenStores(base_));

  ASSERT_EQ(data().ImportBackup(folder), 1u);
  std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> markers;
  for (std::size_t i = 0; i < data().MarkerCount(); ++i) {
    const MarkerData2 m = data().GetMarker(i);
    markers.emplace_back(m.time, m.text, m.camera);
  }
  std::sort(markers.begin(), markers.end());
  EXPECT_EQ(markers, (std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>>{{30, "Drug A", 0},
                                                                                         {30, "Drug A", 1},
                                                                                         {35, "Clicked", 1},
                                                                                         {40, "Pause", 0},
                                                                                         {50, "Wash", 0},
                                                                                         {50, "Wash", 1}}));
  const std::vector<ActionData> actions = data().WithStores([](MarkerStore&, ActionStore& a) {
    std::vector<ActionData> all;
    for (std::size_t i = 0; i < a.Count(); ++i) all.push_back(a.Get(i));
    return all;
  });
  EXPECT_EQ(actions, (std::vector<ActionData>{{30, "Drug A"}, {35, "Clicked"}, {40, "Pause"}, {50, "Wash"}}));
}

// A record cleared (as opening an experiment clears it first) no longer
// names the backup its stores were taken up from, also when they hold
// nothing: an import of that backup afterwards reads its marker stream again
// rather than take the stores for its own.
TEST_F(BackupImportTest, StoresClearedSinceTheImportAreNotTakenForTheBackup) {
  const std::string folder = MakeBackup("12", Index(0, 0));
  std::vector<std::uint8_t> markers;
  PutMarker(markers, 30, "wash", 4);
  PutMarker(markers, 40, "KCl", 3);
  WriteBytes(Path(folder, "Marker_0.dta"), markers);
  ASSERT_TRUE(data().OpenStores(base_));
  data().WithStores([](MarkerStore& m, ActionStore&) {
    UniqueRecord r;
    r.text = "12";
    return m.WriteUnique(r);
  });

  data().Clear();
  ASSERT_EQ(data().ImportBackup(folder), 1u);
  ASSERT_EQ(data().MarkerCount(), 2u);
  EXPECT_EQ(data().GetMarker(0).text, "wash");
  EXPECT_EQ(data().GetMarker(1).text, "KCl");
  EXPECT_EQ(data().WithStores([](MarkerStore&, ActionStore& a) { return a.Count(); }), 2u);
}

TEST_F(BackupImportTest, CalculationsOfBothForms) {
  const std::string folder = MakeBackup("8", Index(0, 0));
  std::vector<std::uint8_t> legacy(CalculationData::kLegacySize, 0);
  legacy[0] = 2;  // minimum
  for (std::size_t i = 0; i < 256; ++i) legacy[44 + 2 * i] = 'c';
  legacy.resize(legacy.size() + 100, 0);  // a partial second record
  WriteBytes(Path(folder, "DataPad_0.dta"), legacy);
  CalculationData serialised;
  serialised.kind = CalculationData::kSlope;
  serialised.comment = "slope";
  serialised.value = 1.25;
  VectorSerializationStream bytes;
  WriteCalculationData(bytes, serialised);
  WriteCalculationData(bytes, serialised);
  std::vector<std::uint8_t> v2(bytes.Bytes().begin(), bytes.Bytes().end());
  v2.resize(v2.size() - 3);  // the second record cut short
  WriteBytes(Path(folder, "DataPadV2_0.dta"), v2);

  ASSERT_EQ(data().ImportBackup(folder), 1u);
  const auto calculations = data().Read([](const ExperimentContents& c) { return c.calculations; });
  ASSERT_EQ(calculations.size(), 2u);
  EXPECT_EQ(calculations[0].kind, CalculationData::kMinimum);
  EXPECT_EQ(calculations[0].comment, std::string(252, 'c') + "...");
  EXPECT_EQ(calculations[1], serialised);
}

// The data-sheet rows of custom traces a running backup took come back
// under the traces they were computed from, whatever the user's scripts
// hold under their numbers by the import: a row of K2, then, after K2 was
// deleted and X made (under K2's number), a row of X. A backup that keeps
// no definitions (an older program's) names its rows by their numbers, as
// it always did.
TEST_F(BackupImportTest, CustomTraceRowsAreNamedByTheDefinitionsTheBackupKeeps) {
  ASSERT_TRUE(WriteCustomScripts(Traces::CustomScriptsFolder(), {{"K2", "return P1 * 2"}}));
  data().InitCustomTraces();
  ASSERT_TRUE(data().AddCamera("cam"));
  data().mode = kModeLive;
  data().StartRunningBackup();
  const auto row = [&](std::int32_t traceKind, double value) {
    CalculationData r;
    r.kind = CalculationData::kMean;
    r.traceKind = traceKind;
    r.value = value;
    data().AddCalculationData(r);
  };
  row(kFirstCustomTraceIdentity, 1.5);
  ASSERT_TRUE(WriteCustomScripts(Traces::CustomScriptsFolder(), {{"X", "return 7"}}));
  data().InitCustomTraces();
  row(kFirstCustomTraceIdentity, 2.5);
  row(kTraceInlet, 3.5);
  data().Streams().CloseAll();
  const std::string folder = base_ + "/" + config().RunningBackupDirectory + "/";

  // Each imported row: the name and script of the custom trace it names
  // (with `byName`; else its number), and its value.
  const auto import = [&](const std::string& stores, bool byName) {
    RecordingConsumer consumer;
    EXPECT_TRUE(OS::EnsureDir(dir_ / stores));
    auto imported = NewRecord(dir_ / stores, consumer);
    EXPECT_EQ(imported->ImportBackup(folder), 1u);
    std::vector<std::string> rows;
    for (const CalculationData& r : imported->Read([](const ExperimentContents& c) { return c.calculations; })) {
      std::string named = std::to_string(r.traceKind);
      if (const auto trace = imported->FindCustomTrace(r.traceKind); trace && byName)
        named = trace->GetTrace()->Name + " " + trace->GetTrace()->Code;
      rows.push_back(named + " = " + std::to_string(r.value));
    }
    return rows;
  };
  EXPECT_EQ(import("new", true),
            (std::vector<std::string>{"K2 return P1 * 2 = 1.500000", "X return 7 = 2.500000", "11 = 3.500000"}));

  std::filesystem::remove(folder + "DataPadTraces_0.dta");
  EXPECT_EQ(import("older", false), (std::vector<std::string>{"220 = 1.500000", "220 = 2.500000", "11 = 3.500000"}));
}

// Rows the user makes of an imported experiment go to the backup it came
// from, after the rows it held (a row cut short by the crash goes), so that
// the import after a second crash brings them all back, a custom trace's
// under its name.
TEST_F(BackupImportTest, RowsMadeOfAnImportedExperimentReachItsBackup) {
  ASSERT_TRUE(WriteCustomScripts(Traces::CustomScriptsFolder(), {{"K2", "return P1 * 2"}}));
  data().InitCustomTraces();
  ASSERT_TRUE(data().AddCamera("cam"));
  data().mode = kModeLive;
  data().StartRunningBackup();
  const auto row = [](ExperimentData& record, std::int32_t traceKind, double value) {
    CalculationData r;
    r.kind = CalculationData::kMean;
    r.traceKind = traceKind;
    r.value = value;
    record.AddCalculationData(r);
  };
  row(data(), kFirstCustomTraceIdentity, 1.5);
  data().Streams().CloseAll();
  const std::string folder = base_ + "/" + config().RunningBackupDirectory + "/";
  // The crash cut a second row short.
  std::vector<std::uint8_t> rows = ReadBytes(folder + "DataPadV2_0.dta");
  const std::size_t whole = rows.size();
  rows.insert(rows.end(), {1, 2, 3});
  WriteBytes(folder + "DataPadV2_0.dta", rows);

  const auto import = [&](const std::string& stores, const std::function<void(ExperimentData&)>& then) {
    RecordingConsumer consumer;
    EXPECT_TRUE(OS::EnsureDir(dir_ / stores));
    auto imported = NewRecord(dir_ / stores, consumer);
    EXPECT_EQ(imported->ImportBackup(folder), 1u);
    std::vector<std::string> named;
    for (const CalculationData& r : imported->Read([](const ExperimentContents& c) { return c.calculations; })) {
      const auto trace = imported->FindCustomTrace(r.traceKind);
      named.push_back((trace ? trace->GetTrace()->Name : std::to_string(r.traceKind)) + " = " +
                      std::to_string(r.value));
    }
    then(*imported);
    return named;
  };
  const auto first = import("first", [&](ExperimentData& imported) {
    // Its own K2 (the file's), then a built-in trace's row.
    const std::int32_t k2 = imported.Read([](const ExperimentContents& c) { return c.calculations[0].traceKind; });
    row(imported, k2, 2.5);
    row(imported, kTraceInlet, 3.5);
  });
  EXPECT_EQ(first, (std::vector<std::string>{"K2 = 1.500000"}));
  EXPECT_GT(ReadBytes(folder + "DataPadV2_0.dta").size(), whole) << "the new rows reached the backup";
  // The user's K2 is gone by the second crash's import.
  ASSERT_TRUE(WriteCustomScripts(Traces::CustomScriptsFolder(), {{"X", "return 7"}}));
  EXPECT_EQ(import("second", [](ExperimentData&) {}),
            (std::vector<std::string>{"K2 = 1.500000", "K2 = 2.500000", "11 = 3.500000"}));
}

// A comment set on a data-sheet row, rows deleted and the sheet cleared reach
// the running backup as they are made: the import after a crash brings back
// the sheet as the user left it, each custom trace's row under its own name
// though deletes moved it (and the user's scripts changed).
TEST_F(BackupImportTest, CommentsDeletesAndAClearOfTheDataSheetReachTheBackup) {
  ASSERT_TRUE(WriteCustomScripts(Traces::CustomScriptsFolder(), {{"K2", "return P1 * 2"}}));
  data().InitCustomTraces();
  ASSERT_TRUE(data().AddCamera("cam"));
  data().mode = kModeLive;
  data().StartRunningBackup();
  const auto row = [&](std::int32_t kind, std::int32_t traceKind, double value) {
    CalculationData r;
    r.kind = kind;
    r.traceKind = traceKind;
    r.value = value;
    data().AddCalculationData(r);
  };
  const std::int32_t mean = CalculationData::kMean, video = CalculationData::kVideoMeasurement;
  row(mean, kTraceInlet, 1.0);
  row(mean, kFirstCustomTraceIdentity, 2.0);
  row(mean, kTraceOutlet, 3.0);
  row(video, kTraceInlet, 4.0);
  row(video, kTraceInlet, 5.0);
  // By the imports the user's K2 is another script.
  ASSERT_TRUE(WriteCustomScripts(Traces::CustomScriptsFolder(), {{"X", "return 7"}}));
  const std::string folder = base_ + "/" + config().RunningBackupDirectory + "/";

  const auto imported = [&] {
    return ImportedInto(folder, [](ExperimentData& record) {
      std::vector<std::string> rows;
      for (const CalculationData& r : record.Read([](const ExperimentContents& c) { return c.calculations; })) {
        const auto trace = IsCustomTraceId(r.traceKind) ? record.FindCustomTrace(r.traceKind) : nullptr;
        rows.push_back(std::to_string(r.kind) + " " + (trace ? trace->GetTrace()->Name : std::to_string(r.traceKind)) +
                       " " + std::to_string(int(r.value)) + (r.comment.empty() ? "" : " \"" + r.comment + "\""));
      }
      return rows;
    });
  };
  const std::string inlet = std::to_string(kTraceInlet), outlet = std::to_string(kTraceOutlet);
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> rows;
  } steps[] = {
      {"as made",
       [] {},
       {"0 " + inlet + " 1", "0 K2 2", "0 " + outlet + " 3", "4 " + inlet + " 4", "4 " + inlet + " 5"}},
      {"a comment on K2's row and on the second measurement",
       [&] {
         data().SetCalculationComment(mean, 1, "tone 1,5 mm");
         data().SetCalculationComment(video, 1, "after the drug");
       },
       {"0 " + inlet + " 1", "0 K2 2 \"tone 1,5 mm\"", "0 " + outlet + " 3", "4 " + inlet + " 4",
        "4 " + inlet + " 5 \"after the drug\""}},
      {"the first mean row and the first measurement deleted",
       [&] {
         data().DeleteCalculationRows(mean, {0});
         data().DeleteCalculationRows(video, {0, 7});
       },
       {"0 K2 2 \"tone 1,5 mm\"", "0 " + outlet + " 3", "4 " + inlet + " 5 \"after the drug\""}},
      {"a row made after the deletes",
       [&] { row(mean, kTraceInlet, 6.0); },
       {"0 K2 2 \"tone 1,5 mm\"", "0 " + outlet + " 3", "4 " + inlet + " 5 \"after the drug\"", "0 " + inlet + " 6"}},
      {"the sheet cleared", [&] { EXPECT_TRUE(data().ClearCalculations()); }, {}},
      {"a row made after the clear", [&] { row(mean, kTraceOutlet, 8.0); }, {"0 " + outlet + " 8"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(imported(), step.rows);
  }
}

// A marker renamed, deleted or moved during a collection, and the markers
// cleared, reach the backup's marker streams as they are made: an import
// that rebuilds the markers from the streams (the stores lost) brings back
// each camera's markers as the user left them, not the old ones beside them.
TEST_F(BackupImportTest, MarkersRenamedDeletedMovedAndClearedReachTheMarkerStreams) {
  ASSERT_TRUE(data().AddCamera("cam-a"));
  ASSERT_TRUE(data().AddCamera("cam-b"));
  data().mode = kModeLive;
  data().StartRunningBackup();
  const std::uint32_t start = data().startTick;
  data().AddMarker("A", start + 1000, -1);
  data().AddMarker("B", start + 2000, -1);
  data().AddMarker("C", start + 3000, 1);
  const std::string folder = base_ + "/" + config().RunningBackupDirectory + "/";

  const auto imported = [&] {
    return ImportedInto(folder, [&](ExperimentData& record) {
      std::vector<std::string> markers;
      record.WithStores([&](MarkerStore& store, ActionStore& actions) {
        for (std::size_t i = 0; i < store.Count(); ++i) {
          const MarkerData2 m = store.Get(i);
          markers.push_back("camera " + std::to_string(m.camera + 1) + " " + m.text + " " +
                            std::to_string(m.time - start));
        }
        for (std::size_t i = 0; i < actions.Count(); ++i)
          markers.push_back("action " + actions.Get(i).text + " " + std::to_string(actions.Get(i).time - start));
        return 0;
      });
      std::sort(markers.begin(), markers.end());
      return markers;
    });
  };
  const auto idOf = [&](const std::string& text) {
    return data().WithStores([&](MarkerStore& store, ActionStore&) {
      for (std::size_t i = 0; i < store.Count(); ++i)
        if (store.Get(i).text == text) return store.Keys()[i];
      return std::uint32_t{0};
    });
  };
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> markers;
  } steps[] = {
      {"as made",
       [] {},
       {"action A 1000", "action B 2000", "action C 3000", "camera 1 A 1000", "camera 1 B 2000", "camera 2 A 1000",
        "camera 2 B 2000", "camera 2 C 3000"}},
      {"A renamed",
       [&] { data().RenameMarker(start + 1000, "A", "A2"); },
       {"action A2 1000", "action B 2000", "action C 3000", "camera 1 A2 1000", "camera 1 B 2000", "camera 2 A2 1000",
        "camera 2 B 2000", "camera 2 C 3000"}},
      {"B deleted",
       [&] { data().DeleteMarker(start + 2000, "B"); },
       {"action A2 1000", "action C 3000", "camera 1 A2 1000", "camera 2 A2 1000", "camera 2 C 3000"}},
      {"C moved",
       [&] { ASSERT_TRUE(data().MoveMarker(idOf("C"), start + 2500)); },
       {"action A2 1000", "action C 2500", "camera 1 A2 1000", "camera 2 A2 1000", "camera 2 C 2500"}},
      {"a marker after them",
       [&] { data().AddMarker("D", start + 4000, 0); },
       {"action A2 1000", "action C 2500", "action D 4000", "camera 1 A2 1000", "camera 1 D 4000", "camera 2 A2 1000",
        "camera 2 C 2500"}},
      {"cleared", [&] { data().DeleteEveryMarkerAndAction(); }, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(imported(), step.markers);
  }
}

TEST_F(BackupImportTest, ImportedMeasurementsSurviveSaveAndOpenWithoutVideo) {
  const std::string folder = MakeBackup("6", Index(1000, 1000));
  for (int camera = 0; camera < 2; ++camera) {
    WriteBytes(Path(folder, "ZoneData_" + std::to_string(camera) + ".dta"),
               ZoneFile({MakeZone(1100, 2, 5.0f + camera), MakeZone(1200, 2, 6.0f + camera)}));
    std::vector<std::uint8_t> microscope;
    PutU32(microscope, 1150);
    PutU32(microscope, 0x42140000);
    PutU32(microscope, static_cast<std::uint32_t>(camera));
    WriteBytes(Path(folder, "Microscope_" + std::to_string(camera) + ".dta"), microscope);
  }
  ASSERT_EQ(data().ImportBackup(folder + "/"), 1u);

  ExperimentFileContext context{ORV::Test::SharedClock()};
  context.clock = &clock_;
  const std::string target = dir_ / "saved.tvx";
  ASSERT_TRUE(SaveExperiment(data(), target, "saved.tvx", false, {}, context)) << log_.Dump();

  RecordingConsumer consumer;
  std::filesystem::create_directory(dir_ / "other");
  auto other = NewRecord(dir_ / "other", consumer);
  ASSERT_GE(OpenExperiment(*other, target, context), 1) << log_.Dump();
  EXPECT_EQ(other->CameraCount(), 2u);
  other->Read([](const ExperimentContents& c) {
    for (int camera = 0; camera < 2; ++camera) {
      EXPECT_EQ(c.zoneData[camera].size(), 2u) << camera;
      if (c.zoneData[camera].size() == 2) {
        EXPECT_EQ(c.zoneData[camera][1].outerLeft[0], 6.0f + camera);
      }
      EXPECT_EQ(c.microscopeData[camera].size(), 1u) << camera;
      if (!c.microscopeData[camera].empty()) {
        EXPECT_EQ(c.microscopeData[camera][0].ir, camera);
      }
    }
    return 0;
  });
}

}  // namespace
}  // namespace ORV::Test
