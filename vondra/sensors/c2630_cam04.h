// The colour cameras behind the 2630 bridge. `C2630BridgeCam` is what all of them share:
// the bulk stream, the bridge's own registers (unmasked writes of request 0x51), sensor
// registers as masked single writes, the region rules and the window in force.
//
// Families 04, 06 and 08 (and, with its own timing, 19) are built from one SMIA-style
// sensor line (16-bit register addresses, 8-bit values, grouped parameter hold at 0x0104).
// The three families share the tables, the exposure and gain conversions and the start
// sequence; they differ in sensor size, window offsets and the number of binned
// resolutions.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "device/families/c2630.h"
#include "device/model_start.h"
#include "device/roi_rect.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace smia2630 {
inline constexpr std::uint16_t kRegChipHigh = 0x0016;
inline constexpr std::uint16_t kRegChipLow = 0x0017;
inline constexpr std::uint16_t kChipId = 0x0577;
inline constexpr std::uint16_t kRegModeSelect = 0x0100;
inline constexpr std::uint16_t kRegHold = 0x0104;
inline constexpr std::uint8_t kBridgeWriteRequest = 0x51;
inline constexpr std::uint16_t kStartLineLength = 5880;
// Pixel clocks a microsecond on a USB 3 and on a USB 2 record.
inline constexpr std::uint32_t kClocksUsb3 = 420;
inline constexpr std::uint32_t kClocksUsb2 = 168;
inline constexpr std::uint32_t kMaxFrameLines = 65000;
inline constexpr std::int32_t kMinRoiWidth = 320;
inline constexpr std::int32_t kMinRoiHeight = 32;

using Pair = std::pair<std::uint16_t, std::uint8_t>;
// A register of a sensor with 16-bit values.
using Pair16 = std::pair<std::uint16_t, std::uint16_t>;
// The bridge table for a USB 3 (`usb3`) or USB 2 record.
std::span<const Pair> BridgeTable(bool usb3);
// The bridge table of families 14 and 17: its clock row 0x27D0 says 23, its row 0x27F5
// says 20 and its link row 03 on every record.
std::span<const Pair> NewerSensorBridgeTable();
std::span<const Pair> ClockTable();
std::span<const Pair> SettingsTable();
std::span<const Pair> InterfaceTable();
// The binning mode table of resolution 0, 1 or 2.
std::span<const Pair> ModeTable(int index);

// What tells the families of this sensor line apart.
struct Layout {
  std::uint16_t width = 0, height = 0;  // the sensor start's window
  int binnedResolutions = 2;            // 1: only a 2x2 mode beside the full frame
  // Where the window starts on the sensor: at full resolution, and in the binned modes
  // (added to the scaled window origin).
  std::int32_t offsetX = 0, offsetY = 0;
  std::int32_t binnedOffsetX = 0, binnedOffsetY = 0;
  // The bridge table's link row (0x275A) says 09 on every record, not only on USB 2.
  bool linkRowAlways09 = false;
};
inline constexpr Layout kFamily04{3664, 2748, 2, 192, 144, 192, 144, false};
inline constexpr Layout kFamily06{3328, 2548, 1, 360, 244, 360, 244, false};
inline constexpr Layout kFamily08{3840, 3040, 2, 104, 0, 104, 0, false};
}  // namespace smia2630

// Writes the pairs in order; the first failure ends the table and is its result.
HRESULT WriteSensorTable(CCmos& cam, std::span<const smia2630::Pair> table);
HRESULT WriteSensorTable(CCmos& cam, std::span<const smia2630::Pair16> table);

class C2630BridgeCam : public C2630, public FamilyControl {
 public:
  C2630BridgeCam(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path,
                 std::uint16_t startLineLength, std::uint16_t width, std::uint16_t height);

  // ---- what ImplUsb asks of a device class ----
  // The open with both options off; the chip is checked at each sensor start.
  HRESULT ModelOpen();
  void ModelStop() {}
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  std::uint32_t GetLineLength() override { return LineLength; }

  HRESULT WriteBridge(std::uint16_t reg, std::uint8_t value);
  // One 8-bit sensor register (the first byte of the three the read answers).
  HRESULT ReadSensor(std::uint16_t reg, std::uint8_t* value);
  // One 16-bit sensor register (the first two bytes, high byte first).
  HRESULT ReadSensor16(std::uint16_t reg, std::uint16_t* value);

  std::uint16_t LineLength;
  std::uint16_t W, H;  // the window in force
  std::uint8_t CurrentResolution = 0;

 protected:
  // The size of resolution `resolution` in the model record.
  std::pair<std::int32_t, std::int32_t> FullSize(int resolution) const;
  HRESULT WriteBridgeTable(std::span<const smia2630::Pair> table);
  // The bridge's window: registers 0x2710 and 0x2720-0x2727 (offset p each way, w x h),
  // silent on a failed write.
  void WriteBridgeWindow(std::uint16_t offsetX, std::uint16_t offsetY, std::uint16_t w, std::uint16_t h);
  // The region rule of the bridge cameras with a hardware region: even rows, columns on
  // multiples of 8, at least 320 x 32 (grown toward the side with more room); all zero is
  // the full frame of the current resolution.
  RoiRect AlignBridgeRoi(const RoiRect& requested) const;
  // The region a window write is for: all zero is the full frame of the current resolution.
  RoiRect WindowOf(const RoiRect& rect) const;
  // Halt, the sensor start at the still's resolution (or the preview's on leaving), the
  // gain again (the start's tables leave their own), restart.
  void StillSwitch(std::uint8_t resolution, bool enter, const std::function<HRESULT(std::uint8_t)>& sensorStart);

  static constexpr std::uint8_t kHalt = 4, kPrepare = 2, kRestart = 3;
};

class CSmia2630Cam : public C2630BridgeCam {
 public:
  CSmia2630Cam(const smia2630::Layout& layout, UsbHost& usb, const CameraModel* model, Implcfg* store,
               const char16_t* path);

  HRESULT ModelStart(const ModelStartRequest& start);
  // Halt, the whole sensor start at the still's resolution (or the preview's on leaving),
  // the gain again, restart.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);

  // ---- device operations ----
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  RoiRect AlignRoi(const RoiRect& requested) override { return AlignBridgeRoi(requested); }
  // Halt, the sensor reprogrammed for the window, restart.
  void WriteRoi(const RoiRect& rect) override;

  // The sensor start at resolution `resolution`: format, bridge table, chip id, sensor
  // tables, mode and window, streaming on.
  HRESULT SensorStart(std::uint8_t resolution);

 protected:
  // The resolution's table column: 0, 1 or 2 (family 06 has no 2).
  int ModeIndex(int resolution) const;
  // Writes the exposure registers for `lines` against the window height.
  HRESULT WriteExposure(std::uint64_t lines);
  // Writes the line length (at least `floor`) under the parameter hold.
  HRESULT WriteLineLength(std::uint16_t value, std::uint16_t floor);

 private:
  HRESULT CheckChip(bool quiet);
  HRESULT WriteModeTable(int resolution);
  HRESULT WindowStep(std::uint16_t w, std::uint16_t h, std::int32_t x, std::int32_t y);

  smia2630::Layout layout_;
};

class C2630Cam04 : public CSmia2630Cam {
 public:
  C2630Cam04(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CSmia2630Cam(smia2630::kFamily04, usb, model, store, path) {}
};
class C2630Cam06 : public CSmia2630Cam {
 public:
  C2630Cam06(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CSmia2630Cam(smia2630::kFamily06, usb, model, store, path) {}
};
class C2630Cam08 : public CSmia2630Cam {
 public:
  C2630Cam08(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CSmia2630Cam(smia2630::kFamily08, usb, model, store, path) {}
};

}  // namespace vondra
