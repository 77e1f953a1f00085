// The built-in colour maps of pseudo colour: control points as red, green and blue
// values in 0..1, single precision.
#pragma once

#include <cstddef>
#include <vector>

namespace vondra {

// Map numbers 1..26.
inline constexpr int kColourMapCount = 26;

// Control points of one map, one entry per point in each channel.
struct ColourMapPoints {
  std::vector<float> red, green, blue;
};

// The points of map `number`; empty for a number outside 1..26.
ColourMapPoints ColourMap(int number);

// The published maps 16..23 as stored rows of (red, green, blue); {nullptr, 0} for other
// numbers.
struct PublishedMap {
  const float (*rgb)[3];
  std::size_t count;
};
PublishedMap PublishedColourMap(int number);

}  // namespace vondra
