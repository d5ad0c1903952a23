// The chart part: chart space, plot area with the main and the secondary
// diagram and their axes, legend and fills.
#include "xlsx/chart.h"

#include <array>
#include <cmath>
#include <string_view>

#include "xlsx/namespaces.h"
#include "xlsx/worksheet.h"
#include "xlsx/xml_writer.h"

namespace Xlsx {

namespace {

// Preset names of pattern fills, indexed by ShapeFill::pattern; code 0 gives "pct5" and code 47
// gives "solidDmnd".
constexpr std::array<std::string_view, 48> kPatternNames = {
    "pct5",       "pct10",      "pct20",    "pct25",    "pct30",      "pct40",      "pct50",    "pct60",
    "pct70",      "pct75",      "pct80",    "pct90",    "ltDnDiag",   "dkDnDiag",   "wdDnDiag", "ltUpDiag",
    "dkUpDiag",   "wdUpDiag",   "ltVert",   "narVert",  "dkVert",     "ltHorz",     "narHorz",  "dkHorz",
    "dashDnDiag", "dashUpDiag", "dashHorz", "dashVert", "smConfetti", "lgConfetti", "zigZag",   "wave",
    "diagBrick",  "horzBrick",  "weave",    "plaid",    "divot",      "dotGrid",    "dotDmnd",  "shingle",
    "trellis",    "sphere",     "smGrid",   "lgGrid",   "smCheck",    "lgCheck",    "openDmnd", "solidDmnd"};

// A name from a table by code, or `fallback` for a code beyond it.
template <std::size_t N>
std::string_view Pick(const std::array<std::string_view, N>& names, std::uint32_t code, std::string_view fallback) {
  // A code equal to or greater than N gives the fallback, so an out-of-range code never indexes
  // past the table.
  return code < N ? names[code] : fallback;
}

// Colours marked RRGGBB are used only when they have exactly six characters.
bool ValidColour(const std::string& colour) { return colour.size() == 6; }

// A line width in points as EMU (12700 to the point), rounded down.
std::int64_t Emu(double points) { return static_cast<std::int64_t>(std::floor(points * 12700.0)); }

// Writes an empty element whose only attribute is val; the three overloads differ only in the type
// of the value they pass to the writer.
void Val(XmlWriter& w, std::string_view element, std::string_view value) {
  w.BeginLeaf(element);
  w.Attr("val", value);
  w.EndLeaf();
}

void Val(XmlWriter& w, std::string_view element, std::uint64_t value) {
  w.BeginLeaf(element);
  w.Attr("val", value);
  w.EndLeaf();
}

void Val(XmlWriter& w, std::string_view element, double value) {
  w.BeginLeaf(element);
  w.Attr("val", value);
  w.EndLeaf();
}

// Writes the colour unchecked; callers that need the six-character rule check it themselves.
void SolidFill(XmlWriter& w, const std::string& colour) {
  w.Tag("a:solidFill");
  Val(w, "a:srgbClr", colour);
  w.End();
}

// 'Title'!$A1:$A10, with every apostrophe of the title doubled as a quoted
// sheet name needs it ('Rat''s artery'!$A1:$A10).
std::string RangeReference(const CSheet* sheet, const CellRange& range) {
  // A null sheet leaves the quoted name empty, giving ''!$A1:$A10.
  std::string reference = "'";
  if (sheet) {
    for (const char c : sheet->GetTitle().utf8) {
      reference += c;
      if (c == '\'') reference += '\'';
    }
  }
  reference +=
      "'!$" + CellReference(range.firstRow, range.firstColumn) + ":$" + CellReference(range.lastRow, range.lastColumn);
  return reference;
}

// Wraps the range formula as element/c:numRef/c:f; no cached values are written, so readers take
// the numbers from the cells.
void NumberReference(XmlWriter& w, std::string_view element, const CSheet* sheet, const CellRange& range) {
  w.Tag(element);
  w.Tag("c:numRef");
  w.TagOnlyContent("c:f", RangeReference(sheet, range));
  w.End();
  w.End();
}

// Fill kinds: 1 solid, 2 gradient, 3 pattern. Any other kind writes no c:spPr at all.
void ShapeProperties(XmlWriter& w, const ShapeFill& fill) {
  switch (fill.kind) {
    case 1:
      // A solid fill with a malformed colour writes nothing, so the reader's default fill is used
      // instead.
      if (!ValidColour(fill.colour)) return;
      w.Tag("c:spPr");
      SolidFill(w, fill.colour);
      w.End();
      return;
    case 2: {
      w.Tag("c:spPr");
      OpenTag(w, "a:gradFill", {{"flip", "none"}, {"rotWithShape", "1"}});
      w.Tag("a:gsLst");
      for (const auto& [position, colour] : fill.gradientStops) {
        w.Tag("a:gs");
        // Stop positions are scaled by 1000, so a stop at 50 becomes pos 50000.
        w.Attr("pos", std::int32_t{position * 1000});
        Val(w, "a:srgbClr", colour);
        w.End();
      }
      w.End();  // a:gsLst
      // A linear gradient (path 0) writes its angle only when it is non-zero; angle 90 becomes ang
      // 5400000 at 60000 units per degree.
      if (fill.gradientPath == 0) {
        if (fill.angle != 0.0) {
          w.BeginLeaf("a:lin");
          w.Attr("ang", std::to_string(static_cast<std::int64_t>(fill.angle * 60000.0)));
          w.Attr("scaled", std::uint32_t{fill.scaled ? 1u : 0u});
          w.EndLeaf();
        }
      } else {
        static constexpr std::array<std::string_view, 4> kPaths = {"", "circle", "rect", "shape"};
        // Path 3 always uses focus 2, so a "shape" gradient always starts from the centre whatever
        // focus is stored.
        const std::uint32_t focus = fill.gradientPath == 3 ? 2 : fill.focus;
        w.Tag("a:path");
        // Paths 1 and 2 give "circle" and "rect"; 3 and any code beyond the table give "shape".
        w.Attr("path", Pick(kPaths, fill.gradientPath, "shape"));
        // Where the gradient starts (the fill-to rectangle) and how it tiles.
        switch (focus) {
          // Focus 0, 1, 3 and 4 start the gradient at one corner with the tile rectangle mirrored,
          // and 2 starts it at the centre; any other focus writes neither element.
          case 0:
            WriteLeaf(w, "a:fillToRect", {{"l", "100000"}, {"t", "100000"}});
            WriteLeaf(w, "a:tileRect", {{"r", "-100000"}, {"b", "-100000"}});
            break;
          case 1:
            WriteLeaf(w, "a:fillToRect", {{"t", "100000"}, {"r", "100000"}});
            WriteLeaf(w, "a:tileRect", {{"l", "-100000"}, {"b", "-100000"}});
            break;
          case 2:
            WriteLeaf(w, "a:fillToRect", {{"l", "50000"}, {"t", "50000"}, {"r", "50000"}, {"b", "50000"}});
            WriteLeaf(w, "a:tileRect");
            break;
          case 3:
            WriteLeaf(w, "a:fillToRect", {{"l", "100000"}, {"b", "100000"}});
            WriteLeaf(w, "a:tileRect", {{"t", "-100000"}, {"r", "-100000"}});
            break;
          case 4:
            WriteLeaf(w, "a:fillToRect", {{"r", "100000"}, {"b", "100000"}});
            WriteLeaf(w, "a:tileRect", {{"l", "-100000"}, {"t", "-100000"}});
            break;
          default:
            break;
        }
        w.End();  // a:path
      }
      w.End();  // a:gradFill
      w.End();  // c:spPr
      return;
    }
    case 3:
      w.Tag("c:spPr");
      w.Tag("a:pattFill");
      // Pattern codes past the table give an empty preset name.
      w.Attr("prst", Pick(kPatternNames, fill.pattern, ""));
      w.Tag("a:fgClr");
      Val(w, "a:srgbClr", fill.foreground);
      w.End();
      w.Tag("a:bgClr");
      Val(w, "a:srgbClr", fill.background);
      w.End();
      w.End();  // a:pattFill
      w.End();  // c:spPr
      return;
    default:
      return;
  }
}

void Title(XmlWriter& w, const XlsxTextRecord& text, std::uint32_t fontSize, bool rotated) {
  // Font sizes are written in hundredths of a point: 12 becomes sz 1200.
  const std::uint64_t size = std::uint64_t{fontSize} * 100;
  w.Tag("c:title");
  w.Tag("c:tx");
  w.Tag("c:rich");
  // Rotated titles are turned by -5400000, a quarter turn the other way, for the vertical axis.
  if (rotated)
    WriteLeaf(w, "a:bodyPr", {{"rot", "-5400000"}, {"vert", "horz"}});
  else
    WriteLeaf(w, "a:bodyPr");
  WriteLeaf(w, "a:lstStyle");
  w.Tag("a:p");
  w.Tag("a:pPr");
  w.BeginLeaf("a:defRPr");
  w.AttrRaw("lang", "en-US");
  w.Attr("sz", size);
  w.EndLeaf();
  w.End();  // a:pPr
  w.Tag("a:r");
  w.BeginLeaf("a:rPr");
  w.AttrRaw("lang", "en-US");
  w.Attr("sz", size);
  w.EndLeaf();
  w.TagOnlyContent("a:t", text.utf8);
  w.End();  // a:r
  WriteLeaf(w, "a:endParaRPr", {{"lang", "en-US"}});
  w.End();  // a:p
  w.End();  // c:rich
  w.End();  // c:tx
  WriteLeaf(w, "c:layout");
  Val(w, "c:overlay", "0");
  w.End();  // c:title
}

void Legend(XmlWriter& w, std::uint32_t code) {
  // Codes 1 to 8 place the legend: 1 to 4 overlap the plot and 5 to 8 do not. Code 6 gives (6 - 1)
  // % 4 = 1, position "r", without overlay. Code 0 or above 8 writes no legend.
  if (code == 0 || code > 8) return;
  static constexpr std::array<std::string_view, 4> kLetters = {"l", "r", "t", "b"};
  w.Tag("c:legend");
  Val(w, "c:legendPos", kLetters[(code - 1) % 4]);
  WriteLeaf(w, "c:layout");
  Val(w, "c:overlay", code <= 4 ? "1" : "0");
  w.End();
}

void DataTable(XmlWriter& w, std::uint32_t mode) {
  // Mode 0 writes no data table; mode 2 also shows the legend keys beside its rows.
  if (mode == 0) return;
  w.Tag("c:dTable");
  Val(w, "c:showHorzBorder", "1");
  Val(w, "c:showVertBorder", "1");
  Val(w, "c:showOutline", "1");
  if (mode == 2) Val(w, "c:showKeys", "1");
  w.End();
}

void DataLabels(XmlWriter& w, const DataLabelFlags& flags, bool leaderLines) {
  static constexpr std::array<std::string_view, 7> kNames = {"c:showLegendKey",  "c:showVal",     "c:showCatName",
                                                             "c:showSerName",    "c:showPercent", "c:showBubbleSize",
                                                             "c:showLeaderLines"};
  w.Tag("c:dLbls");
  // flags are read by index in kNames order; without leader lines only the first six are written.
  for (std::size_t i = 0; i < (leaderLines ? 7u : 6u); ++i) Val(w, kNames[i], flags[i] ? "1" : "0");
  w.End();
}

// Symbol and size are always written, but shape properties only when at least one colour has six
// characters; the outline width goes out in EMU.
void Marker(XmlWriter& w, const ChartSeries& series, std::string_view symbol) {
  w.Tag("c:marker");
  Val(w, "c:symbol", symbol);
  Val(w, "c:size", std::uint64_t{series.markerSize});
  const bool fill = ValidColour(series.markerFillColour);
  const bool line = ValidColour(series.markerLineColour);
  if (fill || line) {
    w.Tag("c:spPr");
    if (fill) SolidFill(w, series.markerFillColour);
    if (line) {
      w.Tag("a:ln");
      w.Attr("w", std::to_string(Emu(series.markerLineWidth)));
      SolidFill(w, series.markerLineColour);
      w.End();
    }
    w.End();
  }
  w.End();  // c:marker
}

std::string_view MarkerSymbol(std::uint32_t code) {
  static constexpr std::array<std::string_view, 5> kSymbols = {"none", "diamond", "circle", "square", "triangle"};
  return Pick(kSymbols, code, "none");
}

// The series title as a value of its own. The title is no cell's text, so
// it is not written as a text reference: one without the formula of its cell
// is not valid, and readers then name the series after its column.
void SeriesTitle(XmlWriter& w, const XlsxTextRecord& title) {
  // An empty title writes no c:tx, leaving readers to name the series themselves.
  if (title.IsEmpty()) return;
  w.Tag("c:tx");
  w.TagOnlyContent("c:v", title.utf8);
  w.End();  // c:tx
}

void SeriesLine(XmlWriter& w, const ChartSeries& series) {
  static constexpr std::array<std::string_view, 4> kDashes = {"solid", "sysDot", "sysDash", "dash"};
  w.Tag("c:spPr");
  w.Tag("a:ln");
  // Line style 0 writes an unfilled line; any other style writes width, an optional colour and a
  // dash, with dash codes past the table treated as solid.
  if (series.lineStyle != 0) {
    w.Attr("w", std::to_string(Emu(series.lineWidth)));
    if (ValidColour(series.colour)) SolidFill(w, series.colour);
    Val(w, "a:prstDash", Pick(kDashes, series.dash, "solid"));
  } else {
    w.AttrRaw("w", "28000");
    WriteLeaf(w, "a:noFill");
  }
  w.End();  // a:ln
  w.End();  // c:spPr
}

// Categories are left out when no sheet is named or the range ends at row 0,
// column 0 (an unset range).
void Categories(XmlWriter& w, const ChartSeries& series) {
  // Both checks must pass for categories to be written.
  if (series.categorySheet && !(series.categoryRange.lastRow == 0 && series.categoryRange.lastColumn == 0))
    NumberReference(w, "c:cat", series.categorySheet, series.categoryRange);
}

// Only line style 2 marks the series smooth.
void Smooth(XmlWriter& w, const ChartSeries& series) { Val(w, "c:smooth", series.lineStyle == 2 ? "1" : "0"); }

void AxisIds(XmlWriter& w, std::uint32_t x, std::uint32_t y) {
  Val(w, "c:axId", std::uint64_t{x});
  Val(w, "c:axId", std::uint64_t{y});
}

// Index and order are always equal, so series are drawn in the order they are written.
void SeriesHead(XmlWriter& w, std::uint64_t index) {
  w.Tag("c:ser");
  Val(w, "c:idx", index);
  Val(w, "c:order", index);
}

// One diagram over `series`, numbered from `firstIndex`, on the axes x and y.
void Diagram(XmlWriter& w, const CChart& chart, std::uint32_t code, const std::vector<ChartSeries>& series,
             std::uint64_t firstIndex, std::uint32_t xAxis, std::uint32_t yAxis) {
  // index continues across diagrams through firstIndex, keeping series numbers unique in the
  // chart.
  std::uint64_t index = firstIndex;
  switch (code) {
    case kLineDiagram:
      w.Tag("c:lineChart");
      Val(w, "c:grouping", "standard");
      Val(w, "c:varyColors", "0");
      for (const ChartSeries& s : series) {
        SeriesHead(w, index++);
        SeriesTitle(w, s.title);
        SeriesLine(w, s);
        Marker(w, s, MarkerSymbol(s.markerSymbol));
        Categories(w, s);
        NumberReference(w, "c:val", s.valueSheet, s.valueRange);
        Smooth(w, s);
        w.End();  // c:ser
      }
      break;
    case kBarDiagram: {
      static constexpr std::array<std::string_view, 2> kDirections = {"col", "bar"};
      static constexpr std::array<std::string_view, 3> kGroupings = {"clustered", "stacked", "percentStacked"};
      w.Tag("c:barChart");
      // Direction and grouping codes outside their tables are left out, leaving the reader's
      // defaults.
      if (chart.barDirection < kDirections.size()) Val(w, "c:barDir", kDirections[chart.barDirection]);
      if (chart.barGrouping < kGroupings.size()) Val(w, "c:grouping", kGroupings[chart.barGrouping]);
      Val(w, "c:varyColors", "1");
      for (const ChartSeries& s : series) {
        SeriesHead(w, index++);
        SeriesTitle(w, s.title);
        // barFill 0 writes an explicit no-fill, 1 a solid fill; any other value writes no shape
        // properties.
        if (s.barFill == 0) {
          w.Tag("c:spPr");
          WriteLeaf(w, "a:noFill");
          w.End();
        } else if (s.barFill == 1) {
          w.Tag("c:spPr");
          SolidFill(w, s.colour);
          w.End();
        }
        Val(w, "c:invertIfNegative", s.invertIfNegative ? "1" : "0");
        Categories(w, s);
        NumberReference(w, "c:val", s.valueSheet, s.valueRange);
        // The colour for negative bars is written in an extension only when the bar is solid and
        // inverting; readers without that extension ignore it.
        if (s.invertIfNegative && s.barFill == 1) {
          w.Tag("c:extLst");
          w.Tag("c:ext");
          w.AttrRaw("uri", "{6F2FDCE9-48DA-4B69-8628-5D25D57E5C99}");
          w.AttrRaw("xmlns:c14", Ns::kDrawingChart2007);
          w.Tag("c14:invertSolidFillFmt");
          w.Tag("c14:spPr");
          w.AttrRaw("xmlns:c14", Ns::kDrawingChart2007);
          SolidFill(w, s.invertColour);
          w.End();  // c14:spPr
          w.End();  // c14:invertSolidFillFmt
          w.End();  // c:ext
          w.End();  // c:extLst
        }
        w.End();  // c:ser
      }
      break;
    }
    case kScatterDiagram: {
      static constexpr std::array<std::string_view, 2> kStyles = {"smoothMarker", "lineMarker"};
      w.Tag("c:scatterChart");
      if (chart.scatterStyle < kStyles.size()) Val(w, "c:scatterStyle", kStyles[chart.scatterStyle]);
      Val(w, "c:varyColors", "0");
      for (const ChartSeries& s : series) {
        SeriesHead(w, index++);
        SeriesTitle(w, s.title);
        SeriesLine(w, s);
        // Scatter markers appear only with style 1 ("lineMarker"); style "smoothMarker" always
        // writes symbol none.
        Marker(w, s, chart.scatterStyle == 1 ? MarkerSymbol(s.markerSymbol) : "none");
        // A scatter series always writes its category range as x values, without the unset-range
        // check that Categories applies.
        NumberReference(w, "c:xVal", s.categorySheet, s.categoryRange);
        NumberReference(w, "c:yVal", s.valueSheet, s.valueRange);
        Smooth(w, s);
        w.End();  // c:ser
      }
      break;
    }
    case kPieDiagram:
      w.Tag("c:pieChart");
      Val(w, "c:varyColors", "1");
      for (const ChartSeries& s : series) {
        SeriesHead(w, index++);
        SeriesTitle(w, s.title);
        DataLabels(w, s.dataLabels, true);
        Categories(w, s);
        NumberReference(w, "c:val", s.valueSheet, s.valueRange);
        w.End();  // c:ser
      }
      // A pie writes its chart-level labels with leader lines and returns early, since it has no
      // axes and so no axis IDs.
      DataLabels(w, chart.dataLabels, true);
      Val(w, "c:firstSliceAng", std::uint64_t{chart.firstSliceAngle});
      w.End();  // c:pieChart
      return;
    default:
      return;
  }
  // Line, bar and scatter diagrams share the chart-level labels, without leader lines, then the
  // IDs of their two axes.
  DataLabels(w, chart.dataLabels, false);
  if (code == kLineDiagram) {
    Val(w, "c:marker", "1");
    Val(w, "c:smooth", "0");
  }
  AxisIds(w, xAxis, yAxis);
  w.End();  // the diagram
}

std::string_view AxisElement(const ChartAxis& axis) {
  // Kind 1 is a date axis, 2 a category axis, and any other kind a value axis.
  return axis.kind == 1 ? "c:dateAx" : axis.kind == 2 ? "c:catAx" : "c:valAx";
}

void Units(XmlWriter& w, const ChartAxis& axis) {
  static constexpr std::array<std::string_view, 3> kTimeUnits = {"days", "months", "years"};
  const bool date = axis.kind == 1;
  // A unit of 0 or below leaves the reader to choose its own spacing; time units are written on
  // date axes only, unknown codes falling back to "days".
  if (axis.majorTicks.unit > 0) Val(w, "c:majorUnit", axis.majorTicks.unit);
  if (date) Val(w, "c:majorTimeUnit", Pick(kTimeUnits, axis.majorTicks.timeUnit, "days"));
  if (axis.minorTicks.unit > 0) Val(w, "c:minorUnit", axis.minorTicks.unit);
  if (date) Val(w, "c:minorTimeUnit", Pick(kTimeUnits, axis.minorTicks.timeUnit, "days"));
}

// One axis element, closed. Children go in the order readers require of the
// axis's kind, so a child that the kind does not have is left out: label
// spacing exists on category and date axes only, the crossing rule and units
// on value axes, and on date axes units with their time units.
void Axis(XmlWriter& w, const ChartAxis& axis, std::uint32_t crossingId, bool xSide) {
  static constexpr std::array<std::string_view, 5> kPositions = {"", "l", "r", "t", "b"};
  static constexpr std::array<std::string_view, 3> kCrosses = {"autoZero", "min", "max"};
  static constexpr std::array<std::string_view, 4> kMarks = {"none", "cross", "in", "out"};
  const bool category = axis.kind == 2;
  const bool date = axis.kind == 1;
  const bool value = !category && !date;
  w.Tag(AxisElement(axis));
  Val(w, "c:axId", std::uint64_t{axis.id});
  w.Tag("c:scaling");
  Val(w, "c:orientation", "minMax");
  if (!axis.maximum.empty()) Val(w, "c:max", axis.maximum);
  if (!axis.minimum.empty()) Val(w, "c:min", axis.minimum);
  w.End();  // c:scaling
  // Position 0 keeps the axis in the file but marks it deleted, so the diagram still has an axis
  // to cross.
  Val(w, "c:delete", axis.position == 0 ? "1" : "0");
  const bool placed = axis.position >= 1 && axis.position <= 4;
  // Positions 1 to 4 pick l, r, t, b; otherwise the x axis goes to the bottom and the y axis to
  // the left.
  Val(w, "c:axPos", placed ? kPositions[axis.position] : (xSide ? "b" : "l"));
  // Gridlines code 1 writes major, 2 minor, 3 both.
  if (axis.gridlines == 1 || axis.gridlines == 3) WriteLeaf(w, "c:majorGridlines");
  if (axis.gridlines == 2 || axis.gridlines == 3) WriteLeaf(w, "c:minorGridlines");
  if (!axis.title.IsEmpty()) Title(w, axis.title, axis.titleFontSize, !xSide);
  w.BeginLeaf("c:numFmt");
  w.Attr("formatCode", axis.numberFormat);
  w.Attr("sourceLinked", std::uint32_t{axis.sourceLinked ? 1u : 0u});
  w.EndLeaf();
  Val(w, "c:majorTickMark", Pick(kMarks, axis.majorTicks.mark, "none"));
  Val(w, "c:minorTickMark", Pick(kMarks, axis.minorTicks.mark, "none"));
  Val(w, "c:tickLblPos", "nextTo");
  // A rotation of -1 writes no text properties; 45 becomes rot 2700000 at 60000 units per degree.
  if (xSide && axis.labelRotation != -1) {
    w.Tag("c:txPr");
    w.BeginLeaf("a:bodyPr");
    w.Attr("rot", std::to_string(std::int64_t{axis.labelRotation} * 60000));
    w.EndLeaf();
    WriteLeaf(w, "a:lstStyle");
    w.Tag("a:p");
    w.Tag("a:pPr");
    WriteLeaf(w, "a:defRPr");
    w.End();
    WriteLeaf(w, "a:endParaRPr", {{"lang", "en-US"}});
    w.End();  // a:p
    w.End();  // c:txPr
  }
  // Crossing ID 0 writes no crossing; a crosses code past the table writes an element with no
  // value.
  if (crossingId != 0) {
    Val(w, "c:crossAx", std::uint64_t{crossingId});
    if (axis.crosses < kCrosses.size())
      Val(w, "c:crosses", kCrosses[axis.crosses]);
    else
      WriteLeaf(w, "c:crosses");
    if (!xSide && value) Val(w, "c:crossBetween", "between");
  }
  // Automatic labels and label offset go on x-side category and date axes only, and centred
  // alignment on category axes only.
  if (xSide && !value) {
    Val(w, "c:auto", "1");
    if (category) Val(w, "c:lblAlgn", "ctr");
    Val(w, "c:lblOffset", "100");
  }
  if (!category) Units(w, axis);
  if (xSide && category) {
    // kNoChartValue leaves the skip to the reader.
    if (axis.tickLabelSkip != kNoChartValue) Val(w, "c:tickLblSkip", std::uint64_t{axis.tickLabelSkip});
    if (axis.tickMarkSkip != kNoChartValue) Val(w, "c:tickMarkSkip", std::uint64_t{axis.tickMarkSkip});
    Val(w, "c:noMultiLvlLbl", "0");
  }
  w.End();
}

}  // namespace

bool CChart::Save() {
  // A chart without main series writes no part and reports failure.
  if (mainSeries.empty()) return false;
  XmlWriter w(registry_.RegisterPartFile("/xl/charts/chart" + std::to_string(number_) + ".xml"));
  OpenTag(w, "c:chartSpace",
          {{"xmlns:c", Ns::kDrawingChart}, {"xmlns:a", Ns::kDrawingMain}, {"xmlns:r", Ns::kDocumentRelationships}});
  Val(w, "c:date1904", "0");
  Val(w, "c:lang", "en-US");
  Val(w, "c:roundedCorners", "0");
  OpenTag(w, "mc:AlternateContent", {{"xmlns:mc", Ns::kMarkupCompatibility}});
  OpenTag(w, "mc:Choice", {{"Requires", "c14"}, {"xmlns:c14", Ns::kDrawingChart2007}});
  Val(w, "c14:style", "102");
  w.End();
  w.Tag("mc:Fallback");
  Val(w, "c:style", "2");
  w.End();
  w.End();  // mc:AlternateContent
  w.Tag("c:chart");
  if (!title.IsEmpty()) Title(w, title, titleFontSize, false);
  Val(w, "c:autoTitleDeleted", "0");
  w.Tag("c:plotArea");
  WriteLeaf(w, "c:layout");
  // With no main diagram the writer is closed at once and the chart reports failure.
  if (mainDiagram == kNoDiagram) {
    w.Close();
    return false;
  }
  Diagram(w, *this, mainDiagram, mainSeries, 0, primaryX.id, primaryY.id);
  const bool secondary = !secondarySeries.empty();
  // Secondary series are numbered on from the main ones: with three main series they start at
  // index 3. A code other than the four diagram kinds writes no element.
  if (secondary) Diagram(w, *this, secondaryDiagram, secondarySeries, mainSeries.size(), secondaryX.id, secondaryY.id);
  // Pie charts get no axes; the secondary pair is written only when the secondary diagram has a
  // kind.
  if (mainDiagram != kPieDiagram) {
    Axis(w, primaryX, primaryY.id, true);
    Axis(w, primaryY, primaryX.id, false);
    if (secondary && secondaryDiagram != kNoDiagram) {
      Axis(w, secondaryX, secondaryY.id, true);
      Axis(w, secondaryY, secondaryX.id, false);
    }
  }
  DataTable(w, dataTable);
  ShapeProperties(w, plotAreaFill);
  w.End();  // c:plotArea
  Legend(w, legend);
  Val(w, "c:plotVisOnly", plotHiddenCells ? "0" : "1");
  static constexpr std::array<std::string_view, 3> kBlanks = {"gap", "zero", "span"};
  // Blank-cell codes past the table leave the element out.
  if (blanks < kBlanks.size()) Val(w, "c:dispBlanksAs", kBlanks[blanks]);
  Val(w, "c:showDLblsOverMax", "0");
  w.End();  // c:chart
  // The chart space's own fill follows c:chart; closing the writer gives the save's result.
  ShapeProperties(w, chartSpaceFill);
  return w.Close();
}

}  // namespace Xlsx
