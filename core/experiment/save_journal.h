#pragma once
// The journal of a save: the experiment file it replaces, the video copies
// it makes beside it and the videos of the earlier file those copies
// replace, kept on disk while the save runs so that a save cut short can be
// finished or undone at the next start (see experiment_file.h). Runs on the
// thread of the save.
//
// Stored form: "TX5SAVE1", the target, u32 count and the copies, u32 count
// and the replaced videos; every path a text field (u16 byte count, UTF-8).
#include <optional>
#include <string>
#include <vector>

namespace ORV {

class ExperimentFileSystem;

struct SaveJournal {
  std::string target;                 // the experiment file
  std::vector<std::string> made;      // video copies the save makes
  std::vector<std::string> replaced;  // videos of the earlier file that go once the new one is in place
  bool operator==(const SaveJournal&) const = default;
};

// Replaces the journal file at `path` whole; false when it cannot be
// written.
bool WriteSaveJournal(const std::string& path, const SaveJournal& journal);
// The journal at `path`; nothing when there is none or it cannot be read.
std::optional<SaveJournal> ReadSaveJournal(const std::string& path);

// Brings the files of a save to the state the experiment file in place
// calls for: its temporary files go, and so do the copies and the replaced
// videos that the file in place does not name (while that file cannot be
// read, only copies, which no earlier file can name). True when nothing is
// left to do; false also while the target's folder is not there.
bool SettleSave(const SaveJournal& journal, ExperimentFileSystem& files);

}  // namespace ORV
