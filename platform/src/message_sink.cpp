/*
 * Delivers messages posted from any thread to handlers that run on whichever thread pumps the
 * queue. Register hands out a handle and records its queue in a process-wide directory;
 * PostToTarget looks the handle up there, appends to that queue and wakes it. Pump later takes
 * messages out in order and calls their handlers. Where both locks are held, the directory's is
 * taken before the queue's; keep that order, or two threads can deadlock.
 */
#include "platform/message_sink.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace platform {

struct MessageQueue::State {
  struct Message {
    HWND target;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Message> queue;
  std::map<HWND, MessageHandler> handlers;
  std::function<void()> wake;
};

namespace {
// Which queue owns each registered target. Handles are never reused while the process
// runs, so a message to a closed target cannot reach a new one.
struct Directory {
  std::mutex mutex;
  // Weak, so the directory does not keep a destroyed queue's state alive.
  std::map<HWND, std::weak_ptr<MessageQueue::State>> owners;
  std::uintptr_t next = 0x10000;
};
Directory& TheDirectory() {
  static Directory d;
  return d;
}
}  // namespace

MessageQueue::MessageQueue() : state_(std::make_shared<State>()) {}

// Removing the handles makes later posts fail; a poster that already holds the state can still
// finish its push safely in memory.
MessageQueue::~MessageQueue() {
  auto& dir = TheDirectory();
  std::lock_guard dl(dir.mutex);
  std::lock_guard sl(state_->mutex);
  for (auto& [h, _] : state_->handlers) dir.owners.erase(h);
}

HWND MessageQueue::Register(MessageHandler handler) {
  auto& dir = TheDirectory();
  std::lock_guard dl(dir.mutex);
  HWND h = reinterpret_cast<HWND>(dir.next);
  dir.next += 0x10;
  dir.owners[h] = state_;
  std::lock_guard sl(state_->mutex);
  state_->handlers[h] = std::move(handler);
  return h;
}

void MessageQueue::Unregister(HWND target) {
  auto& dir = TheDirectory();
  std::lock_guard dl(dir.mutex);
  dir.owners.erase(target);
  std::lock_guard sl(state_->mutex);
  state_->handlers.erase(target);
}

void MessageQueue::SetWakeUp(std::function<void()> wake) {
  std::lock_guard sl(state_->mutex);
  state_->wake = std::move(wake);
}

std::size_t MessageQueue::Pump() {
  std::size_t ran = 0;
  for (;;) {
    State::Message m;
    MessageHandler handler;
    {
      std::lock_guard sl(state_->mutex);
      if (state_->queue.empty()) break;
      m = state_->queue.front();
      state_->queue.pop_front();
      auto it = state_->handlers.find(m.target);
      if (it == state_->handlers.end()) continue;  // target closed after the post
      // Copied so that it runs with no lock held: a handler may post, register or unregister, even
      // itself. Messages it posts to this queue run in the same Pump call.
      handler = it->second;
    }
    handler(m.msg, m.wParam, m.lParam);
    ++ran;
  }
  return ran;
}

// The wait's lock is released before Pump, which locks the same mutex. On timeout Pump still runs
// and normally returns 0.
std::size_t MessageQueue::PumpFor(std::uint32_t timeoutMs) {
  {
    std::unique_lock sl(state_->mutex);
    state_->arrived.wait_for(sl, std::chrono::milliseconds(timeoutMs), [&] { return !state_->queue.empty(); });
  }
  return Pump();
}

// Returns the lParam of each message taken out, in posting order, so the caller can deal with what
// they carry.
std::vector<LPARAM> MessageQueue::Remove(HWND target, UINT msg) {
  std::vector<LPARAM> removed;
  std::lock_guard sl(state_->mutex);
  std::erase_if(state_->queue, [&](const State::Message& m) {
    if (m.target != target || m.msg != msg) return false;
    removed.push_back(m.lParam);
    return true;
  });
  return removed;
}

// TRUE means queued, not handled: a target unregistered after the lookup has its message dropped
// by Pump.
BOOL PostToTarget(HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<MessageQueue::State> state;
  {
    auto& dir = TheDirectory();
    std::lock_guard dl(dir.mutex);
    auto it = dir.owners.find(target);
    if (it == dir.owners.end()) return FALSE;
    state = it->second.lock();
  }
  if (!state) return FALSE;
  std::function<void()> wake;
  {
    std::lock_guard sl(state->mutex);
    state->queue.push_back({target, msg, wParam, lParam});
    wake = state->wake;
  }
  state->arrived.notify_all();
  // Runs on the posting thread after the locks are released, so the callback may use the queue.
  if (wake) wake();
  return TRUE;
}

}  // namespace platform
