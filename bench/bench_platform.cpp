// Baselines every kernel benchmark is read against: a plain copy of the same bytes,
// and OpenCV's copy, in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/utf16.h"

namespace {
// Times two ways of copying the same 5472 x 3648 16-bit picture, 39,923,712 bytes a pass, so their
// byte rates compare directly, and separately the formatting of one log line.
constexpr int kWidth = 5472, kHeight = 3648;  // 20 megapixels

void BM_Memcpy16(benchmark::State& state) {
  // Sizing dst also zero-fills it, so its memory is already written to before the timed loop
  // starts.
  std::vector<std::uint16_t> src(std::size_t(kWidth) * kHeight, 1000), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 2);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(src.size()) * 2);
}
BENCHMARK(BM_Memcpy16)->Unit(benchmark::kMillisecond);

void BM_OpenCvCopy16(benchmark::State& state) {
  cv::Mat src(kHeight, kWidth, CV_16UC1, cv::Scalar(1000)), dst;
  for (auto _ : state) {
    // dst starts empty, so the first pass also allocates it; later passes find the same size and
    // type and reuse the buffer.
    src.copyTo(dst);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(src.total()) * 2);
}
BENCHMARK(BM_OpenCvCopy16)->Unit(benchmark::kMillisecond);

void BM_FormatLogLine(benchmark::State& state) {
  for (auto _ : state) {
    // The string is built and destroyed inside the loop, so both costs count; the prefix comes out
    // as "#:[1:02:03.004][1234]".
    auto s = platform::Format("#:[%u:%02u:%02u.%03u][%u]%s%s: arg = (%ls)\n", 1u, 2u, 3u, 4u, 1234u, "Vondra_",
                              "put_ExpoTime", u"10000");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatLogLine);
}  // namespace
