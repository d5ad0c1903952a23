// Trace points of the experiment record: the vessel formulas, the
// instrument kinds and their data sources, the flow in force at a time, and
// custom traces evaluated through their scripts.
#include "core/experiment/trace_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/base/configuration.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/trace_series.h"
#include "custom_traces/custom_trace_context.h"
#include "tests/core/experiment/experiment_fixture.h"
#include "tests/support/test_world.h"

namespace ORV::Test {
namespace {

constexpr float kUnset = -7.5f;  // what the caller put in the point

// Sets the flow source and the product type for one test and restores them.
class TraceValuesTest : public ExperimentFixture {
 protected:
  TraceValuesTest() : savedProduct_(ORV::Test::SharedConfiguration().ProductType) {}
  ~TraceValuesTest() override {
    SetFlowSource(kFlowFromFlowMeter);
    ORV::Test::SharedConfiguration().ProductType = savedProduct_;
  }

  void AddZone(int camera, const ZoneData& z) {
    data().Update([&](ExperimentContents& c) {
      c.zoneData[static_cast<std::size_t>(camera)].push_back(z);
      return 0;
    });
  }
  void AddFlow(std::uint32_t time, std::int16_t flow) {
    FMASL1600Data f;
    f.time = time;
    f.flow = flow;
    data().Update([&](ExperimentContents& c) {
      c.flowSamples.push_back(f);
      return 0;
    });
  }
  void AddPressure(const PMK4xData3& s) {
    data().Update([&](ExperimentContents& c) {
      c.pressureSamples.push_back(s);
      return 0;
    });
  }
  void AddMicroscope(int camera, std::uint32_t time, float temperature, std::int32_t ir) {
    MicroscopeData2 m;
    m.time = time;
    m.temperature = temperature;
    m.ir = ir;
    data().Update([&](ExperimentContents& c) {
      c.microscopeData[static_cast<std::size_t>(camera)].push_back(m);
      return 0;
    });
  }

  static PMK4xData3 Pressure(std::uint32_t time, float p1, float p2, float flow = 0.0f) {
    PMK4xData3 s;
    s.time = time;
    s.p1 = p1;
    s.p2 = p2;
    s.flow = flow;
    s.temperature = 37.25f;
    s.force = 3.5f;
    s.pH = 7.4f;
    s.pulseRate = 1.75f;
    return s;
  }

  // Zone `zone` holds the walls; every other zone holds other positions.
  static ZoneData Walls(std::uint32_t time, int zone, float ol, float orr, float il, float ir) {
    ZoneData z = MakeZone(time, kMaxZones, 500.0f);
    const auto i = static_cast<std::size_t>(zone);
    z.outerLeft[i] = ol;
    z.outerRight[i] = orr;
    z.innerLeft[i] = il;
    z.innerRight[i] = ir;
    return z;
  }

  // The point, starting from (0, kUnset); fails the test when there is none.
  TracePoint Point(int index, int kind, int camera, int zone) {
    TracePoint p{0, kUnset};
    EXPECT_TRUE(data().GetTraceValue(index, kind, camera, zone, p)) << "kind " << kind;
    return p;
  }
  int Count(int kind, int camera = 0, int zone = 0) {
    int n = -1;
    EXPECT_TRUE(data().GetSampleCount(kind, camera, zone, n)) << "kind " << kind;
    return n;
  }

  std::int32_t savedProduct_;
};

TEST_F(TraceValuesTest, VesselFormulasFromOneZonesWalls) {
  AddZone(1, Walls(500, 2, 10.0f, 110.0f, 30.0f, 90.0f));
  AddZone(1, Walls(600, 2, 0.0f, 110.0f, 30.0f, 90.0f));  // no outer left edge
  struct Case {
    int kind;
    float value;     // from walls 10/110, 30/90
    bool withoutOL;  // still computed when the outer left edge is 0
    float valueWithoutOL;
  };
  const Case cases[] = {
      {kTraceLeftWallThickness, 20.0f, false, 0},      {kTraceRightWallThickness, 20.0f, true, 20.0f},
      {kTraceAverageWallThickness, 20.0f, false, 0},   {kTraceVesselDiameter, 100.0f, false, 0},
      {kTraceLumenDiameter, 60.0f, true, 60.0f},       {kTraceVesselArea, 5026.5483f, false, 0},
      {kTraceLumenArea, 2827.4333f, true, 2827.4333f}, {kTraceCrossSectionalArea, 5026.5483f, false, 0},
      {kTraceMediaLumenRatio, 0.6666667f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TraceKindName(c.kind).value_or("?"));
    EXPECT_EQ(Count(c.kind, 1, 2), 2);
    const TracePoint p = Point(0, c.kind, 1, 2);
    EXPECT_EQ(p.time, 500u);
    EXPECT_NEAR(p.value, c.value, std::fabs(c.value) * 2e-7f);
    // A value whose walls were not found is no number: a gap, never 0.
    const TracePoint q = Point(1, c.kind, 1, 2);
    EXPECT_EQ(q.time, 600u);
    if (c.withoutOL)
      EXPECT_FLOAT_EQ(q.value, c.valueWithoutOL);
    else
      EXPECT_TRUE(std::isnan(q.value)) << q.value;
  }
}

TEST_F(TraceValuesTest, ArgumentsOutsideTheRecordAreRefused) {
  AddZone(0, Walls(100, 0, 10.0f, 110.0f, 30.0f, 90.0f));
  AddPressure(Pressure(100, 60.0f, 40.0f));
  AddMicroscope(0, 100, 36.0f, 5);
  struct Case {
    int kind, camera, zone;
    bool ok;
  };
  const Case cases[] = {
      {kTraceVesselDiameter, -1, 0, false},
      {kTraceVesselDiameter, 4, 0, false},
      {kTraceVesselDiameter, 0, -1, false},
      {kTraceVesselDiameter, 0, 4, false},
      {kTraceShearStress, 0, 4, false},
      {kTraceInlet, -1, -1, true},
      {kTraceInlet, 9, 9, true},
      {kFirstCustomTraceId, 4, 0, false},
      {kFirstCustomTraceId, 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " camera " << c.camera << " zone " << c.zone);
    int n = -1;
    TracePoint p;
    EXPECT_EQ(data().GetSampleCount(c.kind, c.camera, c.zone, n), c.ok);
    EXPECT_EQ(data().GetTraceValue(0, c.kind, c.camera, c.zone, p), c.ok);
  }
  // An index beyond the list gives no point.
  TracePoint p;
  EXPECT_FALSE(data().GetTraceValue(1, kTraceVesselDiameter, 0, 0, p));
  EXPECT_FALSE(data().GetTraceValue(-1, kTraceVesselDiameter, 0, 0, p));
  EXPECT_FALSE(data().GetTraceValue(1, kTraceInlet, 0, 0, p));
  // Kinds without points: no count, a value call that sets nothing.
  for (int kind : {int{kTraceNone}, int{kTracePuller}, 219}) {
    SCOPED_TRACE(kind);
    int n = -1;
    EXPECT_FALSE(data().GetSampleCount(kind, 0, 0, n));
    TracePoint none{3, kUnset};
    EXPECT_TRUE(data().GetTraceValue(0, kind, 0, 0, none));
    EXPECT_EQ(none.time, 3u);
    EXPECT_EQ(none.value, kUnset);
  }
}

TEST_F(TraceValuesTest, PressureKindsReadThePressureSamples) {
  AddPressure(Pressure(1000, 80.0f, 20.0f, 12.0f));
  AddPressure(Pressure(2000, 60.0f, 40.0f, 12.0f));
  const struct {
    int kind;
    float value;
  } cases[] = {
      {kTraceInlet, 60.0f}, {kTraceOutlet, 40.0f}, {kTraceMeanPressure, 50.0f}, {kTraceTemperature, 37.25f},
      {kTraceForce, 3.5f},  {kTracePH, 7.4f},      {kTracePulse, 1.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(Count(c.kind, -1), 2);
    const TracePoint p = Point(1, c.kind, -1, -1);
    EXPECT_EQ(p.time, 2000u);
    EXPECT_FLOAT_EQ(p.value, c.value);
  }
  const PMK4xData3 copy = data().GetPressureSample(1);
  EXPECT_EQ(copy.time, 2000u);
  EXPECT_EQ(copy.p1, 60.0f);
  for (int outside : {-1, 2}) {
    const PMK4xData3 d = data().GetPressureSample(outside);
    EXPECT_EQ(d.time, 0u);
    EXPECT_EQ(d.index, -1);
    EXPECT_EQ(d.gradient, 5.0f);
    EXPECT_EQ(d.dutyRate, 50);
  }
}

TEST_F(TraceValuesTest, FlowSourceFlagChoosesTheFlowSamples) {
  AddZone(0, Walls(1500, 0, 10.0f, 110.0f, 30.0f, 90.0f));
  AddPressure(Pressure(1000, 80.0f, 20.0f, 7.9f));
  AddPressure(Pressure(2000, 60.0f, 40.0f, -4.2f));
  AddPressure(Pressure(3000, 60.0f, 40.0f, 9.0f));

  // No flow-meter samples: no shear stress, flow or resistance points.
  EXPECT_EQ(Count(kTraceShearStress), 0);
  EXPECT_EQ(Count(kTraceFlow), 0);
  EXPECT_EQ(Count(kTraceVascularResistance), 0);

  AddFlow(1200, 30);
  AddFlow(2500, -12);
  EXPECT_EQ(Count(kTraceShearStress), 1);
  EXPECT_EQ(Count(kTraceFlow), 2);
  EXPECT_EQ(Count(kTraceVascularResistance), 3);
  TracePoint f = Point(1, kTraceFlow, 0, 0);
  EXPECT_EQ(f.time, 2500u);
  EXPECT_EQ(f.value, -12.0f);
  // Resistance at 2000 uses the flow in force then (30), at 3000 the last (-12).
  EXPECT_FLOAT_EQ(Point(1, kTraceVascularResistance, 0, 0).value, static_cast<float>(20.0 * 1333.2239 / 30.0));
  EXPECT_FLOAT_EQ(Point(2, kTraceVascularResistance, 0, 0).value, static_cast<float>(20.0 * 1333.2239 / -12.0));
  // Shear stress at 1500: r = 30, Q = 30.
  const double shear = 30.0 / 60.0 * 0.028 * 1e9 / (3.14159265 * 30.0 * 30.0 * 30.0);
  TracePoint s = Point(0, kTraceShearStress, 0, 0);
  EXPECT_EQ(s.time, 1500u);
  EXPECT_FLOAT_EQ(s.value, static_cast<float>(shear));

  SetFlowSource(kFlowFromPressureSamples);
  EXPECT_EQ(Count(kTraceFlow), 3);
  f = Point(0, kTraceFlow, 0, 0);
  EXPECT_EQ(f.time, 1000u);
  EXPECT_FLOAT_EQ(f.value, 7.9f);
  // The flow in force is truncated: 7.9 -> 7 at 1500, -4.2 -> -4 at 2000.
  EXPECT_FLOAT_EQ(Point(0, kTraceShearStress, 0, 0).value, static_cast<float>(shear * 7.0 / 30.0));
  EXPECT_FLOAT_EQ(Point(1, kTraceVascularResistance, 0, 0).value, static_cast<float>(20.0 * 1333.2239 / -4.0));
}

TEST_F(TraceValuesTest, NoFlowGivesNonFiniteResistanceAndNoLumenNoShear) {
  SetFlowSource(kFlowFromPressureSamples);
  AddZone(0, Walls(100, 0, 10.0f, 110.0f, 30.0f, 30.0f));  // no lumen
  AddZone(0, Walls(200, 0, 10.0f, 110.0f, 30.0f, 90.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AddPressure(Pressure(100, 60.0f, 40.0f, 0.0f));
  AddPressure(Pressure(200, 40.0f, 40.0f, 0.0f));
  AddPressure(Pressure(300, 60.0f, 40.0f, nan));
  AddPressure(Pressure(400, 60.0f, 40.0f, inf));
  AddPressure(Pressure(500, 60.0f, 40.0f, 3.0e38f));
  AddPressure(Pressure(600, nan, 40.0f, 5.0f));

  EXPECT_EQ(Point(0, kTraceVascularResistance, 0, 0).value, inf);
  EXPECT_TRUE(std::isnan(Point(1, kTraceVascularResistance, 0, 0).value));
  EXPECT_EQ(Point(2, kTraceVascularResistance, 0, 0).value, inf);  // a NaN flow counts as none
  EXPECT_EQ(Point(3, kTraceVascularResistance, 0, 0).value, inf);
  EXPECT_EQ(Point(4, kTraceVascularResistance, 0, 0).value, inf);  // low 16 bits of 3e38 are 0
  EXPECT_TRUE(std::isnan(Point(5, kTraceVascularResistance, 0, 0).value));
  EXPECT_TRUE(std::isnan(Point(0, kTraceShearStress, 0, 0).value));  // no lumen found: a gap
  EXPECT_EQ(Point(1, kTraceShearStress, 0, 0).value, 0.0f);          // flow 0
}

TEST_F(TraceValuesTest, TemperatureOfTheIncubationChamberComesFromTheMicroscope) {
  AddPressure(Pressure(100, 60.0f, 40.0f));
  AddMicroscope(1, 150, 36.5f, 4);
  AddMicroscope(1, 250, 36.75f, 4);
  data().Update([](ExperimentContents& c) {
    c.cameraLabels = {"Camera 1", "Camera 2"};
    return 0;
  });

  ORV::Test::SharedConfiguration().ProductType = 1;
  EXPECT_EQ(Count(kTraceTemperature, 1), 1);
  EXPECT_FLOAT_EQ(Point(0, kTraceTemperature, 1, 0).value, 37.25f);

  ORV::Test::SharedConfiguration().ProductType = 2;
  EXPECT_EQ(Count(kTraceTemperature, 1), 2);
  const TracePoint p = Point(1, kTraceTemperature, 1, 0);
  EXPECT_EQ(p.time, 250u);
  EXPECT_FLOAT_EQ(p.value, 36.75f);
  EXPECT_EQ(Count(kTraceTemperature, -1), 0);  // camera 0 has no readings
  EXPECT_EQ(Count(kTraceTemperature, 2), 0);   // no such camera label
  TracePoint none;
  EXPECT_FALSE(data().GetTraceValue(2, kTraceTemperature, 1, 0, none));
}

TEST_F(TraceValuesTest, FlowInForceAtATime) {
  struct Case {
    std::uint32_t at, time;
    std::int16_t flow;
  };
  // Empty: the start value.
  FMASL1600Data none = data().GetFlowAt(50);
  EXPECT_EQ(none.time, 0u);
  EXPECT_EQ(none.flow, 0);
  EXPECT_EQ(none.index, -1);

  AddFlow(100, 11);
  AddFlow(200, 22);
  AddFlow(200, 23);
  AddFlow(300, 33);
  const Case cases[] = {
      {0, 100, 11},   {99, 100, 11},  {100, 100, 11}, {150, 100, 11},         {199, 100, 11},
      {200, 200, 23}, {299, 200, 23}, {300, 300, 33}, {0xFFFFFFFFu, 300, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    const FMASL1600Data f = data().GetFlowAt(c.at);
    EXPECT_EQ(f.time, c.time);
    EXPECT_EQ(f.flow, c.flow);
  }

  // From the pressure samples: the time, the flow truncated to its 16 low bits.
  SetFlowSource(kFlowFromPressureSamples);
  AddPressure(Pressure(100, 0, 0, -3.9f));
  AddPressure(Pressure(200, 0, 0, 70000.5f));
  AddPressure(Pressure(300, 0, 0, -70000.0f));
  const Case fromPressure[] = {{0, 100, -3}, {250, 200, 4464}, {400, 300, -4464}};
  for (const Case& c : fromPressure) {
    SCOPED_TRACE(c.at);
    const FMASL1600Data f = data().GetFlowAt(c.at);
    EXPECT_EQ(f.time, c.time);
    EXPECT_EQ(f.flow, c.flow);
    EXPECT_EQ(f.index, -1);
  }
}

TEST_F(TraceValuesTest, FlowInForceMatchesALinearWalkOnRandomSamples) {
  std::mt19937 rng(20261209);
  std::vector<FMASL1600Data> samples(100000);
  std::uint32_t t = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    t += rng() % 4;  // repeated times too
    samples[i].time = t;
    samples[i].flow = static_cast<std::int16_t>(rng());
    samples[i].index = static_cast<std::int32_t>(i);
  }
  data().Update([&](ExperimentContents& c) {
    c.flowSamples.assign(samples.begin(), samples.end());
    return 0;
  });
  // The sample in force: the last at or before the time, the first before it.
  const auto linear = [&](std::uint32_t at) {
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < samples.size() && samples[i].time <= at; ++i) chosen = i;
    return samples[chosen];
  };
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t at = rng() % (t + 10);
    const FMASL1600Data got = data().GetFlowAt(at);
    const FMASL1600Data want = linear(at);
    ASSERT_EQ(got.index, want.index) << "at " << at;
    ASSERT_EQ(got.time, want.time);
    ASSERT_EQ(got.flow, want.flow);
  }
  // Walks forward and back over every time, as series and replots do.
  const auto inForce = [&](std::uint32_t at) {
    const auto later = std::upper_bound(samples.begin(), samples.end(), at,
                                        [](std::uint32_t x, const FMASL1600Data& s) { return x < s.time; });
    return later == samples.begin() ? 0 : later - samples.begin() - 1;
  };
  for (std::uint32_t at = 0; at < t + 3; ++at) ASSERT_EQ(data().GetFlowAt(at).index, inForce(at)) << "at " << at;
  for (std::uint32_t at = t + 3; at-- > 0;) ASSERT_EQ(data().GetFlowAt(at).index, inForce(at)) << "at " << at;
}

// A custom trace has one point for each record of the list that drives its
// script, stamped with that record's time; every other list gives the
// record it had before that time (its first when it had none). The values
// below are worked by hand from the records.
TEST_F(TraceValuesTest, ACustomTraceHasAPointPerRecordOfItsDrivingListWithTheOtherInputsAsTheyStoodThen) {
  const auto add = [&](const char* name, std::int32_t scriptType) {
    auto definition = std::make_shared<Traces::CustomTraces>();
    definition->Name = name;
    definition->ScriptType = scriptType;
    // Each input in its own decimal places: P1, the microscope's IR level
    // and temperature, the flow, the zone's outer left wall.
    definition->Code =
        "return P1 * 10000 + (IR or 0) * 1000 + (MicroscopeTemp or 0) * 100 + (Flow or 0) * 10 + "
        "(OuterLeft or 0)";
    return data().AddCustomTrace(definition);
  };
  const std::int32_t byPressure = add("by pressure", 0);
  const std::int32_t byFlow = add("by flow", 1);
  const std::int32_t byCamera = add("by camera", 2);
  const std::int32_t byMicroscope = add("by microscope", 3);

  AddPressure(Pressure(5, 1.0f, 0.0f));
  AddPressure(Pressure(15, 2.0f, 0.0f));
  AddPressure(Pressure(30, 3.0f, 0.0f));
  AddZone(1, Walls(10, 0, 7.0f, 100.0f, 30.0f, 90.0f));
  AddZone(1, Walls(20, 0, 5.0f, 100.0f, 30.0f, 90.0f));
  AddZone(1, Walls(30, 0, 4.0f, 100.0f, 30.0f, 90.0f));
  AddZone(1, Walls(40, 0, 6.0f, 100.0f, 30.0f, 90.0f));
  AddMicroscope(1, 12, 6.0f, 3);
  AddMicroscope(1, 31, 8.0f, 2);
  AddFlow(20, 4);
  AddFlow(35, 9);

  struct Case {
    const char* what;
    std::int32_t trace;
    std::vector<std::uint32_t> times;
    std::vector<float> values;
  };
  const Case cases[] = {
      // t 5: nothing else before it, so the first of each list: IR 3, 6 °C,
      // flow 4, outer left 7. t 15: the walls of t 10. t 30: the sample
      // stamped 30 itself, the walls of t 20 (not those stamped 30).
      {"pressure", byPressure, {5, 15, 30}, {13647.0f, 23647.0f, 33645.0f}},
      // t 20: P1 2 (t 15), the microscope of t 12, the walls of t 10.
      // t 35: P1 3, IR 2 and 8 °C (t 31), the walls of t 30.
      {"flow", byFlow, {20, 35}, {23647.0f, 32894.0f}},
      // t 30: P1 2, as the sample stamped 30 came at that time, not before.
      {"camera", byCamera, {10, 20, 30, 40}, {13647.0f, 23645.0f, 23644.0f, 32896.0f}},
      // t 12: P1 1 (t 5), the walls of t 10, the first flow. t 31: P1 3 (t 30),
      // flow 4 (t 20), the walls of t 30.
      {"microscope", byMicroscope, {12, 31}, {13647.0f, 32844.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Count(c.trace, 1, 0), static_cast<int>(c.times.size()));
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      const TracePoint p = Point(static_cast<int>(i), c.trace, 1, 0);
      EXPECT_EQ(p.time, c.times[i]) << i;
      EXPECT_EQ(p.value, c.values[i]) << i;
    }
    TracePoint beyond;
    EXPECT_FALSE(data().GetTraceValue(static_cast<int>(c.times.size()), c.trace, 1, 0, beyond));
  }

  // Camera 0 has no zone records or microscope readings: a camera-driven
  // trace has no points there, and one driven by the pressure samples has
  // theirs with the walls it was last given.
  EXPECT_EQ(Count(byCamera, 0, 0), 0);
  EXPECT_EQ(Count(byPressure, 0, 0), 3);
  EXPECT_EQ(Point(2, byPressure, 0, 0).time, 30u);

  // An identity without a trace has no points, and is listed from then on.
  int n = -1;
  EXPECT_FALSE(data().GetSampleCount(byMicroscope + 5, 1, 0, n));
  TracePoint missing;
  EXPECT_FALSE(data().GetTraceValue(0, byMicroscope + 5, 0, 0, missing));
  const auto listed = data().GetCustomTraces();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.first == byMicroscope + 5; }));
}

// A series read in order (as the data export reads it) gives the points the
// record gives one by one, with the same times and values, for every
// built-in kind and for a custom trace driven by each list, on records whose
// lists interleave irregularly, with times repeated and walls not found.
TEST_F(TraceValuesTest, ASeriesReadInOrderGivesThePointsTheRecordGivesOneByOne) {
  std::mt19937 rng(20261213);
  std::uint32_t t = 0;
  for (int i = 0; i < 3000; ++i) {
    t += rng() % 3;  // times repeated too
    const float f = static_cast<float>(rng() % 100);
    switch (rng() % 4) {
      case 0:
        AddPressure(Pressure(t, 60.0f + f, 40.0f, f));
        break;
      case 1:
        // Every fifth frame without its walls.
        AddZone(1, Walls(t, static_cast<int>(rng() % 2), rng() % 5 == 0 ? 0.0f : 10.0f + f, 300.0f, 50.0f, 150.0f + f));
        break;
      case 2:
        AddFlow(t, static_cast<std::int16_t>(f) - 50);
        break;
      default:
        AddMicroscope(1, t, 36.0f + f / 100.0f, static_cast<std::int32_t>(f));
        break;
    }
  }
  std::vector<int> kinds;
  for (int kind = kTraceNone + 1; kind < kTracePuller; ++kind) kinds.push_back(kind);
  for (std::int32_t driver = 0; driver < 4; ++driver) {
    auto definition = std::make_shared<Traces::CustomTraces>();
    definition->Name = "driven by " + std::to_string(driver);
    definition->ScriptType = driver;
    definition->Code =
        "return P1 * 10000 + (IR or 0) * 1000 + (Flow or 0) * 10 + (OuterLeft or 0) + InnerDiameter + current_zone";
    kinds.push_back(data().AddCustomTrace(definition));
  }
  const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const int kind : kinds) {
    for (const int zone : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " zone " << zone);
      int count = 0;
      const bool exists = data().GetSampleCount(kind, 1, zone, count);
      TraceSeries series(data(), kind, 1, zone);
      ASSERT_EQ(series.Exists(), exists);
      ASSERT_EQ(series.Count(), count);
      ASSERT_GT(count, 500);
      for (int i = 0; i < count; ++i) {
        TracePoint walked{0, kUnset};
        TracePoint asked{0, kUnset};
        ASSERT_EQ(series.Next(walked), data().GetTraceValue(i, kind, 1, zone, asked)) << i;
        ASSERT_EQ(walked.time, asked.time) << i;
        ASSERT_TRUE(same(walked.value, asked.value)) << i << ": " << walked.value << " walked, " << asked.value;
      }
      TracePoint beyond;
      EXPECT_FALSE(series.Next(beyond));
    }
  }
}

// An experiment of cameras alone: a trace driven by the camera's records is
// stamped with their times, one driven by pressure samples has no points.
TEST_F(TraceValuesTest, ACameraDrivenCustomTraceOfAnExperimentWithoutPressureSamplesKeepsTheRecordsTimes) {
  auto definition = std::make_shared<Traces::CustomTraces>();
  definition->Name = "doubled";
  definition->ScriptType = 2;
  definition->Code = "return InnerDiameter * 2";
  const std::int32_t doubled = data().AddCustomTrace(definition);
  auto byPressure = std::make_shared<Traces::CustomTraces>(*definition);
  byPressure->Name = "by pressure";
  byPressure->ScriptType = 0;
  const std::int32_t pressureDriven = data().AddCustomTrace(byPressure);
  for (std::uint32_t i = 0; i < 5; ++i) AddZone(0, Walls(1000 + 100 * i, 0, 10.0f, 300.0f, 50.0f, 150.0f + i));
  ASSERT_EQ(Count(doubled), 5);
  for (int i = 0; i < 5; ++i) {
    const TracePoint p = Point(i, doubled, -1, -1);
    EXPECT_EQ(p.time, 1000u + 100u * static_cast<std::uint32_t>(i));
    EXPECT_EQ(p.value, 2.0f * (100.0f + static_cast<float>(i)));
  }
  EXPECT_EQ(Count(pressureDriven), 0);
}

// An experiment of cameras alone, whose trace's context was last given a
// live pressure and flow (the user's script shares it with the live trace):
// the record has no pressure, flow or microscope reading, so a script that
// reads one has no value at any record, rather than the live reading.
TEST_F(TraceValuesTest, ACustomTraceInputTheRecordHasNoneOfIsNoValueNotTheLastOneGiven) {
  const auto add = [&](const char* name, const char* code) {
    auto definition = std::make_shared<Traces::CustomTraces>();
    definition->Name = name;
    definition->ScriptType = 2;
    definition->Code = code;
    return data().AddCustomTrace(definition);
  };
  const std::int32_t withP1 = add("with P1", "return InnerDiameter + P1");
  const std::int32_t withFlow = add("with flow", "return InnerDiameter + Flow");
  const std::int32_t withIr = add("with IR", "return InnerDiameter + IR");
  PMK4xData3 live{};
  live.p1 = 77.0f;
  live.flow = 12.0f;
  live.flowValid = 1;
  for (const std::int32_t id : {withP1, withFlow, withIr}) {
    const auto trace = data().FindCustomTrace(id);
    ASSERT_NE(trace, nullptr);
    trace->SetInstrumentGlobals(live);
    trace->SetGlobalNumber("IR", 5.0);
  }
  for (std::uint32_t i = 0; i < 3; ++i) AddZone(0, Walls(1000 + 100 * i, 0, 10.0f, 300.0f, 50.0f, 150.0f));
  for (const std::int32_t id : {withP1, withFlow, withIr}) {
    ASSERT_EQ(Count(id), 3) << id;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(Point(i, id, -1, -1).value)) << id << " at " << i;
  }
}

// A custom trace is asked for a camera's zone as the vessel kinds are (0
// the first); its script sees the zones counted from 1, as the trace views
// give them, and each reads its own zone's walls. No zone is the first.
TEST_F(TraceValuesTest, ACustomTraceReadsTheWallsOfTheZoneItsScriptIsGiven) {
  auto definition = std::make_shared<Traces::CustomTraces>();
  definition->Name = "diameter";
  definition->ScriptType = 2;  // driven by the zone records
  definition->Code = "return OuterDiameter * 10 + current_zone";
  const std::int32_t diameter = data().AddCustomTrace(definition);
  ASSERT_GE(diameter, kFirstCustomTraceId);

  ZoneData one;  // one zone: 100 wide
  one.time = 100;
  one.zoneCount = 1;
  one.outerLeft[0] = 10.0f;
  one.outerRight[0] = 110.0f;
  AddZone(0, one);
  ZoneData two;  // two zones: 50 and 80 wide
  two.time = 200;
  two.zoneCount = 2;
  two.outerLeft = {10.0f, 20.0f, 0.0f, 0.0f};
  two.outerRight = {60.0f, 100.0f, 0.0f, 0.0f};
  AddZone(0, two);

  struct Case {
    int camera, zone;
    float first, second;  // NaN: the zone's walls were not found
  };
  const float none = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {-1, -1, 1001.0f, 501.0f},
      {0, 0, 1001.0f, 501.0f},
      {0, 1, none, 802.0f},
      {0, 3, none, none},
  };
  const auto expectValue = [](float value, float expected) {
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(value)) << value;
    else
      EXPECT_EQ(value, expected);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "camera " << c.camera << " zone " << c.zone);
    expectValue(Point(0, diameter, c.camera, c.zone).value, c.first);
    expectValue(Point(1, diameter, c.camera, c.zone).value, c.second);
  }
  int count = 0;
  EXPECT_FALSE(data().GetSampleCount(diameter, 0, kMaxZones, count)) << "no fifth zone";
}

}  // namespace
}  // namespace ORV::Test
