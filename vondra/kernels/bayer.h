// The one definition of a Bayer mosaic used everywhere in the library: the model table,
// raw delivery, the control layer, the image pipeline and the frame-conversion export.
//
// An order names the 2 x 2 tile at a frame's top-left corner by its FourCC read
// row-major: the first two letters are the top row, as hosts and SER/FITS readers
// assume. Rows are counted from the first row of the raw buffer (raw frames are stored
// top-down, as the sensor reads them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra {

// None: a sensor or frame without a mosaic.
enum class BayerOrder : std::uint8_t { GBRG = 0, RGGB = 1, BGGR = 2, GRBG = 3, None = 4 };
inline constexpr std::uint8_t kBayerNone = static_cast<std::uint8_t>(BayerOrder::None);

// Colours of a tile cell; also the sample index of that colour in an RGB-order pixel.
inline constexpr std::uint8_t kBayerRed = 0;
inline constexpr std::uint8_t kBayerGreen = 1;
inline constexpr std::uint8_t kBayerBlue = 2;

// A FourCC code: the first letter in the low byte.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

namespace bayer_detail {
// [order][row][column]
inline constexpr std::uint8_t kTiles[4][2][2] = {
    {{kBayerGreen, kBayerBlue}, {kBayerRed, kBayerGreen}},   // GBRG
    {{kBayerRed, kBayerGreen}, {kBayerGreen, kBayerBlue}},   // RGGB
    {{kBayerBlue, kBayerGreen}, {kBayerGreen, kBayerRed}},   // BGGR
    {{kBayerGreen, kBayerRed}, {kBayerBlue, kBayerGreen}},   // GRBG
};
inline constexpr std::uint32_t kFourccs[5] = {FourCC('G', 'B', 'R', 'G'), FourCC('R', 'G', 'G', 'B'),
                                              FourCC('B', 'G', 'G', 'R'), FourCC('G', 'R', 'B', 'G'),
                                              FourCC('Y', 'Y', 'Y', 'Y')};
}  // namespace bayer_detail

// Colour (kBayerRed, kBayerGreen, kBayerBlue) of the pixel at column x, row y of a frame
// whose top-left tile has order `order` (0..3).
constexpr std::uint8_t BayerColourAt(std::uint8_t order, std::uint64_t x, std::uint64_t y) {
  return bayer_detail::kTiles[order & 3][y & 1][x & 1];
}

// Order of the tile that starts at column x, row y: an odd column exchanges GBRG/BGGR
// and RGGB/GRBG, an odd row GBRG/RGGB and BGGR/GRBG. Codes above 3 pass unchanged.
constexpr std::uint8_t BayerOrderAt(std::uint8_t order, std::int64_t x, std::int64_t y) {
  if (order > 3) return order;
  return static_cast<std::uint8_t>(order ^ ((x & 1) != 0 ? 2u : 0u) ^ ((y & 1) != 0 ? 1u : 0u));
}

// FourCC of an order ("GBRG", "RGGB", "BGGR", "GRBG"); "YYYY" for anything else.
constexpr std::uint32_t BayerFourcc(std::uint8_t order) {
  return bayer_detail::kFourccs[order < 4 ? order : 4];
}

// Order named by a FourCC; kBayerNone when it names none.
constexpr std::uint8_t BayerOrderOfFourcc(std::uint32_t fourcc) {
  for (std::uint8_t o = 0; o < 4; ++o) {
    if (bayer_detail::kFourccs[o] == fourcc) return o;
  }
  return kBayerNone;
}

// Sample index of a colour in an output pixel of either byte order.
constexpr std::uint8_t BayerSampleIndex(std::uint8_t colour, bool bgr) {
  return bgr && colour != kBayerGreen ? static_cast<std::uint8_t>(2 - colour) : colour;
}

// The channel map of the pipeline's kernels: entry 4 * order + 2 * (x & 1) + (y & 1) is
// the output sample index of the colour at column x, row y.
constexpr std::size_t BayerMapIndex(std::uint8_t order, std::uint64_t x, std::uint64_t y) {
  return 4u * (order & 3u) + 2u * (x & 1u) + (y & 1u);
}
inline void FillBayerChannelMap(bool bgr, std::uint8_t map[16]) {
  for (std::uint8_t o = 0; o < 4; ++o) {
    for (std::uint8_t x = 0; x < 2; ++x) {
      for (std::uint8_t y = 0; y < 2; ++y) map[BayerMapIndex(o, x, y)] = BayerSampleIndex(BayerColourAt(o, x, y), bgr);
    }
  }
}

}  // namespace vondra
