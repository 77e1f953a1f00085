// A watch over a test's main thread. Every bounded wait names itself and its limit while it
// runs; one that has not ended long after its limit (a modal loop nobody ends, a call that
// blocks) is reported by name, with every thread's stack when gdb is at hand, and the program
// ends with a failure. The test runner's own limit would end it without a word about where.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/wait.h"

extern char** environ;

namespace testsupport {

class HangWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // `test` names the test in the report; `grace` is how long past a wait's own limit, or
  // past the end of the last wait when none runs, the main thread may take.
  HangWatch(std::string test, std::chrono::seconds grace)
      : test_(std::move(test)), grace_(grace * kDeadlineFactor), idleSince_(Clock::now()) {
    Current() = this;
    thread_ = std::thread([this] { Watch(); });
  }
  ~HangWatch() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    Current() = nullptr;
  }
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  // The watch of the running test, or null.
  static HangWatch*& Current() {
    static HangWatch* current = nullptr;
    return current;
  }

  // A bounded wait under way while this lives (on the main thread); nothing when no watch runs.
  class Wait {
   public:
    Wait(std::string what, std::chrono::milliseconds limit) : watch_(Current()) {
      if (watch_) watch_->Push(std::move(what), limit);
    }
    ~Wait() {
      if (watch_) watch_->Pop();
    }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    HangWatch* watch_;
  };

  // What the innermost wait is at now (a dialog's step), for the report; the time is not extended.
  static void Note(std::string detail) {
    if (HangWatch* w = Current()) {
      std::lock_guard lock(w->mutex_);
      w->note_ = std::move(detail);
    }
  }

 private:
  struct Entry {
    std::string what;
    std::chrono::milliseconds limit;
    Clock::time_point started;
  };

  void Push(std::string what, std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    waits_.push_back({std::move(what), limit * kDeadlineFactor, Clock::now()});
    note_.clear();
  }
  void Pop() {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (!waits_.empty()) {
      // A wait that took more than half its limit is told, so a run that ends at the test
      // runner's limit shows where its time went.
      const Entry& done = waits_.back();
      if (now - done.started > done.limit / 2 && now - done.started > std::chrono::seconds(10))
        std::fprintf(stderr, "*** %s: %s took %ld s of its %ld s\n", test_.c_str(), done.what.c_str(),
                     Seconds(now - done.started), Seconds(done.limit));
      waits_.pop_back();
    }
    note_.clear();
    idleSince_ = now;
  }

  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::seconds(1));
      if (stopping_) return;
      const Clock::time_point deadline =
          waits_.empty() ? idleSince_ + grace_ : waits_.back().started + waits_.back().limit + grace_;
      if (Clock::now() > deadline) Report();  // does not return
    }
  }

  static long Seconds(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
  }

  [[noreturn]] void Report() {
    const Clock::time_point now = Clock::now();
    std::fflush(stdout);
    std::fprintf(stderr, "\n*** %s: hung, ended by its watch.\n", test_.c_str());
    if (waits_.empty()) {
      std::fprintf(stderr, "*** No wait ran; the last one ended %ld s ago.\n", Seconds(now - idleSince_));
    }
    for (auto it = waits_.rbegin(); it != waits_.rend(); ++it)
      std::fprintf(stderr, "*** %s %s: started %ld s ago, limit %ld s\n", it == waits_.rbegin() ? "In" : "within",
                   it->what.c_str(), Seconds(now - it->started), Seconds(it->limit));
    if (!note_.empty()) std::fprintf(stderr, "*** at: %s\n", note_.c_str());
    std::fflush(stderr);
    PrintStacks();
    std::_Exit(1);
  }

  // Every thread's stack through gdb, when it is installed; bounded, so a debugger that
  // cannot attach does not hold the end.
  static void PrintStacks() {
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // a child may attach to its parent
    const std::string pid = std::to_string(getpid());
    std::vector<std::string> args = {"gdb", "-nx", "-batch", "-p", pid, "-ex", "thread apply all bt"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t gdb = 0;
    const bool started = posix_spawnp(&gdb, "gdb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
      std::fprintf(stderr, "*** (no gdb for the threads' stacks)\n");
      return;
    }
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    while (waitpid(gdb, nullptr, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(gdb, SIGKILL);
        waitpid(gdb, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fflush(stderr);
  }

  const std::string test_;
  const std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<Entry> waits_;
  std::string note_;
  Clock::time_point idleSince_;
  std::thread thread_;
};

}  // namespace testsupport
