// Pixel kernels, binning and the bilinear demosaic on a 20-megapixel 12-bit Bayer frame
// (5472 x 3648), side by side with OpenCV's peer and a memcpy of the same bytes, at one
// thread and at the four threads of the pipeline (caller plus three band threads).
//
// Both sides split their work over cv::parallel_for_ on OpenCV's own pool, so thread
// overhead is the same. Arg: number of threads. items/s is pixels per second.
//
// Env BENCH_KERNELS_SMALL=1 runs a 640 x 480 frame instead (smoke runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "kernels/binning.h"
#include "kernels/debayer_raw.h"
#include "kernels/pixel_kernels.h"
#include "kernels/unpack_raw.h"

namespace {

namespace vk = vondra::kernels;

// The frame set that the benchmarks share, filled once. Kernels that change their image in place
// work on a clone of it; the exceptions are the two constant subtractions, the unpackers and the
// demosaic targets, which write straight into these buffers.
struct Frames {
  int w = 5472, h = 3648;
  cv::Mat raw16;     // 12-bit Bayer in 16-bit samples
  cv::Mat raw8;      // 8-bit Bayer
  cv::Mat dark16;    // dark frame
  cv::Mat gainF;     // flat-field gains for OpenCV (float)
  std::vector<uint32_t> gain;  // 4.12 fixed point
  // Written by the demosaic benchmarks; rgb48 is also the memcpy source and the intermediate image
  // of the two-step OpenCV export peer.
  cv::Mat rgb48, rgb24;
  cv::Mat copyDst;   // memcpy target, the largest frame
  std::vector<uint8_t> packed;  // RAW12PACK buffer sized for the unpacked result

  Frames() {
    // Looks at the first character only, and only while the frame set is being built, so a later
    // change of the variable has no effect.
    if (const char* s = std::getenv("BENCH_KERNELS_SMALL"); s && *s == '1') w = 640, h = 480;
    // A fixed seed gives the same pixels in every run, so timings of two runs belong to the same
    // data.
    std::mt19937 rng(1);
    raw16.create(h, w, CV_16UC1);
    raw8.create(h, w, CV_8UC1);
    dark16.create(h, w, CV_16UC1);
    gainF.create(h, w, CV_32FC1);
    gain.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // One 32-bit draw feeds all four planes from different bit fields. For r = 0x12345678 the
        // raw16 sample is 0x678 = 1656, the raw8 sample 0x45 = 69, the dark sample 0x23 = 35 and
        // the gain 3800 + 0x12 = 3818.
        const uint32_t r = rng();
        raw16.at<uint16_t>(y, x) = r & 0xFFF;
        raw8.at<uint8_t>(y, x) = (r >> 12) & 0xFF;
        dark16.at<uint16_t>(y, x) = (r >> 20) & 0x3F;
        // Gains run from 3800 to 4055, that is 0.928 to 0.990 in 4.12 fixed point, so a 12-bit
        // sample stays within 12 bits after the multiply. The float plane below holds the same
        // factor for OpenCV: 3818 / 4096 = 0.932.
        gain[size_t(y) * w + x] = 3800 + (r >> 24);
        gainF.at<float>(y, x) = gain[size_t(y) * w + x] / 4096.0f;
      }
    }
    // Touched once here, so no benchmark pays the first page faults.
    rgb48 = cv::Mat::zeros(h, w, CV_16UC3);
    rgb24 = cv::Mat::zeros(h, w, CV_8UC3);
    // Six bytes per pixel, enough for the widest memcpy case; the narrower cases use only the
    // front of it.
    copyDst = cv::Mat::zeros(h, w, CV_16UC3);
    // The unpackers get a single pointer and expand in place, so the buffer needs the 2 bytes per
    // pixel of the result, not the 1.5 or 1.25 of the packed input.
    packed.assign(size_t(w) * h * 2 + 64, 0x5A);
  }
  size_t pixels() const { return size_t(w) * h; }
};

// Built on the first call and kept until exit. Benchmarks call this ahead of their timing loop, so
// filling the frames is not measured.
Frames& F() {
  static Frames frames;
  return frames;
}

// Splits rows [0, h) into `threads` bands on OpenCV's pool.
template <class Fn>
void Rows(int threads, int h, Fn fn) {
  // One thread calls the kernel directly, so the single-threaded figures carry no pool overhead.
  if (threads <= 1) {
    fn(0, h);
    return;
  }
  cv::parallel_for_(cv::Range(0, threads), [&](const cv::Range& r) {
    // A stripe may hold more than one band, hence the loop over the range. A band's end is
    // computed by the same formula as the next one's start, so no row is missed or done twice:
    // 3648 rows over 4 threads split at 912, 1824 and 2736.
    for (int t = r.start; t < r.end; ++t) fn(h * t / threads, h * (t + 1) / threads);
  }, threads);
}

// Sets the thread count for OpenCV and, when the benchmark function returns, the byte
// and pixel counters.
class Setup {
 public:
  Setup(benchmark::State& state, size_t bytesPerIteration) : state_(state), bytes_(bytesPerIteration) {
    // The count is global to OpenCV and is not put back afterwards, so each benchmark here must
    // create its own Setup before its loop. It governs the OpenCV peers as well as the bands made
    // by Rows.
    cv::setNumThreads(static_cast<int>(state.range(0)));
    // The label is asked of the vk kernels, and the OpenCV peers carry it too.
    state.SetLabel(vk::ActiveSimdTarget());
  }
  // The counters are set on destruction because the iteration count is final only after the timing
  // loop. The cast to 64 bits comes before the multiplication, which for 120 MB per pass exceeds
  // 32 bits after a few dozen iterations.
  ~Setup() {
    state_.SetBytesProcessed(static_cast<int64_t>(bytes_) * state_.iterations());
    state_.SetItemsProcessed(static_cast<int64_t>(F().pixels()) * state_.iterations());
  }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

 private:
  benchmark::State& state_;
  // Each benchmark decides what it counts: the constant subtractions count an in-place sample
  // once, the negatives count it as read and as written. Compare bytes/s within a group and
  // items/s across groups.
  size_t bytes_;
};
int Threads(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// ---------------------------------------------------------------- memcpy floors
void BM_Memcpy(benchmark::State& state, int bytesPerPixel) {
  auto& f = F();
  const size_t bytes = f.pixels() * bytesPerPixel;
  Setup setup(state, bytes);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) {
      // Exact, since bytes is width x height x bytesPerPixel: 5472 x 3 = 16416 for the 24-bit
      // case. Both matrices are continuous, so they can be treated as plain byte blocks with this
      // row length.
      const size_t row = bytes / f.h;
      std::memcpy(f.copyDst.data + y0 * row, f.rgb48.data + y0 * row, (y1 - y0) * row);
    });
    // Makes the compiler treat memory as read and changed here, so it can't drop the writes of a
    // pass whose result nobody uses.
    benchmark::ClobberMemory();
  }
}
// Wall time is used because the work of pool threads would not show in the CPU time of the calling
// thread, and the four-thread rates would come out too high.
BENCHMARK_CAPTURE(BM_Memcpy, raw8_20MB, 1)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, raw16_40MB, 2)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, rgb24_60MB, 3)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, rgb48_120MB, 6)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- subtract a constant
void BM_SubtractSat16(benchmark::State& state) {
  // Works on the shared frame without a clone, so the constant has to stay 0: another value would
  // change the input of the later benchmarks that read or clone raw16.
  auto& f = F();
  Setup setup(state, f.pixels() * 2);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) {
      vk::SubtractSat16(f.w, y1 - y0, f.raw16.ptr<uint16_t>(y0), 0, true);  // value 0 keeps the frame
    });
    benchmark::ClobberMemory();
  }
}
void BM_SubtractBlack16(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 2);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) { vk::SubtractBlack16(f.raw16.ptr<uint16_t>(y0), f.w, y1 - y0, 0, true); });
    benchmark::ClobberMemory();
  }
}
void BM_CvSubtractScalar16(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 2);
  for (auto _ : state) {
    // The whole frame goes to OpenCV in one call; the thread count given by Setup is the only
    // control over how it is split.
    cv::subtract(f.raw16, cv::Scalar(0), f.raw16);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SubtractSat16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubtractBlack16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSubtractScalar16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- left shift (convertTo x16)
void BM_ShiftLeft16(benchmark::State& state) {
  auto& f = F();
  // Cloned before the loop, so the copy is not timed and the shared frame keeps its 12-bit
  // samples.
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 2);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) { vk::ShiftLeft16(img.ptr<uint16_t>(y0), f.w, y1 - y0, 4, true); });
    benchmark::ClobberMemory();
  }
}
void BM_CvConvertToScale16(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 2);
  for (auto _ : state) {
    // The factor 16 is the peer of a shift by 4 bits: a 12-bit sample of 4095 becomes 65520 either
    // way.
    img.convertTo(img, CV_16U, 16.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShiftLeft16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvConvertToScale16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- dark frame
void BM_SubtractFrameSat16(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  // Two bytes of image and two of dark frame per pixel.
  Setup setup(state, f.pixels() * 4);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) {
      // The return value tells whether the call handled the band; on false the scalar version does
      // the same rows. This relies on a false return leaving the band untouched, or the dark frame
      // would be subtracted twice.
      if (!vk::SubtractFrameSat16(f.w, y1 - y0, img.ptr<uint16_t>(y0), f.dark16.ptr<uint16_t>(y0)))
        vk::scalar::SubtractFrameSat16(f.w, y1 - y0, img.ptr<uint16_t>(y0), f.dark16.ptr<uint16_t>(y0));
    });
    benchmark::ClobberMemory();
  }
}
void BM_CvSubtractMat16(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 4);
  for (auto _ : state) {
    // Saturates at zero for unsigned samples: 10 less a dark value of 35 gives 0, not a wrapped
    // 65511.
    cv::subtract(img, f.dark16, img);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SubtractFrameSat16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSubtractMat16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- flat field
void BM_ApplyGain16(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 6);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) {
      // The gains are a flat vector without row padding, so a band starting at row 912 begins at
      // entry 912 x 5472 = 4,990,464.
      vk::ApplyGain16(f.w, y1 - y0, img.ptr<uint16_t>(y0), 12, f.gain.data() + size_t(y0) * f.w);
    });
    benchmark::ClobberMemory();
  }
}
void BM_CvMultiplyGain16(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 6);
  for (auto _ : state) {
    // The output depth must be named because the inputs differ in type (16-bit and float). A
    // sample of 2000 with gain 0.932 (3818 / 4096) gives 1864.
    cv::multiply(img, f.gainF, img, 1.0, CV_16U);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ApplyGain16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvMultiplyGain16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- 16 to 8 bits
void BM_Depth16To8(benchmark::State& state) {
  auto& f = F();
  // A separate target, so the shared 16-bit frame is only read and no clone is needed.
  cv::Mat out(f.h, f.w, CV_8UC1);
  Setup setup(state, f.pixels() * 3);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) {
      vk::Depth16To8(f.raw16.ptr<uint16_t>(y0), out.ptr<uint8_t>(y0), f.w, y1 - y0, 1, 12, true);
    });
    benchmark::ClobberMemory();
  }
}
void BM_CvConvertTo8(benchmark::State& state) {
  auto& f = F();
  cv::Mat out(f.h, f.w, CV_8UC1);
  Setup setup(state, f.pixels() * 3);
  for (auto _ : state) {
    // The conversion rounds and then saturates: 4095 / 16 = 255.94 rounds to 256 and is clamped to
    // 255.
    f.raw16.convertTo(out, CV_8U, 1.0 / 16);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Depth16To8)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvConvertTo8)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- negative (a table peer)
void BM_Negative8(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw8.clone();
  Setup setup(state, f.pixels() * 2);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) { vk::Negative8(img.ptr<uint8_t>(y0), f.w, y1 - y0, 1, true); });
    benchmark::ClobberMemory();
  }
}
void BM_CvLut8(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw8.clone();
  cv::Mat table(1, 256, CV_8U);
  // Entry i holds 255 - i, so 200 maps to 55; a lookup is then the same negative as the kernel's.
  // The table is filled outside the timing.
  for (int i = 0; i < 256; ++i) table.at<uint8_t>(i) = static_cast<uint8_t>(255 - i);
  Setup setup(state, f.pixels() * 2);
  for (auto _ : state) {
    cv::LUT(img, table, img);
    benchmark::ClobberMemory();
  }
}
void BM_Negative16(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 4);
  const int threads = Threads(state);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) { vk::Negative16(img.ptr<uint16_t>(y0), f.w, y1 - y0, 1, 12, true); });
    benchmark::ClobberMemory();
  }
}
void BM_CvSubtractFromScalar16(benchmark::State& state) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 4);
  for (auto _ : state) {
    // 4095 is the 12-bit maximum, so 1656 becomes 2439 and the next pass turns it back into 1656.
    // However many passes run, the samples stay within 12 bits.
    cv::subtract(cv::Scalar(4095), img, img);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Negative8)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvLut8)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Negative16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSubtractFromScalar16)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- unpack (memcpy peer only)
void BM_UnpackRaw12Pack(benchmark::State& state) {
  auto& f = F();
  // Counts the 2 bytes written and the 1.5 bytes read per pixel. Multiplying before dividing keeps
  // the fraction.
  Setup setup(state, f.pixels() * 2 + f.pixels() * 3 / 2);
  for (auto _ : state) {
    vk::UnpackRaw12Pack(f.packed.data(), 0, f.w, f.h, true);
    benchmark::ClobberMemory();
  }
}
void BM_UnpackRaw10Pack(benchmark::State& state) {
  auto& f = F();
  // As above with 10-bit packing: four pixels take five bytes, 1.25 per pixel.
  Setup setup(state, f.pixels() * 2 + f.pixels() * 5 / 4);
  for (auto _ : state) {
    vk::UnpackRaw10Pack(f.packed.data(), 0, f.w, f.h, true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UnpackRaw12Pack)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackRaw10Pack)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- binning
// In place on the camera's pipeline thread: one thread. OpenCV at both counts.
void BM_BinAverage16(benchmark::State& state, int factor, bool sameColour) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 2);
  for (auto _ : state) {
    // Bins in place, but each pass is given the full frame size again, so the amount of work does
    // not shrink from one pass to the next.
    vk::BinRaw16(img.ptr<uint16_t>(), f.w, f.h, factor, vk::BinMethod::Average, 12, sameColour);
    benchmark::ClobberMemory();
  }
}
void BM_BinSumClamp16(benchmark::State& state, int factor) {
  auto& f = F();
  cv::Mat img = f.raw16.clone();
  Setup setup(state, f.pixels() * 2);
  for (auto _ : state) {
    vk::BinRaw16(img.ptr<uint16_t>(), f.w, f.h, factor, vk::BinMethod::SumClamp, 12, true);
    benchmark::ClobberMemory();
  }
}
void BM_CvResizeArea16(benchmark::State& state, int factor) {
  auto& f = F();
  cv::Mat out;
  Setup setup(state, f.pixels() * 2);
  for (auto _ : state) {
    // INTER_AREA averages neighbouring pixels whatever their Bayer colour, which makes it the peer
    // of the adjacent cases rather than the same-colour ones. At 5472 x 3648 all three factors
    // divide evenly; in the small run 640 / 3 is cut to 213, so the horizontal scale is not a
    // whole number there.
    cv::resize(f.raw16, out, cv::Size(f.w / factor, f.h / factor), 0, 0, cv::INTER_AREA);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_BinAverage16, same_colour_2, 2, true)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinAverage16, adjacent_2, 2, false)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinSumClamp16, same_colour_2, 2)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CvResizeArea16, by_2, 2)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinAverage16, same_colour_3, 3, true)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinAverage16, adjacent_3, 3, false)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CvResizeArea16, by_3, 3)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinAverage16, same_colour_4, 4, true)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CvResizeArea16, by_4, 4)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- bilinear demosaic
void BM_DeBayer16To48(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 8);
  const int threads = Threads(state);
  // A band's first row is placed by the matrix's own row step, while rows inside the band advance
  // by this pitch. Both must agree (16416 samples at width 5472), or bands would overlap their
  // neighbours and the last one could run past the matrix.
  const size_t pitch = vk::PaddedRowSamples16(f.w, 3);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) {
      // The source pointer is the top of the frame, not row y0, because bilinear interpolation at
      // a band's edge needs rows that belong to the neighbouring band. Only the target pointer
      // moves with the band.
      vk::DemosaicBilinearRows16(1, f.w, f.h, f.raw16.ptr<uint16_t>(), f.rgb48.ptr<uint16_t>(y0), pitch, 3, 12, y0,
                                 y1, true);
    });
    benchmark::ClobberMemory();
  }
}
void BM_CvBayer16To48(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 8);
  for (auto _ : state) {
    // OpenCV names the pattern from the second row and column, so its BayerBG is the layout whose
    // first two rows read RG and GB, the RGGB passed to DeBayerRaw below.
    cv::cvtColor(f.raw16, f.rgb48, cv::COLOR_BayerBG2BGR);
    benchmark::ClobberMemory();
  }
}
void BM_DeBayer8To24(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 4);
  const int threads = Threads(state);
  const size_t pitch = vk::PaddedRowBytes8(f.w, 3);
  for (auto _ : state) {
    Rows(threads, f.h, [&](int y0, int y1) {
      vk::DemosaicBilinearRows8(1, f.w, f.h, f.raw8.ptr<uint8_t>(), f.rgb24.ptr<uint8_t>(y0), pitch, 3, y0, y1, true);
    });
    benchmark::ClobberMemory();
  }
}
void BM_CvBayer8To24(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 4);
  for (auto _ : state) {
    cv::cvtColor(f.raw8, f.rgb24, cv::COLOR_BayerBG2BGR);
    benchmark::ClobberMemory();
  }
}
// The export as a host calls it: 12-bit in, 24-bit out (16-bit demosaic + Depth16To8).
void BM_DeBayerRawExport12To24(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 5);
  for (auto _ : state) {
    // Takes bare data pointers and no row step, so it depends on both matrices being continuous.
    // It is one call for the whole frame, not split by Rows, hence the single thread count at
    // registration.
    vk::DeBayerRaw(vondra::FourCC('R', 'G', 'G', 'B'), f.w, f.h, f.raw16.data, f.rgb24.data, 12, 24);
    benchmark::ClobberMemory();
  }
}
void BM_CvBayer16To24(benchmark::State& state) {
  auto& f = F();
  Setup setup(state, f.pixels() * 5);
  for (auto _ : state) {
    // OpenCV takes two steps here, through the 48-bit image. The byte count covers only the 2
    // bytes in and 3 bytes out, as for the export, so the two rates can be compared.
    cv::cvtColor(f.raw16, f.rgb48, cv::COLOR_BayerBG2BGR);
    f.rgb48.convertTo(f.rgb24, CV_8U, 1.0 / 16);
    benchmark::ClobberMemory();
  }
}
// The extra counts of 2 and 8 threads show how the demosaic scales below and beyond the pipeline's
// four.
BENCHMARK(BM_DeBayer16To48)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvBayer16To48)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeBayer8To24)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvBayer8To24)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeBayerRawExport12To24)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvBayer16To24)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
