// The enhancement commands on a 20-megapixel 24-bit image (5472 x 3648), each beside the
// OpenCV call it wraps on the same bytes, at the dialogs' start values: Adaptive Wiener
// against its two box filters, Laplacian Sharpen against cv::filter2D with the same
// 3 x 3 kernel, Deinterlace against one cv::addWeighted over every other row, Decolorization
// against cv::decolor, Non Local Means against cv::fastNlMeansDenoisingColored, Bilateral
// against cv::bilateralFilter on the 8-bit picture, Histogram Equalization against CLAHE on
// the L plane, UnSharp Mask against cv::GaussianBlur and cv::addWeighted, Local Color
// Correction against its Gaussian blur, Edge Preserving Smooth and Detail Enhance against
// cv::edgePreservingFilter and cv::detailEnhance; BM3D (own code: OpenCV in Debian has
// none) against cv::fastNlMeansDenoising, the nearest denoiser OpenCV offers, on the grey
// picture; AMSR against the three Gaussian surrounds and logarithms of its retinex. Each
// iteration starts from the same
// bytes (restored outside the timing). Single-threaded OpenCV, like the program's
// user-interface thread; the slow filters run one iteration.
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 image instead (smoke runs); BENCH_THREADS=n gives
// OpenCV, and the library's own parallel kernels that follow it, n threads instead of one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "image/packed_dib.h"
#include "pixoran/pixoran.h"
#include "ratio_report.h"

namespace {

using lumavist::image::PackedDib;

int Width() { return std::getenv("BENCH_KERNELS_SMALL") ? 640 : 5472; }
int Height() { return std::getenv("BENCH_KERNELS_SMALL") ? 480 : 3648; }
int Threads() {
  const char* n = std::getenv("BENCH_THREADS");
  return n ? std::max(1, std::atoi(n)) : 1;
}

// A smooth scene with noise, so the filters have edges and flat areas to work on.
const PackedDib& Original() {
  static const PackedDib image = [] {
    lumavist::image::BitmapInfoHeader h;
    h.biWidth = Width();
    h.biHeight = Height();
    h.biBitCount = 24;
    PackedDib dib = lumavist::image::NewPackedDib(h);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 8);
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) {
        std::uint8_t* p = dib.Pixels() + static_cast<std::size_t>(y) * dib.Stride() + 3 * static_cast<std::size_t>(x);
        const double base[3] = {60.0 + 120.0 * x / Width(), 200.0 - 140.0 * y / Height(), (x / 64 + y / 64) % 2 ? 180.0 : 70.0};
        for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<std::uint8_t>(base[c] + noise(rng));
      }
    return dib;
  }();
  return image;
}

// The grey picture of BM3D: the colour scene's green channel in an 8-bit grey-palette block.
const PackedDib& GreyOriginal() {
  static const PackedDib image = [] {
    lumavist::image::BitmapInfoHeader h;
    h.biWidth = Width();
    h.biHeight = Height();
    h.biBitCount = 8;
    PackedDib dib = lumavist::image::NewPackedDib(h);
    const PackedDib& colour = Original();
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x)
        dib.Pixels()[static_cast<std::size_t>(y) * dib.Stride() + static_cast<std::size_t>(x)] =
            colour.Pixels()[static_cast<std::size_t>(y) * colour.Stride() + 3 * static_cast<std::size_t>(x) + 1];
    return dib;
  }();
  return image;
}

cv::Mat View(PackedDib& image) { return cv::Mat(Height(), Width(), CV_8UC3, image.Pixels(), image.Stride()); }

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Width()) * Height() * 3);
  state.counters["MP"] = Width() * Height() / 1e6;
}

// `op` works on a fresh copy of the original each iteration.
template <typename Op>
void Run(benchmark::State& state, Op op, bool grey = false) {
  cv::setNumThreads(Threads());
  const PackedDib& original = grey ? GreyOriginal() : Original();
  PackedDib image = PackedDib::CopyOf(original.data(), original.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(image.data(), original.data(), original.size());
    state.ResumeTiming();
    op(image);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_Wiener(benchmark::State& s) { Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_awf(i.data())); }); }
void BM_Wiener_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat f, mean, sq;
    View(i).convertTo(f, CV_32F);
    cv::boxFilter(f, mean, CV_32F, cv::Size(5, 5), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    cv::boxFilter(f.mul(f), sq, CV_32F, cv::Size(5, 5), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    benchmark::DoNotOptimize(sq.data);
  });
}

void BM_LaplacianSharpen(benchmark::State& s) {
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_laplaciansharp(i.data())); });
}
void BM_LaplacianSharpen_OpenCV(benchmark::State& s) {
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
  Run(s, [&kernel](PackedDib& i) {
    cv::Mat out;
    cv::filter2D(View(i), out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_Deinterlace(benchmark::State& s) { Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_deinterlace(i.data())); }); }
void BM_Deinterlace_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    // Every odd row as the mean of its neighbours, through strided views.
    const cv::Mat m = View(i);
    const int pairs = (Height() - 1) / 2;
    const cv::Mat above(pairs, Width(), CV_8UC3, m.data, 2 * m.step);
    const cv::Mat below(pairs, Width(), CV_8UC3, m.data + 2 * m.step, 2 * m.step);
    cv::Mat odd(pairs, Width(), CV_8UC3, m.data + m.step, 2 * m.step);
    cv::addWeighted(above, 0.5, below, 0.5, 0.0, odd);
  });
}

void BM_Decolorization(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    std::int32_t result = 0;
    void* block = quex_decolor(i.data(), &result);
    benchmark::DoNotOptimize(block);
    std::free(block);
  });
}
void BM_Decolorization_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat grey, boost;
    cv::decolor(View(i), grey, boost);
    benchmark::DoNotOptimize(grey.data);
  });
}

void BM_NonLocalMeans(benchmark::State& s) {
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_nlm(i.data(), 5.0f, 5.0f, 7, 21)); });
}
void BM_NonLocalMeans_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat out;
    cv::fastNlMeansDenoisingColored(View(i), out, 5.0f, 5.0f, 7, 21);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_Bilateral(benchmark::State& s) { Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_bilateral(i.data(), 5, 20)); }); }
void BM_Bilateral_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat out;
    cv::bilateralFilter(View(i), out, -1, 50.0, 2.0);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_HistogramEqualization(benchmark::State& s) {
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_clahe(i.data(), 10)); });
}
void BM_HistogramEqualization_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat lab, out;
    cv::cvtColor(View(i), lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    cv::createCLAHE(1.0, cv::Size(8, 8))->apply(planes[0], planes[0]);
    cv::merge(planes, lab);
    cv::cvtColor(lab, out, cv::COLOR_Lab2BGR);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_UnsharpMask(benchmark::State& s) {
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_unsharp_mask(i.data(), 1, 5, 1)); });
}
void BM_UnsharpMask_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat blur, out;
    cv::GaussianBlur(View(i), blur, cv::Size(0, 0), 1.0);
    cv::addWeighted(View(i), 2.0, blur, -1.0, 0.0, out);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_LocalColorCorrection(benchmark::State& s) {
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_llc(i.data(), 51)); });
}
void BM_LocalColorCorrection_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat grey, f, mask;
    cv::cvtColor(View(i), grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(f, CV_32F, 1.0 / 255);
    cv::GaussianBlur(1.0 - f, mask, cv::Size(0, 0), 51);
    benchmark::DoNotOptimize(mask.data);
  });
}

void BM_EdgePreservingSmooth(benchmark::State& s) {
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_edgepreservingsmooth(i.data(), 1, 60, 40)); });
}
void BM_EdgePreservingSmooth_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat out;
    cv::edgePreservingFilter(View(i), out, cv::RECURS_FILTER, 60.0f, 0.4f);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_DetailEnhance(benchmark::State& s) {
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_detailenhance(i.data(), 60, 40)); });
}
void BM_DetailEnhance_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat out;
    cv::detailEnhance(View(i), out, 60.0f, 0.4f);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_Bm3d(benchmark::State& s) {
  // Strength 2, block 8 and search 16: the dialog's template and search defaults.
  Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_bm3d(i.data(), 2.0f, 8, 16)); }, true);
}
void BM_Bm3d_OpenCV(benchmark::State& s) {
  Run(
      s,
      [](PackedDib& i) {
        cv::Mat out;
        cv::fastNlMeansDenoising(cv::Mat(Height(), Width(), CV_8UC1, i.Pixels(), i.Stride()), out, 10.0f, 7, 21);
        benchmark::DoNotOptimize(out.data);
      },
      true);
}

void BM_Amsr(benchmark::State& s) { Run(s, [](PackedDib& i) { benchmark::DoNotOptimize(quex_amsr(i.data())); }); }
void BM_Amsr_OpenCV(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat grey, f, logs;
    cv::cvtColor(View(i), grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(f, CV_32F);
    const double side = std::max(Width(), Height());
    for (double share : {0.02, 0.08, 0.25}) {
      cv::Mat surround;
      cv::GaussianBlur(f, surround, cv::Size(0, 0), share * side);
      cv::log(surround + 1.0, logs);
    }
    benchmark::DoNotOptimize(logs.data);
  });
}

// The same bytes copied: the floor any in-place filter pays for touching the image.
void BM_CopyImage(benchmark::State& s) {
  Run(s, [](PackedDib& i) {
    cv::Mat out = View(i).clone();
    benchmark::DoNotOptimize(out.data);
  });
}

#define PAIR(name, iterations)                                                              \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->Iterations(iterations);             \
  BENCHMARK(BM_##name##_OpenCV)->Unit(benchmark::kMillisecond)->Iterations(iterations)

PAIR(Wiener, 5);
PAIR(LaplacianSharpen, 5);
PAIR(Deinterlace, 10);
PAIR(Decolorization, 1);
PAIR(NonLocalMeans, 1);
PAIR(Bilateral, 2);
PAIR(HistogramEqualization, 5);
PAIR(UnsharpMask, 5);
PAIR(LocalColorCorrection, 2);
PAIR(EdgePreservingSmooth, 1);
PAIR(DetailEnhance, 1);
PAIR(Bm3d, 1);
PAIR(Amsr, 1);
BENCHMARK(BM_CopyImage)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::RatioRow> rows;
  for (const char* name : {"Wiener", "LaplacianSharpen", "Deinterlace", "Decolorization", "NonLocalMeans", "Bilateral",
                           "HistogramEqualization", "UnsharpMask", "LocalColorCorrection", "EdgePreservingSmooth",
                           "DetailEnhance", "Bm3d"})
    rows.push_back({std::string("BM_") + name, std::string("BM_") + name + "_OpenCV", "BM_CopyImage"});
  return bench::RunWithRatios(argc, argv, rows);
}
