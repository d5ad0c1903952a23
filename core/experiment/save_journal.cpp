/*
 * Writes and reads a save's journal and settles the files it lists. WriteSaveJournal serialises
 * the magic, the target and both lists into one buffer and replaces the file atomically.
 * ReadSaveJournal checks the magic and list bounds and yields nothing on any mismatch. SettleSave
 * removes the target's unfinished files and the listed videos that the file in place does not
 * name. FinishInterruptedSave ties these together at start-up and deletes the journal once its
 * save is settled or the journal cannot be read.
 */
#include "core/experiment/save_journal.h"

#include <algorithm>
#include <filesystem>

#include "core/base/event_log.h"
#include "core/experiment/experiment_file.h"
#include "core/storage/record_stream.h"
#include "platform/os/folders.h"

namespace ORV {
namespace {

constexpr std::string_view kMagic = "TX5SAVE1";
// A save copies at most one video per camera; a journal with more is not
// one of ours.
constexpr std::uint32_t kMaxListed = 16;
// 1 << 20 bytes, which is 1 MiB, passed as the read limit to OS::ReadFile.
constexpr std::uint64_t kMaxJournalBytes = 1 << 20;

void WriteList(SerializationStream& out, const std::vector<std::string>& paths) {
  WriteU32(out, static_cast<std::uint32_t>(paths.size()));
  for (const std::string& path : paths) WriteText(out, path);
}

bool ReadList(std::istream& in, std::vector<std::string>& paths) {
  std::uint32_t count = 0;
  // The count is checked before the resize, so a corrupt count cannot allocate a huge vector.
  if (!ReadLE(in, count) || count > kMaxListed) return false;
  paths.resize(count);
  for (std::string& path : paths)
    if (!ReadText(in, path)) return false;
  return true;
}

}  // namespace

bool WriteSaveJournal(const std::string& path, const SaveJournal& journal) {
  VectorSerializationStream out;
  out.Write(kMagic.data(), kMagic.size());
  WriteText(out, journal.target);
  WriteList(out, journal.made);
  WriteList(out, journal.replaced);
  const std::size_t slash = path.find_last_of('/');
  // The parent folder is made first. A path without a slash, or whose only slash is its first
  // character, skips this step.
  if (slash != std::string::npos && slash > 0) OS::EnsureDir(path.substr(0, slash));
  return OS::AtomicWriteFile(path, out.Bytes());
}

std::optional<SaveJournal> ReadSaveJournal(const std::string& path) {
  std::string bytes;
  if (!OS::PathExists(path) || !OS::ReadFile(path, bytes, kMaxJournalBytes)) return std::nullopt;
  // A file shorter than the magic compares unequal, so it is refused too.
  if (bytes.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  ByteArrayStreamBuf buf(bytes.data() + kMagic.size(), bytes.size() - kMagic.size());
  std::istream in(&buf);
  SaveJournal journal;
  if (!ReadText(in, journal.target) || !ReadList(in, journal.made) || !ReadList(in, journal.replaced))
    return std::nullopt;
  return journal;
}

bool SettleSave(const SaveJournal& journal, ExperimentFileSystem& files) {
  // A folder that is not there (a disk not mounted) is settled when it is.
  const std::size_t slash = journal.target.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !files.Exists(journal.target.substr(0, slash))) return false;
  bool settled = files.RemoveUnfinished(journal.target);
  // named is empty while the target cannot be read, and namedByTarget then names nothing.
  const std::optional<std::vector<std::string>> named = NamedVideos(journal.target, files);
  const auto namedByTarget = [&](const std::string& video) {
    if (!named) return false;
    return std::any_of(named->begin(), named->end(),
                       [&](const std::string& n) { return n == video || files.SameFile(n, video); });
  };
  const auto removeUnnamed = [&](const std::string& video, bool mayGo) {
    if (!files.RemoveUnfinished(video)) settled = false;
    // A video that is still named, or is already gone, is left alone; otherwise its removal is
    // tried.
    if (!mayGo || namedByTarget(video) || !files.Exists(video)) return;
    if (files.Remove(video)) return;
    LogError("Unable to remove the video '" + video + "' that the experiment file '" + journal.target +
             "' no longer names");
    settled = false;
  };
  // A copy no earlier file names: it goes unless the new file is in place.
  for (const std::string& video : journal.made) removeUnnamed(video, true);
  // A video of the earlier file goes only once the file in place is known
  // not to name it.
  for (const std::string& video : journal.replaced) removeUnnamed(video, named.has_value());
  return settled;
}

std::string ProgramSaveJournal() { return OS::ProductStateDir() + "/SaveJournal"; }

bool FinishInterruptedSave(const std::string& journal, ExperimentFileSystem& files) {
  // With no journal file there is nothing to finish. An unsettled save keeps its journal for a
  // later try and returns false; otherwise the result is whether deleting the journal succeeded.
  if (journal.empty() || !OS::PathExists(journal)) return true;
  const std::optional<SaveJournal> save = ReadSaveJournal(journal);
  if (save && !SettleSave(*save, files)) return false;
  if (!save) LogError("The journal of an unfinished save '" + journal + "' cannot be read; it is removed");
  std::error_code ec;
  std::filesystem::remove(journal, ec);
  return !ec;
}

}  // namespace ORV
