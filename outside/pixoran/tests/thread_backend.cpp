// OpenCV's parallel loops on plain threads for this test program: the library's own pool
// is not built with ThreadSanitizer, which then cannot see its hand-overs and reports
// races that are not there. Threads made and joined here it sees. Four threads, so the
// banded kernels really run side by side.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

namespace {

class ThreadBackend final : public cv::parallel::ParallelForAPI {
 public:
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    const int workers = std::min(threads_, tasks);
    if (workers <= 1) {
      body(0, tasks, data);
      return;
    }
    std::atomic<int> next{0};
    const auto work = [&](int index) {
      ThreadIndex() = index;
      for (int t = next++; t < tasks; t = next++) body(t, t + 1, data);
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < workers; ++i) pool.emplace_back(work, i);
    work(0);
    for (std::thread& t : pool) t.join();
  }
  int getThreadNum() const override { return ThreadIndex(); }
  int getNumThreads() const override { return threads_; }
  int setNumThreads(int n) override {
    const int old = threads_;
    threads_ = n > 0 ? n : 4;
    return old;
  }
  const char* getName() const override { return "test threads"; }

 private:
  static int& ThreadIndex() {
    thread_local int index = 0;
    return index;
  }
  int threads_ = 4;
};

class ThreadBackendEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { cv::parallel::setParallelForBackend(std::make_shared<ThreadBackend>(), false); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ThreadBackendEnvironment);

}  // namespace
