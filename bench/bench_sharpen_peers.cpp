// Unsharp mask, Laplacian sharpen, bilateral and adaptive Wiener on a 20-megapixel 24-bit
// picture (5472 x 3648) beside the OpenCV calls doing the same job, at 1 and 4 threads of
// OpenCV's pool (which both sides use). The two run interleaved, ours then the peer's, in
// every iteration, so a change of load on the machine moves both; the counters are the
// medians of the pairs' own ratios. Each run starts from the same bytes (restored outside
// the timing) and the peers write into outputs allocated before the timing (warm).
//   unsharp:   cv::GaussianBlur (sigma 1) and cv::addWeighted (2, -1)
//   laplacian: cv::Laplacian to 16-bit and cv::subtract back to 8 bits
//   bilateral: cv::bilateralFilter (colour sigma 50, space sigma 2)
//   wiener:    OpenCV has no adaptive Wiener; its two 5 x 5 box filters (mean and mean of
//              squares, float) are the nearest calls, a lower bound of the peer's work.
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 picture instead (smoke runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pixoran/pixoran.h"

namespace {

int Width() { return std::getenv("BENCH_KERNELS_SMALL") ? 640 : 5472; }
int Height() { return std::getenv("BENCH_KERNELS_SMALL") ? 480 : 3648; }

// A packed 24-bit block: a smooth scene with noise, channels differing.
const std::vector<std::uint8_t>& Original() {
  static const std::vector<std::uint8_t> block = [] {
    const int w = Width(), h = Height();
    const std::size_t stride = (24u * w + 31) / 32 * 4;
    std::vector<std::uint8_t> b(40 + stride * h, 0);
    const std::uint32_t size = 40;
    std::memcpy(&b[0], &size, 4);
    std::memcpy(&b[4], &w, 4);
    std::memcpy(&b[8], &h, 4);
    b[12] = 1;
    b[14] = 24;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &b[40 + y * stride + 3 * static_cast<std::size_t>(x)];
        const double base[3] = {60.0 + 120.0 * x / w, 200.0 - 140.0 * y / h, (x / 64 + y / 64) % 2 ? 180.0 : 70.0};
        for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<std::uint8_t>(base[c] + noise(rng));
      }
    return b;
  }();
  return block;
}

cv::Mat View(std::vector<std::uint8_t>& block) {
  return cv::Mat(Height(), Width(), CV_8UC3, block.data() + 40, (24u * Width() + 31) / 32 * 4);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;

void Pair(benchmark::State& state, const std::function<void(void*)>& ours, const std::function<void(cv::Mat&)>& peer) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  const std::vector<std::uint8_t>& original = Original();
  std::vector<std::uint8_t> a = original, b = original;
  ours(a.data());  // warm both sides' buffers and pools
  a = original;
  cv::Mat view = View(b);
  peer(view);
  std::vector<double> oursMs, peerMs, ratios;
  for (auto _ : state) {
    std::memcpy(a.data(), original.data(), original.size());
    std::memcpy(b.data(), original.data(), original.size());
    const auto t0 = Clock::now();
    ours(a.data());
    const auto t1 = Clock::now();
    peer(view);
    const auto t2 = Clock::now();
    benchmark::ClobberMemory();
    const double o = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double p = std::chrono::duration<double, std::milli>(t2 - t1).count();
    oursMs.push_back(o);
    peerMs.push_back(p);
    ratios.push_back(o / p);
    state.SetIterationTime(o / 1000);
  }
  state.counters["ours_ms"] = Median(oursMs);
  state.counters["peer_ms"] = Median(peerMs);
  state.counters["ratio"] = Median(ratios);
  cv::setNumThreads(-1);
}

void BM_UnsharpMask(benchmark::State& s) {
  cv::Mat blur, out;
  Pair(s, [](void* d) { quex_unsharp_mask(d, 1, 5, 1); },
       [&](cv::Mat& m) {
         cv::GaussianBlur(m, blur, cv::Size(0, 0), 1.0);
         cv::addWeighted(m, 2.0, blur, -1.0, 0.0, out);
       });
}

void BM_LaplacianSharpen(benchmark::State& s) {
  cv::Mat lap, out;
  Pair(s, [](void* d) { quex_laplaciansharp(d); },
       [&](cv::Mat& m) {
         cv::Laplacian(m, lap, CV_16S, 1, 1.0, 0.0, cv::BORDER_REPLICATE);
         cv::subtract(m, lap, out, cv::noArray(), CV_8U);
       });
}

void BM_Bilateral(benchmark::State& s) {
  cv::Mat out;
  Pair(s, [](void* d) { quex_bilateral(d, 5, 20); }, [&](cv::Mat& m) { cv::bilateralFilter(m, out, -1, 50.0, 2.0); });
}

void BM_Wiener(benchmark::State& s) {
  cv::Mat f, mean, sq;
  Pair(s, [](void* d) { quex_awf(d); },
       [&](cv::Mat& m) {
         m.convertTo(f, CV_32F);
         cv::boxFilter(f, mean, CV_32F, cv::Size(5, 5), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
         cv::sqrBoxFilter(f, sq, CV_32F, cv::Size(5, 5), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
       });
}

#define PAIR(name, iterations)                                                                               \
  BENCHMARK(BM_##name)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations)

PAIR(UnsharpMask, 9);
PAIR(LaplacianSharpen, 9);
PAIR(Bilateral, 5);
PAIR(Wiener, 9);

}  // namespace

BENCHMARK_MAIN();
