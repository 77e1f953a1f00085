// The thumbnail workers: a few threads at idle priority that take the pictures of the
// list one by one - from the first visible one to the end, then from the top - read each
// from the disk cache or decode it, and hand the results back to the window's thread.
// Decoding runs outside every lock, so the window never waits for a slow file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "browse/thumb_cache.h"
#include "browse/thumb_scale.h"

namespace lumavist::browse {

struct ThumbJob {
  std::uint64_t serial = 0;
  std::filesystem::path source;
};

struct ThumbResult {
  std::uint64_t serial = 0;
  std::uint64_t generation = 0;
  ThumbSet thumbs;
  std::int64_t writeNs = 0;  // the source's write time before it was read; 0 when it could not be examined
  bool fromCache = false;
};

class ThumbnailPool {
 public:
  // Decodes and scales one file; called on the worker threads, so it must be thread-safe.
  using Make = std::function<ThumbSet(const std::filesystem::path& source)>;
  // `notify` runs on a worker thread after results were added or a pass finished; it may
  // only post to the window's thread. `cache` may be null (nothing cached).
  ThumbnailPool(unsigned threads, Make make, const ThumbCache* cache, std::function<void()> notify);
  ~ThumbnailPool();
  ThumbnailPool(const ThumbnailPool&) = delete;
  ThumbnailPool& operator=(const ThumbnailPool&) = delete;

  // Replaces the pending work with `jobs` (list order) starting at `firstVisible`; results of
  // earlier work still running are dropped. Returns the new generation.
  std::uint64_t Submit(std::vector<ThumbJob> jobs, std::size_t firstVisible);
  // Drops pending work (the list is about to change).
  void Abort();
  // Jobs of the current generation taken before the submitted list's: entries shown again
  // whose pixels were dropped (the disk cache serves them).
  void Refill(std::vector<ThumbJob> jobs);
  // The next job taken is the one at `index` of the submitted list (scrolling).
  void SetFirstVisible(std::size_t index);
  // Results made since the last call, of the current generation only.
  std::vector<ThumbResult> TakeResults();
  // No job pending or running, and every result taken.
  bool Idle() const;

 private:
  void Run();
  bool NextJob(ThumbJob& job, std::uint64_t& generation);

  Make make_;
  const ThumbCache* cache_;
  std::function<void()> notify_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::uint64_t generation_ = 0;
  std::vector<ThumbJob> jobs_;
  std::vector<char> taken_;
  std::vector<ThumbJob> urgent_;  // Refill's, taken last first
  std::size_t cursor_ = 0;  // from the first visible job to the end
  std::size_t low_ = 0;     // then from the top
  std::size_t remaining_ = 0;
  unsigned running_ = 0;
  std::vector<ThumbResult> results_;
  std::vector<std::thread> threads_;
};

// Worker threads for a machine: one less than its cores, between 1 and 8.
unsigned DefaultWorkerCount();

}  // namespace lumavist::browse
