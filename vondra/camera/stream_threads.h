// The worker threads of a started camera: grab, pipeline, callback and event. They are
// made held (each waits for Release before its first step) so a failed start can let go
// of those made so far; the grab and pipeline threads run at the stream's priority. A
// worker that throws ends there and its owner hears of it through the fault handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "device/usb_grab.h"
#include "platform/event.h"

namespace vondra {

enum class Worker : int { kGrab = 1, kPipeline = 2, kCallback = 3, kEvent = 4 };

class StreamThreads {
 public:
  // `priority`: 0 normal, 1 above normal, 2 highest, 3 time-critical, read as each
  // grab or pipeline thread starts.
  explicit StreamThreads(const std::atomic<std::int32_t>& priority) : priority_(priority) {}
  ~StreamThreads();
  StreamThreads(const StreamThreads&) = delete;
  StreamThreads& operator=(const StreamThreads&) = delete;

  // New threads wait until Release.
  void Hold() { resume_.Reset(); }
  void Release() { resume_.Set(); }
  // Called on the worker `which` whose body threw, with the failure (E_OUTOFMEMORY, E_FAIL).
  using FaultHandler = std::function<void(Worker which, HRESULT why)>;
  void OnFault(FaultHandler handler) { onFault_ = std::move(handler); }
  // Makes the thread `which` running `body`; false when it could not be made.
  bool Launch(Worker which, std::function<void()> body);
  // Waits for every thread made and forgets their ids.
  void Join();

  // The calling thread is `which` / any of the workers.
  bool IsCurrent(Worker which) const;
  bool IsAnyCurrent() const;
  // `which` exists / any worker exists.
  bool Alive(Worker which) const;
  bool AnyAlive() const;
  // Applies the priority to the grab and pipeline threads running now.
  void ApplyPriority();
  // Tests: the next Launch of `which` fails.
  void FailNextLaunchForTest(int which) { failLaunch_ = which; }

 private:
  struct Slot {
    std::thread thread;
    std::atomic<std::thread::id> id{};
    // Kernel id while a prioritised thread runs (0 = none).
    std::atomic<long> tid{0};
  };
  Slot& At(Worker which) { return slots_[static_cast<int>(which) - 1]; }
  const Slot& At(Worker which) const { return slots_[static_cast<int>(which) - 1]; }

  const std::atomic<std::int32_t>& priority_;
  Slot slots_[4];
  platform::Event resume_{platform::Event::Kind::Manual, false};
  int failLaunch_ = 0;
  FaultHandler onFault_;
};

}  // namespace vondra
