// The simulated network camera: a webcam's parameter table with ranges and values, the
// flips, negative and colour mode, and its capture size. It streams nothing; it stands
// for a camera whose settings the program's dialogs change.
#pragma once

#include <string>

#include "camera.h"

namespace tarnelm {

class SimCamera final : public Camera {
 public:
  explicit SimCamera(std::u16string address);

  HRESULT Put(std::uint32_t id, std::int32_t value) override { return parameters_.Put(id, value); }
  void Describe(TarnelmDeviceInfo* info) const override;
  HRESULT CapSize(std::int32_t* width, std::int32_t* height) const override {
    *width = kWidth;
    *height = kHeight;
    return S_OK;
  }
  static constexpr std::int32_t kWidth = 1920;
  static constexpr std::int32_t kHeight = 1080;

 private:
  std::u16string address_;
  std::u16string name_;
};

}  // namespace tarnelm
