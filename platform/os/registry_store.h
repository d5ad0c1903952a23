#pragma once
// The per-user settings store that stands in for the system registry.
//
// Keys form a tree addressed by "\"-separated paths whose first component is
// the hive ("HKEY_CURRENT_USER\Software\Orvanta\Tarvix 5\Settings").
// Key and value names compare case-insensitively (ASCII) and keep the case
// they were created with. Sub-keys enumerate in case-insensitive name order;
// values in the order they were first set.
//
// The whole tree lives in one file, rewritten atomically (temporary file,
// fsync, rename) after every change, or once at the end of a Batch. A file
// that cannot be read back (bad magic, bad checksum, truncated) is renamed
// aside to "<file>.damaged-<seconds>" (with "-<n>" added when that name is
// taken) and the store starts empty; TakeDamageReport() then says so once.
//
// Several stores may keep the same file: the program's and the update
// library's (each has its own copy of this code and so its own User()), or
// two processes. Each store reads the file again before it answers or
// changes anything when another store has replaced the file since, and
// writes under a lock of the file's folder on the tree read just then with
// its own changes not yet written applied again: no store overwrites what
// another one wrote with an older copy.
//
// Thread-safe; a store is used from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ORV::OS {

// Numbers as the system registry uses them.
enum class RegType : std::uint32_t {
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ
  Binary = 3,        // REG_BINARY
  Dword = 4,         // REG_DWORD
  MultiString = 7,   // REG_MULTI_SZ
  Qword = 11,        // REG_QWORD
};

struct RegValue {
  RegType type = RegType::String;
  std::string text;                 // String, ExpandString (UTF-8)
  std::vector<std::string> texts;   // MultiString
  std::uint64_t number = 0;         // Dword (low 32 bits), Qword
  std::vector<std::uint8_t> bytes;  // Binary

  static RegValue MakeString(std::string s, RegType t = RegType::String);
  static RegValue MakeMulti(std::vector<std::string> v);
  static RegValue MakeDword(std::uint32_t v);
  static RegValue MakeQword(std::uint64_t v);
  static RegValue MakeBinary(std::vector<std::uint8_t> v);
  bool operator==(const RegValue&) const = default;
};

inline constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";
inline constexpr const char* kClassesRoot = "HKEY_CLASSES_ROOT";

class RegistryStore {
 public:
  // An in-memory store that is never written (tests).
  RegistryStore();
  // The store kept in `file` (loaded now; written on every change).
  explicit RegistryStore(std::string file);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The user's store, "$XDG_CONFIG_HOME/Orvanta/registry.dat", opened on
  // first use.
  static RegistryStore& User();

  bool CreateKey(std::string_view path);
  bool KeyExists(std::string_view path) const;
  // Deletes the key with its values and every key below it. Missing: false.
  bool DeleteTree(std::string_view path);

  std::optional<RegValue> GetValue(std::string_view path, std::string_view name) const;
  // Creates the key when needed.
  bool SetValue(std::string_view path, std::string_view name, const RegValue& value);
  bool DeleteValue(std::string_view path, std::string_view name);

  std::vector<std::string> SubKeyNames(std::string_view path) const;
  std::vector<std::string> ValueNames(std::string_view path) const;

  // Convenience accessors with defaults (a value of another type counts as missing).
  std::uint32_t GetDword(std::string_view path, std::string_view name, std::uint32_t def) const;
  std::string GetString(std::string_view path, std::string_view name, std::string_view def) const;

  // Defers writing the file until the outermost Batch ends.
  class Batch {
   public:
    explicit Batch(RegistryStore& s);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    RegistryStore& store_;
  };

  // Writes the file now; false when it could not be written.
  bool Flush();
  const std::string& File() const { return file_; }
  // A message when the file was found damaged and set aside; empty otherwise
  // and on every later call.
  std::string TakeDamageReport();

  // Byte form of the whole tree (also what the file holds).
  std::string Serialize() const;

  // A key of the tree, and one change of the tree kept until the file holds
  // it: defined and used by the store's source alone.
  struct Key;
  struct Change;

 private:
  // Tests give User() a store of their own through their peer class.
  friend class RegistryStoreTestPeer;
  // `store` answers User() from now on; nullptr gives the file store back.
  static void SetUserOverride(RegistryStore* store);

  // Who the file is: which file the name leads to, its size, its times and
  // its checksum, as this store last read or wrote it.
  struct FileState {
    bool present = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::uint32_t checksum = 0;
    bool operator==(const FileState&) const = default;
  };

  Key* Find(std::string_view path) const;
  bool Load();
  // Applies `change` to the tree and keeps it until the file is written.
  // False when the change is refused (a missing key or value to delete, an
  // empty path); true, without a write, when it changes nothing.
  bool ChangeLocked(const Change& change);
  bool ChangedLocked();
  // Takes the file's tree when another store has written the file since this
  // one last read or wrote it, with this store's unwritten changes applied
  // to it again. A file that is gone or damaged leaves the tree as it is.
  void RefreshLocked() const;
  std::string SerializeLocked() const;

  mutable std::recursive_mutex mutex_;
  mutable std::unique_ptr<Key> root_;
  std::string file_;
  int batchDepth_ = 0;
  bool dirty_ = false;
  std::string damageReport_;
  mutable FileState seen_;
  // Changes made since the file was last written, in order.
  std::vector<Change> unwritten_;
};

}  // namespace ORV::OS
