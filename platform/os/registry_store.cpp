/*
 * Keeps a tree of keys holding named, typed values and, when given a file, keeps that file in step
 * with the tree across stores and processes. The file is an eight-byte header, then the tree
 * written key by key, then a CRC-32 of everything before it; Parse and Key::Read check each part.
 * Every read first calls RefreshLocked, which reparses the file only when its status or checksum
 * differs from seen_, then replays this store's unwritten changes over the new tree. Every change
 * passes through Apply and is logged in unwritten_. It is written at once, or when the outermost
 * Batch ends, under a lock on the file's folder.
 */
#include "platform/os/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <utility>

#include "platform/os/byte_order.h"
#include "platform/os/folders.h"
#include "platform/os/text.h"

namespace ORV::OS {

namespace {

// Sub-key names are ordered and found ignoring case, so "Foo" and "FOO" are the same key.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a, b) < 0; }
};

// Every store file begins with these eight bytes; Parse rejects a file whose first eight bytes
// differ.
constexpr char kMagic[8] = {'O', 'R', 'V', 'R', 'E', 'G', '\x01', '\x00'};
// Limits key nesting while reading, so a deeply nested file cannot make Read recurse without
// limit.
constexpr int kMaxDepth = 512;

// Splits at backslashes and drops empty parts: "A\\B\" gives {"A","B"}, and "" gives no parts.
// Apply refuses an empty list, while FindIn takes it to mean the root.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

template <typename T>
void PutLE(std::string& out, T v) {
  std::uint8_t b[sizeof(T)];
  Bytes::PutLE<T>(b, v);
  out.append(reinterpret_cast<const char*>(b), sizeof b);
}
template <typename T>
T GetLE(std::string_view d, std::size_t at) {
  return Bytes::GetLE<T>(reinterpret_cast<const std::uint8_t*>(d.data() + at));
}
void PutBytes(std::string& out, std::string_view s) {
  PutLE<std::uint32_t>(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Reads fields from the front of a buffer and fails, without moving, when fewer bytes remain than
// the field needs. pos_ never passes the end, so the size subtractions cannot wrap.
class Reader {
 public:
  explicit Reader(std::string_view d) : d_(d) {}
  bool U32(std::uint32_t& v) {
    if (d_.size() - pos_ < 4) return false;
    v = GetLE<std::uint32_t>(d_, pos_);
    pos_ += 4;
    return true;
  }
  bool U64(std::uint64_t& v) {
    if (d_.size() - pos_ < 8) return false;
    v = GetLE<std::uint64_t>(d_, pos_);
    pos_ += 8;
    return true;
  }
  // Reads a length-prefixed string: a four-byte length, then that many bytes.
  bool Bytes(std::string& s) {
    std::uint32_t n = 0;
    if (!U32(n) || d_.size() - pos_ < n) return false;
    s.assign(d_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  std::size_t Left() const { return d_.size() - pos_; }

 private:
  std::string_view d_;
  std::size_t pos_ = 0;
};

std::atomic<RegistryStore*> g_userOverride{nullptr};

// 256 MiB.
constexpr std::uint64_t kMaxFileBytes = 256ull << 20;

// The whole content of the open file `fd`; false when it cannot be read or is
// larger than kMaxFileBytes.
bool ReadAll(int fd, std::string& out) {
  out.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(chunk, static_cast<std::size_t>(n));
    if (out.size() > kMaxFileBytes) return false;
  }
}

// The last four bytes of a file as a little-endian number (its checksum when
// it is a store's file); 0 for a shorter one.
std::uint32_t Trailer(std::string_view bytes) {
  return bytes.size() < 4 ? 0 : GetLE<std::uint32_t>(bytes, bytes.size() - 4);
}

// What a store notes of its file (RegistryStore::FileState) from the file's
// status and its checksum.
template <class State>
State StateOf(const struct stat& st, std::uint32_t checksum) {
  // The values are given in the order FileState declares its fields: true first, then device,
  // inode, size, the modification and status-change times in nanoseconds, and the checksum.
  return {true,
          static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
          std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec,
          checksum};
}

// Holds an exclusive lock of a folder while it lives, so that the stores
// that keep a file in it write one after the other, each on what the one
// before wrote. The lock belongs to the open folder, so it also keeps apart
// two stores of one process. Without a folder that can be opened nothing is
// locked.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // If the folder cannot be opened, fd_ stays negative and nothing is locked. flock is retried
    // only when interrupted, so any other failure also leaves the folder unlocked.
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// values keep their insertion order and are searched one by one, ignoring case. subkeys are keyed
// by name in the case-insensitive map, while each Key keeps its own spelling of its name, which is
// what SubKeyNames returns.
struct RegistryStore::Key {
  std::string name;
  std::vector<std::pair<std::string, RegValue>> values;
  std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;

  RegValue* FindValue(std::string_view n) {
    for (auto& [k, v] : values)
      if (EqualsNoCase(k, n)) return &v;
    return nullptr;
  }

  // Writes the name, the value count, each value as name, type and payload, the sub-key count,
  // then each sub-key the same way in map order. A Dword stores the low 32 bits of number, and
  // Binary bytes are written as a length-prefixed string.
  void Write(std::string& out) const {
    PutBytes(out, name);
    PutLE<std::uint32_t>(out, static_cast<std::uint32_t>(values.size()));
    for (const auto& [n, v] : values) {
      PutBytes(out, n);
      PutLE<std::uint32_t>(out, static_cast<std::uint32_t>(v.type));
      switch (v.type) {
        case RegType::String:
        case RegType::ExpandString:
          PutBytes(out, v.text);
          break;
        case RegType::MultiString:
          PutLE<std::uint32_t>(out, static_cast<std::uint32_t>(v.texts.size()));
          for (const auto& t : v.texts) PutBytes(out, t);
          break;
        case RegType::Dword:
          PutLE<std::uint32_t>(out, static_cast<std::uint32_t>(v.number));
          break;
        case RegType::Qword:
          PutLE<std::uint64_t>(out, v.number);
          break;
        case RegType::Binary:
          PutBytes(out, std::string_view(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size()));
          break;
      }
    }
    PutLE<std::uint32_t>(out, static_cast<std::uint32_t>(subkeys.size()));
    for (const auto& [n, k] : subkeys) k->Write(out);
  }

  // Each count is checked against the bytes left before anything is sized. A value needs at least
  // 8 bytes (name length and type), a MultiString entry 4, and a sub-key 12 (name length, value
  // count, sub-key count). So a count near four billion in a 20-byte file fails at once.
  bool Read(Reader& r, int depth) {
    if (depth > kMaxDepth || !r.Bytes(name)) return false;
    std::uint32_t nv = 0;
    if (!r.U32(nv) || nv > r.Left() / 8) return false;
    for (std::uint32_t i = 0; i < nv; ++i) {
      std::string n;
      std::uint32_t t = 0;
      if (!r.Bytes(n) || !r.U32(t)) return false;
      RegValue v;
      v.type = static_cast<RegType>(t);
      switch (v.type) {
        case RegType::String:
        case RegType::ExpandString:
          if (!r.Bytes(v.text)) return false;
          break;
        case RegType::MultiString: {
          std::uint32_t c = 0;
          if (!r.U32(c) || c > r.Left() / 4) return false;
          v.texts.resize(c);
          for (auto& s : v.texts)
            if (!r.Bytes(s)) return false;
          break;
        }
        case RegType::Dword: {
          std::uint32_t d = 0;
          if (!r.U32(d)) return false;
          v.number = d;
          break;
        }
        case RegType::Qword:
          if (!r.U64(v.number)) return false;
          break;
        case RegType::Binary: {
          std::string b;
          if (!r.Bytes(b)) return false;
          v.bytes.assign(b.begin(), b.end());
          break;
        }
        // An unknown type number makes the whole file unreadable.
        default:
          return false;
      }
      values.emplace_back(std::move(n), std::move(v));
    }
    std::uint32_t nk = 0;
    if (!r.U32(nk) || nk > r.Left() / 12) return false;
    for (std::uint32_t i = 0; i < nk; ++i) {
      auto k = std::make_unique<Key>();
      if (!k->Read(r, depth + 1)) return false;
      std::string kn = k->name;
      // When two sub-keys' names differ only in case, the one read later replaces the earlier.
      subkeys[kn] = std::move(k);
    }
    return true;
  }
};

// Holds one change with its own copies of path, name and value, so it can be applied again later
// to a freshly read tree.
struct RegistryStore::Change {
  enum class Kind { CreateKey, DeleteTree, SetValue, DeleteValue };
  Kind kind;
  std::string path;
  std::string name;
  RegValue value;
};

namespace {

using Key = RegistryStore::Key;

// Refused means the target is missing or the path is empty. Unchanged means the tree already
// matches, so nothing is written.
enum class Outcome { Refused, Unchanged, Changed };

Key* FindIn(Key& root, std::string_view path) {
  Key* k = &root;
  for (const auto& part : SplitPath(path)) {
    auto it = k->subkeys.find(part);
    if (it == k->subkeys.end()) return nullptr;
    k = it->second.get();
  }
  return k;
}

// Creates each missing key along the path, naming it with the path's own spelling.
Key* FindOrCreateIn(Key& root, std::string_view path) {
  Key* k = &root;
  for (const auto& part : SplitPath(path)) {
    auto it = k->subkeys.find(part);
    if (it == k->subkeys.end()) {
      auto nk = std::make_unique<Key>();
      nk->name = part;
      it = k->subkeys.emplace(part, std::move(nk)).first;
    }
    k = it->second.get();
  }
  return k;
}

// Applies one change to a tree; the same rules whether a store makes the
// change or applies it again to a tree another store wrote.
Outcome Apply(Key& root, const RegistryStore::Change& c) {
  using Kind = RegistryStore::Change::Kind;
  // The root itself can be neither created, deleted nor given values.
  if (SplitPath(c.path).empty()) return Outcome::Refused;
  switch (c.kind) {
    case Kind::CreateKey:
      if (FindIn(root, c.path)) return Outcome::Unchanged;
      FindOrCreateIn(root, c.path);
      return Outcome::Changed;
    case Kind::DeleteTree: {
      // Walks to the parent. A missing parent or key is Refused, so DeleteTree returns false for a
      // key that is not there.
      auto parts = SplitPath(c.path);
      const std::string last = parts.back();
      parts.pop_back();
      Key* parent = &root;
      for (const auto& part : parts) {
        auto it = parent->subkeys.find(part);
        if (it == parent->subkeys.end()) return Outcome::Refused;
        parent = it->second.get();
      }
      return parent->subkeys.erase(last) == 0 ? Outcome::Refused : Outcome::Changed;
    }
    case Kind::SetValue: {
      Key* k = FindOrCreateIn(root, c.path);
      if (RegValue* v = k->FindValue(c.name)) {
        // Setting a value to what it already holds is Unchanged and triggers no file write.
        if (*v == c.value) return Outcome::Unchanged;
        *v = c.value;
      } else {
        k->values.emplace_back(c.name, c.value);
      }
      return Outcome::Changed;
    }
    case Kind::DeleteValue: {
      Key* k = FindIn(root, c.path);
      if (!k) return Outcome::Refused;
      for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (EqualsNoCase(it->first, c.name)) {
          k->values.erase(it);
          return Outcome::Changed;
        }
      }
      return Outcome::Refused;
    }
  }
  return Outcome::Refused;
}

// The tree a file holds; null when the bytes are not a whole store file.
std::unique_ptr<Key> Parse(std::string_view data) {
  // A file must hold at least the header and the four-byte trailer. The CRC covers every byte
  // before the trailer, header included.
  if (data.size() < sizeof kMagic + 4 ||
      std::string_view(data.data(), sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
    return nullptr;
  const std::size_t body = data.size() - 4;
  const auto crc =
      static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(body)));
  if (crc != GetLE<std::uint32_t>(data, body)) return nullptr;
  Reader r(data.substr(sizeof kMagic, body - sizeof kMagic));
  auto root = std::make_unique<Key>();
  // Bytes left over after the root key also make the file unreadable.
  if (!root->Read(r, 0) || r.Left() != 0) return nullptr;
  return root;
}

}  // namespace

RegValue RegValue::MakeString(std::string s, RegType t) {
  RegValue v;
  v.type = t;
  v.text = std::move(s);
  return v;
}
RegValue RegValue::MakeMulti(std::vector<std::string> s) {
  RegValue v;
  v.type = RegType::MultiString;
  v.texts = std::move(s);
  return v;
}
RegValue RegValue::MakeDword(std::uint32_t d) {
  RegValue v;
  v.type = RegType::Dword;
  v.number = d;
  return v;
}
RegValue RegValue::MakeQword(std::uint64_t d) {
  RegValue v;
  v.type = RegType::Qword;
  v.number = d;
  return v;
}
RegValue RegValue::MakeBinary(std::vector<std::uint8_t> b) {
  RegValue v;
  v.type = RegType::Binary;
  v.bytes = std::move(b);
  return v;
}

RegistryStore::RegistryStore() : root_(std::make_unique<Key>()) {}

RegistryStore::RegistryStore(std::string file) : root_(std::make_unique<Key>()), file_(std::move(file)) { Load(); }

RegistryStore::~RegistryStore() = default;

// The override is checked on every call, so the user store can be swapped at any time. The
// file-backed store is made once, on the first call with no override set, after its folder is
// created with mode 0700.
RegistryStore& RegistryStore::User() {
  if (RegistryStore* o = g_userOverride.load()) return *o;
  static RegistryStore store([] {
    EnsureDir(MakerConfigDir(), 0700);
    return MakerConfigDir() + "/registry.dat";
  }());
  return store;
}

void RegistryStore::SetUserOverride(RegistryStore* store) { g_userOverride.store(store); }

bool RegistryStore::Load() {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that does not exist gives a fresh, empty store. One that exists but cannot be opened is
  // treated as damaged.
  if (fd < 0 && !PathExists(file_)) return true;
  std::string data;
  struct stat st {};
  bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && ReadAll(fd, data);
  if (fd >= 0) ::close(fd);
  std::unique_ptr<Key> root = ok ? Parse(data) : nullptr;
  if (root) {
    root_ = std::move(root);
    seen_ = StateOf<FileState>(st, Trailer(data));
    return true;
  }
  // Never overwrite an earlier damaged file: a second one found in the
  // same second gets a numbered name.
  const std::string stem = file_ + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string aside = stem;
  // Tries the stem itself, then stem-1 up to stem-999.
  for (int n = 1; PathExists(aside) && n < 1000; ++n) aside = stem + "-" + std::to_string(n);
  std::error_code ec;
  std::filesystem::rename(file_, aside, ec);
  // When it cannot be moved, keep a copy of what could be read, so the next
  // write does not destroy the only copy.
  const bool kept = !ec || (!data.empty() && !PathExists(aside) && AtomicWriteFile(aside, data));
  damageReport_ = kept ? "The settings file '" + file_ + "' is damaged; it was kept as '" + aside +
                             "' and the default settings are used."
                       : "The settings file '" + file_ + "' is damaged and could not be kept aside (" + ec.message() +
                             "); the default settings are used.";
  // seen_ is left unchanged, so the next refresh reads whatever then stands at the path.
  root_ = std::make_unique<Key>();
  return false;
}

// If the file cannot be opened, the tree in memory is kept.
void RegistryStore::RefreshLocked() const {
  if (file_.empty()) return;
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that is gone is written again, whole, at the next change.
  if (fd < 0) return;
  struct stat st {};
  FileState now;
  bool readable = ::fstat(fd, &st) == 0;
  if (readable) {
    // The checksum too: a file replaced within the clock's tick by one of
    // the same size may reuse the inode number of the one it replaced.
    std::uint8_t tail[4] = {};
    // pread leaves the file offset at 0, so ReadAll below reads from the start. A file shorter
    // than four bytes keeps a zero checksum.
    if (st.st_size >= 4) readable = ::pread(fd, tail, sizeof tail, st.st_size - 4) == 4;
    now = StateOf<FileState>(st, Bytes::GetLE<std::uint32_t>(tail));
  }
  std::string data;
  if (readable && now != seen_) readable = ReadAll(fd, data);
  ::close(fd);
  if (!readable || now == seen_) return;
  // seen_ is updated before parsing, so a damaged file is not reparsed on every read until it
  // changes again.
  seen_ = now;
  std::unique_ptr<Key> root = Parse(data);
  // A damaged file is replaced by this store's tree at its next write.
  if (!root) return;
  // This store's changes since its last write are replayed over the newer tree, so they survive
  // when it replaces root_.
  for (const Change& change : unwritten_) Apply(*root, change);
  root_ = std::move(root);
}

std::string RegistryStore::SerializeLocked() const {
  // The checksum covers the header and the tree together, as Parse expects.
  std::string out(kMagic, sizeof kMagic);
  root_->Write(out);
  const auto crc =
      static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
  PutLE<std::uint32_t>(out, crc);
  return out;
}

std::string RegistryStore::Serialize() const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  return SerializeLocked();
}

bool RegistryStore::Flush() {
  std::lock_guard lock(mutex_);
  // A store without a file only clears dirty_.
  if (file_.empty()) {
    dirty_ = false;
    return true;
  }
  const std::filesystem::path p(file_);
  const std::string folder = p.parent_path().string();
  if (!folder.empty()) EnsureDir(folder, 0700);
  // Under the lock, what another store wrote last is what this write keeps.
  FolderLock folderLock(folder);
  RefreshLocked();
  const std::string bytes = SerializeLocked();
  // On a failed write, unwritten_ and dirty_ are kept, so the changes are still replayed and
  // written later.
  if (!AtomicWriteFile(file_, bytes)) return false;
  struct stat st {};
  // Recording the state of the file just written keeps the next refresh from reading it back.
  if (::stat(file_.c_str(), &st) == 0) {
    seen_ = StateOf<FileState>(st, Trailer(bytes));
  }
  unwritten_.clear();
  dirty_ = false;
  return true;
}

bool RegistryStore::ChangedLocked() {
  dirty_ = true;
  // Inside a Batch, the write waits until the outermost Batch ends.
  if (batchDepth_ > 0) return true;
  return Flush();
}

bool RegistryStore::ChangeLocked(const Change& change) {
  // Refreshing first makes the change apply on top of whatever another store last wrote.
  RefreshLocked();
  switch (Apply(*root_, change)) {
    case Outcome::Refused:
      return false;
    case Outcome::Unchanged:
      return true;
    case Outcome::Changed:
      break;
  }
  // Only file-backed stores log their changes, since only they are ever refreshed.
  if (!file_.empty()) unwritten_.push_back(change);
  return ChangedLocked();
}

std::string RegistryStore::TakeDamageReport() {
  std::lock_guard lock(mutex_);
  // Returns the report once and leaves it empty.
  return std::exchange(damageReport_, std::string());
}

RegistryStore::Key* RegistryStore::Find(std::string_view path) const { return FindIn(*root_, path); }

bool RegistryStore::CreateKey(std::string_view path) {
  std::lock_guard lock(mutex_);
  return ChangeLocked({Change::Kind::CreateKey, std::string(path), {}, {}});
}

bool RegistryStore::KeyExists(std::string_view path) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  return Find(path) != nullptr;
}

bool RegistryStore::DeleteTree(std::string_view path) {
  std::lock_guard lock(mutex_);
  return ChangeLocked({Change::Kind::DeleteTree, std::string(path), {}, {}});
}

std::optional<RegValue> RegistryStore::GetValue(std::string_view path, std::string_view name) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  Key* k = Find(path);
  if (!k) return std::nullopt;
  if (RegValue* v = k->FindValue(name)) return *v;
  return std::nullopt;
}

bool RegistryStore::SetValue(std::string_view path, std::string_view name, const RegValue& value) {
  std::lock_guard lock(mutex_);
  return ChangeLocked({Change::Kind::SetValue, std::string(path), std::string(name), value});
}

bool RegistryStore::DeleteValue(std::string_view path, std::string_view name) {
  std::lock_guard lock(mutex_);
  return ChangeLocked({Change::Kind::DeleteValue, std::string(path), std::string(name), {}});
}

std::vector<std::string> RegistryStore::SubKeyNames(std::string_view path) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  std::vector<std::string> out;
  if (Key* k = Find(path))
    for (const auto& [n, sub] : k->subkeys) out.push_back(sub->name);
  return out;
}

std::vector<std::string> RegistryStore::ValueNames(std::string_view path) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  std::vector<std::string> out;
  if (Key* k = Find(path))
    for (const auto& [n, v] : k->values) out.push_back(n);
  return out;
}

std::uint32_t RegistryStore::GetDword(std::string_view path, std::string_view name, std::uint32_t def) const {
  auto v = GetValue(path, name);
  // Only a Dword value counts; a Qword under the same name gives def.
  if (!v || v->type != RegType::Dword) return def;
  return static_cast<std::uint32_t>(v->number);
}

std::string RegistryStore::GetString(std::string_view path, std::string_view name, std::string_view def) const {
  auto v = GetValue(path, name);
  if (!v || (v->type != RegType::String && v->type != RegType::ExpandString)) return std::string(def);
  return v->text;
}

// Batches nest by counting. Only the end of the outermost one flushes, and only if a change was
// made.
RegistryStore::Batch::Batch(RegistryStore& s) : store_(s) {
  std::lock_guard lock(store_.mutex_);
  ++store_.batchDepth_;
}

RegistryStore::Batch::~Batch() {
  std::lock_guard lock(store_.mutex_);
  if (--store_.batchDepth_ == 0 && store_.dirty_) store_.Flush();
}

}  // namespace ORV::OS
