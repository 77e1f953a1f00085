// Family 13: a 1.2-megapixel colour camera on the plain CMOS base. Its sensor has 16-bit
// register addresses with 8-bit values, starts from a long register table, and has no
// chip id to check; frames come from bulk endpoint 2 with no trailer. The exposure is a
// 12-bit line count at a 48-clock microsecond; long exposures stretch the line instead.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "device/families/cmos.h"
#include "device/model_start.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace cmos13 {
using Pair = std::pair<std::uint16_t, std::uint16_t>;
inline constexpr std::uint16_t kSleep = 0xFFFF;  // a table entry that sleeps its value in ms
inline constexpr std::uint32_t kClocksPerUs = 48;
inline constexpr std::uint32_t kMinLines = 6;
inline constexpr std::uint32_t kMaxLines = 4095;  // the count registers hold 12 bits
inline constexpr std::uint32_t kMinFrame = 1000;
std::span<const Pair> TableA();
std::span<const Pair> TableB();
}  // namespace cmos13

class CCmosCam13 : public CCmos, public FamilyControl {
 public:
  CCmosCam13(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  HRESULT ModelOpen();
  // Reset, tables A and B, the window of the current resolution, the speed again, 0x3228.
  HRESULT ModelStart(const ModelStartRequest& start);
  // The sensor held in reset.
  void ModelStop();
  // No still switching: a still is taken at the streaming resolution.
  void ModelStill(std::uint8_t, bool, bool) {}
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  std::uint32_t GetLineLength() override { return LineLength; }

  std::uint32_t LineLength = 0;
  // The line length the sensor holds now (a long exposure stretches it past LineLength).
  std::uint16_t WrittenLineLength = 0;

 private:
  HRESULT WriteTable(std::span<const cmos13::Pair> table);
};

}  // namespace vondra
