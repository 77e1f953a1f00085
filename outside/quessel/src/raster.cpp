#include "raster.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quessel {
namespace {

std::atomic<std::uint64_t> g_maxPixels{std::uint64_t{1} << 28};

struct Header {  // BITMAPINFOHEADER
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t planes;
  std::uint16_t bitCount;
  std::uint32_t compression;
  std::uint32_t sizeImage;
  std::int32_t xPels;
  std::int32_t yPels;
  std::uint32_t clrUsed;
  std::uint32_t clrImportant;
};
static_assert(sizeof(Header) == 40);

std::uint32_t StorageBits(std::uint32_t bitCount) {
  if (bitCount >= 9 && bitCount <= 16) return 16;
  if (bitCount == 30 || bitCount == 33 || bitCount == 36 || bitCount == 42 || bitCount == 48) return 48;
  return bitCount;
}
std::uint32_t PaletteEntries(std::uint32_t bitCount) {
  return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}
std::uint64_t DibRowBytes(std::uint64_t bits, std::uint64_t width) { return (bits * width + 31) / 32 * 4; }

}  // namespace

void SetMaxPixelsImpl(std::uint64_t pixels) { g_maxPixels = pixels; }
std::uint64_t MaxPixels() { return g_maxPixels; }

bool AllocateRaster(Raster& r, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                    std::uint32_t bits, Failure& failure) {
  if (width == 0 || height == 0) {
    failure.text = "The picture has no pixels.";
    return false;
  }
  if (std::uint64_t{width} * height > MaxPixels()) {
    failure.text = "The picture is larger than this program opens.";
    return false;
  }
  r.width = width;
  r.height = height;
  r.channels = channels;
  r.bits = bits;
  try {
    r.data.assign(r.RowBytes() * height, 0);
  } catch (const std::bad_alloc&) {
    failure.text = "Not enough memory for the picture.";
    return false;
  }
  return true;
}

void* RasterToBlock(const Raster& r, bool keepMono) {
  std::uint32_t bitCount = 0;
  if (r.channels == 1) bitCount = r.bits == 16 ? 16 : (keepMono ? 8 : 24);
  else bitCount = r.bits == 16 ? 48 : 24;
  const std::uint32_t entries = PaletteEntries(bitCount);
  const std::uint64_t stride = DibRowBytes(StorageBits(bitCount), r.width);
  const std::uint64_t area = stride * r.height;
  if (area > 0xFFFFFFFFull) return nullptr;
  const std::size_t total = 40 + entries * 4 + static_cast<std::size_t>(area);
  auto* block = static_cast<std::uint8_t*>(std::calloc(1, total + sizeof(std::size_t)));
  if (!block) return nullptr;
  // The allocated size is kept in front of the block for Quessel_BlockSize.
  std::memcpy(block, &total, sizeof total);
  std::uint8_t* dib = block + sizeof(std::size_t);
  Header h{40, static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height), 1,
           static_cast<std::uint16_t>(bitCount), 0, static_cast<std::uint32_t>(area), r.dpiX, r.dpiY, 0, 0};
  std::memcpy(dib, &h, sizeof h);
  std::uint8_t* palette = dib + 40;
  for (std::uint32_t i = 0; i < entries; ++i) {
    palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<std::uint8_t>(i);
  }
  std::uint8_t* pixels = palette + entries * 4;
  for (std::uint32_t y = 0; y < r.height; ++y) {
    const std::uint8_t* src = r.Row(y);
    std::uint8_t* dst = pixels + stride * (r.height - 1 - y);
    if (bitCount == 8 || bitCount == 16) {
      std::memcpy(dst, src, r.RowBytes());
    } else if (bitCount == 24 && r.channels == 1) {
      for (std::uint32_t x = 0; x < r.width; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = src[x];
    } else if (bitCount == 24) {
      for (std::uint32_t x = 0; x < r.width; ++x) {
        dst[x * 3] = src[x * 3 + 2];
        dst[x * 3 + 1] = src[x * 3 + 1];
        dst[x * 3 + 2] = src[x * 3];
      }
    } else {  // 48: blue, green, red 16-bit samples
      for (std::uint32_t x = 0; x < r.width; ++x) {
        std::memcpy(dst + x * 6, src + x * 6 + 4, 2);
        std::memcpy(dst + x * 6 + 2, src + x * 6 + 2, 2);
        std::memcpy(dst + x * 6 + 4, src + x * 6, 2);
      }
    }
  }
  return dib;
}

std::optional<Raster> BlockToRaster(const void* block, Failure& failure) {
  if (!block) {
    failure.text = "There is no picture.";
    return std::nullopt;
  }
  Header h;
  std::memcpy(&h, block, sizeof h);
  const std::uint32_t bc = h.bitCount;
  const std::uint32_t storage = StorageBits(bc);
  const bool known = bc == 1 || bc == 4 || bc == 8 || storage == 16 || bc == 24 || bc == 32 || storage == 48;
  if (h.size != 40 || h.width <= 0 || h.height <= 0 || !known || (h.compression != 0 && h.compression != 3)) {
    failure.text = "The picture's format cannot be written.";
    return std::nullopt;
  }
  const auto* dib = static_cast<const std::uint8_t*>(block);
  const std::uint8_t* palette = dib + 40;
  const std::uint32_t entries = PaletteEntries(bc);
  bool greyPalette = true;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (palette[i * 4] != palette[i * 4 + 1] || palette[i * 4 + 1] != palette[i * 4 + 2]) greyPalette = false;
  }
  const std::uint32_t channels = (storage == 16 || (entries && greyPalette)) ? 1 : 3;
  const std::uint32_t bits = (storage == 16 || storage == 48) ? 16 : 8;
  Raster r;
  if (!AllocateRaster(r, static_cast<std::uint32_t>(h.width), static_cast<std::uint32_t>(h.height), channels, bits,
                      failure)) {
    return std::nullopt;
  }
  r.dpiX = h.xPels > 0 ? h.xPels : 0;
  r.dpiY = h.yPels > 0 ? h.yPels : 0;
  const std::uint64_t stride = DibRowBytes(storage, r.width);
  const std::uint8_t* pixels = palette + entries * 4;
  for (std::uint32_t y = 0; y < r.height; ++y) {
    const std::uint8_t* src = pixels + stride * (r.height - 1 - y);
    std::uint8_t* dst = r.Row(y);
    for (std::uint32_t x = 0; x < r.width; ++x) {
      if (entries) {
        const std::uint32_t shift = bc == 8 ? 0 : bc == 4 ? (1 - x % 2) * 4 : 7 - x % 8;
        const std::uint32_t byte = bc == 8 ? src[x] : bc == 4 ? src[x / 2] : src[x / 8];
        const std::uint32_t index = (byte >> shift) & ((1u << bc) - 1);
        const std::uint8_t* e = palette + index * 4;
        if (channels == 1) {
          dst[x] = e[0];
        } else {
          dst[x * 3] = e[2];
          dst[x * 3 + 1] = e[1];
          dst[x * 3 + 2] = e[0];
        }
      } else if (storage == 16) {
        std::memcpy(dst + x * 2, src + x * 2, 2);
      } else if (storage == 48) {
        std::memcpy(dst + x * 6, src + x * 6 + 4, 2);
        std::memcpy(dst + x * 6 + 2, src + x * 6 + 2, 2);
        std::memcpy(dst + x * 6 + 4, src + x * 6, 2);
      } else {
        const std::uint32_t step = bc / 8;
        dst[x * 3] = src[x * step + 2];
        dst[x * 3 + 1] = src[x * step + 1];
        dst[x * 3 + 2] = src[x * step];
      }
    }
  }
  return r;
}

std::uint32_t DpiToPixelsPerMetre(std::int32_t dpi) {
  if (dpi <= 0) return 0;
  return static_cast<std::uint32_t>(std::llround(dpi / kMetresPerInch));
}

std::int32_t ResolutionToDpi(double perUnit, double unitsPerInch) {
  const double dpi = perUnit * unitsPerInch;
  if (!(dpi >= 0.5) || dpi >= 2147483647.0) return 0;
  return static_cast<std::int32_t>(std::llround(dpi));
}

std::string FieldText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace quessel
