// cv::parallel_for_, or under ThreadSanitizer the same loop on threads of its own. OpenCV
// hands its loops to oneTBB, whose handoffs are atomics inside an uninstrumented library, and
// OpenCV's own loop wrapper still reads its state after a band has finished: the sanitizer
// sees neither the caller's writes reaching the workers nor the workers' reads and writes
// ending before the caller goes on, and reports them as races with the workers' stacks lost.
// Threads started and joined here order all of that in a way it sees, while the bands stay
// unordered against each other: a band writing what another reads is still caught.
#pragma once

#include <algorithm>
#include <functional>

#include <opencv2/core/utility.hpp>

#if defined(__SANITIZE_THREAD__)
#include <atomic>
#include <thread>
#include <vector>
#endif

namespace lumavist::processing {

inline void ParallelLoop(const cv::Range& range, const std::function<void(const cv::Range&)>& body) {
#if defined(__SANITIZE_THREAD__)
  const int threads = std::clamp(cv::getNumThreads(), 1, std::max(range.size(), 1));
  std::atomic<int> next{range.start};
  const auto work = [&] {
    for (int i = next.fetch_add(1); i < range.end; i = next.fetch_add(1)) body(cv::Range(i, i + 1));
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
#else
  cv::parallel_for_(range, body);
#endif
}

}  // namespace lumavist::processing
