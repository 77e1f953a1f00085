// The splash picture <program>.dis: a 28-byte key header followed by a scrambled BMP file.
//   plain[i] = (SplashKeyTable[i mod 64] + header[i mod 28] + (i >> 8) + i) XOR scrambled[i]
// (additions modulo 256). The BMP must be "BM", its size field the scrambled part's
// length, reserved fields 0, a 40-byte info header, 16 or more bits per pixel and no
// compression; every size in it is checked against the data before the picture is used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace lumavist::shell {

inline constexpr std::size_t kSplashHeaderSize = 28;
inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::size_t kBmpInfoHeaderSize = 40;
// Pictures larger than this on either side are refused (a splash is a few hundred pixels).
inline constexpr std::int32_t kSplashMaxSide = 8192;

extern const std::array<std::uint8_t, 64> SplashKeyTable;

// Applies the scrambling to `data` in place; scrambling and descrambling are the same
// operation.
void ScrambleSplash(std::span<std::uint8_t> data, std::span<const std::uint8_t, kSplashHeaderSize> header);

// Checks a descrambled BMP file of exactly `bmp.size()` bytes; on success returns the
// packed DIB (everything after the 14-byte file header).
std::optional<std::vector<std::uint8_t>> PackedDibFromBmp(std::span<const std::uint8_t> bmp);

// The whole file's bytes -> packed DIB, or nothing.
std::optional<std::vector<std::uint8_t>> DecodeSplashFile(std::span<const std::uint8_t> file);
// The reverse, for the release tool: header + scrambled BMP. The BMP must pass the checks.
std::optional<std::vector<std::uint8_t>> EncodeSplashFile(std::span<const std::uint8_t> bmp,
                                                          std::span<const std::uint8_t, kSplashHeaderSize> header);

// Reads <program>.dis (folder above the program's folder first). Nothing when the file is
// missing, unreadable or malformed.
std::optional<std::vector<std::uint8_t>> LoadSplashPicture();
std::optional<std::vector<std::uint8_t>> LoadSplashPicture(const std::filesystem::path& file);

// A checked packed DIB as top-down RGB rows (3 bytes a pixel), ready for display.
struct SplashImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
std::optional<SplashImage> DibToRgb(std::span<const std::uint8_t> dib);

}  // namespace lumavist::shell
