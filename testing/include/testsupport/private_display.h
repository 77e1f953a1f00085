// A virtual X server of a test program's own. Tests that give input through the X server
// (keys go to the window under the pointer) or read the screen back cannot share a display
// with other test programs running at the same time: another program's window may lie
// where the pointer is. DISPLAY points at the private server while it lives.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Starts a program found on PATH; 0 when it cannot be started.
inline pid_t SpawnProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

inline void StopProgram(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  ~PrivateDisplay() {
    StopProgram(xvfb_);
    if (!previous_.empty()) setenv("DISPLAY", previous_.c_str(), 1);
  }

  // False (DISPLAY unchanged) when Xvfb cannot be started; the caller may go on with the
  // display it has.
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    xvfb_ = SpawnProgram(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (xvfb_ && poll(&p, 1, 10000) == 1) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      StopProgram(xvfb_);
      return false;
    }
    if (const char* d = getenv("DISPLAY")) previous_ = d;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }

 private:
  pid_t xvfb_ = 0;
  std::string previous_;
};

}  // namespace testsupport
