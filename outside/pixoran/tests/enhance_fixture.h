// Packed test blocks filled with a smooth scene plus noise whose channels differ, so the
// filters meet edges, flat areas and every sample range.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace pixoran_test {

// Row bytes of a packed block of this depth (9- to 16-bit grey and deep colour in 16-bit samples).
inline std::size_t BlockStride(int w, int bits) {
  const int storage = bits > 8 && bits <= 16 ? 16 : bits > 24 ? 48 : bits;
  return (static_cast<std::size_t>(storage) * w + 31) / 32 * 4;
}

// A packed block of zero samples: header, identity grey palette for 8 bits, bottom-up rows.
inline std::vector<std::uint8_t> EmptyBlock(int w, int h, int bits) {
  const std::size_t palette = bits == 8 ? 1024 : 0;
  std::vector<std::uint8_t> bytes(40 + palette + BlockStride(w, bits) * h, 0);
  const std::uint32_t size = 40;
  std::memcpy(&bytes[0], &size, 4);
  std::memcpy(&bytes[4], &w, 4);
  std::memcpy(&bytes[8], &h, 4);
  bytes[12] = 1;
  bytes[14] = static_cast<std::uint8_t>(bits);
  for (std::size_t i = 0; i < palette / 4; ++i) bytes[40 + 4 * i] = bytes[41 + 4 * i] = bytes[42 + 4 * i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// EmptyBlock filled with the scene.
inline std::vector<std::uint8_t> SceneBlock(int w, int h, int bits, std::uint32_t seed) {
  const bool deep = bits > 24, wide = bits > 8 && bits <= 16;
  const int channels = bits == 24 || deep ? 3 : 1;
  const std::size_t stride = BlockStride(w, bits);
  const std::size_t palette = bits == 8 ? 1024 : 0;
  std::vector<std::uint8_t> bytes = EmptyBlock(w, h, bits);
  const std::uint32_t max = deep ? (1u << (bits / 3)) - 1 : wide ? (1u << bits) - 1 : 255;
  std::uint32_t state = seed;
  const auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 27) - 16;  // -16 .. 15
  };
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = bytes.data() + 40 + palette + stride * y;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        // Ramps across and down, a checkerboard in the last channel, a saturated corner.
        int level = c == 0 ? 40 + 170 * x / w : c == 1 ? 220 - 180 * y / h : ((x / 7 + y / 5) % 2 ? 190 : 60);
        if (x < w / 8 && y < h / 8) level = c == 0 ? 255 : 0;
        long v = static_cast<long>(level + noise()) * static_cast<long>(max) / 255;
        v = v < 0 ? 0 : v > static_cast<long>(max) ? static_cast<long>(max) : v;
        if (wide || deep) {
          const auto s = static_cast<std::uint16_t>(v);
          std::memcpy(row + 2 * (static_cast<std::size_t>(x) * channels + c), &s, 2);
        } else {
          row[static_cast<std::size_t>(x) * channels + c] = static_cast<std::uint8_t>(v);
        }
      }
  }
  return bytes;
}

// FNV-1a over a block, to pin an output in one number.
inline std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

}  // namespace pixoran_test
