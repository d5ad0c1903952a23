/*
 * Buffers each stream's records in memory and writes them to its file in whole-buffer writes, all
 * under that stream's mutex. OpenAt serves both Open and OpenToAppend, and Drain is the one path
 * from the buffer to the file. Fail ends a stream after a short write or a refused disk sync by
 * cutting the file back to written_. BackupStreams fans Close, Flush, Sync and error queries out
 * over its fixed set of streams, and PeriodicFlusher drives FlushAll and SyncAll from a thread
 * that sleeps on a condition variable between rounds.
 */
#include "core/experiment/record_file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/file_io.h"

namespace ORV {

// Does the same drain and close as an explicit Close, so buffered records still reach the file;
// the result is dropped.
RecordFileStream::~RecordFileStream() { Close(); }

bool RecordFileStream::Open(const std::string& path) { return OpenAt(path, 0, 0); }

bool RecordFileStream::OpenToAppend(const std::string& path, std::uint64_t wholeBytes, std::uint64_t records) {
  return OpenAt(path, wholeBytes, records);
}

bool RecordFileStream::OpenAt(const std::string& path, std::uint64_t wholeBytes, std::uint64_t records) {
  std::lock_guard lock(mutex_);
  // Reopening drains the old file first so its buffered records are kept. If that drain fails,
  // Fail has already closed the descriptor, hence the second fd_ check.
  if (fd_ >= 0) {
    Drain();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // State is reset before the open is tried, so a failed open leaves a closed stream whose Error()
  // and Path() describe this path.
  path_ = path;
  buffer_.clear();
  written_ = 0;
  appended_ = 0;
  error_ = 0;
  // When OS::WriteFaultAt reports EROFS for the path, the open is refused before the file is
  // touched.
  if (OS::WriteFaultAt(path) == EROFS) {
    error_ = EROFS;
    return false;
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // ftruncate drops whatever follows the kept bytes (everything for Open, where wholeBytes is 0),
  // and lseek puts the first write right after them. For example, OpenToAppend(p, 120, 3) keeps
  // 120 bytes, so written_ is 120 and appended_ is 3.
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(wholeBytes)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(wholeBytes), SEEK_SET) < 0) {
    error_ = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  written_ = wholeBytes;
  appended_ = records;
  buffer_.reserve(kBufferSize);
  return true;
}

bool RecordFileStream::Close() {
  std::lock_guard lock(mutex_);
  // A closed stream reports how it ended: true unless an earlier open or write set error_.
  if (fd_ < 0) return error_ == 0;
  const bool drained = Drain();
  // A failed drain has already closed the descriptor through Fail.
  if (fd_ < 0) return false;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return drained && closed;
}

bool RecordFileStream::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

int RecordFileStream::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string RecordFileStream::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void RecordFileStream::Fail(int error) {
  // Runs with mutex_ held and fd_ open. An errno of 0 is stored as EIO, so an ended stream never
  // reports 0.
  error_ = error != 0 ? error : EIO;
  // Whatever part of a record reached the file goes again: the file ends
  // with the last whole record.
  [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(written_));
  ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool RecordFileStream::Drain() {
  if (fd_ < 0) return false;
  // written_ moves only after the whole buffer is written, and Append buffers records whole, so
  // written_ always ends on a record boundary.
  if (buffer_.empty()) return true;
  const std::size_t done = OS::WriteAll(fd_, buffer_.data(), buffer_.size());
  if (done != buffer_.size()) {
    Fail(errno);
    return false;
  }
  written_ += done;
  buffer_.clear();
  return true;
}

bool RecordFileStream::Append(std::span<const std::uint8_t> record) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return false;
  // An empty record is accepted but neither buffered nor counted.
  if (record.empty()) return true;
  // Draining before a record that would overflow keeps records whole. For example, 60 KiB buffered
  // plus a 10 KiB record drains the 60 KiB first. A record larger than 64 KiB simply grows the
  // buffer.
  if (buffer_.size() + record.size() > kBufferSize && !Drain()) return false;
  buffer_.insert(buffer_.end(), record.begin(), record.end());
  ++appended_;
  return true;
}

std::uint64_t RecordFileStream::Appended() const {
  std::lock_guard lock(mutex_);
  return appended_;
}

bool RecordFileStream::Flush() {
  std::lock_guard lock(mutex_);
  return Drain();
}

bool RecordFileStream::Sync() {
  int fd = -1;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (!Drain()) return false;
    // A descriptor of its own: the stream may close meanwhile.
    fd = ::dup(fd_);
    path = path_;
  }
  // A failed dup returns false without ending the stream.
  if (fd < 0) return false;
  const bool ok = OS::FlushToDisk(fd, true);
  // errno is taken right after the flush, before close can change it.
  const int error = errno;
  ::close(fd);
  if (!ok) {
    // A disk that refuses the data only as it writes them out has lost them
    // as surely as a failed write: the stream ends and says why.
    std::lock_guard lock(mutex_);
    // The failure ends the stream only while it is still open on the same path.
    if (fd_ >= 0 && path_ == path) Fail(error);
  }
  return ok;
}

int BackupStreams::Error(std::string* path) const {
  std::vector<const RecordFileStream*> all = {&index,       &action,    &flow, &pressure, &calculationTrace,
                                              &calculation, &indexImage};
  for (const auto& s : zone) all.push_back(&s);
  for (const auto& s : marker) all.push_back(&s);
  for (const auto& s : microscope) all.push_back(&s);
  // Streams are checked in a fixed order: the single streams first, then the zone, marker and
  // microscope arrays.
  for (const RecordFileStream* stream : all) {
    if (const int error = stream->Error(); error != 0) {
      if (path) *path = stream->Path();
      return error;
    }
  }
  return 0;
}

void BackupStreams::CloseAll() {
  CloseRecordingStreams();
  CloseRowStreams();
}

void BackupStreams::CloseRowStreams() {
  calculationTrace.Close();
  calculation.Close();
}

void BackupStreams::CloseRecordingStreams() {
  index.Close();
  for (auto& s : zone) s.Close();
  for (auto& s : marker) s.Close();
  action.Close();
  flow.Close();
  pressure.Close();
  for (auto& s : microscope) s.Close();
  indexImage.Close();
}

void BackupStreams::FlushAll() {
  index.Flush();
  for (auto& s : zone) s.Flush();
  for (auto& s : marker) s.Flush();
  action.Flush();
  flow.Flush();
  pressure.Flush();
  for (auto& s : microscope) s.Flush();
  calculationTrace.Flush();
  calculation.Flush();
  indexImage.Flush();
}

void BackupStreams::SyncAll() {
  index.Sync();
  for (auto& s : zone) s.Sync();
  for (auto& s : marker) s.Sync();
  action.Sync();
  flow.Sync();
  pressure.Sync();
  for (auto& s : microscope) s.Sync();
  calculationTrace.Sync();
  calculation.Sync();
  indexImage.Sync();
}

void PeriodicFlusher::Start(BackupStreams& streams, std::chrono::milliseconds period, int syncEvery) {
  // Any running thread is joined first, so a restart never leaves two threads; the counters are
  // reset only after that join.
  Stop();
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  flushes_ = 0;
  syncs_ = 0;
  // The thread holds a reference to streams, which must outlive it until Stop returns.
  thread_ = std::thread([this, &streams, period, syncEvery] {
    std::unique_lock lock(mutex_);
    // The round that sees the stop is always a sync, even when the stop arrives while an ordinary
    // flush runs unlocked: the loop ends only after a round that began with stop_ set.
    for (int round = 1;; ++round) {
      wake_.wait_for(lock, period, [this] { return stop_; });
      const bool stopping = stop_;
      // A syncEvery below 1 counts as 1, so every round syncs. With 4, rounds 4, 8 and 12 sync and
      // the others only flush.
      const bool sync = stopping || round % std::max(syncEvery, 1) == 0;
      // The lock is released during disk work, so Stop can set stop_ and notify without waiting.
      lock.unlock();
      if (sync) {
        streams.SyncAll();
        ++syncs_;
      } else {
        streams.FlushAll();
      }
      // Every round counts, syncing ones included, so Syncs() never exceeds Flushes().
      ++flushes_;
      lock.lock();
      if (stopping) break;
    }
  });
}

void PeriodicFlusher::Stop() {
  // A flusher that was never started, or is already stopped, returns at once.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace ORV
