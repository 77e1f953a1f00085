// BMP is simple enough to read and write here: uncompressed 1-, 4-, 8-, 24- and 32-bit.
#include <cstring>

#include "raster.h"

namespace quessel {
namespace {

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

}  // namespace

bool ReadBmp(const std::uint8_t* bytes, std::size_t size, Loaded& out, Failure& failure) {
  failure.text = "The BMP file is damaged or of a kind this program does not read.";
  if (size < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint32_t offBits = U32(bytes + 10);
  const std::uint32_t headerSize = U32(bytes + 14);
  if (headerSize < 40 || headerSize > size - 14) return false;
  const std::int32_t width = static_cast<std::int32_t>(U32(bytes + 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(U32(bytes + 22));
  const std::uint16_t bitCount = U16(bytes + 28);
  const std::uint32_t compression = U32(bytes + 30);
  std::uint32_t clrUsed = U32(bytes + 46);
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
  const bool topDown = rawHeight < 0;
  const std::uint32_t height = static_cast<std::uint32_t>(topDown ? -rawHeight : rawHeight);
  if (!(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32)) return false;
  if (!(compression == 0 || (compression == 3 && bitCount == 32))) return false;
  const std::uint32_t maxEntries = bitCount <= 8 ? (1u << bitCount) : 0;
  if (clrUsed == 0 || clrUsed > maxEntries) clrUsed = maxEntries;
  const std::uint64_t paletteAt = 14ull + headerSize;
  if (paletteAt + std::uint64_t{clrUsed} * 4 > size) return false;
  const std::uint64_t stride = (std::uint64_t{bitCount} * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
  if (offBits > size || stride * height > size - offBits) return false;
  const std::uint8_t* palette = bytes + paletteAt;
  bool grey = clrUsed > 0;
  for (std::uint32_t i = 0; i < clrUsed; ++i) {
    if (palette[i * 4] != palette[i * 4 + 1] || palette[i * 4 + 1] != palette[i * 4 + 2]) grey = false;
  }
  Raster& r = out.raster;
  if (!AllocateRaster(r, static_cast<std::uint32_t>(width), height, grey ? 1 : 3, 8, failure)) return false;
  const auto xPels = static_cast<std::int32_t>(U32(bytes + 38));
  const auto yPels = static_cast<std::int32_t>(U32(bytes + 42));
  if (xPels > 0 && yPels > 0) {
    r.dpiX = ResolutionToDpi(xPels, kMetresPerInch);
    r.dpiY = ResolutionToDpi(yPels, kMetresPerInch);
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = bytes + offBits + stride * (topDown ? y : height - 1 - y);
    std::uint8_t* dst = r.Row(y);
    for (std::uint32_t x = 0; x < r.width; ++x) {
      if (bitCount <= 8) {
        const std::uint32_t shift = bitCount == 8 ? 0 : bitCount == 4 ? (1 - x % 2) * 4 : 7 - x % 8;
        const std::uint32_t byte = bitCount == 8 ? src[x] : bitCount == 4 ? src[x / 2] : src[x / 8];
        const std::uint32_t index = (byte >> shift) & ((1u << bitCount) - 1);
        if (index >= clrUsed) return false;
        const std::uint8_t* e = palette + index * 4;
        if (grey) {
          dst[x] = e[0];
        } else {
          dst[x * 3] = e[2];
          dst[x * 3 + 1] = e[1];
          dst[x * 3 + 2] = e[0];
        }
      } else {
        const std::uint32_t step = bitCount / 8;
        dst[x * 3] = src[x * step + 2];
        dst[x * 3 + 1] = src[x * step + 1];
        dst[x * 3 + 2] = src[x * step];
      }
    }
  }
  failure.text.clear();
  return true;
}

bool WriteBmp(const Raster& r, std::vector<std::uint8_t>& out, Failure& failure) {
  if (r.bits != 8) {
    failure.text = "BMP files hold 8 bits per colour at most.";
    return false;
  }
  const std::uint32_t bitCount = r.channels == 1 ? 8 : 24;
  const std::uint32_t paletteBytes = r.channels == 1 ? 1024 : 0;
  const std::uint64_t stride = (std::uint64_t{bitCount} * r.width + 31) / 32 * 4;
  const std::uint64_t total = 54 + paletteBytes + stride * r.height;
  if (total > 0xFFFFFFFFull) {
    failure.text = "The picture is too large for a BMP file.";
    return false;
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(total));
  Put16(out, 0x4D42);
  Put32(out, static_cast<std::uint32_t>(total));
  Put32(out, 0);
  Put32(out, 54 + paletteBytes);
  Put32(out, 40);
  Put32(out, r.width);
  Put32(out, r.height);
  Put16(out, 1);
  Put16(out, static_cast<std::uint16_t>(bitCount));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(stride * r.height));
  // The file's resolution fields are in pixels per metre.
  Put32(out, r.dpiX > 0 && r.dpiY > 0 ? DpiToPixelsPerMetre(r.dpiX) : 0);
  Put32(out, r.dpiX > 0 && r.dpiY > 0 ? DpiToPixelsPerMetre(r.dpiY) : 0);
  Put32(out, 0);
  Put32(out, 0);
  for (std::uint32_t i = 0; i < paletteBytes / 4; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    out.insert(out.end(), {g, g, g, 0});
  }
  for (std::uint32_t y = r.height; y-- > 0;) {
    const std::uint8_t* src = r.Row(y);
    const std::size_t start = out.size();
    if (r.channels == 1) {
      out.insert(out.end(), src, src + r.width);
    } else {
      for (std::uint32_t x = 0; x < r.width; ++x) out.insert(out.end(), {src[x * 3 + 2], src[x * 3 + 1], src[x * 3]});
    }
    out.resize(start + static_cast<std::size_t>(stride), 0);
  }
  return true;
}

}  // namespace quessel
