// The custom-trace dialog's logic without widgets: new-trace defaults, save
// with its files and notifications, the syntax check, cancel and delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "core/base/paths.h"
#include "custom_traces/ui/custom_trace_dialog_model.h"
#include "platform/os/file_replace.h"
#include "platform/os/folders.h"
#include "tests/support/test_support.h"

namespace ORV::Traces {
namespace {

// Holds one PostMessage call's arguments; calls are stored in the order they are made, so a test
// can check how many notifications a step sent and what the latest one carried.
struct Posted {
  std::uint32_t message;
  OS::WPARAM wParam;
  OS::LPARAM lParam;
};

// Stands in for the model's notify target: every post is recorded rather than delivered, and each
// one reports success, so the model never sees a failed post.
class RecordingTarget : public OS::MessageTarget {
 public:
  bool PostMessage(std::uint32_t message, OS::WPARAM wParam, OS::LPARAM lParam) override {
    posted.push_back({message, wParam, lParam});
    return true;
  }
  std::vector<Posted> posted;
};

// `text` against a pattern in which 'H' stands for an upper-case hexadecimal
// digit, 'd' for a decimal digit and 's' for a sign; every other character
// for itself.
bool MatchesPattern(const std::string& text, const std::string& pattern) {
  // The pattern is positional, so the lengths must match first. For example, a 35-character id
  // fails the 36-character id pattern before any character is compared.
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Each byte is cast to unsigned char before isdigit, because passing a negative char is
    // undefined. 'H' accepts only upper-case A to F, so an id written in lower case does not
    // match.
    const bool ok = pattern[i] == 'H'   ? (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))
                    : pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(c)) != 0
                    : pattern[i] == 's' ? (c == '+' || c == '-')
                                        : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

// Returns bare file names, not paths, sorted so that the tests' expected lists do not depend on
// directory iteration order. std::filesystem::directory_iterator throws if the folder does not
// exist.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads at most 1 << 20 bytes. A failed read is a non-fatal failure that names the path, and the
// test carries on with the returned text.
std::string ReadText(const std::string& path) {
  std::string text;
  EXPECT_TRUE(OS::ReadFile(path, text, 1 << 20)) << path;
  return text;
}

// Each test gets a fresh temporary folder, a model filled from it (so it starts with no traces), a
// recording notify target, and records of every question asked and error shown.
class DialogModelTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, not in the order written here. model is declared
  // last, so dir.path() is already valid and the lambdas can safely use questions, answer and
  // errors. Declaring model above dir would make it read a TempDir that has not been constructed
  // yet.
  DialogModelTest()
      : target(std::make_shared<RecordingTarget>()),
        model(
            dir.path(), "None",
            [this](const std::string& q) {
              // Answers with the value `answer` holds at the moment of asking, so a test can flip
              // it between calls, as the delete test does.
              questions.push_back(q);
              return answer;
            },
            [this](const std::string& m) { errors.push_back(m); }) {
    // The target is set before Fill, so every notification the model sends lands in
    // target->posted.
    model.SetNotifyTarget(target);
    model.Fill();
  }

  // A new trace saved with `code`.
  void SaveNew(const std::string& name, const std::string& code) {
    // Starts from the fields a new trace shows and changes only name and code. The ASSERT below
    // returns only from this helper, so the calling test keeps running after a failed save.
    model.New();
    CustomTraceFields f = model.Shown();
    f.name = name;
    f.code = code;
    ASSERT_EQ(model.Save(f), CustomTraceDialogModel::SaveResult::Saved);
  }

  // dir is declared first and so destroyed last, which keeps the folder in place until model has
  // been destroyed.
  ORV::Test::TempDir dir;
  std::shared_ptr<RecordingTarget> target;
  std::vector<std::string> questions;
  std::vector<std::string> errors;
  // Defaults to true so that a delete goes through unless a test sets it otherwise.
  bool answer = true;
  CustomTraceDialogModel model;
};

TEST_F(DialogModelTest, NewTraceHasTheDefaultsAndWaitsInEditMode) {
  EXPECT_TRUE(model.Traces().empty());
  EXPECT_FALSE(model.CanEdit());
  model.New();
  ASSERT_EQ(model.Traces().size(), 1u);
  EXPECT_EQ(model.Selection(), 0);
  EXPECT_TRUE(model.Editing());
  CustomTraceFields expected;
  expected.name = "Custom script";
  expected.sampleRate = 0;
  expected.unitIndex = 0;
  expected.unitText = "None";
  expected.autoRange = expected.showUnit = true;
  expected.minimum = "0";
  expected.maximum = "100";
  expected.horizontal = expected.vertical = "5";
  expected.code = "return ";
  EXPECT_EQ(model.Shown(), expected);
  const auto trace = model.Traces()[0]->GetTrace();
  EXPECT_FALSE(trace->Stored);
  // The id takes the 8-4-4-4-12 form in upper-case hexadecimal digits.
  EXPECT_TRUE(MatchesPattern(trace->Id, "HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH")) << trace->Id;
  // The creation date is date and time, then a sign and a four-digit offset.
  EXPECT_TRUE(MatchesPattern(trace->CreationDate, "dddd-dd-ddTdd:dd:ddsdddd")) << trace->CreationDate;
  model.New();
  // Each New draws a fresh id, so two traces that have not been saved yet cannot collide.
  EXPECT_NE(model.Traces()[1]->GetTrace()->Id, trace->Id);
  EXPECT_TRUE(FilesIn(dir.path()).empty()) << "nothing is written before a save";
}

TEST_F(DialogModelTest, SavingTwiceLeavesOneDefinitionFileAndTheIndexNamesIt) {
  SaveNew("Twice", "return 1");
  const auto trace = model.Traces()[0]->GetTrace();
  const std::string first = GetFileNamePart(trace->FileName);
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{first, "Scripts.xml"}));

  model.Edit();
  CustomTraceFields f = model.Shown();
  f.code = "return 2 * OuterDiameter";
  // The saved limits below show that " -20" is read as -20 and "0,0" as 0. The later test shows
  // that "12,5" is refused.
  f.minimum = " -20";
  f.maximum = "0,0";
  f.horizontal = "100";
  ASSERT_EQ(model.Save(f), CustomTraceDialogModel::SaveResult::Saved);
  EXPECT_FALSE(model.Editing());
  EXPECT_EQ(model.Selection(), 0);
  // A definition file is named by the SHA-256 hex of the trace plus ".xml". New code therefore
  // gives a new name, and the file under the old name has to be removed.
  const std::string second = ScriptSha256Hex(*trace) + ".xml";
  EXPECT_NE(second, first);
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{second, "Scripts.xml"}))
      << "the first code's file is gone, and no temporary file is left";
  EXPECT_EQ(trace->FileName, dir / second);
  EXPECT_TRUE(trace->Stored);
  EXPECT_EQ(trace->MinimumLimit, -20);
  EXPECT_EQ(trace->MaximumLimit, 0);
  EXPECT_EQ(trace->HorizontalLabels, 100);

  const auto reread = ReadCustomTraceXml(dir / second);
  EXPECT_EQ(reread->Code, "return 2 * OuterDiameter");
  // The index is compared byte for byte: the XML declaration, then one tab-indented Script element
  // per trace carrying its file name and id.
  EXPECT_EQ(ReadText(dir / "Scripts.xml"), "<?xml version=\"1.0\"?>\n<Scripts>\n\t<Script name=\"" + second +
                                               "\" id=\"" + trace->Id + "\" />\n</Scripts>\n");
  // Two posts, one from each of the two saves so far.
  ASSERT_EQ(target->posted.size(), 2u);
  EXPECT_EQ(target->posted[1].message, 0x81Au);
  EXPECT_EQ(target->posted[1].wParam, 0u);
  EXPECT_EQ(target->posted[1].lParam, 0);

  // A second trace is saved with its own index in the notification.
  SaveNew("Other", "return 3");
  // wParam follows the saved trace's position in the list: 0 for the first trace, 1 for this one.
  EXPECT_EQ(target->posted.back().wParam, 1u);
  EXPECT_EQ(model.Lines(), (std::vector<std::string>{"Twice", "Other"}));
}

TEST_F(DialogModelTest, AnInterruptedSaveKeepsTheFormerFiles) {
  SaveNew("Kept", "return 1");
  const auto trace = model.Traces()[0]->GetTrace();
  const std::string file = trace->FileName;
  const std::string index = ReadText(dir / "Scripts.xml");
  model.Edit();
  CustomTraceFields f = model.Shown();
  f.code = "return 5";
  // EXPECT rather than ASSERT is used on the next line, so the interrupt switch is always turned
  // off again and later writes in this process are not affected.
  OS::SetAtomicWriteInterruptForTesting(true);
  EXPECT_EQ(model.Save(f), CustomTraceDialogModel::SaveResult::WriteFailed);
  OS::SetAtomicWriteInterruptForTesting(false);
  EXPECT_EQ(trace->FileName, file) << "the trace keeps its former file";
  EXPECT_EQ(ReadCustomTraceXml(file)->Code, "return 1");
  EXPECT_EQ(ReadText(dir / "Scripts.xml"), index);
  // Exactly one message goes through the error callback, and it is the save failure.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("could not be saved"), std::string::npos) << errors[0];
}

TEST_F(DialogModelTest, ASyntaxErrorChangesNothingAndKeepsEditing) {
  SaveNew("Good", "return 1");
  const auto trace = model.Traces()[0]->GetTrace();
  const CustomTraces before = *trace;
  const auto files = FilesIn(dir.path());
  const std::size_t posts = target->posted.size();
  // "..." is valid as a chunk of its own, but not inside the script's function.
  for (const char* code : {"return (", "...", "return 1 end end", "x = = 2"}) {
    model.Edit();
    CustomTraceFields f = model.Shown();
    f.name = "Renamed";
    f.code = code;
    // Cleared every round, so the equality check sees only this save's message.
    errors.clear();
    EXPECT_EQ(model.Save(f), CustomTraceDialogModel::SaveResult::SyntaxError) << code;
    EXPECT_EQ(errors, std::vector<std::string>{"There is a syntax error in the script!"}) << code;
    EXPECT_TRUE(model.Editing()) << code;
    EXPECT_EQ(*trace, before) << code;
    EXPECT_EQ(FilesIn(dir.path()), files) << code;
    EXPECT_EQ(target->posted.size(), posts) << code;
    // Cancel restores the saved trace, so each round starts again from Edit on the same state.
    model.Cancel();
  }
}

// A save the trace cannot keep is refused before anything changes, and the
// user is told: a trace shown in a window is saved with the experiment,
// whose file holds each text of it up to 65535 bytes of UTF-8 (a longer
// script, name or unit), and its windows draw limits whose minimum lies
// below their maximum only (told as the trace settings tell it). A script
// of exactly that length, and limits the windows draw, are saved.
TEST_F(DialogModelTest, ASaveTheTraceCannotKeepChangesNothingAndKeepsEditing) {
  SaveNew("Good", "return 1");
  const auto trace = model.Traces()[0]->GetTrace();
  const CustomTraces before = *trace;
  const auto files = FilesIn(dir.path());
  const std::size_t posts = target->posted.size();
  std::string accented;
  // 32768 characters but 65536 bytes, one byte over, so the limit counts bytes, not characters.
  for (int i = 0; i < 32768; ++i) accented += "\xC3\xA9";  // 65536 bytes
  using Result = CustomTraceDialogModel::SaveResult;
  const std::string tooLong = "65535 bytes";
  const std::string notDrawn = "Maximum vertical limit must be larger than minimum";
  const struct {
    const char* what;
    std::function<void(CustomTraceFields&)> change;
    Result result;
    std::string told;  // a part of the message
  } cases[] = {
      {"script", [](auto& f) { f.code = "return 1 --" + std::string(65525, 'x'); }, Result::TooLong, tooLong},
      {"name", [&](auto& f) { f.name = accented; }, Result::TooLong, tooLong},
      {"unit", [](auto& f) { f.unitText = std::string(70000, 'u'); }, Result::TooLong, tooLong},
      {"limits 100 to 0",
       [](auto& f) {
         f.minimum = "100";
         f.maximum = "0";
       },
       Result::RangeNotDrawable, notDrawn},
      {"limits 5 to 5",
       [](auto& f) {
         f.minimum = "5";
         f.maximum = "5";
       },
       Result::RangeNotDrawable, notDrawn},
      {"limits -1 to -2",
       [](auto& f) {
         f.minimum = "-1";
         f.maximum = "-2";
       },
       Result::RangeNotDrawable, notDrawn},
      // Each number read whole as typed: what is no value of its edit is
      // refused and named, never read by its leading digits.
      {"a maximum of 12,5", [](auto& f) { f.maximum = "12,5"; }, Result::NotTaken,
       "The maximum takes a whole number from -2147483648 to 2147483647, not \"12,5\"."},
      {"a minimum of 1.500", [](auto& f) { f.minimum = "1.500"; }, Result::NotTaken,
       "The minimum takes a whole number from -2147483648 to 2147483647, not \"1.500\"."},
      {"a maximum beyond 32 bits", [](auto& f) { f.maximum = "99999999999"; }, Result::NotTaken, "99999999999"},
      {"a letter", [](auto& f) { f.maximum = "abc"; }, Result::NotTaken, "not \"abc\""},
      {"label count 3,5", [](auto& f) { f.horizontal = "3,5"; }, Result::NotTaken,
       "The horizontal label count takes a whole number from 1 to 100, not \"3,5\"."},
      {"label count 0", [](auto& f) { f.vertical = "0"; }, Result::NotTaken,
       "The vertical label count takes a whole number from 1 to 100, not \"0\"."},
  };
  // Each case starts from Edit on the saved trace and ends with Cancel, so a refused change cannot
  // carry over into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model.Edit();
    CustomTraceFields f = model.Shown();
    c.change(f);
    errors.clear();
    EXPECT_EQ(model.Save(f), c.result);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.told), std::string::npos) << errors[0];
    EXPECT_TRUE(model.Editing());
    // The whole definition is compared through operator==, not only the field that was changed.
    EXPECT_EQ(*trace, before);
    EXPECT_EQ(FilesIn(dir.path()), files);
    EXPECT_EQ(target->posted.size(), posts);
    model.Cancel();
  }
  model.Edit();
  CustomTraceFields f = model.Shown();
  // "return 1 --" is 11 bytes; with 65524 padding bytes the script is exactly 65535 bytes. The
  // refused case used 65525 padding bytes, for 65536.
  f.code = "return 1 --" + std::string(65524, 'x');
  f.minimum = "-5";
  f.maximum = "5";
  ASSERT_EQ(f.code.size(), 65535u);
  EXPECT_EQ(model.Save(f), CustomTraceDialogModel::SaveResult::Saved);
  EXPECT_EQ(trace->Code, f.code);
  EXPECT_EQ(trace->MinimumLimit, -5);
  EXPECT_EQ(trace->MaximumLimit, 5);
}

TEST_F(DialogModelTest, CancelDropsANewTraceAndRestoresASavedOne) {
  // A trace that was never saved is removed on Cancel, which leaves no selection (-1).
  model.New();
  model.Cancel();
  EXPECT_TRUE(model.Traces().empty());
  EXPECT_EQ(model.Selection(), -1);
  EXPECT_FALSE(model.Editing());
  EXPECT_EQ(model.Shown().code, "return ") << "without a selection the editor shows \"return \"";

  SaveNew("Saved", "return 7");
  const CustomTraceFields saved = model.Shown();
  model.Edit();
  model.Cancel();
  EXPECT_EQ(model.Traces().size(), 1u) << "a saved trace stays";
  EXPECT_EQ(model.Selection(), 0);
  EXPECT_EQ(model.Shown(), saved);
  // Save and cancel without a selection do nothing.
  model.Select(-1);
  EXPECT_EQ(model.Save(saved), CustomTraceDialogModel::SaveResult::NoSelection);
}

TEST_F(DialogModelTest, DeleteAsksRemovesTheFileAndRewritesTheIndexWithNamesOnly) {
  SaveNew("First", "return 1");
  SaveNew("Second", "return 2");
  const std::string firstFile = model.Traces()[0]->GetTrace()->FileName;
  const std::string secondName = GetFileNamePart(model.Traces()[1]->GetTrace()->FileName);
  model.Select(0);
  // With a "no" answer, Delete returns false and keeps both traces, but the question is still
  // recorded once.
  answer = false;
  EXPECT_FALSE(model.Delete());
  EXPECT_EQ(model.Traces().size(), 2u);
  EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to delete trace ?"});

  answer = true;
  const std::size_t posts = target->posted.size();
  EXPECT_TRUE(model.Delete());
  EXPECT_EQ(model.Lines(), std::vector<std::string>{"Second"});
  EXPECT_FALSE(OS::PathExists(firstFile));
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{secondName, "Scripts.xml"}));
  // After a delete, the rewritten index holds only the remaining file's name, with no id
  // attribute.
  EXPECT_EQ(ReadText(dir / "Scripts.xml"),
            "<?xml version=\"1.0\"?>\n<Scripts>\n\t<Script name=\"" + secondName + "\" />\n</Scripts>\n");
  // The delete sends exactly one notification, and its message and wParam are checked below.
  ASSERT_EQ(target->posted.size(), posts + 1);
  EXPECT_EQ(target->posted.back().message, 0x81Bu);
  EXPECT_EQ(target->posted.back().wParam, 0u);
}

// A trace whose code does not compile (written by another version, or by
// hand) keeps its place in the index when another trace is saved.
TEST(CustomTraceDialogModel, ATraceThatDoesNotCompileStaysInTheIndex) {
  // Both definition files are written by hand under their hash names, and the index lists them by
  // name only, without ids.
  ORV::Test::TempDir dir;
  CustomTraces broken;
  broken.Id = "BROKEN";
  broken.Name = "Broken";
  broken.Code = "return (";
  broken.MaximumLimit = 100;
  broken.HorizontalLabels = broken.VerticalLabels = 5;
  const std::string brokenName = ScriptSha256Hex(broken) + ".xml";
  ASSERT_TRUE(WriteCustomTraceXml(broken, dir / brokenName));
  CustomTraces good = broken;
  good.Id = "GOOD";
  good.Name = "Good";
  good.Code = "return 1";
  const std::string goodName = ScriptSha256Hex(good) + ".xml";
  ASSERT_TRUE(WriteCustomTraceXml(good, dir / goodName));
  ASSERT_TRUE(OS::AtomicWriteFile(dir / "Scripts.xml", "<Scripts><Script name=\"" + brokenName + "\"/><Script name=\"" +
                                                           goodName + "\"/></Scripts>"));

  // Null callbacks are passed because nothing here asks a question or shows an error.
  CustomTraceDialogModel model(dir.path(), "None", nullptr, nullptr);
  model.Fill();
  EXPECT_EQ(model.Lines(), (std::vector<std::string>{"Broken", "Good"}));
  // Fill selects the first line, so the broken code is shown even though it does not compile.
  EXPECT_EQ(model.Selection(), 0);
  EXPECT_EQ(model.Shown().code, "return (");
  model.Select(1);
  model.Edit();
  CustomTraceFields f = model.Shown();
  f.code = "return 2";
  ASSERT_EQ(model.Save(f), CustomTraceDialogModel::SaveResult::Saved);
  const std::string index = ReadText(dir / "Scripts.xml");
  // The index rewritten after another trace's save still carries the broken trace's id, which
  // could only have come from its definition file.
  EXPECT_NE(index.find("name=\"" + brokenName + "\" id=\"BROKEN\""), std::string::npos) << index;
}

TEST(CustomTraceDialogModel, FillingFromAMissingFolderDoesNotCreateIt) {
  ORV::Test::TempDir dir;
  // The folder only needs to be read. Fill on a missing folder gives an empty list and must not
  // create the folder.
  CustomTraceDialogModel model(dir / "absent", "None", nullptr, nullptr);
  model.Fill();
  EXPECT_TRUE(model.Traces().empty());
  EXPECT_FALSE(OS::PathExists(dir / "absent"));
}

TEST(CustomTraceDialogModel, SetCustomTracesTakesTheMapInKeyOrder) {
  std::map<int, std::shared_ptr<CustomTracesWithLuaContext>> map;
  // Inserted out of order on purpose: std::map iterates in ascending key order, so the expected
  // lines are 220, 221, 223.
  for (int key : {223, 220, 221}) {
    auto trace = std::make_shared<CustomTraces>();
    trace->Name = std::to_string(key);
    map[key] = std::make_shared<CustomTracesWithLuaContext>();
    map[key]->SetTrace(trace);
  }
  CustomTraceDialogModel model("/nonexistent", "None", nullptr, nullptr);
  model.SetCustomTraces(map);
  model.Fill();
  EXPECT_EQ(model.Lines(), (std::vector<std::string>{"220", "221", "223"}));
  // Pointer equality shows the model holds the same contexts as the map, so a change made through
  // either one is seen by the other.
  EXPECT_EQ(model.Traces()[0], map[220]) << "the contexts are shared, not copied";
}

}  // namespace
}  // namespace ORV::Traces
