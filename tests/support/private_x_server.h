#pragma once
// A private X server (Xvfb) for the tests that need a real display server
// rather than Qt's offscreen platform: the X11 key grab, a window that must
// take the keyboard. None runs when Xvfb cannot be started; the tests skip
// then. The server picks a free display and names it when it takes
// connections; it is stopped with the object. A window manager (openbox) on
// it places, frames and maximises the windows as a desktop does, for the
// tests of what a program's windows look like across starts.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ORV::Test {

class PrivateXServer {
 public:
  // A screen of `screen` ("<width>x<height>x<depth>").
  explicit PrivateXServer(const std::string& screen = "640x480x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen",
                                  "0",    screen};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char ch = 0;
    // Bounded wait for the display's number, ended by a new line.
    while (pid_ != 0 && poll(&readable, 1, 20000) == 1 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& Display() const { return display_; }
  bool Running() const { return pid_ != 0 && !display_.empty(); }

 private:
  std::string display_;
  pid_t pid_ = 0;
};

// openbox managing the windows of `display`, started with the object and
// stopped with it. Running() once the manager has taken the display (its
// start-up command has written `readyFile`); false when openbox is not
// installed or ended before.
class PrivateWindowManager {
 public:
  PrivateWindowManager(const std::string& display, const std::string& readyFile) {
    std::vector<std::string> args{"openbox", "--sm-disable", "--startup", "touch " + readyFile};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"DISPLAY=" + display};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = 0;
      return;
    }
    // The limit only guards against a manager that never starts.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (!std::filesystem::exists(readyFile)) {
      if (std::chrono::steady_clock::now() > end || waitpid(pid_, &status, WNOHANG) == pid_) {
        if (waitpid(pid_, &status, WNOHANG) == 0) Stop();
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    running_ = true;
  }
  ~PrivateWindowManager() {
    if (pid_ != 0) Stop();
  }
  PrivateWindowManager(const PrivateWindowManager&) = delete;
  PrivateWindowManager& operator=(const PrivateWindowManager&) = delete;

  bool Running() const { return running_; }

 private:
  void Stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  pid_t pid_ = 0;
  bool running_ = false;
};

}  // namespace ORV::Test
