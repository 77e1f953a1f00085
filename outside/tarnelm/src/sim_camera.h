// The simulated network camera: a webcam's parameter table with ranges and values, the
// flips, negative and colour mode, and its capture size. It streams nothing; it stands
// for a camera whose settings the program's dialogs change.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/wintypes.h"
#include "tarnelm/tarnelm.h"

namespace tarnelm {

class SimCamera {
 public:
  explicit SimCamera(std::u16string address);

  HRESULT Get(std::uint32_t id, std::int32_t* value) const;
  HRESULT Put(std::uint32_t id, std::int32_t value);
  void Describe(TarnelmDeviceInfo* info) const;
  bool negative() const;
  void set_negative(bool on);
  static constexpr std::int32_t kWidth = 1920;
  static constexpr std::int32_t kHeight = 1080;

 private:
  std::u16string address_;
  std::u16string name_;
  mutable std::mutex mutex_;
  TarnelmParameter table_[64]{};
  std::map<std::uint32_t, std::int32_t> values_;
  bool negative_ = false;
};

}  // namespace tarnelm
