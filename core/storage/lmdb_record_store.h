#pragma once
// A small ordered store of one kind of record in one LMDB environment file.
//
// Markers, actions and the experiment clock's segments live on disk while an
// experiment runs, so that a crash loses nothing and the running backup can
// take them up at the next start. Records are put and read by position; the
// store's order is the order of its key list, which the owner controls through
// the positions it passes. On open the key list is rebuilt from the keys in
// the file, in ascending order.
//
// Files: the environment at `path` (no sub-directory), LMDB's lock file at
// path + "-lock", and a side file path + "-unique" that holds one identity
// record for the store's owner.
//
// Keys are 4-byte integers. Time-keyed kinds (markers, actions) use the
// record's time, or the next free value above it when that key is taken, so
// records that share a time are all kept; the key is the record's identity
// (Keys(), Delete). Position-keyed kinds (clock segments) use the position.
//
// The records are also held in memory, and every read is served from there:
// the file is the copy that outlives a crash, the memory the one that the
// experiment shows and saves. When a write into the file fails (a full disk,
// a disk gone read-only, a full map), the store keeps every record in memory
// from then on and writes its file no more, so that the file never holds a
// later record without an earlier one; DiskError() says why. Such a store
// keeps its records through Close and Open on the same path, and lets them
// go only when it is reset, marked for deletion or given another path.
//
// The store has no lock of its own: its owner serialises the calls.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/storage/record_stream.h"

struct MDB_env;
struct MDB_txn;

namespace ORV {

enum class StoreKeying { ByTime, ByPosition };

// The identity record of the "-unique" side file: u32, text, u32.
struct UniqueRecord {
  std::uint32_t first = 0;
  std::string text;
  std::uint32_t second = 0;
  bool operator==(const UniqueRecord&) const = default;
};

// Results of Put and Delete besides LMDB's own codes (0 is success).
inline constexpr int kStoreClosed = -1;
// A position outside the store, or an insertion into a position-keyed store
// anywhere but at its end (the later records would lose their keys).
inline constexpr int kStoreBadPosition = EINVAL;

// The LMDB side of every store, on stored values as bytes.
class LmdbStoreCore {
 public:
  // LMDB settings used on every open.
  static constexpr std::size_t kMapSize = 0x7D000000;
  static constexpr unsigned kFileMode = 0664;

  explicit LmdbStoreCore(StoreKeying keying) : keying_(keying) {}
  ~LmdbStoreCore();
  LmdbStoreCore(const LmdbStoreCore&) = delete;
  LmdbStoreCore& operator=(const LmdbStoreCore&) = delete;

  // The environment's file path (UTF-8), set by the owner before opening.
  // Another path than before lets records kept only in memory go.
  void SetPath(std::string path);
  const std::string& Path() const { return path_; }

  // Opens (creating when missing) and reads the records from the file, the
  // key list in ascending key order. True when already open, and for a store
  // that keeps its records in memory after a failed write (it opens with
  // them as they were). On failure the store stays closed.
  bool Open();
  // Opens a closed store whose file cannot be opened (a full disk) without
  // it: as after a failed write, its records live in memory only, and
  // DiskError gives the reason the last Open met.
  void OpenInMemory();
  // Closes the environment; the files stay unless the store is marked for
  // deletion.
  void Close();
  // Closes, deletes the three files and, when the store was open, opens it
  // again empty; when its file cannot be made again it stays open, with its
  // records in memory only. An open store whose file holds nothing keeps that
  // file open as it is (making it anew costs a sync to the disk) and loses
  // only the side file.
  void Reset();
  // The next Close (or destruction) also deletes the store's three files, so
  // that the store opens empty again. The mark is cleared by that Close.
  void MarkForDeletion() { deleteOnClose_ = true; }
  bool IsMarkedForDeletion() const { return deleteOnClose_; }

  bool IsOpen() const { return open_; }
  // The reason (an errno) why the store's file takes no more records, so
  // that its records are kept in memory only; 0 while the file holds them.
  int DiskError() const { return diskError_; }
  std::size_t Count() const { return keys_.size(); }
  // The key of each record, in the store's order.
  const std::vector<std::uint32_t>& Keys() const { return keys_; }

  // Removes the record stored under `key` (in one write transaction), and
  // the key from the list. kStoreClosed, MDB_NOTFOUND for a key that is not
  // stored, or 0.
  int Delete(std::uint32_t key);

  // The side file: written whole (replacing the previous one atomically);
  // returns the bytes written, 0 on failure.
  std::size_t WriteUnique(const UniqueRecord& record);
  // Reads the side file; a missing one is created empty. Returns the bytes
  // read, 0 (and `record` unchanged) when the file is empty, missing or does
  // not hold a whole record.
  std::size_t ReadUnique(UniqueRecord& record);

 protected:
  // Stores `value` at `position`: inserted before the record there (replace
  // false) or in its place (replace true). `time` is the wanted key of a
  // time-keyed record. Returns 0 when the store holds the record (also when
  // only in memory, see DiskError), kStoreClosed, kStoreBadPosition or
  // MDB_MAP_FULL (every key of a time-keyed store taken); on failure nothing
  // changes.
  int PutValue(std::size_t position, std::uint32_t time, std::span<const std::uint8_t> value, bool replace);
  // Appends every (time, value), in one write transaction of the file.
  int AppendValues(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& values);
  // The value stored at `position`; false when there is none.
  bool GetValue(std::size_t position, std::vector<std::uint8_t>& value) const;

 private:
  // Opens the environment and reads its records; LMDB's code, 0 when open.
  int OpenFile();
  void CloseEnvironment();
  void DeleteFiles() const;
  // Lets the records go (the file holds them, or they are discarded).
  void Forget();
  // The key a record put at `position` gets; false when none is free.
  bool KeyFor(std::size_t position, std::uint32_t time, bool replace, std::uint32_t& key) const;
  // Runs `write` in one write transaction of the file while the file takes
  // the records; a failure ends the file's part (see DiskError).
  template <class Write>
  void WriteFile(Write&& write);
  // The file takes no more records, for `rc` (LMDB's code).
  void Detach(int rc);
  // Open on a file that holds no record at all and is still in its folder.
  bool HoldsOnlyAnEmptyFile() const;

  const StoreKeying keying_;
  std::vector<std::uint32_t> keys_;
  std::vector<std::vector<std::uint8_t>> values_;  // the value of each key in keys_
  MDB_env* env_ = nullptr;
  unsigned int dbi_ = 0;
  std::string path_;
  bool open_ = false;
  bool deleteOnClose_ = false;
  int diskError_ = 0;
  int openError_ = 0;          // LMDB's code of the last Open that failed
  bool othersInFile_ = false;  // the file holds entries not keyed as the store keys them
};

// A store of `Record`s. `Codec` says how a record is keyed, written and read:
//   static constexpr StoreKeying kKeying;
//   static std::uint32_t Time(const Record&);                  (ByTime only)
//   static void Write(SerializationStream&, const Record&);
//   static bool Read(std::span<const std::uint8_t> value, Record&);
template <class Record, class Codec>
class LmdbRecordStore : public LmdbStoreCore {
 public:
  LmdbRecordStore() : LmdbStoreCore(Codec::kKeying) {}

  // The record a read returns when there is nothing (valid) to read.
  void SetDefaultRecord(Record record) { defaultRecord_ = std::move(record); }
  const Record& DefaultRecord() const { return defaultRecord_; }

  // Inserts the record at `position` (replace false; the later records move
  // up) or replaces the record there (replace true). 0 when the store holds
  // it (in memory only once DiskError is set).
  int Put(std::size_t position, const Record& record, bool replace) {
    VectorSerializationStream bytes;
    Codec::Write(bytes, record);
    std::uint32_t time = 0;
    if constexpr (Codec::kKeying == StoreKeying::ByTime) time = Codec::Time(record);
    return PutValue(position, time, bytes.Bytes(), replace);
  }

  // Appends the records, in one write transaction of the file: much faster
  // than one Put each when a whole list is restored. 0 when the store holds
  // them all; nothing is added when one of them finds no free key.
  template <class Range>
  int Append(const Range& records) {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> values;
    for (const Record& record : records) {
      VectorSerializationStream bytes;
      Codec::Write(bytes, record);
      std::uint32_t time = 0;
      if constexpr (Codec::kKeying == StoreKeying::ByTime) time = Codec::Time(record);
      const auto& b = bytes.Bytes();
      values.emplace_back(time, std::vector<std::uint8_t>(b.begin(), b.end()));
    }
    return AppendValues(values);
  }

  // The record at `position`, or the default record.
  Record Get(std::size_t position) const {
    std::vector<std::uint8_t> value;
    if (!GetValue(position, value)) return defaultRecord_;
    Record record = defaultRecord_;
    if (!Codec::Read(value, record)) return defaultRecord_;
    return record;
  }

 private:
  Record defaultRecord_{};
};

// Reads the u32 time and the text at the front of a stored value; false
// when the value ends first.
bool ReadTimeAndText(std::istream& in, std::uint32_t& time, std::string& text);

// Stored form of an action: u32 time, text. `Record` has `time` and `text`.
template <class Record>
struct ActionRecordCodec {
  static constexpr StoreKeying kKeying = StoreKeying::ByTime;
  static std::uint32_t Time(const Record& r) { return r.time; }
  static void Write(SerializationStream& out, const Record& r) {
    WriteU32(out, r.time);
    WriteText(out, r.text);
  }
  static bool Read(std::span<const std::uint8_t> value, Record& r) {
    ByteArrayStreamBuf buf(value);
    std::istream in(&buf);
    return ReadTimeAndText(in, r.time, r.text);
  }
};

// Stored form of a marker: u32 time, text, u32 code (the marker's camera).
// `Record` has `text`, `time` and `camera`.
template <class Record>
struct MarkerRecordCodec {
  static constexpr StoreKeying kKeying = StoreKeying::ByTime;
  static std::uint32_t Time(const Record& r) { return r.time; }
  static void Write(SerializationStream& out, const Record& r) {
    ActionRecordCodec<Record>::Write(out, r);
    WriteU32(out, r.camera);
  }
  static bool Read(std::span<const std::uint8_t> value, Record& r) {
    ByteArrayStreamBuf buf(value);
    std::istream in(&buf);
    if (!ReadTimeAndText(in, r.time, r.text) || buf.in_avail() < 4) return false;
    r.camera = ReadU32(in);
    return true;
  }
};

}  // namespace ORV
