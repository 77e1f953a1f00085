#include "platform/event.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {
// One lock for every event's state: a wait on several events must see and consume
// them together (an auto-reset event in a wait-all is taken only with the others).
std::mutex& EventsLock() {
  static std::mutex m;
  return m;
}

struct Waiter {
  std::condition_variable cv;
};
}  // namespace

struct Event::State {
  Event::Kind kind;
  bool signaled;
  std::vector<Waiter*> waiters;
};

Event::Event(Kind kind, bool initiallySet) : state_(new State{kind, initiallySet, {}}) {
  // Room for the usual waiters up front, so a first wait in the middle of a stream
  // allocates nothing.
  state_->waiters.reserve(4);
}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard lock(EventsLock());
  state_->signaled = true;
  for (Waiter* w : state_->waiters) w->cv.notify_all();
}

void Event::Reset() {
  std::lock_guard lock(EventsLock());
  state_->signaled = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(EventsLock());
  return state_->signaled;
}

std::uint32_t Event::Wait(std::uint32_t timeoutMs) {
  Event* self = this;
  return WaitForEvents(std::span<Event* const>(&self, 1), false, timeoutMs);
}

std::uint32_t WaitForEvents(std::span<Event* const> events, bool waitAll, std::uint32_t timeoutMs) {
  if (events.empty()) return kWaitTimeout;
  std::unique_lock lock(EventsLock());
  // The predicate captures one reference, so the std::function the clock's wait takes
  // holds it without a heap block: waits cost no allocation.
  struct Pending {
    std::span<Event* const> events;
    bool waitAll;
    std::uint32_t result;
  } pending{events, waitAll, kWaitTimeout};
  auto ready = [&pending]() {
    auto consume = [](Event::State& s) {
      if (s.kind == Event::Kind::Auto) s.signaled = false;
    };
    if (pending.waitAll) {
      for (Event* e : pending.events)
        if (!e->state_->signaled) return false;
      for (Event* e : pending.events) consume(*e->state_);
      pending.result = kWaitObject0;
      return true;
    }
    for (std::size_t i = 0; i < pending.events.size(); ++i) {
      if (pending.events[i]->state_->signaled) {
        consume(*pending.events[i]->state_);
        pending.result = kWaitObject0 + static_cast<std::uint32_t>(i);
        return true;
      }
    }
    return false;
  };
  std::uint32_t& result = pending.result;
  if (ready()) return result;
  if (timeoutMs == 0) return kWaitTimeout;

  Waiter waiter;
  for (Event* e : events) e->state_->waiters.push_back(&waiter);
  const bool done = CurrentClock().WaitFor(lock, waiter.cv, timeoutMs, ready);
  for (Event* e : events) {
    auto& w = e->state_->waiters;
    w.erase(std::find(w.begin(), w.end(), &waiter));
  }
  return done ? result : kWaitTimeout;
}

}  // namespace platform
