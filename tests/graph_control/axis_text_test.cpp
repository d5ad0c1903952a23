// The axis label texts: time texts, the two X forms, user number formats
// and their validation, the decimals an axis' step needs, dates, and "."
// under a locale with a decimal comma.
#include "graph_control/axis_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace ORV::Graph {
namespace {

TEST(AxisText, LabelTable) {
  struct Case {
    double v, division;
    bool xTime;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 0.4, true, "", "0.0"},
      {0.4, 0.4, true, "", "0.4"},
      {1.2000000000000002, 0.4, true, "", "1.2"},
      {2.0, 0.4, true, "", "2.0"},
      {0.0, 10, true, "", "0"},
      {50.0, 10, true, "", "50"},
      {59.0, 1, true, "", "59"},
      // A tick between whole seconds reads its own time, to the hundredth.
      {59.9, 1, true, "", "59.9"},
      {0.5, 2, true, "", "0.5"},
      {2.25, 1, true, "", "2.25"},
      {0.25, 0.25, true, "", "0.25"},
      // Every label of an axis has the decimals its step needs.
      {0.5, 0.25, true, "", "0.50"},
      {1.0, 0.25, true, "", "1.00"},
      {0.004, 0.004, true, "", "0.004"},
      {0.008, 0.004, true, "", "0.008"},
      {0.012, 0.004, true, "", "0.012"},
      {-1e-17, 0.5, true, "", "0.0"},
      {60.004, 0.004, true, "", "01:00.004"},
      {3600.008, 0.004, true, "", "1:00:00.008"},
      {3600.5, 1, true, "", "1:00:00.50"},
      {-12.7, 5, true, "", "-12.7"},
      // A live axis's tick between the step's points: its own time to the
      // hundredth.
      {12.347, 1, true, "", "12.35"},
      {12.3, 2, true, "", "12.3"},
      {59.126, 10, true, "", "59.13"},
      {10.000000000000002, 2, true, "", "10"},
      // A minute a hair short of its value is a minute.
      {59.99999999999999, 10, true, "", "01:00.00"},
      {64.1, 2, true, "", "01:04.10"},
      {3900.3999999999996, 60, true, "", "1:05:00.40"},
      {75.25, 10, true, "", "01:15.25"},
      {3725.5, 600, true, "", "1:02:05.50"},
      {60.0, 10, true, "", "01:00.00"},
      {360000.0, 3600, true, "", "100:00:00.00"},
      {1e300, 1e299, true, "", "25620477880152:09:18.07"},  // held to the 64-bit range of hundredths
      {2.5, 1, false, "%g", "2.5"},
      {2.5, 1, false, "%.3f s", "2.500 s"},
      {2.5, 1, false, "%-8.1e|", "2.5e+00 |"},
      {2.5, 1, false, "100%% at %5.1lf", "100% at   2.5"},
      // A precision of "*": the decimals of the step.
      {2.5, 1, false, "%.*f", "2.5"},
      {2.0, 1, false, "%.*f", "2"},
      {2.0, 0.5, false, "%.*f s", "2.0 s"},
      {-2.7755575615628914e-17, 0.2, false, "%.*f", "0.0"},
      // Formats that are not a single number conversion print with %g.
      {2.5, 1, false, "%d", "2.5"},
      {2.5, 1, false, "%s", "2.5"},
      {2.5, 1, false, "%f %f", "2.5"},
      {2.5, 1, false, "%n", "2.5"},
      {2.5, 1, false, "%*f", "2.5"},
      {2.5, 1, false, "%500f", "2.5"},
      {2.5, 1, false, "no conversion", "2.5"},
      {2.5, 1, false, "%", "2.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XLabelText(c.v, c.division, c.xTime, c.format), c.text) << c.v << " " << c.format;
  }
  EXPECT_EQ(TimeText(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(TimeText(59.0), "59.00");
}

// The one rule of the axes' numbers: the decimals that tell neighbouring
// ticks apart, one more where the step does not read whole in them, and the
// tick's own where it reads whole in up to two more.
TEST(AxisText, LabelDecimalsAreThoseTheStepNeedsAndNoMore) {
  const struct {
    double v, step;
    int decimals;
  } cases[] = {
      {168.55, 0.08, 2},
      {168.63000000000002, 0.08, 2},
      {0.0, 0.1, 1},
      {0.30000000000000004, 0.09999999999999999, 1},
      {0.0, 0.2, 1},
      {0.0, 0.25, 2},
      {0.0, 1, 0},
      {10.0, 2, 0},
      {1234560.0, 2, 0},
      {0.0, 20.0 / 3, 1},
      {0.5, 1, 1},
      {0.25, 1, 2},
      {0.125, 1, 0},  // not whole in two more: the step's
      {168.7537, 0.08, 2 + 2},
      {168.75371, 0.08, 2},
      {0.0, 0.004, 3},
      {0.0, 0.0, 0},
      {0.0, -1.0, 0},
      {1.0, std::numeric_limits<double>::infinity(), 0},
      {0.0, 1e-30, kMaxLabelDecimals},
  };
  for (const auto& c : cases) EXPECT_EQ(LabelDecimals(c.v, c.step), c.decimals) << c.v << " by " << c.step;

  // A flat trace's axis (168.75 +- 0.2 in five steps) and a tall one's:
  // each label its own, all with the same decimals.
  const struct {
    double lo, hi;
    std::vector<std::string> labels;
  } axes[] = {
      {168.55, 168.95, {"168.55", "168.63", "168.71", "168.79", "168.87", "168.95"}},
      {1234560, 1234570, {"1234560", "1234562", "1234564", "1234566", "1234568", "1234570"}},
      {-0.2, 0.2, {"-0.20", "-0.12", "-0.04", "0.04", "0.12", "0.20"}},
      {-1, 1, {"-1.0", "-0.6", "-0.2", "0.2", "0.6", "1.0"}},
  };
  for (const auto& axis : axes) {
    const double step = (axis.hi - axis.lo) / 5;
    std::vector<std::string> labels;
    for (int i = 0; i <= 5; ++i) labels.push_back(YLabelText(axis.lo + step * i, step, false, "%.*f"));
    EXPECT_EQ(labels, axis.labels);
  }
}

TEST(AxisText, DatesAndInvalidDates) {
  EXPECT_EQ(YLabelText(0.0, 1, true, "%Y-%m-%d %H:%M:%S"), "1899-12-30 00:00:00");
  EXPECT_EQ(YLabelText(45000.75, 1, true, "%d.%m.%Y %H:%M %a"), "15.03.2023 18:00 Wed");
  EXPECT_EQ(YLabelText(-1.25, 1, true, "%Y-%m-%d %H:%M"), "1899-12-29 06:00");
  EXPECT_EQ(YLabelText(2958465.5, 1, true, "%Y-%m-%d"), "9999-12-31");
  EXPECT_EQ(YLabelText(2958466.0, 1, true, "%Y"), "Invalid DateTime");
  EXPECT_EQ(YLabelText(-700000.0, 1, true, "%Y"), "Invalid DateTime");
  EXPECT_EQ(YLabelText(std::numeric_limits<double>::infinity(), 1, true, "%Y"), "Invalid DateTime");
  EXPECT_EQ(YLabelText(12.5, 1, false, "%.2f"), "12.50");
}

TEST(AxisText, DecimalPointIgnoresTheLocale) {
  ORV::Test::CommaLocale comma;
  ASSERT_TRUE(comma.active());
  EXPECT_EQ(XLabelText(0.4, 0.4, true, ""), "0.4");
  EXPECT_EQ(XLabelText(3725.5, 600, true, ""), "1:02:05.50");
  EXPECT_EQ(XLabelText(2.5, 1, false, "%.2f"), "2.50");
  EXPECT_EQ(YLabelText(1234.5, 1, false, "%g"), "1234.5");
  EXPECT_EQ(YLabelText(168.55, 0.08, false, "%.*f"), "168.55");
}

}  // namespace
}  // namespace ORV::Graph
