// The rows of a grey 8-bit FITS file of 20 MP (5472 x 3648) widened into a 24-bit picture by
// the reader's bands, shared out three ways: the kept band helpers (three, and one), the
// processing library's parallel loop (OpenCV's), and the caller alone; the rows widened 64
// bytes of samples a step and sixteen ("narrow"); and the whole reader (ReadFitsImage: the
// file opened, its header read, the picture made); each beside cfitsio reading the same
// samples into a buffer. Each variant's run is paired with a peer run just
// before it; the ratio printed is the median of the pairs' ratios (ours / peer), with the load
// average beside it. For the kept helpers, the share of bands the caller took and its wait
// after its own last band (median and worst) tell whether a helper held the job up.
//   bench_bands [folder, default /dev/shm] [pairs, default 9] [variants whose name has this]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fitsio.h>
#include <opencv2/core/utility.hpp>

#include "image/packed_dib.h"
#include "pair_timing.h"
#include "platform/heap_tuning.h"
#include "processing/pool_loop.h"
#include "random_picture.h"
#include "saving/band_helpers.h"
#include "saving/fits_file.h"
#include "saving/fits_rows.h"

namespace {

namespace image = lumavist::image;
namespace saving = lumavist::saving;
using Clock = std::chrono::steady_clock;

constexpr long kW = 5472, kH = 3648;

// A grey 8-bit FITS file: a gradient with noise. Where its samples start, or -1.
long long WriteGreyFits(const std::string& path) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(kW * kH));
  std::uint32_t seed = 12345;
  for (long y = 0; y < kH; ++y) {
    for (long x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      samples[static_cast<std::size_t>(y * kW + x)] = static_cast<std::uint8_t>((x + y) / 8 + (seed >> 29));
    }
  }
  std::remove(path.c_str());
  int status = 0;
  fitsfile* f = nullptr;
  long axes[2] = {kW, kH};
  fits_create_file(&f, path.c_str(), &status);
  fits_create_img(f, BYTE_IMG, 2, axes, &status);
  fits_write_img(f, TBYTE, 1, static_cast<LONGLONG>(samples.size()), samples.data(), &status);
  LONGLONG head = 0, data = 0, end = 0;
  fits_get_hduaddrll(f, &head, &data, &end, &status);
  fits_close_file(f, &status);
  return status == 0 ? data : -1;
}

bool PeerFits(const std::string& path) {
  int status = 0;
  fitsfile* f = nullptr;
  fits_open_diskfile(&f, path.c_str(), READONLY, &status);
  if (status != 0) return false;
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(kW * kH)));
  long first[2] = {1, 1};
  fits_read_pix(f, TBYTE, first, kW * kH, nullptr, buffer, nullptr, &status);
  fits_close_file(f, &status);
  std::free(buffer);
  return status == 0;
}

// What the caller saw of one job run on the kept helpers.
struct CallerSide {
  std::size_t bands = 0, byCaller = 0;
  double waitMs = 0;  // from the end of the caller's last band to the job's end
};

struct Variant {
  const char* name;
  // Runs the reader's bands; `side`, when given, gets the caller's share.
  std::function<bool(const saving::FitsBandReader&, CallerSide*)> run;
  bool tracksCaller;
};

bool OnHelpers(const saving::FitsBandReader& reader, unsigned helpers, CallerSide* side) {
  const auto caller = std::this_thread::get_id();
  std::atomic<std::size_t> byCaller{0};
  Clock::time_point callerLast{};
  const bool ok = saving::RunBands(reader.Bands(), helpers, [&](std::size_t b) {
    const bool read = reader.Read(b);
    if (std::this_thread::get_id() == caller) {
      byCaller.fetch_add(1, std::memory_order_relaxed);
      callerLast = Clock::now();
    }
    return read;
  });
  if (side) {
    side->bands = reader.Bands();
    side->byCaller = byCaller.load();
    side->waitMs = byCaller.load() == 0 ? 0 : std::chrono::duration<double, std::milli>(Clock::now() - callerLast).count();
  }
  return ok;
}

bool OnParallelLoop(const saving::FitsBandReader& reader) {
  std::atomic<bool> ok{true};
  lumavist::processing::ParallelLoop(cv::Range(0, static_cast<int>(reader.Bands())), [&](const cv::Range& r) {
    for (int b = r.start; b < r.end; ++b) {
      if (!reader.Read(static_cast<std::size_t>(b))) ok = false;
    }
  });
  return ok;
}

bool Alone(const saving::FitsBandReader& reader) {
  for (std::size_t b = 0; b < reader.Bands(); ++b) {
    if (!reader.Read(b)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::KeepLargeBlocksInHeap();  // as the program does at start
  const std::string folder = argc > 1 ? argv[1] : "/dev/shm";
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string path = folder + "/bench_bands.fits";
  const long long dataStart = WriteGreyFits(path);
  if (dataStart < 0) {
    std::fprintf(stderr, "the FITS file could not be written\n");
    return 1;
  }
  // The picture the reader fills, as the program makes it; kept over the runs, as the program's
  // heap keeps a freed picture for the next.
  image::BitmapInfoHeader info;
  info.biWidth = kW;
  info.biHeight = kH;
  info.biBitCount = 24;
  image::PackedDib picture = image::NewPackedDibForOverwrite(info);
  const saving::FitsSampleLayout layout{static_cast<std::uint64_t>(dataStart), kW, kH, 1, 1};
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (!picture || fd < 0) {
    std::fprintf(stderr, "no picture or no file\n");
    return 1;
  }
  const saving::FitsBandReader reader(fd, layout, picture.Pixels(), picture.Stride(), saving::RowStores::Streamed);
  const std::string only = argc > 3 ? argv[3] : "";
  // Each variant says whether the grey rows take the wide steps (where the processor has them).
  const auto steps = [](bool wide) { saving::AllowWideRowSteps(wide); };
  std::vector<Variant> variants = {
      {"kept helpers, 3", [&](const auto& r, CallerSide* s) { steps(true); return OnHelpers(r, 3, s); }, true},
      {"kept helpers, 1", [&](const auto& r, CallerSide* s) { steps(true); return OnHelpers(r, 1, s); }, true},
      {"ParallelLoop", [&](const auto& r, CallerSide*) { steps(true); return OnParallelLoop(r); }, false},
      {"caller alone", [&](const auto& r, CallerSide*) { steps(true); return Alone(r); }, false},
      {"helpers 3, narrow", [&](const auto& r, CallerSide* s) { steps(false); return OnHelpers(r, 3, s); }, true},
      {"alone, narrow", [&](const auto& r, CallerSide*) { steps(false); return Alone(r); }, false},
      {"whole reader", [&](const auto&, CallerSide*) { steps(true); return static_cast<bool>(saving::ReadFitsImage(path, nullptr)); }, false},
  };

  std::erase_if(variants, [&](const Variant& v) { return std::string(v.name).find(only) == std::string::npos; });
  // Warm: the file's pages, the helpers, the library's pool, the peer's heap.
  for (const Variant& v : variants) {
    if (!v.run(reader, nullptr) || !PeerFits(path)) {
      std::fprintf(stderr, "a read failed\n");
      return 1;
    }
  }
  std::printf("%d pairs, %zu bands, OpenCV threads %d, %u cores\n\n%-16s %8s %8s %6s %9s %9s %9s  %s\n", pairs,
              reader.Bands(), cv::getNumThreads(), std::thread::hardware_concurrency(), "rows by", "ours ms", "peer ms",
              "ratio", "by caller", "wait med", "wait max", "load");
  std::vector<std::vector<double>> ours(variants.size()), peer(variants.size()), ratios(variants.size()),
      share(variants.size()), waits(variants.size());
  for (int i = 0; i < pairs; ++i) {
    // Each round starts one variant later: none always runs first after the others.
    for (std::size_t k = 0; k < variants.size(); ++k) {
      const std::size_t v = (k + static_cast<std::size_t>(i)) % variants.size();
      peer[v].push_back(bench::Ms([&] { return PeerFits(path); }, "a peer read failed"));
      CallerSide side;
      ours[v].push_back(bench::Ms([&] { return variants[v].run(reader, &side); }, "a read failed"));
      ratios[v].push_back(ours[v].back() / peer[v].back());
      if (variants[v].tracksCaller) {
        share[v].push_back(static_cast<double>(side.byCaller) / static_cast<double>(side.bands));
        waits[v].push_back(side.waitMs);
      }
    }
  }
  const std::string load = bench::LoadAverage();
  for (std::size_t v = 0; v < variants.size(); ++v) {
    std::printf("%-16s %8.2f %8.2f %6.2f", variants[v].name, bench::Median(ours[v]), bench::Median(peer[v]),
                bench::Median(ratios[v]));
    if (variants[v].tracksCaller) {
      std::printf(" %8.0f%% %9.2f %9.2f", 100 * bench::Median(share[v]), bench::Median(waits[v]),
                  *std::max_element(waits[v].begin(), waits[v].end()));
    } else {
      std::printf(" %9s %9s %9s", "", "", "");
    }
    std::printf("  %s\n", load.c_str());
  }
  ::close(fd);
  std::remove(path.c_str());
  return 0;
}
