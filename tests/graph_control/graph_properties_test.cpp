// The persisted properties: every key with its kind and default, round trips
// through a bag, and loading without change actions.
#include <gtest/gtest.h>

#include "graph_control/graph_model.h"

namespace ORV::Graph {
namespace {

// The persisted keys in their order, with their defaults.
const std::vector<std::pair<std::string, PropertyValue>>& DefaultTable() {
  // The order is the save order after "_Version". Each value's variant kind matters too: an int16
  // and an int32 with equal numbers compare unequal.
  static const std::vector<std::pair<std::string, PropertyValue>> table = {
      {"ShowGrid", false},
      {"TrackMode", std::int32_t{71}},
      {"FrameStyle", std::int16_t{2}},
      {"PlotAreaColor", ColorRef{0}},
      {"ControlFrameColor", ColorRef{0xFFFFFF}},
      {"AxisColor", ColorRef{0}},
      {"LabelColor", ColorRef{0}},
      {"GridColor", ColorRef{0x808080}},
      {"Cursor", std::int16_t{0}},
      {"CursorStyle", std::int16_t{0}},
      {"CursorMode", std::int16_t{0}},
      {"CursorX", 0.0},
      {"CursorY", 0.0},
      {"CursorColor", ColorRef{0xFFFFFF}},
      {"FormatAxisLeft", std::string("%.*f")},  // the decimals each axis' step needs
      {"FormatAxisBottom", std::string("%.*f")},
      {"XTime", true},
      {"YTime", false},
      {"Element", std::int16_t{0}},
      {"ElementCount", std::int16_t{1}},  // the mirror of the one element a graph always has
      {"ElementShow", true},
      {"ElementSolidPoint", true},
      {"ElementLineColor", ColorRef{0xFFFFFF}},
      {"ElementPointColor", ColorRef{0xFFFFFF}},
      {"ElementWidth", std::int32_t{0}},
      {"ElementLinetype", std::int32_t{0}},
      {"ElementPointSymbol", std::int32_t{0}},
      {"ElementName", std::string()},
      {"Annotation", std::int16_t{0}},
      {"AnnoCount", std::int16_t{0}},
      {"AnnoLabelCaption", std::string()},
      {"AnnoLabelColor", ColorRef{0xFFFFFF}},
      {"AnnoLabelX", 0.0},
      {"AnnoLabelY", 0.0},
      {"AnnoLabelHorizontal", true},
      {"AnnoVisible", true},
      {"UseAutoRange", true},
      {"TickFont", FontDesc{"Arial", 8, 400}},
      {"TitleFont", FontDesc{"Times New Roman", 12, 700}},
      {"LabelFont", FontDesc{"Arial", 10, 400}},
      {"IdentFont", FontDesc{"Arial", 8, 100}},
      {"NoSaveFont", FontDesc{"Times New Roman", 22, 700}},
  };
  return table;
}

TEST(GraphProperties, ANewGraphSavesEveryKeyWithItsDefaultInOrder) {
  GraphModel g;
  PropertyBag bag;
  g.SaveProperties(bag);
  const auto& entries = bag.Entries();
  // The extra entry is "_Version", saved first.
  ASSERT_EQ(entries.size(), DefaultTable().size() + 1);
  EXPECT_EQ(entries[0].first, "_Version");
  EXPECT_EQ(entries[0].second, PropertyValue(std::int32_t{0x10000}));
  for (std::size_t i = 0; i < DefaultTable().size(); ++i) {
    SCOPED_TRACE(DefaultTable()[i].first);
    EXPECT_EQ(entries[i + 1].first, DefaultTable()[i].first);
    EXPECT_EQ(entries[i + 1].second, DefaultTable()[i].second);
  }
  // Saving alone does not mark the graph as modified.
  EXPECT_FALSE(g.IsModified());
}

TEST(GraphProperties, EveryKeyRoundTripsAndMissingKeysLoadTheirDefaults) {
  // A bag with every key changed from its default.
  PropertyBag changed;
  for (const auto& [key, def] : DefaultTable()) {
    // Builds a value differing from each default while keeping its variant kind. Bools are
    // negated, strings get "x", fonts get "x" on the face plus italic, and numbers get 3 added and
    // are cast back to their own type, so an int16 stays int16.
    PropertyValue v = std::visit(
        [](auto x) -> PropertyValue {
          using T = decltype(x);
          if constexpr (std::is_same_v<T, bool>)
            return !x;
          else if constexpr (std::is_same_v<T, std::string>)
            return x + "x";
          else if constexpr (std::is_same_v<T, FontDesc>) {
            x.face += "x";
            x.italic = true;
            return x;
          } else
            return static_cast<T>(x + 3);
        },
        def);
    changed.Set(key, v);
  }
  GraphModel g;
  g.LoadProperties(changed);
  PropertyBag saved;
  g.SaveProperties(saved);
  for (const auto& [key, v] : changed.Entries()) {
    SCOPED_TRACE(key);
    // The counters mirror the lists, which are not persisted.
    if (key == "ElementCount" || key == "AnnoCount") continue;
    ASSERT_NE(saved.Find(key), nullptr);
    // Each value saved must equal the one loaded, kind included.
    EXPECT_EQ(*saved.Find(key), v);
  }
  EXPECT_EQ(g.Props().ElementLineType, 3);  // "ElementLinetype" with a lower-case t
  // 71 + 3 = 74 shows that TrackMode was loaded as an int32.
  EXPECT_EQ(g.Props().TrackMode, 74);

  // An empty bag (or a value of the wrong kind) gives the defaults again.
  PropertyBag wrongKind;
  wrongKind.Set("TrackMode", std::string("71"));
  // This bag lacks every key but one, and that one has the wrong kind. After the load, every key
  // saves its default again, so nothing from the earlier load survives.
  g.LoadProperties(wrongKind);
  PropertyBag again;
  g.SaveProperties(again);
  for (std::size_t i = 0; i < DefaultTable().size(); ++i) {
    SCOPED_TRACE(DefaultTable()[i].first);
    // Only the values are compared here; the key order is checked by the first test.
    EXPECT_EQ(again.Entries()[i + 1].second, DefaultTable()[i].second);
  }
}

TEST(GraphProperties, LoadingRunsNoChangeActions) {
  struct Host : GraphHost {
    int calls = 0;
    void Redraw() override { ++calls; }
    void TrackModeChanged(std::int32_t) override { ++calls; }
  } host;
  GraphModel g(&host);
  PropertyBag bag;
  bag.Set("ElementLineColor", ColorRef{0x123456});
  bag.Set("TrackMode", std::int32_t{73});
  g.LoadProperties(bag);
  // Loading sets the property, but the current element's colour stays 0 and the host hears
  // nothing.
  EXPECT_EQ(g.Props().ElementLineColor, 0x123456u);
  EXPECT_EQ(g.Elements()[0]->LineColor, 0u);
  EXPECT_EQ(g.Props().TrackMode, 73);
  EXPECT_EQ(host.calls, 0);
  // Loading does not fill the saved range.
  EXPECT_EQ(g.Saved().xMax, 0.0);

  // A put is what reaches the item.
  g.SetElementLineColor(0x123456);
  EXPECT_EQ(g.Elements()[0]->LineColor, 0x123456u);
  // A put, unlike a load, marks the graph as modified.
  EXPECT_TRUE(g.IsModified());
}

TEST(GraphProperties, PutsRunTheirChangeActions) {
  struct Host : GraphHost {
    int redraws = 0;
    std::vector<std::int32_t> modes;
    void Redraw() override { ++redraws; }
    void TrackModeChanged(std::int32_t v) override { modes.push_back(v); }
  } host;
  GraphModel g(&host);
  // With fit off, the requested range is stored unchanged in Saved.
  g.SetRange(2, 8, -3, 1, false);
  g.SetTrackMode(73);
  EXPECT_EQ(host.modes, std::vector<std::int32_t>{73});
  EXPECT_EQ(g.Saved().xMin, 2);
  EXPECT_EQ(g.Saved().xMax, 8);
  EXPECT_EQ(g.Saved().yMin, -3);
  EXPECT_EQ(g.Saved().yMax, 1);

  // UseAutoRange and DrawNoSaveData redraw nothing; colours drop their pen.
  host.redraws = 0;
  g.SetUseAutoRange(false);
  g.SetDrawNoSaveData(false);
  EXPECT_EQ(host.redraws, 0);
  const auto grid = g.CacheGeneration(CachedObject::GridPen);
  // A grid colour put redraws once and raises the GridPen generation, so the pen is rebuilt.
  g.SetGridColor(0xFF);
  EXPECT_EQ(host.redraws, 1);
  EXPECT_GT(g.CacheGeneration(CachedObject::GridPen), grid);
  const auto fonts = g.CacheGeneration(CachedObject::Fonts);
  g.SetIdentFont({"Arial", 9, 400});
  EXPECT_GT(g.CacheGeneration(CachedObject::Fonts), fonts);

  g.SetGridXElements(0);
  g.SetGridYElements(-4);
  // 0 and -4 both give 5 divisions, while 8 is taken as given.
  EXPECT_EQ(g.XDivisions(), 5);
  EXPECT_EQ(g.YDivisions(), 5);
  g.SetGridXElements(8);
  EXPECT_EQ(g.XDivisions(), 8);
}

}  // namespace
}  // namespace ORV::Graph
