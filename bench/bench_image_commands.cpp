// The Image menu's pixel kernels on a 20-megapixel 24-bit image (5472 x 3648) beside the
// OpenCV call that does the same job on the same bytes: invert against cv::bitwise_not,
// the flips against cv::flip, the quarter turn against cv::rotate, grey against
// cv::cvtColor, Auto Level against a per-channel histogram and cv::LUT. One command with
// its undo entry (which shares the image, no copy) is measured as well.
// Single-threaded, like the program's user-interface thread.
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 image instead (smoke runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image/packed_dib.h"
#include "processing/image_commands.h"
#include "processing/image_kernels.h"

namespace {

using lumavist::image::PackedDib;
namespace proc = lumavist::processing;

int Width() { return std::getenv("BENCH_KERNELS_SMALL") ? 640 : 5472; }
int Height() { return std::getenv("BENCH_KERNELS_SMALL") ? 480 : 3648; }

PackedDib MakeImage() {
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = Width();
  h.biHeight = Height();
  h.biBitCount = 24;
  PackedDib image = lumavist::image::NewPackedDib(h);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(20, 230);
  for (std::size_t i = 0; i < image.size() - 40; ++i) image.Pixels()[i] = static_cast<std::uint8_t>(d(rng));
  return image;
}

// The same rows as an OpenCV matrix (the stride is a multiple of 4 already for this width).
cv::Mat View(PackedDib& image) { return cv::Mat(Height(), Width(), CV_8UC3, image.Pixels(), image.Stride()); }

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Width()) * Height() * 3);
  state.counters["MP"] = Width() * Height() / 1e6;
}

template <typename Fn>
void RunKernel(benchmark::State& state, Fn fn) {
  PackedDib image = MakeImage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn(image));
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_Invert(benchmark::State& s) { RunKernel(s, proc::DibInvert); }
void BM_Invert_OpenCV(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image);
  for (auto _ : s) cv::bitwise_not(m, m);
  SetBytes(s);
}
void BM_FlipHorizontal(benchmark::State& s) { RunKernel(s, proc::DibFlipHorizontal); }
void BM_FlipHorizontal_OpenCV(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image), out;
  for (auto _ : s) cv::flip(m, out, 1);
  SetBytes(s);
}
void BM_FlipVertical(benchmark::State& s) { RunKernel(s, proc::DibFlipVertical); }
void BM_FlipVertical_OpenCV(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image), out;
  for (auto _ : s) cv::flip(m, out, 0);
  SetBytes(s);
}
void BM_Rotate90(benchmark::State& s) {
  RunKernel(s, [](PackedDib& i) { return proc::DibRotate(i, 90, 3); });
}
void BM_Rotate90_OpenCV(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image), out;
  for (auto _ : s) cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE);
  SetBytes(s);
}
void BM_GrayScale(benchmark::State& s) {
  PackedDib source = MakeImage();
  for (auto _ : s) {
    s.PauseTiming();
    PackedDib image = PackedDib::CopyOf(source.data(), source.size());
    s.ResumeTiming();
    benchmark::DoNotOptimize(proc::DibGrayScale(image));
  }
  SetBytes(s);
}
void BM_GrayScale_OpenCV(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image), out;
  for (auto _ : s) cv::cvtColor(m, out, cv::COLOR_BGR2GRAY);
  SetBytes(s);
}
// cv::cvtColor spreads its rows over OpenCV's thread pool; the command runs on one thread.
void BM_GrayScale_OpenCV_OneThread(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image), out;
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  for (auto _ : s) cv::cvtColor(m, out, cv::COLOR_BGR2GRAY);
  cv::setNumThreads(threads);
  SetBytes(s);
}
// The same with a new result each time, as the command makes a new 8-bit block.
void BM_GrayScale_OpenCV_OneThreadNewBlock(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image);
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  for (auto _ : s) {
    cv::Mat out;
    cv::cvtColor(m, out, cv::COLOR_BGR2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
  cv::setNumThreads(threads);
  SetBytes(s);
}
void BM_AutoLevel(benchmark::State& s) {
  PackedDib source = MakeImage();
  for (auto _ : s) {
    s.PauseTiming();
    PackedDib image = PackedDib::CopyOf(source.data(), source.size());
    s.ResumeTiming();
    benchmark::DoNotOptimize(proc::DibAutoLevel(image, 0.005, 0.995));
  }
  SetBytes(s);
}
// The peer: a histogram per channel, the cut levels, a table and cv::LUT.
void BM_AutoLevel_OpenCV(benchmark::State& s) {
  PackedDib image = MakeImage();
  cv::Mat m = View(image), out;
  for (auto _ : s) {
    std::vector<cv::Mat> planes;
    cv::split(m, planes);
    cv::Mat lut(1, 256, CV_8UC3);
    for (int c = 0; c < 3; ++c) {
      cv::Mat hist;
      const int size = 256;
      const float range[] = {0, 256};
      const float* ranges = range;
      cv::calcHist(&planes[c], 1, nullptr, cv::Mat(), hist, 1, &size, &ranges);
      double total = 0, cum = 0;
      for (int v = 0; v < 256; ++v) total += hist.at<float>(v);
      int lo = 0, hi = 255;
      bool found = false;
      for (int v = 0; v < 256; ++v) {
        cum += hist.at<float>(v);
        if (!found && cum > 0.005 * total) lo = v, found = true;
        if (cum >= 0.995 * total) {
          hi = v;
          break;
        }
      }
      for (int v = 0; v < 256; ++v)
        lut.at<cv::Vec3b>(v)[c] = cv::saturate_cast<uchar>((v - lo) * 255.0 / std::max(1, hi - lo));
    }
    cv::LUT(m, lut, out);
  }
  SetBytes(s);
}

// One whole command: the kernel and the undo entry, which shares the image. The entry is
// dropped after each run, so the image is the view's own again and the kernel works in place.
void BM_InvertCommandWithUndo(benchmark::State& s) {
  PackedDib image = MakeImage();
  lumavist::undo::UndoHistories histories;
  int key = 0;
  auto owner = reinterpret_cast<lumavist::undo::UndoOwner>(&key);
  histories.CreateUndoHistory("bench", owner, {});
  histories.AddUndoEntry(owner, "open", &image, lumavist::undo::UndoEntryType::Image, 0);
  proc::CommandTarget target{histories, owner, image, {}, {}, {}};
  const proc::ImageCommand& command = *proc::FindImageCommand(proc::kCmdInvert);
  for (auto _ : s) {
    benchmark::DoNotOptimize(proc::RunKernelCommand(target, command, "invert", proc::DibInvert));
    // Keep the history at two entries.
    s.PauseTiming();
    histories.DropNewestUndoEntry(owner);
    s.ResumeTiming();
  }
  SetBytes(s);
}

BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Invert_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipHorizontal_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipVertical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipVertical_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayScale_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayScale_OpenCV_OneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayScale_OpenCV_OneThreadNewBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoLevel_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvertCommandWithUndo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
