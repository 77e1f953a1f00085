// The pipeline's Bayer demosaics on a 20-megapixel frame (5472 x 3648), side by side with
// OpenCV's: bilinear against COLOR_BayerBG2BGR, method 1 against the _VNG form, method 2
// against the edge-aware _EA form; method 3 has no OpenCV peer and runs for its own cost.
// The gradient-vote, edge-directed and homogeneity methods also run in their plain form
// (the reference of the vector form), so the gain shows in the same run. All single-threaded: the
// whole-frame methods run on the frame driver's thread (the default one runs in the
// pipeline's bands, see bench_pipeline). items/s is pixels per second; a memcpy of the
// output bytes is the floor, and a table of the ratios ends the run.
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 frame instead (smoke runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "kernels/median_refine.h"
#include "pipeline/demosaic_dispatch.h"
#include "pipeline/pipeline.h"
#include "ratio_report.h"

namespace {

struct Frames {
  int w = 5472, h = 3648;
  cv::Mat raw8, raw16;  // 8-bit and 12-bit Bayer
  cv::Mat rgb24, rgb48;
  Frames() {
    if (const char* s = std::getenv("BENCH_KERNELS_SMALL"); s && *s == '1') w = 640, h = 480;
    std::mt19937 rng(3);
    raw8.create(h, w, CV_8UC1);
    raw16.create(h, w, CV_16UC1);
    // A smooth scene with noise, so gradient-driven methods take realistic branches.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int base = ((x / 7 + y / 5) % 200) + static_cast<int>(rng() % 40);
        raw8.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(base);
        raw16.at<std::uint16_t>(y, x) = static_cast<std::uint16_t>(base * 16 + static_cast<int>(rng() % 16));
      }
    }
    rgb24 = cv::Mat::zeros(h, w, CV_8UC3);   // rows of w x 3 bytes; w is a multiple of 4
    rgb48 = cv::Mat::zeros(h, w, CV_16UC3);
  }
};

Frames& Shared() {
  static Frames frames;
  return frames;
}

template <class T>
std::unique_ptr<vondra::Pipeline<T>> MakePipeline(std::uint8_t bitDepth, bool simd = true) {
  auto p = std::make_unique<vondra::Pipeline<T>>();
  vondra::PL_SetByteOrder(p.get(), true);
  p->channels = 3;
  p->bitDepth = bitDepth;
  p->upsideDown = 1;
  p->useSimd = simd ? 1 : 0;
  return p;
}

void BM_Demosaic8(benchmark::State& state) {
  Frames& f = Shared();
  auto p = MakePipeline<std::uint8_t>(8);
  const auto method = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    // Phase 2 (B G / G R) is OpenCV's BayerBG layout.
    vondra::Demosaic<std::uint8_t>(*p, false, 2, p->channelMap, method, f.w, f.h, f.raw8.ptr<std::uint8_t>(),
                                   f.rgb24.ptr<std::uint8_t>());
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The plain per-pixel form of a method (the reference its vector form must match), to
// set the vector form's gain beside it in the same run.
void BM_DemosaicPlain8(benchmark::State& state) {
  Frames& f = Shared();
  auto p = MakePipeline<std::uint8_t>(8, false);
  const auto method = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    vondra::Demosaic<std::uint8_t>(*p, false, 2, p->channelMap, method, f.w, f.h, f.raw8.ptr<std::uint8_t>(),
                                   f.rgb24.ptr<std::uint8_t>());
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

void BM_Demosaic16(benchmark::State& state) {
  Frames& f = Shared();
  auto p = MakePipeline<std::uint16_t>(12);
  const auto method = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    vondra::Demosaic<std::uint16_t>(*p, false, 2, p->channelMap, method, f.w, f.h, f.raw16.ptr<std::uint16_t>(),
                                    f.rgb48.ptr<std::uint16_t>());
    benchmark::DoNotOptimize(f.rgb48.data);
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

void BM_CvBayer8(benchmark::State& state) {
  Frames& f = Shared();
  const int code = static_cast<int>(state.range(0));
  const int saved = cv::getNumThreads();
  cv::setNumThreads(1);
  for (auto _ : state) {
    cv::cvtColor(f.raw8, f.rgb24, code);
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  cv::setNumThreads(saved);
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

void BM_CvBayer16(benchmark::State& state) {
  Frames& f = Shared();
  const int code = static_cast<int>(state.range(0));
  const int saved = cv::getNumThreads();
  cv::setNumThreads(1);
  for (auto _ : state) {
    cv::cvtColor(f.raw16, f.rgb48, code);
    benchmark::DoNotOptimize(f.rgb48.data);
  }
  cv::setNumThreads(saved);
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The homogeneity method's last step alone: the median refinement of every interior row of
// a demosaiced frame, restored from a copy before each pass (the copy is BM_Memcpy/24).
// Arg: 0 the plain form, 1 the vector form row by row, 2 in pairs of rows side by side,
// 4 in groups of four.
void BM_AhdRefine8(benchmark::State& state) {
  Frames& f = Shared();
  auto p = MakePipeline<std::uint8_t>(8);
  vondra::Demosaic<std::uint8_t>(*p, false, 2, p->channelMap, 0, f.w, f.h, f.raw8.ptr<std::uint8_t>(),
                                 f.rgb24.ptr<std::uint8_t>());
  const cv::Mat source = f.rgb24.clone();
  const bool simd = state.range(0) != 0;
  const std::int32_t group = state.range(0) >= 2 ? static_cast<std::int32_t>(state.range(0)) : 1;
  const std::int32_t x0[4] = {2, 2, 2, 2}, x1[4] = {f.w - 2, f.w - 2, f.w - 2, f.w - 2};
  for (auto _ : state) {
    std::memcpy(f.rgb24.data, source.data, source.total() * source.elemSize());
    for (int y = 2; y < f.h - 2; y += group) {
      const std::int32_t n = std::min(group, f.h - 2 - y);
      std::uint8_t* rows[4];
      for (std::int32_t k = 0; k < n; ++k) rows[k] = f.rgb24.ptr<std::uint8_t>(y + k);
      vondra::kernels::MedianRefineRows<std::uint8_t>(f.rgb24.ptr<std::uint8_t>(y - 1), rows, n,
                                                      f.rgb24.ptr<std::uint8_t>(y + n), 3, 2, 0, 255, x0, x1, simd);
    }
    benchmark::DoNotOptimize(f.rgb24.data);
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The floor: the output bytes copied once.
void BM_Memcpy(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Mat& image = state.range(0) == 24 ? f.rgb24 : f.rgb48;
  std::vector<std::uint8_t> target(image.total() * image.elemSize());
  for (auto _ : state) {
    std::memcpy(target.data(), image.data, target.size());
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

}  // namespace

// Arg: demosaic method (0 default bilinear, 1 gradient vote, 2 edge-directed, 3 homogeneity).
BENCHMARK(BM_Demosaic8)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic16)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemosaicPlain8)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AhdRefine8)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
// Arg: OpenCV conversion code. VNG exists for 8-bit samples only.
BENCHMARK(BM_CvBayer8)
    ->Arg(cv::COLOR_BayerBG2BGR)
    ->Arg(cv::COLOR_BayerBG2BGR_VNG)
    ->Arg(cv::COLOR_BayerBG2BGR_EA)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvBayer16)->Arg(cv::COLOR_BayerBG2BGR)->Arg(cv::COLOR_BayerBG2BGR_EA)->Unit(benchmark::kMillisecond);
// Arg: output bits per pixel.
BENCHMARK(BM_Memcpy)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Method 3 has no OpenCV peer; the edge-aware form stands beside it.
  return bench::RunWithRatios(argc, argv,
                              {{"BM_Demosaic8/0", "BM_CvBayer8/46", "BM_Memcpy/24"},
                               {"BM_Demosaic8/1", "BM_CvBayer8/62", "BM_Memcpy/24"},
                               {"BM_Demosaic8/2", "BM_CvBayer8/135", "BM_Memcpy/24"},
                               {"BM_DemosaicPlain8/1", "BM_CvBayer8/62", "BM_Memcpy/24"},
                               {"BM_DemosaicPlain8/2", "BM_CvBayer8/135", "BM_Memcpy/24"},
                               {"BM_Demosaic8/3", "BM_CvBayer8/135", "BM_Memcpy/24"},
                               {"BM_DemosaicPlain8/3", "BM_CvBayer8/135", "BM_Memcpy/24"},
                               {"BM_Demosaic16/3", "BM_CvBayer16/135", "BM_Memcpy/48"},
                               {"BM_Demosaic16/0", "BM_CvBayer16/46", "BM_Memcpy/48"},
                               {"BM_Demosaic16/2", "BM_CvBayer16/135", "BM_Memcpy/48"}});
}
