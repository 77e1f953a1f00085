// `C2630`: CMOS cameras on the 2630 bridge. The bridge has its own streaming modes
// (request 0x01 with index 15), reports when its bulk stream has drained (0x37),
// takes the frame format in one request (0x11) and proves itself with a challenge
// self check instead of the plain status byte. Its models set `C2630Mode` at
// construction, which also selects the bridge's frame layout and status rules.
#pragma once

#include <cstdint>

#include "device/families/cmos.h"

namespace vondra {

class C2630 : public CCmos {
 public:
  using CCmos::CCmos;
  ~C2630() override;  // the close sequence runs this class's bLegacyInit and bLegacyFini

  // Modes 0 and 1 mean nothing to the bridge (S_FALSE, nothing sent); the models use
  // 3 to start streaming, 4 before and 2 after a format change.
  HRESULT bLegacyInit(std::uint8_t mode) override;
  void bLegacyFini() override;
  HRESULT bCheckSelf() override;

  HRESULT Set2630Format(std::uint16_t width, std::uint16_t height);
  // 1 once the bulk stream has stopped; a failed request reads as 0.
  std::uint8_t bIsBulkStop();

 private:
  // Polls bIsBulkStop until it answers 1, at most 100 times.
  bool WaitBulkStop();
};

}  // namespace vondra
