// Property stores of the UVC camera families (vreld, his with nxp, quib): each family's
// property ids with their ranges and defaults, as the simulated family cameras answer
// them. There are no drivers for these families here; the stores serve the simulated
// devices and the program's dialogs in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/wintypes.h"

namespace ravek {

inline constexpr std::int32_t kFamilyNone = 0;
inline constexpr std::int32_t kFamilyVreld = 1;
inline constexpr std::int32_t kFamilyHis = 2;
inline constexpr std::int32_t kFamilyQuib = 3;
inline constexpr std::int32_t kQuibFlatState = 23, kQuibFlatStart = 24;

class FamilyProperties {
 public:
  // E_INVALIDARG for an unknown family.
  explicit FamilyProperties(std::int32_t family);
  std::int32_t family() const { return family_; }
  bool Valid() const { return !entries_.empty(); }

  // E_INVALIDARG for an id the family lacks or a value outside its range; E_ACCESSDENIED
  // for a read-only property. Nothing changes on a failure.
  HRESULT Get(std::int32_t id, std::int32_t* value) const;
  HRESULT Put(std::int32_t id, std::int32_t value);
  HRESULT Range(std::int32_t id, std::int32_t* minimum, std::int32_t* maximum, std::int32_t* defaultValue) const;
  // The his level (property 20, read-only to hosts) of the camera model: 40 and above have
  // the focus-zone grid, 80 and above a focus control. Ignored for other families.
  void SetHisLevel(std::int32_t level);

  // Quib flat field, as the camera keeps it: property 23 reads the state word (bits 0-7: 0 no
  // field, 1 field on, 2 field off; 8-15 frames taken; 16-23 frames to take, 0 when idle) and
  // takes 0 or 1 (off, on; only with a field) or 0xFF000000 | n (frames the next capture
  // averages); property 24 = 1 starts the capture. Called once per frame the camera makes:
  // true when the state word changed (the camera then raises its flat-field notice).
  bool AdvanceFlatField();

  // The mean blue, green and red of the camera's picture over a rectangle (left, top,
  // right, bottom); false when it has none there. With it, the camera balances its white
  // on its white-balance rectangle while in region mode (2): its gains are set so that red
  // and blue match green there, whenever the rectangle or the mode is written. A quib
  // camera's mode 3 balances once and reads back as 2.
  using RegionMean = std::function<bool(std::int32_t, std::int32_t, std::int32_t, std::int32_t, double bgr[3])>;
  void SetRegionMean(RegionMean mean);
  // True once after a region balance changed a quib camera's gains (the camera then raises
  // its white-balance notice).
  bool TakeWhiteBalanceChange();

 private:
  struct Entry {
    std::int32_t minimum, maximum, defaultValue;
    bool readOnly;
    std::int32_t value;
  };
  std::int32_t family_;
  mutable std::mutex mutex_;
  std::map<std::int32_t, Entry> entries_;
  HRESULT PutFlatField(std::int32_t id, std::int32_t value);
  bool TouchesRegionBalance(std::int32_t id) const;
  void BalanceOnRegion();
  std::int32_t ValueOf(std::int32_t id) const;
  void SetClamped(std::int32_t id, std::int32_t value);
  RegionMean regionMean_;
  bool wbChanged_ = false;
  std::uint32_t flatFrames_ = 1;  // frames the next flat-field capture averages
};

}  // namespace ravek
