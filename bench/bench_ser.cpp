// Reading one 20-megapixel 16-bit SER frame (5472 x 3648, RGGB) and converting it to a
// 24-bit image, against what it cannot avoid (a memcpy of the frame's bytes, the camera
// library's demosaic of them) and against the peer: the same frame read and converted by
// OpenCV's bilinear Bayer demosaic and convertTo. The reader's cost covers the file read
// (from the page cache), turning the rows bottom-up, the demosaic and the reduction to
// 24 bits. Its budget is twice the memcpy plus the demosaic. Single-threaded, like the
// viewer. The first touch of fresh memory is part of the cost of a new block, so the
// reads are measured both into new blocks and into the block of the frame shown before.
// The two-step reads (deep image, then Dib48To24) stay for comparison.
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 frame instead (smoke runs).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image/packed_dib.h"
#include "image/ser_file.h"
#include "ratio_report.h"
#include "vondra/vondra.h"

namespace {

using lumavist::image::PackedDib;

struct SerFixture {
  int w = 5472, h = 3648;
  std::filesystem::path folder, path;
  std::vector<std::uint8_t> raw, source;
  std::vector<std::uint8_t> rgb48, rgb24;
  SerFixture() {
    if (const char* s = std::getenv("BENCH_KERNELS_SMALL"); s && *s == '1') w = 640, h = 480;
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-ser-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    path = folder / "frame.ser";
    std::mt19937 rng(5);
    source.resize(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < source.size(); i += 2) {
      const std::uint16_t v = static_cast<std::uint16_t>(((i / 14) % 50000) + rng() % 4000);
      std::memcpy(&source[i], &v, 2);
    }
    raw.resize(source.size());
    rgb48.resize(static_cast<std::size_t>(lumavist::image::RowBytes(48, w)) * h);
    rgb24.resize(static_cast<std::size_t>(lumavist::image::RowBytes(24, w)) * h);
    std::vector<std::uint8_t> header(178, 0);
    std::memcpy(header.data(), "LUCAM-RECORDER", 14);
    const std::int32_t fields[] = {0, 10, 0, w, h, 16, 1};  // LuID, RGGB, byte order, size, depth, frames
    std::memcpy(header.data() + 14, fields, sizeof fields);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), 178);
    out.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
  }
  ~SerFixture() { std::filesystem::remove_all(folder); }
};

SerFixture& Shared() {
  static SerFixture f;
  return f;
}

constexpr std::uint32_t kRggb = 'R' | 'G' << 8 | 'G' << 16 | 'B' << 24;

void BM_MemcpyFrame(benchmark::State& state) {
  SerFixture& f = Shared();
  for (auto _ : state) {
    std::memcpy(f.raw.data(), f.source.data(), f.source.size());
    benchmark::DoNotOptimize(f.raw.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.source.size()));
}

void BM_Demosaic16To48(benchmark::State& state) {
  SerFixture& f = Shared();
  for (auto _ : state) {
    Vondra_deBayerV2(kRggb, f.w, f.h, f.source.data(), f.rgb48.data(), 16, 48);
    benchmark::DoNotOptimize(f.rgb48.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The camera library's demosaic straight to 8-bit samples (what the one-pass read uses).
void BM_Demosaic16To24(benchmark::State& state) {
  SerFixture& f = Shared();
  for (auto _ : state) {
    Vondra_deBayerV2(kRggb, f.w, f.h, f.source.data(), f.rgb24.data(), 16, 24);
    benchmark::DoNotOptimize(f.rgb24.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The reference: memcpy of the frame's bytes plus the demosaic.
void BM_MemcpyPlusDemosaic(benchmark::State& state) {
  SerFixture& f = Shared();
  for (auto _ : state) {
    std::memcpy(f.raw.data(), f.source.data(), f.source.size());
    Vondra_deBayerV2(kRggb, f.w, f.h, f.raw.data(), f.rgb48.data(), 16, 48);
    benchmark::DoNotOptimize(f.rgb48.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// Opens the shared SER file for one benchmark; a failure skips that benchmark.
bool OpenShared(benchmark::State& state, const SerFixture& f, lumavist::image::SerFile& ser) {
  if (lumavist::image::SerOpen(f.path, ser) == 0) return true;
  state.SkipWithError("cannot open the SER file");
  return false;
}

void BM_SerReadFrameTo24(benchmark::State& state) {
  SerFixture& f = Shared();
  lumavist::image::SerFile ser;
  if (!OpenShared(state, f, ser)) return;
  for (auto _ : state) {
    PackedDib frame = lumavist::image::SerReadFrame(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2);
    PackedDib shown = lumavist::image::Dib48To24(&frame);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

void BM_SerReadFrame(benchmark::State& state) {
  SerFixture& f = Shared();
  lumavist::image::SerFile ser;
  if (!OpenShared(state, f, ser)) return;
  for (auto _ : state) {
    PackedDib frame = lumavist::image::SerReadFrame(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// As a SER view steps: the previous frame's block is handed back and refilled.
void BM_SerReadFrameRecycledTo24(benchmark::State& state) {
  SerFixture& f = Shared();
  lumavist::image::SerFile ser;
  if (!OpenShared(state, f, ser)) return;
  // The view already shows a frame: its block is what the next read refills.
  PackedDib previous = lumavist::image::SerReadFrame(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2);
  PackedDib shown = lumavist::image::Dib48To24(&previous);
  for (auto _ : state) {
    PackedDib frame = lumavist::image::SerReadFrame(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2, &previous);
    shown = lumavist::image::Dib48To24(&frame, &shown);
    benchmark::DoNotOptimize(shown.data());
    previous = std::move(frame);
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

void BM_SerReadFrameRecycled(benchmark::State& state) {
  SerFixture& f = Shared();
  lumavist::image::SerFile ser;
  if (!OpenShared(state, f, ser)) return;
  // The view already shows a frame: its block is what the next read refills.
  PackedDib previous = lumavist::image::SerReadFrame(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2);
  for (auto _ : state) {
    PackedDib frame = lumavist::image::SerReadFrame(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2, &previous);
    benchmark::DoNotOptimize(frame.data());
    previous = std::move(frame);
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The one-pass read: rows bottom-up from the file, demosaiced straight to 24 bits.
void BM_SerReadFrameOnePassTo24(benchmark::State& state) {
  SerFixture& f = Shared();
  lumavist::image::SerFile ser;
  if (!OpenShared(state, f, ser)) return;
  for (auto _ : state) {
    PackedDib shown = lumavist::image::SerReadFrameTo24(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// As a SER view steps with the one-pass read: the shown frame's block is refilled.
void BM_SerReadFrameOnePassRecycledTo24(benchmark::State& state) {
  SerFixture& f = Shared();
  lumavist::image::SerFile ser;
  if (!OpenShared(state, f, ser)) return;
  PackedDib shown = lumavist::image::SerReadFrameTo24(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2);
  for (auto _ : state) {
    shown = lumavist::image::SerReadFrameTo24(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2, &shown);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The peer: the frame read from the file into a buffer kept between frames, OpenCV's
// bilinear demosaic at 16 bits (RGGB is its BayerBG layout) and convertTo 8 bits.
// Rows stay top-down; its convertTo rounds where the reader's reduction truncates.
void BM_CvReadDemosaicTo24(benchmark::State& state) {
  SerFixture& f = Shared();
  const int saved = cv::getNumThreads();
  cv::setNumThreads(1);
  std::FILE* file = std::fopen(f.path.c_str(), "rb");
  cv::Mat raw(f.h, f.w, CV_16UC1), rgb48(f.h, f.w, CV_16UC3), rgb24(f.h, f.w, CV_8UC3);
  // Its buffers are kept between frames: touched once before the timing, as the reader's
  // recycled block is.
  raw.setTo(0), rgb48.setTo(0), rgb24.setTo(0);
  for (auto _ : state) {
    std::fseek(file, 178, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(raw.data, 1, f.source.size(), file));
    cv::cvtColor(raw, rgb48, cv::COLOR_BayerBG2BGR);
    rgb48.convertTo(rgb24, CV_8U, 1.0 / 256);
    benchmark::DoNotOptimize(rgb24.data);
  }
  std::fclose(file);
  cv::setNumThreads(saved);
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The peer's conversion alone, from a frame already in memory.
void BM_CvDemosaicTo24(benchmark::State& state) {
  SerFixture& f = Shared();
  const int saved = cv::getNumThreads();
  cv::setNumThreads(1);
  const cv::Mat raw(f.h, f.w, CV_16UC1, f.source.data());
  cv::Mat rgb48(f.h, f.w, CV_16UC3), rgb24(f.h, f.w, CV_8UC3);
  rgb48.setTo(0), rgb24.setTo(0);
  for (auto _ : state) {
    cv::cvtColor(raw, rgb48, cv::COLOR_BayerBG2BGR);
    rgb48.convertTo(rgb24, CV_8U, 1.0 / 256);
    benchmark::DoNotOptimize(rgb24.data);
  }
  cv::setNumThreads(saved);
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// The one-pass read into the shown frame's block by turns (A B A B) with what it cannot
// avoid: a memcpy of the frame's bytes and the library's demosaic of them to 24 bits
// (Arg 0), or with the peer's read, bilinear demosaic and convertTo into kept buffers
// (Arg 1). Counters: medians of the times and of the pairs' ratios.
void BM_SerOnePassInterleaved(benchmark::State& state) {
  SerFixture& f = Shared();
  lumavist::image::SerFile ser;
  if (!OpenShared(state, f, ser)) return;
  const int saved = cv::getNumThreads();
  cv::setNumThreads(1);
  std::FILE* file = std::fopen(f.path.c_str(), "rb");
  cv::Mat raw(f.h, f.w, CV_16UC1), rgb48(f.h, f.w, CV_16UC3), rgb24(f.h, f.w, CV_8UC3);
  raw.setTo(0), rgb48.setTo(0), rgb24.setTo(0);
  PackedDib shown = lumavist::image::SerReadFrameTo24(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2);
  std::memcpy(f.raw.data(), f.source.data(), f.source.size());
  Vondra_deBayerV2(kRggb, f.w, f.h, f.raw.data(), f.rgb24.data(), 16, 24);
  auto ours = [&] {
    shown = lumavist::image::SerReadFrameTo24(ser, lumavist::image::kSerCurrent, &Vondra_deBayerV2, &shown);
    benchmark::DoNotOptimize(shown.data());
  };
  auto floor = [&] {
    std::memcpy(f.raw.data(), f.source.data(), f.source.size());
    Vondra_deBayerV2(kRggb, f.w, f.h, f.raw.data(), f.rgb24.data(), 16, 24);
    benchmark::DoNotOptimize(f.rgb24.data());
  };
  auto peer = [&] {
    std::fseek(file, 178, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(raw.data, 1, f.source.size(), file));
    cv::cvtColor(raw, rgb48, cv::COLOR_BayerBG2BGR);
    rgb48.convertTo(rgb24, CV_8U, 1.0 / 256);
    benchmark::DoNotOptimize(rgb24.data);
  };
  if (state.range(0) == 0) {
    bench::RunInterleaved(state, ours, floor);
  } else {
    bench::RunInterleaved(state, ours, peer);
  }
  std::fclose(file);
  cv::setNumThreads(saved);
  state.SetItemsProcessed(state.iterations() * f.w * f.h);
}

// Reading the frame's bytes from the file alone (page cache), into a warm buffer.
void BM_PreadFrame(benchmark::State& state) {
  SerFixture& f = Shared();
  std::FILE* file = std::fopen(f.path.c_str(), "rb");
  for (auto _ : state) {
    std::fseek(file, 178, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(f.raw.data(), 1, f.raw.size(), file));
  }
  std::fclose(file);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.raw.size()));
}

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic16To48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic16To24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPlusDemosaic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerReadFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerReadFrameTo24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerReadFrameRecycledTo24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerReadFrameRecycled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerReadFrameOnePassTo24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerReadFrameOnePassRecycledTo24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvReadDemosaicTo24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvDemosaicTo24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerOnePassInterleaved)->Arg(0)->Arg(1)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
