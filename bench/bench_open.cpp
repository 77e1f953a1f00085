// Opening a 20 MP (5472 x 3648) picture as an image window does (File > Open, a dropped
// file and the command line all end in viewfile::ReadViewImage, whose image the window
// keeps) beside the plain decoders of the same file into one buffer: read() for BMP,
// libtiff for TIFF, libjpeg-turbo for JPEG, cfitsio for FITS. 24-bit colour, 8-bit grey
// and 16-bit files; files in a folder on tmpfs, warm:
//   bench_open [folder, default /dev/shm] [pairs, default 7] [hugepages|plain] [rows whose name has this]
// The heap is tuned as the program tunes it at start. The program asks for huge pages on its
// picture blocks; with "hugepages" the peers' buffers get the same advice, which shows what
// is left beside it. Each row runs ours and the peer in
// turn (A B A B ...); the ratio printed is the median of the pairs' ratios (ours / peer).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fitsio.h>
#include <jpeglib.h>  // after <cstdio>
#include <tiffio.h>

#include "image/packed_dib.h"
#include "pair_timing.h"
#include "random_picture.h"
#include "platform/heap_tuning.h"
#include "quessel/quessel.h"
#include "saving/fits_file.h"
#include "viewfile/view_open.h"

namespace {

namespace image = lumavist::image;
namespace viewfile = lumavist::viewfile;

constexpr int kW = 5472, kH = 3648;

std::uint8_t Sample8(int x, int y, int c, std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return static_cast<std::uint8_t>((x + y) / 8 + c * 60 + (seed >> 29));
}

// A packed image of `bits` (8 grey, 16 grey, 24 colour, 48 colour) with a gradient and noise.
image::PackedDib MakeDib(std::uint16_t bits) {
  image::BitmapInfoHeader h;
  h.biWidth = kW;
  h.biHeight = kH;
  h.biBitCount = bits;
  image::PackedDib d = image::NewPackedDib(h);
  std::uint32_t seed = 12345;
  const int channels = bits == 8 || bits == 16 ? 1 : 3;
  const int sample = bits == 16 || bits == 48 ? 2 : 1;
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = d.Pixels() + d.Stride() * static_cast<std::size_t>(y);
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < channels; ++c) {
        const std::uint8_t v = Sample8(x, y, c, seed);
        if (sample == 1) {
          row[x * channels + c] = v;
        } else {
          const auto w = static_cast<std::uint16_t>(v << 8 | (seed >> 20 & 0xFF));
          std::memcpy(row + 2 * (x * channels + c), &w, 2);
        }
      }
    }
  }
  return d;
}

// A FITS file of the picture's samples: one plane of grey or three colour planes, the top row first.
bool WriteFits(const std::string& path, const image::PackedDib& d) {
  const std::uint16_t bits = d.Header().biBitCount;
  const bool wide = bits == 16 || bits == 48;
  const int planes = bits == 24 || bits == 48 ? 3 : 1;
  std::vector<std::uint16_t> samples(std::size_t{kW} * kH * planes);
  for (int p = 0; p < planes; ++p) {
    for (int y = 0; y < kH; ++y) {
      const std::uint8_t* row = d.Pixels() + d.Stride() * static_cast<std::size_t>(kH - 1 - y);
      for (int x = 0; x < kW; ++x) {
        const int c = planes == 3 ? 2 - p : 0;  // red plane first; rows keep blue first
        std::uint16_t v = 0;
        if (wide) std::memcpy(&v, row + 2 * (x * planes + c), 2);
        else v = row[x * planes + c];
        samples[(std::size_t{static_cast<std::size_t>(p)} * kH + y) * kW + x] = v;
      }
    }
  }
  std::remove(path.c_str());
  int status = 0;
  fitsfile* f = nullptr;
  long axes[3] = {kW, kH, 3};
  fits_create_file(&f, path.c_str(), &status);
  fits_create_img(f, wide ? USHORT_IMG : BYTE_IMG, planes == 3 ? 3 : 2, axes, &status);
  fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(samples.size()), samples.data(), &status);
  fits_close_file(f, &status);
  return status == 0;
}

bool g_peerHugePages = false;

// A peer's output buffer: plain malloc, or with the program's huge-page advice.
void* PeerBuffer(std::size_t bytes) {
  void* p = std::malloc(bytes);
  if (p && g_peerHugePages) platform::AdviseHugePages(p, bytes);
  return p;
}

class BenchServices final : public viewfile::OpenServices {
 public:
  std::optional<std::vector<std::uint8_t>> Download(const wxString&) override { return std::nullopt; }
  wxString Text(const char*) const override { return "failed"; }
  image::PackedDib ReadFits(const std::filesystem::path& path) override {
    return lumavist::saving::ReadFitsImage(path, nullptr);
  }
};

// What an image window's open does up to the picture it keeps (the astronomy edition, which
// reads FITS itself; the picture is dropped at once).
bool Ours(const std::string& path) {
  BenchServices services;
  viewfile::OpenedImage opened = viewfile::ReadViewImage(wxString::FromUTF8(path), false, services);
  return opened.ok && image::IsValidPackedDib(opened.image);
}

bool PeerRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  ::fstat(fd, &st);
  auto* buffer = static_cast<std::uint8_t*>(PeerBuffer(static_cast<std::size_t>(st.st_size)));
  const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(st.st_size));
  ::close(fd);
  std::free(buffer);
  return n == st.st_size;
}

bool PeerTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  const auto row = static_cast<std::size_t>(TIFFScanlineSize(tif));
  std::uint32_t h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  auto* buffer = static_cast<std::uint8_t*>(PeerBuffer(row * h));
  bool ok = buffer != nullptr;
  for (std::uint32_t y = 0; y < h && ok; ++y) ok = TIFFReadScanline(tif, buffer + row * y, y, 0) >= 0;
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
  cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const std::size_t row = std::size_t{cinfo.output_width} * cinfo.output_components;
  auto* buffer = static_cast<std::uint8_t*>(PeerBuffer(row * cinfo.output_height));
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

bool PeerFits(const std::string& path) {
  int status = 0, bitpix = 0, naxis = 0;
  fitsfile* f = nullptr;
  long axes[3] = {1, 1, 1};
  fits_open_diskfile(&f, path.c_str(), READONLY, &status);
  fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status);
  if (status != 0) return false;
  const bool wide = bitpix == USHORT_IMG || bitpix == SHORT_IMG;
  const auto count = static_cast<std::size_t>(axes[0] * axes[1] * (naxis == 3 ? axes[2] : 1));
  void* buffer = PeerBuffer(count * (wide ? 2 : 1));
  long first[3] = {1, 1, 1};
  fits_read_pix(f, wide ? TUSHORT : TBYTE, first, static_cast<LONGLONG>(count), nullptr, buffer, nullptr, &status);
  fits_close_file(f, &status);
  std::free(buffer);
  return status == 0;
}

struct File {
  const char* name;
  std::uint16_t bits;     // of the picture written
  std::uint32_t format;   // a library format, or 0 for FITS
  std::uint32_t word;     // the option word (JPEG quality)
  const char* extension;
  std::function<bool(const std::string&)> peer;
  const char* peerName;
};

}  // namespace

int main(int argc, char** argv) {
  platform::KeepLargeBlocksInHeap();  // as the program does at start
  const std::string folder = argc > 1 ? argv[1] : "/dev/shm";
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  g_peerHugePages = argc > 3 && std::string(argv[3]) == "hugepages";
  const std::string only = argc > 4 ? argv[4] : "";
  const File files[] = {
      {"BMP 24", 24, kQuesselBmp, 0, "bmp", PeerRead, "read()"},
      {"TIFF 24", 24, kQuesselTiff, 0, "tif", PeerTiff, "libtiff"},
      {"JPEG 24 q90", 24, kQuesselJpeg, 90, "jpg", PeerJpeg, "libjpeg-turbo"},
      {"FITS 24", 24, 0, 0, "fits", PeerFits, "cfitsio"},
      {"BMP 8", 8, kQuesselBmp, 0, "bmp", PeerRead, "read()"},
      {"TIFF 8", 8, kQuesselTiff, 0, "tif", PeerTiff, "libtiff"},
      {"JPEG 8 q90", 8, kQuesselJpeg, 90, "jpg", PeerJpeg, "libjpeg-turbo"},
      {"FITS 8", 8, 0, 0, "fits", PeerFits, "cfitsio"},
      {"TIFF 16", 16, kQuesselTiff, 0, "tif", PeerTiff, "libtiff"},
      {"TIFF 48", 48, kQuesselTiff, 0, "tif", PeerTiff, "libtiff"},
      {"FITS 16", 16, 0, 0, "fits", PeerFits, "cfitsio"},
  };
  std::printf("%d pairs, files in %s, peers' buffers %s\n\n%-12s %10s %10s %8s  %s\n", pairs, folder.c_str(), g_peerHugePages ? "with huge-page advice" : "plain malloc", "file", "ours ms",
              "peer ms", "ratio", "peer");
  std::uint16_t madeBits = 0;
  image::PackedDib dib;
  for (const File& file : files) {
    if (std::string(file.name).find(only) == std::string::npos) continue;
    if (file.bits != madeBits) {
      dib = MakeDib(file.bits);
      madeBits = file.bits;
    }
    const std::string path = folder + "/bench_open." + file.extension;
    bool written = false;
    if (file.format != 0) {
      QuesselOptions o{};
      o.formatId = file.format;
      o.optionWord = file.word;
      written = Quessel_Save(path.c_str(), dib.data(), &o) != 0;
    } else {
      written = WriteFits(path, dib);
    }
    if (!written) {
      std::fprintf(stderr, "the %s file could not be written\n", file.name);
      return 1;
    }
    if (!Ours(path) || !file.peer(path)) {
      std::fprintf(stderr, "the %s file could not be opened\n", file.name);
      return 1;
    }
    std::vector<double> ours, peer, ratios;
    for (int i = 0; i < pairs; ++i) {
      ours.push_back(bench::Ms([&] { return Ours(path); }, "an open failed"));
      peer.push_back(bench::Ms([&] { return file.peer(path); }, "an open failed"));
      ratios.push_back(ours.back() / peer.back());
    }
    std::printf("%-12s %10.1f %10.1f %8.2f  %-14s %s\n", file.name, bench::Median(ours), bench::Median(peer),
                bench::Median(ratios), file.peerName, bench::LoadAverage().c_str());
    std::fflush(stdout);
    std::remove(path.c_str());
  }
  return 0;
}
