// Notifications from the control layer to the camera object when a one-shot or an
// automatic process reports. Called on the camera's threads.
#pragma once

#include <cstdint>

namespace vondra {

class ImplCallback {
 public:
  virtual void OnExposure() = 0;
  virtual void OnStartCallback(int temp, int tint) = 0;
  virtual void OnWhiteBalance(const int gains[3]) = 0;
  virtual void OnChrome() = 0;
  virtual void OnBlackBalance(const std::uint16_t levels[3]) = 0;
  virtual void OnFfc() = 0;
  virtual void OnDfc() = 0;
  virtual void OnFpnc() = 0;
};

}  // namespace vondra
