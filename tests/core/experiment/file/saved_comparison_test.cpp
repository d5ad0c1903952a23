// The comparison of two saved experiments that the whole-program tests of
// repeated saves rely on: a file that differs from another in one value of
// one record is told apart from it, and the message names the record and
// the field.
#include <gtest/gtest.h>

#include <functional>

#include "tests/core/experiment/file/file_fixture.h"
#include "tests/support/saved_experiment.h"

namespace ORV::Test {
namespace {

// An opened experiment of two cameras with a few records of every kind and
// a video with its analysis records for the first camera.
class SavedExperimentComparison : public ExperimentFileFixture {
 protected:
  // Builds the contents every save here starts from: two file-mode cameras, three zone records and
  // microscope readings per camera, three pressure and flow samples, three analysis records for
  // the first camera only (beside its 300-byte video), and two 2x2 index images with their times.
  void Fill() {
    data().mode = kModeFile;
    data().startTick = 1000;
    data().lastSampleTime = 9000;
    WriteAll(dir_ / "v0.avi", std::vector<std::uint8_t>(300, 0x5A));
    data().Update([&](ExperimentContents& c) {
      c.fileCameraNames = {"Camera 1", "Camera 2"};
      c.zoneCount = {1, 1, 0, 0};
      for (std::size_t camera = 0; camera < 2; ++camera) {
        for (std::uint32_t i = 0; i < 3; ++i) {
          ZoneData z = MakeZone(1000 + 100 * i, 1, 20.0f + static_cast<float>(camera));
          z.factor = 1.5f;
          c.zoneData[camera].push_back(z);
          MicroscopeData2 m;
          m.time = 1000 + 100 * i;
          m.temperature = 36.5f;
          m.ir = 40;
          // The microscope index is the camera number, so the readings of the two cameras differ
          // even where their other values match.
          m.index = static_cast<std::uint32_t>(camera);
          c.microscopeData[camera].push_back(m);
        }
      }
      for (std::uint32_t i = 0; i < 3; ++i) {
        PMK4xData3 p;
        p.time = 1000 + 100 * i;
        p.index = static_cast<std::int32_t>(i);
        p.p1 = 60.0f;
        p.p2 = 40.0f;
        c.pressureSamples.push_back(p);
        FMASL1600Data f;
        f.time = 1000 + 100 * i;
        f.flow = 12;
        f.index = static_cast<std::int32_t>(i);
        c.flowSamples.push_back(f);
        AnalysisData a;
        a.frameTime = static_cast<std::int32_t>(1000 + 40 * i);
        a.zoneCount = 1;
        a.zones[0].lumenLeft = 30;
        c.analysisData[0].push_back(a);
      }
      // Only camera 1 has a video, which is why its analysis records are the only ones filled.
      c.videoFiles[0] = dir_ / "v0.avi";
      c.indexImages.push_back({{1, 2, 3, 4}, 2, 2, 1500});
      c.indexImages.push_back({{5, 6, 7, 8}, 2, 2, 1600});
      return 0;
    });
  }

  // The experiment filled, changed by `change`, saved as `name` and read
  // back.
  SavedExperiment SavedWith(const std::string& name, const std::function<void(ExperimentContents&)>& change) {
    // Cleared first because Fill only appends; without it each save would add three more records
    // to every list.
    data().Clear();
    Fill();
    // The change is applied after Fill and before the save, and the comma makes the callback
    // return the int that Update expects.
    data().Update([&](ExperimentContents& c) { return change(c), 0; });
    // Saved with its video each time, so the video copy is part of every file compared.
    EXPECT_EQ(Save(name, true), 1) << log_.Dump();
    return ReadSavedExperiment(dir_ / name, *data().configuration);
  }
};

TEST_F(SavedExperimentComparison, OneChangedValueIsToldAndNamed) {
  const SavedExperiment original = SavedWith("original.tvx", [](ExperimentContents&) {});
  ASSERT_EQ(original.result, 1);
  // One analysis list per camera; the second camera's list stays empty.
  ASSERT_EQ(original.analysis.size(), 2u);
  ASSERT_EQ(original.analysis[0].size(), 3u);
  // A second file of the same contents under another name, with its own video copy, must show no
  // difference, or every case below would report more than one line.
  EXPECT_TRUE(SavedWith("same.tvx", [](ExperimentContents&) {}).DifferencesFrom(original).empty())
      << "an unchanged experiment saved again is the same";

  struct Case {
    const char* what;
    std::function<void(ExperimentContents&)> change;
    std::string told;  // the one line told, or its beginning
  };
  // Each message reads "record i of n: field new / old", where the first value is the changed
  // file's and the second the original's; a changed count is told as "changed / original records".
  const Case cases[] = {
      {"a pressure", [](ExperimentContents& c) { c.pressureSamples[1].p1 = 61.5f; },
       "pressure samples: record 1 of 3: p1 61.5 / 60"},
      {"a pressure sample's extended channel", [](ExperimentContents& c) { c.pressureSamples[2].extended[4] = 7; },
       "pressure samples: record 2 of 3: extended[4] 7 / 0"},
      {"a flow", [](ExperimentContents& c) { c.flowSamples[0].flow = -3; },
       "flow samples: record 0 of 3: flow -3 / 12"},
      {"a wall of the second camera", [](ExperimentContents& c) { c.zoneData[1][2].innerRight[0] = 99.0f; },
       "zone records of camera 2: record 2 of 3: innerRight[0] 99 / 21.75"},
      {"a zone record's scale", [](ExperimentContents& c) { c.zoneData[0][0].factor = 2.0f; },
       "zone records of camera 1: record 0 of 3: factor 2 / 1.5"},
      {"a microscope reading", [](ExperimentContents& c) { c.microscopeData[0][1].temperature = 37.25f; },
       "microscope readings of camera 1: record 1 of 3: temperature 37.25 / 36.5"},
      {"an analysis record", [](ExperimentContents& c) { c.analysisData[0][1].zones[0].lumenLeft = 31; },
       "video analysis records of camera 1: record 1 of 3: zones[0].lumenLeft 31 / 30"},
      {"an index picture's size", [](ExperimentContents& c) { c.indexImages[1].width = 3; },
       "index images: record 1 of 2: width 3 / 2"},
      {"an index picture's bytes", [](ExperimentContents& c) { c.indexImages[0].image[2] = 9; },
       "index images: record 0 of 2: image 4 bytes, sum "},
      {"a zone record less", [](ExperimentContents& c) { c.zoneData[1].pop_back(); },
       "zone records of camera 2: 2 / 3 records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same "changed.tvx", starting again from the filled contents.
    const std::vector<std::string> told = SavedWith("changed.tvx", c.change).DifferencesFrom(original);
    // Exactly one line is expected: a single changed value must not be reported under any other
    // record or field.
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    // Only the beginning is compared, so the image case leaves the sum's value out of the check.
    EXPECT_EQ(told[0].substr(0, c.told.size()), c.told) << told[0];
  }
}

}  // namespace
}  // namespace ORV::Test
