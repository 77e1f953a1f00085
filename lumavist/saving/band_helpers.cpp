#include "saving/band_helpers.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lumavist::saving {
namespace {

constexpr std::chrono::microseconds kLookBeforeSleeping{2000};

void Pause() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// One caller's bands. Helpers hold it by a shared pointer: one that comes after the last band
// was taken touches nothing of the caller's.
struct Job {
  Job(std::size_t count, const std::function<bool(std::size_t)>& run) : bands(count), band(run) {}

  // Takes bands until none is left; the caller's wait ends with the last one.
  void Work() {
    std::size_t finished = 0;
    for (std::size_t b = next.fetch_add(1); b < bands; b = next.fetch_add(1)) {
      if (!failed.load(std::memory_order_relaxed) && !band(b)) failed = true;
      ++finished;
    }
    if (finished == 0 || done.fetch_add(finished, std::memory_order_acq_rel) + finished != bands) return;
    std::lock_guard lock(mutex);
    ended.notify_all();
  }

  // The last bands end within a band's time (a fraction of a millisecond) unless their thread
  // lost its processor: the caller looks for them that long before it sleeps, as a thread put
  // to sleep on a busy machine may wait a while for its turn to run again.
  void WaitForTheRest() {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1; done.load(std::memory_order_acquire) != bands; ++i) {
      if (i % 64 == 0 && std::chrono::steady_clock::now() - start > kLookBeforeSleeping) break;
      Pause();
    }
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return done.load(std::memory_order_acquire) == bands; });
  }

  const std::size_t bands;
  // The caller's: called only for a band taken, and the caller waits for every band.
  const std::function<bool(std::size_t)>& band;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> done{0};  // bands ended
  std::mutex mutex;  // for `ended`
  std::condition_variable ended;
};

// Kept threads: one more than a job takes, so that the one whose processors hold the caller's
// can be left out.
constexpr unsigned kKeptThreads = kMaxBandHelpers + 1;

// One kept thread, tied to a set of processors (or none, where the process may not learn its own).
struct Helper {
  std::mutex mutex;
  std::condition_variable wake;
  std::shared_ptr<Job> offered;
  bool tied = false;  // set before the thread starts; false once tying it failed
  cpu_set_t cpus{};
};

// The processors the process may run on in up to `count` sets of neighbours, none empty.
std::vector<cpu_set_t> ShareOutProcessors(unsigned count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> all;
  // The process's set (its first thread's): the first caller may be held to fewer.
  if (sched_getaffinity(getpid(), sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set)) all.push_back(c);
    }
  }
  std::vector<cpu_set_t> sets;
  const std::size_t n = std::min<std::size_t>(count, all.size());
  for (std::size_t i = 0; i < n; ++i) {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t c = i * all.size() / n; c < (i + 1) * all.size() / n; ++c) CPU_SET(all[c], &one);
    sets.push_back(one);
  }
  return sets;
}

// The helpers are each tied to a set of processors of their own. Left free, a helper woken by
// the caller on a busy machine is put on the caller's own processor (no other is idle, and the
// caller's is where the data was), so the caller's threads take turns on one processor while
// the others run other work; tied, each waits for a processor of its set, and the caller
// leaves out the helper whose set holds its own.
class Helpers {
 public:
  void Offer(const std::shared_ptr<Job>& job, unsigned wanted) {
    const unsigned count = Start();
    const int here = sched_getcpu();
    unsigned given = 0;
    for (unsigned i = 0; i < count && given < wanted; ++i) {
      Helper& h = helpers_[i];
      {
        std::lock_guard lock(h.mutex);
        if (h.tied && here >= 0 && CPU_ISSET(here, &h.cpus)) continue;
        h.offered = job;
      }
      h.wake.notify_one();
      ++given;
    }
  }
  // The job is no longer offered to helpers that wake later.
  void Withdraw(const std::shared_ptr<Job>& job) {
    const unsigned count = Start();
    for (unsigned i = 0; i < count; ++i) {
      std::lock_guard lock(helpers_[i].mutex);
      if (helpers_[i].offered == job) helpers_[i].offered.reset();
    }
  }

 private:
  // The helpers, started with the first job; how many there are.
  unsigned Start() {
    std::lock_guard lock(startMutex_);
    if (tried_) return started_;
    tried_ = true;
    const std::vector<cpu_set_t> cpus = ShareOutProcessors(kKeptThreads);
    const auto count = static_cast<unsigned>(cpus.empty() ? kKeptThreads : cpus.size());
    for (unsigned i = 0; i < count; ++i) {
      Helper& h = helpers_[i];
      h.tied = !cpus.empty();
      if (h.tied) h.cpus = cpus[i];
      try {
        std::thread([&h] { Serve(h); }).detach();
      } catch (const std::system_error&) {
        break;  // fewer helpers: the caller takes their bands
      }
      ++started_;
    }
    return started_;
  }
  static void Serve(Helper& h) {
    if (h.tied && sched_setaffinity(0, sizeof h.cpus, &h.cpus) != 0) {
      std::lock_guard lock(h.mutex);
      h.tied = false;
    }
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(h.mutex);
        h.wake.wait(lock, [&] { return h.offered != nullptr; });
        job = std::move(h.offered);
      }
      job->Work();
    }
  }

  std::mutex startMutex_;
  bool tried_ = false;
  unsigned started_ = 0;
  std::array<Helper, kKeptThreads> helpers_;
};

// Never destroyed: its threads wait on it until the process ends.
Helpers& KeptHelpers() {
  static auto* helpers = new Helpers;
  return *helpers;
}

}  // namespace

bool RunBands(std::size_t bands, unsigned helpers, const std::function<bool(std::size_t)>& band) {
  if (bands == 0) return true;
  const auto wanted = static_cast<unsigned>(std::min<std::size_t>({helpers, kMaxBandHelpers, bands - 1}));
  const auto job = std::make_shared<Job>(bands, band);
  if (wanted > 0) KeptHelpers().Offer(job, wanted);
  job->Work();
  job->WaitForTheRest();
  if (wanted > 0) KeptHelpers().Withdraw(job);
  return !job->failed;
}

}  // namespace lumavist::saving
