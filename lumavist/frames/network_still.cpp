/*
 * Takes a still from raw delivery to finished picture in three steps: copy it, decode the copy,
 * then change the pixels in place. The copy owns its bytes, so decoding no longer depends on the
 * caller's buffers. Input that a step cannot use comes back as an empty result or false, which the
 * caller has to test before going on.
 */
#include "frames/network_still.h"

#include <algorithm>
#include <cstring>

#include "quessel/quessel.h"

namespace lumavist::frames {

std::optional<NetworkStill> CopyNetworkStill(const void* data, std::uint64_t length, const void* header) {
  // The length is checked before anything is allocated, so an oversized still costs no memory.
  if (!data || length == 0 || length > image::kMaxPixelBytes) return std::nullopt;
  NetworkStill still;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  still.data.assign(bytes, bytes + length);
  if (header) {
    image::BitmapInfoHeader h;
    // Copied bytewise, so the header pointer needs no particular alignment.
    std::memcpy(&h, header, sizeof h);
    still.header = h;
  }
  return still;
}

image::PackedDib DecodeNetworkStill(const NetworkStill& still, const JpegDecoder& decodeJpeg) {
  if (!still.header) return {};
  const image::BitmapInfoHeader& h = *still.header;
  if (h.biCompression == kNetworkStillJpeg) return decodeJpeg ? decodeJpeg(still.data.data(), still.data.size()) : image::PackedDib{};
  if (h.biCompression != image::kBiRgb) return {};
  // Only the colour layouts a camera sends; the rows the header declares must be there.
  if (h.biBitCount != 24 && h.biBitCount != 32) return {};
  image::BitmapInfoHeader fixed = h;
  // With a 40-byte header and no colour table, the pixels start right behind the header, where the
  // copy below puts them.
  fixed.biSize = 40;
  fixed.biClrUsed = 0;
  const std::optional<std::uint64_t> area = image::PixelAreaBytes(fixed);
  // Surplus bytes after the last row are accepted and left out of the copy.
  if (!area || *area > still.data.size()) return {};
  fixed.biSizeImage = static_cast<std::uint32_t>(*area);
  image::PackedDib p = image::PackedDib::Allocate(image::kInfoHeaderSize + *area);
  if (!p) return {};
  p.SetHeader(fixed);
  std::memcpy(p.data() + image::kInfoHeaderSize, still.data.data(), *area);
  return p;
}

image::PackedDib DecodeJpegWithLibrary(const std::uint8_t* bytes, std::size_t size) {
  if (!bytes || size == 0) return {};
  QuesselOptions options{};
  options.formatId = kQuesselJpeg;
  void* block = Quessel_OpenMemory(bytes, size, &options);
  if (!block) return {};
  // The library's block is copied first because it is freed before returning.
  image::PackedDib copy = image::PackedDib::CopyOf(block, Quessel_BlockSize(block));
  Quessel_Free(block);
  if (options.blob) Quessel_Free(options.blob);
  return image::IsValidPackedDib(copy) ? std::move(copy) : image::PackedDib{};
}

bool ApplyNetworkStillSettings(image::PackedDib& picture, const NetworkStillSettings& s) {
  // A 32-bit still passes decoding but is refused here, its pixels unchanged.
  if (!picture || picture.Header().biBitCount != 24) return false;
  const image::BitmapInfoHeader h = picture.Header();
  const std::int32_t w = h.biWidth, rows = std::abs(h.biHeight);
  const std::size_t stride = picture.Stride();
  std::uint8_t* px = picture.Pixels();
  for (std::int32_t y = 0; y < rows; ++y) {
    std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
      if (s.grey) {
        // The weights add up to 1000 and the 500 rounds: pure red 255 gives 76745 / 1000 = 76,
        // which the negative then turns into 179.
        const auto v = static_cast<std::uint8_t>((p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000);
        p[0] = p[1] = p[2] = v;
      }
      if (s.negative)
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(255 - p[c]);
    }
    // Swaps pixels pairwise from the edges; with a width of 5, pixel 2 stays in place.
    if (s.flipMode1)
      for (std::int32_t x = 0; x < w / 2; ++x)
        std::swap_ranges(row + static_cast<std::size_t>(x) * 3, row + static_cast<std::size_t>(x) * 3 + 3,
                         row + static_cast<std::size_t>(w - 1 - x) * 3);
  }
  if (s.flipMode2)
    for (std::int32_t y = 0; y < rows / 2; ++y)
      std::swap_ranges(px + static_cast<std::size_t>(y) * stride, px + static_cast<std::size_t>(y + 1) * stride,
                       px + static_cast<std::size_t>(rows - 1 - y) * stride);
  return true;
}

}  // namespace lumavist::frames
