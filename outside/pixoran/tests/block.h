// A packed block for the operations' tests: header, identity grey palette for 8 bits,
// bottom-up rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "enhance_fixture.h"

namespace pixorantest {

struct Block {
  std::vector<std::uint8_t> bytes;
  int w, h, bits;
  Block(int w_, int h_, int bits_)
      : bytes(pixoran_test::EmptyBlock(w_, h_, bits_)), w(w_), h(h_), bits(bits_),
        stride(static_cast<int>(pixoran_test::BlockStride(w_, bits_))), palette(bits_ == 8 ? 1024 : 0) {}
  int stride = 0, palette = 0;
  // Sample c of pixel (x, y from the top).
  std::uint8_t* At(int x, int y, int c = 0) {
    const int bytesPer = bits == 8 ? 1 : bits == 24 ? 3 : bits <= 16 ? 2 : 6;
    const int sample = bits > 24 || (bits > 8 && bits <= 16) ? 2 : 1;
    return &bytes[40 + palette + static_cast<std::size_t>(stride) * (h - 1 - y) + x * bytesPer + c * sample];
  }
  std::uint16_t Get16(int x, int y, int c = 0) {
    std::uint16_t v;
    std::memcpy(&v, At(x, y, c), 2);
    return v;
  }
  void Set16(int x, int y, std::uint16_t v, int c = 0) { std::memcpy(At(x, y, c), &v, 2); }
};

}  // namespace pixorantest
