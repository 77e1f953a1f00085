// Mirror, the turns and RGB to YUV on a 20-megapixel RGB24 image (5472 x 3648), one
// thread, side by side with OpenCV's peer and a memcpy of the same bytes. The library's
// forms work in place (the quarter turns through their scratch block); OpenCV's write a
// second image.
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 image instead (smoke runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "kernels/rgb_to_yuv_row.h"
#include "pipeline/rotate_mirror.h"
#include "ratio_report.h"

namespace {

// Both sides read `rgb`. `dst` takes the memcpy, the peers' results and the YUV output, and
// `scratch` is only for the library's quarter turns. The buffers are made once and shared by the
// 8-bit benchmarks, so a run leaves its bytes to the next.
struct Image {
  std::uint32_t w = 5472, h = 3648;
  cv::Mat rgb, dst, scratch;

  Image() {
    // Only the first character counts: "1" or "10" picks the small picture, anything else keeps
    // the full one.
    if (const char* s = std::getenv("BENCH_KERNELS_SMALL"); s && *s == '1') w = 640, h = 480;
    // A fixed seed gives the same starting bytes in every run.
    std::mt19937 rng(3);
    rgb.create(static_cast<int>(h), static_cast<int>(w), CV_8UC3);
    for (auto it = rgb.begin<cv::Vec3b>(); it != rgb.end<cv::Vec3b>(); ++it) {
      const std::uint32_t r = rng();
      *it = cv::Vec3b(static_cast<uchar>(r), static_cast<uchar>(r >> 8), static_cast<uchar>(r >> 16));
    }
    // A quarter turn needs w rows of h pixels, the other jobs h rows of w; w x w covers both as
    // long as w >= h. Zero filling also writes the memory once before the timing starts.
    dst = cv::Mat::zeros(static_cast<int>(w), static_cast<int>(w), CV_8UC3);  // room for either orientation
    scratch = cv::Mat::zeros(static_cast<int>(h), static_cast<int>(w), CV_8UC3);
  }
  // Bytes of picture without row padding, which holds because `create` allocates the rows back to
  // back: 5472 x 3648 x 3 = 59,885,568.
  std::size_t Bytes() const { return std::size_t{w} * h * 3; }
};

// Built on the first call, which each benchmark makes before its timed loop, so making the picture
// is not measured.
Image& Img() {
  static Image img;
  return img;
}

// Call it after the loop, when `iterations()` is final. A pass counts the picture's bytes once,
// not once for reading and again for writing.
void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Img().Bytes()));
}

void BM_Memcpy(benchmark::State& state) {
  auto& m = Img();
  for (auto _ : state) {
    std::memcpy(m.dst.data, m.rgb.data, m.Bytes());
    // Makes the compiler treat the written memory as observed, so it can't drop the copy as
    // unused.
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_MirrorH(benchmark::State& state) {
  auto& m = Img();
  for (auto _ : state) {
    // Works on the shared `rgb` itself: an odd number of passes leaves the picture mirrored for
    // the benchmarks that follow, which matters only for its content, not its size.
    vondra::MirrorIpp<std::uint8_t>(1, m.w, m.h, m.rgb.data, 3, true);
    benchmark::ClobberMemory();
  }
  Finish(state);
}
void BM_CvFlipH(benchmark::State& state) {
  auto& m = Img();
  // A header over `dst` with the exact size and type `cv::flip` produces, so OpenCV keeps this
  // memory. With any mismatch it would allocate its own block and the timing would include that.
  cv::Mat out(m.rgb.size(), CV_8UC3, m.dst.data);
  for (auto _ : state) cv::flip(m.rgb, out, 1);
  Finish(state);
}

void BM_MirrorV(benchmark::State& state) {
  auto& m = Img();
  for (auto _ : state) {
    // Mode 2 pairs with OpenCV's flip code 0, whereas mode 1 above pairs with flip code 1.
    vondra::MirrorIpp<std::uint8_t>(2, m.w, m.h, m.rgb.data, 3, true);
    benchmark::ClobberMemory();
  }
  Finish(state);
}
void BM_CvFlipV(benchmark::State& state) {
  auto& m = Img();
  cv::Mat out(m.rgb.size(), CV_8UC3, m.dst.data);
  for (auto _ : state) cv::flip(m.rgb, out, 0);
  Finish(state);
}

// Arg: 90, 180 or 270 degrees counter-clockwise (the library's Rotate90 is OpenCV's
// ROTATE_90_COUNTERCLOCKWISE).
void BM_Rotate(benchmark::State& state) {
  auto& m = Img();
  // The buffer holds either orientation; a turn of a turned image keeps the same sizes
  // because both row lengths are multiples of 4 bytes.
  cv::Mat work(static_cast<int>(m.w), static_cast<int>(m.w), CV_8UC3);
  // The turns work in place on this copy, so `rgb` stays as it was for the other benchmarks.
  std::memcpy(work.data, m.rgb.data, m.Bytes());
  for (auto _ : state) {
    switch (state.range(0)) {
      // Each pass gets the same w and h although the last one turned the buffer. The byte count
      // doesn't change, so every pass stays in bounds and does equal work; the picture itself
      // stops being meaningful.
      case 90: vondra::Rotate90<std::uint8_t>(work.data, m.scratch.data, m.w, m.h, 3); break;
      case 180: vondra::Rotate180<std::uint8_t>(work.data, m.w, m.h, 3); break;
      default: vondra::Rotate270<std::uint8_t>(work.data, m.scratch.data, m.w, m.h, 3); break;
    }
    benchmark::ClobberMemory();
  }
  Finish(state);
}
void BM_CvRotate(benchmark::State& state) {
  auto& m = Img();
  // 270 degrees counter-clockwise is a clockwise quarter turn, hence the last case.
  const int code = state.range(0) == 90    ? cv::ROTATE_90_COUNTERCLOCKWISE
                   : state.range(0) == 180 ? cv::ROTATE_180
                                           : cv::ROTATE_90_CLOCKWISE;
  const bool quarter = state.range(0) != 180;
  // Rows come first: a quarter turn gives 5472 rows of 3648 pixels, a half turn 3648 rows of 5472.
  cv::Mat out(quarter ? static_cast<int>(m.w) : static_cast<int>(m.h),
              quarter ? static_cast<int>(m.h) : static_cast<int>(m.w), CV_8UC3, m.dst.data);
  for (auto _ : state) cv::rotate(m.rgb, out, code);
  Finish(state);
}

void BM_RgbToYuv(benchmark::State& state) {
  auto& m = Img();
  for (auto _ : state) {
    // The whole picture goes through as one row of w * h pixels, possible only because no padding
    // separates its rows.
    vondra::kernels::RgbToYuvRow8(m.rgb.data, m.dst.data, std::size_t{m.w} * m.h, 0, 8);
    benchmark::ClobberMemory();
  }
  Finish(state);
}
void BM_CvRgbToYuv(benchmark::State& state) {
  auto& m = Img();
  cv::Mat out(m.rgb.size(), CV_8UC3, m.dst.data);
  for (auto _ : state) cv::cvtColor(m.rgb, out, cv::COLOR_RGB2YUV);
  Finish(state);
}

// 16-bit samples at depth 12 (a 12-bit camera's frame) against OpenCV's 16-bit form, and
// the per-pixel rule beside them.
struct Image16 {
  // Taking the size from `Img()` follows the small-picture switch, and builds the 8-bit picture
  // too if it doesn't exist yet.
  std::uint32_t w = Img().w, h = Img().h;
  cv::Mat rgb, dst;
  Image16() {
    std::mt19937 rng(5);
    rgb.create(static_cast<int>(h), static_cast<int>(w), CV_16UC3);
    for (auto it = rgb.begin<cv::Vec3w>(); it != rgb.end<cv::Vec3w>(); ++it) {
      // Each sample is masked to 12 bits, 0 to 4095. The last shift is 20 because the draw has 32
      // bits: a shift of 24 would leave only 8.
      const std::uint64_t r = rng();
      *it = cv::Vec3w(static_cast<ushort>(r & 0xFFF), static_cast<ushort>((r >> 12) & 0xFFF),
                      static_cast<ushort>((r >> 20) & 0xFFF));
    }
    dst = cv::Mat::zeros(static_cast<int>(h), static_cast<int>(w), CV_16UC3);
  }
};
Image16& Img16() {
  static Image16 img;
  return img;
}
void Finish16(benchmark::State& state) {
  // Three samples of two bytes make 6 bytes a pixel. The cast comes first to keep the product in
  // 64 bits: at 119,771,136 bytes a pass, 36 passes already exceed 32 bits.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Img16().w * Img16().h * 6);
}

void BM_RgbToYuv16(benchmark::State& state) {
  auto& m = Img16();
  const auto pixels = std::size_t{m.w} * m.h;
  const auto* rgb = m.rgb.ptr<std::uint16_t>();
  auto* dst = m.dst.ptr<std::uint16_t>();
  for (auto _ : state) {
    // Arg 0 times the row kernel, arg 1 the per-pixel reference on the same input.
    if (state.range(0) == 0) {
      vondra::kernels::RgbToYuvRow16(rgb, dst, pixels, 0, 12);
    } else {
      vondra::kernels::RgbToYuvRowReference<std::uint16_t>(rgb, dst, pixels, 0, 12);
    }
    benchmark::ClobberMemory();
  }
  Finish16(state);
}
void BM_CvRgbToYuv16(benchmark::State& state) {
  auto& m = Img16();
  // `dst` already has the result's size and type, so no pass allocates.
  for (auto _ : state) cv::cvtColor(m.rgb, m.dst, cv::COLOR_RGB2YUV);
  Finish16(state);
}
void BM_Memcpy16(benchmark::State& state) {
  auto& m = Img16();
  const std::size_t bytes = std::size_t{m.w} * m.h * 6;
  for (auto _ : state) {
    std::memcpy(m.dst.data, m.rgb.data, bytes);
    benchmark::ClobberMemory();
  }
  Finish16(state);
}

}  // namespace

BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorH)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvFlipH)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorV)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvFlipV)->UseRealTime()->Unit(benchmark::kMillisecond);
// Each Arg becomes part of the benchmark's name, as in "BM_Rotate/90"; the table in `main` refers
// to these names, so change both together.
BENCHMARK(BM_Rotate)->Arg(90)->Arg(180)->Arg(270)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRotate)->Arg(90)->Arg(180)->Arg(270)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbToYuv)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRgbToYuv)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbToYuv16)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvRgbToYuv16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy16)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  cv::setNumThreads(1);  // one thread on both sides
  // Each entry names the library's benchmark, OpenCV's and the memcpy of the same byte count,
  // which is why the 16-bit rows use BM_Memcpy16.
  return bench::RunWithRatios(argc, argv,
                              {{"BM_MirrorH", "BM_CvFlipH", "BM_Memcpy"},
                               {"BM_MirrorV", "BM_CvFlipV", "BM_Memcpy"},
                               {"BM_Rotate/90", "BM_CvRotate/90", "BM_Memcpy"},
                               {"BM_Rotate/180", "BM_CvRotate/180", "BM_Memcpy"},
                               {"BM_Rotate/270", "BM_CvRotate/270", "BM_Memcpy"},
                               {"BM_RgbToYuv", "BM_CvRgbToYuv", "BM_Memcpy"},
                               {"BM_RgbToYuv16/0", "BM_CvRgbToYuv16", "BM_Memcpy16"},
                               {"BM_RgbToYuv16/1", "BM_CvRgbToYuv16", "BM_Memcpy16"}});
}
