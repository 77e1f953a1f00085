// The thumbnail workers with a stand-in decoder: every job answered once, the visible ones
// first, damaged files answered without stopping the pool, aborted work dropped, and the
// second visit served by the disk cache.
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "browse/thumb_pool.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace lumavist::browse {
namespace {

namespace fs = std::filesystem;

// Runs ThumbnailPool with Fake in place of a real decoder, so the name of a file decides whether
// it decodes, is damaged or throws. Jobs writes small files and numbers them, Submit hands them
// over with the index of the first visible one, and WaitAll collects the results until enough have
// come or time runs out. Two tests hold a single worker inside the decoder with a mutex, so that
// the queue can be changed while the other jobs wait. The last adds a ThumbCache and counts the
// decodes.
ThumbSet Fake(const fs::path& source) {
  ThumbSet s;
  if (source.filename().string().rfind("bad", 0) == 0) {
    s.damaged = true;
    return s;
  }
  // A decoder's own fault on a hostile file, or memory that ran out.
  if (source.filename().string().rfind("throws", 0) == 0) throw std::runtime_error("decoder fault");
  if (source.filename().string().rfind("huge", 0) == 0) throw std::bad_alloc();
  const auto v = static_cast<std::uint8_t>(source.filename().string().size());
  s.large = {1, 1, {v, v, v, 0}};
  s.small = {1, 1, {v, v, v, 0}};
  s.imageWidth = 10;
  s.imageHeight = 20;
  s.bitCount = 24;
  return s;
}

// Polls, since TakeResults hands over only what is ready. After 20 seconds it returns what it has,
// so a caller has to check the size or the content.
std::vector<ThumbResult> WaitAll(ThumbnailPool& pool, std::size_t n) {
  std::vector<ThumbResult> all;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (all.size() < n && std::chrono::steady_clock::now() < until) {
    for (ThumbResult& r : pool.TakeResults()) all.push_back(std::move(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

// Serials start at 1, so the job at index i has serial i + 1; the expected orders below count on
// that.
std::vector<ThumbJob> Jobs(const fs::path& folder, std::size_t n, const char* prefix = "p") {
  std::vector<ThumbJob> jobs;
  for (std::size_t i = 0; i < n; ++i) {
    const fs::path p = folder / (std::string(prefix) + std::to_string(i) + ".png");
    testsupport::WriteFile(p, "x");
    jobs.push_back({i + 1, p});
  }
  return jobs;
}

TEST(ThumbPool, EveryJobAnsweredOnceAndDamagedFilesDoNotStopIt) {
  testsupport::TempDir dir("thumb-pool");
  // Atomic because the pool's threads may raise it, and declared before the pool so that it
  // outlives them.
  std::atomic<int> notified{0};
  ThumbnailPool pool(4, Fake, nullptr, [&] { ++notified; });
  std::vector<ThumbJob> jobs = Jobs(dir.path(), 200);
  // Damaged files, and files whose decoder throws, are each answered as damaged.
  const char* const kinds[] = {"bad", "throws", "huge"};
  // Every seventh job is replaced, taking the kinds in turn: bad0.png, throws7.png, huge14.png,
  // then bad21.png.
  for (std::size_t i = 0; i < 200; i += 7) {
    jobs[i].source = dir / (kinds[(i / 7) % 3] + std::to_string(i) + ".png");
    testsupport::WriteFile(jobs[i].source, "damaged");
  }
  pool.Submit(jobs, 0);
  const std::vector<ThumbResult> all = WaitAll(pool, 200);
  ASSERT_EQ(all.size(), 200u);
  std::set<std::uint64_t> serials;
  for (const ThumbResult& r : all) {
    serials.insert(r.serial);
    // The replaced indexes 0, 7, 14 are the serials 1, 8, 15.
    const bool bad = (r.serial - 1) % 7 == 0;
    EXPECT_EQ(r.thumbs.damaged, bad) << r.serial;
    EXPECT_NE(r.writeNs, 0);
  }
  // 200 results with 200 different serials: none is missing and none came twice.
  EXPECT_EQ(serials.size(), 200u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pool.Idle() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(pool.Idle());
  EXPECT_GE(notified.load(), 1);
}

TEST(ThumbPool, VisibleEntriesComeFirstAndAbortedWorkIsDropped) {
  testsupport::TempDir dir("thumb-pool");
  std::mutex gate;
  std::atomic<int> entered{0};
  // Taken before the pool exists, so the first job is sure to stop at the gate.
  std::unique_lock hold(gate);
  // One worker, held inside its first job while the order is changed.
  ThumbnailPool pool(1, [&](const fs::path& p) {
    // Counted before waiting at the gate, so the test can tell that the worker is inside a job.
    ++entered;
    std::lock_guard g(gate);
    return Fake(p);
  }, nullptr, nullptr);
  // A worker that never comes fails the test; the gate opens first, so the pool can end.
  const auto waitEntered = [&](int n) {
    if (testsupport::WaitUntil([&] { return entered.load() >= n; })) return true;
    if (hold.owns_lock()) hold.unlock();
    return false;
  };
  pool.Submit(Jobs(dir.path(), 10), 6);
  ASSERT_TRUE(waitEntered(1)) << "the worker took no job";
  pool.SetFirstVisible(2);
  hold.unlock();
  std::vector<std::uint64_t> order;
  for (const ThumbResult& r : WaitAll(pool, 10)) order.push_back(r.serial);
  // Index 6 was visible at first, so serial 7 is already in the worker's hands. From the new index
  // 2 follow serials 3 to 10 without 7, and then the ones before it, 1 and 2.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{7, 3, 4, 5, 6, 8, 9, 10, 1, 2}));

  hold.lock();
  pool.Submit(Jobs(dir.path(), 5, "q"), 0);
  // Ten jobs of the first list and one of the second make eleven.
  ASSERT_TRUE(waitEntered(11)) << "the worker took none of the second list";
  // One job is still in the decoder here. Its result is dropped too, as the empty TakeResults
  // below shows.
  pool.Abort();
  hold.unlock();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pool.Idle() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(pool.Idle());
  EXPECT_TRUE(pool.TakeResults().empty());
  EXPECT_EQ(entered.load(), 11);  // the aborted jobs were never started
}

TEST(ThumbPool, RefillsGoBeforeTheListAndCountAsCurrent) {
  testsupport::TempDir dir("thumb-pool");
  std::mutex gate;
  std::atomic<int> entered{0};
  std::unique_lock hold(gate);
  ThumbnailPool pool(1, [&](const fs::path& p) {
    ++entered;
    std::lock_guard g(gate);
    return Fake(p);
  }, nullptr, nullptr);
  pool.Submit(Jobs(dir.path(), 4), 0);
  // A plain check and not an assertion, because the gate has to be opened before the test returns
  // and the pool waits for its worker.
  if (!testsupport::WaitUntil([&] { return entered.load() >= 1; })) {
    hold.unlock();
    FAIL() << "the worker took no job";
  }
  std::vector<ThumbJob> again = Jobs(dir.path(), 2, "r");
  // Serials outside 1 to 4, so that the refilled jobs can be told from the list.
  again[0].serial = 50;
  again[1].serial = 51;
  pool.Refill(again);
  hold.unlock();
  std::vector<std::uint64_t> order;
  for (const ThumbResult& r : WaitAll(pool, 6)) order.push_back(r.serial);
  // Serial 1 was in work already; the refills come next in their own order, and the list then goes
  // on where it stopped.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 50, 51, 2, 3, 4}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pool.Idle() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(pool.Idle());
}

TEST(ThumbPool, SecondVisitIsServedFromTheCache) {
  testsupport::TempDir dir("thumb-pool");
  fs::create_directories(dir / "cache");
  // Declared before the pool, which gets a pointer to it and must not outlive it.
  ThumbCache cache(dir / "cache");
  cache.cacheable = [](const fs::path&) { return true; };
  std::atomic<int> decoded{0};
  ThumbnailPool pool(3, [&](const fs::path& p) { ++decoded; return Fake(p); }, &cache, nullptr);
  const std::vector<ThumbJob> jobs = Jobs(dir.path(), 30);
  // The cache must be newer than the sources.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pool.Submit(jobs, 0);
  for (const ThumbResult& r : WaitAll(pool, 30)) EXPECT_FALSE(r.fromCache);
  EXPECT_EQ(decoded.load(), 30);
  pool.Submit(jobs, 0);
  const std::vector<ThumbResult> again = WaitAll(pool, 30);
  ASSERT_EQ(again.size(), 30u);
  for (const ThumbResult& r : again) {
    EXPECT_TRUE(r.fromCache);
    // Fake is not called on this visit, so the height has made the way through the cache file.
    EXPECT_EQ(r.thumbs.imageHeight, 20);
  }
  EXPECT_EQ(decoded.load(), 30);
}

}  // namespace
}  // namespace lumavist::browse
