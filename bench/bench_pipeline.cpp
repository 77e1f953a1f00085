// The whole pipeline on a 20-megapixel frame (5472 x 3648) with neutral settings, as a
// camera runs it: raw clamp, demosaic, colour stages and (for 12-bit input) the 16-to-8
// output, at 1, 2 and 4 threads (one worker per thread). Beside it OpenCV at the same
// thread count: cvtColor(Bayer to BGR) for 8-bit input, cvtColor plus convertScaleAbs
// for 12-bit input; and memcpy of the output bytes as the floor. items/s is pixels per
// second; the ratio of our time to OpenCV's is the figure to compare. Rows of the
// pipeline against itself on 1 thread show how its chunked passes scale. BM_Pipeline8To24VsCv
// runs both sides interleaved at 1 to 8 threads.
//
// With --pairs=N the program runs no benchmark but the RAW8 -> RGB24 pipeline and
// cv::cvtColor in N pairs at each thread count of --threads=A-B (default 1-8), the order
// alternating within pairs, and prints per count the quartiles of both sides' times and
// of the pairs' ratios, a bootstrap interval of the median ratio, the processor time per
// frame of each side, minor faults per frame, the load average and whether the two are
// told apart; --rounds=R runs the whole table R times and sums up the rounds; --gap_us=G
// sleeps G microseconds before every run (some tens of ms leave both sides' pool threads
// asleep when a frame starts, as between a camera's frames; a few ms leave OpenCV's
// awake); --chunk_rows=C cuts the pipeline's pass in chunks of C rows (default: the library's
// choice). Before the pairs, 15 frames at each count record which workers ran how many
// rows and when each finished its first slice's demosaic; each row then tells the
// processor time of the pipeline's threads and of the rest of the process in its frames,
// the calling thread's share of the rows and how long after its own last slice the band
// threads' last slice ended (the frame waiting on a band thread).
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 frame instead (smoke runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pipeline/color.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/library_services.h"
#include "pipeline/pipeline.h"
#include "pipeline/settings_access.h"
#include "pipeline/white_balance.h"
#include "pair_stats.h"
#include "ratio_report.h"

namespace {

using namespace vondra;

struct Frames {
  int w = 5472, h = 3648;
  cv::Mat raw8, raw12;
  cv::Mat rgb24, rgb48;
  Frames() {
    if (const char* s = std::getenv("BENCH_KERNELS_SMALL"); s && *s == '1') w = 640, h = 480;
    std::mt19937 rng(5);
    raw8.create(h, w, CV_8UC1);
    raw12.create(h, w, CV_16UC1);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int base = ((x / 7 + y / 5) % 200) + static_cast<int>(rng() % 40);
        raw8.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(base);
        raw12.at<std::uint16_t>(y, x) = static_cast<std::uint16_t>(base * 16 + static_cast<int>(rng() % 16));
      }
    }
    rgb24 = cv::Mat::zeros(h, w, CV_8UC3);
    rgb48 = cv::Mat::zeros(h, w, CV_16UC3);
  }
};

Frames& Shared() {
  static Frames frames;
  return frames;
}

// The processor count the pipeline is told: one worker per processor, so the threads wanted.
class BenchServices final : public LibraryServices {
 public:
  explicit BenchServices(int threads) : processors_(static_cast<std::uint32_t>(std::max(threads, 1))) {}
  std::uint32_t TraceFlags() const override { return kTraceIpp | kTraceSimd; }
  void LogLine(std::string_view) override {}
  std::uint32_t ProcessorCount() const override { return processors_; }
  LibraryValues Values() const override { return {}; }

 private:
  std::uint32_t processors_;
};

template <class T>
PipelinePtr<T> MakePipeline(BenchServices& services, std::uint8_t format, int w, int h,
                            std::uint32_t outputKind = kOutputRgb24) {
  PipelineModel model;
  model.gainMin = 100;
  model.gainMax = 1600;
  model.gainDefault = 100;
  model.maxBitDepth = 12;
  model.maxWidth = w;
  model.maxHeight = h;
  static const std::uint32_t expo[3] = {100, 2000000, 40000};
  PipelineParams params;
  params.pixelFormat = format;
  params.bayerPhase = 2;  // B G / G R: OpenCV's BayerBG
  params.outputKind = outputKind;
  params.bandThreadsAllowed = 1;
  params.bgr = 1;
  params.upsideDown = 1;
  params.width = w;
  params.height = h;
  params.expoRange = expo;
  params.model = &model;
  params.services = &services;
  PipelinePtr<T> p(PL_New<T>(params));
  PL_Start(p.get());
  return p;
}

void Finish(benchmark::State& state, const Frames& f) {
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.w) * f.h * 3);
}

void BM_Pipeline8To24(benchmark::State& state) {
  Frames& f = Shared();
  BenchServices services(static_cast<int>(state.range(0)));
  auto p = MakePipeline<std::uint8_t>(services, 0, f.w, f.h);
  cv::Mat raw = f.raw8.clone();
  for (auto _ : state) {
    PL_ProcessBayer(*p, raw.ptr<std::uint8_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, 1, false, nullptr);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

void BM_Pipeline12To24(benchmark::State& state) {
  Frames& f = Shared();
  BenchServices services(static_cast<int>(state.range(0)));
  auto p = MakePipeline<std::uint16_t>(services, 2, f.w, f.h);
  cv::Mat raw = f.raw12.clone();
  for (auto _ : state) {
    PL_ProcessBayer(*p, raw.ptr<std::uint16_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, nullptr, 1, false, nullptr);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

// RAW8 -> RGB24 (bilinear) beside cv::cvtColor at the same thread count, interleaved pair by
// pair (ours, then OpenCV's): the counters hold the medians and the median of the ratios.
void BM_Pipeline8To24VsCv(benchmark::State& state) {
  Frames& f = Shared();
  const int threads = static_cast<int>(state.range(0));
  BenchServices services(threads);
  auto p = MakePipeline<std::uint8_t>(services, 0, f.w, f.h);
  cv::Mat raw = f.raw8.clone();
  cv::Mat peerOut = f.rgb24.clone();
  cv::setNumThreads(threads);
  state.counters["workers"] = p->bands.count + 1;
  bench::RunInterleaved(
      state,
      [&] {
        PL_ProcessBayer(*p, raw.ptr<std::uint8_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, 1, false, nullptr);
      },
      [&] { cv::cvtColor(f.raw8, peerOut, cv::COLOR_BayerBG2BGR); });
  Finish(state, f);
}

void BM_Cv8To24(benchmark::State& state) {
  Frames& f = Shared();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::cvtColor(f.raw8, f.rgb24, cv::COLOR_BayerBG2BGR);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

void BM_Cv12To24(benchmark::State& state) {
  Frames& f = Shared();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::cvtColor(f.raw12, f.rgb48, cv::COLOR_BayerBG2BGR);
    cv::convertScaleAbs(f.rgb48, f.rgb24, 1.0 / 16.0);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

// The whole-frame demosaics in the pipeline (8-bit input): Arg 0 the method (1 gradient
// vote, 2 edge-directed, 3 homogeneity), Arg 1 the threads. Beside them OpenCV's VNG and
// edge-aware forms at the same thread count (Arg 0 the conversion code).
void BM_PipelineMethod8(benchmark::State& state) {
  Frames& f = Shared();
  BenchServices services(static_cast<int>(state.range(1)));
  auto p = MakePipeline<std::uint8_t>(services, 0, f.w, f.h);
  PL_SetDemosaic(*p, static_cast<std::uint8_t>(state.range(0)), true, false);
  cv::Mat raw = f.raw8.clone();
  for (auto _ : state) {
    PL_ProcessBayer(*p, raw.ptr<std::uint8_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, 1, false, nullptr);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

void BM_CvMethod8(benchmark::State& state) {
  Frames& f = Shared();
  cv::setNumThreads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    cv::cvtColor(f.raw8, f.rgb24, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

// The edge-directed demosaic in the 12-bit pipeline (RAW12 -> RGB24), Arg the threads,
// beside OpenCV's 16-bit edge-aware form followed by the 16-to-8 scaling.
void BM_PipelineEdge12(benchmark::State& state) {
  Frames& f = Shared();
  BenchServices services(static_cast<int>(state.range(0)));
  auto p = MakePipeline<std::uint16_t>(services, 2, f.w, f.h);
  PL_SetDemosaic(*p, 2, true, false);
  cv::Mat raw = f.raw12.clone();
  for (auto _ : state) {
    PL_ProcessBayer(*p, raw.ptr<std::uint16_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, nullptr, 1, false, nullptr);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

// The colour matrix stage alone (saturation 200, hue 30: every element in use) over a
// whole 8-bit image of 3 or 4 samples a pixel, one thread: Arg 0 the samples, Arg 1 the
// vector form (1) or the 64-bit table form (0). Beside it cv::transform with a 3 x 3
// matrix on 3 samples a pixel for both: its 4 x 4 form for 4 samples has no vector path
// here (some 40 times slower) and would flatter the ratio.
void BM_ColourMatrix8(benchmark::State& state) {
  Frames& f = Shared();
  const auto channels = static_cast<std::uint32_t>(state.range(0));
  BenchServices services(1);
  auto p = MakePipeline<std::uint8_t>(services, 0, f.w, f.h, channels == 4 ? kOutputRgb32 : kOutputRgb24);
  PL_SetHSB(*p, 30, 200, 0);
  p->frame = TakeFrameTables(*p);
  p->useSimd = state.range(1) != 0 ? 1 : 0;
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(f.w, channels) * static_cast<std::size_t>(f.h));
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 9);
  for (auto _ : state) {
    ColorStage(*p, image.data(), f.w, static_cast<std::uint32_t>(f.h));
    benchmark::DoNotOptimize(image.data());
  }
  Finish(state, f);
}

void BM_CvEdge12(benchmark::State& state) {
  Frames& f = Shared();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::cvtColor(f.raw12, f.rgb48, cv::COLOR_BayerBG2BGR_EA);
    cv::convertScaleAbs(f.rgb48, f.rgb24, 1.0 / 16.0);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  Finish(state, f);
}

void BM_CvTransform8(benchmark::State& state) {
  Frames& f = Shared();
  const int channels = 3;
  cv::setNumThreads(1);
  cv::Mat image(f.h, f.w, CV_8UC(channels));
  cv::randu(image, 0, 256);
  cv::Mat out;
  cv::Mat m(channels, channels, CV_32F);
  const float mix[9] = {0.9f, 0.3f, -0.2f, -0.1f, 1.1f, 0.0f, 0.2f, -0.4f, 1.2f};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.at<float>(r, c) = mix[3 * r + c];
  }
  cv::transform(image, out, m);  // the output allocated and touched before the timing
  for (auto _ : state) {
    cv::transform(image, out, m);
    benchmark::DoNotOptimize(out.data);
  }
  Finish(state, f);
}

// The homogeneity demosaic (method 3) in the pipeline, 8-bit input, Arg the threads, by
// turns with OpenCV's edge-aware form at the same thread count (it has no homogeneity
// form); the counters are the medians of the pairs. OpenCV's pool threads spin for a
// while after each call: without spare cores they slow the band threads of the pair's
// next run, whose refinement waits on every worker, so read the four-thread row on idle
// cores only.
void BM_AhdVsCvEdge8(benchmark::State& state) {
  Frames& f = Shared();
  const int threads = static_cast<int>(state.range(0));
  BenchServices services(threads);
  auto p = MakePipeline<std::uint8_t>(services, 0, f.w, f.h);
  PL_SetDemosaic(*p, 3, true, false);
  cv::setNumThreads(threads);
  const cv::Mat source = f.raw8.clone();
  cv::Mat raw = source.clone(), peer(f.h, f.w, CV_8UC3);
  auto ours = [&] {
    PL_ProcessBayer(*p, raw.ptr<std::uint8_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, 1, false, nullptr);
    benchmark::DoNotOptimize(f.rgb24.data);
  };
  auto cv = [&] {
    cv::cvtColor(source, peer, cv::COLOR_BayerBG2BGR_EA);
    benchmark::DoNotOptimize(peer.data);
  };
  ours(), cv();  // scratch and outputs touched before the timing
  bench::RunInterleaved(state, ours, cv, [&] { source.copyTo(raw); });
  Finish(state, f);
}

// The white-balance gain tables on a raw Bayer frame (red gain 2, blue 1.5), Arg 0 the
// sample bits (8 or 12), Arg 1 the threads: the stage shared out over the band threads,
// by turns with the same stage as one whole-frame pass on the calling thread.
void BM_WbBayerBands(benchmark::State& state) {
  Frames& f = Shared();
  const bool deep = state.range(0) == 12;
  BenchServices services(static_cast<int>(state.range(1)));
  auto run = [&](auto* sample, auto pipeline, const cv::Mat& from) {
    using T = std::remove_pointer_t<decltype(sample)>;
    pipeline->wbGain[0] = 512, pipeline->wbGain[1] = 256, pipeline->wbGain[2] = 384;
    PL_UpdateWhiteBalance(*pipeline);
    pipeline->frame = TakeFrameTables(*pipeline);
    cv::Mat raw = from.clone();
    bench::RunInterleaved(
        state, [&] { WbLutBayer(*pipeline, 2, f.w, f.h, raw.ptr<T>(), true); },
        [&] { WbLutBayer(*pipeline, 2, f.w, f.h, raw.ptr<T>(), false); }, [&] { from.copyTo(raw); });
  };
  if (deep) {
    run(static_cast<std::uint16_t*>(nullptr), MakePipeline<std::uint16_t>(services, 2, f.w, f.h), f.raw12);
  } else {
    run(static_cast<std::uint8_t*>(nullptr), MakePipeline<std::uint8_t>(services, 0, f.w, f.h), f.raw8);
  }
  Finish(state, f);
}

// The floor: the output bytes copied once.
void BM_MemcpyRgb24(benchmark::State& state) {
  Frames& f = Shared();
  std::vector<std::uint8_t> target(f.rgb24.total() * 3);
  for (auto _ : state) {
    std::memcpy(target.data(), f.rgb24.data, target.size());
    benchmark::DoNotOptimize(target.data());
  }
  Finish(state, f);
}

// Rows each worker ran in one frame: the stages of a band wrapped by a counter.
std::array<std::atomic<std::uint32_t>, BandBlock<std::uint8_t>::kMaxThreads + 1> rowsByWorker;
// Nanoseconds from the frame's start to each worker's first slice (0: none yet).
std::array<std::atomic<std::int64_t>, BandBlock<std::uint8_t>::kMaxThreads + 1> firstSliceNs;
std::chrono::steady_clock::time_point frameStart;

void CountingStages(Pipeline<std::uint8_t>& p, std::uint8_t* out, std::uint32_t firstRow, std::uint32_t rows,
                    std::uint32_t worker) {
  std::int64_t none = 0;
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - frameStart);
  firstSliceNs[worker].compare_exchange_strong(none, std::max<std::int64_t>(since.count(), 1));
  rowsByWorker[worker] += rows;
  ProcessBandStages(p, out, firstRow, rows, worker);
}

// The pair frames' hook: rows each worker ran and when its last slice ended. A worker runs
// one slice at a time, so only its own thread writes its entries.
std::array<std::atomic<std::int64_t>, BandBlock<std::uint8_t>::kMaxThreads + 1> lastSliceNs;
// The processor each worker's first slice of the frame ended on (-1: none), and the
// caller's when the frame started.
std::array<std::atomic<int>, BandBlock<std::uint8_t>::kMaxThreads + 1> firstCpu;
int callerCpuAtStart = -1;

void TimedStages(Pipeline<std::uint8_t>& p, std::uint8_t* out, std::uint32_t firstRow, std::uint32_t rows,
                 std::uint32_t worker) {
  ProcessBandStages(p, out, firstRow, rows, worker);
  if (firstCpu[worker] < 0) firstCpu[worker] = sched_getcpu();
  rowsByWorker[worker] += rows;
  lastSliceNs[worker] =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - frameStart).count();
}

// Over 15 frames, how many workers ran rows (and in the last, the least and most rows
// one ran), the chunking, and when the workers' first slices were done.
std::string WorkerShares(Pipeline<std::uint8_t>& p, Frames& f, cv::Mat& raw) {
  // Over 15 frames 2 ms apart: when each worker finished the demosaic of its first slice,
  // from the frame's start (the caller's median; the band threads' quartiles).
  std::vector<double> joinUs, callerUs, usedPerFrame;
  for (int frame = 0; frame < 15; ++frame) {
    for (auto& r : rowsByWorker) r = 0;
    for (auto& t : firstSliceNs) t = 0;
    p.bands.work = &CountingStages;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frameStart = std::chrono::steady_clock::now();
    PL_ProcessBayer(p, raw.ptr<std::uint8_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, 1, false, nullptr);
    p.bands.work = nullptr;
    for (std::uint32_t k = 0; k < p.bands.count; ++k) {
      joinUs.push_back(firstSliceNs[k] != 0 ? static_cast<double>(firstSliceNs[k]) / 1e3 : 1e9);
    }
    callerUs.push_back(static_cast<double>(firstSliceNs[p.bands.count]) / 1e3);
    double ran = 0;
    for (std::uint32_t k = 0; k <= p.bands.count; ++k) ran += rowsByWorker[k] != 0 ? 1 : 0;
    usedPerFrame.push_back(ran);
  }
  const bench::Quartiles join = bench::QuartilesOf(joinUs);
  const double callerStart = bench::QuartilesOf(callerUs).median;
  std::uint32_t used = 0, least = ~0u, most = 0;
  for (std::uint32_t k = 0; k <= p.bands.count; ++k) {
    const std::uint32_t r = rowsByWorker[k];
    if (r == 0) continue;
    ++used, least = std::min(least, r), most = std::max(most, r);
  }
  const std::uint32_t workers = p.bands.count + 1;
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(f.w, 3);
  const std::uint32_t slice = BandSliceRows(pitch);
  const std::uint32_t chunk = BandChunkRows(static_cast<std::uint32_t>(f.h), workers, slice, p.bandChunkRows);
  char line[400];
  std::snprintf(line, sizeof line,
                "workers that ran rows: median %.0f, most %.0f of %u a frame; in the last %u (%u-%u rows each); "
                "chunk %u rows (%u chunks, last %u), slice %u; "
                "first slice done: caller %.0f us, band threads %.0f/%.0f/%.0f us (1e9: none, 0: caller none)",
                bench::QuartilesOf(usedPerFrame).median,
                *std::max_element(usedPerFrame.begin(), usedPerFrame.end()), workers, used, used ? least : 0, most,
                chunk, (static_cast<std::uint32_t>(f.h) + chunk - 1) / chunk,
                static_cast<std::uint32_t>(f.h) - (static_cast<std::uint32_t>(f.h) - 1) / chunk * chunk, slice,
                callerStart, join.q1, join.median, join.q3);
  return line;
}

// Processor time so far of the calling thread (when `caller`) and the pipeline's band threads.
double PipelineThreadsCpuMs(Pipeline<std::uint8_t>& p, bool caller) {
  auto ms = [](clockid_t clock) {
    timespec t{};
    return clock_gettime(clock, &t) == 0 ? t.tv_sec * 1e3 + t.tv_nsec / 1e6 : 0.0;
  };
  double sum = caller ? ms(CLOCK_THREAD_CPUTIME_ID) : 0.0;
  for (std::uint32_t i = 0; i < p.bands.count; ++i) {
    clockid_t clock{};
    if (pthread_getcpuclockid(p.bands.thread[i].native_handle(), &clock) == 0) sum += ms(clock);
  }
  return sum;
}

// Where a side's processor time went: the pipeline's own threads in its frames and the
// rest of the process (OpenCV's pool), and the band threads' time in OpenCV's frames; and
// in our frames the calling thread's share of the rows and the band threads' last slice's
// end after the caller's (the frame waiting on a band thread; 0 when the caller ended last).
struct CpuSplit {
  std::vector<double> ownInOurs, othersInOurs, bandsInPeer, callerShare, tailUs, onCallersCpu;
  std::string Describe() const {
    const bench::Quartiles tail = bench::QuartilesOf(tailUs);
    char line[400];
    std::snprintf(line, sizeof line,
                  "cpu ms in our frames: pipeline threads %.2f, other threads %.2f; in OpenCV's: band threads %.2f; "
                  "caller's rows %.0f%%; band threads ended after the caller %.0f/%.0f/%.0f us, most %.0f; "
                  "band threads that began on the caller's processor %.2f a frame",
                  bench::QuartilesOf(ownInOurs).median, bench::QuartilesOf(othersInOurs).median,
                  bench::QuartilesOf(bandsInPeer).median, 100 * bench::QuartilesOf(callerShare).median, tail.q1,
                  tail.median, tail.q3, *std::max_element(tailUs.begin(), tailUs.end()),
                  std::accumulate(onCallersCpu.begin(), onCallersCpu.end(), 0.0) / std::max<std::size_t>(onCallersCpu.size(), 1));
    return line;
  }
};

// What TimedStages recorded in the frame just run: the caller's share of the rows and how
// long after its last slice the band threads' last slice ended.
void TakeFrameShares(const Pipeline<std::uint8_t>& p, std::uint32_t height, CpuSplit& split) {
  const std::uint32_t caller = p.bands.count;
  std::int64_t bandsEnd = 0;
  for (std::uint32_t k = 0; k < caller; ++k) bandsEnd = std::max<std::int64_t>(bandsEnd, lastSliceNs[k]);
  double same = 0;
  for (std::uint32_t k = 0; k < caller; ++k) same += firstCpu[k] >= 0 && firstCpu[k] == callerCpuAtStart ? 1 : 0;
  split.onCallersCpu.push_back(same);
  split.callerShare.push_back(static_cast<double>(rowsByWorker[caller]) / height);
  split.tailUs.push_back(static_cast<double>(std::max<std::int64_t>(bandsEnd - lastSliceNs[caller], 0)) / 1e3);
}

// One thread count's two sides, made once and run in every round.
struct CountSides {
  int threads;
  BenchServices services;
  PipelinePtr<std::uint8_t> pipeline;
  cv::Mat raw, peerOut;
  std::string shares;
  std::vector<double> roundRatios;  // each round's median ratio
  int faster = 0, slower = 0;       // rounds told apart either way
};

// The pair table of --pairs (see the top of the file). With several rounds every round
// runs each count once, so a change of the machine's load over minutes reaches every
// count; the summary then takes the rounds' median ratios as its samples, since the pairs
// of one round share that round's load and are not independent of each other.
int RunPairTable(int pairs, int rounds, int firstThreads, int lastThreads, std::chrono::microseconds gap,
                 std::uint32_t chunkRows) {
  Frames& f = Shared();
  std::printf("RAW8 -> RGB24 bilinear, %d x %d, pipeline vs cv::cvtColor(BayerBG2BGR), %d pairs a row, %d round(s), "
              "gap %lld us, chunk rows %u (0: the library's)\n",
              f.w, f.h, pairs, rounds, static_cast<long long>(gap.count()), chunkRows);
  std::vector<std::unique_ptr<CountSides>> counts;
  for (int threads = firstThreads; threads <= lastThreads; ++threads) {
    auto c = std::unique_ptr<CountSides>(new CountSides{threads, BenchServices(threads), nullptr, f.raw8.clone(),
                                                        f.rgb24.clone(), "", {}, 0, 0});
    c->pipeline = MakePipeline<std::uint8_t>(c->services, 0, f.w, f.h);
    c->pipeline->bandChunkRows = chunkRows;
    cv::setNumThreads(threads);
    c->shares = WorkerShares(*c->pipeline, f, c->raw);
    c->pipeline->bands.work = &TimedStages;
    counts.push_back(std::move(c));
  }
  for (int round = 0; round < rounds; ++round) {
    bench::PrintPairHeader();
    for (auto& c : counts) {
      cv::setNumThreads(c->threads);
      CpuSplit split;
      bool counting = false;
      auto ours = [&] {
        rusage u0{}, u1{};
        getrusage(RUSAGE_SELF, &u0);
        const double own0 = PipelineThreadsCpuMs(*c->pipeline, true);
        for (auto& r : rowsByWorker) r = 0;
        for (auto& t : lastSliceNs) t = 0;
        for (auto& cpu : firstCpu) cpu = -1;
        callerCpuAtStart = sched_getcpu();
        frameStart = std::chrono::steady_clock::now();
        PL_ProcessBayer(*c->pipeline, c->raw.ptr<std::uint8_t>(), f.rgb24.ptr<std::uint8_t>(), nullptr, 1, false,
                        nullptr);
        const double own = PipelineThreadsCpuMs(*c->pipeline, true) - own0;
        getrusage(RUSAGE_SELF, &u1);
        if (!counting) return;
        split.ownInOurs.push_back(own);
        split.othersInOurs.push_back(bench::CpuMs(u1) - bench::CpuMs(u0) - own);
        TakeFrameShares(*c->pipeline, static_cast<std::uint32_t>(f.h), split);
      };
      auto peer = [&] {
        const double bands0 = PipelineThreadsCpuMs(*c->pipeline, false);
        cv::cvtColor(f.raw8, c->peerOut, cv::COLOR_BayerBG2BGR);
        if (counting) split.bandsInPeer.push_back(PipelineThreadsCpuMs(*c->pipeline, false) - bands0);
      };
      for (int i = 0; i < 3; ++i) ours(), peer();  // outputs touched, pools started
      counting = true;
      const bench::PairSummary s = bench::RunPairs(pairs, ours, peer, [] {}, gap);
      bench::PrintPairLine("threads " + std::to_string(c->threads), s);
      if (round == 0) std::printf("%22s %s\n", "", c->shares.c_str());
      std::printf("%22s %s\n", "", split.Describe().c_str());
      c->roundRatios.push_back(s.ratio.median);
      c->faster += s.ratioInterval.second < 1.0;
      c->slower += s.ratioInterval.first > 1.0;
    }
  }
  if (rounds < 2) return 0;
  std::printf("\n%-12s %-26s %-13s %-14s %s\n", "over rounds", "round medians min/med/max", "median 95%",
              "rounds f/s/n", "verdict");
  for (const auto& c : counts) {
    const auto [lo, hi] = std::minmax_element(c->roundRatios.begin(), c->roundRatios.end());
    const std::pair<double, double> interval = bench::MedianInterval(c->roundRatios);
    // Fewer than five rounds give an interval narrower than their scatter warrants.
    const char* verdict = rounds < 5                ? "too few rounds to tell"
                          : interval.second < 1.0 ? "ours faster"
                          : interval.first > 1.0  ? "ours slower"
                                                  : "within noise";
    std::printf("threads %-4d %.2f/%.2f/%.2f%12s %.2f-%.2f%5s %d/%d/%d%9s %s\n", c->threads, *lo,
                bench::QuartilesOf(c->roundRatios).median, *hi, "", interval.first, interval.second, "", c->faster,
                c->slower, rounds - c->faster - c->slower, "", verdict);
  }
  return 0;
}

// Takes --pairs=, --rounds=, --threads=A-B, --gap_us= and --chunk_rows= out of argv; pairs 0
// when not given.
struct PairOptions {
  int pairs = 0, rounds = 1, first = 1, last = 8;
  long gapUs = 0;
  std::uint32_t chunkRows = 0;
};

PairOptions TakePairOptions(int& argc, char** argv) {
  PairOptions o;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.rfind("--pairs=", 0) == 0) {
      o.pairs = std::atoi(argv[i] + 8);
    } else if (a.rfind("--rounds=", 0) == 0) {
      o.rounds = std::max(1, std::atoi(argv[i] + 9));
    } else if (a.rfind("--gap_us=", 0) == 0) {
      o.gapUs = std::atol(argv[i] + 9);
    } else if (a.rfind("--chunk_rows=", 0) == 0) {
      o.chunkRows = static_cast<std::uint32_t>(std::max(0, std::atoi(argv[i] + 13)));
    } else if (a.rfind("--threads=", 0) == 0) {
      if (std::sscanf(argv[i] + 10, "%d-%d", &o.first, &o.last) == 1) o.last = o.first;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  o.first = std::clamp(o.first, 1, 16), o.last = std::clamp(o.last, o.first, 16);
  return o;
}

}  // namespace

// Arg: threads.
BENCHMARK(BM_Pipeline8To24)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cv8To24)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pipeline12To24)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cv12To24)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pipeline8To24VsCv)->DenseRange(1, 8)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRgb24)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourMatrix8)->ArgsProduct({{3, 4}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvTransform8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineMethod8)
    ->ArgsProduct({{1, 2, 3}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvMethod8)
    ->ArgsProduct({{cv::COLOR_BayerBG2BGR_VNG, cv::COLOR_BayerBG2BGR_EA}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AhdVsCvEdge8)->Arg(1)->Arg(4)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WbBayerBands)
    ->ArgsProduct({{8, 12}, {1, 4}})
    ->Iterations(21)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineEdge12)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvEdge12)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (const PairOptions o = TakePairOptions(argc, argv); o.pairs > 0) {
    return RunPairTable(o.pairs, o.rounds, o.first, o.last, std::chrono::microseconds(o.gapUs), o.chunkRows);
  }
  std::vector<bench::RatioRow> rows;
  for (const char* threads : {"1", "2", "4"}) {
    rows.push_back(
        {std::string("BM_Pipeline8To24/") + threads, std::string("BM_Cv8To24/") + threads, "BM_MemcpyRgb24/1"});
  }
  for (const char* threads : {"1", "2", "4"}) {
    rows.push_back(
        {std::string("BM_Pipeline12To24/") + threads, std::string("BM_Cv12To24/") + threads, "BM_MemcpyRgb24/1"});
  }
  // Scaling: the pipeline on 2 and 4 threads against itself on 1 (the "peer" column);
  // 0.33 or less on 4 threads is 3x or better.
  for (const char* input : {"BM_Pipeline8To24/", "BM_Pipeline12To24/"}) {
    for (const char* threads : {"2", "4"}) rows.push_back({std::string(input) + threads, std::string(input) + "1", ""});
  }
  for (const char* channels : {"3", "4"}) {
    for (const char* form : {"0", "1"}) {
      rows.push_back({std::string("BM_ColourMatrix8/") + channels + "/" + form, "BM_CvTransform8",
                      "BM_MemcpyRgb24/1"});
    }
  }
  // Method 3 has no OpenCV peer; the edge-aware form stands beside it.
  const std::string peers[] = {"62", "135", "135"};
  for (const char* threads : {"1", "4"}) {
    for (int method = 1; method <= 3; ++method) {
      rows.push_back({"BM_PipelineMethod8/" + std::to_string(method) + "/" + threads,
                      "BM_CvMethod8/" + peers[method - 1] + "/" + threads, "BM_MemcpyRgb24/1"});
    }
  }
  for (const char* threads : {"1", "4"}) {
    rows.push_back({std::string("BM_PipelineEdge12/") + threads, std::string("BM_CvEdge12/") + threads,
                    "BM_MemcpyRgb24/1"});
  }
  return bench::RunWithRatios(argc, argv, rows);
}
