// The folder browser's thumbnails for a folder of 20-megapixel JPEG pictures, against a
// plain multi-threaded decode-and-resize doing the same job with the same decoders
// (libjpeg-turbo's 1/8 scaled decode, OpenCV's INTER_AREA resize into both boxes), in the
// same run:
//   bench_browse [--count=N (default 200; 1000 for the full folder)] [--threads=N] [--folder=DIR]
// The folder is made under DIR (default: the current folder) and removed at the end. Prints
// the first screenful's time, the whole folder's time for both, their rate ratio (ours over
// the plain one), and the second visit served by the disk cache.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "browse/thumb_cache.h"
#include "browse/thumb_pool.h"
#include "browse/thumb_scale.h"
#include "image/quessel_files.h"
#include "testsupport/jpeg_writer.h"

namespace fs = std::filesystem;
using namespace lumavist;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 5472, kH = 3648;  // 20 megapixels
constexpr int kLargeBox = 96, kSmallBox = 32;
constexpr std::size_t kScreenful = 42;  // 7 x 6 large cells of an 800 x 800 window

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A picture with detail everywhere (gradients and a texture), so the decoder has real work.
std::vector<std::uint8_t> EncodeJpeg(int variant) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * kW * 3;
    for (int x = 0; x < kW; ++x) {
      const int t = ((x * 7 + y * 13 + variant * 31) & 63) - 32;
      row[x * 3] = static_cast<std::uint8_t>(std::clamp(x * 255 / kW + t, 0, 255));
      row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kH - t, 0, 255));
      row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(((x ^ y) >> 4) & 255, 0, 255));
    }
  }
  return testsupport::EncodeJpeg({.width = kW, .height = kH, .quality = 90},
                                 [&rgb](int y) { return rgb.data() + static_cast<std::size_t>(y) * kW * 3; });
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// The plain job: read, 1/8 scaled decode, both boxes by INTER_AREA. False when damaged.
bool PlainThumbnails(const fs::path& file, cv::Mat& large, cv::Mat& small) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  jpeg_decompress_struct d{};
  JpegError err{};
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), bytes.size());
  jpeg_read_header(&d, TRUE);
  d.scale_num = 1;
  d.scale_denom = 8;
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  cv::Mat image(static_cast<int>(d.output_height), static_cast<int>(d.output_width), CV_8UC3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = image.ptr<unsigned char>(static_cast<int>(d.output_scanline));
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  const auto fit = [&](int box) {
    const browse::Size2 s = browse::ThumbTargetSize(image.cols, image.rows, box);
    return cv::Size(s.width, s.height);
  };
  cv::resize(image, large, fit(kLargeBox), 0, 0, cv::INTER_AREA);
  cv::resize(image, small, fit(kSmallBox), 0, 0, cv::INTER_AREA);
  return true;
}

double RunPlain(const std::vector<fs::path>& files, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> made{0};
  const auto start = Clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // The browser's workers run at idle priority: the plain job does too, so both get the
      // same share of a machine that is busy with other work.
      sched_param param{};
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
      cv::Mat large, small;
      for (std::size_t i; (i = next++) < files.size();)
        if (PlainThumbnails(files[i], large, small)) ++made;
    });
  for (std::thread& t : pool) t.join();
  const double ms = Ms(Clock::now() - start);
  if (made != files.size()) std::fprintf(stderr, "plain: %zu of %zu made\n", made.load(), files.size());
  return ms;
}

struct OurRun {
  double screenfulMs = 0;
  double allMs = 0;
  std::size_t fromCache = 0;
  std::size_t made = 0;
};

// The browser's workers over the whole folder, as the window submits it.
OurRun RunOurs(const std::vector<fs::path>& files, unsigned threads, const browse::ThumbCache& cache) {
  browse::ThumbnailPool::Make decode = [](const fs::path& p) {
    QuesselOptions options{};
    options.preview = 1;
    return browse::MakeThumbSet(image::OpenImageWithQuessel(p, options), kLargeBox, kSmallBox);
  };
  browse::ThumbnailPool pool(threads, decode, &cache, nullptr);
  std::vector<browse::ThumbJob> jobs;
  for (std::size_t i = 0; i < files.size(); ++i) jobs.push_back({i + 1, files[i]});
  OurRun run;
  std::size_t taken = 0;
  const auto start = Clock::now();
  pool.Submit(std::move(jobs), 0);
  while (taken < files.size()) {
    for (const browse::ThumbResult& r : pool.TakeResults()) {
      ++taken;
      if (r.fromCache) ++run.fromCache;
      if (!r.thumbs.large.empty() && !r.thumbs.small.empty()) ++run.made;
      if (taken == std::min(kScreenful, files.size())) run.screenfulMs = Ms(Clock::now() - start);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  run.allMs = Ms(Clock::now() - start);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 200;
  unsigned threads = browse::DefaultWorkerCount();
  fs::path base = fs::current_path();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--count=", 0) == 0) count = std::strtoul(a.c_str() + 8, nullptr, 10);
    else if (a.rfind("--threads=", 0) == 0) threads = static_cast<unsigned>(std::strtoul(a.c_str() + 10, nullptr, 10));
    else if (a.rfind("--folder=", 0) == 0) base = a.substr(9);
    else {
      std::fprintf(stderr, "usage: bench_browse [--count=N] [--threads=N] [--folder=DIR]\n");
      return 2;
    }
  }
  count = std::max<std::size_t>(count, 1);
  threads = std::max(threads, 1u);
  const fs::path folder = base / "bench-browse-folder";
  fs::remove_all(folder);
  fs::create_directories(folder / "pictures");
  fs::create_directories(folder / "cache");
  fs::permissions(folder / "cache", fs::perms::owner_all, fs::perm_options::replace);

  // Eight different pictures, written as many times as asked (decoding is the work, not the
  // variety).
  std::printf("making %zu pictures of %d x %d...\n", count, kW, kH);
  std::vector<std::vector<std::uint8_t>> pictures(std::min<std::size_t>(8, count));
  {
    std::vector<std::thread> makers;
    for (std::size_t v = 0; v < pictures.size(); ++v)
      makers.emplace_back([&, v] { pictures[v] = EncodeJpeg(static_cast<int>(v)); });
    for (std::thread& t : makers) t.join();
  }
  std::vector<fs::path> files;
  std::uintmax_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04zu.jpg", i);
    files.push_back(folder / "pictures" / name);
    const std::vector<std::uint8_t>& p = pictures[i % pictures.size()];
    std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    bytes += p.size();
  }
  // Cache files must be newer than their sources.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  browse::ThumbCache cache(folder / "cache");
  cache.cacheable = [](const fs::path&) { return true; };
  browse::ThumbCache noCache(fs::path{});
  // A warm-up pass of each reads the files into the page cache for both alike.
  RunPlain(files, threads);
  const double plainMs = RunPlain(files, threads);
  const OurRun cold = RunOurs(files, threads, cache);
  const OurRun again = RunOurs(files, threads, cache);
  const OurRun uncached = RunOurs(files, threads, noCache);

  std::printf("\n%zu pictures of 20 MP (%.1f MB of JPEG), %u threads\n", count, bytes / 1e6, threads);
  std::printf("%-44s %10s %12s\n", "", "ms", "pictures/s");
  const auto row = [&](const char* what, double ms) { std::printf("%-44s %10.1f %12.1f\n", what, ms, count * 1000.0 / ms); };
  row("plain decode-and-resize (libjpeg-turbo, cv)", plainMs);
  row("browser, first visit (writes the cache)", cold.allMs);
  row("browser, no cache", uncached.allMs);
  row("browser, second visit (from the cache)", again.allMs);
  std::printf("\nfirst screenful (%zu thumbnails): %.1f ms (goal under 1,000 ms)\n", std::min(kScreenful, count),
              cold.screenfulMs);
  std::printf("rate, first visit / plain: %.2f (goal at least 0.80)\n", plainMs / cold.allMs);
  std::printf("rate, no cache / plain:    %.2f\n", plainMs / uncached.allMs);
  std::printf("second visit faster by:    %.1fx (goal at least 10x), %zu of %zu from the cache\n",
              cold.allMs / again.allMs, again.fromCache, count);
  const bool allMade = cold.made == count && again.made == count && uncached.made == count;
  if (!allMade) std::printf("NOT ALL MADE: %zu, %zu, %zu of %zu\n", cold.made, again.made, uncached.made, count);
  fs::remove_all(folder);
  return allMade ? 0 : 1;
}
