// The parts the four USB accessories share: a USB device without frames, its 16-bit
// register write (one masked hardware-register request) and read (the FPGA register
// read), and the identity check of the two accessories that carry a chip id.
#pragma once

#include <cstdint>
#include <functional>

#include "device/cusb.h"
#include "device/front_buffer.h"
#include "device/model_start.h"

namespace vondra {

class Implcfg;

// An identity check that never sees the expected chip id ends the open with this.
inline constexpr HRESULT kAccessoryIdTimeout = static_cast<HRESULT>(0x8007001F);
inline constexpr std::uint32_t kIdentityPollMs = 100;
inline constexpr std::uint32_t kIdentityLimitMs = 2000;

class AccessoryDevice : public CUsb {
 public:
  // Every accessory keeps four transfer slots and is no bridge device.
  static constexpr std::uint32_t kSlotCount = 4;

  AccessoryDevice(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path,
                  std::uint8_t bulkEndpoint);

  // Accessories send no frames: starting, stills and grabs have nothing to do.
  HRESULT ModelStart(const ModelStartRequest&) { return E_NOTIMPL; }
  void ModelStop() {}
  void ModelStill(std::uint8_t, bool, bool) {}
  int ModelGrabFrame(FrontBuffer&, std::int32_t, std::int32_t, platform::Event*, std::uint32_t) { return -1; }

  // One 16-bit register write: request 0x0D alone, index and value masked.
  HRESULT WriteAccessoryReg(std::uint16_t reg, std::uint16_t value);

 protected:
  // Polls `read` every 100 ms until it answers `expected` (or the trace word skips the
  // check after the first read); 0x8007001F once 2000 ms have passed without it.
  HRESULT AwaitChipId(std::uint16_t expected, const std::function<std::uint16_t()>& read);
};

}  // namespace vondra
