// The memory gate, the AVI writer thread with its end marker, and what program exit does
// to jobs and pictures still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/save_workers.h"

namespace lumavist::capture {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

TEST(MemoryGate, FollowsTheFreeMemoryAndTheQueueLength) {
  struct Case {
    std::uint64_t free;
    std::size_t queued;
    bool accepted;
  };
  // Up to three queued entries pass however little memory is free, even none. From the fourth on,
  // at least 1024 MiB must be free: one byte less refuses at 4, while exactly 1024 MiB accepts at
  // 500.
  const Case cases[] = {
      {500 * kMiB, 4, false}, {500 * kMiB, 3, true}, {500 * kMiB, 0, true},
      {1024 * kMiB, 500, true}, {1024 * kMiB - 1, 4, false}, {0, 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, CanQueueCapture(c.free, c.queued)) << c.free << " " << c.queued;
    // The same through a queue holding that many entries and an injected probe.
    struct Job {};
    JobQueue<Job> queue;
    for (std::size_t i = 0; i < c.queued; ++i) queue.Push(Job{});
    EXPECT_EQ(c.accepted, CanQueueCapture(queue, [&] { return c.free; })) << c.free << " " << c.queued;
  }
  EXPECT_GT(SystemFreeMemory(), 0u);
}

// A picture block with a number in its first pixel bytes.
class NumberedPicture final : public AviFrameBlock {
 public:
  explicit NumberedPicture(int n) : n_(n) {}
  // The address of the number serves as the pixel data, so the fake write can copy the number back
  // out. It is valid only while this block lives.
  const void* Pixels() const override { return &n_; }

 private:
  int n_;
};
std::unique_ptr<AviFrameBlock> Picture(int n) { return std::make_unique<NumberedPicture>(n); }

// The engine's AVI file as the writer sees it: what was written to which handle, closes,
// and a gate that can hold a write while the test acts.
struct FakeAvi {
  // Guards all the fields below, which the test and the writer thread share.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<void*, int>> written;
  std::vector<void*> closed;
  int notices = 0;
  bool holdWrites = false;
  bool inWrite = false;
  bool refuse = false;

  // The callbacks capture this object by pointer, so it must outlive the writer; each test
  // declares it first.
  AviFileCalls Calls() {
    AviFileCalls calls;
    calls.write = [this](void* avi, const void* pixels) {
      std::unique_lock lock(mutex);
      // Announced before the wait, so a test can tell that a picture has left the queue. The wait
      // releases the mutex, which lets the test change holdWrites meanwhile. A refused write is
      // still recorded.
      inWrite = true;
      changed.notify_all();
      changed.wait(lock, [&] { return !holdWrites; });
      inWrite = false;
      int n;
      std::memcpy(&n, pixels, sizeof n);
      written.emplace_back(avi, n);
      changed.notify_all();
      return !refuse;
    };
    calls.close = [this](void* avi) {
      std::lock_guard lock(mutex);
      closed.push_back(avi);
      changed.notify_all();
    };
    return calls;
  }
  std::function<void()> Notice() {
    return [this] {
      std::lock_guard lock(mutex);
      ++notices;
      changed.notify_all();
    };
  }
  template <typename Pred>
  bool WaitFor(Pred pred) {
    // The predicate runs with the mutex held and must not lock it again. After 30 seconds the
    // result is false, so a lost notice fails the test instead of hanging it.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), pred);
  }
};

// Handles are only compared, never dereferenced; they just have to be non-null and different.
void* const kFile = reinterpret_cast<void*>(0x1000);
void* const kSecondFile = reinterpret_cast<void*>(0x2000);

TEST(AviWriter, WritesInOrderAndTheEndMarkerClosesTheFileOnce) {
  FakeAvi fake;
  AviQueue queue;
  AviWriter writer(queue, fake.Calls(), fake.Notice());
  writer.SetHandle(kFile);
  EXPECT_TRUE(writer.HasHandle());
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(writer.Queue(Picture(i)));
  ASSERT_TRUE(writer.Queue(nullptr));
  // The notice is the last step of a run: the checks below rely on the handle being cleared and
  // the file closed before it arrives.
  ASSERT_TRUE(fake.WaitFor([&] { return fake.notices == 1; }));
  EXPECT_FALSE(writer.HasHandle());
  {
    // The inner block frees the mutex before the second run, whose callbacks and WaitFor need it.
    std::lock_guard lock(fake.mutex);
    const std::vector<std::pair<void*, int>> expected = {{kFile, 1}, {kFile, 2}, {kFile, 3}};
    EXPECT_EQ(expected, fake.written);
    EXPECT_EQ(std::vector<void*>{kFile}, fake.closed);
  }
  // A second run with a file of its own.
  writer.SetHandle(kSecondFile);
  ASSERT_TRUE(writer.Queue(Picture(5)));
  ASSERT_TRUE(writer.Queue(nullptr));
  ASSERT_TRUE(fake.WaitFor([&] { return fake.notices == 2; }));
  std::lock_guard lock(fake.mutex);
  ASSERT_EQ(4u, fake.written.size());
  EXPECT_EQ(std::make_pair(kSecondFile, 5), fake.written.back());
  EXPECT_EQ((std::vector<void*>{kFile, kSecondFile}), fake.closed);
}

TEST(AviWriter, WithoutAnOpenFilePicturesAreDroppedAndTheEndMarkerIgnored) {
  FakeAvi fake;
  AviQueue queue;
  {
    AviWriter writer(queue, fake.Calls(), fake.Notice());
    EXPECT_FALSE(writer.HasHandle());
    ASSERT_TRUE(writer.Queue(Picture(1)));
    ASSERT_TRUE(writer.Queue(nullptr));
    ASSERT_TRUE(writer.Queue(Picture(2)));
    // No callback is expected, so the test polls the queue for up to 2000 steps of a millisecond.
    // Destroying the writer earlier would drop the entries unseen, and the test would prove
    // nothing.
    for (int i = 0; i < 2000 && queue.Count() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(fake.mutex);
  EXPECT_TRUE(fake.written.empty());
  EXPECT_TRUE(fake.closed.empty());
  EXPECT_EQ(0, fake.notices);
}

TEST(AviWriter, RefusedWritesAreCountedAndTheRunStillCloses) {
  FakeAvi fake;
  fake.refuse = true;
  AviQueue queue;
  AviWriter writer(queue, fake.Calls(), fake.Notice());
  std::atomic<int> failures{0};
  writer.SetFailedNotice([&] { ++failures; });
  writer.SetHandle(kFile);
  writer.Queue(Picture(1));
  writer.Queue(Picture(2));
  writer.Queue(nullptr);
  ASSERT_TRUE(fake.WaitFor([&] { return fake.notices == 1; }));
  EXPECT_EQ(2u, writer.FailedWrites());
  // The first refusal of a file is told once, so that the run stops.
  EXPECT_EQ(failures.load(), 1);
  // A new handle resets the count of failed writes and allows one more failure notice, so the
  // total goes from 1 to 2.
  writer.SetHandle(kSecondFile);
  EXPECT_EQ(0u, writer.FailedWrites());
  writer.Queue(Picture(3));
  writer.Queue(nullptr);
  ASSERT_TRUE(fake.WaitFor([&] { return fake.notices == 2; }));
  EXPECT_EQ(failures.load(), 2);
  // Written pictures tell nothing.
  {
    // The writer thread is already running and reads this flag under the mutex, so the change
    // needs the lock too.
    std::lock_guard lock(fake.mutex);
    fake.refuse = false;
  }
  writer.SetHandle(kFile);
  writer.Queue(Picture(4));
  writer.Queue(nullptr);
  ASSERT_TRUE(fake.WaitFor([&] { return fake.notices == 3; }));
  EXPECT_EQ(failures.load(), 2);
}

TEST(AviWriter, ExitFinishesThePictureUnderWayDropsTheRestAndCompletesTheFile) {
  FakeAvi fake;
  AviQueue queue;
  std::optional<AviWriter> writer;
  writer.emplace(queue, fake.Calls(), fake.Notice());
  writer->SetHandle(kFile);
  {
    std::lock_guard lock(fake.mutex);
    fake.holdWrites = true;
  }
  writer->Queue(Picture(1));
  // Picture 1 must be inside the write before the others are queued; otherwise the exit could drop
  // it as well.
  ASSERT_TRUE(fake.WaitFor([&] { return fake.inWrite; }));
  writer->Queue(Picture(2));
  writer->Queue(Picture(3));
  // The reset blocks until the held write returns, so it needs a thread of its own while this one
  // releases the write.
  std::thread exit([&] { writer.reset(); });
  // Exit waits for the write under way; let it finish once the queue stopped.
  while (queue.Running()) std::this_thread::yield();
  {
    std::lock_guard lock(fake.mutex);
    // Released only after the queue has stopped. Earlier, the writer could finish picture 1 and
    // take picture 2.
    fake.holdWrites = false;
  }
  fake.changed.notify_all();
  exit.join();
  std::lock_guard lock(fake.mutex);
  EXPECT_EQ((std::vector<std::pair<void*, int>>{{kFile, 1}}), fake.written);
  EXPECT_EQ(std::vector<void*>{kFile}, fake.closed);  // closed by the exit, so it stays playable
  EXPECT_EQ(0, fake.notices);                         // no message to a main frame that is going
  EXPECT_EQ(0u, queue.Count());
  EXPECT_FALSE(queue.Push(Picture(9)));
}

TEST(SaveWorkersAtExit, TheJobUnderWayIsWrittenAndQueuedJobsAreDropped) {
  struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false, release = false;
    std::vector<int> done;
  } latch;
  struct Job final : SaveJob {
    Job(Latch& l, int n) : latch(l), n(n) {}
    void Run() override {
      // The job reports that it runs, then waits, and is recorded as done only after the release.
      std::unique_lock lock(latch.mutex);
      latch.running = true;
      latch.changed.notify_all();
      latch.changed.wait(lock, [&] { return latch.release; });
      latch.done.push_back(n);
    }
    Latch& latch;
    int n;
  };
  SaveQueue queue;
  queue.Push(std::make_unique<Job>(latch, 1));
  // A single worker keeps jobs 2 to 4 queued while job 1 is held; a second one would take job 2.
  // An empty result from WaitPop ends the loop.
  queue.EnsureWorkers(1, [&queue] {
    while (auto next = queue.WaitPop()) (*next)->Run();
  });
  {
    std::unique_lock lock(latch.mutex);
    ASSERT_TRUE(latch.changed.wait_for(lock, std::chrono::seconds(30), [&] { return latch.running; }));
  }
  for (int n = 2; n <= 4; ++n) queue.Push(std::make_unique<Job>(latch, n));
  std::thread exit([&] { queue.Stop(); });
  while (queue.Running()) std::this_thread::yield();
  {
    std::lock_guard lock(latch.mutex);
    latch.release = true;
  }
  latch.changed.notify_all();
  exit.join();
  // Read without the lock, which relies on Stop returning only after the worker has ended.
  EXPECT_EQ(std::vector<int>{1}, latch.done);
  EXPECT_EQ(0u, queue.Count());
}

}  // namespace
}  // namespace lumavist::capture
