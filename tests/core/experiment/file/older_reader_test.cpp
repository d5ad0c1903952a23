// Opening files of versions 1 to 3: their records converted to the current
// forms, and every way such a file is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "core/storage/record_stream.h"
#include "core/storage/relative_time.h"
#include "tests/core/experiment/file/file_fixture.h"
#include "tests/core/experiment/file/older_file.h"

namespace ORV::Test {
namespace {

// Fixture for opening hand-built or patched files: each case writes its bytes to one fixed path in
// the test's folder, so log messages name the same path every time.
class OlderExperimentFile : public ExperimentFileFixture {
 protected:
  // Writes the bytes to the fixed path and opens them. Returns OpenExperiment's result: 1 for a
  // current file, 2 for a converted older one, or 0 or a negative code when refused.
  int Open(const std::vector<std::uint8_t>& file) {
    const std::string path = dir_ / "old.tvx";
    WriteAll(path, file);
    // The log is cleared before the open, so `log_.Dump()` afterwards holds only what this open
    // wrote. Messages from building or saving the file are left out.
    log_.backend().Clear();
    return OpenExperiment(data(), path, context_);
  }
  // Builds the log text expected from `log_.Dump()`: each line ends in a newline, and its first
  // `%s` is replaced by the path that `Open` writes to.
  std::string Logged(const std::vector<std::string>& lines) {
    std::string want;
    for (std::string line : lines) {
      if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, dir_ / "old.tvx");
      want += line + "\n";
    }
    return want;
  }
};

// The 124-byte record a 60- or 56-byte pressure sample becomes, spelled out
// byte by byte.
std::array<std::uint8_t, PMK4xData3::kSize> ConvertedPressure(std::span<const std::uint8_t> in) {
  // Zero-filled, so every byte not copied or set below is 0 in the expected record.
  std::array<std::uint8_t, PMK4xData3::kSize> out{};
  // Copies input bytes [from, to) to output offset `at`.
  const auto keep = [&](std::size_t from, std::size_t to, std::size_t at) {
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(from), in.begin() + static_cast<std::ptrdiff_t>(to),
              out.begin() + static_cast<std::ptrdiff_t>(at));
  };
  // The first two bytes carry over in both forms; bytes 2 and 3 of the input are dropped.
  out[0] = in[0];
  out[1] = in[1];
  // 60-byte form: bytes 4–32 and 36–59 keep their offsets, and bytes 33–35 are dropped. Bytes 61
  // and 64 get the fixed values 1 and 0x32, which the older form lacks.
  if (in.size() == 60) {
    keep(4, 33, 4);
    keep(36, 60, 36);
    out[61] = 1;
    out[64] = 0x32;
  } else {
    // 56-byte form: 4–15 and 20–27 keep their offsets, and the byte at 28 moves to 32.
    keep(4, 16, 4);
    keep(20, 28, 20);
    out[32] = in[28];
    // The four int32 values at 32–47 become floats at 36–51. For example, a stored 7 becomes 7.0f.
    // Bytes 48–55 then move four bytes later, to 52–59.
    for (std::size_t k = 0; k < 4; ++k) {
      std::int32_t old;
      std::memcpy(&old, in.data() + 32 + 4 * k, 4);
      const float value = static_cast<float>(old);
      std::memcpy(out.data() + 36 + 4 * k, &value, 4);
    }
    keep(48, 56, 52);
  }
  return out;
}

// Builds one file of each older version with every block filled, opens it, and checks each list
// against the form it should be converted to.
TEST_F(OlderExperimentFile, OpensWithEveryRecordFormConverted) {
  struct Case {
    std::uint16_t version;
    std::uint32_t actionSize, markerSize, calculationSize, pressureSize, zoneSize, microscopeSize;
  };
  // Record sizes per version. Version 2 is the only one with the 80-byte serialised calculation,
  // the 56-byte pressure form and the 12-byte marker form. Version 1 has the 8-byte markers that
  // lack a camera field.
  const Case cases[] = {
      {1, 8, 8, 560, 60, 72, 12},
      {2, 16, 12, 80, 56, 76, 12},
      {3, 16, 16, 560, 124, 72, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    OlderFile file(c.version);
    // Record times below are set relative to the file's start tick, so the expected times can be
    // written the same way.
    const std::uint32_t start = file.startTick;

    Bytes actions;
    Text(actions.u32(30), u"early");  // a time in seconds
    // The time is already past the start tick, so it is expected back unchanged, unlike the 30
    // above.
    Text(actions.u32(start + 100), u"late");
    file.blocks[OlderFile::kActions] = RecordBlock(32, c.actionSize, actions.b);

    Bytes markers;
    // The 8-byte marker form of version 1 has no camera word; its markers are expected with camera
    // 0.
    const bool cameraField = c.markerSize != 8;
    Text(markers.u32(start + 10), u"first");
    if (cameraField) markers.u32(2);
    Text(markers.u32(start + 20), u"second");
    if (cameraField) markers.u32(1);
    file.blocks[OlderFile::kMarkers] = RecordBlock(cameraField ? 32 : 24, c.markerSize, markers.b);

    // The expected calculation for the 560-byte form. Its fields are laid out by hand in the raw
    // record below; the three trailing -1 values are not written into it.
    CalculationData calculation{3, 4, 2, 1.5, 2.5, 0.5, CalculationData::kGroupHead, "legacy", -1, -1.0, -1.0};
    if (c.calculationSize == 80) {
      // Version 2 stores the calculation through WriteCalculationData, so the expected record is
      // whatever that writer round-trips.
      calculation = {1, 13, 0, 7.25, 30.0, 10.0, 5, "serialised", 12, 0.5, 0.25};
      VectorSerializationStream s;
      WriteCalculationData(s, calculation);
      Bytes b;
      // A 1 and the record size 80 go ahead of the serialised bytes.
      b.u32(1).u32(80);
      file.blocks[OlderFile::kCalculations] = Raw(b, s.Bytes()).b;
    } else {
      std::vector<std::uint8_t> raw(560, 0);
      Bytes head;
      // Four u16 fields (3, 0, 4, 0) and then a u32 2 fill the first twelve bytes. The three
      // doubles follow at 16.
      head.u16(3).u16(0).u16(4).u16(0).u32(2);
      std::copy(head.b.begin(), head.b.end(), raw.begin());
      const double values[] = {1.5, 2.5, 0.5};
      std::memcpy(raw.data() + 16, values, sizeof values);
      // Four 0xFF bytes at 40 line up with the `kGroupHead` field of the expected record. The
      // UTF-16 comment text starts at 44.
      std::memset(raw.data() + 40, 0xFF, 4);
      const std::u16string comment = u"legacy";
      std::memcpy(raw.data() + 44, comment.data(), comment.size() * 2);
      file.blocks[OlderFile::kCalculations] = RecordBlock(560, 560, raw);
    }

    // Two 12-byte flow records. Flow has the same form in every version, so it is expected back
    // byte for byte.
    const std::vector<std::uint8_t> flow = Pattern(2, 12, 0x11);
    file.blocks[OlderFile::kFlow] = RecordBlock(24, 12, flow);
    const std::vector<std::uint8_t> pressure = Pattern(2, c.pressureSize, 0x21);
    file.blocks[OlderFile::kPressure] = RecordBlock(2 * c.pressureSize, c.pressureSize, pressure);
    const std::vector<std::uint8_t> zones = Pattern(2, c.zoneSize, 0x31);
    file.blocks[OlderFile::kZones] = RecordBlock(2 * c.zoneSize, c.zoneSize, zones);
    const std::vector<std::uint8_t> microscope = Pattern(2, c.microscopeSize, 0x41);
    file.blocks[OlderFile::kMicroscope] = RecordBlock(2 * c.microscopeSize, c.microscopeSize, microscope);
    if (c.version == 3) {
      // Trace windows without a camera field; one index image.
      Bytes traces;
      // A count of two entries, then kind 4 and zone 1. The 16 bytes added after them receive the
      // two f64 bounds 1.5 and 9.5.
      traces.u32(2).u32(4).u32(1);
      traces.b.resize(traces.b.size() + 16);
      const double ranges[] = {1.5, 9.5, 0.0, 60.0};
      std::memcpy(traces.b.data() + 12, ranges, 16);
      // Second entry: kind 13, zone 3, with its bounds 0.0 and 60.0 copied into the last 16 bytes.
      traces.u32(13).u32(3);
      traces.b.resize(traces.b.size() + 16);
      std::memcpy(traces.b.data() + traces.b.size() - 16, ranges + 2, 16);
      file.blocks[OlderFile::kTraces] = traces.b;
      // One image: time start+5, the values 2 and 1, then a length of 2 and the two bytes 0xBEEF.
      // Little-endian, these are 0xEF, 0xBE.
      file.blocks[OlderFile::kImages] = Bytes{}.u32(1).u32(start + 5).u32(2).u32(1).u32(2).u16(0xBEEF).b;
    }

    // Set beforehand so the check below shows the open clears it for versions 1 and 2 but leaves
    // it set for version 3.
    data().modified = true;
    // Emptied so that only windows created by this open are counted.
    host_.windows.clear();
    // A converted older file opens with result 2, not the 1 a current file gives. On failure, the
    // log is printed to explain why.
    ASSERT_EQ(Open(file.Build()), 2) << log_.Dump();
    EXPECT_EQ(log_.Dump(), "");
    EXPECT_EQ(data().fileVersion, c.version);
    EXPECT_EQ(data().startTick, start);
    EXPECT_EQ(data().modified, c.version == 3);

    data().Read([&](const ExperimentContents& got) {
      EXPECT_EQ(got.title, "Old title");
      EXPECT_EQ(got.description, "Old description");
      EXPECT_EQ(got.fileCameraNames.size(), 1u);
      EXPECT_EQ(got.CameraCount(kModeFile), 1u);
      EXPECT_EQ(got.zoneCount[0], 2u);
      // Path and name stay empty after opening an older file.
      EXPECT_EQ(got.filePath, "");
      EXPECT_EQ(got.name, "");
      EXPECT_EQ(got.calculations, std::vector<CalculationData>{calculation});

      // Flow samples are stored as they are held.
      std::vector<std::array<std::uint8_t, FMASL1600Data::kSize>> wantFlow(2);
      std::copy_n(flow.begin(), 12, wantFlow[0].begin());
      std::copy_n(flow.begin() + 12, 12, wantFlow[1].begin());
      EXPECT_EQ(StoredList<FMASL1600Data::kSize>(got.flowSamples), wantFlow);
      std::vector<std::array<std::uint8_t, PMK4xData3::kSize>> wantPressure;
      // The expected pressure records depend on the stored size: the 124-byte form is copied with
      // its padding zeroed, and the others go through ConvertedPressure.
      for (std::size_t r = 0; r < 2; ++r) {
        const std::span<const std::uint8_t> one(pressure.data() + r * c.pressureSize, c.pressureSize);
        if (c.pressureSize == PMK4xData3::kSize) {
          // Padding reads and stores as 0.
          std::array<std::uint8_t, PMK4xData3::kSize> same{};
          std::copy(one.begin(), one.end(), same.begin());
          for (std::size_t pad : {2, 3, 33, 34, 35, 65, 66, 67}) same[pad] = 0;
          wantPressure.push_back(same);
        } else {
          wantPressure.push_back(ConvertedPressure(one));
        }
      }
      EXPECT_EQ(StoredList<PMK4xData3::kSize>(got.pressureSamples), wantPressure);

      // Zone records: the 72-byte form lacks the leading factor (1.0).
      std::vector<std::array<std::uint8_t, ZoneData::kStoredSize>> wantZones;
      for (std::size_t r = 0; r < 2; ++r) {
        std::array<std::uint8_t, ZoneData::kStoredSize> z{};
        const float one = 1.0f;
        // The 72-byte form is placed four bytes in, after a 1.0f factor. The 76-byte form is
        // copied whole from offset 0.
        const std::size_t at = c.zoneSize == 72 ? 4 : 0;
        if (at) std::memcpy(z.data(), &one, 4);
        std::copy_n(zones.begin() + static_cast<std::ptrdiff_t>(r * c.zoneSize), c.zoneSize, z.begin() + at);
        wantZones.push_back(z);
      }
      EXPECT_EQ(StoredList<ZoneData::kStoredSize>(got.zoneData[0]), wantZones);
      // Every converted zone record is expected to be marked valid (1).
      EXPECT_TRUE(
          std::all_of(got.zoneData[0].begin(), got.zoneData[0].end(), [](const ZoneData& z) { return z.valid == 1; }));

      // Microscope records: the 12-byte form has no microscope index (0).
      std::vector<std::array<std::uint8_t, MicroscopeData2::kSize>> wantMicroscope;
      for (std::size_t r = 0; r < 2; ++r) {
        // Zero-filled, so the 12-byte form leaves the last four bytes 0.
        std::array<std::uint8_t, MicroscopeData2::kSize> m{};
        std::copy_n(microscope.begin() + static_cast<std::ptrdiff_t>(r * c.microscopeSize), c.microscopeSize,
                    m.begin());
        wantMicroscope.push_back(m);
      }
      EXPECT_EQ(StoredList<MicroscopeData2::kSize>(got.microscopeData[0]), wantMicroscope);

      if (c.version == 3) {
        // Version 3 stores its own last sample time, and that value is expected as is.
        EXPECT_EQ(data().lastSampleTime, file.lastSample);
        const ImageIndexRecord image{{0xEF, 0xBE}, 2, 1, start + 5};
        EXPECT_EQ(got.indexImages, std::vector<ImageIndexRecord>{image});
      } else {
        // No last sample time in the file: the newest record's time.
        const std::uint32_t newest = std::max({start, got.zoneData[0].back().time, got.pressureSamples.back().time,
                                               got.flowSamples.back().time, got.microscopeData[0].back().time});
        EXPECT_EQ(data().lastSampleTime, newest);
      }
      return 0;
    });

    // Actions and markers live in separate stores, not in the contents, so they are checked
    // through WithStores.
    data().WithStores([&](MarkerStore& markerStore, ActionStore& actionStore) {
      EXPECT_EQ(actionStore.Count(), 2u);
      // The 30 stored for "early" comes back as 30 000 ticks after the start tick. The "late" time
      // is kept as stored.
      EXPECT_EQ(actionStore.Get(0), (ActionData{start + 30000, "early"}));
      EXPECT_EQ(actionStore.Get(1), (ActionData{start + 100, "late"}));
      EXPECT_EQ(markerStore.Count(), 2u);
      // Stops before Get when the count is wrong, so Get is never called with an index past the
      // end.
      if (markerStore.Count() != 2) return 0;
      const MarkerData2 first = markerStore.Get(0), second = markerStore.Get(1);
      EXPECT_EQ(std::tie(first.text, first.time, first.camera),
                std::make_tuple(std::string("first"), start + 10, cameraField ? 2u : 0u));
      EXPECT_EQ(std::tie(second.text, second.time, second.camera),
                std::make_tuple(std::string("second"), start + 20, cameraField ? 1u : 0u));
      return 0;
    });

    // Version 3 windows have no camera field and open on camera 0. The stored zone goes into
    // `zones[0]`. Earlier versions open no windows.
    if (c.version == 3) {
      ASSERT_EQ(host_.windows.size(), 2u);
      EXPECT_EQ(host_.windows[0].traceCode, 4);
      EXPECT_EQ(host_.windows[0].camera, 0);
      EXPECT_EQ(host_.windows[0].zones[0], 1);
      EXPECT_EQ(host_.windows[0].visibleStart, 1.5);
      EXPECT_EQ(host_.windows[0].visibleEnd, 9.5);
      EXPECT_EQ(host_.windows[1].traceCode, 13);
      EXPECT_EQ(host_.windows[1].zones[0], 3);
      EXPECT_EQ(host_.windows[1].visibleEnd, 60.0);
    } else {
      EXPECT_TRUE(host_.windows.empty());
    }
  }
}

// Each malformed file must give its own result code and exact log lines, and must leave the
// experiment emptied and opened in file mode.
TEST_F(OlderExperimentFile, EveryRefusalHasItsResultAndMessage) {
  // Builds a default file of the given version after applying `change` to it.
  const auto build = [](std::uint16_t version, auto&& change) {
    OlderFile file(version);
    change(file);
    return file.Build();
  };
  // A default file with one block replaced by the given bytes.
  const auto block = [&](std::uint16_t version, OlderFile::Block which, std::vector<std::uint8_t> bytes) {
    return build(version, [&](OlderFile& f) { f.blocks[which] = bytes; });
  };
  // Builds the file, then overwrites the u32 at the offset that `at` computes from the file.
  const auto patched = [](std::uint16_t version, auto&& at, std::uint32_t value) {
    OlderFile file(version);
    Bytes b{file.Build()};
    b.put32(at(file), value);
    return b.b;
  };
  // Builds the file, then cuts it to the length that `size` computes from the file.
  const auto cut = [](std::uint16_t version, auto&& size) {
    OlderFile file(version);
    std::vector<std::uint8_t> b = file.Build();
    b.resize(size(file));
    return b;
  };
  // The title and description offsets come from the built file, so the cuts and patches stay
  // correct whatever its layout.
  const auto title = [](const OlderFile& f) { return f.TitleOffset(); };
  const auto description = [](const OlderFile& f) { return f.DescriptionOffset(); };
  // One trace entry of version 3: kind, zone, two f64.
  const auto trace = [](std::uint32_t kind, std::uint32_t zone) {
    Bytes b;
    b.u32(1).u32(kind).u32(zone).u64(0).u64(0);
    return b.b;
  };
  Bytes longMarker;
  // A marker block whose record claims a 5000-character text. The log expects that length to be
  // rejected as a string size.
  longMarker.u32(16).u32(16).u32(1).u32(5000);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int result;
    std::vector<std::string> logged;
  };
  // The shared prefix of every refusal message. The trailing space joins it to the parenthesised
  // reason.
  const std::string open = "Unable to open experiment from file '%s' ";
  // 4097 is one past the largest title or description length accepted. Zone size errors give -13
  // in version 1 but -15 in version 3. The trace-kind case and the cut header give 0, not a
  // negative code.
  const Case cases[] = {
      {"title too long", patched(1, title, 4097), -4, {open + "(title size invalid)"}},
      {"file ends in the title",
       cut(2, [&](auto& f) { return title(f) + 8; }),
       -5,
       {open + "(unable to read title data)"}},
      {"file ends before the title",
       cut(3, [&](auto& f) { return title(f) + 2; }),
       -5,
       {open + "(unable to read title data)"}},
      {"description too long", patched(3, description, 4097), -6, {open + "(description size invalid)"}},
      {"file ends in the description",
       cut(1, [&](auto& f) { return description(f) + 6; }),
       -7,
       {open + "(unable to read description data)"}},
      {"action struct size",
       block(2, OlderFile::kActions, RecordBlock(0, 17)),
       -8,
       {"Unable to load 'ActionData' - Invalid struct size", open + "(unable to read action data)"}},
      {"calculation struct size",
       block(3, OlderFile::kCalculations, RecordBlock(0, 17)),
       -9,
       {"Unable to load 'CalculationData' - Invalid struct size", open + "(unable to read calculation data)"}},
      {"marker struct size",
       block(1, OlderFile::kMarkers, RecordBlock(0, 17)),
       -10,
       {"Unable to load 'MarkerData2' - Invalid struct size", open + "(unable to read annotation data)"}},
      {"marker text too long",
       block(3, OlderFile::kMarkers, longMarker.b),
       -10,
       {"Failed to load string data from stream (invalid string size: 5000)",
        open + "(unable to read annotation data)"}},
      {"flow struct size",
       block(2, OlderFile::kFlow, RecordBlock(0, 16)),
       -11,
       {"Unable to load 'FMASL1600Data' - Invalid struct size", open + "(unable to read flow data)"}},
      {"flow block beyond the end",
       patched(
           1, [](auto&) { return 6 + 4 * 3; }, 1u << 20),
       -11,
       {open + "(unable to read flow data)"}},
      {"pressure struct size",
       block(3, OlderFile::kPressure, RecordBlock(0, 100)),
       -12,
       {"Unable to load 'PMK4xData' - Invalid struct size", open + "(unable to read pressure data)"}},
      {"pressure records beyond the end",
       block(1, OlderFile::kPressure, RecordBlock(60 * 1000, 60, Pattern(1, 60))),
       -12,
       {open + "(unable to read pressure data)"}},
      {"zone struct size, version 1",
       block(1, OlderFile::kZones, RecordBlock(0, 80)),
       -13,
       {"Unable to load 'ZoneData' - Invalid struct size", open + "(unable to read analysis data) from camera: 0"}},
      {"16-byte microscope records, version 2",
       block(2, OlderFile::kMicroscope, RecordBlock(16, 16, Pattern(1, 16))),
       -14,
       {"Unable to load 'MicroscopeData2' - Invalid struct size", open + "(unable to read microscope data)"}},
      {"microscope struct size, version 3",
       block(3, OlderFile::kMicroscope, RecordBlock(0, 20)),
       -14,
       {"Unable to load 'MicroscopeData2' - Invalid struct size", open + "(unable to read microscope data)"}},
      {"zone struct size, version 3",
       block(3, OlderFile::kZones, RecordBlock(0, 80)),
       -15,
       {"Unable to load 'ZoneData' - Invalid struct size", open + "(unable to read analysis data) from camera: 0"}},
      {"trace kind between built-in and custom",
       block(3, OlderFile::kTraces, trace(100, 0)),
       0,
       {open + "(unable to load open trace data)"}},
      {"header cut", cut(1, [](auto&) { return 20; }), 0, {open + "(unable to read header data)"}},
  };
  // Before each case the contents get a title and a flow sample and `opened` is cleared. The
  // checks below then show that even a refused open empties the contents, sets `opened` and
  // switches to file mode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data().Update([](ExperimentContents& contents) {
      contents.title = "old";
      contents.flowSamples.push_back({});
      return 0;
    });
    data().opened = false;
    EXPECT_EQ(Open(c.file), c.result);
    EXPECT_EQ(log_.Dump(), Logged(c.logged));
    EXPECT_TRUE(data().Read([](const ExperimentContents& got) {
      return got.title.empty() && got.flowSamples.empty() && got.fileCameraNames.empty();
    }));
    // Markers are held outside the contents, so they are checked separately.
    EXPECT_EQ(data().MarkerCount(), 0u);
    EXPECT_TRUE(data().opened);
    EXPECT_EQ(data().mode, kModeFile);
    EXPECT_TRUE(host_.windows.empty());
  }
}

// The video block is present with an empty path, but its 17 bytes of analysis data are not a whole
// number of records.
TEST_F(OlderExperimentFile, UnreadableVideoOfVersion3AsksWhetherToGoOn) {
  OlderFile file(3);
  // Present, an empty path, 17 bytes of analysis records: not whole records.
  file.blocks[OlderFile::kVideo] = Bytes{}.u32(1).u32(0).u32(17).b;
  // With either answer, the same question is asked and the same message is logged. A yes opens the
  // file without video (2); a no refuses it (0).
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    prompt_.questions.clear();
    prompt_.answer = answer;
    EXPECT_EQ(Open(file.Build()), answer ? 2 : 0);
    EXPECT_EQ(prompt_.questions,
              std::vector<std::string>{"Saved video data is corrupt - Continue opening without video data?"});
    EXPECT_EQ(log_.Dump(), Logged({"Unable to open experiment from file '%s' (unable to load video file data)"}));
  }
}

// A version 4 file has no clock segments or calibration: the clock's
// segments and the experiment's scales stay as they were.
TEST_F(OlderExperimentFile, Version4LeavesTheClockAndTheScalesAlone) {
  {
    // The clock store is locked only for this block, so the lock is released before Save runs.
    auto lock = clock_.Lock();
    ASSERT_EQ(clock_.Store().Put(0, {10, 20, 0, 5, 1}, false), 0);
  }
  data().configuration->ExperimentValues = {8.0f, 1.25f, 2.25f, 3.25f, 4.25f};
  ASSERT_EQ(Save("current.tvx"), 1);
  Bytes b{ReadAll(dir_ / "current.tvx")};
  // The low byte of the version field becomes 4.
  b.b[0] = 4;
  // The eleventh and twelfth u32 after the first six bytes are zeroed. Per the comment above, this
  // leaves the file without clock segments or calibration.
  b.put32(6 + 4 * 10, 0);
  b.put32(6 + 4 * 11, 0);
  {
    auto lock = clock_.Lock();
    // The store is replaced with a different segment, so the check can tell whether the open
    // restored the saved one.
    clock_.Store().Reset();
    ASSERT_EQ(clock_.Store().Put(0, {40, 0, 7, 0, 3}, false), 0);
  }
  data().configuration->ExperimentValues = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};

  // Even though its version field now reads 4, the file opens with result 2, as converted files
  // do.
  EXPECT_EQ(Open(b.b), 2);
  EXPECT_TRUE(data().modified);
  EXPECT_EQ(data().fileVersion, 4);
  EXPECT_EQ(data().configuration->ExperimentValues, (std::array<float, 5>{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f}));
  auto lock = clock_.Lock();
  ASSERT_EQ(clock_.Store().Count(), 1u);
  EXPECT_EQ(clock_.Store().Get(0), (ClockSegment{40, 0, 7, 0, 3}));
}

// The zones a camera measures stay within four, whatever the file says, in
// the header or (when the header gives 0) in the newest zone record.
TEST_F(OlderExperimentFile, ZoneCountsStayWithinFourZones) {
  // Two cameras, so both camera 0's and camera 1's counts are checked.
  ASSERT_TRUE(data().AddCamera("cam-a"));
  ASSERT_TRUE(data().AddCamera("cam-b"));
  data().mode = kModeLive;
  data().Update([](ExperimentContents& c) {
    // Header counts of 0 make the saved file fall back to the newest zone record. Camera 0's
    // record gives 7, which is held to 4; camera 1's gives -1, which opens as 0.
    c.zoneCount = {0, 0, 0, 0};
    c.zoneData[0].push_back(MakeZone(1000, 7));
    c.zoneData[1].push_back(MakeZone(1000, -1));
    return 0;
  });
  ASSERT_EQ(Save("zones.tvx"), 1);
  const std::vector<std::uint8_t> fromRecords = ReadAll(dir_ / "zones.tvx");
  Bytes fromHeader{fromRecords};
  // A header count of 9 is held to 4. 0xFFFFFFFF at offset 102, camera 1's count, also opens as 4.
  fromHeader.put32(98, 9);  // camera 0's zone count
  fromHeader.put32(102, 0xFFFFFFFF);
  OlderFile older(3);
  // A version 3 header with 9 zones: camera 0 opens with 4, and camera 1, which that file lacks,
  // with 0.
  older.zoneCount = 9;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int result;
    std::array<std::uint32_t, 2> zones;
  };
  const Case cases[] = {
      {"newest records", fromRecords, 1, {4, 0}},
      {"header", fromHeader.b, 1, {4, 4}},
      {"header of version 3", older.Build(), 2, {4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.file), c.result) << log_.Dump();
    EXPECT_EQ(data().Read([](const ExperimentContents& got) {
      return std::array<std::uint32_t, 2>{got.zoneCount[0], got.zoneCount[1]};
    }),
              c.zones);
  }
}

// Trace-window entries of the current layout are checked before a window
// opens; a count above the entries present opens only those present.
TEST_F(OlderExperimentFile, CurrentFilesOpenOnlyTheTraceWindowsTheyHold) {
  // Window 1's camera of -1 is expected to open as camera 0 once saved and reopened.
  host_.windows.assign(2, {});
  host_.windows[0] = {4, 1, {0, 2, 0, 0}, 0.0, 10.0};
  host_.windows[1] = {13, -1, {3, 0, 0, 0}, 0.0, 10.0};  // a window without a camera of its own
  ASSERT_EQ(Save("windows.tvx"), 1);
  const std::vector<std::uint8_t> saved = ReadAll(dir_ / "windows.tvx");
  std::uint32_t traces = 0;
  // The eighth u32 after the first six bytes gives where the trace block starts, and the ninth
  // gives where the video block starts.
  std::memcpy(&traces, saved.data() + 6 + 4 * 7, 4);
  std::uint32_t video = 0;
  std::memcpy(&video, saved.data() + 6 + 4 * 8, 4);
  // Overwrites a u32 at an offset inside the trace block. With `cutAfterTraces`, the file is cut
  // where the video block would start.
  const auto patched = [&](std::size_t at, std::uint32_t value, bool cutAfterTraces = false) {
    Bytes b{saved};
    b.put32(traces + at, value);
    if (cutAfterTraces) b.b.resize(video);
    return b.b;
  };
  // Entry 0 starts at +4: kind, camera, zone, two f64; entry 1 at +32.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int result;
    std::size_t windows;
  };
  // Camera 4, camera -1 and kind 21 are each refused outright, and no window opens. A count of a
  // million over two present entries opens those two but still refuses the file.
  const Case cases[] = {
      {"as saved", saved, 1, 2},
      {"camera 4", patched(8, 4), 0, 0},
      {"camera -1", patched(8, 0xFFFFFFFF), 0, 0},
      {"kind 21", patched(4, 21), 0, 0},
      {"count above the entries present", patched(0, 1000000, true), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.windows.clear();
    EXPECT_EQ(Open(c.file), c.result);
    EXPECT_EQ(host_.windows.size(), c.windows);
    // On success both windows keep their camera and zone. On refusal the trace message must appear
    // in the log.
    if (c.result == 1) {
      EXPECT_EQ(host_.windows[0].camera, 1);
      EXPECT_EQ(host_.windows[0].zones[1], 2);
      EXPECT_EQ(host_.windows[1].camera, 0);
      EXPECT_EQ(host_.windows[1].zones[0], 3);
    } else {
      EXPECT_NE(log_.Dump().find("(unable to load open trace data)"), std::string::npos);
    }
  }
}

// A window's zone is 1-4, or none: -1 as the format stores it, and the 0
// that earlier saves wrote. Whatever else an entry holds there opens as no
// zone; the file is not refused for it.
TEST_F(OlderExperimentFile, StoredZonesOpenAsTheZoneShownOrNone) {
  // Window 1 is a kind 11 trace on camera 0 with zone 3 in `zones[0]`. Its stored zone is the one
  // replaced in each case.
  host_.windows = {{4, 1, {kNoZone, 2, kNoZone, kNoZone}, 0.0, 10.0},
                   {11, 0, {3, kNoZone, kNoZone, kNoZone}, 0.0, 10.0}};
  ASSERT_EQ(Save("zones.tvx"), 1);
  const std::vector<std::uint8_t> saved = ReadAll(dir_ / "zones.tvx");
  std::uint32_t traces = 0;
  std::memcpy(&traces, saved.data() + 6 + 4 * 7, 4);
  // Same layout as the refusal test's helper: a count of 1, then kind, zone and two zero f64.
  const auto trace = [](std::uint32_t kind, std::uint32_t zone) {  // one entry of version 3
    Bytes b;
    b.u32(1).u32(kind).u32(zone).u64(0).u64(0);
    return b.b;
  };
  const struct {
    std::uint32_t stored;
    std::int32_t shown;
  } cases[] = {
      {1, 1}, {2, 2}, {3, 3}, {4, 4}, {0xFFFFFFFF, kNoZone}, {0, kNoZone}, {5, kNoZone}, {0x80000000, kNoZone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The second window of the current layout (a pressure trace of camera 0).
    Bytes current{saved};
    // Entry 1 begins 32 bytes into the trace block, and its zone word is 8 bytes into the entry,
    // after kind and camera.
    current.put32(traces + 32 + 8, c.stored);
    host_.windows.clear();
    ASSERT_EQ(Open(current.b), 1) << log_.Dump();
    ASSERT_EQ(host_.windows.size(), 2u);
    // Window 0 is untouched in every case, so its zone 2 must survive the change to window 1.
    EXPECT_EQ(host_.windows[0].zones[1], 2);
    EXPECT_EQ(host_.windows[1].traceCode, 11);
    EXPECT_EQ(host_.windows[1].zones[0], c.shown);

    // A window of version 3, which has no camera field.
    OlderFile older(3);
    older.blocks[OlderFile::kTraces] = trace(4, c.stored);
    host_.windows.clear();
    ASSERT_EQ(Open(older.Build()), 2) << log_.Dump();
    ASSERT_EQ(host_.windows.size(), 1u);
    EXPECT_EQ(host_.windows[0].zones[0], c.shown);
  }
  // No case, whatever its stored zone, writes anything to the log.
  EXPECT_EQ(log_.Dump(), "");
}

// `bytes` cut into records of `Size` bytes, each parsed alone.
template <std::size_t Size, class Parse>
auto EachParsedAlone(const std::vector<std::uint8_t>& bytes, Parse parse) {
  // The record type is whatever `parse` returns. Bytes past the last whole record are ignored.
  std::vector<decltype(parse(std::span<const std::uint8_t, Size>(bytes.data(), Size)))> records;
  for (std::size_t at = 0; at + Size <= bytes.size(); at += Size)
    records.push_back(parse(std::span<const std::uint8_t, Size>(bytes.data() + at, Size)));
  return records;
}

// Long blocks of every stored form, of random bytes, run through the record
// lists' small and large blocks and over many of the pieces the reader reads
// at a time: each record reads as its form's parser reads it alone.
TEST_F(OlderExperimentFile, LongBlocksOfEveryFormReadAsEachRecordAlone) {
  struct Case {
    std::uint32_t pressureSize, zoneSize, microscopeSize;
  };
  // Each case pairs one pressure form with a zone and a microscope form, so every stored size of
  // each list is read at least once.
  const Case cases[] = {{124, 76, 16}, {60, 72, 12}, {56, 76, 12}};
  // Record counts large enough to produce blocks far longer than a single short read.
  constexpr std::size_t kFlow = 5'000, kPressure = 40'000, kZones = 70'000, kMicroscope = 140'000;
  // A fixed seed, so the random bytes and any failure repeat from run to run.
  std::mt19937 random(5);
  const auto randomBytes = [&](std::size_t count, std::size_t size) {
    std::vector<std::uint8_t> bytes(count * size);
    // Only the low eight bits of each 32-bit draw are kept.
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  };
  const auto block = [](const std::vector<std::uint8_t>& bytes, std::uint32_t size) {
    return RecordBlock(static_cast<std::uint32_t>(bytes.size()), size, bytes);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressureSize);
    OlderFile file(3);
    const std::vector<std::uint8_t> flow = randomBytes(kFlow, FMASL1600Data::kSize);
    const std::vector<std::uint8_t> pressure = randomBytes(kPressure, c.pressureSize);
    const std::vector<std::uint8_t> zones = randomBytes(kZones, c.zoneSize);
    const std::vector<std::uint8_t> microscope = randomBytes(kMicroscope, c.microscopeSize);
    file.blocks[OlderFile::kFlow] = block(flow, FMASL1600Data::kSize);
    file.blocks[OlderFile::kPressure] = block(pressure, c.pressureSize);
    file.blocks[OlderFile::kZones] = block(zones, c.zoneSize);
    file.blocks[OlderFile::kMicroscope] = block(microscope, c.microscopeSize);

    // Compared in memory too: a long block may be read by copying the
    // stored bytes, which must leave padding and unstored fields as the
    // parser does.
    const auto pressureAlone = c.pressureSize == 124  ? EachParsedAlone<124>(pressure, &PMK4xData3::Parse)
                               : c.pressureSize == 60 ? EachParsedAlone<kPressureSize60>(pressure, &ParsePressure60)
                                                      : EachParsedAlone<kPressureSize56>(pressure, &ParsePressure56);
    // 76-byte zones go through Parse and 72-byte ones through ParseLegacy. Both yield records of
    // the stored 76-byte form.
    const auto zonesAlone = c.zoneSize == 76 ? EachParsedAlone<ZoneData::kStoredSize>(zones, &ZoneData::Parse)
                                             : EachParsedAlone<ZoneData::kLegacySize>(zones, &ZoneData::ParseLegacy);
    const auto wantPressure = StoredList<PMK4xData3::kSize>(pressureAlone);
    const auto wantZones = StoredList<ZoneData::kStoredSize>(zonesAlone);
    const auto wantMicroscope = StoredList<MicroscopeData2::kSize>(
        c.microscopeSize == 16
            ? EachParsedAlone<MicroscopeData2::kSize>(microscope, &MicroscopeData2::Parse)
            : EachParsedAlone<MicroscopeData2::kShortSize>(microscope, &MicroscopeData2::ParseShort));

    // These files are written at version 3, so a successful open returns 2.
    ASSERT_EQ(Open(file.Build()), 2) << log_.Dump();
    data().Read([&](const ExperimentContents& got) {
      EXPECT_EQ(StoredList<FMASL1600Data::kSize>(got.flowSamples),
                StoredList<FMASL1600Data::kSize>(EachParsedAlone<FMASL1600Data::kSize>(flow, &FMASL1600Data::Parse)));
      EXPECT_EQ(StoredList<PMK4xData3::kSize>(got.pressureSamples), wantPressure);
      EXPECT_EQ(StoredList<ZoneData::kStoredSize>(got.zoneData[0]), wantZones);
      // Byte-for-byte memory equality is required as well, so records read in bulk must match the
      // parser's padding and unstored fields.
      EXPECT_TRUE(MemoryList(got.pressureSamples) == MemoryList(pressureAlone)) << "pressure records in memory";
      EXPECT_TRUE(MemoryList(got.zoneData[0]) == MemoryList(zonesAlone)) << "zone records in memory";
      // Valid must be 1 even for random input. Each record read alone passes through the parser's
      // own handling.
      EXPECT_TRUE(
          std::all_of(got.zoneData[0].begin(), got.zoneData[0].end(), [](const ZoneData& z) { return z.valid == 1; }));
      // Compared as stored: random bytes make floats that are not numbers.
      EXPECT_EQ(StoredList<MicroscopeData2::kSize>(got.microscopeData[0]), wantMicroscope);
      return 0;
    });
  }
}

}  // namespace
}  // namespace ORV::Test
