/*
 * Runs up to four workers, one slot each, for the stream engine. Hold is called before Launch so
 * that new threads block on a shared event, and Release lets them all run their bodies. A body
 * that fails is reported through the fault handler on its own thread. Join waits for all of them
 * and clears the ids that the identity and liveness queries read, so held threads must be released
 * before it.
 */
#include "camera/stream_threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "base/log.h"
#include "base/worker_guard.h"
#include "device/usb_grab.h"

namespace vondra {
namespace {

// Best effort: raising a thread above normal needs privileges the process may lack.
const char* WorkerName(Worker which) {
  switch (which) {
    case Worker::kGrab: return "thread_grab";
    case Worker::kPipeline: return "thread_pipeline";
    case Worker::kCallback: return "thread_callback";
    case Worker::kEvent: return "thread_event";
  }
  return "thread";
}

// Maps a level to a nice value, so 2 becomes -5; unknown levels change nothing. A zero id is
// refused because setpriority would take it as the caller.
void SetWorkerPriority(std::int32_t priority, long tid) {
  if (tid <= 0) return;
  int nice = 0;
  switch (priority) {
    case 0: nice = 0; break;
    case 1: nice = -2; break;
    case 2: nice = -5; break;
    case 3: nice = -10; break;
    default: return;
  }
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

}  // namespace

StreamThreads::~StreamThreads() {
  for (Slot& slot : slots_)
    if (slot.thread.joinable()) slot.thread.join();
}

bool StreamThreads::Launch(Worker which, std::function<void()> body) {
  if (failLaunch_ == static_cast<int>(which)) {
    failLaunch_ = 0;
    return false;
  }
  Slot& slot = At(which);
  const bool prioritised = which == Worker::kGrab || which == Worker::kPipeline;
  try {
    // The slot is captured by reference, which holds because the slots are a fixed array inside
    // this object and the destructor joins the threads.
    slot.thread = std::thread([this, which, &slot, prioritised, body = std::move(body)] {
      resume_.Wait();
      if (prioritised) {
        slot.tid = ::syscall(SYS_gettid);
        SetWorkerPriority(priority_, slot.tid);
      }
      if (const HRESULT why = RunWorker(WorkerName(which), body); FAILED(why) && onFault_)
        (void)RunWorker("fault handler", [&] { onFault_(which, why); });
      // Forgotten before the thread ends, so a priority change never reaches an id the
      // system may have given to someone else.
      slot.tid = 0;
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Written by the launching thread; a held worker has not entered its body yet, so IsCurrent is
  // right by the time the body asks.
  slot.id = slot.thread.get_id();
  return true;
}

void StreamThreads::Join() {
  unsigned joinable = 0;
  for (const Slot& slot : slots_) joinable += slot.thread.joinable() ? 1u : 0u;
  VONDRA_LOG_VERBOSE("%s: begin to join thread: %u", "stopStep", joinable);
  for (Slot& slot : slots_) {
    if (slot.thread.joinable()) slot.thread.join();
    slot.id = std::thread::id();
    slot.tid = 0;
  }
  VONDRA_LOG_DEBUG("%s: finish to join thread", "stopStep");
}

bool StreamThreads::IsCurrent(Worker which) const { return At(which).id.load() == std::this_thread::get_id(); }

bool StreamThreads::IsAnyCurrent() const {
  const std::thread::id me = std::this_thread::get_id();
  for (const Slot& slot : slots_)
    if (slot.id.load() == me) return true;
  return false;
}

// Stays true after a worker's body has ended, until Join clears the id.
bool StreamThreads::Alive(Worker which) const { return At(which).id.load() != std::thread::id(); }

bool StreamThreads::AnyAlive() const {
  for (const Slot& slot : slots_)
    if (slot.id.load() != std::thread::id()) return true;
  return false;
}

void StreamThreads::ApplyPriority() {
  SetWorkerPriority(priority_, At(Worker::kGrab).tid);
  SetWorkerPriority(priority_, At(Worker::kPipeline).tid);
}

}  // namespace vondra
