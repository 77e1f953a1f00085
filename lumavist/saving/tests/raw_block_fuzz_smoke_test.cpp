// A bounded mutation run over the camera RAW block fuzz entry, for builds without
// libFuzzer: grabs of 8 and 16 bits, bottom-up and top-down, then a fixed-seed sequence of
// header-field overwrites with edge values, byte flips and truncations. Passing means no
// crash and no sanitizer report.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "fuzz/fuzz_raw_block_entry.h"
#include "image/packed_dib.h"

namespace lumavist::saving {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Control bytes, then a grab of `w` x `h` (negative: top-down) samples of `bits`.
Bytes Seed(std::uint8_t code, std::uint8_t significant, std::int32_t w, std::int32_t h, std::uint16_t bits) {
  image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = bits;
  const std::size_t stride = (static_cast<std::size_t>(w) * bits / 8 + 3) / 4 * 4;
  const std::size_t samples = stride * static_cast<std::size_t>(std::abs(h));
  Bytes b(3 + sizeof header + samples);
  b[0] = code;
  b[1] = significant;
  b[2] = 1;
  std::memcpy(b.data() + 3, &header, sizeof header);
  for (std::size_t i = 0; i < samples; ++i) b[3 + sizeof header + i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

void PutInt(Bytes& b, std::size_t at, std::int32_t v) {
  if (at + 4 <= b.size()) std::memcpy(b.data() + at, &v, 4);
}

TEST(RawBlockFuzzSmoke, MutatedGrabsNeverCrashTheConversion) {
  const std::vector<Bytes> seeds = {Seed(1, 0, 5, 3, 8), Seed(2, 12, 7, -4, 16), Seed(5, 16, 6, 2, 16),
                                    Seed(6, 8, 9, -1, 8)};
  static constexpr std::int32_t kEdges[] = {0, -1, 1, 2, 3, 8, 16, 17, 32, INT_MAX, INT_MIN, 65536, -65536};
  // Header fields: width 4, height 8, bit count 14 (low half), compression 16.
  static constexpr std::size_t kFields[] = {3 + 4, 3 + 8, 3 + 12, 3 + 16, 3 + 0};
  std::mt19937 rng(5151);
  for (const Bytes& s : seeds) fuzz::FuzzRawBlock(s.data(), s.size());
  for (int round = 0; round < 4000; ++round) {
    Bytes b = seeds[rng() % seeds.size()];
    const int steps = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < steps; ++s) {
      switch (rng() % 4) {
        case 0: PutInt(b, kFields[rng() % std::size(kFields)], kEdges[rng() % std::size(kEdges)]); break;
        case 1: b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 2: b.resize(rng() % b.size() + 1); break;
        default: b[rng() % 3] = static_cast<std::uint8_t>(rng()); break;
      }
    }
    fuzz::FuzzRawBlock(b.data(), b.size());
  }
}

}  // namespace
}  // namespace lumavist::saving
