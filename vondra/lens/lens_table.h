// The EF-mount lenses the library knows by the id a lens reports, with the focus curves
// of those whose working distance can be turned into a focus-motor position, and the
// aperture codes (eighth stops: f-number = sqrt(2^(code/8 - 1))) with their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vondra {

struct LensFocusCurve {
  std::uint16_t focalLength = 0;  // mm
  double c[7] = {};               // c0 (d^6) .. c6 (constant)
};

struct LensRecord {
  std::uint16_t id = 0;
  std::uint16_t domainLow = 0;  // working distances the curves hold for; 0, 0 without curves
  std::uint16_t domainHigh = 0;
  const char* name = nullptr;
  std::span<const LensFocusCurve> curves;  // ascending focal length
};

// The motor position of working distance d, truncated toward zero.
std::int32_t LensFocusPolynomial(const LensFocusCurve& curve, double d);

// The first record with this id; null when the lens is unknown.
const LensRecord* FindLens(std::uint16_t id);
// Every record, in table order.
std::span<const LensRecord> LensTable();

inline constexpr std::size_t kApertureCount = 30;
struct ApertureEntry {
  std::uint8_t code;
  const char* name;
};
std::span<const ApertureEntry, kApertureCount> ApertureTable();
// The aperture names in table order (what a lens record's name pointer points into).
const char* const* ApertureNames();

double FNumberOfCode(int code);

// The run of table codes from the largest code not above `widest` to the smallest not
// below `narrowest`, its first entry replaced by `widest` and its last by `narrowest`;
// `firstIndex` receives the table index of the run's first code.
std::vector<std::uint8_t> ApertureList(std::uint8_t widest, std::uint8_t narrowest, std::size_t* firstIndex);

}  // namespace vondra
