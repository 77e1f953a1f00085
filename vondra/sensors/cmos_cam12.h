// Family 12: a 1.3-megapixel colour camera on the plain CMOS base. Its sensor has 8-bit
// register addresses in pages (0xF0 selects one) with 16-bit values and is reached with
// the firmware's own request codes 0x12 and 0x13; no chip id. The line timing is the
// firmware's (a fast and a slow setting), the colour channels have gain registers of their
// own, and frames come from bulk endpoint 2 with no trailer, through a fixed tone table.
#pragma once

#include <cstdint>
#include <span>

#include "device/families/cmos.h"
#include "device/model_start.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace cmos12 {
// The gain code of the sensor's channel gain registers for a gain in percent.
std::uint16_t GainCode(std::uint32_t gainPercent);
// Clocks of a line at the speed level (24 clocks a microsecond).
std::uint32_t LineClocks(std::uint16_t speed);
// The 8-bit output tone table the family's frames go through.
std::span<const std::uint8_t, 256> ToneTable();
}  // namespace cmos12

class CCmosCam12 : public CCmos, public FamilyControl {
 public:
  CCmosCam12(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  HRESULT ModelOpen();
  // The start table, the window of the resolution, the speed again, then streaming.
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  // No still switching: a still is taken at the streaming resolution.
  void ModelStill(std::uint8_t, bool, bool) {}
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  std::uint8_t ReadRequestCode() override { return 0x12; }
  std::uint8_t WriteRequestCode() override { return 0x13; }

 private:
  void WriteWindow(std::uint8_t resolution);
};

}  // namespace vondra
