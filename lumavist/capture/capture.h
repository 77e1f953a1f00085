// Capture and saving as the program uses them so far: the save and AVI queues the
// context owns (the workers that drain them come with capture) and the astronomy target
// list file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "settings/profile.h"

namespace lumavist::capture {

// A job list with its count under one mutex and condition variable, worked by the
// threads given to it. Stop() clears the running flag, drops the jobs still queued and
// joins the workers.
template <typename Job>
class JobQueue {
 public:
  JobQueue() = default;
  ~JobQueue() { Stop(); }
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // False once stopped (the job is dropped).
  bool Push(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (!running_) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }
  // For the workers: the next job, waiting while the queue is empty; nothing once stopped.
  std::optional<Job> WaitPop() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !running_ || !jobs_.empty(); });
    if (!running_) return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }
  bool Running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  void AddWorker(std::thread worker) { workers_.push_back(std::move(worker)); }
  // Starts threads running `body` until `count` run (workers start lazily, from any
  // thread); none once stopped. The number of workers started.
  template <typename Body>
  std::size_t EnsureWorkers(std::size_t count, Body body) {
    std::lock_guard lock(mutex_);
    if (!running_) return workers_.size();
    while (workers_.size() < count) workers_.emplace_back(body);
    return workers_.size();
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      running_ = false;
      jobs_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
    workers_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool running_ = true;
  std::vector<std::thread> workers_;
};

// A queued save; capture defines what it writes.
class SaveJob {
 public:
  virtual ~SaveJob() = default;
  virtual void Run() = 0;
};
// A block of frames for the AVI writer; an empty pointer closes the file.
class AviFrameBlock {
 public:
  virtual ~AviFrameBlock() = default;
  // Bottom-up rows of 24 bits padded to 4 bytes, of the size the file was opened with.
  virtual const void* Pixels() const = 0;
};

using SaveQueue = JobQueue<std::unique_ptr<SaveJob>>;
using AviQueue = JobQueue<std::unique_ptr<AviFrameBlock>>;

// Save queue plus AVI queue, what the main frame shows and asks about at exit.
std::size_t PendingSaveCounts(const SaveQueue& saves, const AviQueue& avi);

// Reads the user's target list file (.tgt) into `targets`; false (and `targets` left as
// it was) when the file is missing or cannot be read in the current format.
bool ReadTargetList(const std::filesystem::path& file, std::vector<wxString>& targets);
// Replaces the file with `targets`; 0 or the errno of the failure (the old file stays).
int WriteTargetList(const std::filesystem::path& file, const std::vector<wxString>& targets);

// Hands the video interpolation to the active live window's capture (none exists yet).
void PutLiveInterpolation();

}  // namespace lumavist::capture
