/*
 * Checks a registry-like store that holds keys and typed values in memory and in one file. Most
 * tests write through one RegistryStore, then open the same file with a second store to see what a
 * restart keeps. The tests cover the file's exact round-trip, batches that delay the write, names
 * that match without case, a fixed listing order, and several stores of one file that keep each
 * other's changes. They also check that an interrupted write leaves the old file readable, and
 * that a damaged file is copied aside while the store starts empty. The helpers find those copies
 * and build damaged byte images from a good one.
 */
#include "platform/os/registry_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/folders.h"
#include "tests/support/test_support.h"

namespace ORV::OS {
namespace {

namespace fs = std::filesystem;

// The base key that most tests extend, joining subkeys with a backslash.
constexpr const char* kKey = "HKEY_CURRENT_USER\\Software\\Orvanta\\Tarvix 5";

// Returns bare file names, not paths, in the directory iterator's unspecified order;
// std::filesystem throws if the directory cannot be opened.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Returns full paths, built as dir + "/" + name, of the entries whose name contains ".damaged-";
// the damage tests count these as the copies the store sets aside.
std::vector<std::string> DamagedCopies(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& name : FilesIn(dir))
    if (name.find(".damaged-") != std::string::npos) out.push_back(dir + "/" + name);
  return out;
}

// One value of every type, each written in a key of its own depth.
struct TypedValue {
  std::string key;
  std::string name;
  RegValue value;
};

// Covers edge values of each type: UTF-8 text with a backslash and quotes, the empty (default)
// value name, a multi-string holding an empty element, the largest DWORD, a QWORD with every hex
// digit distinct, and both a binary with zero and high bytes and an empty one.
std::vector<TypedValue> EveryType() {
  return {
      {kKey, "Text",
       RegValue::MakeString("Gr\xC3\xBC\xC3\x9F"
                            "e \\ \"quoted\"")},
      {kKey, "", RegValue::MakeString("default value")},
      {std::string(kKey) + "\\Settings", "Path", RegValue::MakeString("%HOME%/data", RegType::ExpandString)},
      {std::string(kKey) + "\\Settings", "List", RegValue::MakeMulti({"one", "", "three"})},
      {std::string(kKey) + "\\Version\\5", "Small", RegValue::MakeDword(0xFFFFFFFFu)},
      {std::string(kKey) + "\\Version\\5", "Big", RegValue::MakeQword(0x0123456789ABCDEFull)},
      {std::string(kKey) + "\\Version\\5\\Deep\\Er", "Blob", RegValue::MakeBinary({0, 1, 0xFF, 0, 0x80})},
      {std::string(kKey) + "\\Version\\5\\Deep\\Er", "Empty", RegValue::MakeBinary({})},
  };
}

TEST(RegistryStore, EveryTypeSurvivesARestartFromItsFile) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  std::string written;
  {
    RegistryStore store(file);
    for (const auto& v : EveryType()) ASSERT_TRUE(store.SetValue(v.key, v.name, v.value)) << v.name;
    // Taken before the store goes out of scope, so the reloaded store's Serialize can be compared
    // byte for byte.
    written = store.Serialize();
  }
  RegistryStore again(file);
  EXPECT_EQ(again.TakeDamageReport(), "");
  for (const auto& v : EveryType()) {
    const auto got = again.GetValue(v.key, v.name);
    ASSERT_TRUE(got) << v.name;
    EXPECT_EQ(*got, v.value) << v.name;
  }
  // Equal bytes show that loading then saving changes nothing in the file.
  EXPECT_EQ(again.Serialize(), written);
}

TEST(RegistryStore, BatchWritesTheFileOnceAtItsEnd) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  RegistryStore store(file);
  {
    RegistryStore::Batch outer(store);
    {
      RegistryStore::Batch inner(store);
      store.SetValue(kKey, "A", RegValue::MakeDword(1));
    }
    store.SetValue(kKey, "B", RegValue::MakeDword(2));
    // The temporary directory starts empty, so a missing file shows that neither SetValue nor the
    // inner batch's end wrote it.
    EXPECT_FALSE(PathExists(file)) << "written before the outermost batch ended";
  }
  RegistryStore again(file);
  EXPECT_EQ(again.GetDword(kKey, "A", 0), 1u);
  EXPECT_EQ(again.GetDword(kKey, "B", 0), 2u);
}

TEST(RegistryStore, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  RegistryStore store;
  ASSERT_TRUE(store.SetValue(std::string(kKey) + "\\Settings", "LastUsedPort", RegValue::MakeString("/dev/ttyUSB0")));
  // Same key and value under other spellings.
  EXPECT_EQ(store.GetString("hkey_current_user\\SOFTWARE\\orvanta\\TARVIX 5\\settings", "LASTUSEDPORT", "-"),
            "/dev/ttyUSB0");
  // This write uses other spellings. It replaces the value, but the listings below still show
  // "Settings" and "LastUsedPort" as first written.
  ASSERT_TRUE(store.SetValue(std::string(kKey) + "\\SETTINGS", "lastusedport", RegValue::MakeString("/dev/ttyUSB1")));
  // CreateKey on a key that already exists succeeds and leaves its stored spelling "Software"
  // unchanged.
  ASSERT_TRUE(store.CreateKey("HKEY_CURRENT_USER\\software"));

  EXPECT_EQ(store.SubKeyNames(kKey), std::vector<std::string>{"Settings"});
  EXPECT_EQ(store.SubKeyNames("HKEY_CURRENT_USER"), std::vector<std::string>{"Software"});
  EXPECT_EQ(store.ValueNames(std::string(kKey) + "\\Settings"), std::vector<std::string>{"LastUsedPort"});
  EXPECT_EQ(store.GetString(std::string(kKey) + "\\Settings", "LastUsedPort", ""), "/dev/ttyUSB1");

  EXPECT_TRUE(store.DeleteValue(std::string(kKey) + "\\settings", "LASTUSEDPORT"));
  EXPECT_TRUE(store.ValueNames(std::string(kKey) + "\\Settings").empty());
}

TEST(RegistryStore, EnumerationOrderIsDefinedAndSurvivesARestart) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  // Subkeys list in case-insensitive order, "Beta" before "beta2" because it is a prefix. Values
  // list in the order they were first set.
  const std::vector<std::string> keysSorted = {"alpha", "Beta", "beta2", "GAMMA", "z"};
  const std::vector<std::string> valuesAsSet = {"Zulu", "alpha", "Mike", "bravo"};
  {
    RegistryStore store(file);
    for (const char* k : {"z", "GAMMA", "alpha", "beta2", "Beta"}) store.CreateKey(std::string(kKey) + "\\" + k);
    for (const auto& v : valuesAsSet) store.SetValue(kKey, v, RegValue::MakeDword(1));
    // Changing a value does not move it.
    store.SetValue(kKey, "Zulu", RegValue::MakeDword(2));
    EXPECT_EQ(store.SubKeyNames(kKey), keysSorted);
    EXPECT_EQ(store.ValueNames(kKey), valuesAsSet);
  }
  RegistryStore again(file);
  EXPECT_EQ(again.SubKeyNames(kKey), keysSorted);
  EXPECT_EQ(again.ValueNames(kKey), valuesAsSet);
}

TEST(RegistryStore, DeleteTreeRemovesTheKeyAndEverythingBelowIt) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  const std::string version = std::string(kKey) + "\\Version";
  {
    RegistryStore store(file);
    store.SetValue(version + "\\5", "A", RegValue::MakeDword(1));
    store.SetValue(version + "\\5\\VesselDiameter", "MinimumLimit", RegValue::MakeDword(0));
    store.SetValue(version, "Kept?", RegValue::MakeDword(1));
    store.SetValue(std::string(kKey) + "\\Settings", "Sibling", RegValue::MakeDword(7));

    // Uses another case of the key. The later checks show the descendants are removed, a repeat on
    // the now missing key returns false, an empty path returns false, and the sibling survives a
    // restart.
    EXPECT_TRUE(store.DeleteTree(std::string(kKey) + "\\VERSION"));
    EXPECT_FALSE(store.KeyExists(version));
    EXPECT_FALSE(store.KeyExists(version + "\\5\\VesselDiameter"));
    EXPECT_FALSE(store.DeleteTree(version)) << "a missing key";
    EXPECT_FALSE(store.DeleteTree(""));
  }
  RegistryStore again(file);
  EXPECT_FALSE(again.KeyExists(version + "\\5"));
  EXPECT_EQ(again.GetDword(std::string(kKey) + "\\Settings", "Sibling", 0), 7u);
}

TEST(RegistryStore, WriteInterruptedBeforeTheRenameLeavesThePreviousFileReadable) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  RegistryStore store(file);
  ASSERT_TRUE(store.SetValue(kKey, "Value", RegValue::MakeString("old")));

  // The flag is cleared right after this one write, so the writes below complete.
  SetAtomicWriteInterruptForTesting(true);
  const bool written = store.SetValue(kKey, "Value", RegValue::MakeString("new"));
  SetAtomicWriteInterruptForTesting(false);
  EXPECT_FALSE(written) << "an interrupted write is not reported as success";

  {
    RegistryStore afterCrash(file);
    // No damage is reported, so the interrupted write left the previous file whole.
    EXPECT_EQ(afterCrash.TakeDamageReport(), "");
    EXPECT_EQ(afterCrash.GetString(kKey, "Value", "missing"), "old");
  }
  // The next complete write replaces the file, whatever the crash left behind.
  ASSERT_TRUE(store.SetValue(kKey, "Other", RegValue::MakeDword(1)));
  RegistryStore later(file);
  EXPECT_EQ(later.GetString(kKey, "Value", "missing"), "new");
}

// Two stores of one file, as the program's and the update library's are in
// one process: neither loses what the other wrote, whichever writes last,
// and each reads what the other wrote.
TEST(RegistryStore, StoresOfOneFileKeepWhatTheOtherWrote) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  const std::string settings = std::string(kKey) + "\\Settings";
  const std::string product = "HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Installed Products\\{P}";
  RegistryStore program(file);
  ASSERT_TRUE(program.SetValue(product, "VersionString", RegValue::MakeString("5.5.7.0")));
  ASSERT_TRUE(program.SetValue(settings, "Gone", RegValue::MakeDword(1)));
  // Opened after the first two writes, so this store's tree holds them but not the "Width" written
  // next.
  RegistryStore library(file);
  ASSERT_TRUE(program.SetValue(settings, "Width", RegValue::MakeDword(800)));
  // The library records an update on the tree it read before the program's
  // last change.
  ASSERT_TRUE(library.SetValue(product, "VersionString", RegValue::MakeString("5.6.0.1")));
  EXPECT_EQ(program.GetString(product, "VersionString", ""), "5.6.0.1") << "a read sees the other store's write";
  EXPECT_EQ(library.GetDword(settings, "Width", 0), 800u);

  // The program writes its settings at its close, in one batch, while the
  // library writes again.
  {
    RegistryStore::Batch batch(program);
    ASSERT_TRUE(program.SetValue(settings, "Width", RegValue::MakeDword(1024)));
    ASSERT_TRUE(program.DeleteValue(settings, "Gone"));
    // Written while the program's batch is open. The checks after the batch show that its deferred
    // write kept "Checked" and added it after "Width".
    ASSERT_TRUE(library.SetValue(settings, "Checked", RegValue::MakeDword(3)));
    ASSERT_TRUE(program.CreateKey(settings + "\\Layout"));
    EXPECT_EQ(program.GetDword(settings, "Width", 0), 1024u) << "the batch's own change, before it is written";
  }
  // Deletes a key that only the program's batch created, so this store sees the batch's write once
  // the batch ends.
  ASSERT_TRUE(library.DeleteTree(settings + "\\Layout"));

  for (const RegistryStore* store : {&program, &library}) {
    EXPECT_EQ(store->GetString(product, "VersionString", ""), "5.6.0.1");
    EXPECT_EQ(store->ValueNames(settings), (std::vector<std::string>{"Width", "Checked"}));
    EXPECT_EQ(store->GetDword(settings, "Width", 0), 1024u);
    EXPECT_FALSE(store->KeyExists(settings + "\\Layout"));
  }
  RegistryStore next(file);
  // A fresh store of the file matches the program's store exactly, so its in-memory tree agrees
  // with the file.
  EXPECT_EQ(next.Serialize(), program.Serialize());
  EXPECT_EQ(next.GetString(product, "VersionString", ""), "5.6.0.1");
  EXPECT_EQ(next.ValueNames(settings), (std::vector<std::string>{"Width", "Checked"}));
}

// Stores of one file written from threads at once: every value set is in the
// file at the end.
TEST(RegistryStore, StoresWritingAtOnceLoseNoValue) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  constexpr int kStores = 3;
  constexpr int kValues = 40;
  std::vector<std::thread> writers;
  for (int s = 0; s < kStores; ++s) {
    // Each thread owns its own store of the file; file is captured by reference and stays alive
    // because every thread is joined.
    writers.emplace_back([&file, s] {
      RegistryStore store(file);
      for (int i = 0; i < kValues; ++i)
        store.SetValue(kKey, "V" + std::to_string(s) + "-" + std::to_string(i), RegValue::MakeDword(i));
    });
  }
  for (std::thread& w : writers) w.join();
  std::vector<std::string> expected;
  for (int s = 0; s < kStores; ++s) {
    for (int i = 0; i < kValues; ++i) expected.push_back("V" + std::to_string(s) + "-" + std::to_string(i));
  }
  RegistryStore again(file);
  std::vector<std::string> found = again.ValueNames(kKey);
  // Both lists are sorted because the order in which different stores' values were added is not
  // fixed.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

// Byte images of damaged files, built from a good one.
std::string GoodImage() {
  // A store with no file, used only to produce the serialized bytes of a known good image.
  RegistryStore s;
  s.SetValue(kKey, "Value", RegValue::MakeString("text"));
  s.SetValue(std::string(kKey) + "\\Sub", "N", RegValue::MakeDword(5));
  return s.Serialize();
}

// Appends the file's checksum (CRC-32 of everything before it, little-endian).
std::string WithCrc(std::string body) {
  // Reflected CRC-32 with polynomial 0xEDB88320, started and finished by XOR with all ones. The
  // mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
  // is XORed in only then. For example, crc 0x00000001 gives 0xEDB88320 after one step.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : body) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  // Appends the lowest byte first.
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  return body;
}

TEST(RegistryStore, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  const std::string good = GoodImage();
  // The first 8 bytes, replaced in the "wrong magic" case.
  const std::string magic = good.substr(0, 8);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string flipped = good;
  // Same length, one bit changed, so only the checksum can reveal it.
  flipped[good.size() / 2] ^= 0x40;
  // Valid checksum, but a value count far beyond the file.
  std::string hugeCount = magic;
  hugeCount += std::string("\0\0\0\0", 4);          // root name ""
  hugeCount += std::string("\xFF\xFF\xFF\x7F", 4);  // values
  // "trailing bytes" drops the good checksum, adds four bytes and appends a new valid checksum, so
  // only the extra content is wrong.
  const Case cases[] = {
      {"empty file", ""},
      {"truncated", good.substr(0, good.size() - 7)},
      {"wrong magic", "XXXXXXXX" + good.substr(8)},
      {"flipped byte", flipped},
      {"huge count", WithCrc(hugeCount)},
      {"trailing bytes", WithCrc(good.substr(0, good.size() - 4) + "junk")},
  };
  // Shows the helper reproduces the checksum the store itself writes at the end of the file.
  ASSERT_EQ(WithCrc(good.substr(0, good.size() - 4)), good) << "checksum helper";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ORV::Test::TempDir dir;
    const std::string file = dir / "registry.dat";
    // Puts the raw bytes in place as the file the store then loads.
    ASSERT_TRUE(AtomicWriteFile(file, c.bytes));
    RegistryStore store(file);
    // An empty root listing shows the store started with no keys.
    EXPECT_TRUE(store.SubKeyNames("").empty());
    const std::string report = store.TakeDamageReport();
    EXPECT_NE(report.find("damaged"), std::string::npos) << report;
    // Taking the report clears it.
    EXPECT_EQ(store.TakeDamageReport(), "") << "reported once";

    const auto aside = DamagedCopies(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    std::string kept;
    ASSERT_TRUE(ReadFile(aside[0], kept));
    EXPECT_EQ(kept, c.bytes) << "the damaged file is kept as it was";
    // The report names the path of the copy set aside.
    EXPECT_NE(report.find(aside[0]), std::string::npos) << report;

    // The store works on: a write makes a good file again.
    ASSERT_TRUE(store.SetValue(kKey, "After", RegValue::MakeDword(3)));
    RegistryStore again(file);
    EXPECT_EQ(again.TakeDamageReport(), "");
    EXPECT_EQ(again.GetDword(kKey, "After", 0), 3u);
  }
}

TEST(RegistryStore, SecondDamagedFileDoesNotReplaceTheFirstOne) {
  ORV::Test::TempDir dir;
  const std::string file = dir / "registry.dat";
  ASSERT_TRUE(AtomicWriteFile(file, std::string_view("first damaged file")));
  { RegistryStore store(file); }
  // A second damaged file loaded in the same directory; the check below finds both copies, so the
  // second did not overwrite the first.
  ASSERT_TRUE(AtomicWriteFile(file, std::string_view("second damaged file")));
  { RegistryStore store(file); }

  std::vector<std::string> contents;
  for (const auto& path : DamagedCopies(dir.path())) {
    std::string text;
    ASSERT_TRUE(ReadFile(path, text));
    contents.push_back(text);
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first damaged file", "second damaged file"}));
}

}  // namespace
}  // namespace ORV::OS
