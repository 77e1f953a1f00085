/*
 * Runs one worker thread that turns a list of jobs into thumbnails, one at a time in list order.
 * One mutex guards the list, the read position, the results and the flags. Submit swaps in a new
 * list and raises the generation, by which the loop recognises outdated work.
 */
#include "database/db_thumbnails.h"

namespace lumavist::database {

DbThumbnailWorker::DbThumbnailWorker(Load load, DbThumbDecode decode, int box, std::function<void()> notify)
    : load_(std::move(load)), decode_(std::move(decode)), box_(box), notify_(std::move(notify)) {
  thread_ = std::thread([this] { Run(); });
}

DbThumbnailWorker::~DbThumbnailWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  // Blocks until a load or decode already under way has finished.
  thread_.join();
}

void DbThumbnailWorker::Submit(std::vector<Job> jobs) {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    jobs_ = std::move(jobs);
    next_ = 0;
    results_.clear();
  }
  wake_.notify_all();
}

std::vector<DbThumbnailWorker::Result> DbThumbnailWorker::TakeResults() {
  std::lock_guard lock(mutex_);
  std::vector<Result> out;
  out.swap(results_);
  return out;
}

bool DbThumbnailWorker::Idle() const {
  std::lock_guard lock(mutex_);
  return !running_ && next_ >= jobs_.size() && results_.empty();
}

void DbThumbnailWorker::Run() {
  for (;;) {
    Job job;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      running_ = false;
      wake_.wait(lock, [this] { return stopping_ || next_ < jobs_.size(); });
      if (stopping_) return;
      // Copied, because Submit may replace the list while this job is decoded.
      job = jobs_[next_++];
      generation = generation_;
      running_ = true;
    }
    // Reading and decoding run outside the lock: the window never waits for them.
    Result result;
    result.record = job.record;
    std::string error;
    // A failed load still yields a result, with empty pixels.
    if (const std::optional<DbBlob> blob = load_(job.blob, error)) result.pixels = decode_(blob->data, box_);
    {
      std::lock_guard lock(mutex_);
      // A job taken at generation 1 is dropped if Submit has since made it 2.
      if (generation != generation_) continue;
      results_.push_back(std::move(result));
    }
    if (notify_) notify_();
  }
}

}  // namespace lumavist::database
