// Line-profile sampling of a still image: the pixel positions along a segment or an
// outline (each segment without its last point, no two equal neighbours), and the red,
// green and blue values read at them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/packed_dib.h"

namespace lumavist::processing {

struct ProfilePoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const ProfilePoint&) const = default;
};
// Red, green, blue.
using ProfileSample = std::array<std::uint16_t, 3>;

// Shape codes with a profile: 2 a segment; 6, 16, 17, 19 and 26 point lists (6 and 26 closed).
bool IsProfileShape(std::int32_t shapeCode);

// Appends (x, y) unless it equals the last point.
void CollectLinePoint(std::int32_t x, std::int32_t y, std::vector<ProfilePoint>& points);
// The points from `from` towards `to`, `to` left out (a digital differential analyser:
// the longer axis steps by one, the other is rounded).
void LinePoints(ProfilePoint from, ProfilePoint to, std::vector<ProfilePoint>& points);
// The points of a shape: code 2 its first two points; the list codes one segment from
// each point to the next, and closed codes one more back to the first. Empty for others.
std::vector<ProfilePoint> ShapeProfilePoints(std::int32_t shapeCode, const std::vector<ProfilePoint>& defining);

// Reads the colour at every point inside the image, in order (rows from the top). The
// result is the largest value a sample can have: 255 for palette, grey and 24/32-bit
// images (deep grey scaled to 8 bits), 2^(bit count / 3) - 1 for deep colour; 0 when
// fewer than two points were given or no point fell inside.
std::int32_t SampleStillProfile(const image::PackedDib& image, const std::vector<ProfilePoint>& points,
                                std::vector<ProfileSample>& samples);

}  // namespace lumavist::processing
