/*
 * Turns the defining points of a shape into the pixels along its outline and reads the image's
 * colour at each. ShapeProfilePoints joins the points with LinePoints, and its result is the input
 * of SampleStillProfile. Samples come out as red, green, blue whatever the pixel format, and the
 * returned maximum gives their scale.
 */
#include "processing/profile_sampling.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "processing/depth_classes.h"

namespace lumavist::processing {

bool IsProfileShape(std::int32_t code) {
  return code == 2 || code == 6 || code == 16 || code == 17 || code == 19 || code == 26;
}

void CollectLinePoint(std::int32_t x, std::int32_t y, std::vector<ProfilePoint>& points) {
  const ProfilePoint p{x, y};
  // Drops only a direct repeat, so a path that crosses itself keeps both visits.
  if (points.empty() || !(points.back() == p)) points.push_back(p);
}

void LinePoints(ProfilePoint from, ProfilePoint to, std::vector<ProfilePoint>& points) {
  const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x, dy = static_cast<std::int64_t>(to.y) - from.y;
  const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  // `to` is left out, as the next segment of a path begins there. From (0,0) to (4,2) this
  // collects (0,0), (1,1), (2,1) and (3,2); equal ends collect nothing.
  for (std::int64_t i = 0; i < n; ++i) {
    // Rounded half away from zero, so a line and its reverse pass through the same pixels.
    const auto step = [n, i](std::int64_t d) {
      const std::int64_t num = 2 * i * d + (d >= 0 ? n : -n);
      return num / (2 * n);
    };
    CollectLinePoint(static_cast<std::int32_t>(from.x + step(dx)), static_cast<std::int32_t>(from.y + step(dy)),
                     points);
  }
}

std::vector<ProfilePoint> ShapeProfilePoints(std::int32_t code, const std::vector<ProfilePoint>& defining) {
  std::vector<ProfilePoint> points;
  if (!IsProfileShape(code) || defining.size() < 2) return points;
  if (code == 2) {
    LinePoints(defining[0], defining[1], points);
    return points;
  }
  for (std::size_t i = 0; i + 1 < defining.size(); ++i) LinePoints(defining[i], defining[i + 1], points);
  // These two codes are closed shapes, so the last point is joined to the first.
  if (code == 6 || code == 26) LinePoints(defining.back(), defining.front(), points);
  return points;
}

std::int32_t SampleStillProfile(const image::PackedDib& image, const std::vector<ProfilePoint>& points,
                                std::vector<ProfileSample>& samples) {
  samples.clear();
  if (points.size() < 2 || !image::IsValidPackedDib(image)) return 0;
  const image::BitmapInfoHeader h = image.Header();
  const std::uint32_t bits = h.biBitCount;
  const std::uint32_t storage = image::StorageBitsPerPixel(bits);
  const std::size_t stride = image.Stride();
  const bool deep = IsDeepColourBits(bits);
  for (const ProfilePoint& p : points) {
    // Points off the image are skipped, so there can be fewer samples than points.
    if (p.x < 0 || p.y < 0 || p.x >= h.biWidth || p.y >= h.biHeight) continue;
    // Rows are stored bottom-up: with height 10, y = 0 is stored row 9.
    const std::uint8_t* row = image.Pixels() + stride * static_cast<std::size_t>(h.biHeight - p.y - 1);
    ProfileSample s{};
    if (IsPaletteBits(bits)) {
      const std::uint32_t perByte = 8 / bits;
      const std::uint32_t x = static_cast<std::uint32_t>(p.x);
      // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives shift 0 in byte 1.
      const std::uint32_t shift = 8 - bits * (x % perByte + 1);
      const std::uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
      const std::uint8_t* e = image.Palette() + 4 * index;
      s = {e[2], e[1], e[0]};
    } else if (deep) {
      std::uint16_t bgr[3];
      std::memcpy(bgr, row + 6 * static_cast<std::size_t>(p.x), 6);
      s = {bgr[2], bgr[1], bgr[0]};
    } else if (storage == 16) {
      std::uint16_t v;
      std::memcpy(&v, row + 2 * static_cast<std::size_t>(p.x), 2);
      // Scaled to 8 bits: at 12 bits 4095 becomes 255, and a stray 5000 would give 312 and is
      // capped.
      const std::uint16_t grey = static_cast<std::uint16_t>(std::min<std::uint32_t>(v >> (bits - 8), 255));
      s = {grey, grey, grey};
    } else {
      const std::uint8_t* px = row + storage / 8 * static_cast<std::size_t>(p.x);
      s = {px[2], px[1], px[0]};
    }
    samples.push_back(s);
  }
  if (samples.empty()) return 0;
  // A third of the bits belongs to each channel, so 48 bits give 65535.
  return deep ? static_cast<std::int32_t>((1u << (bits / 3)) - 1) : 255;
}

}  // namespace lumavist::processing
