// Saving: the exact bytes of an empty experiment, the video entries and the
// replacement of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "custom_traces/custom_trace_definition.h"
#include "platform/os/file_io.h"
#include "tests/core/experiment/file/file_fixture.h"
#include "tests/support/saved_experiment.h"

namespace ORV::Test {
namespace {

using ExperimentFileWriter = ExperimentFileFixture;

TEST_F(ExperimentFileWriter, EmptyExperimentIsTheHeaderAndEmptyBlocks) {
  data().startTick = 0x11223344;
  data().lastSampleTime = 0x55667788;
  context_.productType = 2;
  ASSERT_EQ(Save("empty.tvx"), 1);

  Bytes want;
  want.u16(5).u32(2);
  // Block offsets: header ends at 106; actions, calculations, markers,
  // flow, pressure take 8 bytes each; no cameras (zone, microscope, video
  // blocks empty); open traces, index images, clock segments take 4.
  for (std::uint32_t offset : {106u, 114u, 122u, 130u, 138u, 146u, 146u, 146u, 150u, 150u, 154u, 158u})
    want.u32(offset);
  for (int i = 0; i < 8; ++i) want.u32(0);
  want.u32(0x11223344).u32(0x55667788).u32(0);  // ticks, no cameras
  want.u32(0).u32(0);                           // title, description
  want.u32(0).u32(16).u32(0).u32(80).u32(0).u32(16).u32(0).u32(12).u32(0).u32(124);
  want.u32(0);  // open traces
  want.u32(0);  // index images
  want.u32(0);  // clock segments
  want.u64(20).f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f);
  ASSERT_EQ(want.b.size(), 186u);
  EXPECT_EQ(ReadAll(dir_ / "empty.tvx"), want.b);
}

TEST_F(ExperimentFileWriter, CalibrationTakesTheExperimentValuesWhereSet) {
  Configuration& config = *data().configuration;
  config.Magnification = 4.0f;
  config.Calibration = {1.5f, 2.5f, 3.5f, 4.5f};
  struct Case {
    std::array<float, 5> experiment;
    std::array<float, 5> written;
  };
  const Case cases[] = {
      {{-1, -1, -1, -1, -1}, {4.0f, 1.5f, 2.5f, 3.5f, 4.5f}},
      // Experiment values: scales of cameras 1 to 4, then the magnification;
      // the block: the magnification, then the scales.
      {{11, -1, 13, 14, 10}, {10.0f, 11.0f, 2.5f, 13.0f, 14.0f}},
      // The experiment magnification counts only with camera 4's scale set.
      {{11, 12, 13, -1, 10}, {4.0f, 11.0f, 12.0f, 13.0f, 4.5f}},
  };
  for (const Case& c : cases) {
    config.ExperimentValues = c.experiment;
    ASSERT_EQ(Save("cal.tvx"), 1);
    const auto bytes = ReadAll(dir_ / "cal.tvx");
    ASSERT_EQ(bytes.size(), 186u);
    std::array<float, 5> written{};
    std::memcpy(written.data(), bytes.data() + 166, 20);
    EXPECT_EQ(written, c.written);
  }
}

// A stopped collection's zone counts are those its records hold, whatever
// the camera windows' zones became after the stop; an opened experiment
// keeps those it was opened with.
TEST_F(ExperimentFileWriter, ACollectionsZoneCountsAreThoseItsRecordsHold) {
  ASSERT_TRUE(data().AddCamera("cam-a"));
  ASSERT_TRUE(data().AddCamera("cam-b"));
  data().mode = kModeNone;
  data().Update([](ExperimentContents& c) {
    ZoneData two;
    two.zoneCount = 2;
    ZoneData one;
    one.zoneCount = 1;
    // Camera 1 measured two zones, then one after its zones were drawn anew.
    c.zoneData[0].push_back(two);
    c.zoneData[0].push_back(one);
    c.zoneData[1].push_back(one);
    // After the stop camera 1's zones were reset and three drawn on camera 2.
    c.zoneCount = {0, 3, 0, 0};
    return 0;
  });
  ASSERT_EQ(Save("zones.tvx"), 1);
  EXPECT_EQ(ReadSavedExperiment(dir_ / "zones.tvx", *data().configuration).zoneCounts,
            (std::vector<std::uint32_t>{2, 1}));

  data().mode = kModeFile;
  data().Update([](ExperimentContents& c) {
    c.fileCameraNames = {"Camera 1", "Camera 2"};
    c.zoneCount = {3, 4, 0, 0};
    return 0;
  });
  ASSERT_EQ(Save("opened.tvx"), 1);
  EXPECT_EQ(ReadSavedExperiment(dir_ / "opened.tvx", *data().configuration).zoneCounts,
            (std::vector<std::uint32_t>{3, 4}));
}

TEST_F(ExperimentFileWriter, LongTextsAreCutToWhatTheReaderAccepts) {
  ASSERT_TRUE(data().AddCamera(std::string(5000, 'n')));
  data().Update([](ExperimentContents& c) {
    c.title = std::string(5000, 't');
    c.description = std::string(4096, 'd');
    c.cameraLabels[0] = std::string(5000, 'c');
    return 0;
  });
  data().mode = kModeLive;
  ASSERT_EQ(Save("long.tvx"), 1);
  ASSERT_EQ(OpenExperiment(data(), dir_ / "long.tvx", context_), 1) << log_.Dump();
  data().Read([](const ExperimentContents& c) {
    EXPECT_EQ(c.title, std::string(4092, 't') + "...");
    EXPECT_EQ(c.description, std::string(4096, 'd'));
    EXPECT_EQ(c.fileCameraNames, std::vector<std::string>{std::string(4092, 'c') + "..."});
    return 0;
  });
}

// A file written completely whose final rename over the target fails.
class UnrenamedFile : public OutputFile {
 public:
  explicit UnrenamedFile(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  bool Write(const void* data, std::size_t size) override { return file_->Write(data, size); }
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    return file_->WriteAt(offset, data, size);
  }
  bool Commit() override { return file_->Commit(); }
  bool Replace() override { return false; }

 private:
  std::unique_ptr<OutputFile> file_;
};

// Names in a folder that a save or copy left behind as temporary files.
std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

// A file system whose single operations can be made to fail.
class FaultyFiles : public ExperimentFileSystem {
 public:
  std::unique_ptr<OutputFile> CreateReplacement(const std::string& target) override {
    if (failCreate) return nullptr;
    auto file = real.CreateReplacement(target);
    if (!file || !failRename) return file;
    return std::make_unique<UnrenamedFile>(std::move(file));
  }
  std::unique_ptr<std::istream> OpenRead(const std::string& path) override { return real.OpenRead(path); }
  bool Exists(const std::string& path) override { return real.Exists(path); }
  bool Remove(const std::string& path) override { return real.Remove(path); }
  bool SameFile(const std::string& a, const std::string& b) override { return real.SameFile(a, b); }
  bool Copy(const std::string& from, const std::string& to,
            const std::function<void(std::uint64_t, std::uint64_t)>& progress) override {
    ++copies;
    return !failCopy && real.Copy(from, to, progress);
  }
  int LastError() const override { return real.LastError(); }

  ExperimentFileSystem& real = DefaultExperimentFileSystem();
  bool failCreate = false;
  bool failRename = false;
  bool failCopy = false;
  int copies = 0;
};

// A live experiment with one camera whose recorded video and analysis file
// lie in the test's "rec" folder.
class ExperimentFileSave : public ExperimentFileFixture {
 protected:
  ExperimentFileSave() {
    context_.files = &files_;
    EXPECT_TRUE(data().AddCamera("cam"));
    data().mode = kModeLive;
    const std::string rec = dir_ / "rec";
    std::filesystem::create_directory(rec);
    WriteAll(rec + "/video.avi", std::vector<std::uint8_t>(1000, 0xAB));
    std::vector<std::uint8_t> analysis;
    for (int i = 0; i < 3; ++i) {
      AnalysisData record;
      record.scaleFactor = 2.0f + static_cast<float>(i);
      const auto raw = Stored<AnalysisData::kSize>(record);
      analysis.insert(analysis.end(), raw.begin(), raw.end());
    }
    WriteAll(rec + "/Analysis_0.dta", analysis);
    data().Update([&](ExperimentContents& c) {
      c.sourceVideoFiles = {rec + "/video.avi"};
      c.analysisFiles = {rec + "/Analysis_0.dta"};
      return 0;
    });
    WriteAll(dir_ / "exp.tvx", oldTarget_);
    data().modified = true;
  }

  const std::vector<std::uint8_t> oldTarget_ = {'o', 'l', 'd'};
  FaultyFiles files_;
};

TEST_F(ExperimentFileSave, AFailedStepLeavesTheTargetAndTheModifiedFlag) {
  struct Case {
    const char* name;
    bool FaultyFiles::*fault;
    const char* logged;  // nullptr: nothing is logged
  };
  const Case cases[] = {
      {"temporary file cannot be made", &FaultyFiles::failCreate, "(save file failed)"},
      {"final rename fails", &FaultyFiles::failRename, nullptr},
      {"video copy fails", &FaultyFiles::failCopy, "(unable to export video file data)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.backend().Clear();
    files_.*c.fault = true;
    EXPECT_EQ(Save("exp.tvx", true), 0);
    files_.*c.fault = false;
    EXPECT_EQ(ReadAll(dir_ / "exp.tvx"), oldTarget_);
    EXPECT_TRUE(data().modified);
    EXPECT_EQ(TemporaryFilesIn(dir_.path()), std::vector<std::string>{});
    if (c.logged)
      EXPECT_NE(log_.Dump().find("Unable to save experiment to file '" + (dir_ / "exp.tvx") + "' " + c.logged),
                std::string::npos)
          << log_.Dump();
    else
      EXPECT_EQ(log_.Dump(), "");
  }
}

TEST_F(ExperimentFileSave, SuccessReplacesTheTargetAndCopiesTheVideoBesideIt) {
  ASSERT_EQ(Save("exp.tvx", true), 1) << log_.Dump();
  EXPECT_FALSE(data().modified);
  EXPECT_EQ(ReadAll(dir_ / "exp_0.avi"), std::vector<std::uint8_t>(1000, 0xAB));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names.count("exp.tvx"), 1u);
  EXPECT_EQ(TemporaryFilesIn(dir_.path()), std::vector<std::string>{});

  // Opened again and saved under the same name: the video lies at its
  // destination already and is neither copied nor cut.
  ASSERT_EQ(OpenExperiment(data(), dir_ / "exp.tvx", context_), 1) << log_.Dump();
  data().Read([&](const ExperimentContents& c) {
    EXPECT_EQ(c.videoFiles[0], dir_ / "exp_0.avi");
    EXPECT_EQ(c.analysisData[0].size(), 3u);
    if (c.analysisData[0].size() == 3) {
      EXPECT_EQ(c.analysisData[0][0].scaleFactor, 2.0f);
      EXPECT_EQ(c.analysisData[0][2].scaleFactor, 4.0f);
    }
    return 0;
  });
  files_.copies = 0;
  ASSERT_EQ(Save("exp.tvx", true), 1) << log_.Dump();
  EXPECT_EQ(files_.copies, 0);
  EXPECT_EQ(ReadAll(dir_ / "exp_0.avi"), std::vector<std::uint8_t>(1000, 0xAB));
}

// Each camera's analysis records as a file stores them, read straight from
// its bytes: the video block's entries, one per camera of the header.
std::vector<std::vector<std::uint8_t>> StoredAnalysisRecords(const std::vector<std::uint8_t>& file) {
  const auto u32 = [&](std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | file.at(offset + static_cast<std::size_t>(i));
    return v;
  };
  std::vector<std::vector<std::uint8_t>> cameras(u32(94));
  std::size_t at = u32(6 + 4 * 8);  // the block table's video entry
  for (std::vector<std::uint8_t>& records : cameras) {
    const bool present = u32(at) != 0;
    at += 4;
    if (!present) continue;
    at += 4 + 2 * std::size_t{u32(at)};  // the video's path
    const std::size_t total = u32(at);
    at += 4;
    records.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + total));
    at += total;
  }
  return cameras;
}

// Whether each camera's stored records are the same bytes; else where the
// first difference lies.
::testing::AssertionResult SameRecords(const std::vector<std::vector<std::uint8_t>>& got,
                                       const std::vector<std::vector<std::uint8_t>>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " cameras, not " << want.size();
  for (std::size_t camera = 0; camera < got.size(); ++camera) {
    const std::vector<std::uint8_t>& g = got[camera];
    const std::vector<std::uint8_t>& w = want[camera];
    if (g.size() != w.size())
      return ::testing::AssertionFailure() << "camera " << camera + 1 << ": " << g.size() / AnalysisData::kSize
                                           << " records, not " << w.size() / AnalysisData::kSize;
    const auto [at, _] = std::mismatch(g.begin(), g.end(), w.begin());
    if (at != g.end()) {
      const auto byte = static_cast<std::size_t>(at - g.begin());
      return ::testing::AssertionFailure()
             << "camera " << camera + 1 << ": record " << byte / AnalysisData::kSize << " of "
             << g.size() / AnalysisData::kSize << " differs at its byte " << byte % AnalysisData::kSize;
    }
  }
  return ::testing::AssertionSuccess();
}

// Every video frame has its analysis record, the last one too: saved,
// opened and saved again, each camera's records are the recorder's, byte
// for byte, in both files.
TEST_F(ExperimentFileSave, SavedOpenedAndSavedAgainEveryAnalysisRecordStaysAsRecorded) {
  ASSERT_TRUE(data().AddCamera("second"));
  const std::string rec = dir_ / "rec";
  WriteAll(rec + "/video1.avi", std::vector<std::uint8_t>(700, 0xCD));
  std::vector<std::uint8_t> second;
  for (int i = 0; i < 4; ++i) {
    AnalysisData record;
    record.frameTime = 1000 + 66 * i;
    record.zoneCount = 1;
    record.zones[0].valid = 1;
    record.zones[0].outerLeft = 100 + i;
    record.zones[0].outerRight = 300 - i;
    const auto raw = Stored<AnalysisData::kSize>(record);
    second.insert(second.end(), raw.begin(), raw.end());
  }
  WriteAll(rec + "/Analysis_1.dta", second);
  data().Update([&](ExperimentContents& c) {
    c.sourceVideoFiles.push_back(rec + "/video1.avi");
    c.analysisFiles.push_back(rec + "/Analysis_1.dta");
    return 0;
  });
  const std::vector<std::vector<std::uint8_t>> recorded = {ReadAll(rec + "/Analysis_0.dta"), second};

  ASSERT_EQ(Save("first.tvx", true), 1) << log_.Dump();
  EXPECT_TRUE(SameRecords(StoredAnalysisRecords(ReadAll(dir_ / "first.tvx")), recorded));
  ASSERT_EQ(OpenExperiment(data(), dir_ / "first.tvx", context_), 1) << log_.Dump();
  const auto opened = data().Read([](const ExperimentContents& c) {
    std::vector<std::vector<std::uint8_t>> cameras(2);
    for (std::size_t camera = 0; camera < cameras.size(); ++camera)
      for (const auto& raw : StoredList<AnalysisData::kSize>(c.analysisData[camera]))
        cameras[camera].insert(cameras[camera].end(), raw.begin(), raw.end());
    return cameras;
  });
  EXPECT_TRUE(SameRecords(opened, recorded)) << "as opened";
  ASSERT_EQ(Save("second.tvx", true), 1) << log_.Dump();
  EXPECT_TRUE(SameRecords(StoredAnalysisRecords(ReadAll(dir_ / "second.tvx")), recorded));
}

TEST_F(ExperimentFileSave, EveryCameraGetsAVideoEntry) {
  ASSERT_TRUE(data().AddCamera("second"));  // two cameras, one recorded video
  struct Case {
    bool withVideo;
    std::vector<std::uint32_t> present;
    bool logged;
  };
  const Case cases[] = {
      {false, {0, 0}, false},
      {true, {1, 0}, true},
  };
  for (const Case& c : cases) {
    log_.backend().Clear();
    ASSERT_EQ(Save("exp.tvx", c.withVideo), 1);
    EXPECT_EQ(log_.Dump().find("(unable to export video file data)") != std::string::npos, c.logged);
    EXPECT_EQ(files_.copies > 0, c.withVideo);
    files_.copies = 0;
    ASSERT_EQ(OpenExperiment(data(), dir_ / "exp.tvx", context_), 1) << log_.Dump();
    EXPECT_TRUE(prompt_.questions.empty());
    data().Read([&](const ExperimentContents& c2) {
      for (std::size_t camera = 0; camera < 2; ++camera)
        EXPECT_EQ(c2.analysisData[camera].size(), c.present[camera] ? 3u : 0u) << camera;
      return 0;
    });
    // Back to the live experiment for the next case.
    data().mode = kModeLive;
    data().Update([&](ExperimentContents& c2) {
      c2.sourceVideoFiles = {dir_ / "rec/video.avi"};
      c2.analysisFiles = {dir_ / "rec/Analysis_0.dta"};
      return 0;
    });
  }
}

// A camera whose recording was refused (too little free disk space) lists a
// video that was never made: the experiment is saved without it, its other
// camera with its own.
TEST_F(ExperimentFileSave, ACameraThatRecordedNothingIsSavedWithoutVideo) {
  ASSERT_TRUE(data().AddCamera("second"));
  const std::string rec = dir_ / "rec";
  data().Update([&](ExperimentContents& c) {
    c.sourceVideoFiles = {rec + "/never_made.avi", rec + "/video.avi"};
    c.analysisFiles = {rec + "/Analysis_never.dta", rec + "/Analysis_0.dta"};
    return 0;
  });
  ASSERT_EQ(Save("exp.tvx", true), 1) << log_.Dump();
  EXPECT_FALSE(data().modified);
  EXPECT_NE(log_.Dump().find("Camera 1: no video was recorded"), std::string::npos) << log_.Dump();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "exp_0.avi"));
  EXPECT_EQ(ReadAll(dir_ / "exp_1.avi"), std::vector<std::uint8_t>(1000, 0xAB));
  ASSERT_EQ(OpenExperiment(data(), dir_ / "exp.tvx", context_), 1) << log_.Dump();
  EXPECT_TRUE(prompt_.questions.empty()) << "no video is looked for";
  data().Read([&](const ExperimentContents& c) {
    EXPECT_EQ(c.videoFiles[0], "");
    EXPECT_EQ(c.videoFiles[1], dir_ / "exp_1.avi");
    EXPECT_EQ(c.analysisData[0].size(), 0u);
    EXPECT_EQ(c.analysisData[1].size(), 3u);
    return 0;
  });
}

// An opened experiment of two cameras, one of whose video files the user
// deleted after the first save, saved again under another name and in
// place: the camera whose video is there keeps it with its analysis records,
// the missing video is left out and named for the user, and everything else
// is saved as it was.
TEST_F(ExperimentFileSave, AReopenedFileWhoseVideoIsGoneKeepsTheOtherCamerasVideos) {
  ASSERT_TRUE(data().AddCamera("second"));
  const std::string rec = dir_ / "rec";
  WriteAll(rec + "/video1.avi", std::vector<std::uint8_t>(700, 0xCD));
  std::vector<std::uint8_t> analysis;
  for (int i = 0; i < 4; ++i) {
    AnalysisData record;
    record.scaleFactor = 7.0f + static_cast<float>(i);
    const auto raw = Stored<AnalysisData::kSize>(record);
    analysis.insert(analysis.end(), raw.begin(), raw.end());
  }
  WriteAll(rec + "/Analysis_1.dta", analysis);
  data().Update([&](ExperimentContents& c) {
    c.sourceVideoFiles.push_back(rec + "/video1.avi");
    c.analysisFiles.push_back(rec + "/Analysis_1.dta");
    return 0;
  });
  const std::vector<std::vector<std::uint8_t>> videos = {std::vector<std::uint8_t>(1000, 0xAB),
                                                         std::vector<std::uint8_t>(700, 0xCD)};
  const std::vector<std::size_t> records = {3, 4};
  std::vector<std::string> leftOut;
  context_.leftOut = &leftOut;
  ASSERT_EQ(Save("exp.tvx", true), 1) << log_.Dump();
  EXPECT_EQ(leftOut, std::vector<std::string>{});

  for (std::size_t gone = 0; gone < 2; ++gone) {
    SCOPED_TRACE("camera " + std::to_string(gone + 1) + "'s video is gone");
    const std::size_t kept = 1 - gone;
    for (const char* copy : {"again_0.avi", "again_1.avi"}) std::filesystem::remove(dir_ / copy);
    ASSERT_EQ(OpenExperiment(data(), dir_ / "exp.tvx", context_), 1) << log_.Dump();
    // The videos the file names (a save names its copies as it finds free
    // names for them).
    const std::array<std::string, kMaxCameras> named =
        data().Read([](const ExperimentContents& c) { return c.videoFiles; });
    const std::string goneVideo = named[gone];
    ASSERT_TRUE(std::filesystem::remove(goneVideo));
    for (const std::string name : {"again.tvx", "exp.tvx"}) {
      SCOPED_TRACE(name);
      const std::string base = name.substr(0, name.find('.'));
      log_.backend().Clear();
      ASSERT_EQ(Save(name, true), 1) << log_.Dump();
      // The video's analysis records go with it, and the user is told.
      EXPECT_EQ(leftOut, std::vector<std::string>{"the video of camera " + std::to_string(gone + 1) + ", \"" +
                                                  goneVideo + "\", and the analysis records of its " +
                                                  std::to_string(records[gone]) + " frames"});
      EXPECT_NE(log_.Dump().find("Camera " + std::to_string(gone + 1) + ": the video '" + goneVideo + "' is missing"),
                std::string::npos)
          << log_.Dump();
      EXPECT_EQ(log_.Dump().find("(unable to export video file data)"), std::string::npos) << log_.Dump();
      // Saved in place, the video that is there stays where it is.
      const std::string keptVideo = base == "exp" ? named[kept] : dir_ / (base + "_" + std::to_string(kept) + ".avi");
      EXPECT_EQ(ReadAll(keptVideo), videos[kept]);
      EXPECT_FALSE(std::filesystem::exists(dir_ / (base + "_" + std::to_string(gone) + ".avi")));
      EXPECT_FALSE(std::filesystem::exists(goneVideo));
      // The experiment that stays open still has the records of both.
      data().Read([&](const ExperimentContents& c) {
        for (std::size_t camera = 0; camera < 2; ++camera)
          EXPECT_EQ(c.analysisData[camera].size(), records[camera]) << camera;
        return 0;
      });

      // The file written: the video that is there with its records.
      const SavedExperiment saved = ReadSavedExperiment(dir_ / name, *data().configuration);
      ASSERT_EQ(saved.result, 1);
      ASSERT_EQ(saved.analysis.size(), 2u);
      EXPECT_EQ(log_.Dump().find("unable to load video"), std::string::npos) << log_.Dump();
      EXPECT_EQ(saved.videoPaths[gone], "");
      EXPECT_EQ(saved.analysis[gone].size(), 0u);
      EXPECT_EQ(saved.videoPaths[kept], keptVideo);
      EXPECT_EQ(StoredList<AnalysisData::kSize>(saved.analysis[kept]), data().Read([&](const ExperimentContents& c) {
        return StoredList<AnalysisData::kSize>(c.analysisData[kept]);
      }));
    }
    // The first file whole again for the next case.
    data().mode = kModeLive;
    data().Update([&](ExperimentContents& c) {
      c.sourceVideoFiles = {rec + "/video.avi", rec + "/video1.avi"};
      c.analysisFiles = {rec + "/Analysis_0.dta", rec + "/Analysis_1.dta"};
      return 0;
    });
    ASSERT_EQ(Save("exp.tvx", true), 1) << log_.Dump();
  }
}

// An experiment file moved with its videos to another folder (or written
// on another machine, its paths with "\\"): the videos it names are found
// beside it by their names, shown and saved along, not left out as gone.
TEST_F(ExperimentFileSave, AFileMovedWithItsVideosFindsThemBesideIt) {
  const auto saveIn = [&](const std::string& folder, const std::string& name) {
    return SaveExperiment(data(), dir_ / (folder + "/" + name), name, true, host_.windows, context_);
  };
  std::filesystem::create_directory(dir_ / "a");
  ASSERT_EQ(saveIn("a", "exp.tvx"), 1) << log_.Dump();
  ASSERT_TRUE(std::filesystem::exists(dir_ / "a/exp_0.avi"));
  std::filesystem::rename(dir_ / "a", dir_ / "b");
  ExperimentFileSystem& files = DefaultExperimentFileSystem();
  struct Case {
    std::string stored;
    std::string found;
  };
  const Case cases[] = {
      {dir_ / "a/exp_0.avi", dir_ / "b/exp_0.avi"},
      {"C:\\Data\\exp_0.avi", dir_ / "b/exp_0.avi"},
      {dir_ / "b/exp_0.avi", dir_ / "b/exp_0.avi"},
      {dir_ / "a/gone.avi", dir_ / "a/gone.avi"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VideoBeside(c.stored, dir_ / "b/exp.tvx", files), c.found) << c.stored;

  ASSERT_EQ(OpenExperiment(data(), dir_ / "b/exp.tvx", context_), 1) << log_.Dump();
  EXPECT_EQ(data().Read([](const ExperimentContents& c) { return c.videoFiles[0]; }), dir_ / "b/exp_0.avi");
  std::vector<std::string> leftOut;
  context_.leftOut = &leftOut;
  ASSERT_EQ(saveIn("b", "again.tvx"), 1) << log_.Dump();
  EXPECT_EQ(leftOut, std::vector<std::string>{});
  EXPECT_EQ(ReadAll(dir_ / "b/again_0.avi"), std::vector<std::uint8_t>(1000, 0xAB));
  EXPECT_EQ(NamedVideos(dir_ / "b/again.tvx", files), std::vector<std::string>{dir_ / "b/again_0.avi"});
}

// A disk that fills part-way through a save, at each step of it: the save
// fails with the system's reason, the earlier file and the experiment's
// changes stay, no temporary file is left.
TEST_F(ExperimentFileSave, ADiskThatFillsDuringTheSaveGivesItsReason) {
  int error = -1;
  context_.error = &error;
  struct Case {
    const char* name;
    std::uint64_t room;  // bytes the disk still takes
    bool atFlush;        // the bytes go in, the flush to disk fails
  };
  const Case cases[] = {
      {"full from the start", 0, false},
      {"full during the video copy", 600, false},
      {"full during the experiment file", 1000 + 120, false},
      {"refused at the flush to disk", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "exp_0.avi");
    if (c.atFlush)
      OS::SetFlushFault(dir_.path(), ENOSPC);
    else
      OS::SetWriteFault(dir_.path(), ENOSPC, c.room);
    EXPECT_EQ(Save("exp.tvx", true), 0);
    OS::ClearWriteFaults();
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadAll(dir_ / "exp.tvx"), oldTarget_);
    EXPECT_TRUE(data().modified);
    EXPECT_EQ(TemporaryFilesIn(dir_.path()), std::vector<std::string>{});
  }
  ASSERT_EQ(Save("exp.tvx", true), 1) << "saved once the disk has room";
  EXPECT_EQ(error, 0);
}

// A save that fails for a reason of its own says so in words, and never
// passes off the file system's reason for some earlier failure as its own:
// a window's custom trace whose script is longer than the file can hold.
TEST_F(ExperimentFileSave, ASaveThatCannotHoldAWindowsCustomTraceSaysWhy) {
  int error = -1;
  std::string failure = "left from before";
  context_.error = &error;
  context_.failure = &failure;
  // An earlier failure of the file system on this thread.
  ASSERT_EQ(files_.OpenRead(dir_ / "none"), nullptr);
  ASSERT_NE(files_.LastError(), 0);

  auto trace = std::make_shared<Traces::CustomTraces>();
  trace->Name = "Long script";
  trace->Code = "return 1 -- " + std::string(70000, 'x');
  TraceWindowState window{kFirstCustomTraceIdentity, 0, std::vector<std::int32_t>(kMaxCameras, kNoZone), 0.0, 30.0};
  window.customTrace = trace;
  host_.windows = {window};
  EXPECT_EQ(Save("exp.tvx", true), 0);
  EXPECT_EQ(error, 0);
  EXPECT_NE(failure.find("custom trace \"Long script\""), std::string::npos) << failure;
  EXPECT_NE(failure.find("script"), std::string::npos) << failure;
  EXPECT_NE(failure.find("65535 bytes"), std::string::npos) << failure;
  EXPECT_EQ(ReadAll(dir_ / "exp.tvx"), oldTarget_);
  EXPECT_TRUE(data().modified);

  host_.windows.clear();
  ASSERT_EQ(Save("exp.tvx", true), 1) << log_.Dump();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace ORV::Test
