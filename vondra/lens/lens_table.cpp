/*
 * Holds constant tables of lenses, focus curves and aperture codes, with small lookups over them.
 * Lens rows view the curve arrays through spans, and callers get pointers and spans into these
 * tables, so nothing is copied or freed. The lookups change no shared state and need no order of
 * calls. The aperture names are derived from the code table, so one index serves both, and the
 * index that the list builder reports can be used on the names directly.
 */
#include "lens/lens_table.h"

#include <array>
#include <cmath>

namespace vondra {

namespace {

// Only these rows of the focus curves are published: lens 241's one curve, and the
// shortest and longest focal lengths of lenses 4146 and 36912.
constexpr LensFocusCurve kCurves241[] = {
    {50, {-1.340665e-9, 1.285261e-6, -5.001453e-4, 0.1014881, -11.4507, 703.1916, -15843.59}}};
constexpr LensFocusCurve kCurves4146[] = {
    {18, {-3.541967e-9, 2.330496e-6, -6.156552e-4, 0.08361256, -6.193748, 242.6227, -3048.231}},
    {55, {-3.402662e-9, 2.242174e-6, -5.938291e-4, 0.08099413, -6.041102, 239.0464, -3188.051}}};
constexpr LensFocusCurve kCurves36912[] = {
    {18, {-2.546953e-10, 2.635578e-7, -1.110771e-4, 0.0245811, -3.070991, 216.6206, -4412.703}},
    {135, {-2.825034e-10, 2.876339e-7, -1.191653e-4, 0.02591899, -3.186716, 222.0881, -4977.6}}};

// Rows with 0, 0 and an empty span have no curve, so check the span before indexing it. The spans
// do not own their arrays, which therefore need static storage.
const LensRecord kLenses[] = {
    {50, 0, 0, "Canon EF-S 18-200mm f/3.5-5.6 IS", {}},
    {127, 0, 0, "Tamron 18-200mm f/3.5-6.3 Di II VC (B018)", {}},
    {172, 0, 0, "Sigma 150-600mm f/5-6.3 DG OS HSM|S", {}},
    {237, 0, 0, "Canon EF 24-105mm f/4L IS USM", {}},
    {239, 0, 0, "Canon EF 85mm f/1.2L II USM", {}},
    {241, 45, 255, "Canon EF 50mm f/1.2L USM", kCurves241},
    {250, 0, 0, "Canon EF 24mm f/1.4L II USM", {}},
    {488, 0, 0, "Canon EF-S 15-85mm f/3.5-5.6 IS USM", {}},
    {495, 0, 0, "Canon EF 24-70mm f/2.8L II USM", {}},
    {503, 0, 0, "Canon EF 24mm f/2.8 IS USM", {}},
    {504, 0, 0, "Canon EF 24-70mm f/4L IS USM", {}},
    {507, 0, 0, "Canon EF 16-35mm f/4L IS USM", {}},
    {747, 0, 0, "Canon EF 100-400mm f/4.5-5.6L IS II USM", {}},
    {750, 0, 0, "Canon EF 35mm f/1.4L II USM", {}},
    {751, 0, 0, "Canon EF 16-35mm f/2.8L III USM", {}},
    {4143, 0, 0, "Tamron 18-200mm f/3.5-6.3 Di III VC (A14)", {}},
    {4146, 26, 183, "Canon EF-S 18-55mm f/3.5-5.6 IS STM", kCurves4146},
    {4150, 0, 0, "Canon EF-S 10-18mm f/4.5-5.6 IS STM", {}},
    {4156, 0, 0, "Canon EF 50mm f/1.8 STM", {}},
    {4158, 0, 0, "Canon EF-S 18-55mm f/4-5.6 IS STM", {}},
    {36912, 40, 272, "Canon EF-S 18-135mm f/3.5-5.6 IS USM", kCurves36912},
    {43700, 0, 0, "Canon EF 35mm f/1.4L USM", {}},
    {43718, 0, 0, "Canon EF 50mm f/1.4 USM", {}},
};

// Codes must stay ascending, because both scans in ApertureList rely on it.
constexpr std::array<ApertureEntry, kApertureCount> kApertures = {{
    {13, "1.2"}, {16, "1.4"}, {19, "1.6"}, {22, "1.8"}, {24, "2"},   {26, "2.2"}, {29, "2.5"}, {32, "2.8"},
    {35, "3.2"}, {37, "3.5"}, {40, "4"},   {43, "4.5"}, {45, "5"},   {48, "5.6"}, {51, "6.3"}, {53, "7.1"},
    {56, "8"},   {59, "9"},   {61, "10"},  {64, "11"},  {67, "13"},  {69, "14"},  {72, "16"},  {75, "18"},
    {77, "20"},  {79, "22"},  {82, "25"},  {85, "29"},  {88, "32"},  {91, "36"},
}};

const std::array<const char*, kApertureCount> kApertureNames = [] {
  std::array<const char*, kApertureCount> names{};
  for (std::size_t i = 0; i < kApertureCount; ++i) names[i] = kApertures[i].name;
  return names;
}();

}  // namespace

// Horner's scheme: each round multiplies the sum so far by d and adds the next coefficient, so the
// array must run from the highest power down to the constant.
std::int32_t LensFocusPolynomial(const LensFocusCurve& curve, double d) {
  double v = 0;
  for (double c : curve.c) v = v * d + c;
  return static_cast<std::int32_t>(v);
}

const LensRecord* FindLens(std::uint16_t id) {
  for (const LensRecord& r : kLenses)
    if (r.id == id) return &r;
  return nullptr;
}

std::span<const LensRecord> LensTable() { return kLenses; }

std::span<const ApertureEntry, kApertureCount> ApertureTable() { return kApertures; }

const char* const* ApertureNames() { return kApertureNames.data(); }

// Dividing by 8.0 keeps the fraction: code 13 gives 2^0.625 = 1.54, whose root is about 1.24,
// listed as "1.2".
double FNumberOfCode(int code) { return std::sqrt(std::pow(2.0, code / 8.0 - 1.0)); }

std::vector<std::uint8_t> ApertureList(std::uint8_t widest, std::uint8_t narrowest, std::size_t* firstIndex) {
  std::size_t first = 0;
  // Keeps the last match; a widest below 13 matches nothing and leaves index 0.
  for (std::size_t i = 0; i < kApertureCount; ++i)
    if (kApertures[i].code <= widest) first = i;
  std::size_t last = kApertureCount - 1;
  // Walks down so that the smallest matching code wins; a narrowest above 91 leaves the last
  // index. The test decrements i before the body, so the unsigned index stops at 0 without
  // wrapping.
  for (std::size_t i = kApertureCount; i-- > 0;)
    if (kApertures[i].code >= narrowest) last = i;
  if (firstIndex) *firstIndex = first;
  std::vector<std::uint8_t> list;
  // A reversed range gives an empty list, though firstIndex has already been written.
  if (narrowest < widest) return list;
  if (last < first) last = first;
  for (std::size_t i = first; i <= last; ++i) list.push_back(kApertures[i].code);
  // The lens's own limits replace the end codes: 30 to 50 selects 29 to 51, then becomes 30, 32,
  // ... 48, 50.
  list.front() = widest;
  list.back() = narrowest;
  return list;
}

}  // namespace vondra
