/*
 * Tests for XmlWriter that write small parts through a helper, compare the exact bytes after the
 * declaration and check every part with a shared well-formedness validator. The cases cover
 * nesting and self-closing elements, escaping in attributes and content, replacing bytes XML
 * cannot hold, formatting numbers in the C locale, reporting files that cannot be written, random
 * byte strings that must stay well-formed, and text read back through xmllint. Writers live in
 * inner scopes, so their destructors close open elements and flush before a file is read.
 */
#include "xlsx/xml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "platform/os/folders.h"
#include "tests/support/test_support.h"
#include "tests/xlsx/writer/xlsx_test_util.h"

namespace Xlsx {
namespace {

using XlsxTest::kDeclaration;
using XlsxTest::ReadFile;

// Writes one part through `write`, lets the writer's destructor finish it and
// returns everything after the declaration line.
std::string Written(const std::function<void(XmlWriter&)>& write) {
  ORV::Test::TempDir dir;
  const std::string path = dir / "part.xml";
  {
    XmlWriter w(path);
    EXPECT_TRUE(w.IsOpen());
    write(w);
  }
  // Every case in the table tests below passes through here, so each one also proves that its
  // output parses.
  XlsxTest::ExpectWellFormed(path);
  const std::string text = ReadFile(path);
  const std::string declaration = kDeclaration;
  EXPECT_EQ(text.substr(0, declaration.size()), declaration);
  // std::min keeps substr from throwing std::out_of_range when the file is shorter than the
  // declaration, for example when the writer never opened; the EXPECT_EQ above has already
  // reported that.
  return text.substr(std::min(declaration.size(), text.size()));
}

// Each case lists the calls and the exact bytes expected; an element that gets no child and no
// content is written self-closing.
TEST(XmlWriter, WritesElementsExactly) {
  struct Case {
    const char* name;
    std::function<void(XmlWriter&)> write;
    std::string expected;
  };
  const Case cases[] = {
      {"empty element",
       [](XmlWriter& w) {
         w.Tag("a");
         w.End();
       },
       "<a/>"},
      {"attribute",
       [](XmlWriter& w) {
         w.Tag("a");
         w.Attr("x", 1);
         w.End();
       },
       "<a x=\"1\"/>"},
      {"nested",
       [](XmlWriter& w) {
         w.Tag("a");
         w.Tag("b");
         w.End();
         w.End();
       },
       "<a><b/></a>"},
      {"content child",
       [](XmlWriter& w) {
         w.Tag("a");
         w.TagOnlyContent("v", std::uint64_t{5});
         w.End();
       },
       "<a><v>5</v></a>"},
      {"leaf",
       [](XmlWriter& w) {
         w.Tag("a");
         w.BeginLeaf("b");
         w.Attr("y", 2);
         w.EndLeaf();
         w.End();
       },
       "<a><b y=\"2\"/></a>"},
      {"attributes after children are closed",
       [](XmlWriter& w) {
         // The attribute on a is written before b opens, so the start tag's closing bracket comes
         // only with the first child.
         w.Tag("a");
         w.Attr("k", "v");
         w.Tag("b");
         w.Attr("n", 1);
         w.End();
         w.TagOnlyContentRaw("c", "raw");
         w.End();
       },
       "<a k=\"v\"><b n=\"1\"/><c>raw</c></a>"},
      {"text content",
       [](XmlWriter& w) {
         w.Tag("a");
         w.Content("x<y");
         w.End();
       },
       "<a>x&lt;y</a>"},
      {"empty text content closes with an end tag",
       [](XmlWriter& w) {
         w.Tag("a");
         // Even empty content puts the element in content form, so End writes an end tag instead
         // of a self-closing one.
         w.Content("");
         w.End();
       },
       "<a></a>"},
      {"integer attributes",
       [](XmlWriter& w) {
         w.Tag("a");
         w.Attr("i", std::int32_t{-7});
         w.Attr("u", std::uint32_t{4000000000u});
         // The largest uint64 value checks that attribute formatting narrows no integer type.
         w.Attr("w", std::numeric_limits<std::uint64_t>::max());
         w.AttrRaw("r", "fixed");
         w.End();
       },
       "<a i=\"-7\" u=\"4000000000\" w=\"18446744073709551615\" r=\"fixed\"/>"},
      {"destructor closes what is open, innermost first",
       [](XmlWriter& w) {
         // No End calls here: the destructor closes c, then b, then a.
         w.Tag("a");
         w.Tag("b");
         w.Attr("x", 1);
         w.TagOnlyContent("t", "z");
         w.Tag("c");
       },
       "<a><b x=\"1\"><t>z</t><c/></b></a>"},
  };
  // The case name goes into the failure message, so a failure shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

TEST(XmlWriter, EscapesMarkupAndPassesUtf8) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, four bytes
  const std::string text = "a<b & 'c' \"d\" > \xC2\xB5" + clef;
  // All five markup characters are escaped in attributes and in content, while the multibyte UTF-8
  // sequences pass through byte for byte.
  const std::string escaped = "a&lt;b &amp; &apos;c&apos; &quot;d&quot; &gt; \xC2\xB5" + clef;
  EXPECT_EQ(Written([&](XmlWriter& w) {
              w.Tag("a");
              w.Attr("t", text);
              w.TagOnlyContent("v", text);
              w.End();
            }),
            "<a t=\"" + escaped + "\"><v>" + escaped + "</v></a>");
}

TEST(XmlWriter, TextThatXmlCannotHoldIsMadeSafe) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string text;
    std::string inAttribute;
    std::string inContent;
  };
  // Controls are dropped from attributes but become _xHHHH_ escapes in content. In attributes,
  // tab, line feed and carriage return become character references so attribute-value
  // normalization does not turn them into spaces. Content keeps tab and line feed as they are and
  // escapes only the carriage return, which a reader would otherwise fold. Malformed UTF-8 yields
  // one replacement per bad byte: the three-byte encoded surrogate gives three. In content, a
  // literal escape gets its underscore escaped, so decoding returns the original text.
  const Case cases[] = {
      {"control character", "a\x01z", "az", "a_x0001_z"},
      {"NUL", std::string("a\0z", 3), "az", "a_x0000_z"},
      {"escape character and unit separator", "\x1B\x1F", "", "_x001B__x001F_"},
      {"tab, line feed and carriage return as a reader keeps them", "t\tn\nr\r", "t&#9;n&#10;r&#13;", "t\tn\nr&#13;"},
      {"stray continuation byte", "a\x80z", "a" + fffd + "z", "a" + fffd + "z"},
      {"invalid lead byte", "\xFF", fffd, fffd},
      {"truncated sequence", "\xE2\x82", fffd + fffd, fffd + fffd},
      {"overlong form", "\xC0\x80", fffd + fffd, fffd + fffd},
      {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd, fffd + fffd + fffd},
      {"noncharacter U+FFFE", "\xEF\xBF\xBE", fffd, fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd},
      {"literal escape sequence keeps its meaning", "_x0041_", "_x0041_", "_x005F_x0041_"},
      {"underscore that starts no escape", "_x00_ a_b _xZZZZ_", "_x00_ a_b _xZZZZ_", "_x00_ a_b _xZZZZ_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&](XmlWriter& w) {
                w.Tag("a");
                w.Attr("t", c.text);
                w.TagOnlyContent("v", c.text);
                w.Content(c.text);
                w.End();
              }),
              "<a t=\"" + c.inAttribute + "\"><v>" + c.inContent + "</v>" + c.inContent + "</a>")
        << c.name;
  }
}

// The expected texts use at most sixteen significant digits and switch to exponent form for very
// large or very small magnitudes, for example 1/3 gives sixteen threes. Infinities and NaN use the
// spellings of XML Schema's double type.
TEST(XmlWriter, FormatsNumbersLikeTheCLocale) {
  const struct {
    double value;
    const char* text;
  } doubles[] = {
      {0.25, "0.25"},
      {15.0, "15"},
      {1e20, "1e+20"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-2.5, "-2.5"},
      {1e-7, "1e-07"},
      {0.0, "0"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NaN"},
  };
  ORV::Test::CommaLocale comma;  // the user's decimal comma must not show
  for (const auto& d : doubles) EXPECT_EQ(FormatDouble(d.value), d.text) << d.text;
  EXPECT_EQ(Written([](XmlWriter& w) {
              w.Tag("a");
              w.Attr("d", 1234567.5);
              // The float widens to double before formatting, so its binary error shows when it is
              // cut to sixteen significant digits.
              w.Attr("f", 0.1f);
              w.End();
            }),
            "<a d=\"1234567.5\" f=\"0.1000000014901161\"/>");
}

TEST(XmlWriter, ReportsFilesThatCannotBeWritten) {
  ORV::Test::TempDir dir;
  const std::string missing = dir / "no-such-folder/part.xml";
  {
    // The folder does not exist, so opening fails; the writing calls that follow must do nothing
    // harmful, and Close must report the failure.
    XmlWriter w(missing);
    EXPECT_FALSE(w.IsOpen());
    w.Tag("a");
    w.Attr("x", 1);
    w.End();
    EXPECT_FALSE(w.Close());
  }
  // A failed open leaves no file behind.
  EXPECT_FALSE(ORV::OS::PathExists(missing));
  // An empty path also fails to open, and Close returns false.
  EXPECT_FALSE(XmlWriter("").Close());

  // A full disk: a part that fits the buffer fails when it is closed, a large
  // one while it is written.
  for (std::size_t bytes : {std::size_t{10}, std::size_t{300000}}) {
    // On Linux, /dev/full opens normally, but every write to it fails for lack of space.
    XmlWriter w("/dev/full");
    ASSERT_TRUE(w.IsOpen());
    w.Tag("a");
    w.Content(std::string(bytes, 'x'));
    EXPECT_FALSE(w.Close()) << bytes;
    // A second Close returns the stored result instead of trying again.
    EXPECT_FALSE(w.Close()) << "the result stays";
  }

  const std::string good = dir / "good.xml";
  XmlWriter w(good);
  w.Tag("a");
  // Close finishes the open element, so the file ends with a self-closing a.
  EXPECT_TRUE(w.Close());
  w.Tag("b");  // after Close nothing more is written
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(ReadFile(good), std::string(kDeclaration) + "<a/>");
}

// Random byte strings, with markup characters, controls, surrogates and broken
// sequences over-represented, always make well-formed XML wherever they go.
TEST(XmlWriter, AnyBytesMakeWellFormedXml) {
  static const std::string kPieces[] = {"&",
                                        "<",
                                        ">",
                                        "\"",
                                        "'",
                                        "_x0041_",
                                        "_",
                                        "\t",
                                        "\r",
                                        "\n",
                                        "]]>",
                                        "\xED\xA0\x80",
                                        "\xEF\xBF\xBE",
                                        "\xC2",
                                        "\xF0\x9D\x84\x9E",
                                        "\xC0\xAF",
                                        std::string(1, '\0')};
  // A fixed seed produces the same 300 strings on every run, so a failure can be reproduced.
  std::mt19937 random(20240305);
  ORV::Test::TempDir dir;
  std::vector<std::string> paths;
  for (int n = 0; n < 300; ++n) {
    std::string text;
    // Each string has 0 to 39 units. One unit in three is a piece from the table, and the rest are
    // any byte, including bytes that cannot start valid UTF-8.
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      if (random() % 3 == 0)
        text += kPieces[random() % std::size(kPieces)];
      else
        text += static_cast<char>(random() % 256);
    }
    paths.push_back(dir / ("p" + std::to_string(n) + ".xml"));
    // The writer is destroyed at the end of each iteration and closes u and r, because no End is
    // called.
    XmlWriter w(paths.back());
    w.Tag("r");
    w.Attr("a", text);
    w.TagOnlyContent("t", text);
    w.Tag("u");
    w.Attr("b", text);
    w.Content(text);
  }
  // All the parts are validated together in a single call after the loop.
  XlsxTest::ExpectWellFormed(paths);
}

// Valid text without forbidden characters, tabs, line feeds and carriage
// returns included, reads back unchanged.
TEST(XmlWriter, ValidTextReadsBackUnchanged) {
  // No hex digits, so no piece sequence can look like an "_xHHHH_" escape.
  static const char* kPieces[] = {"q",
                                  "&",
                                  "<",
                                  ">",
                                  "\"",
                                  "'",
                                  "_",
                                  "x",
                                  " ",
                                  "]]>",
                                  "\t",
                                  "\n",
                                  "\r\n",
                                  "\r",
                                  "\xC2\xB5",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9D\x84\x9E"};
  std::mt19937 random(7);
  ORV::Test::TempDir dir;
  for (int n = 0; n < 12; ++n) {
    std::string text;
    // The carriage return pieces check that content escapes CR, since a reader would otherwise
    // turn CR LF into a single line feed.
    for (int k = 0; k < 20; ++k) text += kPieces[random() % std::size(kPieces)];
    const std::string path = dir / "p.xml";
    {
      XmlWriter w(path);
      w.Tag("r");
      w.Attr("a", text);
      // The trailing line feed and tab check that whitespace at the end of content is kept.
      w.TagOnlyContent("t", text + "\n\t");
    }
    for (const auto& [xpath, expected] :
         {std::pair<std::string, std::string>{"string(/r/@a)", text}, {"string(/r/t)", text + "\n\t"}}) {
      int status = 0;
      // XPath string() returns the value after the reader has decoded references and normalized
      // whitespace, so this compares what a consumer actually sees with the text that was written.
      std::string out = XlsxTest::RunCommand("xmllint --xpath '" + xpath + "' " + XlsxTest::ShellQuote(path), status);
      // On failure, the whole part is printed to help find the bad bytes.
      ASSERT_EQ(status, 0) << ReadFile(path);
      ASSERT_FALSE(out.empty());
      out.pop_back();  // xmllint ends its answer with a line feed
      EXPECT_EQ(out, expected) << xpath;
    }
  }
}

}  // namespace
}  // namespace Xlsx
