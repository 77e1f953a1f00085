// Runs an outside program (found on PATH, no shell) and keeps what it wrote on its standard
// output; its error output goes to /dev/null unless asked for. For tests that read results
// with other tools or give input through them. A program that does not end within its limit
// is killed: a test waits for nothing without end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/hang_watch.h"
#include "testsupport/wait.h"

namespace testsupport {

struct ProgramOutput {
  int status = -1;  // the exit status, -1 when it could not run or ended by a signal
  std::string text;
};

// Where the program's error output goes: nowhere, or to the test's own (a failing check
// script's message then shows in the test's log).
enum class ErrorOutput { Discard, Show };

inline ProgramOutput RunForOutput(const std::vector<std::string>& args, ErrorOutput errors = ErrorOutput::Discard,
                                  std::chrono::seconds limit = std::chrono::seconds(120)) {
  ProgramOutput result;
  if (args.empty()) return result;
  const HangWatch::Wait wait("the program " + args[0], limit);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    // Nothing to read: a program that asks waits for no one.
    const int none = open("/dev/null", O_RDONLY);
    if (none >= 0) dup2(none, 0);
    if (errors == ErrorOutput::Discard) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  const auto end = std::chrono::steady_clock::now() + limit * kDeadlineFactor;
  bool late = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      late = true;
      break;
    }
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (late && pid > 0) {
    std::fprintf(stderr, "%s did not end within %lld s; killed\n", args[0].c_str(),
                 static_cast<long long>(limit.count()));
    kill(pid, SIGKILL);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && !late) result.status = WEXITSTATUS(status);
  return result;
}

// The exit status alone (what it wrote is dropped).
inline int RunStatus(const std::vector<std::string>& args) { return RunForOutput(args).status; }

// What the program wrote when it ended with 0; nothing otherwise.
inline std::optional<std::string> OutputOnSuccess(const std::vector<std::string>& args) {
  ProgramOutput run = RunForOutput(args);
  if (run.status != 0) return std::nullopt;
  return std::move(run.text);
}

// Whether a program of this name can be run from PATH.
inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// One part of a zip file (an office document) as unzip gives it; empty when it has none.
inline std::string UnzipPart(const std::filesystem::path& file, const std::string& part) {
  return RunForOutput({"unzip", "-p", file.string(), part}).text;
}

}  // namespace testsupport
