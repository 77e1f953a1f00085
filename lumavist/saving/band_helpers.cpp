#include "saving/band_helpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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
  Job(std::size_t count, unsigned wanted, const std::function<bool(std::size_t)>& run)
      : bands(count), helpers(wanted), band(run) {}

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
  const unsigned helpers;
  // The caller's: called only for a band taken, and the caller waits for every band.
  const std::function<bool(std::size_t)>& band;
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned> joined{0};
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> done{0};  // bands ended
  std::mutex mutex;  // for `ended`
  std::condition_variable ended;
};

class Helpers {
 public:
  void Offer(const std::shared_ptr<Job>& job) {
    std::lock_guard lock(mutex_);
    Start(job->helpers);
    job_ = job;
    ++generation_;
    wake_.notify_all();
  }
  // The job is no longer offered to helpers that wake later.
  void Withdraw(const std::shared_ptr<Job>& job) {
    std::lock_guard lock(mutex_);
    if (job_ == job) job_.reset();
  }

 private:
  void Start(unsigned wanted) {
    while (started_ < std::min(wanted, kMaxBandHelpers)) {
      try {
        std::thread([this] { Serve(); }).detach();
      } catch (const std::system_error&) {
        return;  // fewer helpers: the caller takes their bands
      }
      ++started_;
    }
  }
  void Serve() {
    std::uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        job = job_;
      }
      if (job && job->joined.fetch_add(1) < job->helpers) job->Work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Job> job_;
  std::uint64_t generation_ = 0;
  unsigned started_ = 0;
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
  const auto job = std::make_shared<Job>(bands, wanted, band);
  if (wanted > 0) KeptHelpers().Offer(job);
  job->Work();
  job->WaitForTheRest();
  if (wanted > 0) KeptHelpers().Withdraw(job);
  return !job->failed;
}

}  // namespace lumavist::saving
