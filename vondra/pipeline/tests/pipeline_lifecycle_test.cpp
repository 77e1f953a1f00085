#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "models/camera_model.h"
#include "pipeline/corrections.h"
#include "pipeline/pipeline.h"
#include "pipeline/pipeline_config.h"
#include "platform/utf16.h"
#include "test_support.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using test::FakeServices;
using test::ParamsFixture;

constexpr std::uint32_t kLogAll = kTraceDebug | kTraceIpp | kTraceSimd;

TEST(PipelineLifecycle, RefusesFramesWithoutPixels) {
  FakeServices services;
  struct Size {
    std::int32_t w, h;
  };
  for (Size size : {Size{0, 1080}, Size{1920, 0}, Size{-4, 10}, Size{10, -4}}) {
    ParamsFixture f(test::ColourModel(), &services, nullptr);
    f.params.width = size.w;
    f.params.height = size.h;
    EXPECT_EQ(PL_New<std::uint8_t>(f.params), nullptr) << size.w << " x " << size.h;
    EXPECT_EQ(PL_New<std::uint16_t>(f.params), nullptr) << size.w << " x " << size.h;
  }
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  f.params.width = f.params.height = 1;
  PipelinePtr<std::uint8_t> smallest(PL_New<std::uint8_t>(f.params));
  EXPECT_TRUE(smallest);
  // Incomplete records are refused rather than read through null pointers.
  f.params.model = nullptr;
  EXPECT_EQ(PL_New<std::uint8_t>(f.params), nullptr);
  ParamsFixture g(test::ColourModel(), &services, nullptr);
  g.params.expoRange = nullptr;
  EXPECT_EQ(PL_New<std::uint8_t>(g.params), nullptr);
  ParamsFixture h(test::ColourModel(), &services, nullptr);
  h.params.outputKind = 6;
  EXPECT_EQ(PL_New<std::uint8_t>(h.params), nullptr);
  // A format whose samples are wider than the 16-bit tables.
  ParamsFixture k(test::ColourModel(), &services, nullptr);
  k.params.pixelFormat = 8;
  EXPECT_EQ(PL_New<std::uint16_t>(k.params), nullptr);
}

TEST(PipelineLifecycle, CopiesIdentityAndFillsTables) {
  FakeServices services;
  services.flags = kLogAll | kTracePrivatePipeline;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  f.params.pixelFormat = 2;  // RAW12
  f.params.outputKind = kOutputRgb32;
  f.params.wbGainInit[0] = 300;
  PipelinePtr<std::uint16_t> p(PL_New<std::uint16_t>(f.params));
  ASSERT_TRUE(p);
  EXPECT_TRUE(services.Logged("PL_New: ColorBGR = false"));
  EXPECT_EQ(p->bitDepth, 12);
  EXPECT_EQ(p->channels, 4);
  EXPECT_EQ(p->useIpp, 1);
  EXPECT_EQ(p->useIppLut, 1);
  EXPECT_EQ(p->useSimd, 1);
  EXPECT_EQ(p->wbGainInit[0], 300);
  EXPECT_EQ(p->wbGain[0], 256);
  EXPECT_EQ(p->aeStable, -1);
  EXPECT_EQ(p->usmRadius, 2);
  EXPECT_EQ(p->SettingsCopy().enableMask, 255);
  EXPECT_EQ(p->wbTables.Load()->wbLut[2][4095], 4095);
  EXPECT_EQ(p->lumaG[1000], 1000 * 0.587);
  EXPECT_EQ(p->yExpand[0], -18);   // (0 - 16) x 1.164 = -18.624
  EXPECT_EQ(p->yExpand[255], 278);  // 239 x 1.164 = 278.196
  // RGB32 has 8-bit samples: the 16-bit pipeline works in a buffer of its own.
  EXPECT_EQ(p->workBuffer.size(), std::size_t{4} * 1920 * 1080);

  ParamsFixture g(test::ColourModel(), &services, nullptr);
  g.params.pixelFormat = 2;
  g.params.outputKind = kOutputRgb48;
  PipelinePtr<std::uint16_t> q(PL_New<std::uint16_t>(g.params));
  EXPECT_TRUE(q->workBuffer.empty());
}

TEST(PipelineLifecycle, MatrixIsActiveOnlyBeyondTheTolerance) {
  FakeServices services;
  for (double delta : {0.0, 1e-7, -1.19e-7, 2e-7, 0.5}) {
    ParamsFixture f(test::ColourModel(), &services, nullptr);
    f.params.colorMatrix[4] += delta;
    PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
    EXPECT_EQ(p->matrixActive, std::abs(delta) > 1.1920928955078125e-7 ? 1 : 0) << delta;
  }
}

TEST(PipelineLifecycle, ByteOrderSetsTheChannelMap) {
  FakeServices services;
  services.flags = kLogAll;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  // Per order GBRG, RGGB, BGGR, GRBG the cells (0,0), (0,1), (1,0), (1,1) as (x, y).
  const std::uint8_t rgb[16] = {1, 0, 2, 1, 0, 1, 1, 2, 2, 1, 1, 0, 1, 2, 0, 1};
  EXPECT_EQ(std::vector<std::uint8_t>(p->channelMap, p->channelMap + 16), std::vector<std::uint8_t>(rgb, rgb + 16));
  PL_SetByteOrder(p.get(), true);
  EXPECT_TRUE(services.Logged("PL_SetByteOrder: ColorBGR = true"));
  const std::uint8_t bgr[16] = {1, 2, 0, 1, 2, 1, 1, 0, 0, 1, 1, 2, 1, 0, 2, 1};
  EXPECT_EQ(std::vector<std::uint8_t>(p->channelMap, p->channelMap + 16), std::vector<std::uint8_t>(bgr, bgr + 16));
  EXPECT_EQ(p->bgr, 1);
}

TEST(PipelineLifecycle, OutputHistogramLimiterOnlyWhenConfigured) {
  struct Case {
    std::uint32_t configured;
    bool god;
    bool exists;
    std::uint32_t rate;
  };
  for (Case c : {Case{0, false, false, 0}, Case{15, false, true, 15}, Case{0, true, true, 6}, Case{9, true, true, 9}}) {
    FakeServices services;
    services.values.frameRateHistogramV2 = c.configured;
    MemorySettingsStore store(MemorySettingsStore::Options{.god = c.god});
    ParamsFixture f(test::ColourModel(), &services, &store);
    PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
    ASSERT_EQ(p->outputHistogramLimiter != nullptr, c.exists);
    if (c.exists) {
      EXPECT_EQ(p->outputHistogramLimiter->Rate(), c.rate);
    }
  }
}

enum class Kind { Colour, Mono, Isp };

PipelineModel ModelOf(Kind kind) {
  PipelineModel m = test::ColourModel();
  if (kind == Kind::Mono) m.flags = model_flags::kMonochrome;
  if (kind == Kind::Isp) m.flags = model_flags::kIsp;
  return m;
}

// Band threads run only for colour models without their own processor, when allowed,
// on machines with at least four processors: one below eight, three from eight on.
TEST(PipelineLifecycle, BandThreadCountFollowsProcessorsAndModel) {
  struct Case {
    std::uint32_t processors;
    Kind kind;
    bool allowed;
    std::uint32_t threads;
  };
  const Case cases[] = {
      {1, Kind::Colour, true, 0},  {2, Kind::Colour, true, 1},  {3, Kind::Colour, true, 2},
      {4, Kind::Colour, true, 3},  {7, Kind::Colour, true, 6},  {8, Kind::Colour, true, 7},
      {16, Kind::Colour, true, 15}, {64, Kind::Colour, true, 15},
      {8, Kind::Mono, true, 0},    {64, Kind::Isp, true, 0},    {8, Kind::Colour, false, 0},
      {4, Kind::Colour, false, 0},
  };
  for (const Case& c : cases) {
    FakeServices services;
    services.flags = kLogAll;
    services.processors = c.processors;
    ParamsFixture f(ModelOf(c.kind), &services, nullptr);
    f.params.bandThreadsAllowed = c.allowed ? 1 : 0;
    PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
    PL_Start(p.get());
    EXPECT_EQ(p->bands.count, c.threads) << c.processors << " processors";
    EXPECT_EQ(p->bands.thread[0].joinable(), c.threads > 0);
    EXPECT_EQ(services.Logged(platform::Format("PL_Start: thread = %u", c.threads)), c.threads > 0);
    PL_Stop(p.get());
    EXPECT_EQ(p->bands.count, 0u);
  }
}

// Band spy: marks each output row with a visit count and the worker that did it, checks
// that the row index handed over matches the row pointer, and logs every call.
std::uint8_t* g_base = nullptr;
std::size_t g_pitch = 0;
std::atomic<int> g_badFirstRow{0};
std::mutex g_callLock;
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_calls;  // (first row, rows)
// Called before a call marks its rows (tests that hold a worker back).
std::function<void(std::uint32_t firstRow, std::uint32_t rows, std::uint32_t worker)> g_beforeMark;

void MarkRows(Pipeline<std::uint8_t>&, std::uint8_t* out, std::uint32_t firstRow, std::uint32_t rows,
              std::uint32_t worker) {
  if (out != g_base + firstRow * g_pitch) ++g_badFirstRow;
  {
    std::lock_guard<std::mutex> lock(g_callLock);
    g_calls.emplace_back(firstRow, rows);
  }
  if (g_beforeMark) g_beforeMark(firstRow, rows, worker);
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::atomic_ref<std::uint8_t>(out[r * g_pitch]).fetch_add(1);
    out[r * g_pitch + 1] = static_cast<std::uint8_t>(worker);
  }
}

struct BandRun {
  std::vector<std::uint8_t> visits;
  std::vector<std::uint8_t> workers;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // sorted
};

BandRun RunSpyPass(Pipeline<std::uint8_t>& p, std::uint32_t height) {
  g_pitch = OutputRowPitch<std::uint8_t>(FrameOutputWidth(p), p.channels);
  std::vector<std::uint8_t> image(height * g_pitch, 0);
  g_base = image.data();
  g_calls.clear();
  p.bands.work = &MarkRows;
  PL_RunBands(p, image.data(), height, g_pitch);
  BandRun run;
  for (std::uint32_t r = 0; r < height; ++r) {
    run.visits.push_back(image[r * g_pitch]);
    run.workers.push_back(image[r * g_pitch + 1]);
  }
  run.calls = g_calls;
  std::sort(run.calls.begin(), run.calls.end());
  return run;
}

// Every row is visited once, by a worker that exists, in chunks of the chunk size that
// follow each other from row 0 (the last one shorter); without band threads the calling
// thread takes all rows in one call.
TEST(PipelineLifecycle, EveryOutputRowBelongsToExactlyOneChunk) {
  for (std::uint32_t processors : {2u, 4u, 8u}) {
    FakeServices services;
    services.processors = processors;
    ParamsFixture f(test::ColourModel(), &services, nullptr);
    PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
    PL_Start(p.get());
    const std::uint32_t k = p->bands.count;
    for (std::uint32_t fixed : {0u, 1u, 7u, 2000u}) {
      p->bandChunkRows = fixed;
      for (std::uint32_t height : {1u, 3u, 1000u, 1001u}) {
        g_badFirstRow = 0;
        const BandRun run = RunSpyPass(*p, height);
        EXPECT_EQ(g_badFirstRow.load(), 0);
        const std::uint32_t chunk = k == 0 ? height : BandChunkRows(height, k + 1, 0, fixed);
        std::uint32_t next = 0;
        for (const auto& [first, rows] : run.calls) {
          ASSERT_EQ(first, next) << height << " rows, chunk " << chunk << ", " << k << " threads";
          ASSERT_EQ(rows, std::min(chunk, height - first)) << "chunk at row " << first;
          next = first + rows;
        }
        EXPECT_EQ(next, height);
        for (std::uint32_t r = 0; r < height; ++r) {
          ASSERT_EQ(run.visits[r], 1) << "row " << r << " of " << height << ", " << k << " threads";
          ASSERT_LE(run.workers[r], k) << "row " << r;
        }
      }
    }
    PL_Delete(p.release());
  }
}

// The calling thread is held back in its first chunk until every other row is done:
// the band threads take the rest of the frame, where fixed bands would wait for it
// forever. And a thread held back from the start (a busy machine) leaves its share to
// the others in the same way.
TEST(PipelineLifecycle, AHeldBackThreadLeavesItsShareToTheOthers) {
  FakeServices services;
  services.processors = 8;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  PL_Start(p.get());
  ASSERT_EQ(p->bands.count, 7u);
  const std::uint32_t height = 1000, chunk = 10;
  p->bandChunkRows = chunk;
  for (const std::uint32_t heldBack : {7u, 0u}) {
    std::atomic<std::uint32_t> rowsDone{0};
    std::atomic<bool> gaveUp{false};
    std::atomic<bool> held{false};
    g_beforeMark = [&](std::uint32_t, std::uint32_t rows, std::uint32_t worker) {
      if (worker == heldBack && !held.exchange(true)) {
        if (!testsupport::WaitUntil([&] { return rowsDone.load() == height - rows; })) gaveUp = true;
      }
      rowsDone += rows;
    };
    const BandRun run = RunSpyPass(*p, height);
    g_beforeMark = nullptr;
    EXPECT_FALSE(gaveUp.load()) << "worker " << heldBack << " waited for rows nobody took";
    for (std::uint8_t v : run.visits) ASSERT_EQ(v, 1);
    const auto own = static_cast<std::uint32_t>(std::count(run.workers.begin(), run.workers.end(), heldBack));
    EXPECT_LE(own, chunk) << "worker " << heldBack;
  }
  PL_Delete(p.release());
}

// Processor time so far of band thread k, in nanoseconds.
std::int64_t BandThreadCpuNs(Pipeline<std::uint8_t>& p, std::uint32_t k) {
  clockid_t clock{};
  timespec t{};
  if (pthread_getcpuclockid(p.bands.thread[k].native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Holds the calling thread to one processor until the end of the scope.
class OneProcessor {
 public:
  OneProcessor() {
    ok_ = pthread_getaffinity_np(pthread_self(), sizeof original_, &original_) == 0 && (cpu_ = sched_getcpu()) >= 0;
    CPU_ZERO(&one_);
    if (ok_) CPU_SET(cpu_, &one_);
    ok_ = ok_ && Hold(pthread_self());
  }
  ~OneProcessor() { pthread_setaffinity_np(pthread_self(), sizeof original_, &original_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;
  bool Hold(pthread_t thread) { return pthread_setaffinity_np(thread, sizeof one_, &one_) == 0; }
  bool ok() const { return ok_; }

 private:
  cpu_set_t original_{}, one_{};
  int cpu_ = -1;
  bool ok_ = false;
};

// A band thread woken on the processor the calling thread runs on leaves the pass to the
// others: with the caller and every band thread held to one processor, and the caller
// giving it up in its first chunk until each band thread has run, the caller still runs
// every row. A job whose parts must all run at once still gets every band thread there.
TEST(PipelineLifecycle, BandThreadsOnTheCallersProcessorLeaveThePass) {
  FakeServices services;
  services.processors = 4;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  PL_Start(p.get());
  const std::uint32_t count = p->bands.count;
  ASSERT_EQ(count, 3u);
  OneProcessor one;
  ASSERT_TRUE(one.ok());
  for (std::uint32_t k = 0; k < count; ++k) ASSERT_TRUE(one.Hold(p->bands.thread[k].native_handle()));
  // Band threads asleep (their processor time standing still) before the pass is posted.
  std::vector<std::int64_t> before(count);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    for (std::uint32_t k = 0; k < count; ++k) before[k] = BandThreadCpuNs(*p, k);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (std::uint32_t k = 0; k < count; ++k) {
      if (BandThreadCpuNs(*p, k) != before[k]) return false;
    }
    return true;
  }));
  p->bandChunkRows = 10;
  std::atomic<bool> held{false}, gaveUp{false};
  g_beforeMark = [&](std::uint32_t, std::uint32_t, std::uint32_t worker) {
    if (worker != count || held.exchange(true)) return;
    const bool ran = testsupport::WaitUntil([&] {
      for (std::uint32_t k = 0; k < count; ++k) {
        if (BandThreadCpuNs(*p, k) == before[k]) return false;
      }
      return true;
    });
    if (!ran) gaveUp = true;
  };
  const BandRun run = RunSpyPass(*p, 1000);
  g_beforeMark = nullptr;
  EXPECT_FALSE(gaveUp.load()) << "a band thread never ran";
  for (std::uint32_t r = 0; r < 1000; ++r) {
    ASSERT_EQ(run.visits[r], 1) << "row " << r;
    ASSERT_EQ(run.workers[r], count) << "row " << r << " ran on a band thread beside the caller";
  }

  struct AllAtOnce {
    std::uint32_t parts;
    std::atomic<std::uint32_t> started{0};
    std::atomic<bool> apart{false};
    static void Run(void* context, std::uint32_t, std::uint32_t, std::uint32_t) {
      auto& job = *static_cast<AllAtOnce*>(context);
      ++job.started;
      if (!testsupport::WaitUntil([&] { return job.started.load() >= job.parts; })) job.apart = true;
    }
  } allAtOnce{count + 1};
  PL_RunRows(*p, 77, RowJob{&AllAtOnce::Run, &allAtOnce, 0, true});
  EXPECT_FALSE(allAtOnce.apart.load()) << "a part waited for parts nobody ran";
  PL_Delete(p.release());
}

// A job that runs once per part: every part 0..count runs exactly once with every row,
// and all parts run at the same time (each waits for all to have started).
TEST(PipelineLifecycle, OncePerWorkerJobsRunEveryPartAtOnce) {
  static constexpr std::uint32_t kWorkers = BandBlock<std::uint8_t>::kMaxThreads + 1;
  for (std::uint32_t processors : {1u, 4u, 8u, 16u}) {
    FakeServices services;
    services.processors = processors;
    ParamsFixture f(test::ColourModel(), &services, nullptr);
    PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
    PL_Start(p.get());
    const std::uint32_t parts = p->bands.count + 1;
    struct Spy {
      std::uint32_t parts;
      std::atomic<std::uint32_t> started{0};
      std::atomic<std::uint32_t> calls[kWorkers] = {};
      std::atomic<bool> badRows{false}, apart{false};
      static void Run(void* context, std::uint32_t first, std::uint32_t rows, std::uint32_t part) {
        auto& spy = *static_cast<Spy*>(context);
        if (first != 0 || rows != 77 || part >= kWorkers) {
          spy.badRows = true;
          return;
        }
        ++spy.calls[part];
        ++spy.started;
        if (!testsupport::WaitUntil([&] { return spy.started.load() >= spy.parts; })) spy.apart = true;
      }
    };
    for (int pass = 0; pass < 3; ++pass) {
      Spy spy;
      spy.parts = parts;
      PL_RunRows(*p, 77, RowJob{&Spy::Run, &spy, 0, true});
      EXPECT_FALSE(spy.badRows.load());
      EXPECT_FALSE(spy.apart.load()) << processors << " processors";
      for (std::uint32_t k = 0; k < kWorkers; ++k) EXPECT_EQ(spy.calls[k].load(), k < parts ? 1u : 0u) << "part " << k;
    }
    PL_Delete(p.release());
  }
}

// A chunk that throws, on a band thread or the caller's: the pass still ends with every
// chunk in, the caller gets the failure, and the next pass runs as usual.
TEST(PipelineLifecycle, AChunkThatThrowsFailsThePassOnTheCallersThread) {
  FakeServices services;
  services.processors = 4;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  PL_Start(p.get());
  ASSERT_GT(p->bands.count, 0u);
  struct Spy {
    std::atomic<std::uint32_t> rows{0};
    bool throws = true;
    static void Run(void* context, std::uint32_t, std::uint32_t rows, std::uint32_t) {
      auto& spy = *static_cast<Spy*>(context);
      spy.rows += rows;
      if (spy.throws) throw std::bad_alloc();
    }
  };
  Spy failing;
  EXPECT_THROW(PL_RunRows(*p, 1000, RowJob{&Spy::Run, &failing, 0, false}), std::bad_alloc);
  EXPECT_EQ(failing.rows.load(), 1000u) << "every chunk ran before the pass failed";
  Spy fine;
  fine.throws = false;
  EXPECT_NO_THROW(PL_RunRows(*p, 1000, RowJob{&Spy::Run, &fine, 0, false}));
  EXPECT_EQ(fine.rows.load(), 1000u);
  PL_Delete(p.release());
}

// Chunk sizes: whole 16-row steps of about a sixteenth of a worker's share, whole
// slices, a fixed size as it stands, and never more than 65535 chunks.
TEST(PipelineLifecycle, ChunkSizesFollowTheWorkersAndTheSlice) {
  struct Case {
    std::uint32_t rows, workers, grain, fixed, chunk;
  };
  const Case cases[] = {
      {3648, 4, 0, 0, 64},  {3648, 4, 7, 0, 70},  {3648, 2, 15, 0, 135}, {1000, 4, 0, 0, 16},
      {3648, 1, 0, 0, 240}, {10, 4, 0, 0, 10},    {10, 4, 3, 0, 10},     {1001, 4, 0, 3, 3},
      {0, 4, 0, 0, 1},      {0xFFFF * 4 + 1, 4, 0, 1, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BandChunkRows(c.rows, c.workers, c.grain, c.fixed), c.chunk)
        << c.rows << " rows, " << c.workers << " workers, grain " << c.grain << ", fixed " << c.fixed;
  }
}

// Stop and start again: fresh threads and events, and passes still complete. Run under
// the sanitizer build, this also shows that nothing leaks.
TEST(PipelineLifecycle, StopThenStartRestartsTheBandThreads) {
  FakeServices services;
  services.flags = kLogAll;
  services.processors = 8;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  for (int round = 0; round < 3; ++round) {
    PL_Start(p.get());
    ASSERT_EQ(p->bands.count, 7u);
    PL_Start(p.get());  // already started: nothing more
    EXPECT_EQ(p->bands.count, 7u);
    for (int pass = 0; pass < 5; ++pass) {
      const BandRun run = RunSpyPass(*p, 64);
      for (std::uint8_t v : run.visits) ASSERT_EQ(v, 1);
    }
    PL_Stop(p.get());
    EXPECT_EQ(p->bands.count, 0u);
    EXPECT_FALSE(p->bands.thread[0].joinable());
    EXPECT_EQ(p->bands.doneEvent, nullptr);
    // Without threads the calling thread does every row.
    const BandRun alone = RunSpyPass(*p, 10);
    for (std::uint8_t w : alone.workers) EXPECT_EQ(w, 0);
  }
  const auto lines = services.Lines();
  // Three rounds of seven band threads.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "threadBottom: <--"), 21);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "threadBottom: -->"), 21);
  // Deleting a started pipeline stops its threads first.
  PL_Start(p.get());
  PL_Delete(p.release());
}

TEST(PipelineLifecycle, StopAndDeleteAcceptNullAndNeverStarted) {
  FakeServices services;
  services.flags = kLogAll;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  services.ClearLines();
  PL_Stop(p.get());
  EXPECT_EQ(services.Lines(), std::vector<std::string>{"PL_Stop"});
  PL_Stop<std::uint8_t>(nullptr);
  PL_Delete<std::uint16_t>(nullptr);
  PL_Start<std::uint8_t>(nullptr);
}

// Hooks are called as they are; one without a target raises an error out of the calling
// operation, and the operation's lock is released on the way out.
TEST(PipelineLifecycle, EmptyHookThrowsOutOfTheOperation) {
  FakeServices services;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  p->ffcReady = 1;
  EXPECT_THROW(PL_SetFfcStatus(*p, 0xFFFFFFFFu), std::bad_function_call);
  EXPECT_EQ(PL_SetFfcStatus(*p, 0xFFFFFFFFu), S_FALSE) << "lock released, data already dropped";

  int calls = 0;
  f.params.hooks.onDfc = [&] { ++calls; };
  PipelinePtr<std::uint8_t> q(PL_New<std::uint8_t>(f.params));
  q->dfcReady = 1;
  EXPECT_EQ(PL_SetDfcStatus(*q, 0xFFFFFFFFu), S_OK);
  EXPECT_EQ(calls, 1) << "the hooks of the record are the pipeline's";
}

TEST(PipelineLifecycle, ModelViewTakesTheRecordFields) {
  static const ExposureRange table[1] = {{100, 1000, 500}};
  CameraModel record{};
  record.flags = model_flags::kIsp | model_flags::kLowNoise;
  record.gainMin = 100;
  record.gainMax = 5000;
  record.gainDefault = 300;
  record.maxBitDepth = 14;
  record.maxWidth = 5472;
  record.maxHeight = 3648;
  record.conversionGainDefault = 2;
  record.aeStep = 3;
  record.colourMatrix[8] = 0.75;
  PipelineModel model = PipelineModelOf(record);
  EXPECT_EQ(model.flags, record.flags);
  EXPECT_EQ(model.gainMax, 5000);
  EXPECT_EQ(model.gainDefault, 300);
  EXPECT_EQ(model.maxBitDepth, 14);
  EXPECT_EQ(model.maxWidth, 5472u);
  EXPECT_EQ(model.defaultConversionGain, 2);
  EXPECT_EQ(model.aeInterval, 3u);
  EXPECT_EQ(model.matrix[8], 0.75);
  EXPECT_FALSE(model.expoTimePerResolution);
  record.exposureTable = table;
  EXPECT_TRUE(PipelineModelOf(record).expoTimePerResolution);
}

}  // namespace
}  // namespace vondra
