// A virtual X server of a test program's own. Tests that give input through the X server
// (keys go to the window under the pointer) or read the screen back cannot share a display
// with other test programs running at the same time: another program's window may lie
// where the pointer is. DISPLAY points at the private server while it lives.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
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

// Names the private server DISPLAY points at, for this program and the programs it starts
// (a peer of a clipboard test must share its server).
inline constexpr const char* kPrivateDisplayVariable = "TESTSUPPORT_PRIVATE_DISPLAY";

// True when DISPLAY is a private server of this program or of the test that started it.
inline bool OnPrivateDisplay() {
  const char* display = getenv("DISPLAY");
  const char* own = getenv(kPrivateDisplayVariable);
  return display && own && std::string(display) == own;
}

class PrivateDisplay {
 public:
  // How long the server may take to start.
  static constexpr long long kStartLimitSeconds = 120;

  PrivateDisplay() = default;
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  ~PrivateDisplay() {
    if (!xvfb_) return;
    StopProgram(xvfb_);
    if (previousOwn_.empty()) unsetenv(kPrivateDisplayVariable);
    else setenv(kPrivateDisplayVariable, previousOwn_.c_str(), 1);
    if (previous_.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", previous_.c_str(), 1);
  }

  // False (DISPLAY unchanged) when Xvfb cannot be started; the caller may go on with the
  // display it has.
  bool Start() {
    const std::string program = FindOnPath("Xvfb");
    if (program.empty()) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const std::vector<std::string> args = {program, "-displayfd", fd,  "-screen", "0",
                                           "1280x1024x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    // Only async-signal-safe calls between fork and exec: the test may have threads.
    xvfb_ = fork();
    if (xvfb_ == 0) {
      // The server goes with the test, even one that crashes: an orphan would hold the test
      // runner's output open until its time limit.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      fcntl(fds[1], F_SETFD, 0);  // the display number's pipe stays open across exec
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    if (xvfb_ < 0) {
      xvfb_ = 0;
      close(fds[0]);
      return false;
    }
    // A server that inherits a low priority on a machine busy with other work may need a couple
    // of minutes to start (about half a second of processor time: its keymap compiled, GLX
    // loaded). It gets them: given up on early, it would be started again or the test would
    // go on without a display of its own. A slow start is told, so the time is accounted for.
    const auto started = std::chrono::steady_clock::now();
    const auto waited = [started] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    };
    std::string number;
    bool told = false;
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
      const int ready = poll(&p, 1, 1000);
      if (ready < 0 && errno != EINTR) break;
      if (ready == 1) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
        continue;
      }
      if (waited() >= kStartLimitSeconds) break;
      if (!told && waited() >= 20) {
        std::fprintf(stderr, "testsupport: the X server has not started after %lld s; waiting up to %lld s\n",
                     static_cast<long long>(waited()), static_cast<long long>(kStartLimitSeconds));
        told = true;
      }
    }
    close(fds[0]);
    if (number.empty()) {
      std::fprintf(stderr, "testsupport: the X server did not start within %lld s\n", static_cast<long long>(waited()));
      StopProgram(xvfb_);
      return false;
    }
    if (told) std::fprintf(stderr, "testsupport: the X server :%s started after %lld s\n", number.c_str(),
                           static_cast<long long>(waited()));
    if (const char* d = getenv("DISPLAY")) previous_ = d;
    if (const char* d = getenv(kPrivateDisplayVariable)) previousOwn_ = d;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv(kPrivateDisplayVariable, (":" + number).c_str(), 1);
    return true;
  }

 private:
  static std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (dir.empty()) continue;
      const std::filesystem::path candidate = std::filesystem::path(dir) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
  }

  pid_t xvfb_ = 0;
  std::string previous_;
  std::string previousOwn_;
};

}  // namespace testsupport
