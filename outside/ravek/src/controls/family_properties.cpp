#include "controls/family_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <initializer_list>
#include <utility>

namespace ravek {
namespace {

struct Spec {
  std::int32_t first, last;  // ids first..last share the entry
  std::int32_t minimum, maximum, defaultValue;
  bool readOnly = false;
};

// The his focus-zone grid: 8 columns in the low byte, 6 rows in the next.
constexpr std::int32_t kZoneGrid = 8 | 6 << 8;

const std::initializer_list<Spec> kVreld = {
    {1, 1, 0, 2, 0},        // colour mode: colour, grey, negative
    {3, 4, 0, 1, 0},        // flips
    {6, 6, 0, 2, 0},        // anti-flicker: 50 Hz, 60 Hz, DC
    {7, 7, 0, 1, 1},        // auto exposure
    {8, 8, 0, 2, 1},        // white-balance mode
    {12, 12, 1, 2000, 40},  // exposure (ms)
    {14, 14, 0, 100, 0},    // gain
    {65, 65, 0, 15, 8},     // sharpness
    {66, 67, 0, 15, 8},     // saturation, contrast
    {68, 68, 0, 255, 128},  // auto-exposure target
    {69, 69, 0, 255, 128},  // red gain
    {71, 71, 0, 255, 128},  // blue gain
    {72, 72, 0, 63, 32},    // gamma
    {73, 73, 0, 15, 0},     // denoise
    {113, 116, 0, 4095, 0}, // white-balance rectangle
};

const std::initializer_list<Spec> kHis = {
    {2, 3, 0, 1, 0},           // flips
    {4, 4, 16, 235, 120},      // auto-exposure target
    {5, 5, 0, 100, 0},         // denoise
    {6, 8, 0, 4095, 0},        // white-balance rectangle left, width, top
    {10, 10, 0, 4095, 0},      // and height
    {14, 14, 0, 0xFFFF, 0x8080},  // nxp gains: red bits 0-7, blue bits 8-15
    {16, 16, 0, 2, 1},         // white-balance mode
    {17, 17, 1, 1000, 33},     // exposure (ms)
    {18, 18, 0, 1, 1},
    {19, 19, 0, 1, 1},         // auto exposure
    {20, 20, 0, 20, 11, true}, // his level
    {22, 22, 0, 100, 50},      // sharpness
    {23, 23, 0, 255, 128},     // saturation
    {24, 24, 20, 180, 100},    // gamma
    {25, 25, -100, 100, 0},    // contrast
    {26, 26, -64, 64, 0},      // brightness
    {27, 27, 0, 2, 1},         // anti-flicker: 60 Hz, 50 Hz, DC
    {28, 30, 0, 255, 128},     // red, green, blue gains
    {31, 31, -180, 180, 0},    // hue
    {32, 32, 0, 1, 0},         // colour or grey
    {33, 33, 0, 1000, 500},    // focus position
    {34, 34, 0, 2, 0},         // auto-focus mode
    {35, 35, 0, kZoneGrid, 0}, // focus zone (the maximum is the grid)
    {36, 36, 0, 3, 0, true},   // focus state
    {37, 37, 0, 20000, 10000, true},  // focus travel (µm)
    {39, 39, 0, 0x7FFFFFFF, 20240001, true},  // serial number
    {50, 50, 1, 40, 8},        // bit rate
    {51, 51, 0, 100, 50},      // light adjustment
    {52, 52, 0, 1, 0},         // dual-mode zoom
    {54, 54, 0, 2, 0},         // working-distance focus mode
    {55, 56, 0, 10000, 0, true},
    {57, 58, 0, 10000, 0},
    {59, 61, 0, 10000, 0, true},
    {62, 62, 0, 1, 0},
    {63, 64, 0, 10000, 0},
};

const std::initializer_list<Spec> kQuib = {
    {5, 5, 100, 5000, 100},         // gain (percent)
    {6, 6, 100, 10000000, 33333},   // exposure (µs)
    {7, 7, 0, 1, 1},                // auto exposure
    {8, 8, 16, 220, 120},           // auto-exposure target
    {9, 12, 0, 4095, 0},            // exposure rectangle
    {13, 13, 0, 3, 1},              // white-balance mode (3: balance on the rectangle once)
    {14, 17, 0, 4095, 0},           // white-balance rectangle
    {18, 18, 1, 255, 128},          // red gain
    {19, 19, 1, 255, 64},           // green gain
    {20, 20, 1, 255, 128},          // blue gain
    {21, 22, 0, 1, 0},              // flips
    {23, 23, INT32_MIN, INT32_MAX, 0},  // flat-field state word / frame count (below)
    {24, 24, 0, 1, 0},              // flat-field start
    {25, 25, 0, 0, 0},              // level range once (0 written)
    {26, 26, 0, 0xFFFFFF, 0},       // level range low, a byte per channel
    {27, 27, 0, 0xFFFFFF, 0xFFFFFF},// and high
    {39, 39, 0, 8, 0},              // light source
};

}  // namespace

FamilyProperties::FamilyProperties(std::int32_t family) : family_(family) {
  const std::initializer_list<Spec>* specs = family == kFamilyVreld ? &kVreld
                                             : family == kFamilyHis ? &kHis
                                             : family == kFamilyQuib ? &kQuib
                                                                     : nullptr;
  if (!specs) return;
  for (const Spec& s : *specs)
    for (std::int32_t id = s.first; id <= s.last; ++id)
      entries_[id] = {s.minimum, s.maximum, s.defaultValue, s.readOnly, s.defaultValue};
}

void FamilyProperties::SetHisLevel(std::int32_t level) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(20);
  if (family_ != kFamilyHis || it == entries_.end() || level < 0) return;
  it->second.value = it->second.defaultValue = level;
  it->second.maximum = std::max(it->second.maximum, level);
}

HRESULT FamilyProperties::Get(std::int32_t id, std::int32_t* value) const {
  if (!value) return E_POINTER;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return E_INVALIDARG;
  *value = it->second.value;
  return S_OK;
}

HRESULT FamilyProperties::Put(std::int32_t id, std::int32_t value) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return E_INVALIDARG;
  Entry& e = it->second;
  if (e.readOnly) return E_ACCESSDENIED;
  std::int32_t maximum = e.maximum;
  // The focus zone is an index into the grid its maximum describes.
  if (family_ == kFamilyHis && id == 35) maximum = (e.maximum & 0xFF) * ((e.maximum >> 8) & 0xFF) - 1;
  if (value < e.minimum || value > maximum) return E_INVALIDARG;
  if (family_ == kFamilyQuib && (id == kQuibFlatState || id == kQuibFlatStart)) return PutFlatField(id, value);
  e.value = value;
  if (TouchesRegionBalance(id)) BalanceOnRegion();
  return S_OK;
}

void FamilyProperties::SetRegionMean(RegionMean mean) {
  std::lock_guard lock(mutex_);
  regionMean_ = std::move(mean);
}

std::int32_t FamilyProperties::ValueOf(std::int32_t id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? 0 : it->second.value;
}

void FamilyProperties::SetClamped(std::int32_t id, std::int32_t value) {
  const auto it = entries_.find(id);
  if (it != entries_.end()) it->second.value = std::clamp(value, it->second.minimum, it->second.maximum);
}

bool FamilyProperties::TouchesRegionBalance(std::int32_t id) const {
  switch (family_) {
    case kFamilyVreld: return id == 8 || (id >= 113 && id <= 116);
    case kFamilyHis: return id == 16 || (id >= 6 && id <= 8) || id == 10;
    case kFamilyQuib: return id >= 13 && id <= 17;
    default: return false;
  }
}

void FamilyProperties::BalanceOnRegion() {
  const std::int32_t modeId = family_ == kFamilyVreld ? 8 : family_ == kFamilyHis ? 16 : 13;
  std::int32_t mode = ValueOf(modeId);
  if (family_ == kFamilyQuib && mode == 3) entries_[modeId].value = mode = 2;
  if (mode != 2 || !regionMean_) return;
  std::int32_t l = 0, t = 0, r = 0, b = 0;
  if (family_ == kFamilyVreld) {
    l = ValueOf(113), r = ValueOf(114), t = ValueOf(115), b = ValueOf(116);
  } else if (family_ == kFamilyHis) {
    l = ValueOf(6), r = l + ValueOf(7), t = ValueOf(8), b = t + ValueOf(10);
  } else {
    l = ValueOf(14), t = ValueOf(15), r = ValueOf(16), b = ValueOf(17);
  }
  double bgr[3] = {0, 0, 0};
  if (r <= l || b <= t || !regionMean_(l, t, r, b, bgr)) return;
  // Green stays at the family's middle gain; red and blue are scaled to match it.
  const std::int32_t base = family_ == kFamilyVreld ? 32 : 128;
  const auto scaled = [&](double channel) {
    return static_cast<std::int32_t>(std::lround(base * bgr[1] / std::max(channel, 1.0)));
  };
  const std::int32_t red = std::clamp(scaled(bgr[2]), 1, family_ == kFamilyVreld ? 63 : 255);
  const std::int32_t blue = std::clamp(scaled(bgr[0]), 1, family_ == kFamilyVreld ? 63 : 255);
  if (family_ == kFamilyVreld) {
    SetClamped(69, red), SetClamped(71, blue);
  } else if (family_ == kFamilyHis) {
    SetClamped(28, red), SetClamped(29, base), SetClamped(30, blue);
    SetClamped(14, red | blue << 8);
  } else {
    SetClamped(18, red), SetClamped(19, base), SetClamped(20, blue);
    wbChanged_ = true;
  }
}

bool FamilyProperties::TakeWhiteBalanceChange() {
  std::lock_guard lock(mutex_);
  return std::exchange(wbChanged_, false);
}

HRESULT FamilyProperties::PutFlatField(std::int32_t id, std::int32_t value) {
  Entry& state = entries_[kQuibFlatState];
  const auto word = static_cast<std::uint32_t>(state.value);
  const std::uint32_t field = word & 0xFF;
  if (id == kQuibFlatStart) {
    // A capture starts from nothing taken; a field already there stays as it is meanwhile.
    if (value == 1) state.value = static_cast<std::int32_t>((flatFrames_ << 16) | field);
    return S_OK;
  }
  const auto v = static_cast<std::uint32_t>(value);
  if ((v & 0xFF000000u) == 0xFF000000u) {
    const std::uint32_t n = v & 0xFFu;
    if (n == 0) return E_INVALIDARG;
    flatFrames_ = n;
    return S_OK;
  }
  if (v > 1) return E_INVALIDARG;
  if (field != 1 && field != 2) return E_UNEXPECTED;  // nothing to switch
  state.value = static_cast<std::int32_t>((word & ~0xFFu) | (v ? 1u : 2u));
  return S_OK;
}

bool FamilyProperties::AdvanceFlatField() {
  std::lock_guard lock(mutex_);
  if (family_ != kFamilyQuib) return false;
  Entry& state = entries_[kQuibFlatState];
  const auto word = static_cast<std::uint32_t>(state.value);
  const std::uint32_t total = (word >> 16) & 0xFF, done = ((word >> 8) & 0xFF) + 1;
  if (total == 0) return false;
  // The finished field is there and not yet switched on.
  state.value = static_cast<std::int32_t>(done >= total ? 2u : (total << 16) | (done << 8) | (word & 0xFF));
  return true;
}

HRESULT FamilyProperties::Range(std::int32_t id, std::int32_t* minimum, std::int32_t* maximum,
                                std::int32_t* defaultValue) const {
  if (!minimum || !maximum || !defaultValue) return E_POINTER;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return E_INVALIDARG;
  *minimum = it->second.minimum;
  *maximum = it->second.maximum;
  *defaultValue = it->second.defaultValue;
  return S_OK;
}

}  // namespace ravek
