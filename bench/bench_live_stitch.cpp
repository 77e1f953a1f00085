// The live stitcher keeping up with a camera: 1280 x 1024 frames cut from a textured scene
// along a path that moves 12 pixels a frame, offered at 15 a second, reporting the frames
// placed, lost and dropped. Beside it, one frame's matching and pasting through the
// stitcher (copy in, its thread, callback) against the same core in plain OpenCV on the
// calling thread: grey conversion, phase correlation of the reduced copies, phase
// correlation of the overlap's 512 x 512 centre at full size, and the paste.
//
// Env BENCH_KERNELS_SMALL=1 offers frames for 2 s instead of 10 (smoke runs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pixoran/livestitch.h"
#include "ratio_report.h"

namespace {

constexpr int kW = 1280, kH = 1024, kFps = 15, kStep = 12, kFrames = 60;

int Seconds() { return std::getenv("BENCH_KERNELS_SMALL") ? 2 : 10; }

// A scene with detail at two scales and channels that differ, and frames walking right.
const std::vector<cv::Mat>& Frames() {
  static const std::vector<cv::Mat> frames = [] {
    cv::Mat noise(kH, kW + kStep * kFrames, CV_32FC3), coarse, fine, scene;
    cv::randu(noise, 0, 1);
    cv::GaussianBlur(noise, coarse, cv::Size(), 9);
    cv::GaussianBlur(noise, fine, cv::Size(), 1.5);
    cv::Mat mixed = (coarse - cv::Scalar::all(0.5)) * 1400 + (fine - cv::Scalar::all(0.5)) * 500 + cv::Scalar(80, 120, 160);
    mixed.convertTo(scene, CV_8UC3);
    std::vector<cv::Mat> out;
    for (int i = 0; i < kFrames; ++i) out.push_back(scene(cv::Rect(i * kStep, 0, kW, kH)).clone());
    return out;
  }();
  return frames;
}

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  long events = 0;
  static void Progress(void* ctx, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t, std::int32_t, float, std::int32_t, std::int32_t) {
    auto* w = static_cast<Waiter*>(ctx);
    std::lock_guard lock(w->m);
    ++w->events;
    w->cv.notify_all();
  }
  static void Status(void*, std::int32_t) {}
  void WaitFor(long n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return events >= n; });
  }
};

PixoranStitch* Make(Waiter& waiter) {
  PixoranStitch* s = pixoran_stitch_newV3(0, 1, kW, kH, 0, 2, 2, &Waiter::Progress, &Waiter::Status, &waiter);
  pixoran_stitch_start(s);
  return s;
}

// Frames offered on a 15 fps clock, the path back and forth; what was placed and dropped.
void BM_KeepUp(benchmark::State& state) {
  const std::vector<cv::Mat>& frames = Frames();
  PixoranStitchCounts c{};
  long offered = 0;
  for (auto _ : state) {
    Waiter waiter;
    PixoranStitch* s = Make(waiter);
    const auto period = std::chrono::microseconds(1000000 / kFps);
    auto next = std::chrono::steady_clock::now();
    offered = 0;
    for (int i = 0; i < kFps * Seconds(); ++i) {
      const int leg = i % (2 * kFrames - 2);
      const cv::Mat& f = frames[static_cast<std::size_t>(leg < kFrames ? leg : 2 * kFrames - 2 - leg)];
      pixoran_stitch_addframe(s, f.data, kW, kH, 8, 0);
      ++offered;
      next += period;
      std::this_thread::sleep_until(next);
    }
    std::free(pixoran_stitch_stop(s, 1, 1));
    pixoran_stitch_counts(s, &c);
    pixoran_stitch_delete(s);
  }
  state.counters["offered"] = static_cast<double>(offered);
  state.counters["placed"] = static_cast<double>(c.placed);
  state.counters["lost"] = static_cast<double>(c.lost);
  state.counters["dropped"] = static_cast<double>(c.dropped);
}

// One frame through the stitcher, waited for (the path back and forth, so the canvas stays).
void BM_StitchFrame(benchmark::State& state) {
  const std::vector<cv::Mat>& frames = Frames();
  Waiter waiter;
  PixoranStitch* s = Make(waiter);
  long n = 0;
  for (auto _ : state) {
    const long leg = n % (2 * kFrames - 2);
    const cv::Mat& f = frames[static_cast<std::size_t>(leg < kFrames ? leg : 2 * kFrames - 2 - leg)];
    while (pixoran_stitch_addframe(s, f.data, kW, kH, 8, 0) == 1) std::this_thread::yield();
    waiter.WaitFor(++n);
  }
  pixoran_stitch_delete(s);
}

// The matching core in plain OpenCV: reduced and full-size phase correlation and the paste.
void BM_OpenCvFrame(benchmark::State& state) {
  const std::vector<cv::Mat>& frames = Frames();
  const cv::Size small(256, 205);
  cv::Mat canvas(4 * kH, 4 * kW, CV_8UC3, cv::Scalar::all(0)), smallWindow, previousGrey;
  cv::createHanningWindow(smallWindow, small, CV_32F);
  cv::Point at(2 * kW, kH);
  long n = 0;
  for (auto _ : state) {
    const cv::Mat& f = frames[static_cast<std::size_t>(n++ % 2)];
    cv::Mat grey, grey32, a, b, window;
    cv::cvtColor(f, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(grey32, CV_32F);
    if (!previousGrey.empty()) {
      cv::resize(previousGrey, a, small, 0, 0, cv::INTER_AREA);
      cv::resize(grey32, b, small, 0, 0, cv::INTER_AREA);
      const cv::Point2d coarse = cv::phaseCorrelate(a, b, smallWindow);
      const int dx = static_cast<int>(-coarse.x * kW / small.width);
      const cv::Rect overlap = cv::Rect(0, 0, kW, kH) & cv::Rect(dx, 0, kW, kH);
      const cv::Rect centre(overlap.x + (overlap.width - 512) / 2, overlap.y + (overlap.height - 512) / 2, 512, 512);
      cv::createHanningWindow(window, centre.size(), CV_32F);
      benchmark::DoNotOptimize(cv::phaseCorrelate(previousGrey(centre), grey32(centre - cv::Point(dx, 0)), window));
    }
    f.copyTo(canvas(cv::Rect(at, f.size())));
    previousGrey = grey32;
  }
}

// A memcpy of one frame: the floor.
void BM_Copy(benchmark::State& state) {
  const cv::Mat& f = Frames()[0];
  std::vector<std::uint8_t> dst(f.total() * 3);
  for (auto _ : state) {
    std::memcpy(dst.data(), f.data, dst.size());
    benchmark::DoNotOptimize(dst.data());
  }
}

BENCHMARK(BM_KeepUp)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StitchFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"BM_StitchFrame", "BM_OpenCvFrame", "BM_Copy"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
