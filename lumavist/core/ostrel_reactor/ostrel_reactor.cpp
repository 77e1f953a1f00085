#include "core/ostrel_reactor/ostrel_reactor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/ostrel_log.h"

namespace lumavist::core {
namespace {

// Log lines name this file and these places, so reports from the field can be matched.
constexpr const char* kLogSource = "ostrel_reactor";
constexpr int kNullTaskLine = 117;
constexpr int kTaskThrewLine = 134;

// The wake-up message: "dmy" with its terminating zero.
constexpr char kWakeup[4] = {'d', 'm', 'y', '\0'};

}  // namespace

ostrel_reactor::ostrel_reactor() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    throw std::system_error(errno, std::generic_category(), "reactor wake-up socket");
  wake_read_ = fds[0];
  wake_write_ = fds[1];
  // Both ends non-blocking: the thread drains whatever is there, and a post never blocks
  // even if wake-ups pile up while the thread is busy (the socket buffer holds thousands).
  ::fcntl(wake_read_, F_SETFL, ::fcntl(wake_read_, F_GETFL) | O_NONBLOCK);
  ::fcntl(wake_write_, F_SETFL, ::fcntl(wake_write_, F_GETFL) | O_NONBLOCK);
}

ostrel_reactor::~ostrel_reactor() {
  terminate();
  join();
  drop_queue();
  ::close(wake_read_);
  ::close(wake_write_);
}

bool ostrel_reactor::start() {
  std::lock_guard guard(join_lock_);
  if (thread_.joinable() || !accepting_) return false;
  try {
    thread_ = std::thread(&ostrel_reactor::thread_main, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ostrel_reactor::terminate() {
  stop_.store(true);
  if (!is_reactor_thread()) ::send(wake_write_, kWakeup, sizeof kWakeup, MSG_NOSIGNAL | MSG_DONTWAIT);
}

int ostrel_reactor::post_task(const ostrel_task_ptr& task, bool allow_inline) {
  if (!task) {
    ostrel_log(kLogSource, kNullTaskLine, "assert failed for '%s'", "task_ptr != 0");
    return -1;
  }
  if (allow_inline && is_reactor_thread()) {
    task->run();
    return 0;
  }
  bool was_empty;
  {
    std::lock_guard guard(lock_);
    if (!accepting_) return -1;
    was_empty = count_ == 0;
    queue_.push_back(task);
    ++count_;
  }
  if (was_empty) {
    ::send(wake_write_, kWakeup, sizeof kWakeup, MSG_NOSIGNAL | MSG_DONTWAIT);
    wakeups_.fetch_add(1);
  }
  return 0;
}

void ostrel_reactor::join() {
  std::lock_guard guard(join_lock_);
  if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

bool ostrel_reactor::is_reactor_thread() const {
  return std::this_thread::get_id() == std_thread_id_.load();
}

std::size_t ostrel_reactor::queued_count() const {
  std::lock_guard guard(lock_);
  return count_;
}

void ostrel_reactor::thread_main() {
  std_thread_id_.store(std::this_thread::get_id());
  thread_id_.store(static_cast<std::uint32_t>(::gettid()));
  while (!stop_.load()) {
    pollfd waiter{wake_read_, POLLIN, 0};
    const int ready = ::poll(&waiter, 1, -1);
    if (ready < 0 && errno != EINTR) break;
    drain_wakeups();
    run_queue();
  }
  {
    std::lock_guard guard(lock_);
    accepting_ = false;
  }
  drop_queue();
  // Thread ids are reused once a thread ends; no later thread may pass for this one.
  std_thread_id_.store(std::thread::id{});
}

void ostrel_reactor::drain_wakeups() {
  char sink[256];
  while (::recv(wake_read_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

void ostrel_reactor::run_queue() {
  while (!stop_.load()) {
    ostrel_task_ptr task;
    {
      std::lock_guard guard(lock_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      --count_;
    }
    // A task that throws is logged and the next one runs: leaving the reactor's thread, the
    // exception would end the program.
    try {
      task->run();
    } catch (const std::exception& e) {
      ostrel_log(kLogSource, kTaskThrewLine, "task failed: %s", e.what());
    } catch (...) {
      ostrel_log(kLogSource, kTaskThrewLine, "task failed: %s", "unknown fault");
    }
    // The queue's reference goes here, on this thread; when it was the last the task dies here.
  }
}

void ostrel_reactor::drop_queue() {
  std::deque<ostrel_task_ptr> dropped;
  {
    std::lock_guard guard(lock_);
    dropped.swap(queue_);
    count_ = 0;
  }
  // Released outside the lock: a task's destructor may post elsewhere.
}

}  // namespace lumavist::core
