// The CPU policy that keeps the processor responsive while any camera streams.
//
// Policy 1 ("power"): while at least one camera streams, the library holds a request
// for the lowest processor wake-up latency, so the cores do not drop into deep idle
// states between frames (on Linux the PM QoS request of /dev/cpu_dma_latency, which
// the kernel drops by itself when the holder goes away). When that request cannot be
// had, the entry falls back to policy 2.
// Policy 2 ("usage monitor"): a thread at idle priority keeps one processor busy and
// steps back (yields) when the machine is otherwise busy.
// Policy 0: nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vondra {

inline constexpr std::uint32_t kCpuPolicyNone = 0;
inline constexpr std::uint32_t kCpuPolicyPower = 1;
inline constexpr std::uint32_t kCpuPolicyUsage = 2;

// Model flags that keep a camera out of the policy.
inline constexpr std::uint64_t kModelNoCpuPolicy = 0x2000000;
inline constexpr std::uint64_t kModelNoUsageMonitor = 0x1000000;

// The mechanisms behind the policy; tests count calls with a fake.
class CpuPolicyFacility {
 public:
  virtual ~CpuPolicyFacility() = default;
  // Whether the power mechanism can be used at all (checked once at load).
  virtual bool PowerAvailable() = 0;
  virtual void StartPower() = 0;  // start_cpu_powrprof
  virtual void StopPower() = 0;   // stop_cpu_powrprof
  // Starts the monitor thread; it runs while `streaming` is not 0.
  virtual void StartMonitor(const std::atomic<std::int32_t>& streaming) = 0;  // thread_cpu_usage
  // Waits for the monitor thread to end (the caller has made `streaming` 0).
  virtual void JoinMonitor() = 0;  // cleanup_cpu_usage
};

// The real mechanisms: the PM QoS latency request and the /proc/stat usage monitor.
std::unique_ptr<CpuPolicyFacility> MakeSystemCpuPolicyFacility();

// Busy percentage between two samples of the system times, where kernel time includes
// idle time: ((kernel + user) - idle) * 100 / (kernel + user) over the differences.
struct CpuTimes {
  std::uint64_t kernel = 0;  // includes idle
  std::uint64_t user = 0;
  std::uint64_t idle = 0;
};
std::uint32_t BusyPercent(const CpuTimes& older, const CpuTimes& newer);
// Parses the first ("cpu") line of /proc/stat; false when it does not parse.
bool ParseProcStat(const char* text, CpuTimes& out);

class CpuPolicy {
 public:
  CpuPolicy() = default;
  CpuPolicy(const CpuPolicy&) = delete;
  CpuPolicy& operator=(const CpuPolicy&) = delete;

  // Fixes the policy at load. Policy 1 without a power mechanism becomes 2 (logged).
  void Init(std::uint32_t policy, unsigned processors, CpuPolicyFacility* facility);
  // A camera starts (true) or stops (false) streaming.
  void Streaming(bool starting, std::uint64_t modelFlags, std::int32_t cpuLatency);
  // Library end: ends the monitor.
  void Fini();

  std::uint32_t Policy() const { return policy_; }
  std::int32_t StreamingCount() const { return streaming_.load(); }

 private:
  std::uint32_t policy_ = kCpuPolicyNone;
  unsigned processors_ = 1;
  CpuPolicyFacility* facility_ = nullptr;
  std::atomic<std::int32_t> streaming_{0};
  std::mutex mutex_;
};

// The process's policy, fixed by the library entry.
CpuPolicy& ProcessCpuPolicy();
// Called by the camera object when its stream starts and stops.
void CpuPolicyStreaming(bool starting, std::uint64_t modelFlags, std::int32_t cpuLatency);

}  // namespace vondra
