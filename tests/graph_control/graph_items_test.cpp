// Elements, annotations and cursors of the graph model: data bounds, current
// items and their puts, the annotation time index.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <random>

#include "graph_control/graph_model.h"

namespace ORV::Graph {
namespace {

// Counts each host callback so a test can tell which notifications an operation sent.
// TrackModeChanged keeps every value in call order instead of a count.
struct RecordingHost : GraphHost {
  int redraws = 0, plotRedraws = 0, repaints = 0;
  std::vector<std::int32_t> trackModes;
  void Redraw() override { ++redraws; }
  void RedrawPlotArea() override { ++plotRedraws; }
  void RepaintNow() override { ++repaints; }
  void TrackModeChanged(std::int32_t v) override { trackModes.push_back(v); }
};

TEST(GraphItems, NewGraphPlotsIntoElementZeroAndWidensBounds) {
  GraphModel g;
  ASSERT_EQ(g.GetElementCount(), 1);
  EXPECT_EQ(g.Elements()[0]->Name, "Element-0");
  // A fresh model reports its bounds as not valid, yet maxY still reads 1.0. The ClearGraph test
  // expects the same 0..1 span after a reset.
  EXPECT_FALSE(g.Bounds().valid);
  EXPECT_EQ(g.Bounds().maxY, 1.0);

  // Bounds are widened outward to whole numbers: X 1.5 gives 1..2 and Y -2.5 gives -3..-2.
  g.PlotXY(1.5, -2.5, 0);
  EXPECT_TRUE(g.Bounds().valid);
  EXPECT_EQ(g.Bounds().minX, 1);
  EXPECT_EQ(g.Bounds().maxX, 2);
  EXPECT_EQ(g.Bounds().minY, -3);
  EXPECT_EQ(g.Bounds().maxY, -2);
  g.PlotXY(0.2, -9.1, 0);
  EXPECT_EQ(g.Bounds().minX, 0);
  EXPECT_EQ(g.Bounds().maxX, 2);
  // Y -9.1 moves minY to -15 rather than -10, so the widening is not a plain floor. The test fixes
  // the exact value.
  EXPECT_EQ(g.Bounds().minY, -15);
  EXPECT_EQ(g.Bounds().maxY, -2);
  ASSERT_EQ(g.Elements()[0]->Count(), 2u);
  EXPECT_TRUE(g.Elements()[0]->HasData);
  // The element's own bounds always include 0.
  EXPECT_EQ(g.Elements()[0]->MaxY, 0);
  // The element's MinY keeps the exact -9.1, unlike the rounded graph bounds.
  EXPECT_EQ(g.Elements()[0]->MinY, -9.1);

  // An element id that names nothing still widens the data bounds.
  g.PlotXY(40.5, 100.2, 7);
  // Element 7 does not exist, so the point is stored nowhere. Its X 40.5 still lifts maxX to 41,
  // and Y 100.2 lifts maxY to 106.
  EXPECT_EQ(g.Bounds().maxX, 41);
  EXPECT_EQ(g.Bounds().maxY, 106);
  EXPECT_EQ(g.Elements()[0]->Count(), 2u);

  // A point that is not finite is kept as a gap but stretches nothing.
  g.PlotXY(50, std::nan(""), 0);
  g.PlotXY(std::numeric_limits<double>::infinity(), 1, 0);
  EXPECT_EQ(g.Bounds().maxX, 41);
  // Both the NaN-Y point and the infinite-X point were appended, giving four points, while maxX
  // stays at 41.
  EXPECT_EQ(g.Elements()[0]->Count(), 4u);
}

TEST(GraphItems, PlotYNumbersPointsAndUsesPlainBounds) {
  GraphModel g;
  g.PlotY(1.25, 0);
  g.PlotY(-0.5, 0);
  g.PlotY(2.75, 0);
  g.PlotY(7, 0);
  const auto& p = g.Elements()[0]->Points();
  ASSERT_EQ(p.size(), 4u);
  // PlotY uses the point's 0-based position as X, so the fourth point has X 3.
  EXPECT_EQ(p[3].X, 3);
  EXPECT_EQ(p[3].Y, 7);
  EXPECT_EQ(g.Bounds().minX, 0);
  EXPECT_EQ(g.Bounds().maxX, 3);
  // Unlike PlotXY, these bounds are exact: -0.5 and 7 are not rounded outward.
  EXPECT_EQ(g.Bounds().minY, -0.5);
  EXPECT_EQ(g.Bounds().maxY, 7);
  g.PlotY(1, 3);  // no such element: nothing at all
  // Unlike PlotXY with an unknown element, PlotY to a missing element leaves the bounds alone.
  EXPECT_EQ(g.Bounds().maxX, 3);
}

// Also after ClearGraph, whose new element refills the old one's memory:
// none of the old points or block extents may show through.
TEST(GraphItems, YExtentOverAnyIndexRange) {
  GraphModel g;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-100, 100);
  // Compares YExtent over random half-open index ranges [a, b) with a brute-force pass. It returns
  // true only when every point in the range is finite. For an empty range it returns true, and lo
  // and hi are not compared.
  const auto check = [&](std::size_t count) {
    const GraphElement& e = *g.Elements()[0];
    ASSERT_EQ(e.Count(), count);
    for (int round = 0; round < 500; ++round) {
      // The modulus is count + 1 so that b can reach count and a can equal b.
      std::size_t a = rng() % (count + 1), b = rng() % (count + 1);
      if (a > b) std::swap(a, b);
      // rlo and rhi start at plus and minus infinity so the first point in the range sets both.
      double lo = 0, hi = 0, rlo = std::numeric_limits<double>::infinity(), rhi = -rlo;
      bool finite = true;
      for (std::size_t i = a; i < b; ++i) {
        const double y = e.Points()[i].Y;
        finite = finite && std::isfinite(y);
        rlo = std::min(rlo, y);
        rhi = std::max(rhi, y);
      }
      ASSERT_EQ(e.YExtent(a, b, lo, hi), finite) << a << ".." << b;
      if (finite && a < b) {
        EXPECT_EQ(lo, rlo);
        EXPECT_EQ(hi, rhi);
      }
    }
  };
  // Long enough for runs of blocks, with a gap in one of them.
  for (int i = 0; i < 5000; ++i) g.PlotXY(i, i == 3700 ? std::nan("") : unit(rng), 0);
  // Overwriting a point keeps its block's and its run's extent right.
  g.SetElementYValue(300, 0, 1e6);
  g.SetElementYValue(2100, 0, -1e6);
  check(5000);

  g.ClearGraph();
  EXPECT_EQ(g.Elements()[0]->Count(), 0u);
  EXPECT_FALSE(g.Elements()[0]->HasData);
  // The refill draws from -1..1, so a stale value left from the first fill (up to ±100 or ±1e6)
  // would show up as a wrong extent.
  std::uniform_real_distribution<double> small(-1, 1);
  for (int i = 0; i < 650; ++i) g.PlotXY(i, small(rng), 0);
  check(650);
  EXPECT_EQ(g.Elements()[0]->Points()[649].X, 649);
}

TEST(GraphItems, ElementsAddDeleteAndCurrentItemPuts) {
  RecordingHost host;
  GraphModel g(&host);
  // Two adds give three elements named by index, and the newest one becomes current.
  g.AddElement();
  g.AddElement();
  EXPECT_EQ(g.Elements()[2]->Name, "Element-2");
  EXPECT_EQ(g.Props().Element, 2);

  // The width is clamped into 0..5, and the put still returns true: 9 becomes 5 and -3 becomes 0.
  EXPECT_TRUE(g.SetElementWidth(9));
  EXPECT_EQ(g.Props().ElementWidth, 5);
  EXPECT_EQ(g.Elements()[2]->Width, 5);
  EXPECT_TRUE(g.SetElementWidth(-3));
  EXPECT_EQ(g.Props().ElementWidth, 0);
  // A line-colour put must raise the ElementPens generation.
  const auto pens = g.CacheGeneration(CachedObject::ElementPens);
  EXPECT_TRUE(g.SetElementLineColor(0x0000FF));
  EXPECT_GT(g.CacheGeneration(CachedObject::ElementPens), pens);
  EXPECT_EQ(g.Elements()[2]->LineColor, 0x0000FFu);

  // Selecting an element loads its values; an index naming none changes nothing.
  g.SetElement(0);
  // Element 0 reads line colour 0, so the earlier colour put reached only element 2, the one that
  // was current then.
  EXPECT_EQ(g.Props().ElementLineColor, 0u);
  EXPECT_EQ(g.Props().ElementName, "Element-0");
  g.SetElement(9);
  EXPECT_EQ(g.Props().Element, 0);

  // Element 2 moves down to index 1, and the current index afterwards reads 1.
  g.DeleteElement(1);
  ASSERT_EQ(g.GetElementCount(), 2);
  EXPECT_EQ(g.Elements()[1]->Name, "Element-2");
  EXPECT_EQ(g.Props().Element, 1);

  // Deleting the only element leaves a fresh Element-0.
  GraphModel one;
  one.PlotXY(1, 1, 0);
  one.DeleteElement(0);
  ASSERT_EQ(one.GetElementCount(), 1);
  EXPECT_EQ(one.Elements()[0]->Name, "Element-0");
  EXPECT_EQ(one.Elements()[0]->Count(), 0u);
  EXPECT_FALSE(one.Bounds().valid);
  // An out-of-range id is ignored, and the single element stays.
  one.DeleteElement(3);
  EXPECT_EQ(one.GetElementCount(), 1);

  // Point values: get 0.0 for a missing point, put touches no bounds.
  g.PlotXY(3, 4, 0);
  EXPECT_EQ(g.ElementYValue(0, 0), 4);
  // The arguments are (point index, element id). Point 1 does not exist, and element 5 in the next
  // line does not exist either; both give 0.0.
  EXPECT_EQ(g.ElementYValue(1, 0), 0.0);
  EXPECT_EQ(g.ElementXValue(0, 5), 0.0);
  g.SetElementYValue(0, 0, 400);
  EXPECT_EQ(g.ElementYValue(0, 0), 400);
  // Overwriting Y with 400 leaves maxY at 4, the value from PlotXY.
  EXPECT_EQ(g.Bounds().maxY, 4);
}

TEST(GraphItems, ClearGraphKeepsCursorsAndResetsData) {
  GraphModel g;
  g.AddCursor();
  g.AddElement();
  g.PlotXY(5, 50, 0);
  g.AddAnnotation();
  g.SetAnnoLabelX(5);
  // Sets a selection so the test can check that ClearGraph zeroes it.
  g.SelectTrace(1, 2);
  g.ClearGraph();
  // ClearGraph keeps the cursor. It replaces the two elements with one fresh Element-0 and drops
  // the annotations along with their time index.
  EXPECT_EQ(g.GetCursorCount(), 1);
  EXPECT_EQ(g.GetElementCount(), 1);
  EXPECT_EQ(g.Elements()[0]->Name, "Element-0");
  EXPECT_EQ(g.GetAnnoCount(), 0);
  EXPECT_TRUE(g.AnnotationTimeIndex().empty());
  EXPECT_FALSE(g.Bounds().valid);
  EXPECT_EQ(g.Bounds().minY, 0);
  EXPECT_EQ(g.Bounds().maxY, 1.0);
  EXPECT_EQ(g.SelStart(), 0);
  EXPECT_EQ(g.SelStop(), 0);
}

// Three annotations at 1 s, 2 s and 3 s, each entered in the time index.
void AddThreeAnnotations(GraphModel& g) {
  for (int i = 0; i < 3; ++i) {
    g.AddAnnotation();
    // The label X is a time in seconds. It is put to the annotation just added, which is the
    // current one, and is keyed in milliseconds as 1000, 2000 and 3000.
    g.SetAnnoLabelX(i + 1.0);
  }
}

TEST(GraphItems, DeletingAnnotationsKeepsTheTimeIndexConsistent) {
  // Each case holds a removal and the expected index, which maps a millisecond key to a list
  // position. Positions after a removed entry must shift down by one.
  struct Case {
    const char* what;
    std::function<void(GraphModel&)> remove;
    std::map<std::int64_t, std::int32_t> index;
    std::vector<std::string> captions;
  };
  const std::vector<Case> cases = {
      {"by index",
       [](GraphModel& g) { g.DeleteAnnotation(1); },
       {{1000, 0}, {3000, 1}},
       {"Annotation-0", "Annotation-2"}},
      {"first", [](GraphModel& g) { g.DeleteAnnotation(0); }, {{2000, 0}, {3000, 1}}, {"Annotation-1", "Annotation-2"}},
      {"by name",
       [](GraphModel& g) { g.DeleteAnnotationByName("Annotation-1"); },
       {{1000, 0}, {3000, 1}},
       {"Annotation-0", "Annotation-2"}},
      {"out of range",
       [](GraphModel& g) { g.DeleteAnnotation(3); },
       {{1000, 0}, {2000, 1}, {3000, 2}},
       {"Annotation-0", "Annotation-1", "Annotation-2"}},
      {"unknown name",
       [](GraphModel& g) { g.DeleteAnnotationByName("annotation-1"); },
       {{1000, 0}, {2000, 1}, {3000, 2}},
       {"Annotation-0", "Annotation-1", "Annotation-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for every case keeps the cases independent.
    GraphModel g;
    AddThreeAnnotations(g);
    c.remove(g);
    EXPECT_EQ(g.AnnotationTimeIndex(), c.index);
    std::vector<std::string> captions;
    for (const auto& a : g.Annotations()) captions.push_back(a.Caption);
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(g.GetAnnoCount(), static_cast<int>(c.captions.size()));
    // In every case, including the ones that remove nothing, the current annotation afterwards is
    // the last one.
    EXPECT_EQ(g.GetCurrentAnnotationID(), g.GetAnnoCount() - 1);
  }

  // A pick at a deleted annotation's time finds nothing, never its successor.
  GraphModel g;
  AddThreeAnnotations(g);
  g.DeleteAnnotation(1);
  EXPECT_EQ(g.AnnotationAtTime(1990, 2010), -1);
  // The annotation at 3000 ms now sits at position 1 after the shift.
  EXPECT_EQ(g.AnnotationAtTime(2990, 3010), 1);
}

TEST(GraphItems, DeleteByNameRemovesOnlyTheLaterOfTwoEqualCaptions) {
  GraphModel g;
  AddThreeAnnotations(g);
  // Annotations 0 and 2 share the caption "Mark". The delete removes position 2, and 3000 ms
  // leaves the index with it.
  g.SetAnnotation(0);
  g.SetAnnoLabelCaption("Mark");
  g.SetAnnotation(2);
  g.SetAnnoLabelCaption("Mark");
  g.DeleteAnnotationByName("Mark");
  ASSERT_EQ(g.GetAnnoCount(), 2);
  EXPECT_EQ(g.Annotations()[0].Caption, "Mark");
  EXPECT_EQ(g.Annotations()[1].Caption, "Annotation-1");
  EXPECT_EQ(g.AnnotationAtTime(3000, 3000), -1);
}

TEST(GraphItems, AnnotationPickTakesTheSmallestKeyInTheWindow) {
  GraphModel g;
  AddThreeAnnotations(g);
  g.SetAnnotation(2);
  // Moving annotation 2 to 12.345 s re-keys it at 12345 ms. The window 12340..12350 contains that
  // key.
  g.SetAnnoLabelX(12.345);
  EXPECT_EQ(g.AnnotationAtTime(12340, 12350), 2);
  // The window 500..2500 holds both 1000 and 2000, and the smaller key, position 0, wins.
  EXPECT_EQ(g.AnnotationAtTime(500, 2500), 0);
  // Nothing falls in the window, because the 3000 key was moved to 12345.
  EXPECT_EQ(g.AnnotationAtTime(2001, 2999), -1);
  // The whole 64-bit span is one look-up, not one per millisecond.
  EXPECT_EQ(g.AnnotationAtTime(std::numeric_limits<std::int64_t>::min() + 1, std::numeric_limits<std::int64_t>::max()),
            0);
  // -1.0009 s is -1000.9 ms, which gives -1000, so the conversion truncates toward zero.
  EXPECT_EQ(MillisecondsOf(-1.0009), -1000);
  // Values too large saturate at the int64 maximum, and NaN gives 0.
  EXPECT_EQ(MillisecondsOf(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(MillisecondsOf(std::nan("")), 0);

  // Puts with no current annotation change nothing.
  GraphModel empty;
  // No annotation exists, so the put reaches no time index.
  empty.SetAnnoLabelX(4);
  EXPECT_TRUE(empty.AnnotationTimeIndex().empty());
}

TEST(GraphItems, CursorPutsWithoutACurrentCursorOnlyStoreTheValue) {
  RecordingHost host;
  GraphModel g(&host);
  g.SetCursorColor(0x00FF00);
  // Without a cursor, mode 2 returns true; in the next test, with a cursor and no points, it
  // fails.
  EXPECT_TRUE(g.SetCursorMode(2));
  g.SetCursorX(3);
  EXPECT_EQ(g.Props().CursorColor, 0x00FF00u);
  EXPECT_EQ(g.Props().CursorMode, 2);
  EXPECT_EQ(g.GetCursorCount(), 0);

  g.AddCursor();
  g.AddCursor();
  // The style goes to cursor 1, the current one after the second add.
  g.SetCursorStyle(1);
  EXPECT_EQ(g.Cursors()[1].Style, 1);
  // Deleting cursor 0 makes index 0 current. Deleting the last cursor leaves -1.
  g.DeleteCursor(0);
  EXPECT_EQ(g.Props().Cursor, 0);
  g.DeleteCursor(0);
  EXPECT_EQ(g.Props().Cursor, -1);
  // With the current index at -1, these puts must not create or touch any cursor.
  g.SetCursorColor(0x0000FF);
  g.SetCursorMode(1);
  g.SetCursorVisible(false);
  EXPECT_EQ(g.GetCursorCount(), 0);
}

TEST(GraphItems, CursorModeTwoSnapsToTheNearestPointOfTheCurrentElement) {
  GraphModel g;
  g.AddCursor();
  g.SetCursorX(2.2);
  g.SetCursorY(0);
  // Mode 2 with no points fails and leaves the cursor.
  EXPECT_FALSE(g.SetCursorMode(2));
  EXPECT_EQ(g.Cursors()[0].Mode, 0);
  // The points are (i, i * 0.1), so X 2.2 is nearest to (2, 0.2).
  for (int i = 0; i < 5; ++i) g.PlotXY(i, i * 0.1, 0);
  EXPECT_TRUE(g.SetCursorMode(2));
  EXPECT_EQ(g.Cursors()[0].X, 2);
  EXPECT_EQ(g.Props().CursorX, 2);
  // Y comes from the snapped point, replacing the 0 put before.
  EXPECT_DOUBLE_EQ(g.Props().CursorY, 0.2);
  EXPECT_EQ(g.Cursors()[0].Mode, 2);
}

}  // namespace
}  // namespace ORV::Graph
