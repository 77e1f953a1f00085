// Opening a 20 MP (5472 x 3648) 24-bit picture as the program opens it (the image-file
// library's open, then the copy into the program's own block) beside the plain decoders
// of the same file into one buffer: read() for BMP, libtiff for TIFF, libjpeg-turbo for
// JPEG. Files in a folder on tmpfs, warm:
//   bench_open [folder, default /dev/shm] [pairs, default 7]
// Each row runs ours and the peer in turn (A B A B ...); the ratio printed is the median of
// the pairs' ratios (ours / peer).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>
#include <tiffio.h>

#include "pair_timing.h"
#include "quessel/quessel.h"

namespace {

constexpr int kW = 5472, kH = 3648;
constexpr std::size_t kStride = (std::size_t{kW} * 3 + 3) / 4 * 4;

std::vector<std::uint8_t> MakeDib() {
  std::vector<std::uint8_t> dib(40 + kStride * kH, 0);
  const std::int32_t head[3] = {40, kW, kH};
  std::memcpy(dib.data(), head, sizeof head);
  dib[12] = 1;
  dib[14] = 24;
  std::uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = dib.data() + 40 + kStride * static_cast<std::size_t>(y);
    for (int x = 0; x < kW * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = static_cast<std::uint8_t>((x / 3 + y) / 8 + (x % 3) * 60 + (seed >> 29));
    }
  }
  return dib;
}

// As the program opens a file: the library's block copied into a block of its own.
bool Ours(const std::string& path) {
  QuesselOptions o{};
  o.keepMono = 1;
  void* block = Quessel_Open(path.c_str(), &o);
  if (!block) return false;
  const std::size_t size = Quessel_BlockSize(block);
  void* copy = std::malloc(size);
  if (copy) std::memcpy(copy, block, size);
  Quessel_Free(block);
  std::free(copy);
  return copy != nullptr;
}

bool PeerRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  ::fstat(fd, &st);
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(st.st_size)));
  const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(st.st_size));
  ::close(fd);
  std::free(buffer);
  return n == st.st_size;
}

bool PeerTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  const std::size_t row = std::size_t{kW} * 3;
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(row * kH));
  bool ok = true;
  for (int y = 0; y < kH && ok; ++y) ok = TIFFReadScanline(tif, buffer + row * static_cast<std::size_t>(y), y, 0) >= 0;
  TIFFClose(tif);
  std::free(buffer);
  return ok;
}

bool PeerJpeg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const std::size_t row = std::size_t{cinfo.output_width} * 3;
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(row * cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = buffer + row * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  std::free(buffer);
  return true;
}


}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/dev/shm";
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::vector<std::uint8_t> dib = MakeDib();
  struct Row {
    const char* name;
    std::uint32_t id;
    std::uint32_t word;
    std::function<bool(const std::string&)> peer;
    const char* peerName;
  };
  const Row rows[] = {
      {"BMP", kQuesselBmp, 0, PeerRead, "read()"},
      {"TIFF", kQuesselTiff, 0, PeerTiff, "libtiff"},
      {"JPEG q90", kQuesselJpeg, 90, PeerJpeg, "libjpeg-turbo"},
  };
  std::printf("%d pairs, files in %s\n\n%-10s %10s %10s %8s  %s\n", pairs, folder.c_str(), "file", "ours ms",
              "peer ms", "ratio", "peer");
  for (const Row& row : rows) {
    const std::string path = folder + "/bench_open_" + std::to_string(row.id);
    QuesselOptions o{};
    o.formatId = row.id;
    o.optionWord = row.word;
    if (!Quessel_Save(path.c_str(), dib.data(), &o)) {
      std::fprintf(stderr, "the %s file could not be written\n", row.name);
      return 1;
    }
    Ours(path);
    row.peer(path);
    std::vector<double> ours, peer, ratios;
    for (int i = 0; i < pairs; ++i) {
      ours.push_back(bench::Ms([&] { return Ours(path); }, "an open failed"));
      peer.push_back(bench::Ms([&] { return row.peer(path); }, "an open failed"));
      ratios.push_back(ours.back() / peer.back());
    }
    std::printf("%-10s %10.1f %10.1f %8.2f  %s\n", row.name, bench::Median(ours), bench::Median(peer), bench::Median(ratios), row.peerName);
    std::remove(path.c_str());
  }
  return 0;
}
