// The hand-over between a camera's thread and a worker thread of the live operations: the
// worker takes one frame at a time; a frame offered while the slot is full is dropped and
// counted, so nothing queues up. With `waitWhileBusy` one frame may wait while the worker
// works (the live stacker); without it the slot is full from the offer until the worker has
// finished the frame (the live stitcher). Internal to the library.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>

#include "picture_memory.h"
#include "pixoran/pixoran.h"

namespace pixoran {

class FrameSlot {
 public:
  explicit FrameSlot(bool waitWhileBusy) : waitWhileBusy_(waitWhileBusy) {}
  FrameSlot(const FrameSlot&) = delete;
  FrameSlot& operator=(const FrameSlot&) = delete;
  ~FrameSlot() { Stop(); }

  // Starts the worker, which runs `work` on each frame taken (top-down CV_8UC3). False
  // when it runs already. The counters start at 0.
  bool Start(std::function<void(cv::Mat&)> work) {
    if (worker_.joinable()) return false;
    work_ = std::move(work);
    added_ = dropped_ = 0;
    {
      std::lock_guard lock(mutex_);
      stopping_ = waiting_ = busy_ = false;
      running_ = true;
    }
    worker_ = std::thread([this] { Run(); });
    return true;
  }

  // Ends the worker; once it returns `work` does not run again. A frame waiting is discarded.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      running_ = false;
      waiting_ = false;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  // Copies a frame of packed BGR rows for the worker: 0 taken, 1 dropped, kQuexFail when not running.
  std::int32_t Offer(const std::uint8_t* rows, int width, int height) {
    std::lock_guard lock(mutex_);
    if (!running_) return kQuexFail;
    if (waiting_ || (busy_ && !waitWhileBusy_)) {
      dropped_.fetch_add(1);
      return 1;
    }
    pending_.create(height, width, CV_8UC3);
    std::memcpy(pending_.data, rows, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    waiting_ = true;
    added_.fetch_add(1);
    wake_.notify_one();
    return 0;
  }

  std::int64_t Added() const { return added_.load(); }
  std::int64_t Dropped() const { return dropped_.load(); }

 private:
  void Run() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return waiting_ || stopping_; });
        if (stopping_) return;
        cv::swap(pending_, working_);
        waiting_ = false;
        busy_ = true;
      }
      work_(working_);
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
  }

  const bool waitWhileBusy_;
  std::function<void(cv::Mat&)> work_;
  std::atomic<std::int64_t> added_{0}, dropped_{0};
  std::mutex mutex_;  // the waiting frame and the flags below
  std::condition_variable wake_;
  cv::Mat pending_ = EmptyPicture();
  bool waiting_ = false, busy_ = false, running_ = false, stopping_ = false;
  std::thread worker_;
  cv::Mat working_ = EmptyPicture();  // the worker's own
};

}  // namespace pixoran
