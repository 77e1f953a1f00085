// The automatic count of a 20-megapixel 24-bit picture (5472 x 3648) holding 10,000 dark
// discs on a light ground: one count run (Otsu dark: threshold, labelling, areas,
// perimeters, centres and intensities of every object) beside OpenCV's
// connectedComponentsWithStats on the same binary picture, and beside threshold plus
// labelling together. Single-threaded, like the program's user-interface thread.
// Count_vs_Components_Interleaved runs the count and OpenCV's labelling by turns (A B A B)
// and reports the median of the pairs' time ratios, which a busy machine moves least.
//
// Env BENCH_KERNELS_SMALL=1 runs a 1368 x 912 picture with 625 discs instead (smoke runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "count/segmentation_engine.h"
#include "image/packed_dib.h"
#include "ratio_report.h"

namespace {

using lumavist::image::PackedDib;
namespace count = lumavist::count;

bool Small() { return std::getenv("BENCH_KERNELS_SMALL") != nullptr; }
int Width() { return Small() ? 1368 : 5472; }
int Height() { return Small() ? 912 : 3648; }
int Columns() { return Small() ? 25 : 100; }

// A grid of discs of radius 5 to 12 (one per cell), dark 30..60 on light 190..230 noise.
PackedDib MakePicture() {
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = Width();
  h.biHeight = Height();
  h.biBitCount = 24;
  PackedDib image = lumavist::image::NewPackedDib(h);
  cv::Mat m(Height(), Width(), CV_8UC3, image.Pixels(), image.Stride());
  std::mt19937 rng(11);
  cv::randu(m, cv::Scalar::all(190), cv::Scalar::all(231));
  std::uniform_int_distribution<int> radius(5, 12), level(30, 60);
  const int cols = Columns(), rows = Columns();
  const int cw = Width() / cols, ch = Height() / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int v = level(rng);
      cv::circle(m, cv::Point(c * cw + cw / 2, r * ch + ch / 2), std::min(radius(rng), ch / 2 - 2), cv::Scalar::all(v),
                 cv::FILLED, cv::LINE_8);
    }
  return image;
}

const PackedDib& Picture() {
  static const PackedDib picture = MakePicture();
  return picture;
}

void Count(benchmark::State& state) {
  count::CountAutoClass c;
  c.param.method = count::kMethodOtsuDark;
  c.options.areaOn = 0;
  c.options.minArea = 0;
  c.options.maxArea = count::kNoLimit;
  const count::SegmMethodParam method = count::MakeSegmMethodParam(c.param);
  const count::SegmClassProps props = count::MakeSegmClassProps(c.colour, c.options, 1);
  auto engine = count::SegmentationEngine::Create(Picture(), {});
  std::size_t objects = 0;
  for (auto _ : state) {
    engine->Process(1, &method, &props);
    objects = engine->Objects().size();
    benchmark::DoNotOptimize(objects);
  }
  state.counters["objects"] = static_cast<double>(objects);
}

// The grey picture and its Otsu binary, as the count makes them.
cv::Mat Grey() {
  PackedDib& p = const_cast<PackedDib&>(Picture());
  const cv::Mat m(Height(), Width(), CV_8UC3, p.Pixels(), p.Stride());
  cv::Mat grey;
  cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

void Components_OpenCV(benchmark::State& state) {
  cv::Mat binary;
  cv::threshold(Grey(), binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  cv::Mat labels, stats, centroids;
  int n = 0;
  for (auto _ : state) {
    n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    benchmark::DoNotOptimize(n);
  }
  state.counters["objects"] = n - 1;
}

void ThresholdAndComponents_OpenCV(benchmark::State& state) {
  const cv::Mat grey = Grey();
  cv::Mat binary, labels, stats, centroids;
  int n = 0;
  for (auto _ : state) {
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    benchmark::DoNotOptimize(n);
  }
  state.counters["objects"] = n - 1;
}

void Count_vs_Components_Interleaved(benchmark::State& state) {
  count::CountAutoClass c;
  c.param.method = count::kMethodOtsuDark;
  c.options.areaOn = 0;
  const count::SegmMethodParam method = count::MakeSegmMethodParam(c.param);
  const count::SegmClassProps props = count::MakeSegmClassProps(c.colour, c.options, 1);
  auto engine = count::SegmentationEngine::Create(Picture(), {});
  cv::Mat binary, labels, stats, centroids;
  cv::threshold(Grey(), binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  // One warm run of each: first-touch page faults belong to neither.
  engine->Process(1, &method, &props);
  cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  int n = 0;
  bench::RunInterleaved(
      state, [&] { engine->Process(1, &method, &props); },
      [&] {
        n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(n);
      },
      [] {}, {"count_ms", "opencv_ms"});
  const std::size_t objects = engine->Objects().size();
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["opencv_objects"] = n - 1;
}

BENCHMARK(Count)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Components_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThresholdAndComponents_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Count_vs_Components_Interleaved)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  return bench::RunWithRatios(argc, argv,
                              {{"Count", "Components_OpenCV", ""},
                               {"Count", "ThresholdAndComponents_OpenCV", ""}});
}
