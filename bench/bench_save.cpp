// Saving a 20 MP (5472 x 3648) 24-bit picture through the image-file library beside
// OpenCV's imwrite of the same pixels, both into the same folder (tmpfs by default):
//   bench_save [folder, default /dev/shm] [pairs, default 9]
// Env BENCH_SAVE_ONLY=text runs only the rows whose name holds the text.
// Each row runs ours and the peer in turn (A B A B ...); the ratio printed is the median of
// the pairs' ratios (ours / peer), so a change of load during the run moves both sides.
// "first save" gives each save a freshly allocated picture; the other rows save one picture
// again and again. JPEG at quality 90 keeps full colour resolution (4:4:4) where OpenCV
// 4.6 always halves it (4:2:0): that row's same-job peer is a plain libjpeg-turbo loop at
// 4:4:4 over the same rows; quality 85 is 4:2:0 on both sides. imwrite's PNG without a
// level is level 1, the sub filter and run-length matching (our unset value); with a level
// it is libpng's filter choice and zlib's default strategy ("zlib default" here), where
// "PNG level 6" is the file this program wrote before the setting (zlib's filtered strategy).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "pair_timing.h"
#include "quessel/quessel.h"
#include "testsupport/jpeg_writer.h"

namespace {

constexpr int kW = 5472, kH = 3648;
constexpr std::size_t kStride = (std::size_t{kW} * 3 + 3) / 4 * 4;

// A smooth scene with fine grain and hard edges, its three channels different.
std::uint8_t Sample(int x, int y, int c, std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  const int grain = static_cast<int>(seed >> 29) - 4;
  const int base = c == 0 ? (x * 255) / kW : c == 1 ? (y * 255) / kH : ((x + y) / 7) % 256;
  const int edge = ((x / 400 + y / 300) % 2) * 40;
  return static_cast<std::uint8_t>(std::clamp(base + edge + grain, 0, 255));
}

// A packed image (bottom row first, blue first) and an OpenCV picture of the same pixels.
std::unique_ptr<std::uint8_t[]> MakeDib() {
  std::unique_ptr<std::uint8_t[]> dib(new std::uint8_t[40 + kStride * kH]);
  std::memset(dib.get(), 0, 40);
  const std::int32_t head[3] = {40, kW, kH};
  std::memcpy(dib.get(), head, sizeof head);
  dib[12] = 1;
  dib[14] = 24;
  std::uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = dib.get() + 40 + kStride * static_cast<std::size_t>(kH - 1 - y);
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = Sample(x, y, c, seed);
    }
    std::memset(row + kW * 3, 0, kStride - kW * 3);
  }
  return dib;
}

cv::Mat MatOf(const std::uint8_t* dib) {
  cv::Mat m(kH, kW, CV_8UC3);
  for (int y = 0; y < kH; ++y) std::memcpy(m.ptr(y), dib + 40 + kStride * static_cast<std::size_t>(kH - 1 - y), kW * 3);
  return m;
}


bool Ours(const std::string& path, const std::uint8_t* dib, std::uint32_t id, std::uint32_t word) {
  QuesselOptions o{};
  o.formatId = id;
  o.optionWord = word;
  return Quessel_Save(path.c_str(), dib, &o) != 0;
}

// libjpeg-turbo alone: blue-first rows straight from the picture into a stdio file.
bool PlainJpeg(const std::string& path, const cv::Mat& m, int quality, bool fullColour) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  testsupport::WriteJpeg(f,
                         {.width = kW,
                          .height = kH,
                          .colourSpace = JCS_EXT_BGR,
                          .quality = quality,
                          .fullColour = fullColour},
                         [&m](int y) { return m.ptr(y); });
  return std::fclose(f) == 0;
}

struct Row {
  const char* name;
  std::function<bool()> ours;
  std::function<bool()> peer;
  const char* peerName;
  std::function<void()> beforeOurs = [] {};  // untimed
  std::function<void()> beforePeer = [] {};
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/dev/shm";
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string a = folder + "/bench_save_ours", b = folder + "/bench_save_peer";
  auto dib = MakeDib();
  const cv::Mat mat = MatOf(dib.get());
  const std::vector<int> tiffNone = {cv::IMWRITE_TIFF_COMPRESSION, 1};

  // The first-save row: each save gets a picture of its own, allocated and filled anew.
  std::unique_ptr<std::uint8_t[]> freshDib;
  cv::Mat freshMat;
  const auto freshOurs = [&] {
    freshDib.reset();
    freshDib.reset(new std::uint8_t[40 + kStride * kH]);
    std::memcpy(freshDib.get(), dib.get(), 40 + kStride * kH);
  };
  const auto freshPeer = [&] {
    freshMat.release();
    freshMat = cv::Mat(kH, kW, CV_8UC3);
    mat.copyTo(freshMat);
  };

  const std::vector<Row> rows = {
      {"TIFF none, first save", [&] { return Ours(a + ".tif", freshDib.get(), 4, 0); },
       [&] { return cv::imwrite(b + ".tif", freshMat, tiffNone); }, "imwrite", freshOurs, freshPeer},
      {"TIFF none, warm", [&] { return Ours(a + ".tif", dib.get(), 4, 0); },
       [&] { return cv::imwrite(b + ".tif", mat, tiffNone); }, "imwrite"},
      {"TIFF LZW", [&] { return Ours(a + ".tif", dib.get(), 4, 1); },
       [&] { return cv::imwrite(b + ".tif", mat, {cv::IMWRITE_TIFF_COMPRESSION, 5}); }, "imwrite"},
      {"TIFF Deflate", [&] { return Ours(a + ".tif", dib.get(), 4, 2); },
       [&] { return cv::imwrite(b + ".tif", mat, {cv::IMWRITE_TIFF_COMPRESSION, 8}); }, "imwrite"},
      {"JPEG q90 (4:4:4 / 4:2:0)", [&] { return Ours(a + ".jpg", dib.get(), 2, 90); },
       [&] { return cv::imwrite(b + ".jpg", mat, {cv::IMWRITE_JPEG_QUALITY, 90}); }, "imwrite"},
      {"JPEG q90 4:4:4", [&] { return Ours(a + ".jpg", dib.get(), 2, 90); },
       [&] { return PlainJpeg(b + ".jpg", mat, 90, true); }, "libjpeg-turbo"},
      {"JPEG q85 4:2:0", [&] { return Ours(a + ".jpg", dib.get(), 2, 85); },
       [&] { return cv::imwrite(b + ".jpg", mat, {cv::IMWRITE_JPEG_QUALITY, 85}); }, "imwrite"},
      {"PNG default", [&] { return Ours(a + ".png", dib.get(), 3, 0); },
       [&] { return cv::imwrite(b + ".png", mat); }, "imwrite"},
      {"PNG level 6", [&] { return Ours(a + ".png", dib.get(), 3, 7); },
       [&] { return cv::imwrite(b + ".png", mat, {cv::IMWRITE_PNG_COMPRESSION, 6}); }, "imwrite"},
      {"PNG level 6, zlib default", [&] { return Ours(a + ".png", dib.get(), 3, 0x20007); },
       [&] { return cv::imwrite(b + ".png", mat, {cv::IMWRITE_PNG_COMPRESSION, 6}); }, "imwrite"},
      {"PNG level 6, run-length", [&] { return Ours(a + ".png", dib.get(), 3, 0x10007); },
       [&] { return cv::imwrite(b + ".png", mat, {cv::IMWRITE_PNG_COMPRESSION, 6}); }, "imwrite"},
  };

  std::printf("%d pairs, files in %s\n\n%-26s %10s %10s %8s  %-14s %s\n", pairs, folder.c_str(), "operation",
              "ours ms", "peer ms", "ratio", "peer", "bytes ours / peer");
  const char* only = std::getenv("BENCH_SAVE_ONLY");
  for (const Row& row : rows) {
    if (only && std::string(row.name).find(only) == std::string::npos) continue;
    row.beforeOurs();  // one of each first: the libraries' start-up is not the save
    row.ours();
    row.beforePeer();
    row.peer();
    std::vector<double> ours, peer, ratios;
    for (int i = 0; i < pairs; ++i) {
      row.beforeOurs();
      ours.push_back(bench::Ms(row.ours, "a save failed"));
      row.beforePeer();
      peer.push_back(bench::Ms(row.peer, "a save failed"));
      ratios.push_back(ours.back() / peer.back());
    }
    const std::string ext = std::string(row.name).substr(0, 4) == "TIFF" ? ".tif"
                            : std::string(row.name).substr(0, 3) == "PNG" ? ".png"
                                                                          : ".jpg";
    const std::string mine = bench::ReadAll(a + ext), theirs = bench::ReadAll(b + ext);
    std::printf("%-26s %10.1f %10.1f %8.2f  %-14s %zu / %zu%s\n", row.name, bench::Median(ours), bench::Median(peer),
                bench::Median(ratios), row.peerName, mine.size(), theirs.size(), mine == theirs ? " (same bytes)" : "");
  }
  for (const char* ext : {".tif", ".jpg", ".png"}) {
    std::remove((a + ext).c_str());
    std::remove((b + ext).c_str());
  }
  return 0;
}
