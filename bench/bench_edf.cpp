// Focus stacking of 20 frames of 20 megapixels: the engine (method 0, no registration, the
// frames read one at a time from the callers' images) against a plain OpenCV Laplacian-
// pyramid fusion of the same frames written here (per level the coefficient of the frame
// with the larger squared grey band-pass; the low-pass averaged), both with OpenCV at the
// same thread count. Runs alternate ours, peer, ours, peer; the table gives each pair's
// times, the median of the pairwise ratios and the peak memory each run added.
// The fourth argument picks the engine's job: "select" (method 0, the default), "scale" (method 0
// with shift and magnification registered first) or "matched" (the matched focus measure, every
// frame matched to the first); the peer stays the plain pyramid fusion, so the ratio shows
// what registration or the other method costs on top of it.
//   taskset -c 2-5 bench_edf [pairs, default 3] [threads, default 4] [frames, default 20] [job]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "compose/edf_engine.h"
#include "compose/edf_fusion.h"

namespace {

constexpr int kW = 5472, kH = 3648;

// Peak resident memory since the last reset, in MB.
double PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double CurrentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// The series: one textured scene, frame k sharp in the k-th vertical band and blurred by
// its distance elsewhere (a few blur levels are made once and cut into bands).
std::vector<std::vector<std::uint8_t>> MakeFrames(int count) {
  cv::Mat noise(kH, kW, CV_8UC3), sharp;
  cv::RNG(89).fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(noise, sharp, cv::Size(0, 0), 1.0);
  std::vector<cv::Mat> blurred{sharp};
  for (double sigma : {1.5, 3.0, 4.5}) {
    cv::Mat b;
    cv::GaussianBlur(sharp, b, cv::Size(0, 0), sigma);
    blurred.push_back(b);
  }
  const int band = kW / count;
  std::vector<std::vector<std::uint8_t>> frames;
  for (int k = 0; k < count; ++k) {
    cv::Mat frame(kH, kW, CV_8UC3);
    for (int d = 0; d < count; ++d) {
      const cv::Rect r(band * d, 0, d == count - 1 ? kW - band * d : band, kH);
      blurred[static_cast<std::size_t>(std::min(std::abs(k - d), 3))](r).copyTo(frame(r));
    }
    std::vector<std::uint8_t> dib(lumavist::compose::edf::RowBytes(kW) * kH);
    lumavist::compose::edf::ToDib24(frame, dib.data());
    frames.push_back(std::move(dib));
  }
  return frames;
}

double Ours(const std::vector<std::vector<std::uint8_t>>& frames, std::vector<std::uint8_t>& out, std::int32_t mode) {
  using namespace lumavist::compose;
  EdfEngine engine;
  engine.Start();
  EdfImagesJob job;
  for (const auto& f : frames) job.pixels.push_back(f.data());
  job.width = kW;
  job.height = kH;
  job.mode = mode;
  job.params = edf::MethodOf(mode) == edf::Method::Matched ? edf::Params{0, 0, 0, 0, 0, 0} : edf::kPyramidDefaults;
  job.output = out.data();
  std::mutex mutex;
  std::condition_variable ended;
  int final = 1;
  job.callback = [&](void* first, std::uint32_t, std::uint32_t, std::uint64_t, std::int32_t code) -> void* {
    if (code < 0 || (code == 0 && first)) {
      std::lock_guard lock(mutex);
      final = code;
      ended.notify_all();
    }
    return nullptr;
  };
  const auto t0 = std::chrono::steady_clock::now();
  engine.PostImages(std::move(job));
  {
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return final != 1; });
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (final != 0) std::fprintf(stderr, "the engine ended with %d\n", final);
  return std::chrono::duration<double>(t1 - t0).count();
}

// The peer: a straightforward OpenCV Laplacian-pyramid fusion, frames read one at a time.
double Peer(const std::vector<std::vector<std::uint8_t>>& frames, std::vector<std::uint8_t>& out) {
  const auto t0 = std::chrono::steady_clock::now();
  int levels = 0;
  for (int w = kW, h = kH; std::min(w, h) > 8; w = (w + 1) / 2, h = (h + 1) / 2) ++levels;
  std::vector<cv::Mat> fused(static_cast<std::size_t>(levels)), best(static_cast<std::size_t>(levels));
  cv::Mat lowSum;
  for (const auto& dib : frames) {
    cv::Mat bgr = lumavist::compose::edf::FromDib24(dib.data(), kW, kH), colour, grey;
    bgr.convertTo(colour, CV_32FC3);
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::Mat c = colour, g = grey;
    for (int k = 0; k < levels; ++k) {
      cv::Mat cDown, gDown, cUp, gUp;
      cv::pyrDown(c, cDown);
      cv::pyrDown(g, gDown);
      cv::pyrUp(cDown, cUp, c.size());
      cv::pyrUp(gDown, gUp, g.size());
      const cv::Mat band = c - cUp;
      cv::Mat gBand = g - gUp;
      const cv::Mat energy = gBand.mul(gBand);
      const auto i = static_cast<std::size_t>(k);
      if (fused[i].empty()) {
        fused[i] = band.clone();
        best[i] = energy.clone();
      } else {
        const cv::Mat larger = energy > best[i];
        band.copyTo(fused[i], larger);
        energy.copyTo(best[i], larger);
      }
      c = cDown;
      g = gDown;
    }
    if (lowSum.empty()) lowSum = cv::Mat::zeros(c.size(), CV_32FC3);
    lowSum += c;
  }
  cv::Mat image = lowSum / static_cast<double>(frames.size());
  for (int k = levels; k-- > 0;) {
    cv::Mat up;
    cv::pyrUp(image, up, fused[static_cast<std::size_t>(k)].size());
    image = up + fused[static_cast<std::size_t>(k)];
  }
  cv::Mat result;
  image.convertTo(result, CV_8UC3);
  lumavist::compose::edf::ToDib24(result, out.data());
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
  const int count = argc > 3 ? std::clamp(std::atoi(argv[3]), 2, 512) : 20;
  using lumavist::compose::edf::Method;
  using lumavist::compose::edf::Registration;
  const std::string job = argc > 4 ? argv[4] : "select";
  const std::int32_t mode =
      job == "scale"     ? lumavist::compose::edf::ModeWord(Method::Select, Registration::ShiftScale)
      : job == "matched" ? lumavist::compose::edf::ModeWord(Method::Matched, Registration::None)
                         : lumavist::compose::edf::ModeWord(Method::Select, Registration::None);
  cv::setNumThreads(threads);
  std::printf("making %d frames of %d x %d ...\n", count, kW, kH);
  const auto frames = MakeFrames(count);
  std::vector<std::uint8_t> out(lumavist::compose::edf::RowBytes(kW) * kH);
  const double base = CurrentMb();
  std::printf("frames in memory: %.0f MB; OpenCV threads: %d; job: %s\n\n", base, threads, job.c_str());
  std::printf("%-6s %10s %10s %8s %12s %12s\n", "pair", "ours s", "peer s", "ratio", "ours +MB", "peer +MB");
  std::vector<double> ratios;
  for (int p = 0; p < pairs; ++p) {
    ResetPeak();
    const double a = Ours(frames, out, mode);
    const double aMb = PeakMb() - base;
    ResetPeak();
    const double b = Peer(frames, out);
    const double bMb = PeakMb() - base;
    ratios.push_back(a / b);
    std::printf("%-6d %10.2f %10.2f %8.2f %12.0f %12.0f\n", p + 1, a, b, a / b, aMb, bMb);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("\nmedian of pairwise ratios (ours / peer): %.2f\n", ratios[ratios.size() / 2]);
  return 0;
}
