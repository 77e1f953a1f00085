// The colour composite's mix of three 8-bit grey channels (red, green and a white
// background) into a 20-megapixel 24-bit image, beside OpenCV doing the same work: each
// grey plane scaled by its colour's components over 255 and added with saturation
// (cv::cvtColor to three planes, cv::multiply by the colour, cv::add). Also one channel
// with non-neutral levels (a copy through the look-up table first) beside cv::LUT plus the
// same mix, and a memcpy of the output as the floor.
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 image instead (smoke runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "compose/colour_composite.h"
#include "ratio_report.h"

namespace {

using lumavist::compose::ColourComposite;
using lumavist::image::PackedDib;

int Width() { return std::getenv("BENCH_KERNELS_SMALL") ? 640 : 5472; }
int Height() { return std::getenv("BENCH_KERNELS_SMALL") ? 480 : 3648; }
constexpr std::uint32_t kColours[3] = {0x0000FF, 0x00FF00, 0xFFFFFF};

struct Sources {
  std::vector<PackedDib> images;
  std::vector<cv::Mat> planes;  // the same bytes, top-down does not matter for the timing
};

const Sources& Grey() {
  static const Sources s = [] {
    Sources out;
    std::mt19937 rng(11);
    for (int c = 0; c < 3; ++c) {
      lumavist::image::BitmapInfoHeader h;
      h.biWidth = Width();
      h.biHeight = Height();
      h.biBitCount = 8;
      PackedDib dib = lumavist::image::NewPackedDib(h);
      for (std::size_t i = 0; i < dib.Stride() * static_cast<std::size_t>(Height()); ++i)
        dib.Pixels()[i] = static_cast<std::uint8_t>(rng() & 0x7F);
      out.planes.emplace_back(Height(), Width(), CV_8UC1, dib.Pixels(), dib.Stride());
      out.images.push_back(std::move(dib));
    }
    return out;
  }();
  return s;
}

ColourComposite MakeComposite(bool levels) {
  ColourComposite c;
  for (int i = 0; i < 3; ++i) {
    c.AddSource("c", &Grey().images[static_cast<std::size_t>(i)], 0);
    c.channels.back().listed = true;
    c.channels.back().colour = kColours[i];
  }
  if (levels) c.channels[0].levels = {60, 70, 40};
  c.AllocateOutput();
  return c;
}

void BM_Mix(benchmark::State& state) {
  ColourComposite c = MakeComposite(false);
  for (auto _ : state) {
    c.Recompute();
    benchmark::DoNotOptimize(c.output.Pixels());
  }
}

cv::Mat MixOpenCv(const std::vector<cv::Mat>& planes, cv::Mat& out, cv::Mat& bgr, cv::Mat& scaled) {
  out.setTo(cv::Scalar::all(0));
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t c = kColours[i];
    cv::cvtColor(planes[static_cast<std::size_t>(i)], bgr, cv::COLOR_GRAY2BGR);
    cv::multiply(bgr, cv::Scalar(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0), scaled);
    cv::add(out, scaled, out);
  }
  return out;
}

void BM_Mix_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::Mat out(Height(), Width(), CV_8UC3), bgr, scaled;
  for (auto _ : state) {
    MixOpenCv(Grey().planes, out, bgr, scaled);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_MixWithLevels(benchmark::State& state) {
  ColourComposite c = MakeComposite(true);
  for (auto _ : state) {
    c.Recompute();
    benchmark::DoNotOptimize(c.output.Pixels());
  }
}

void BM_MixWithLevels_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const std::vector<std::uint16_t> table = lumavist::compose::LevelsTable({60, 70, 40}, 8);
  cv::Mat lut(1, 256, CV_8UC1);
  for (int i = 0; i < 256; ++i) lut.at<std::uint8_t>(i) = static_cast<std::uint8_t>(table[static_cast<std::size_t>(i)]);
  cv::Mat out(Height(), Width(), CV_8UC3), bgr, scaled, adjusted;
  std::vector<cv::Mat> planes = Grey().planes;
  for (auto _ : state) {
    cv::LUT(Grey().planes[0], lut, adjusted);
    planes[0] = adjusted;
    MixOpenCv(planes, out, bgr, scaled);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_CopyOutput(benchmark::State& state) {
  std::vector<std::uint8_t> from(static_cast<std::size_t>(Width()) * Height() * 3, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
}

BENCHMARK(BM_Mix)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Mix_OpenCV)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MixWithLevels)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MixWithLevels_OpenCV)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CopyOutput)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_Mix", "BM_Mix_OpenCV", "BM_CopyOutput"},
                               {"BM_MixWithLevels", "BM_MixWithLevels_OpenCV", "BM_CopyOutput"}});
}
