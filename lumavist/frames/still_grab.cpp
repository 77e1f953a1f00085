/*
 * Works out which part of a captured picture to keep, cuts it out of a packed DIB, and gives the
 * scale of a capture as an unreduced numerator and denominator. GrabCropRect carries the view's
 * region from live to still pixels and combines it with the still preset; CropGrab then copies
 * such a rectangle row by row. The functions keep no state, and bad input yields nullopt or an
 * empty picture.
 */
#include "frames/still_grab.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "settings/mul_div.h"

namespace lumavist::frames {

std::optional<GrabRect> GrabCropRect(const GrabCropInput& in) {
  if (in.width <= 0 || in.height <= 0) return std::nullopt;
  GrabRect r{0, 0, in.width, in.height};
  // Only the two RGB formats are cropped; any other format keeps its whole picture.
  const bool colour = in.format == kCaptureRgb24 || in.format == kCaptureRgb48;
  if (in.crop && colour) {
    r = {0, 0, in.liveWidth, in.liveHeight};
    if (in.viewRoi) {
      // Rounds to the nearest pixel, so 10.5 gives 11. NaN and infinity become -1, which the test
      // below rejects, and the clamp comes before the cast because converting an out-of-range
      // double is undefined.
      const auto edge = [](float v) {
        const double e = std::trunc(static_cast<double>(v) + 0.5);
        return std::isfinite(e) ? static_cast<std::int32_t>(std::clamp(e, -1.0, 2147483647.0)) : -1;
      };
      const GrabRect v{edge((*in.viewRoi)[0]), edge((*in.viewRoi)[1]), edge((*in.viewRoi)[2]),
                       edge((*in.viewRoi)[3])};
      // Right and bottom are exclusive: a region ending at the picture's edge is inside it.
      if (v.left >= 0 && v.top >= 0 && v.left < v.right && v.top < v.bottom && v.right <= in.liveWidth &&
          v.bottom <= in.liveHeight)
        r = v;
    }
    // The region is in live pixels but a still may be larger: with a live width of 1920 and a
    // still width of 3840, a left edge of 480 moves to 960.
    if (in.still && in.liveWidth > 0 && in.liveHeight > 0) {
      r.left = settings::MulDiv(r.left, in.width, in.liveWidth);
      r.right = settings::MulDiv(r.right, in.width, in.liveWidth);
      r.top = settings::MulDiv(r.top, in.height, in.liveHeight);
      r.bottom = settings::MulDiv(r.bottom, in.height, in.liveHeight);
    }
  }
  if (in.still && colour && in.stillPreset) {
    const auto& p = *in.stillPreset;
    const GrabRect cut{std::max(r.left, p[0]), std::max(r.top, p[1]), std::min(r.right, p[2]),
                       std::min(r.bottom, p[3])};
    // The preset wins when the two do not overlap: a region ending at x = 1000 and a preset from
    // 1200 to 2000 leave the preset alone.
    r = (cut.left < cut.right && cut.top < cut.bottom) ? cut : GrabRect{p[0], p[1], p[2], p[3]};
  }
  // A preset may reach past the picture, so the edges are clamped last; what is then empty gives
  // nullopt.
  r.left = std::clamp(r.left, 0, in.width);
  r.right = std::clamp(r.right, 0, in.width);
  r.top = std::clamp(r.top, 0, in.height);
  r.bottom = std::clamp(r.bottom, 0, in.height);
  if (r.left >= r.right || r.top >= r.bottom) return std::nullopt;
  return r;
}

std::int32_t GrabBitsPerPixel(std::int32_t format) { return format == kCaptureRgb48 ? 48 : 24; }

std::size_t GrabRowBytes(std::int32_t bitsPerPixel, std::int32_t width) {
  // A negative width becomes 0 first, as the unsigned cast would turn it into a huge number.
  return static_cast<std::size_t>(image::RowBytes(static_cast<std::uint64_t>(bitsPerPixel),
                                                  static_cast<std::uint64_t>(std::max(width, 0))));
}

image::PackedDib CropGrab(const image::PackedDib& picture, const GrabRect& rect) {
  if (!picture || picture.size() < image::kInfoHeaderSize) return {};
  const image::BitmapInfoHeader h = picture.Header();
  // These depths are handled without a colour table, so the pixels are taken to start right after
  // the header.
  if (h.biBitCount != 24 && h.biBitCount != 48) return {};
  const std::int32_t width = h.biWidth, height = std::abs(h.biHeight);
  if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom || rect.right > width ||
      rect.bottom > height)
    return {};
  const std::size_t bytesPerPixel = h.biBitCount / 8;
  const std::size_t srcStride = GrabRowBytes(h.biBitCount, width);
  // Checks the buffer against the header's size before any row is read, so a truncated picture
  // cannot lead the copy past its end.
  if (picture.size() < image::kInfoHeaderSize + srcStride * static_cast<std::size_t>(height)) return {};
  const std::int32_t newWidth = rect.right - rect.left, newHeight = rect.bottom - rect.top;
  const std::size_t dstStride = GrabRowBytes(h.biBitCount, newWidth);
  image::PackedDib out = image::PackedDib::Allocate(image::kInfoHeaderSize + dstStride * newHeight);
  if (!out) return {};
  image::BitmapInfoHeader nh = h;
  nh.biWidth = newWidth;
  // A positive height marks the result as bottom-up, matching the row order written below.
  nh.biHeight = newHeight;
  nh.biSizeImage = static_cast<std::uint32_t>(dstStride * newHeight);
  out.SetHeader(nh);
  const std::uint8_t* src = picture.data() + image::kInfoHeaderSize;
  std::uint8_t* dst = out.data() + image::kInfoHeaderSize;
  // The copy writes pixels only, so this gives the padding at the end of each row a defined value.
  std::memset(dst, 0, dstStride * newHeight);
  // Both pictures are bottom-up: picture line y is stored in row (height - 1 - y).
  for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    std::memcpy(dst + static_cast<std::size_t>(newHeight - 1 - (y - rect.top)) * dstStride,
                src + static_cast<std::size_t>(height - 1 - y) * srcStride + rect.left * bytesPerPixel,
                static_cast<std::size_t>(newWidth) * bytesPerPixel);
  return out;
}

std::pair<std::int32_t, std::int32_t> CaptureScalePair(const LiveGeometry& g, bool still) {
  if (still) {
    if (g.stillRatioNumerator != 0 && g.stillRatioDenominator != 0) return {g.stillRatioNumerator, g.stillRatioDenominator};
    return {g.stillFull.width, g.still.width};
  }
  // Unset factors count as 1, and the two multiply: 2 and 2 give 4.
  const std::int32_t bins = std::max(g.binning, 1) * std::max(g.binX, 1);
  // An explicit ratio takes precedence over the widths. Without one, a full width of 4000, a video
  // width of 1000 and bins of 2 give 8000/1000.
  if (g.ratioNumerator != 0 && g.ratioDenominator != 0) return {g.ratioNumerator * bins, g.ratioDenominator};
  return {g.full.width * bins, g.video.width};
}

// Scales the live ratio by the preview width over the picture's width. With a preview and video
// width of 1000, a full width of 4000 and a picture 2000 wide, the pair is 4000000/2000000, a
// scale of 2.
std::pair<std::int32_t, std::int32_t> NetworkStillScalePair(const LiveGeometry& g, std::int32_t pictureWidth) {
  const std::int32_t preview = g.video.width * std::max(g.binning, 1) * std::max(g.binX, 1);
  if (g.ratioNumerator != 0 && g.ratioDenominator != 0)
    return {preview * g.ratioNumerator, g.ratioDenominator * pictureWidth};
  return {preview * g.full.width, g.video.width * pictureWidth};
}

}  // namespace lumavist::frames
