// The running backup: the record's data appended to a folder of record
// streams while a collection records (see experiment_data.h).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <system_error>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/base/paths.h"
#include "core/experiment/backup_files.h"
#include "core/experiment/experiment_data.h"
#include "core/storage/relative_time.h"
#include "platform/os/folders.h"

namespace ORV {

namespace {

// How often the running backup's streams are handed to the system, and
// every how many of those they are synced to the disk (once a second).
constexpr std::chrono::milliseconds kFlushPeriod{250};
constexpr int kSyncEveryFlushes = 4;

}  // namespace

bool IsBackupBase(const std::string& folder) {
  const std::string_view name = kBackupBaseName;
  if (folder.size() < name.size() + 3) return false;
  const std::size_t at = folder.find(name);
  return at != std::string::npos && at > 0;
}

std::string BackupStreamPath(const std::string& folder, std::string_view prefix, int n) {
  return JoinPath(folder, std::string(prefix) + std::to_string(n) + ".dta");
}

void ExperimentData::SetBackupRandomSource(std::function<std::uint32_t()> draw) { backupRandom_ = std::move(draw); }

std::string ExperimentData::BackupFolder() {
  const std::string base = configuration->GetTempWorkingDirectory();
  const std::string name = configuration->RunningBackupDirectory;
  if (base.empty() || name.empty()) return {};
  return JoinPath(base, name);
}

void ExperimentData::ResetStores() {
  flusher_.Stop();
  opened = false;
  fileVersion = currentVersion;
  // The rows of the data sheet go on to the backup until the experiment is
  // saved or closed.
  streams_.CloseRecordingStreams();
  {
    std::lock_guard lock(storeLock_);
    markers_.Close();
    if (!markers_.Path().empty()) markers_.Open();
  }
  InitCustomTraces();
  ForgetOwnCustomTraces();
}

void ExperimentData::RetireRunningBackup() {
  if (mode == kModeLive) return;
  const std::string folder = BackupFolder();
  if (folder.empty()) return;
  const std::string index = JoinPath(folder, kBackupIndexName);
  std::error_code ec;
  if (!std::filesystem::exists(index, ec)) return;
  if (!std::filesystem::remove(index, ec) || ec) {
    LogError("ExperimentData::RetireRunningBackup() - cannot remove '" + index + "': " + ec.message() +
             "; the saved experiment's backup will be offered at the next start");
    return;
  }
  backupRetired_ = true;
  // A retired backup is never offered again: the rows made from now on have
  // no place there.
  streams_.CloseRowStreams();
}

void ExperimentData::RemoveRetiredBackup() {
  if (!backupRetired_.exchange(false)) return;
  const std::string folder = BackupFolder();
  if (folder.empty() || !IsBackupBase(folder)) return;
  if (!OS::RemoveTree(folder)) LogError("ExperimentData::RemoveRetiredBackup() - cannot delete '" + folder + "'");
}

void ExperimentData::CleanTempBackupBuffer(const std::string& folder) {
  if (!IsBackupBase(folder)) return;
  backupRetired_ = false;
  std::error_code ec;
  if (std::filesystem::is_symlink(folder, ec)) {
    LogError("ExperimentData::CleanTempBackupBuffer() - '" + folder + "' is a link, not emptied");
    return;
  }
  ResetStores();
  streams_.CloseRowStreams();
  CloseStores();
  Clock().CloseStore();
  // The folder's whole path, never a shortened one: a cut path could name
  // another folder.
  std::filesystem::remove_all(folder, ec);
  if (ec) {
    LogError("ExperimentData::CleanTempBackupBuffer() - cannot delete '" + folder + "': " + ec.message());
  }
  OS::EnsurePrivateDir(folder);
  OpenStores(folder);
  Clock().Stop();
}

void ExperimentData::StartRunningBackup() {
  ResetStores();
  const std::string base = configuration->GetTempWorkingDirectory();
  CleanTempBackupBuffer(base);

  if (!backupRandom_) {
    backupRandom_ = [engine = std::mt19937(static_cast<std::uint32_t>(std::time(nullptr)))]() mutable {
      return static_cast<std::uint32_t>(engine());
    };
  }
  const std::string name = std::to_string(backupRandom_() % 10000);
  configuration->RunningBackupDirectory = name;
  configuration->SetSettingsString(kRunningBackupDirectoryValue, name);

  const std::string folder = JoinPath(base, name);
  if (!OS::EnsurePrivateDir(folder)) {
    LogError("ExperimentData::StartRunningBackup() - cannot make the backup folder '" + folder + "'");
  }

  std::array<std::uint8_t, kBackupIndexSize> index{};
  Bytes::PutLE<std::uint32_t>(index.data(), static_cast<std::uint32_t>(configuration->ProductType));
  Bytes::PutLE<std::uint32_t>(index.data() + 4, startTick);
  Bytes::PutLE<std::uint32_t>(index.data() + 8, lastSampleTime);
  if (streams_.index.Open(JoinPath(folder, kBackupIndexName))) {
    streams_.index.Append(index);
    streams_.index.Close();
  }

  const std::size_t cameras = Read([](const ExperimentContents& c) { return c.CameraCount(kModeLive); });
  for (std::size_t c = 0; c < cameras; ++c) {
    const int n = static_cast<int>(c);
    streams_.zone[c].Open(BackupStreamPath(folder, kZoneStreamPrefix, n));
    streams_.microscope[c].Open(BackupStreamPath(folder, kMicroscopeStreamPrefix, n));
    streams_.marker[c].Open(BackupStreamPath(folder, kMarkerStreamPrefix, n));
  }
  streams_.action.Open(BackupStreamPath(folder, kActionStreamPrefix, 0));
  streams_.flow.Open(BackupStreamPath(folder, kFlowStreamPrefix, 0));
  streams_.pressure.Open(BackupStreamPath(folder, kPressureStreamPrefix, 0));
  streams_.calculationTrace.Open(BackupStreamPath(folder, kCalculationTraceStreamPrefix, 0));
  streams_.calculation.Open(BackupStreamPath(folder, kCalculationStreamPrefix, 0));
  streams_.indexImage.Open(BackupStreamPath(folder, kImageIndexStreamPrefix, 0));

  // The calibration the collection measures with.
  const std::array<float, 5> block = configuration->ExperimentCalibrationBlock();
  std::array<std::uint8_t, kExtraDataSize> values{};
  for (std::size_t k = 0; k < block.size(); ++k) Bytes::PutLE<float>(values.data() + 4 * k, block[k]);
  {
    RecordFileStream extra;
    if (extra.Open(BackupStreamPath(folder, kExtraDataStreamPrefix, 0))) {
      extra.Append(values);
      extra.Close();
    }
  }

  OpenStores(base);
  Clock().Stop();
  Clock().OpenStore(JoinPath(base, kClockStoreName));
  flusher_.Start(streams_, kFlushPeriod, kSyncEveryFlushes);
}

std::string ExperimentData::AddRecordingFiles(std::uint32_t camera) {
  const std::string folder = BackupFolder();
  const std::string video = JoinPath(folder, kVideoFilePrefix + std::to_string(camera) + ".avi");
  const std::string analysis = BackupStreamPath(folder, kAnalysisFilePrefix, static_cast<int>(camera));
  Update([&](ExperimentContents& c) {
    c.sourceVideoFiles.push_back(video);
    c.analysisFiles.push_back(analysis);
    return 0;
  });
  return video;
}

void ExperimentData::RewriteMarkerStreams() {
  if (mode != kModeLive) return;
  std::lock_guard lock(storeLock_);
  for (std::uint32_t camera = 0; camera < streams_.marker.size(); ++camera) {
    RecordFileStream& stream = streams_.marker[camera];
    if (!stream.IsOpen()) continue;
    // The camera's markers as the store holds them now, in its order.
    VectorSerializationStream bytes;
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < markers_.Count(); ++at) {
      const MarkerData2 marker = markers_.Get(at);
      if (marker.camera != camera) continue;
      WriteMarkerStreamRecord(bytes, marker);
      ++count;
    }
    const std::string path = stream.Path();
    const std::uint64_t oldCount = stream.Appended();
    stream.Close();
    if (OS::AtomicWriteFile(path, bytes.Bytes())) {
      stream.OpenToAppend(path, bytes.Size(), count);
      continue;
    }
    LogError("ExperimentData::RewriteMarkerStreams() - cannot rewrite '" + path + "': " + std::strerror(errno));
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    stream.OpenToAppend(path, ec ? 0 : static_cast<std::uint64_t>(size), oldCount);
  }
}

void ExperimentData::RewriteCalculationBackup() {
  std::lock_guard lock(calculationBackupLock_);
  if (!streams_.calculation.IsOpen()) return;
  const std::string rowsPath = streams_.calculation.Path();
  // The definitions' file, made when the rows' was, whether or not its
  // stream is still open.
  const std::string definitionsPath =
      BackupStreamPath(std::filesystem::path(rowsPath).parent_path().string(), kCalculationTraceStreamPrefix, 0);
  const std::vector<CalculationData> list = Read([](const ExperimentContents& c) { return c.calculations; });
  VectorSerializationStream rows, definitions;
  for (std::size_t place = 0; place < list.size(); ++place)
    CalculationBackupBytes(list[place], place, rows, definitions);

  const std::uint64_t oldRows = streams_.calculation.Appended();
  streams_.calculationTrace.Close();
  streams_.calculation.Close();
  std::vector<std::uint8_t> oldDefinitions;
  {
    std::ifstream in(definitionsPath, std::ios::binary);
    oldDefinitions.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::span<const std::uint8_t> newDefinitions = definitions.Bytes();
  // A comment moves no row: the definitions stay as they are. A definition
  // names its row by its place, which a delete moves: the definitions are
  // emptied before the rows are replaced and written after, so a crash on
  // the way leaves no row named by another's definition (an import names a
  // row without one by its number).
  const bool sameDefinitions =
      std::equal(oldDefinitions.begin(), oldDefinitions.end(), newDefinitions.begin(), newDefinitions.end());
  const bool emptied = sameDefinitions || OS::AtomicWriteFile(definitionsPath, std::span<const std::uint8_t>());
  const bool rowsWritten = emptied && OS::AtomicWriteFile(rowsPath, rows.Bytes());
  if (!rowsWritten) {
    LogError("ExperimentData::RewriteCalculationBackup() - cannot rewrite the data sheet's rows in '" + rowsPath +
             "': " + std::strerror(errno));
  }
  if (!sameDefinitions) {
    // The definitions of the rows the file now holds: the new ones, or the
    // old ones back.
    if (!OS::AtomicWriteFile(definitionsPath, rowsWritten ? newDefinitions : std::span(oldDefinitions))) {
      LogError(
          "ExperimentData::RewriteCalculationBackup() - cannot rewrite the definitions of the data sheet's "
          "rows in '" +
          definitionsPath + "': " + std::strerror(errno));
    }
  }
  const auto sizeOf = [](const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? std::uint64_t{0} : static_cast<std::uint64_t>(size);
  };
  // Appends go on after what each file holds; a definition counts by its
  // place, not by its number, so the definitions' count is not asked for.
  streams_.calculationTrace.OpenToAppend(definitionsPath, sizeOf(definitionsPath), 0);
  if (rowsWritten) {
    streams_.calculation.OpenToAppend(rowsPath, rows.Size(), list.size());
    // An older program's rows, which an import reads before these, are among
    // them now.
    std::error_code ec;
    std::filesystem::remove(
        BackupStreamPath(std::filesystem::path(rowsPath).parent_path().string(), kLegacyCalculationStreamPrefix, 0),
        ec);
  } else {
    streams_.calculation.OpenToAppend(rowsPath, sizeOf(rowsPath), oldRows);
  }
}

void ExperimentData::WriteTitleAndDescription() {
  const std::string folder = BackupFolder();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  VectorSerializationStream bytes;
  Read([&](const ExperimentContents& c) {
    WriteSerialString(bytes, c.title);
    WriteSerialString(bytes, c.description);
    return 0;
  });
  if (!OS::AtomicWriteFile(JoinPath(folder, kTitleFileName), bytes.Bytes())) {
    LogError("ExperimentData::WriteTitleAndDescription() - cannot write the title to '" + folder + "'");
  }
}

void ExperimentData::ReadTitleAndDescription() {
  const std::string folder = BackupFolder();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  std::ifstream in(JoinPath(folder, kTitleFileName), std::ios::binary);
  if (!in) return;
  std::vector<char> bytes(kMaxTitleFileBytes);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < 5) return;
  ByteArrayStreamBuf buf(bytes.data(), got);
  std::istream text(&buf);
  std::string title;
  std::string description;
  const bool haveTitle = ReadSerialString(text, title);
  const bool haveDescription = haveTitle && ReadSerialString(text, description);
  Update([&](ExperimentContents& c) {
    if (haveTitle) c.title = title;
    if (haveDescription) c.description = description;
    return 0;
  });
}

}  // namespace ORV
