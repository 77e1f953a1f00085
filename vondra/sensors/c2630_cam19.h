// Family 19: an 8-megapixel camera of the same SMIA-style sensor line behind the 2630
// bridge as families 04, 06 and 08, with its own window offsets, a fixed 168-clock
// exposure conversion rounded to the nearest line, its own line-length table, and the
// bridge table's link row at 09 on every record.
#pragma once

#include <cstdint>

#include "sensors/c2630_cam04.h"

namespace vondra {

namespace cam19 {
inline constexpr smia2630::Layout kLayout{3264, 2448, 2, 392, 294, 424, 318, true};
inline constexpr std::uint32_t kClocksPerUs = 168;
}  // namespace cam19

class C2630Cam19 : public CSmia2630Cam {
 public:
  C2630Cam19(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CSmia2630Cam(cam19::kLayout, usb, model, store, path) {}

  // Lines = t x 168 / line length, rounded; at least 8 (also for a line length of 0 or a
  // count past 32 bits).
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
};

}  // namespace vondra
