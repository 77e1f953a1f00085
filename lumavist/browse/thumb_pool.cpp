/*
 * Runs thumbnail jobs on background threads and collects their results until TakeResults fetches
 * them. Submit replaces the list and starts a new generation, Refill adds urgent jobs to the
 * current one, and each worker tries the disk cache before calling the maker. The queues, counters
 * and results are shared under `mutex_`, while file access and decoding run outside it.
 */
#include "browse/thumb_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace lumavist::browse {

unsigned DefaultWorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  // Leaves one core free: 4 cores give 3 workers, 16 give 8, and an unknown count (0) gives 1.
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

ThumbnailPool::ThumbnailPool(unsigned threads, Make make, const ThumbCache* cache, std::function<void()> notify)
    : make_(std::move(make)), cache_(cache), notify_(std::move(notify)) {
  // Started in the body, once the members that workers read without the lock are set.
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { Run(); });
}

ThumbnailPool::~ThumbnailPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker about to wait cannot miss it. Jobs already running finish
    // before the join returns.
    stopping_ = true;
    jobs_.clear();
    urgent_.clear();
    remaining_ = 0;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::uint64_t ThumbnailPool::Submit(std::vector<ThumbJob> jobs, std::size_t firstVisible) {
  std::uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    // Results still being made for the old list no longer match and are dropped in Run.
    generation = ++generation_;
    jobs_ = std::move(jobs);
    taken_.assign(jobs_.size(), 0);
    urgent_.clear();
    cursor_ = std::min(firstVisible, jobs_.size());
    low_ = 0;
    remaining_ = jobs_.size();
    results_.clear();
  }
  wake_.notify_all();
  return generation;
}

void ThumbnailPool::Abort() {
  std::lock_guard lock(mutex_);
  ++generation_;
  jobs_.clear();
  taken_.clear();
  urgent_.clear();
  remaining_ = 0;
  results_.clear();
}

void ThumbnailPool::Refill(std::vector<ThumbJob> jobs) {
  if (jobs.empty()) return;
  {
    std::lock_guard lock(mutex_);
    remaining_ += jobs.size();
    // Taken from the back: the first of `jobs` goes first.
    urgent_.insert(urgent_.end(), std::make_move_iterator(jobs.rbegin()), std::make_move_iterator(jobs.rend()));
  }
  wake_.notify_all();
}

void ThumbnailPool::SetFirstVisible(std::size_t index) {
  std::lock_guard lock(mutex_);
  // Moving either way is harmless: `taken_` prevents repeats, and `low_` later picks up what was
  // jumped over.
  cursor_ = std::min(index, jobs_.size());
}

std::vector<ThumbResult> ThumbnailPool::TakeResults() {
  std::lock_guard lock(mutex_);
  std::vector<ThumbResult> out;
  out.swap(results_);
  return out;
}

bool ThumbnailPool::Idle() const {
  std::lock_guard lock(mutex_);
  // Results not yet fetched also count as work.
  return remaining_ == 0 && running_ == 0 && results_.empty();
}

// Called with `mutex_` held. Urgent jobs go first, then the list from the first visible one to its
// end, then the rest from the start: 10 jobs with 6 visible first run 6 to 9, then 0 to 5.
bool ThumbnailPool::NextJob(ThumbJob& job, std::uint64_t& generation) {
  if (!urgent_.empty()) {
    job = std::move(urgent_.back());
    urgent_.pop_back();
    --remaining_;
    generation = generation_;
    return true;
  }
  std::size_t* cursors[] = {&cursor_, &low_};
  for (std::size_t* c : cursors) {
    while (*c < jobs_.size() && taken_[*c]) ++*c;
    if (*c < jobs_.size()) {
      taken_[*c] = 1;
      job = jobs_[*c];
      --remaining_;
      generation = generation_;
      return true;
    }
  }
  return false;
}

void ThumbnailPool::Run() {
  // Thumbnails never compete with the window or a capture for the processor.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || remaining_ > 0; });
    if (stopping_) return;
    ThumbJob job;
    ThumbResult result;
    if (!NextJob(job, result.generation)) continue;
    // Counted before unlocking, so Idle never sees a taken job as finished.
    ++running_;
    lock.unlock();
    result.serial = job.serial;
    std::error_code ec;
    result.writeNs = WriteTimeNs(job.source, ec);
    if (cache_ && !ec) {
      if (std::optional<ThumbSet> cached = cache_->Load(job.source, result.writeNs)) {
        result.thumbs = std::move(*cached);
        result.fromCache = true;
      }
    }
    if (!result.fromCache) {
      // A decoder that throws marks that file damaged: leaving this thread, the exception
      // would end the program.
      try {
        result.thumbs = make_(job.source);
        if (cache_ && !ec) cache_->Store(job.source, result.thumbs);
      } catch (...) {
        result.thumbs = ThumbSet{};
        result.thumbs.damaged = true;
      }
    }
    lock.lock();
    --running_;
    // A Submit or Abort during the work has changed the generation, so this result belongs to a
    // list no longer wanted.
    const bool current = result.generation == generation_ && !stopping_;
    if (current) results_.push_back(std::move(result));
    const bool finished = current && (remaining_ == 0 && running_ == 0);
    if (current || finished) {
      // Released so that the callback may call back into the pool, for example TakeResults,
      // without deadlock.
      lock.unlock();
      if (notify_) notify_();
      lock.lock();
    }
  }
}

}  // namespace lumavist::browse
