// The frame pool, and the simulated camera's frames made in buffers of its pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <set>
#include <thread>
#include <vector>

#include "core/frame_pool.h"
#include "sim/sim_uvc.h"

namespace ravek {
namespace {

TEST(FramePool, AFrameLetGoIsTakenAgainWithItsBuffer) {
  FramePool pool;
  const std::uint8_t* first = nullptr;
  {
    auto f = pool.Take(PixelKind::Bgr24, 64, 32);
    ASSERT_EQ(f->picture.pixels.size(), 64u * 32u * 3u);
    first = f->picture.pixels.data();
    f->seq = 9;
    f->still = true;
    f->deep = std::make_shared<Plane>(PixelKind::Bgr48, 64, 32);
  }
  EXPECT_EQ(pool.Idle(), 1u);
  auto again = pool.Take(PixelKind::Bgr24, 64, 32);
  EXPECT_EQ(again->picture.pixels.data(), first);
  // Everything but the picture's buffer starts afresh.
  EXPECT_EQ(again->seq, 0u);
  EXPECT_FALSE(again->still);
  EXPECT_EQ(again->deep, nullptr);
  EXPECT_EQ(pool.Allocations(), 1u);
  EXPECT_EQ(pool.Taken(), 2u);
}

// A deep plane handed on beside a frame comes back when its own last holder lets go, which
// may be after the frame went back; a plane of another layout that fits takes its buffer.
TEST(FramePool, SidePlanesComeBackOnTheirOwn) {
  FramePool pool;
  const std::uint8_t* buffer = nullptr;
  std::shared_ptr<const Plane> kept;
  {
    auto f = pool.Take(PixelKind::Bgr24, 64, 32);
    auto deep = pool.TakePlane(PixelKind::Bgr48, 64, 32);
    ASSERT_EQ(deep->pixels.size(), 64u * 32u * 6u);
    EXPECT_EQ(deep->Stride(), 64u * 6u);
    buffer = deep->pixels.data();
    f->deep = std::move(deep);
    kept = f->deep;
  }
  EXPECT_EQ(pool.Allocations(), 2u);
  const std::uint8_t* second = nullptr;
  {
    // Still held: a new plane is another buffer.
    auto other = pool.TakePlane(PixelKind::Bgr48, 64, 32);
    second = other->pixels.data();
    EXPECT_NE(second, buffer);
  }
  kept.reset();
  // Both back: two more planes take the two buffers, a third is fresh.
  auto a = pool.TakePlane(PixelKind::Grey16, 64, 32);
  auto b = pool.TakePlane(PixelKind::Bgr48, 64, 32);
  EXPECT_EQ(a->kind, PixelKind::Grey16);
  EXPECT_EQ(a->pixels.size(), 64u * 32u * 2u);
  EXPECT_EQ(std::set<const std::uint8_t*>({a->pixels.data(), b->pixels.data()}),
            std::set<const std::uint8_t*>({buffer, second}));
  EXPECT_EQ(pool.Allocations(), 3u);
  auto c = pool.TakePlane(PixelKind::Bgr48, 64, 32);
  EXPECT_EQ(pool.Allocations(), 4u);
}

TEST(FramePool, LayoutsAndLimits) {
  FramePool pool(2);
  {
    std::vector<std::shared_ptr<Frame>> held;
    for (int i = 0; i < 4; ++i) held.push_back(pool.Take(PixelKind::Grey8, 10, 10));
  }
  // Only `keep` frames wait; the rest were freed.
  EXPECT_EQ(pool.Idle(), 2u);
  // Another layout takes an idle frame and resizes it; a smaller one needs no new buffer.
  auto small = pool.Take(PixelKind::Bgr24, 4, 4);
  EXPECT_EQ(small->picture.kind, PixelKind::Bgr24);
  EXPECT_EQ(small->picture.width, 4);
  EXPECT_EQ(small->picture.Stride(), 12u);
  EXPECT_EQ(small->picture.pixels.size(), 48u);
  EXPECT_EQ(pool.Allocations(), 4u);
}

// Frames made ready ahead are the ones a stream's first frames take: no fresh buffer then.
TEST(FramePool, WarmedFramesAreTakenWithoutFreshBuffers) {
  FramePool pool;
  pool.Warm(PixelKind::Bgr24, 64, 32, 2);
  EXPECT_EQ(pool.Idle(), 2u);
  EXPECT_EQ(pool.Allocations(), 2u);
  auto first = pool.Take(PixelKind::Bgr24, 64, 32);
  auto second = pool.Take(PixelKind::Bgr24, 64, 32);
  EXPECT_NE(first->picture.pixels.data(), second->picture.pixels.data());
  EXPECT_EQ(second->picture.pixels.size(), 64u * 32u * 3u);
  EXPECT_EQ(pool.Allocations(), 2u);
}

TEST(FramePool, AFrameOutlivesItsPool) {
  std::shared_ptr<Frame> kept;
  {
    FramePool pool;
    kept = pool.Take(PixelKind::Grey16, 8, 8);
  }
  kept->picture.pixels[0] = 1;
  kept.reset();  // freed by its holder, no pool to go back to
  SUCCEED();
}

TEST(FramePool, FramesComeBackFromOtherThreads) {
  FramePool pool(4);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::shared_ptr<const Frame>> handed;
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    for (;;) {
      std::shared_ptr<const Frame> f;
      {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done || !handed.empty(); });
        if (handed.empty()) return;
        f = std::move(handed.back());
        handed.pop_back();
      }
      cv.notify_all();
      EXPECT_EQ(f->picture.pixels[5], static_cast<std::uint8_t>(f->seq));
    }
  });
  for (std::uint32_t i = 0; i < 500; ++i) {
    auto f = pool.Take(PixelKind::Grey8, 16, 16);
    f->seq = i;
    std::fill(f->picture.pixels.begin(), f->picture.pixels.end(), static_cast<std::uint8_t>(i));
    std::unique_lock lock(m);
    // A consumer that keeps up: at most two frames wait, as a session holds its newest.
    cv.wait(lock, [&] { return handed.size() < 2; });
    handed.push_back(std::move(f));
    cv.notify_all();
  }
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  consumer.join();
  EXPECT_LE(pool.Idle(), 4u);
  // Frames came back and were taken again: a handful of buffers served all 500.
  EXPECT_LE(pool.Allocations(), 8u);
}

// Collects the simulated camera's frames, holding only the newest as a session does.
class Newest : public FrameSink {
 public:
  void OnFrame(FramePtr frame) override {
    std::lock_guard lock(mutex_);
    buffers_.insert(frame->picture.pixels.data());
    frames_.push_back(frame);
    if (frames_.size() > 2) frames_.erase(frames_.begin());
    ++count_;
    cv_.notify_all();
  }
  void OnStill(FramePtr) override {}
  void OnEvent(std::int32_t, std::intptr_t) override {}
  void OnEnded(HRESULT, bool) override {}
  bool WaitFor(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= n; });
  }
  FramePtr Last() {
    std::lock_guard lock(mutex_);
    return frames_.back();
  }
  std::size_t Buffers() {
    std::lock_guard lock(mutex_);
    return buffers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<FramePtr> frames_;
  std::set<const std::uint8_t*> buffers_;
  int count_ = 0;
};

TEST(SimulatedCameraFrames, StreamFromAFewBuffersWithTheScene) {
  sim::SimUvcConfig c;
  c.sizes = {{96, 48}};
  c.fps = 0;
  const std::string id = sim::Attach(c);
  auto source = sim::Open(id);
  ASSERT_TRUE(source);
  Newest sink;
  ASSERT_EQ(source->Start(&sink, {}), S_OK);
  ASSERT_TRUE(sink.WaitFor(60));
  source->Stop();
  // Sixty frames from no more buffers than are held at once plus the pool's few.
  EXPECT_LE(sink.Buffers(), 10u);
  const FramePtr f = sink.Last();
  ASSERT_EQ(f->picture.width, 96);
  ASSERT_EQ(f->picture.height, 48);
  const std::int32_t block = static_cast<std::int32_t>((f->seq * 4u) % (96u - 16u));
  for (std::int32_t y : {0, 15, 16, 47})
    for (std::int32_t x = 0; x < 96; ++x) {
      std::uint8_t want[3];
      sim::SceneBgr(x, y, want);
      if (y < sim::kMovingBlockRows && x >= block && x < block + 16) want[0] = want[1] = want[2] = 0xFF;
      const std::uint8_t* p = f->picture.Row(y) + x * 3;
      ASSERT_EQ(p[0], want[0]) << x << "," << y;
      ASSERT_EQ(p[1], want[1]) << x << "," << y;
      ASSERT_EQ(p[2], want[2]) << x << "," << y;
    }
  sim::Detach(id);
}

// A frame's step that throws on the source's thread (here the session's own, as memory
// running out would) ends the stream with a reason instead of ending the program.
TEST(SimulatedCameraFrames, AThrowOnTheStreamingThreadEndsTheStreamWithAReason) {
  class Throwing : public FrameSink {
   public:
    explicit Throwing(bool outOfMemory) : outOfMemory_(outOfMemory) {}
    void OnFrame(FramePtr) override {
      if (++frames_ == 3) {
        if (outOfMemory_) throw std::bad_alloc();
        throw std::runtime_error("session fault");
      }
    }
    void OnStill(FramePtr) override {}
    void OnEvent(std::int32_t, std::intptr_t) override {}
    void OnEnded(HRESULT why, bool gone) override {
      std::lock_guard lock(mutex_);
      ended_.push_back(why);
      gone_ = gone_ || gone;
      cv_.notify_all();
    }
    bool WaitEnded() {
      std::unique_lock lock(mutex_);
      return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !ended_.empty(); });
    }
    const bool outOfMemory_;
    std::atomic<int> frames_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<HRESULT> ended_;
    bool gone_ = false;
  };
  for (const bool outOfMemory : {false, true}) {
    SCOPED_TRACE(outOfMemory);
    sim::SimUvcConfig c;
    c.sizes = {{32, 16}};
    c.fps = 0;
    const std::string id = sim::Attach(c);
    auto source = sim::Open(id);
    ASSERT_TRUE(source);
    Throwing sink(outOfMemory);
    ASSERT_EQ(source->Start(&sink, {}), S_OK);
    ASSERT_TRUE(sink.WaitEnded());
    source->Stop();
    EXPECT_EQ(sink.frames_.load(), 3);
    std::lock_guard lock(sink.mutex_);
    EXPECT_EQ(sink.ended_, std::vector<HRESULT>{outOfMemory ? E_OUTOFMEMORY : E_FAIL});
    EXPECT_FALSE(sink.gone_);
    sim::Detach(id);
  }
}

TEST(SimulatedCameraFrames, ARegionCutsTheSceneAndTheMovingBlock) {
  sim::SimUvcConfig c;
  c.sizes = {{96, 48}};
  c.fps = 0;
  const std::string id = sim::Attach(c);
  auto source = sim::Open(id);
  ASSERT_TRUE(source);
  ASSERT_EQ(source->PutRoi(30, 8, 40, 20), S_OK);
  Newest sink;
  ASSERT_EQ(source->Start(&sink, {}), S_OK);
  ASSERT_TRUE(sink.WaitFor(40));
  source->Stop();
  const FramePtr f = sink.Last();
  ASSERT_EQ(f->picture.width, 40);
  ASSERT_EQ(f->picture.height, 20);
  const std::int32_t block = static_cast<std::int32_t>((f->seq * 4u) % (96u - 16u));
  for (std::int32_t y = 0; y < 20; ++y)
    for (std::int32_t x = 0; x < 40; ++x) {
      const std::int32_t sx = x + 30, sy = y + 8;
      std::uint8_t want[3];
      sim::SceneBgr(sx, sy, want);
      if (sy < sim::kMovingBlockRows && sx >= block && sx < block + 16) want[0] = want[1] = want[2] = 0xFF;
      const std::uint8_t* p = f->picture.Row(y) + x * 3;
      ASSERT_EQ(p[0], want[0]) << x << "," << y;
      ASSERT_EQ(p[2], want[2]) << x << "," << y;
    }
  sim::Detach(id);
}

}  // namespace
}  // namespace ravek
