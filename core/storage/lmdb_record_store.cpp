#include "core/storage/lmdb_record_store.h"

#include <fcntl.h>
#include <lmdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/base/event_log.h"
#include "platform/os/file_io.h"
#include "platform/os/folders.h"

namespace ORV {

namespace {

// Largest "-unique" side file that is read (it holds one short record).
constexpr std::uint64_t kMaxUniqueFileSize = 1 << 20;

MDB_val KeyValue(std::uint32_t& key) { return MDB_val{sizeof key, &key}; }

void LogOpenFailure(const std::string& path, int rc) {
  LogError("LmdbRecordStore::Open() - Unable to open the record store '" + path + "': " + mdb_strerror(rc));
}

}  // namespace

bool ReadTimeAndText(std::istream& in, std::uint32_t& time, std::string& text) {
  std::uint32_t value32 = 0;
  std::string value;
  if (!ReadLE(in, value32) || !ReadText(in, value)) return false;
  time = value32;
  text = std::move(value);
  return true;
}

LmdbStoreCore::~LmdbStoreCore() { Close(); }

void LmdbStoreCore::SetPath(std::string path) {
  if (path != path_ && !open_) {
    Forget();
    diskError_ = 0;
  }
  path_ = std::move(path);
}

void LmdbStoreCore::Forget() {
  keys_.clear();
  values_.clear();
}

bool LmdbStoreCore::Open() {
  if (open_) return true;
  if (diskError_ != 0) {
    // The records its file lacks are still here: the store goes on with them.
    open_ = true;
    return true;
  }
  Forget();
  if (path_.empty()) return false;
  const int rc = OpenFile();
  if (rc != 0) {
    LogOpenFailure(path_, rc);
    openError_ = rc;
    return false;
  }
  open_ = true;
  return true;
}

void LmdbStoreCore::OpenInMemory() {
  if (open_) return;
  open_ = true;
  if (diskError_ == 0) Detach(openError_ != 0 ? openError_ : EIO);
}

int LmdbStoreCore::OpenFile() {
  MDB_env* env = nullptr;
  int rc = mdb_env_create(&env);
  if (rc != 0) return rc;
  // MDB_NOTLS: the owner may call the store from different threads (one at a
  // time, under its own lock), so read transactions are not tied to a thread.
  if ((rc = mdb_env_set_maxdbs(env, 1)) != 0 || (rc = mdb_env_set_mapsize(env, kMapSize)) != 0 ||
      (rc = mdb_env_open(env, path_.c_str(), MDB_NOSUBDIR | MDB_NOTLS, kFileMode)) != 0) {
    mdb_env_close(env);
    return rc;
  }

  // Open the unnamed database with integer keys and read its records, in
  // ascending key order.
  MDB_txn* txn = nullptr;
  MDB_dbi dbi = 0;
  MDB_cursor* cursor = nullptr;
  std::vector<std::uint32_t> keys;
  std::vector<std::vector<std::uint8_t>> values;
  bool others = false;
  rc = mdb_txn_begin(env, nullptr, 0, &txn);
  if (rc == 0) rc = mdb_dbi_open(txn, nullptr, MDB_INTEGERKEY, &dbi);
  if (rc == 0) rc = mdb_cursor_open(txn, dbi, &cursor);
  if (rc == 0) {
    MDB_val key{};
    MDB_val data{};
    while ((rc = mdb_cursor_get(cursor, &key, &data, MDB_NEXT)) == 0) {
      if (key.mv_size != sizeof(std::uint32_t)) {
        others = true;  // not one of ours
        continue;
      }
      std::uint32_t k = 0;
      std::memcpy(&k, key.mv_data, sizeof k);
      keys.push_back(k);
      const auto* p = static_cast<const std::uint8_t*>(data.mv_data);
      values.emplace_back(p, p + data.mv_size);
    }
    mdb_cursor_close(cursor);
    if (rc == MDB_NOTFOUND)
      rc = mdb_txn_commit(txn);
    else
      mdb_txn_abort(txn);
  } else if (txn != nullptr) {
    mdb_txn_abort(txn);
  }
  if (rc != 0) {
    mdb_env_close(env);
    return rc;
  }
  env_ = env;
  dbi_ = dbi;
  keys_ = std::move(keys);
  values_ = std::move(values);
  othersInFile_ = others;
  return 0;
}

void LmdbStoreCore::CloseEnvironment() {
  if (env_ == nullptr) return;
  mdb_dbi_close(env_, dbi_);
  mdb_env_close(env_);
  env_ = nullptr;
  dbi_ = 0;
}

void LmdbStoreCore::DeleteFiles() const {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  std::filesystem::remove(path_ + "-lock", ignored);
  std::filesystem::remove(path_ + "-unique", ignored);
}

void LmdbStoreCore::Close() {
  CloseEnvironment();
  open_ = false;
  if (deleteOnClose_) {
    deleteOnClose_ = false;
    diskError_ = 0;
    if (!path_.empty()) DeleteFiles();
  }
  // A store whose file lacks some of its records keeps them for the next
  // Open; the others are in the file.
  if (diskError_ == 0) Forget();
}

bool LmdbStoreCore::HoldsOnlyAnEmptyFile() const {
  if (!open_ || env_ == nullptr || diskError_ != 0 || !keys_.empty() || othersInFile_) return false;
  // A file deleted under the store (its folder emptied) is made anew.
  int fd = -1;
  struct stat st {};
  return mdb_env_get_fd(env_, &fd) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

void LmdbStoreCore::Reset() {
  if (HoldsOnlyAnEmptyFile()) {
    // The file holds no record: it stays as it is, open, rather than being
    // deleted, made anew and synced to the disk. The side file goes as ever.
    deleteOnClose_ = false;
    std::error_code ignored;
    std::filesystem::remove(path_ + "-unique", ignored);
    return;
  }
  const bool wasOpen = open_;
  CloseEnvironment();
  open_ = false;
  Forget();
  deleteOnClose_ = false;
  diskError_ = 0;
  if (!path_.empty()) DeleteFiles();
  if (!wasOpen) return;
  const int rc = OpenFile();
  open_ = true;
  if (rc != 0) Detach(rc);
}

void LmdbStoreCore::Detach(int rc) {
  CloseEnvironment();
  // LMDB's own codes are below 0; a full map is a disk that is full.
  diskError_ = rc > 0 ? rc : rc == MDB_MAP_FULL ? ENOSPC : EIO;
  LogError("LmdbRecordStore - Unable to write the record store '" + path_ + "': " + mdb_strerror(rc) +
           "; its records are kept in memory from now on");
}

template <class Write>
void LmdbStoreCore::WriteFile(Write&& write) {
  if (env_ == nullptr || diskError_ != 0) return;
  // A folder made to fail its writes (as a full or read-only disk) fails
  // the commit as that disk would.
  int rc = OS::WriteFaultAt(path_);
  MDB_txn* txn = nullptr;
  if (rc == 0) rc = mdb_txn_begin(env_, nullptr, 0, &txn);
  if (rc == 0) {
    rc = write(txn);
    if (rc == 0)
      rc = mdb_txn_commit(txn);
    else
      mdb_txn_abort(txn);
  }
  if (rc != 0) Detach(rc);
}

bool LmdbStoreCore::KeyFor(std::size_t position, std::uint32_t time, bool replace, std::uint32_t& key) const {
  if (keying_ == StoreKeying::ByPosition) {
    // The position: one above the last key (equal to the position in every
    // store this program wrote), or the key of the record replaced.
    key = replace ? keys_[position] : (keys_.empty() ? 0 : keys_.back() + 1);
    return true;
  }
  // The record's time, or the next free key above it; a replaced record's
  // key is free.
  const auto taken = [&](std::uint32_t k) {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] == k && !(replace && i == position)) return true;
    return false;
  };
  key = time;
  while (taken(key)) {
    if (++key == time) return false;  // every key taken
  }
  return true;
}

int LmdbStoreCore::PutValue(std::size_t position, std::uint32_t time, std::span<const std::uint8_t> value,
                            bool replace) {
  if (!open_) return kStoreClosed;
  const std::size_t count = keys_.size();
  if (replace ? position >= count : position > count) return kStoreBadPosition;
  if (keying_ == StoreKeying::ByPosition && !replace && position != count) return kStoreBadPosition;
  std::uint32_t key = 0;
  if (!KeyFor(position, time, replace, key)) return MDB_MAP_FULL;

  WriteFile([&](MDB_txn* txn) {
    if (replace && keys_[position] != key) {
      // The replaced record's value goes, so it cannot come back on reopen.
      std::uint32_t old = keys_[position];
      MDB_val k = KeyValue(old);
      const int rc = mdb_del(txn, dbi_, &k, nullptr);
      if (rc != 0 && rc != MDB_NOTFOUND) return rc;
    }
    MDB_val k = KeyValue(key);
    MDB_val data{value.size(), const_cast<std::uint8_t*>(value.data())};
    return mdb_put(txn, dbi_, &k, &data, 0);
  });
  std::vector<std::uint8_t> bytes(value.begin(), value.end());
  if (replace) {
    keys_[position] = key;
    values_[position] = std::move(bytes);
  } else {
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(position), key);
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(position), std::move(bytes));
  }
  return 0;
}

int LmdbStoreCore::AppendValues(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& values) {
  if (!open_) return kStoreClosed;
  if (values.empty()) return 0;
  const std::size_t before = keys_.size();
  for (const auto& [time, bytes] : values) {
    std::uint32_t key = 0;
    if (!KeyFor(keys_.size(), time, false, key)) {
      keys_.resize(before);
      values_.resize(before);
      return MDB_MAP_FULL;
    }
    keys_.push_back(key);
    values_.push_back(bytes);
  }
  WriteFile([&](MDB_txn* txn) {
    for (std::size_t i = before; i < keys_.size(); ++i) {
      MDB_val k = KeyValue(keys_[i]);
      MDB_val data{values_[i].size(), values_[i].data()};
      if (const int rc = mdb_put(txn, dbi_, &k, &data, 0); rc != 0) return rc;
    }
    return 0;
  });
  return 0;
}

bool LmdbStoreCore::GetValue(std::size_t position, std::vector<std::uint8_t>& value) const {
  if (!open_ || position >= keys_.size()) return false;
  value = values_[position];
  return true;
}

int LmdbStoreCore::Delete(std::uint32_t key) {
  if (!open_) return kStoreClosed;
  const auto it = std::find(keys_.begin(), keys_.end(), key);
  if (it == keys_.end()) return MDB_NOTFOUND;
  WriteFile([&](MDB_txn* txn) {
    MDB_val k = KeyValue(key);
    const int rc = mdb_del(txn, dbi_, &k, nullptr);
    return rc == MDB_NOTFOUND ? 0 : rc;
  });
  const auto at = it - keys_.begin();
  keys_.erase(it);
  values_.erase(values_.begin() + at);
  return 0;
}

std::size_t LmdbStoreCore::WriteUnique(const UniqueRecord& record) {
  if (path_.empty()) return 0;
  VectorSerializationStream bytes;
  WriteU32(bytes, record.first);
  WriteText(bytes, record.text);
  WriteU32(bytes, record.second);
  return OS::AtomicWriteFile(path_ + "-unique", bytes.Bytes()) ? bytes.Size() : 0;
}

std::size_t LmdbStoreCore::ReadUnique(UniqueRecord& record) {
  if (path_.empty()) return 0;
  const std::string file = path_ + "-unique";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0) return 0;
  ::close(fd);
  std::string content;
  if (!OS::ReadFile(file, content, kMaxUniqueFileSize)) return 0;
  ByteArrayStreamBuf buf(content.data(), content.size());
  std::istream in(&buf);
  UniqueRecord read;
  if (!ReadTimeAndText(in, read.first, read.text) || buf.in_avail() < 4) return 0;
  read.second = ReadU32(in);
  record = std::move(read);
  return content.size();
}

}  // namespace ORV
