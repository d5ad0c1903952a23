// The small shared functions of core/base: time texts, shear stress, random
// names, paths and the DPI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/base/dpi.h"
#include "core/base/paths.h"
#include "core/base/random_name.h"
#include "core/base/shear_stress.h"
#include "core/base/time_text.h"
#include "platform/os/folders.h"
#include "platform/os/tick_source.h"
#include "tests/support/test_support.h"

namespace ORV {
namespace {

// Each row is checked in both directions where it can be: Whole rows must format to their text and
// parse back, while ParseOnly rows parse texts the formatter would not produce. Examples are
// leading zeros, surrounding blanks, "1:60" read as 1·60+60 = 120 with no field range check, and
// ":" or "" read as 0.
TEST(TimeText, FormatsAndParsesBothWaysInAnyLocale) {
  enum Kind {
    Whole,      // FormatTimeSeconds gives the text, ParseTimeText gives the seconds back
    Fraction,   // FormatTimeSecondsFraction gives the text (which ParseTimeText refuses: '.')
    ParseOnly,  // ParseTimeText gives the seconds
    Refused,    // ParseTimeText returns false
  };
  struct Case {
    Kind kind;
    std::string text;
    double seconds;
  };
  // The parser takes up to twelve digits ("999999999999") but refuses thirteen, and refuses any
  // sign. The embedded NUL row is refused because the whole string_view length is read, not just
  // the part before the NUL. Fraction rows show the formatter cutting rather than rounding: 1.159
  // gives "01.15" and 44/15 = 2.933… gives "02.93".
  const Case cases[] = {
      {Whole, "1:02:05", 3725},
      {Whole, "2:05", 125},
      {Whole, "59", 59},
      {Whole, "1:00:00", 3600},
      {Whole, "1:00", 60},
      {Whole, "0", 0},
      {Whole, "100:00:01", 360001},
      {Fraction, "1:02:05.50", 3725.5},
      {Fraction, "01:05.25", 65.25},
      {Fraction, "05.50", 5.5},
      {Fraction, "00.00", 0},
      {Fraction, "01:00.00", 60},
      {Fraction, "10:00:00.25", 36000.25},
      // Times of whole milliseconds read as they are, though their seconds
      // have no exact binary fraction; the rest is cut to the hundredth.
      {Fraction, "01.15", 1150 / 1000.0},
      {Fraction, "29.07", 29070 / 1000.0},
      {Fraction, "01:04.10", 64100 / 1000.0},
      {Fraction, "02.93", 44 / 15.0},
      {Fraction, "01.15", 1.159},
      {Fraction, "-1.15", -1.15},
      {ParseOnly, "90", 90},
      {ParseOnly, "", 0},
      {ParseOnly, "00:00:59", 59},
      {ParseOnly, " \t2:05\r\n", 125},
      {ParseOnly, "1:60", 120},
      {ParseOnly, ":", 0},
      {ParseOnly, "999999999999", 999999999999.0},
      {Refused, "1.5", 0},
      {Refused, "01:05.25", 0},
      {Refused, "abc", 0},
      {Refused, "1 h", 0},
      {Refused, "-5", 0},
      {Refused, "+5", 0},
      {Refused, "1:2:3:4", 0},
      {Refused, "1234567890123", 0},
      {Refused, std::string(40, '9'), 0},
      {Refused,
       std::string("1\0"
                   "2",
                   3),
       0},
  };
  // The comma locale lives in the optional only during the second pass, so the same table must
  // hold whether or not the process locale uses a decimal comma.
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "comma locale" : "C locale");
    std::optional<ORV::Test::CommaLocale> locale;
    if (comma) locale.emplace();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      // The sentinel makes a parse that reports success without writing its output fail the
      // equality check.
      std::int64_t parsed = -12345;
      const bool ok = ParseTimeText(std::string_view(c.text), parsed);
      switch (c.kind) {
        case Whole:
          EXPECT_EQ(FormatTimeSeconds(static_cast<std::uint32_t>(c.seconds)), c.text);
          // Whole rows go on to the ParseOnly checks, so their text must also parse back to the
          // same whole seconds.
          [[fallthrough]];
        case ParseOnly:
          EXPECT_TRUE(ok);
          EXPECT_EQ(parsed, static_cast<std::int64_t>(c.seconds));
          break;
        case Fraction:
          EXPECT_EQ(FormatTimeSecondsFraction(c.seconds), c.text);
          // Every Fraction text contains '.', which the parser refuses, so each Fraction row also
          // proves the parser rejects fractional seconds.
          EXPECT_FALSE(ok);
          break;
        case Refused:
          EXPECT_FALSE(ok);
          break;
      }
    }
  }
  std::int64_t out = 0;
  // The cast selects the C-string overload, and a null pointer must be refused rather than read.
  EXPECT_FALSE(ParseTimeText(static_cast<const char*>(nullptr), out));
  EXPECT_TRUE(ParseTimeText("2:05", out));
  EXPECT_EQ(out, 125);
}

// Swapping the first two arguments negates the result (17825.35… against −17825.35…). Equal
// arguments, including the all-zero row with zero flow, must give exactly 0, not a NaN or
// infinity.
TEST(ShearStress, FollowsTheFormulaWithItsOwnPiAndIsZeroForNoDistance) {
  struct Case {
    double a, b, flow, expected;
  };
  const Case cases[] = {
      {0, 2, 60, 8912676.823330358},  // r = 1: 0.028e9 / 3.14159265
      {10, 30, 120, 17825.353646660716}, {30, 10, 120, -17825.353646660716}, {5, 5, 100, 0.0}, {0, 0, 0, 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ShearStress(c.a, c.b, c.flow), c.expected) << c.a << " " << c.b;
  EXPECT_NE(ShearStress(0, 2, 60), 0.028e9 / kPi) << "uses 3.14159265, not pi";
}

// The fixed draws pin exact names, while the seeded sweep checks only shape. For draws below 32768
// the result has four alphabet characters, the third is 'a' or 'b' and the fourth is always 'a'.
TEST(RandomName, FourCharactersOfTheAlphabetFromOneDraw) {
  struct Case {
    std::uint32_t draw;
    const char* name;
  };
  const Case cases[] = {
      {0, "aaaa"},        // 65535: bytes FF FF 00 00, negative bytes pick the first character
      {9999999, "aaaa"},  // taken modulo 9999999
      {32767, "ahba"},    // 98302: bytes FE 7F 01 00
      {1234567, "aaTa"}, {0xFFFFFFFFu, "naQa"},
  };
  // Each lambda returns the same draw on every call, so the name depends on that one value alone.
  for (const auto& c : cases) EXPECT_EQ(MakeRandomName([&] { return c.draw; }), c.name) << c.draw;

  // A fixed seed keeps the 2000-draw sweep repeatable from run to run.
  std::mt19937 gen(7);
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t draw = gen() % 32768u;
    const std::string name = MakeRandomName([&] { return draw; });
    ASSERT_EQ(name.size(), 4u);
    for (char ch : name) ASSERT_NE(kRandomNameAlphabet.find(ch), std::string_view::npos) << name;
    ASSERT_TRUE(name[2] == 'a' || name[2] == 'b') << name;
    ASSERT_EQ(name[3], 'a') << name;
  }

  // Seeded with the tick count: the same tick gives the same name.
  OS::ManualTickSource ticks(123456);
  // While scoped is alive the tick source stays at 123456, so the no-argument overload sees the
  // same tick on both calls and must return the same name.
  OS::ScopedTickSource scoped(ticks);
  const std::string first = MakeRandomName();
  EXPECT_EQ(MakeRandomName(), first);
  EXPECT_EQ(first.size(), 4u);
}

// JoinPath adds a separator only when the first part lacks one, keeps a backslash-ended prefix as
// it is, and returns the second part alone when the first is empty.
TEST(Paths, JoinBuildAndSplit) {
  struct Join {
    const char *a, *b, *joined;
  };
  for (const Join& j : {Join{"/data/A/", "b", "/data/A/b"}, Join{"/data/A", "b", "/data/A/b"}, Join{"", "b", "b"},
                        Join{"C:\\A\\", "b", "C:\\A\\b"}, Join{"/", "tmp", "/tmp"}})
    EXPECT_EQ(JoinPath(j.a, j.b), j.joined) << j.a;

  // BuildPath merges doubled slashes at part boundaries ("/home/lab" + "/ORV-Settings/"), drops a
  // final trailing slash, and gives "" for an empty list.
  EXPECT_EQ(BuildPath({"/tmp/", "ORV-TX5"}), "/tmp/ORV-TX5");
  EXPECT_EQ(BuildPath({"/home/lab", "/ORV-Settings/", "TX5", "abcD"}), "/home/lab/ORV-Settings/TX5/abcD");
  EXPECT_EQ(BuildPath({"relative", "x"}), "relative/x");
  EXPECT_EQ(BuildPath(std::vector<std::string>{"/only/"}), "/only");
  EXPECT_EQ(BuildPath(std::vector<std::string>{}), "");

  struct Name {
    const char *path, *name;
  };
  // Both '/' and '\\' split the name, even mixed in one path, and a path ending in a separator has
  // an empty file name.
  for (const Name& n : {Name{"C:\\Data\\video 1.avi", "video 1.avi"}, Name{"/home/lab/exp.tvx", "exp.tvx"},
                        Name{"D:/mixed\\style/file.dta", "file.dta"}, Name{"plain", "plain"}, Name{"/dir/", ""}})
    EXPECT_EQ(GetFileNamePart(n.path), n.name) << n.path;
}

// Titles are trimmed, a blank title becomes "Untitled", and each reserved or control character
// becomes '_'. Leading dots are dropped and UTF-8 letters are kept before the extension is
// appended.
TEST(Paths, AnExperimentsTitleBecomesAFileNameASaveDialogCanOffer) {
  // The 199 'a's put the two-byte "é" at bytes 200–201. The expected name keeps only the 'a's, so
  // the cut must not split a character and everything after it goes.
  const std::string longTitle = std::string(199, 'a') + "\xC3\xA9" + "tail";  // "é" across the 200-byte cut
  const struct {
    std::string title;
    const char* extension;
    std::string name;
  } cases[] = {
      {"Rat aorta 3", ".tvx", "Rat aorta 3.tvx"},
      {"", ".xlsx", "Untitled.xlsx"},
      {"   ", ".csv", "Untitled.csv"},
      {"  Mesenteric artery, 37.5 C  ", ".tvx", "Mesenteric artery, 37.5 C.tvx"},
      {"a/b\\c:d*e?f\"g<h>i|j", ".tvx", "a_b_c_d_e_f_g_h_i_j.tvx"},
      {"line\nbreak\ttab", ".tvx", "line_break_tab.tvx"},
      {"..hidden", ".tvx", "hidden.tvx"},
      {"Gef\xC3\xA4\xC3\x9F", ".csv", "Gef\xC3\xA4\xC3\x9F.csv"},
      {longTitle, ".tvx", std::string(199, 'a') + ".tvx"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameFromTitle(c.title, c.extension), c.name) << c.title;
}

// With the environment sandboxed under home.root(), the temp folder resolves to its "/tmp" and the
// data home to "/home/.local/share" beneath it.
TEST(Paths, UserFoldersFollowTheEnvironment) {
  ORV::Test::SandboxedHome home;
  EXPECT_EQ(JoinPath(OS::TempDir(), "x.log"), home.root() + "/tmp/x.log");
  EXPECT_EQ(OS::DataHome(), home.root() + "/home/.local/share");
}

// Only regular files directly in the folder count: a.lua and b.lua give 2. The file in "sub"
// stays, the symlink is not counted, and its target outside the folder survives.
TEST(Paths, DeleteFilesInFolderDeletesOnlyItsOwnFiles) {
  ORV::Test::TempDir dir;
  const std::string folder = dir / "scripts";
  ASSERT_TRUE(OS::EnsureDir(folder + "/sub"));
  ASSERT_TRUE(OS::AtomicWriteFile(folder + "/a.lua", std::string_view("a")));
  ASSERT_TRUE(OS::AtomicWriteFile(folder + "/b.lua", std::string_view("b")));
  ASSERT_TRUE(OS::AtomicWriteFile(folder + "/sub/c.lua", std::string_view("c")));
  const std::string outside = dir / "outside.lua";
  ASSERT_TRUE(OS::AtomicWriteFile(outside, std::string_view("keep")));
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/link.lua").c_str()), 0);

  EXPECT_EQ(DeleteFilesInFolder(folder), 2);
  EXPECT_FALSE(OS::PathExists(folder + "/a.lua"));
  EXPECT_TRUE(OS::PathExists(folder + "/sub/c.lua"));
  EXPECT_TRUE(OS::PathExists(outside));
  // A second pass finds nothing left, and a missing folder gives 0 rather than failing.
  EXPECT_EQ(DeleteFilesInFolder(folder), 0);
  EXPECT_EQ(DeleteFilesInFolder(dir / "missing"), 0);
}

// The provider is global state. 96 is returned with no provider, with a provider answering 0 and
// after clearing with nullptr. ScaleByDpi(400, 144) is 400·144/96 = 600, and the test ends with
// the provider cleared for later tests.
TEST(Dpi, FallsBackTo96) {
  EXPECT_EQ(QueryDpi(), 96);
  SetDpiProvider([] { return 144; });
  EXPECT_EQ(QueryDpi(), 144);
  EXPECT_EQ(ScaleByDpi(400, QueryDpi()), 600);
  SetDpiProvider([] { return 0; });
  EXPECT_EQ(QueryDpi(), 96) << "a provider that cannot tell";
  SetDpiProvider(nullptr);
  EXPECT_EQ(QueryDpi(), 96);
}

}  // namespace
}  // namespace ORV
