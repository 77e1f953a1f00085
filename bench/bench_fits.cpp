// Saving a 20 MP (5472 x 3648) picture as FITS through the program's writer beside cfitsio
// writing the same samples, already in the file's order, into the same folder:
//   bench_fits [folder, default /dev/shm] [pairs, default 9]
// Rows: 24-bit colour (three 8-bit planes), the same with 40 keywords of the user's (a header
// of two blocks; the peer writes them before the samples, its quickest order), 48-bit colour
// (three 16-bit planes) and a raw 16-bit frame. Each row runs ours and the peer in turn (A B A B ...); the ratio printed is
// the median of the pairs' ratios (ours / peer), so a change of load moves both sides. The
// peer writes the keywords ours adds to a colour file, so both files hold the same bytes.
// Env BENCH_FITS_ONLY=text runs only the rows whose name holds the text; BENCH_FITS_PROFILE=1
// runs only ours, `pairs` times, for a profiler.
#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "capture/metadata_model.h"
#include "image/packed_dib.h"
#include "pair_timing.h"
#include "platform/heap_tuning.h"
#include "random_picture.h"
#include "saving/fits_file.h"

namespace {

using lumavist::image::BitmapInfoHeader;
using lumavist::image::PackedDib;
namespace saving = lumavist::saving;

constexpr int kW = 5472, kH = 3648;

std::uint16_t Sample(int x, int y, int c) {
  return static_cast<std::uint16_t>((x * 11 + y * 7 + c * 9000) * 3 + ((x * 131 + y * 71) % 17));
}

PackedDib MakeColour(std::uint16_t bits) {
  BitmapInfoHeader info;
  info.biWidth = kW;
  info.biHeight = kH;
  info.biBitCount = bits;
  PackedDib d = lumavist::image::NewPackedDib(info);
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = d.Pixels() + static_cast<std::size_t>(y) * d.Stride();
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::uint16_t v = Sample(x, y, c);
        if (bits == 24) row[3 * x + c] = static_cast<std::uint8_t>(v >> 8);
        else std::memcpy(row + 6 * x + 2 * c, &v, 2);
      }
    }
  }
  return d;
}

// The file's order: planes red, green, blue, the top row first.
template <typename T>
std::vector<T> Planes(const PackedDib& d, int planes) {
  const bool wide = sizeof(T) == 2;
  std::vector<T> out(static_cast<std::size_t>(kW) * kH * planes);
  for (int p = 0; p < planes; ++p) {
    for (int r = 0; r < kH; ++r) {
      const std::uint8_t* in = d.Pixels() + static_cast<std::size_t>(kH - 1 - r) * d.Stride();
      for (int x = 0; x < kW; ++x) {
        T v;
        const int c = planes == 1 ? 0 : 2 - p;
        if (wide) std::memcpy(&v, in + (planes == 1 ? 2 * x : 6 * x + 2 * c), 2);
        else v = in[3 * x + c];
        out[(static_cast<std::size_t>(p) * kH + r) * kW + x] = v;
      }
    }
  }
  return out;
}

constexpr int kUserKeywords = 40;
std::string UserKeyword(int i) { return "NOTE" + std::to_string(i); }

bool Peer(const std::string& path, int bitpix, int naxis, int type, void* data, bool userKeywords = false) {
  std::remove(path.c_str());
  fitsfile* f = nullptr;
  int status = 0;
  long axes[3] = {kW, kH, 3};
  fits_create_diskfile(&f, path.c_str(), &status);
  fits_create_img(f, bitpix, naxis, axes, &status);
  const auto keywords = [&] {
    if (naxis != 3) return;
    char rgb[] = "RGB";
    fits_write_key(f, TSTRING, "COLORTYP", rgb, "Color type", &status);
    unsigned int depth = 48;
    if (bitpix == USHORT_IMG) fits_write_key(f, TUINT, "BITDEPTH", &depth, "Bit Depth", &status);
    for (int i = 0; userKeywords && i < kUserKeywords; ++i) {
      std::string value = "note " + std::to_string(i);
      fits_write_key(f, TSTRING, UserKeyword(i).c_str(), value.data(), "", &status);
    }
  };
  if (userKeywords) keywords();
  fits_write_img(f, type, 1, static_cast<LONGLONG>(kW) * kH * (naxis == 3 ? 3 : 1), data, &status);
  if (!userKeywords) keywords();
  fits_close_file(f, &status);
  return status == 0;
}


}  // namespace

int main(int argc, char** argv) {
  platform::KeepLargeBlocksInHeap();  // as the program does at start
  const std::string folder = argc > 1 ? argv[1] : "/dev/shm";
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string a = folder + "/bench_fits_ours.fits", b = folder + "/bench_fits_peer.fits";
  const char* only = std::getenv("BENCH_FITS_ONLY");
  const auto wanted = [&](const char* row) { return !only || std::string(row).find(only) != std::string::npos; };
  // Only the pictures of the rows that run: each takes seconds to make.
  const bool colour24 = wanted("colour 24-bit") || wanted("colour 24-bit, keys");
  const PackedDib c24 = colour24 ? MakeColour(24) : PackedDib{}, c48 = wanted("colour 48-bit") ? MakeColour(48) : PackedDib{};
  auto p24 = colour24 ? Planes<std::uint8_t>(c24, 3) : std::vector<std::uint8_t>{};
  auto p48 = c48 ? Planes<std::uint16_t>(c48, 3) : std::vector<std::uint16_t>{};
  // A raw frame: the 48-bit picture's first channel as 16-bit samples, rows bottom-up.
  const bool rawRow = wanted("raw 16-bit");
  std::vector<std::uint16_t> raw(rawRow ? static_cast<std::size_t>(kW) * kH : 0);
  for (int y = 0; rawRow && y < kH; ++y) {
    for (int x = 0; x < kW; ++x) raw[static_cast<std::size_t>(y) * kW + x] = Sample(x, y, 0);
  }
  std::vector<std::uint16_t> rawTop(raw.size());
  for (int r = 0; rawRow && r < kH; ++r) {
    std::memcpy(rawTop.data() + static_cast<std::size_t>(r) * kW, raw.data() + static_cast<std::size_t>(kH - 1 - r) * kW, 2 * kW);
  }
  const saving::RawImageView view{kW, kH, 16, saving::kMonoCode, reinterpret_cast<const std::uint8_t*>(raw.data()),
                                  std::size_t{kW} * 2};
  const saving::FitsKeywordSource noFields;
  // Only the user's keywords: no field of the list has a value.
  lumavist::capture::MetadataModel model(true);
  model.BuildFields();
  for (lumavist::capture::MetadataField& field : model.Fields()) field.value.clear();
  for (int i = 0; i < kUserKeywords; ++i) model.AddFitsKeyword(UserKeyword(i), "note " + std::to_string(i), "str", true);
  const saving::FitsKeywordSource userFields{&model, ""};
  saving::FitsHeaderValues userValues;
  userValues.metadata = true;
  struct Row {
    const char* name;
    std::function<bool()> ours, peer;
  };
  const std::vector<Row> rows = {
      {"colour 24-bit", [&] { return saving::WriteFitsImage(a, c24, {}, noFields, 0, 0, false) == 0; },
       [&] { return Peer(b, BYTE_IMG, 3, TBYTE, p24.data()); }},
      {"colour 24-bit, keys", [&] { return saving::WriteFitsImage(a, c24, userValues, userFields, 0, 0, false) == 0; },
       [&] { return Peer(b, BYTE_IMG, 3, TBYTE, p24.data(), true); }},
      {"colour 48-bit", [&] { return saving::WriteFitsImage(a, c48, {}, noFields, 0, 0, false) == 0; },
       [&] { return Peer(b, USHORT_IMG, 3, TUSHORT, p48.data()); }},
      {"raw 16-bit", [&] { return saving::WriteFitsRaw(a, view, {}, noFields, 0, 0) == 0; },
       [&] { return Peer(b, USHORT_IMG, 2, TUSHORT, rawTop.data()); }},
  };
  std::printf("%d pairs, files in %s\n\n%-16s %10s %10s %8s  %-10s %s\n", pairs, folder.c_str(), "picture", "ours ms",
              "cfitsio ms", "ratio", "same bytes", "load average");
  const bool profile = std::getenv("BENCH_FITS_PROFILE") != nullptr;
  for (const Row& row : rows) {
    if (!wanted(row.name)) continue;
    if (profile) {
      for (int i = 0; i < pairs; ++i) bench::Ms(row.ours, "a save failed");
      continue;
    }
    row.ours();
    row.peer();
    std::vector<double> ours, peer, ratios;
    for (int i = 0; i < pairs; ++i) {
      ours.push_back(bench::Ms(row.ours, "a save failed"));
      peer.push_back(bench::Ms(row.peer, "a save failed"));
      ratios.push_back(ours.back() / peer.back());
    }
    std::printf("%-20s %10.1f %10.1f %8.2f  %-10s %s\n", row.name, bench::Median(ours), bench::Median(peer),
                bench::Median(ratios), bench::ReadAll(a) == bench::ReadAll(b) ? "yes" : "no", bench::LoadAverage().c_str());
  }
  std::remove(a.c_str());
  std::remove(b.c_str());
  return 0;
}
