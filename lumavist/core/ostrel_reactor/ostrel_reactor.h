// The reactor: one worker thread that runs tasks posted from any thread, in posting order.
// The thread sleeps on one end of a socket pair; a post that makes the queue non-empty
// writes a few bytes to the other end to wake it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "core/ostrel_task.h"

namespace lumavist::core {

class ostrel_reactor {
 public:
  // Creates the wake-up socket pair; throws std::system_error when it cannot.
  ostrel_reactor();
  // Ends and joins the thread when it runs; tasks still queued are dropped unrun.
  // Must not run on the reactor thread itself.
  virtual ~ostrel_reactor();
  ostrel_reactor(const ostrel_reactor&) = delete;
  ostrel_reactor& operator=(const ostrel_reactor&) = delete;

  // Starts the reactor thread. Tasks posted before run as soon as it starts.
  // False when it was started before or the thread cannot be created.
  bool start();

  // Ends the reactor thread: on the reactor thread after the running task returns,
  // from elsewhere as soon as the thread wakes. Tasks still queued are dropped unrun
  // (their references released on the reactor thread).
  virtual void terminate();

  // Queues `task` (the reactor takes its own reference; the caller keeps its own), or
  // runs it at once when `allow_inline` is set and the caller is the reactor thread.
  // 0 when run or queued; -1 for a null task or once the reactor thread has ended.
  virtual int post_task(const ostrel_task_ptr& task, bool allow_inline);

  // Waits until the reactor thread has ended (returns at once when never started).
  void join();

  bool is_reactor_thread() const;
  // Kernel id of the reactor thread; 0 before it started.
  std::uint32_t thread_id() const { return thread_id_.load(); }
  std::size_t queued_count() const;
  // Wake-ups written so far: one per transition of the queue from empty to non-empty.
  std::uint64_t wakeups_sent() const { return wakeups_.load(); }

 private:
  void thread_main();
  void drain_wakeups();
  void run_queue();
  void drop_queue();

  mutable std::mutex lock_;
  std::deque<ostrel_task_ptr> queue_;
  std::size_t count_ = 0;
  bool accepting_ = true;  // cleared for good when the thread ends

  int wake_read_ = -1;
  int wake_write_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> thread_id_{0};
  std::atomic<std::uint64_t> wakeups_{0};
  std::thread thread_;
  std::atomic<std::thread::id> std_thread_id_{};
  std::mutex join_lock_;
};

// Ends the reactor it names, in queue order with the other tasks.
class reactor_terminate_task final : public ostrel_task {
 public:
  explicit reactor_terminate_task(ostrel_reactor* reactor) : reactor_(reactor) {}
  void run() override {
    if (reactor_) reactor_->terminate();
  }

 private:
  ostrel_reactor* reactor_;
};

}  // namespace lumavist::core
