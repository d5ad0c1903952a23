#pragma once
// The whole program in a process of its own (probe/program_probe.cpp), as the
// end-to-end tests that end it from outside or start it several times run
// it: one run in a folder of its own, its report files read, its commands
// sent. The waits have limits only as guards against a hang.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"

namespace ORV::E2E {

// A report: "<key> <value>" lines.
using Report = std::map<std::string, std::uint64_t>;

// One run of the probe program in a folder of its own.
class Probe {
 public:
  explicit Probe(const std::string& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    setenv("ORV_PROBE_DIR", dir_.c_str(), 1);
    std::string error;
    EXPECT_TRUE(child_.Start(ORV_PROGRAM_PROBE, {}, "", &error)) << error;
  }
  ~Probe() {
    if (child_.Started() && !child_.Ended()) {
      ::kill(child_.Pid(), SIGKILL);
      child_.WaitFor(std::chrono::milliseconds(-1));
    }
  }
  // Waits for a report file; the limit only guards against a hang.
  bool WaitFor(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(dir_ + "/" + name)) {
      if (std::chrono::steady_clock::now() > end || child_.WaitFor(std::chrono::milliseconds(0)))
        return std::filesystem::exists(dir_ + "/" + name);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  Report Read(const std::string& name) const {
    Report report;
    std::ifstream in(dir_ + "/" + name);
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) report[key] = value;
    return report;
  }
  // Waits until the status satisfies `done`; the newest status.
  Report WaitForStatus(const std::function<bool(const Report&)>& done,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      Report status = Read("status");
      if (done(status) || std::chrono::steady_clock::now() > end || child_.WaitFor(std::chrono::milliseconds(0)))
        return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/boxes");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Sends a command and waits until the program has carried it out.
  bool Run(const std::string& command) {
    const std::uint64_t done = Read("status").contains("done") ? Read("status").at("done") : 0;
    Command(command);
    const Report status = WaitForStatus([&](const Report& r) { return r.contains("done") && r.at("done") > done; });
    return status.contains("done") && status.at("done") > done;
  }
  void Command(const std::string& command) {
    const std::string tmp = dir_ + "/.command";
    std::ofstream(tmp) << command << "\n";
    std::filesystem::rename(tmp, dir_ + "/command");
    // Taken within a report period.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::exists(dir_ + "/command") && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  OS::ChildProcess& Child() { return child_; }

 private:
  std::string dir_;
  OS::ChildProcess child_;
};

}  // namespace ORV::E2E
