// The automatic count's records: the classes a view counts with, their options, the
// per-class records the segmentation engine takes and the object records it delivers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumavist::count {

// At most this many presets of a count dialog are saved through "Save..." and offered in
// its Preset menu.
inline constexpr std::size_t kMaxMenuPresets = 32;

// "No limit": the largest single-precision value, kept as a double.
inline constexpr double kNoLimit = 3.4028234663852886e38;

// Method codes of a class.
enum CountMethod : std::int32_t {
  kMethodRgbHistogram = 0,
  kMethodHsvHistogram = 1,
  kMethodColourCube = 2,
  kMethodWatershed = 3,
  kMethodOtsuDark = 4,
  kMethodOtsuBright = 5,
};

// Sample bounds. RGB histogram and colour cube: red, green, blue. HSV histogram: value,
// saturation, hue (in that order of the pairs).
struct CountRange {
  std::int32_t rmin = 0, rmax = 0, gmin = 0, gmax = 0, bmin = 0, bmax = 0;
  bool operator==(const CountRange&) const = default;
};
static_assert(sizeof(CountRange) == 24);

// One colour box; a non-zero invert excludes the box instead of including it.
struct CountCube {
  CountRange range;
  std::int32_t invert = 0;
  bool operator==(const CountCube&) const = default;
};
static_assert(sizeof(CountCube) == 28);

struct CountAutoParam {
  std::int32_t enable = 1;
  std::int32_t method = kMethodOtsuDark;
  CountRange range;              // methods 0 and 1
  std::vector<CountCube> cubes;  // method 2
  bool operator==(const CountAutoParam&) const = default;
};

// Label colour and the area and perimeter limits of one class (pixel units). Each number
// is its text parsed; an empty text is 0 for a minimum and kNoLimit for a maximum.
struct CountOptions {
  std::uint32_t labelColour = 65280;
  std::int32_t areaOn = 1;
  double minArea = 10, maxArea = kNoLimit;
  std::u16string minAreaText = u"10", maxAreaText;
  std::int32_t perimeterOn = 0;
  double minPerimeter = 0, maxPerimeter = kNoLimit;
  std::u16string minPerimeterText, maxPerimeterText;
  bool operator==(const CountOptions&) const = default;
};

struct CountAutoClass {
  std::u16string category;
  std::uint32_t colour = 255;  // object colour, 0x00BBGGRR
  CountAutoParam param;
  CountOptions options;
  bool operator==(const CountAutoClass&) const = default;
};

// A named copy of a whole class list, offered only on images of the same bit count.
struct CountAutoSave {
  std::u16string name;
  std::int32_t bits = 24;
  std::vector<CountAutoClass> classes;
  bool operator==(const CountAutoSave&) const = default;
};

#pragma pack(push, 1)
// The method record of one class as the engine takes it (48 bytes).
struct SegmMethodParam {
  std::int32_t enable = 0;
  std::int32_t method = 0;
  CountRange range;
  std::int32_t cubeCount = 0;
  std::int32_t zero = 0;
  const CountCube* cubes = nullptr;
};
// The drawing and filtering record of one class (56 bytes).
struct SegmClassProps {
  std::int32_t blue = 0, green = 0, red = 0;  // object colour times the level scale
  std::int32_t zero1 = 0;
  double maxArea = 0, minArea = 0, maxPerimeter = 0, minPerimeter = 0;
  std::uint32_t labelColour = 0;
  std::int32_t zero2 = 0;
};
// One counted object as the engine delivers it (48 bytes).
struct CountObjectRecord {
  std::int32_t id = 0;
  std::int32_t classIndex = 0;
  float x = 0, y = 0;  // label position, image pixels, rows from the top
  std::uint8_t reserved[8] = {};
  double intensity = 0;
  double area = 0;
  double perimeter = 0;
};
#pragma pack(pop)
static_assert(sizeof(SegmMethodParam) == 48 && offsetof(SegmMethodParam, cubeCount) == 32 &&
              offsetof(SegmMethodParam, cubes) == 40);
static_assert(sizeof(SegmClassProps) == 56 && offsetof(SegmClassProps, maxArea) == 16 &&
              offsetof(SegmClassProps, labelColour) == 48);
static_assert(sizeof(CountObjectRecord) == 48 && offsetof(CountObjectRecord, intensity) == 24 &&
              offsetof(CountObjectRecord, area) == 32 && offsetof(CountObjectRecord, perimeter) == 40);

// Level scale of a count image: 2^(d - 8) for the deep-colour bit counts (d = bits / 3),
// else 1.
constexpr std::int32_t LevelScale(std::int32_t bitCount) {
  switch (bitCount) {
    case 30: return 4;
    case 33: return 8;
    case 36: return 16;
    case 42: return 64;
    case 48: return 256;
    default: return 1;
  }
}
// The largest sample level: 2^d - 1 for deep colour, else 255.
constexpr std::int32_t LevelMaximum(std::int32_t bitCount) { return LevelScale(bitCount) * 256 - 1; }

inline SegmClassProps MakeSegmClassProps(std::uint32_t colour, const CountOptions& options, std::int32_t scale) {
  SegmClassProps p;
  p.labelColour = options.labelColour;
  p.blue = static_cast<std::int32_t>((colour >> 16) & 255) * scale;
  p.green = static_cast<std::int32_t>((colour >> 8) & 255) * scale;
  p.red = static_cast<std::int32_t>(colour & 255) * scale;
  // The user may type the limits either way round.
  if (options.areaOn) {
    p.minArea = std::min(options.minArea, options.maxArea);
    p.maxArea = std::max(options.minArea, options.maxArea);
  } else {
    p.minArea = 0;
    p.maxArea = kNoLimit;
  }
  if (options.perimeterOn) {
    p.minPerimeter = std::min(options.minPerimeter, options.maxPerimeter);
    p.maxPerimeter = std::max(options.minPerimeter, options.maxPerimeter);
  } else {
    p.minPerimeter = 0;
    p.maxPerimeter = kNoLimit;
  }
  return p;
}

// The method record of a class; its cube address points into the class, which must stay
// unchanged while the record is used.
inline SegmMethodParam MakeSegmMethodParam(const CountAutoParam& param) {
  SegmMethodParam m;
  m.enable = param.enable;
  m.method = param.method;
  m.range = param.range;
  m.cubeCount = static_cast<std::int32_t>(param.cubes.size());
  m.cubes = param.cubes.empty() ? nullptr : param.cubes.data();
  return m;
}

}  // namespace lumavist::count
