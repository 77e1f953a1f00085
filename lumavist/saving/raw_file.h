// RAW files: one raw sensor image behind an optional header whose fields, order, widths
// and byte order the user chooses. Written only; the program does not read them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "saving/raw_image.h"
#include "settings/startup_settings.h"

namespace lumavist::saving {

// Header field kinds, in their default order.
enum class RawField : std::uint8_t { Width = 0, Height = 1, Bayer = 2, BitDepth = 3, ExposureTime = 4, Gain = 5 };
inline constexpr std::size_t kRawFieldCount = 6;

// Whether the user may give a field of `kind` `size` bytes (size 0, left out, always).
bool RawFieldSizeOffered(std::uint8_t kind, std::uint8_t size);
// Text key of a kind ("ids_width", ...).
const char* RawFieldTextKey(std::uint8_t kind);

// The application-wide RAW layout, 20 bytes as the save record carries it.
struct RawSettings {
  std::uint32_t stretch = 1;    // 1: samples of 9 to 15 bits shifted up to 16 bits
  std::uint32_t byteOrder = 0;  // 0 little-endian, 1 big-endian
  settings::RawHeaderLayout layout = settings::kDefaultRawHeaderLayout;  // (kind, size) x 6, file order
};
static_assert(sizeof(RawSettings) == 20);

// What the header's exposure and gain fields take.
struct RawHeaderFacts {
  std::int32_t exposureNumerator = 0;
  std::uint32_t gain = 0;
};

// Writes header and samples to an open stream; false at the first short write.
bool WriteRawTo(std::FILE* out, const RawImageView& image, const RawSettings& settings, const RawHeaderFacts& facts);
// Writes the file through a temporary file beside it: true when every write succeeded;
// on failure an older file of that name is left as it was.
bool WriteRawFile(const std::filesystem::path& path, const RawImageView& image, const RawSettings& settings,
                  const RawHeaderFacts& facts);

}  // namespace lumavist::saving
