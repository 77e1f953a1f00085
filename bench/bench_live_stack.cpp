// The live stacker keeping up with a camera: 1280 x 1024 frames offered at 15 a second for
// 10 s (planet aligned, star field aligned, unaligned), reporting the frames stacked and
// dropped. The star field turns by up to 1.5 degrees as well as moving, so its frames are
// rotated back. Beside it, one frame's stacking through the stacker (copy in, its thread,
// callback) against the same work in plain OpenCV on the calling thread: the running sum
// of the last 10 frames and its mean (cv::add, cv::subtract, convertTo), with the disc's
// centre (Otsu's threshold and the moments above it) and a shift for the aligned planet.
//
// Env BENCH_KERNELS_SMALL=1 offers frames for 2 s instead of 10 (smoke runs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pixoran/livestack.h"
#include "ratio_report.h"

namespace {

constexpr int kW = 1280, kH = 1024, kFps = 15, kFrames = 16, kStack = 10;

int Seconds() { return std::getenv("BENCH_KERNELS_SMALL") ? 2 : 10; }

// Noisy frames of a banded disc (or a turning star field) wandering by a few pixels.
const std::vector<cv::Mat>& Frames(bool stars) {
  static const auto make = [](bool starField) {
    std::vector<cv::Mat> out;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-6, 6), turn(-1.5, 1.5), sx(30, kW - 30), sy(30, kH - 30),
        peak(60, 200);
    std::vector<cv::Point3d> field;
    for (int i = 0; i < 80; ++i) field.emplace_back(sx(rng), sy(rng), peak(rng));
    for (int f = 0; f < kFrames; ++f) {
      const double dx = jitter(rng), dy = jitter(rng), angle = turn(rng) * CV_PI / 180;
      const double c = std::cos(angle), sn = std::sin(angle), cx = kW / 2.0, cy = kH / 2.0;
      cv::Mat grey(kH, kW, CV_32F, cv::Scalar(10));
      if (starField) {
        for (const auto& s : field) {
          const double x = cx + c * (s.x - cx) - sn * (s.y - cy) + dx, y = cy + sn * (s.x - cx) + c * (s.y - cy) + dy;
          cv::circle(grey, cv::Point(int(x), int(y)), 2, cv::Scalar(s.z), -1);
        }
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.2);
      } else {
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const double ex = x - kW / 2.0 - dx, ey = y - kH / 2.0 - dy;
            if (ex * ex + ey * ey < 300.0 * 300.0) grey.at<float>(y, x) = float(120 + 60 * std::sin(ey / 15.0));
          }
      }
      cv::Mat noise(kH, kW, CV_32F);
      cv::randn(noise, 0, 10);
      grey += noise;
      cv::Mat grey8, bgr;
      grey.convertTo(grey8, CV_8U);
      cv::cvtColor(grey8, bgr, cv::COLOR_GRAY2BGR);
      out.push_back(bgr);
    }
    return out;
  };
  static const std::vector<cv::Mat> planet = make(false), field = make(true);
  return stars ? field : planet;
}

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  long events = 0;
  static void Callback(void* ctx, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) {
    auto* w = static_cast<Waiter*>(ctx);
    std::lock_guard lock(w->m);
    ++w->events;
    w->cv.notify_all();
  }
  void WaitFor(long n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return events >= n; });
  }
};

// range(0): 0 unaligned, 1 planet aligned, 2 star field aligned.
PixoranLiveStack* Make(int variant, Waiter& waiter) {
  PixoranLiveStack* s = pixoran_livestack_new(kLiveStackAverage, variant == 2 ? kLiveStackDeepSky : kLiveStackPlanet,
                                              &Waiter::Callback, &waiter);
  pixoran_livestack_setalign(s, variant != 0);
  pixoran_livestack_setnum(s, kStack);
  pixoran_livestack_start(s);
  return s;
}

// Frames offered on a 15 fps clock; what was stacked and dropped.
void BM_KeepUp(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  const std::vector<cv::Mat>& frames = Frames(variant == 2);
  PixoranLiveStackCounts c{};
  long offered = 0;
  for (auto _ : state) {
    Waiter waiter;
    PixoranLiveStack* s = Make(variant, waiter);
    const auto period = std::chrono::microseconds(1000000 / kFps);
    auto next = std::chrono::steady_clock::now();
    offered = 0;
    for (int i = 0; i < kFps * Seconds(); ++i) {
      const cv::Mat& f = frames[static_cast<std::size_t>(i % kFrames)];
      pixoran_livestack_add(s, f.data, kW, kH);
      ++offered;
      next += period;
      std::this_thread::sleep_until(next);
    }
    pixoran_livestack_stop(s);
    pixoran_livestack_counts(s, &c);
    pixoran_livestack_delete(s);
  }
  state.counters["offered"] = static_cast<double>(offered);
  state.counters["stacked"] = static_cast<double>(c.stacked);
  state.counters["dropped"] = static_cast<double>(c.dropped);
  state.counters["failed"] = static_cast<double>(c.failed);
}

// One frame through the stacker, waited for.
void BM_StackFrame(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  const std::vector<cv::Mat>& frames = Frames(variant == 2);
  Waiter waiter;
  PixoranLiveStack* s = Make(variant, waiter);
  long n = 0;
  for (auto _ : state) {
    const cv::Mat& f = frames[static_cast<std::size_t>(n % kFrames)];
    pixoran_livestack_add(s, f.data, kW, kH);
    waiter.WaitFor(++n);
  }
  pixoran_livestack_delete(s);
}

// The same in plain OpenCV (planet alignment by the disc's centre when range(0) is 1).
void BM_OpenCvFrame(benchmark::State& state) {
  const bool align = state.range(0) == 1;
  const std::vector<cv::Mat>& frames = Frames(false);
  std::deque<cv::Mat> kept;
  cv::Mat sum = cv::Mat::zeros(kH, kW, CV_32SC3), out, grey, above;
  cv::Point2d reference(-1, -1);
  long n = 0;
  for (auto _ : state) {
    cv::Mat f = frames[static_cast<std::size_t>(n++ % kFrames)].clone();
    if (align) {
      cv::cvtColor(f, grey, cv::COLOR_BGR2GRAY);
      const double level = cv::threshold(grey, above, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
      cv::subtract(grey, cv::Scalar(level + 1), above);  // saturates at 0 below the level
      const cv::Moments m = cv::moments(above);
      const cv::Point2d centre(m.m10 / m.m00, m.m01 / m.m00);
      if (reference.x < 0) {
        reference = centre;
      } else {
        const cv::Point2d d = reference - centre;
        cv::warpAffine(f, f, cv::Matx23d(1, 0, d.x, 0, 1, d.y), f.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      }
    }
    kept.push_back(f);
    cv::add(sum, f, sum, cv::noArray(), CV_32S);
    if (kept.size() > static_cast<std::size_t>(kStack)) {
      cv::subtract(sum, kept.front(), sum, cv::noArray(), CV_32S);
      kept.pop_front();
    }
    sum.convertTo(out, CV_8U, 1.0 / static_cast<double>(kept.size()));
    benchmark::DoNotOptimize(out.data);
  }
}

// A memcpy of one frame: the floor.
void BM_Copy(benchmark::State& state) {
  const cv::Mat& f = Frames(false)[0];
  std::vector<std::uint8_t> dst(f.total() * 3);
  for (auto _ : state) {
    std::memcpy(dst.data(), f.data, dst.size());
    benchmark::DoNotOptimize(dst.data());
  }
}

BENCHMARK(BM_KeepUp)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StackFrame)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"BM_StackFrame/0", "BM_OpenCvFrame/0", "BM_Copy"},
                                 {"BM_StackFrame/1", "BM_OpenCvFrame/1", "BM_Copy"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
