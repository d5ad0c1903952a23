#pragma once
// A file system for saves (the experiment file's seam) that stops a save at
// one operation of one of its steps: the video copies, the experiment
// file's writes, the rename over the earlier file, the removal of the
// earlier videos. Three ways: the operation fails as on a full disk and the
// save goes on to its end; the save is cut as in a program killed there (the
// operation leaves the hidden temporary file a killed copy or replacement
// leaves, and from then on no operation changes anything); or the program
// really is killed there (SIGKILL; in a copy half-way through it).
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/experiment/experiment_file.h"
#include "platform/os/file_replace.h"

namespace ORV::Test {

enum class SaveStep { Copy, Write, Rename, RemoveOld };
enum class SaveCut { Fail, Freeze, Kill };

class CutSaveFiles : public ExperimentFileSystem {
 public:
  // At the `at`-th (from 0) operation of `step`.
  CutSaveFiles(SaveStep step, int at, SaveCut cut) : step_(step), at_(at), cut_(cut) {}

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& target) override {
    if (frozen_) return nullptr;
    auto inner = real_.CreateReplacement(target);
    return inner ? std::make_unique<File>(*this, target, std::move(inner)) : nullptr;
  }
  std::unique_ptr<std::istream> OpenRead(const std::string& path) override { return real_.OpenRead(path); }
  bool Exists(const std::string& path) override { return real_.Exists(path); }
  bool SameFile(const std::string& a, const std::string& b) override { return real_.SameFile(a, b); }
  bool Remove(const std::string& path) override {
    if (frozen_) return false;
    if (step_ == SaveStep::RemoveOld && replaced_ && removes_++ == at_) return Hit("");
    return real_.Remove(path);
  }
  bool RemoveUnfinished(const std::string& path) override { return !frozen_ && real_.RemoveUnfinished(path); }
  bool Copy(const std::string& from, const std::string& to,
            const std::function<void(std::uint64_t, std::uint64_t)>& progress) override {
    if (frozen_) return false;
    if (step_ != SaveStep::Copy || copies_++ != at_) return real_.Copy(from, to, progress);
    if (cut_ != SaveCut::Kill) return Hit(to);
    // Killed half-way through the copy.
    return real_.Copy(from, to, [](std::uint64_t done, std::uint64_t total) {
      if (done * 2 >= total) ::raise(SIGKILL);
    });
  }
  int LastError() const override { return hit_ ? EIO : real_.LastError(); }

  // Whether the save met the operation.
  bool Happened() const { return hit_; }

 private:
  class File : public OutputFile {
   public:
    File(CutSaveFiles& files, std::string target, std::unique_ptr<OutputFile> inner)
        : files_(files), target_(std::move(target)), inner_(std::move(inner)) {}
    bool Write(const void* data, std::size_t size) override {
      if (files_.frozen_) return false;
      if (files_.step_ == SaveStep::Write && files_.writes_++ == files_.at_) return files_.Hit(target_);
      return inner_->Write(data, size);
    }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
      return !files_.frozen_ && inner_->WriteAt(offset, data, size);
    }
    bool Commit() override { return !files_.frozen_ && inner_->Commit(); }
    bool Replace() override {
      if (files_.frozen_) return false;
      if (files_.step_ == SaveStep::Rename) return files_.Hit(target_);
      files_.replaced_ = inner_->Replace();
      return files_.replaced_;
    }

   private:
    CutSaveFiles& files_;
    std::string target_;
    std::unique_ptr<OutputFile> inner_;
  };

  // The operation fails; frozen, it leaves a half-written temporary file of
  // a replacement of `path` (when it has one); killed, the program ends.
  bool Hit(const std::string& path) {
    hit_ = true;
    if (cut_ == SaveCut::Kill) ::raise(SIGKILL);
    if (cut_ == SaveCut::Fail) return false;
    frozen_ = true;
    if (path.empty()) return false;
    const std::filesystem::path file(path);
    std::string temp = OS::ReplacementTempName(file.filename().string());
    temp.replace(temp.size() - 6, 6, "KILLED");
    EXPECT_TRUE(OS::AtomicWriteFile((file.parent_path() / temp).string(), std::string(500, 'x')));
    return false;
  }

  ExperimentFileSystem& real_ = DefaultExperimentFileSystem();
  SaveStep step_;
  int at_;
  SaveCut cut_;
  bool frozen_ = false;
  bool hit_ = false;
  bool replaced_ = false;
  int copies_ = 0;
  int writes_ = 0;
  int removes_ = 0;
};

}  // namespace ORV::Test
