#pragma once
// A private X server (Xvfb) for the tests that need a real display server
// rather than Qt's offscreen platform: the X11 key grab, a window that must
// take the keyboard. None runs when Xvfb cannot be started; the tests skip
// then. The server picks a free display and names it when it takes
// connections; it is stopped with the object.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ORV::Test {

class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen",
                                  "0",    "640x480x24"};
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

}  // namespace ORV::Test
