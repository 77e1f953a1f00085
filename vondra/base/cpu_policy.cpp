/*
 * Counts streaming cameras and turns a processor mechanism on with the first and off with the
 * last. CpuPolicy decides and counts under its mutex, while SystemFacility does the work, holding
 * either an open latency request or a monitor thread. The thread compares /proc/stat samples and
 * ends when the shared count reads zero. Init has to run before the first Streaming call, since
 * without a facility such calls do nothing.
 */
#include "base/cpu_policy.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "base/log.h"
#include "base/worker_guard.h"

namespace vondra {

namespace {

constexpr const char* kLatencyDevice = "/dev/cpu_dma_latency";

// Lines of the policy's own steps: debug class with request tracing.
bool StepTraceOn() { return TraceRequestOn(); }

// Rewinds and reads the same descriptor again for each sample. On failure `out` is left untouched.
bool ReadSystemTimes(int fd, CpuTimes& out) {
  char buf[512];
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  if (n <= 0) return false;
  // sscanf needs a terminated text, which is why the read leaves one byte of the buffer free.
  buf[n] = 0;
  return ParseProcStat(buf, out);
}

// Spins for one millisecond; `yield` gives the rest of the time slice away on every
// round, so the spin costs nothing when other work wants the processor.
void CpuSpinMillisecond(bool yield) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(1)) {
    if (yield) sched_yield();
  }
}

void MonitorLoop(const std::atomic<std::int32_t>& streaming) {
  if (StepTraceOn()) LogPrintf("%s: <--", "thread_cpu_usage");
  // SCHED_IDLE accepts only static priority 0, which the value-initialised parameter supplies.
  sched_param idle{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
  const int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
  constexpr std::size_t kRing = 50;
  std::array<CpuTimes, kRing> ring{};
  std::size_t taken = 0;
  while (streaming.load() != 0) {
    CpuTimes now;
    if (fd >= 0) ReadSystemTimes(fd, now);
    ring[taken % kRing] = now;
    ++taken;
    // Only a full ring has a sample old enough to compare. On round 50 `taken` is 50, so index 0
    // is the oldest and lies 49 rounds, about 49 ms, before the newest at index 49.
    if (taken < kRing) {
      CpuSpinMillisecond(false);
      continue;
    }
    // Oldest sample is the one the next round overwrites.
    const std::uint32_t busy = BusyPercent(ring[taken % kRing], now);
    CpuSpinMillisecond(busy >= 20);
  }
  if (fd >= 0) close(fd);
  if (StepTraceOn()) LogPrintf("%s: -->", "thread_cpu_usage");
}

// Owns the latency descriptor and the monitor thread. A started monitor must be joined before
// destruction, because destroying a joinable std::thread terminates the process.
class SystemFacility final : public CpuPolicyFacility {
 public:
  ~SystemFacility() override {
    if (latencyFd_ >= 0) close(latencyFd_);
  }

  bool PowerAvailable() override {
    const int fd = open(kLatencyDevice, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
  }

  void StartPower() override {
    if (StepTraceOn()) LogPrintf("%s", "start_cpu_powrprof");
    // A second start keeps the request already held instead of losing its descriptor.
    if (latencyFd_ >= 0) return;
    const int fd = open(kLatencyDevice, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;  // a failed change is not reported
    // The device takes a binary 32-bit number of microseconds; zero asks for the shortest wake-up.
    const std::int32_t zero = 0;
    if (write(fd, &zero, sizeof zero) != static_cast<ssize_t>(sizeof zero)) {
      close(fd);
      return;
    }
    latencyFd_ = fd;  // the request holds while the file stays open
  }

  void StopPower() override {
    if (StepTraceOn()) LogPrintf("%s", "stop_cpu_powrprof");
    if (latencyFd_ >= 0) close(latencyFd_);
    latencyFd_ = -1;
  }

  void StartMonitor(const std::atomic<std::int32_t>& streaming) override {
    // Assigning to a joinable std::thread would terminate the process. The counter is captured by
    // reference, so it must outlive the thread.
    if (monitor_.joinable()) monitor_.join();
    monitor_ = std::thread([&streaming] { (void)RunWorker("thread_cpu_usage", [&] { MonitorLoop(streaming); }); });
  }

  void JoinMonitor() override {
    if (StepTraceOn()) LogPrintf("%s", "cleanup_cpu_usage");
    if (monitor_.joinable()) monitor_.join();
  }

 private:
  int latencyFd_ = -1;
  std::thread monitor_;
};

}  // namespace

std::unique_ptr<CpuPolicyFacility> MakeSystemCpuPolicyFacility() { return std::make_unique<SystemFacility>(); }

std::uint32_t BusyPercent(const CpuTimes& older, const CpuTimes& newer) {
  const std::uint64_t total = (newer.kernel - older.kernel) + (newer.user - older.user);
  const std::uint64_t idle = newer.idle - older.idle;
  // Also keeps the unsigned subtraction below from wrapping. With kernel +80, user +40 and idle
  // +60, total is 120 and the result is 60 * 100 / 120 = 50.
  if (total == 0 || idle > total) return 0;
  return static_cast<std::uint32_t>((total - idle) * 100 / total);
}

bool ParseProcStat(const char* text, CpuTimes& out) {
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  const int n = std::sscanf(text, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle,
                            &iowait, &irq, &softirq, &steal);
  // Four fields are enough; later ones that are absent stay zero.
  if (n < 4) return false;
  out.idle = idle + iowait;
  out.user = user + nice;
  // Idle is added here because BusyPercent expects it inside kernel time. "cpu 10 0 20 60 10"
  // gives idle 70, user 10 and kernel 90.
  out.kernel = system + irq + softirq + steal + out.idle;
  return true;
}

// The facility is borrowed and must outlive its use here. An unknown policy number is taken as
// power first, so it can still fall back to usage.
void CpuPolicy::Init(std::uint32_t policy, unsigned processors, CpuPolicyFacility* facility) {
  facility_ = facility;
  processors_ = processors;
  streaming_ = 0;
  if (policy > kCpuPolicyUsage) policy = kCpuPolicyPower;
  if (policy == kCpuPolicyPower && (!facility_ || !facility_->PowerAvailable())) {
    VONDRA_LOG_ERROR("%s: failed to init powrprof, force cpu policy to usage", "InitDll");
    policy = kCpuPolicyUsage;
  }
  policy_ = policy;
}

void CpuPolicy::Streaming(bool starting, std::uint64_t modelFlags, std::int32_t cpuLatency) {
  // A camera must pass the same flags and latency sign on stop as on start, or the count does not
  // balance.
  if ((modelFlags & kModelNoCpuPolicy) || cpuLatency < 0 || !facility_) return;
  if (policy_ == kCpuPolicyPower) {
    std::lock_guard lock(mutex_);
    if (starting) {
      // With two cameras the count goes 0, 1, 2, 1, 0, and only the first and last steps reach the
      // facility.
      if (streaming_.fetch_add(1) == 0) facility_->StartPower();
    } else if (streaming_.load() > 0) {
      // A stop without its start must not drive the count below zero.
      if (streaming_.fetch_sub(1) == 1) facility_->StopPower();
    }
  } else if (policy_ == kCpuPolicyUsage) {
    if (processors_ < 2 || (modelFlags & kModelNoUsageMonitor)) return;
    std::lock_guard lock(mutex_);
    if (starting) {
      // The count is already 1 when the thread starts; at zero its loop would end at once.
      if (streaming_.fetch_add(1) == 0) facility_->StartMonitor(streaming_);
    } else if (streaming_.load() > 0) {
      // The count drops to zero before the join, which would otherwise wait forever. Joining under
      // the mutex cannot deadlock, as the monitor loop does not take it.
      if (streaming_.fetch_sub(1) == 1) facility_->JoinMonitor();
    }
  }
}

void CpuPolicy::Fini() {
  if (!facility_) return;
  std::lock_guard lock(mutex_);
  if (policy_ == kCpuPolicyUsage) {
    // Ends the monitor loop even if cameras never reported their stop; a late stop then finds zero
    // and does nothing.
    streaming_ = 0;
    facility_->JoinMonitor();
  } else if (policy_ == kCpuPolicyPower && streaming_.exchange(0) > 0) {
    // Unloaded while streaming: give the latency request back now rather than leave it
    // to the end of the process.
    facility_->StopPower();
  }
}

CpuPolicy& ProcessCpuPolicy() {
  static CpuPolicy* const policy = new CpuPolicy;  // still in use by the library end
  return *policy;
}

void CpuPolicyStreaming(bool starting, std::uint64_t modelFlags, std::int32_t cpuLatency) {
  ProcessCpuPolicy().Streaming(starting, modelFlags, cpuLatency);
}

}  // namespace vondra
