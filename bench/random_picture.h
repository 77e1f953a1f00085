// The 20-megapixel picture (5472 x 3648) of random bytes the interleaved kernel benches work
// on, and the load average they print beside each ratio. Env BENCH_KERNELS_SMALL=1 gives a
// 640 x 480 picture (smoke runs).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "image/packed_dib.h"

namespace bench {

inline int PictureWidth() { return std::getenv("BENCH_KERNELS_SMALL") ? 640 : 5472; }
inline int PictureHeight() { return std::getenv("BENCH_KERNELS_SMALL") ? 480 : 3648; }

inline lumavist::image::PackedDib RandomPicture(std::uint16_t bits) {
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = PictureWidth();
  h.biHeight = PictureHeight();
  h.biBitCount = bits;
  lumavist::image::PackedDib image = lumavist::image::NewPackedDib(h);
  std::mt19937 rng(7);
  const std::size_t bytes = image.Stride() * static_cast<std::size_t>(PictureHeight());
  for (std::size_t i = 0; i < bytes; ++i) image.Pixels()[i] = static_cast<std::uint8_t>(rng());
  return image;
}

// The three load averages of /proc/loadavg.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace bench
