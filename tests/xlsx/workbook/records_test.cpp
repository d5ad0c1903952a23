// Comments, charts, drawings and chartsheets written from their records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/xlsx/workbook/records_fixture.h"
#include "tests/xlsx/workbook/workbook_fixture.h"

namespace XlsxTest {
namespace {

using Xlsx::CWorkbook;
using Xlsx::XlsxTextRecord;

// Builds three sheets, puts comments on the first and third only, then checks the order of the
// package entries, the escaping in each comments part and the VML shapes. With these AddComment
// arguments the reference row matches the given row and the VML row is one less: (3, 1) gives B3
// with Row 2 and Column 1, and (2, 27) gives AB2 with Row 1 and Column 27.
TEST_F(WorkbookTest, CommentsAreWrittenPerSheetWithShapeIdsOverTheWorkbook) {
  const std::string path = out_ / "comments.xlsx";
  {
    // The workbook lives in an inner block, so it is destroyed before the saved file is inspected.
    // Its author "R&D" checks escaping: it must come out as R&amp;D.
    CWorkbook book(XlsxTextRecord("R&D"));
    Xlsx::CWorksheet& first = book.AddSheet(XlsxTextRecord("One"), {});
    // Sheet "Two" gets no comment, so no comments2.xml may be written.
    book.AddSheet(XlsxTextRecord("Two"), {});
    Xlsx::CWorksheet& third = book.AddSheet(XlsxTextRecord("Three"), {});
    // The only cell is a number, so there is nothing to share. The check that styles.xml directly
    // follows the last VML part depends on this.
    first.AddCell(std::int32_t{1}, 0);
    // Added out of sheet order: sheet 1's parts still come first.
    Xlsx::CommentRecord& onThird = AddComment(book, third, 3, 1, "zero box");
    // A hidden comment's shape style is expected to hold only ";visibility:hidden".
    onThird.hidden = true;
    // Covers markup characters and a line break in one text: "<" and ">" must be escaped, while
    // the "\n" stays as it is inside <t>.
    Xlsx::CommentRecord& boxed = AddComment(book, first, 1, 0, "a <b>\nsecond line");
    // The four box fields come out as margin-left, margin-top, width and height in points (10pt,
    // 20pt, 96pt, 55pt).
    boxed.left = 10;
    boxed.top = 20;
    boxed.width = 96;
    boxed.height = 55;
    // No box and no hidden flag are set, so this shape's style attribute is expected to be empty.
    AddComment(book, first, 2, 27, "plain");
    // ASSERT rather than EXPECT: the checks below read the file and make no sense without it.
    ASSERT_TRUE(book.Save(path));
  }
  const std::vector<std::string> entries = EntryNames(path);
  // Returns an entry's index in the archive, or entries.size() when the name is absent.
  const auto at = [&](const std::string& name) {
    return std::find(entries.begin(), entries.end(), name) - entries.begin();
  };
  EXPECT_LT(at("xl/theme/theme1.xml"), at("xl/comments1.xml"));
  // Each comments part must be followed directly by its sheet's VML drawing, and the sheet 1 pair
  // must come before the sheet 3 pair, even though sheet 3's comment was added first.
  EXPECT_EQ(at("xl/comments1.xml") + 1, at("xl/drawings/vmlDrawing1.vml"));
  EXPECT_EQ(at("xl/drawings/vmlDrawing1.vml") + 1, at("xl/comments3.xml"));
  EXPECT_EQ(at("xl/comments3.xml") + 1, at("xl/drawings/vmlDrawing3.vml"));
  EXPECT_EQ(at("xl/drawings/vmlDrawing3.vml") + 1, at("xl/styles.xml"));  // no shared strings
  // The sheet without comments must have no comments part at all.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "xl/comments2.xml"), 0);

  const std::string folder = Unpack(path);
  std::vector<std::string> parts;
  // Checks every entry in the archive, the .vml parts and [Content_Types].xml included.
  for (const std::string& entry : entries) parts.push_back(folder + "/" + entry);
  ExpectWellFormed(parts);

  const std::string comments1 = Part(folder, "xl/comments1.xml");
  EXPECT_NE(comments1.find("<authors><author>R&amp;D</author></authors>"), std::string::npos) << comments1;
  // Each run carries fixed properties (size 11, Calibri, charset 204, theme colour 1). A1's
  // comment must be followed directly by AB2's.
  EXPECT_NE(comments1.find("<comment ref=\"A1\" authorId=\"0\"><text><r><rPr><sz val=\"11\"/><rFont val=\"Calibri\"/>"
                           "<charset val=\"204\"/><color theme=\"1\"/></rPr><t>a &lt;b&gt;\nsecond line</t></r></text>"
                           "</comment><comment ref=\"AB2\""),
            std::string::npos)
      << comments1;
  EXPECT_NE(Part(folder, "xl/comments3.xml").find("<comment ref=\"B3\" authorId=\"0\">"), std::string::npos);

  const std::string vml1 = Part(folder, "xl/drawings/vmlDrawing1.vml");
  // Shape ids are numbered from 1001. The first shape of sheet 1 carries its box in points,
  // z-index 2 and the fill #ffffe1.
  EXPECT_NE(vml1.find("<v:shape id=\"_x0000_s1001\" type=\"#_x0000_t202\" style=\"position:absolute; margin-left:10pt;"
                      "margin-top:20pt;width:96pt;height:55pt; z-index:2;mso-wrap-style:tight\" fillcolor=\"#ffffe1\" "
                      "o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/>"),
            std::string::npos)
      << vml1;
  EXPECT_NE(vml1.find("<v:shape id=\"_x0000_s1002\" type=\"#_x0000_t202\" style=\"\""), std::string::npos) << vml1;
  // This is the AB2 comment: its Row is one less than the reference row, while its Column (27)
  // matches AB directly.
  EXPECT_NE(vml1.find("<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:AutoFill>False"
                      "</x:AutoFill><x:Row>1</x:Row><x:Column>27</x:Column></x:ClientData>"),
            std::string::npos)
      << vml1;
  const std::string vml3 = Part(folder, "xl/drawings/vmlDrawing3.vml");
  // Sheet 3's shape is _x0000_s1003, not 1001, so the ids keep counting across the whole workbook
  // and do not restart for each sheet.
  EXPECT_NE(vml3.find("id=\"_x0000_s1003\" type=\"#_x0000_t202\" style=\";visibility:hidden\""), std::string::npos)
      << vml3;
  EXPECT_NE(vml3.find("<x:Row>2</x:Row><x:Column>1</x:Column>"), std::string::npos) << vml3;
  // The shape layout's idmap is expected to read data="1" in sheet 3's drawing too.
  EXPECT_NE(vml3.find("<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>"),
            std::string::npos);

  const std::string types = Part(folder, "[Content_Types].xml");
  // The vml extension gets one Default entry. The comments parts each get an Override, in sheet
  // order, right after it.
  EXPECT_NE(types.find("<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                       "vmlDrawing\"/><Override PartName=\"/xl/comments1.xml\" ContentType=\"application/vnd."
                       "openxmlformats-officedocument.spreadsheetml.comments+xml\"/><Override PartName=\"/xl/"
                       "comments3.xml\""),
            std::string::npos)
      << types;
  // Sheet 3 has no other relationship, so its legacy drawing uses rId1.
  EXPECT_NE(Part(folder, "xl/worksheets/sheet3.xml").find("<legacyDrawing r:id=\"rId1\"/>"), std::string::npos);
  // The sheet's relationships must point to both its VML drawing and its comments part.
  const std::string rels3 = Part(folder, "xl/worksheets/_rels/sheet3.xml.rels");
  EXPECT_NE(rels3.find("Target=\"../drawings/vmlDrawing3.vml\""), std::string::npos);
  EXPECT_NE(rels3.find("Target=\"../comments3.xml\""), std::string::npos);
}

}  // namespace
}  // namespace XlsxTest

namespace XlsxTest {
namespace {

// A chart written on its own; returns its part without the declaration.
std::string SaveChart(Xlsx::CChart& chart, Xlsx::TempFileRegistry& registry, bool expected = true) {
  // Pass expected = false for charts whose Save should fail; their part is still read and checked.
  EXPECT_EQ(chart.Save(), expected);
  // The part's path comes from the chart's own number under the registry root, e.g. chart 3 gives
  // <root>/xl/charts/chart3.xml.
  const std::string file = registry.Root() + "/xl/charts/chart" + std::to_string(chart.GetNumber()) + ".xml";
  ExpectWellFormed(file);
  // Drops exactly the length of kDeclaration from the start. The part must begin with that
  // declaration for the rest to compare.
  return ReadFile(file).substr(std::string(kDeclaration).size());
}

// A golden part, stored one element a line for reading: the line breaks
// (and any indentation after them) are dropped.
std::string Golden(const std::string& name) {
  // The golden files are found through ORV_TEST_SOURCE_DIR. If it is unset, the EXPECT fails and
  // the read falls back to a path starting at "/tests".
  const char* source = std::getenv("ORV_TEST_SOURCE_DIR");
  EXPECT_NE(source, nullptr);
  const std::string text = ReadFile(std::string(source ? source : "") + "/tests/xlsx/workbook/golden/" + name);
  std::string compact;
  // Starts after the first newline, which skips the declaration line. If the text has no newline,
  // npos + 1 wraps to 0 and all of it is kept.
  for (std::size_t i = text.find('\n') + 1; i < text.size(); ++i) {  // after the declaration
    // A newline and the spaces after it are both dropped, so "<a>\n  <b/>" becomes "<a><b/>".
    // Spaces that really begin a text after a break would be lost too.
    if (text[i] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    compact += text[i];
  }
  return compact;
}

// Gives each chart test its own workbook and one shared "Data" sheet. The sheet is created only
// when a test first needs it.
class ChartTest : public WorkbookTest {
 protected:
  // Creates the sheet on the first call and returns the same sheet on every later one, so all
  // series in a test refer to one sheet.
  Xlsx::CSheet& Data() {
    if (!data_) data_ = &book_.AddSheet(XlsxTextRecord("Data"), {});
    return *data_;
  }
  CWorkbook book_{XlsxTextRecord("ORV")};
  // Stays null until Data() is first called.
  Xlsx::CWorksheet* data_ = nullptr;
};

// Builds a line chart with two main series and one series on a secondary line diagram, and with
// all four axes set. The whole part, without its declaration, must equal the golden
// line_chart.xml.
TEST_F(ChartTest, LineChartWithSecondarySeries) {
  Xlsx::CChart& chart = AddChart(book_);
  chart.title = XlsxTextRecord("Diameter & pressure");
  chart.legend = 6;
  chart.mainSeries.push_back(Series(Data(), 1, "Inner"));
  chart.mainSeries.back().lineWidth = 1.5;
  chart.mainSeries.back().markerSymbol = 2;
  chart.mainSeries.back().markerFillColour = "FF0000";
  chart.mainSeries.back().markerLineColour = "#00FF00";  // not six characters: no line
  chart.mainSeries.push_back(Series(Data(), 2, "Outer"));
  chart.mainSeries.back().lineStyle = 2;
  chart.mainSeries.back().dash = 2;
  chart.secondaryDiagram = Xlsx::kLineDiagram;
  chart.secondarySeries.push_back(Series(Data(), 3, "Pressure"));
  chart.secondarySeries.back().categoryRange = {0, 0, 0, 0};  // no categories
  chart.secondarySeries.back().markerSymbol = 4;
  chart.secondarySeries.back().markerLineColour = "000000";
  // Axis ids 11 to 14 are set explicitly, so the golden file can rely on fixed axis ids.
  chart.primaryX.id = 11;
  chart.primaryX.position = 4;
  chart.primaryX.kind = 2;
  chart.primaryX.title = XlsxTextRecord("Time");
  chart.primaryY.id = 12;
  chart.primaryY.position = 1;
  chart.primaryY.gridlines = 1;
  chart.primaryY.title = XlsxTextRecord("µm");
  chart.secondaryX.id = 13;
  chart.secondaryX.kind = 2;  // hidden
  chart.secondaryY.id = 14;
  chart.secondaryY.position = 2;
  chart.secondaryY.crosses = 2;
  chart.secondaryY.minimum = "0";
  chart.secondaryY.maximum = "120";
  chart.secondaryY.majorTicks.mark = 3;
  chart.secondaryY.majorTicks.unit = 20.0;
  // Compares the complete part, so any change in element order or defaults shows up against the
  // golden file.
  EXPECT_EQ(SaveChart(chart, book_.Registry()), Golden("line_chart.xml"));
}

// A pie chart must write no axis elements or axis ids. Its data labels, first slice angle, data
// table, legend and blank handling each map to fixed elements.
TEST_F(ChartTest, PieWritesNoAxes) {
  Xlsx::CChart& chart = AddChart(book_);
  chart.mainDiagram = Xlsx::kPieDiagram;
  chart.mainSeries.push_back(Series(Data(), 1, "Share"));
  // The seven flags map in order to showLegendKey, showVal, showCatName, showSerName, showPercent,
  // showBubbleSize and showLeaderLines, so {0,1,0,0,1,0,1} turns on values, percent and leader
  // lines.
  chart.mainSeries.back().dataLabels = {0, 1, 0, 0, 1, 0, 1};
  // Written as firstSliceAng val="90" after the series.
  chart.firstSliceAngle = 90;
  // Value 2 is expected to give a data table with both borders, the outline and the keys all set
  // to 1.
  chart.dataTable = 2;
  // Legend 1 is expected at position "l" with overlay 1. Legend 5 in the case table gives "l" with
  // overlay 0.
  chart.legend = 1;
  // Blanks 1 is expected as dispBlanksAs "zero".
  chart.blanks = 1;
  const std::string part = SaveChart(chart, book_.Registry());
  // Checks each axis element in turn. The pie chart must contain none of them.
  for (const char* axis : {"<c:valAx", "<c:catAx", "<c:dateAx", "<c:axId"})
    EXPECT_EQ(part.find(axis), std::string::npos);
  EXPECT_NE(
      part.find("<c:pieChart><c:varyColors val=\"1\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:v>Share"
                "</c:v></c:tx><c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/>"
                "<c:showSerName val=\"0\"/><c:showPercent val=\"1\"/><c:showBubbleSize val=\"0\"/>"
                "<c:showLeaderLines val=\"1\"/></c:dLbls><c:cat>"),
      std::string::npos)
      << part;
  // A second dLbls block, with leader lines off, is expected to close the pie group directly
  // before firstSliceAng.
  EXPECT_NE(part.find("<c:showLeaderLines val=\"0\"/></c:dLbls><c:firstSliceAng val=\"90\"/></c:pieChart><c:dTable>"
                      "<c:showHorzBorder val=\"1\"/><c:showVertBorder val=\"1\"/><c:showOutline val=\"1\"/>"
                      "<c:showKeys val=\"1\"/></c:dTable></c:plotArea><c:legend><c:legendPos val=\"l\"/><c:layout/>"
                      "<c:overlay val=\"1\"/></c:legend><c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"zero\"/>"),
            std::string::npos)
      << part;
}

// A chart without series or diagram fails to save. A series on kNoDiagram also fails, yet still
// writes a part with its title and an empty plot area. Either failure stops the workbook from
// saving.
TEST_F(ChartTest, ChartWithoutSeriesOrDiagramFails) {
  Xlsx::CChart& empty = AddChart(book_);
  EXPECT_FALSE(empty.Save());
  // Holds when nothing has been registered, or when the last registered file is not this chart's
  // part. Either way the failed save left no chart1 entry behind.
  EXPECT_TRUE(book_.Registry().Files().empty() || book_.Registry().Files().back() != "/xl/charts/chart1.xml");

  Xlsx::CChart& none = AddChart(book_);
  none.mainDiagram = Xlsx::kNoDiagram;
  none.mainSeries.push_back(Series(Data(), 1, "x"));
  none.title = XlsxTextRecord("T");
  // Save is expected to return false here, but the part is still on disk and is read back.
  const std::string part = SaveChart(none, book_.Registry(), false);
  EXPECT_NE(part.find("<c:autoTitleDeleted val=\"0\"/><c:plotArea><c:layout/></c:plotArea></c:chart></c:chartSpace>"),
            std::string::npos)
      << part;
  EXPECT_NE(part.find("<c:title>"), std::string::npos);

  // The workbook is not saved with such a chart.
  const std::string path = out_ / "broken.xlsx";
  // The workbook Save must report failure and leave no file at the path.
  EXPECT_FALSE(book_.Save(path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// One case per rule, each on a fresh line chart of one series.
TEST_F(ChartTest, FillsLegendsAndRanges) {
  // name labels failures through SCOPED_TRACE. set changes the chart. present lists texts that
  // must appear in the part, and absent lists texts that must not.
  struct Case {
    const char* name;
    std::function<void(Xlsx::CChart&)> set;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"solid fill with a seven-character colour",
       [](Xlsx::CChart& c) {
         c.plotAreaFill.kind = 1;
         // "#FFFFFF" has seven characters, so it is not taken as a colour. The plot area must then
         // have no srgbClr and no spPr of its own.
         c.plotAreaFill.colour = "#FFFFFF";
       },
       {},
       {"<a:srgbClr val=\"#FFFFFF\"", "</c:spPr></c:plotArea>"}},
      {"solid chart-space fill",
       [](Xlsx::CChart& c) {
         c.chartSpaceFill.kind = 1;
         // A chart-space fill goes after </c:chart>, as the last child of chartSpace.
         c.chartSpaceFill.colour = "FFFFFF";
       },
       {"</c:chart><c:spPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></c:spPr></c:chartSpace>"},
       {}},
      {"linear gradient at angle 0",
       [](Xlsx::CChart& c) {
         c.plotAreaFill.kind = 2;
         // The stops come out sorted by position, 0 before 100, and scaled by 1000, so 100 becomes
         // 100000. Angle 0 writes no <a:lin>.
         c.plotAreaFill.gradientStops = {{100, "0000FF"}, {0, "FFFFFF"}};
       },
       {"<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FFFFFF\"/></a:gs>"
        "<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst></a:gradFill>"},
       {"<a:lin"}},
      {"linear gradient at 45 degrees",
       [](Xlsx::CChart& c) {
         c.plotAreaFill.kind = 2;
         // The angle is multiplied by 60000: 45.5 × 60000 = 2730000. With no stops given, an empty
         // gsLst is written.
         c.plotAreaFill.angle = 45.5;
         c.plotAreaFill.scaled = true;
       },
       {"<a:gsLst/><a:lin ang=\"2730000\" scaled=\"1\"/>"},
       {}},
      {"circle gradient with focus 3",
       [](Xlsx::CChart& c) {
         c.plotAreaFill.kind = 2;
         c.plotAreaFill.gradientPath = 1;
         // This path and focus are expected to give fillToRect l and b of 100000 and tileRect t
         // and r of -100000.
         c.plotAreaFill.focus = 3;
       },
       {"<a:path path=\"circle\"><a:fillToRect l=\"100000\" b=\"100000\"/><a:tileRect t=\"-100000\" r=\"-100000\"/>"
        "</a:path>"},
       {}},
      {"shape gradient is centred",
       [](Xlsx::CChart& c) {
         c.plotAreaFill.kind = 2;
         // The shape path is expected with all four fillToRect edges at 50000 and an empty
         // tileRect.
         c.plotAreaFill.gradientPath = 3;
       },
       {"<a:path path=\"shape\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/><a:tileRect/>"},
       {}},
      {"pattern fill",
       [](Xlsx::CChart& c) {
         c.plotAreaFill.kind = 3;
         // Pattern 47 is expected to write prst "solidDmnd", with the foreground and background
         // colours in fgClr and bgClr.
         c.plotAreaFill.pattern = 47;
         c.plotAreaFill.foreground = "000000";
         c.plotAreaFill.background = "FFFFFF";
       },
       {"<a:pattFill prst=\"solidDmnd\"><a:fgClr><a:srgbClr val=\"000000\"/></a:fgClr><a:bgClr>"},
       {}},
      {"legend 5 beside the plot",
       [](Xlsx::CChart& c) { c.legend = 5; },
       {"<c:legend><c:legendPos val=\"l\"/><c:layout/><c:overlay val=\"0\"/></c:legend>"},
       {}},
      {"unset category range",
       [](Xlsx::CChart& c) {
         // An all-zero category range writes no <c:cat> for a line chart. The scatter case below
         // keeps it.
         c.mainSeries[0].categoryRange = {0, 0, 0, 0};
       },
       {},
       {"<c:cat>"}},
      {"no line",
       [](Xlsx::CChart& c) { c.mainSeries[0].lineStyle = 0; },
       {"<c:spPr><a:ln w=\"28000\"><a:noFill/></a:ln></c:spPr>"},
       {}},
      {"marker without valid colours",
       [](Xlsx::CChart& c) {
         // Neither colour has six characters, so the marker gets only its symbol and size and no
         // colour elements.
         c.mainSeries[0].markerFillColour = "12345";
         c.mainSeries[0].markerLineColour = "1234567";
       },
       {"<c:marker><c:symbol val=\"none\"/><c:size val=\"5\"/></c:marker>"},
       {}},
      {"scatter keeps an unset range as x values",
       [](Xlsx::CChart& c) {
         // A scatter chart writes an all-zero range as x values anyway, as the reference $A0:$A0.
         // Style 0 is expected as smoothMarker, and marker symbol 1 as "none".
         c.mainDiagram = Xlsx::kScatterDiagram;
         c.scatterStyle = 0;
         c.mainSeries[0].markerSymbol = 1;
         c.mainSeries[0].categoryRange = {0, 0, 0, 0};
       },
       {"<c:scatterChart><c:scatterStyle val=\"smoothMarker\"/>", "<c:symbol val=\"none\"/>",
        "<c:xVal><c:numRef><c:f>&apos;Data&apos;!$A0:$A0</c:f></c:numRef></c:xVal><c:yVal>"},
       {}},
      {"bar with inverted negative bars",
       [](Xlsx::CChart& c) {
         // Direction 1 is expected as barDir "bar". Grouping 7 writes no grouping element, and a
         // bar series ends without the smooth element. The series keeps the default fill 1F77B4,
         // and its inverted colour goes into a c14 extension.
         c.mainDiagram = Xlsx::kBarDiagram;
         c.barDirection = 1;
         c.barGrouping = 7;
         c.mainSeries[0].invertIfNegative = true;
         c.mainSeries[0].invertColour = "FF0000";
       },
       {"<c:barChart><c:barDir val=\"bar\"/><c:varyColors val=\"1\"/>",
        "<c:tx><c:v>S</c:v></c:tx><c:spPr><a:solidFill><a:srgbClr val=\"1F77B4\"/></a:solidFill></c:spPr>"
        "<c:invertIfNegative val=\"1\"/><c:cat>",
        "<c:ext uri=\"{6F2FDCE9-48DA-4B69-8628-5D25D57E5C99}\" xmlns:c14=\"http://schemas.microsoft.com/office/drawing/"
        "2007/8/2/chart\"><c14:invertSolidFillFmt><c14:spPr xmlns:c14=\"http://schemas.microsoft.com/office/drawing/"
        "2007/8/2/chart\"><a:solidFill><a:srgbClr val=\"FF0000\"/>"},
       {"<c:grouping", "<c:smooth val=\"0\"/></c:ser>"}},
      {"date axis with units and skips",
       [](Xlsx::CChart& c) {
         // A date axis takes the -45 rotation as -45 × 60000 = -2700000, unit 2 as majorUnit, and
         // time unit 1 as "months" with "days" as the minor unit. The label skip of 3 must not be
         // written.
         c.primaryX.kind = 1;
         c.primaryX.position = 4;
         c.primaryX.labelRotation = -45;
         c.primaryX.majorTicks.unit = 2;
         c.primaryX.majorTicks.timeUnit = 1;
         c.primaryX.tickLabelSkip = 3;
       },
       {"<c:tickLblPos val=\"nextTo\"/><c:txPr><a:bodyPr rot=\"-2700000\"/><a:lstStyle/><a:p><a:pPr><a:defRPr/>"
        "</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr><c:crossAx val=\"102\"/><c:crosses val=\"autoZero\"/>"
        "<c:auto val=\"1\"/><c:lblOffset val=\"100\"/><c:majorUnit val=\"2\"/><c:majorTimeUnit val=\"months\"/>"
        "<c:minorTimeUnit val=\"days\"/></c:dateAx>"},
       {"<c:tickLblSkip"}},
  };
  // Every case gets a new chart in the same workbook, so the chart numbers keep rising while all
  // of them use the one Data sheet.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Xlsx::CChart& chart = AddChart(book_);
    chart.mainSeries.push_back(Series(Data(), 1, "S"));
    test.set(chart);
    const std::string part = SaveChart(chart, book_.Registry());
    // On failure, prints the missing text and then the whole part.
    for (const std::string& text : test.present) EXPECT_NE(part.find(text), std::string::npos) << text << "\n" << part;
    for (const std::string& text : test.absent) EXPECT_EQ(part.find(text), std::string::npos) << text << "\n" << part;
  }
}

// A part a drawing or chartsheet wrote, checked and without its declaration.
std::string RegisteredPart(const Xlsx::TempFileRegistry& registry, const std::string& name) {
  // name must begin with "/", since it is appended straight to the registry root.
  const std::string file = registry.Root() + name;
  ExpectWellFormed(file);
  return ReadFile(file).substr(std::string(kDeclaration).size());
}

// One drawing holds a two-cell chart, a one-cell picture and an absolute chart. Relationship ids
// and cNvPr ids follow the items' order, and the chart targets follow each chart's own number.
TEST_F(ChartTest, DrawingLinksChartsAndPicturesByItemNumber) {
  Xlsx::CChart& chart = AddChart(book_);
  AddChart(book_);
  // The chart added second is the last in Charts(), so its part is chart2.xml.
  Xlsx::CChart& second = *book_.Charts().back();
  second.name = XlsxTextRecord("Chart & more");
  Xlsx::WorkbookImage logo{4, "logo.png"};
  // The drawing gets number 7, which names its part drawing7.xml whatever the sheet numbers are.
  Xlsx::CDrawing drawing(7, book_.Registry());
  Xlsx::DrawingItem framed;
  framed.chart = &second;
  framed.kind = Xlsx::kChartTwoCell;
  // The four values come out as col, colOff, row and rowOff: col 1, offset 10, row 2, offset 20.
  framed.from = {1, 10, 2, 20};
  framed.to = {8, 0, 18, 5};
  drawing.items.push_back(framed);
  Xlsx::DrawingItem picture;
  picture.image = &logo;
  picture.kind = Xlsx::kPictureOneCell;
  picture.from = {0, 0, 3, 0};
  picture.to = {952500, 99, 476250, 99};  // width and height in EMU; offsets unused
  drawing.items.push_back(picture);
  Xlsx::DrawingItem filling;
  filling.chart = &chart;
  // An absolute anchor with no positions set is expected at 0,0 with a fixed extent of 9312088 ×
  // 6084794.
  filling.kind = Xlsx::kChartAbsolute;
  drawing.items.push_back(filling);
  ASSERT_TRUE(drawing.Save());

  // A reference into the registry's own list, so a later size() sees every file added since.
  const std::vector<std::string>& files = book_.Registry().Files();
  ASSERT_GE(files.size(), 2u);
  // The relationships part is registered directly before the drawing part, and both come last.
  EXPECT_EQ(files[files.size() - 2], "/xl/drawings/_rels/drawing7.xml.rels");
  EXPECT_EQ(files.back(), "/xl/drawings/drawing7.xml");
  // Relationship ids rId1 to rId3 follow the item order: the first item points to chart2, the
  // picture to ../media/logo.png, and the last item to chart1.
  const std::string rels = RegisteredPart(book_.Registry(), "/xl/drawings/_rels/drawing7.xml.rels");
  EXPECT_EQ(
      rels,
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
      "Target=\"../charts/chart2.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/logo.png\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
      "Target=\"../charts/chart1.xml\"/></Relationships>");
  const std::string part = RegisteredPart(book_.Registry(), "/xl/drawings/drawing7.xml");
  // The cNvPr id is the item's 1-based position, and the chart's name is escaped.
  EXPECT_NE(part.find("<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>10</xdr:colOff><xdr:row>2</xdr:row>"
                      "<xdr:rowOff>20</xdr:rowOff></xdr:from><xdr:to><xdr:col>8</xdr:col><xdr:colOff>0</xdr:colOff>"
                      "<xdr:row>18</xdr:row><xdr:rowOff>5</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\">"
                      "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"1\" name=\"Chart &amp; more\"/>"),
            std::string::npos)
      << part;
  EXPECT_NE(
      part.find("<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
                "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
                "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"http://schemas."
                "openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/></a:graphicData></a:graphic>"
                "</xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>"),
      std::string::npos)
      << part;
  // For a one-cell picture the extent comes from the first and third values of to (952500 and
  // 476250). Its blip embeds rId2.
  EXPECT_NE(
      part.find("<xdr:oneCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff>"
                "<xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"952500\" cy=\"476250\"/>"
                "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"logo.png\"/><xdr:cNvPicPr><a:picLocks "
                "noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r=\"http://schemas."
                "openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"rId2\"/><a:stretch><a:fillRect/>"
                "</a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr>"
                "</xdr:pic><xdr:clientData/></xdr:oneCellAnchor>"),
      std::string::npos)
      << part;
  // The first chart has no name set, so the third item's name is expected to be empty.
  EXPECT_NE(part.find("<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"9312088\" cy=\"6084794\"/>"
                      "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"\"/>"),
            std::string::npos)
      << part;

  // An empty drawing writes nothing and still succeeds.
  const std::size_t registered = files.size();
  Xlsx::CDrawing empty(8, book_.Registry());
  EXPECT_TRUE(empty.Save());
  // Saving an empty drawing must register no file.
  EXPECT_EQ(book_.Registry().Files().size(), registered);
}

// A chartsheet's relationship names its drawing by the drawing's number (4), not the sheet's (2).
// The referenced drawing part is never written when the drawing is empty.
TEST_F(ChartTest, ChartsheetTargetsItsDrawingsNumber) {
  Xlsx::CDrawing drawing(4, book_.Registry());  // empty: its part is not written, the reference is
  // Sheet number 2 gives chartsheets/sheet2.xml and its rels part.
  Xlsx::CChartsheet sheet(2, drawing, book_.Registry());
  ASSERT_TRUE(sheet.Save());
  EXPECT_EQ(RegisteredPart(book_.Registry(), "/xl/chartsheets/_rels/sheet2.xml.rels"),
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" "
            "Target=\"../drawings/drawing4.xml\"/></Relationships>");
  // The chartsheet part has a fixed view (zoom 85, zoom to fit) and fixed margins, plus the
  // drawing reference rId1.
  EXPECT_EQ(RegisteredPart(book_.Registry(), "/xl/chartsheets/sheet2.xml"),
            "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas."
            "openxmlformats.org/officeDocument/2006/relationships\"><sheetPr/><sheetViews><sheetView zoomScale=\"85\" "
            "workbookViewId=\"0\" zoomToFit=\"1\"/></sheetViews><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
            "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/><drawing r:id=\"rId1\"/></chartsheet>");
  // The reference exists, but the empty drawing's file must not.
  EXPECT_FALSE(std::filesystem::exists(book_.Registry().Root() + "/xl/drawings/drawing4.xml"));
}

}  // namespace
}  // namespace XlsxTest

namespace XlsxTest {
namespace {

// Builds a data sheet with a comment, a line chart drawn on it, a pie chart on its own chartsheet
// and a final plain sheet. It checks the entry order, the content types and the document
// properties, then reads the package back with a Python script.
TEST_F(WorkbookTest, ReaderOpensChartsCommentsAndChartsheets) {
  const std::string path = out_ / "records.xlsx";
  {
    CWorkbook book(XlsxTextRecord("Lab"));
    Xlsx::CWorksheet& data = book.AddSheet(XlsxTextRecord("Data"), {});
    // A header row t, a, b comes first. Each loop pass then adds i, i² and 10 − i, so row 6 holds
    // 5, 25 and 5.
    data.BeginRow(0.0);
    data.AddCell("t", 0);
    data.AddCell("a", 0);
    data.AddCell("b", 0);
    for (std::int32_t i = 1; i <= 5; ++i) {
      data.BeginRow(0.0);
      data.AddCell(i, 0);
      data.AddCell(static_cast<float>(i * i), 0);
      data.AddCell(static_cast<float>(10 - i), 0);
    }
    // One EndRow after the loop closes the last row begun.
    data.EndRow();
    // Row 1, column 1 is B1 in the reader's output.
    AddComment(book, data, 1, 1, "squares\nof t");

    Xlsx::CChart& line = AddChart(book);
    line.title = XlsxTextRecord("Line");
    line.legend = 6;
    line.primaryX.kind = 2;
    line.primaryX.position = 4;
    line.primaryY.position = 1;
    line.mainSeries.push_back(Series(data, 1, "a"));
    line.secondaryDiagram = Xlsx::kLineDiagram;
    line.secondarySeries.push_back(Series(data, 2, "b"));
    line.secondaryX.kind = 2;
    line.secondaryY.position = 2;
    line.secondaryY.crosses = 2;
    Xlsx::DrawingItem item;
    item.chart = &line;
    item.kind = Xlsx::kChartTwoCell;
    item.from = {4, 0, 1, 0};
    item.to = {12, 0, 16, 0};
    // No drawing was created before this sheet, so the first drawing belongs to the Data sheet.
    book.Drawings().front()->items.push_back(item);

    Xlsx::CChart& pie = AddChart(book);
    pie.mainDiagram = Xlsx::kPieDiagram;
    pie.mainSeries.push_back(Series(data, 1, "a"));
    // The chartsheet is added between the two worksheets and becomes sheet 2.
    AddChartsheet(book, "Pie chart", pie);
    // This sheet's drawing stays empty, so no drawing3 may appear in the content types.
    book.AddSheet(XlsxTextRecord("After"), {}).AddCell(std::int32_t{3}, 0);
    ASSERT_TRUE(book.Save(path));
  }
  const std::vector<std::string> entries = EntryNames(path);
  // The last nine entries must be, in order: the sheet rels, the chartsheet rels and part, both
  // charts, and each drawing's rels followed by its part.
  const std::vector<std::string> tail(entries.end() - 9, entries.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"xl/worksheets/_rels/sheet1.xml.rels", "xl/chartsheets/_rels/sheet2.xml.rels",
                                      "xl/chartsheets/sheet2.xml", "xl/charts/chart1.xml", "xl/charts/chart2.xml",
                                      "xl/drawings/_rels/drawing1.xml.rels", "xl/drawings/drawing1.xml",
                                      "xl/drawings/_rels/drawing2.xml.rels", "xl/drawings/drawing2.xml"}));
  const std::string folder = Unpack(path);
  std::vector<std::string> parts;
  for (const std::string& entry : entries) parts.push_back(folder + "/" + entry);
  ExpectWellFormed(parts);

  const std::string types = Part(folder, "[Content_Types].xml");
  for (const char* name : {"/xl/chartsheets/sheet2.xml", "/xl/drawings/drawing1.xml", "/xl/drawings/drawing2.xml",
                           "/xl/charts/chart1.xml", "/xl/charts/chart2.xml", "/xl/comments1.xml"})
    EXPECT_NE(types.find(std::string("PartName=\"") + name + "\""), std::string::npos) << name;
  EXPECT_EQ(types.find("drawing3.xml"), std::string::npos);  // the last sheet's drawing is empty
  // workbook.xml lists the sheets in the order they were added, the chartsheet included.
  EXPECT_NE(
      Part(folder, "xl/workbook.xml")
          .find("<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Pie chart\" sheetId=\"2\" "
                "r:id=\"rId2\"/><sheet name=\"After\" sheetId=\"3\" r:id=\"rId3\"/></sheets>"),
      std::string::npos);
  const std::string app = Part(folder, "docProps/app.xml");
  // The heading pairs count two worksheets and one chart, under the label text exactly as written.
  EXPECT_NE(
      app.find("<vt:vector size=\"4\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
               "<vt:variant><vt:i4>2</vt:i4></vt:variant><vt:variant><vt:lpstr>Diagramms</vt:lpstr></vt:variant>"
               "<vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector>"),
      std::string::npos)
      << app;
  // The title list puts the worksheets first and the chartsheet last, unlike the order in
  // workbook.xml.
  EXPECT_NE(app.find("<vt:lpstr>Data</vt:lpstr><vt:lpstr>After</vt:lpstr><vt:lpstr>Pie chart</vt:lpstr>"),
            std::string::npos);

  const char* source = std::getenv("ORV_TEST_SOURCE_DIR");
  // ASSERT, so a missing source directory stops the test before the path is built from it.
  ASSERT_NE(source, nullptr);
  int status = 0;
  // UTF-8 output and stderr merged into the dump keep the reader's output and its error text
  // comparable. Both paths are shell-quoted.
  const std::string dump = RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " +
                                          ShellQuote(std::string(source) + "/tests/xlsx/workbook/read_records.py") +
                                          " " + ShellQuote(path) + " 2>&1",
                                      status);
  ASSERT_EQ(status, 0) << dump;
  EXPECT_EQ(dump,
            "sheets ['Data', 'Pie chart', 'After']\n"
            "comment Data B1 'squares\\nof t' Lab\n"
            "chart Data LineChart 1\n"
            "chartsheet Pie chart PieChart 1\n");
}

// A sheet title with an apostrophe, a line chart's series title and texts
// with carriage returns, read back by an independent reader as they were
// written: the chart's references name the sheet's cells, its series has
// its own title, and every text keeps its carriage returns.
TEST_F(WorkbookTest, ChartReferencesTitlesAndTextsReadBackAsWritten) {
  int status = 0;
  // Probes whether openpyxl can be imported and skips the test if it cannot, printing the probe's
  // output.
  const std::string probe = RunCommand("/usr/bin/python3 -c 'import openpyxl' 2>&1", status);
  if (status != 0) {
    GTEST_SKIP() << "The reader openpyxl is not installed for /usr/bin/python3 (Debian's python3-openpyxl, which "
                    "scripts/install-deps installs): "
                 << probe;
  }
  const std::string path = out_ / "charts.xlsx";
  {
    CWorkbook book(XlsxTextRecord("Lab"));
    // The apostrophe must be doubled inside the quoted sheet name of the chart references: 'Rat''s
    // artery'.
    Xlsx::CWorksheet& data = book.AddSheet(XlsxTextRecord("Rat's artery"), {});
    data.BeginRow(0.0);
    data.AddCell("t", 0);
    data.AddCell("Diameter", 0);
    for (std::int32_t i = 1; i <= 3; ++i) {
      data.BeginRow(0.0);
      data.AddCell(i, 0);
      // Gives 10.5, 11 and 11.5 for i = 1 to 3.
      data.AddCell(10.0f + 0.5f * static_cast<float>(i), 0);
    }
    data.BeginRow(0.0);
    // Carriage returns, alone or before a line feed, must come back unchanged in cells, comments
    // and chart titles.
    data.AddCell("first\r\nsecond", 0);
    data.AddCell("a\rb", 0);
    data.EndRow();
    AddComment(book, data, 1, 1, "note\rtwo");

    Xlsx::CChart& line = AddChart(book);
    line.title = XlsxTextRecord("Vessel\rdiameter");
    line.primaryX.kind = 2;
    line.primaryX.position = 4;
    line.primaryY.position = 1;
    Xlsx::ChartSeries series = Series(data, 1, "Inner diameter");
    // The first and third values are rows and the second and fourth columns, counted from zero.
    // {2, 0, 4, 0} becomes $A2:$A4 and {2, 1, 4, 1} becomes $B2:$B4.
    series.categoryRange = {2, 0, 4, 0};
    series.valueRange = {2, 1, 4, 1};
    line.mainSeries.push_back(series);
    Xlsx::DrawingItem item;
    item.chart = &line;
    item.kind = Xlsx::kChartTwoCell;
    item.from = {3, 0, 1, 0};
    item.to = {10, 0, 15, 0};
    book.Drawings().front()->items.push_back(item);
    ASSERT_TRUE(book.Save(path));
  }
  const std::string dump = RunCommand(
      "PYTHONIOENCODING=utf-8 /usr/bin/python3 " +
          ShellQuote(std::string(std::getenv("ORV_TEST_SOURCE_DIR")) + "/tests/xlsx/workbook/read_charts.py") + " " +
          ShellQuote(path) + " 2>&1",
      status);
  ASSERT_EQ(status, 0) << dump;
  // The reader lists each cell, the comment on B1, the chart title, the series title and both
  // ranges with their cached values.
  EXPECT_EQ(dump,
            "sheet \"Rat's artery\"\n"
            "A1 't'\n"
            "B1 'Diameter'\n"
            "comment B1 'note\\rtwo'\n"
            "A2 1\n"
            "B2 10.5\n"
            "A3 2\n"
            "B3 11\n"
            "A4 3\n"
            "B4 11.5\n"
            "A5 'first\\r\\nsecond'\n"
            "B5 'a\\rb'\n"
            "chart 'Vessel\\rdiameter'\n"
            "series 'Inner diameter'\n"
            "  categories 'Rat''s artery'!$A2:$A4 [1, 2, 3]\n"
            "  values 'Rat''s artery'!$B2:$B4 [10.5, 11, 11.5]\n");
}

// Records and flags that disagree, and a drawing whose number is not its
// sheet's, still give a package whose references all resolve.
TEST_F(WorkbookTest, ReferencesFollowTheRecordsThatExist) {
  const std::string path = out_ / "consistent.xlsx";
  {
    CWorkbook book(XlsxTextRecord("Lab"));
    book.CreateDrawing();  // drawing 1 belongs to no sheet
    Xlsx::CWorksheet& first = book.AddSheet(XlsxTextRecord("First"), {});
    Xlsx::CWorksheet& second = book.AddSheet(XlsxTextRecord("Second"), {});
    first.AddCell(std::int32_t{1}, 0);
    // One record is changed and pushed twice, once for an existing sheet and once for a number no
    // sheet has.
    Xlsx::CommentRecord record;
    record.sheetNumber = first.GetNumber();  // flag not set
    record.runs.push_back({Xlsx::StyleFont(), XlsxTextRecord("note")});
    book.Comments().push_back(record);
    record.sheetNumber = 9;  // no such sheet
    book.Comments().push_back(record);
    second.SetHasComments(true);  // no record
    Xlsx::CChart& chart = AddChart(book);
    chart.mainSeries.push_back(Series(first, 0, "s"));
    Xlsx::DrawingItem item;
    item.chart = &chart;
    item.kind = Xlsx::kChartTwoCell;
    // Only the end anchor is set; from keeps its defaults.
    item.to = {5, 0, 10, 0};
    book.Drawings()[1]->items.push_back(item);  // the first sheet's, number 2
    ASSERT_TRUE(book.Save(path));
  }
  const std::vector<std::string> entries = EntryNames(path);
  // Parts follow the records: sheet 1's comment is written although its flag was never set, and
  // the chart's drawing keeps its own number 2.
  for (const char* name : {"xl/comments1.xml", "xl/drawings/vmlDrawing1.vml", "xl/drawings/drawing2.xml"})
    EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 1) << name;
  // A flag with no record writes nothing, a record for a missing sheet writes nothing, and sheet 2
  // then needs no relationships part.
  for (const char* name : {"xl/comments2.xml", "xl/comments9.xml", "xl/worksheets/_rels/sheet2.xml.rels"})
    EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 0) << name;
  const std::string folder = Unpack(path);
  const std::string rels = Part(folder, "xl/worksheets/_rels/sheet1.xml.rels");
  // Sheet 1's relationships point to drawing2, the drawing's own number, not the sheet's number.
  EXPECT_NE(rels.find("Target=\"../drawings/drawing2.xml\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"../comments1.xml\""), std::string::npos) << rels;
  // With no written comments part, sheet 2 carries no legacyDrawing reference.
  EXPECT_EQ(Part(folder, "xl/worksheets/sheet2.xml").find("legacyDrawing"), std::string::npos);
  const std::string types = Part(folder, "[Content_Types].xml");
  EXPECT_NE(types.find("PartName=\"/xl/comments1.xml\""), std::string::npos);
  EXPECT_EQ(types.find("PartName=\"/xl/comments2.xml\""), std::string::npos);

  int status = 0;
  const std::string dump = RunCommand(
      "/usr/bin/python3 " +
          ShellQuote(std::string(std::getenv("ORV_TEST_SOURCE_DIR")) + "/tests/xlsx/workbook/read_records.py") + " " +
          ShellQuote(path) + " 2>&1",
      status);
  ASSERT_EQ(status, 0) << dump;
  // The reader must resolve every reference: both sheets, the comment on A1 by the author Lab, and
  // one line chart on First.
  EXPECT_EQ(dump, "sheets ['First', 'Second']\ncomment First A1 'note' Lab\nchart First LineChart 1\n");
}

}  // namespace
}  // namespace XlsxTest
