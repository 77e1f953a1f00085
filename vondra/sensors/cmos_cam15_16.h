// Families 15 and 16: colour cameras on the plain CMOS base whose sensor is programmed
// through its hardware window. The window write carries the resolution's addressing and,
// in family 15, the speed level's blanking and clock divider, so family 15 takes a new
// speed level at the next window rewrite; family 16 changes its PLL at once and its
// blanking with the mode (binning or skipping). No chip id; frames from bulk endpoint 2.
#pragma once

#include <cstdint>
#include <span>

#include "device/families/cmos.h"
#include "device/model_start.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace cmos15 {
struct Timing {
  std::uint16_t hb;       // horizontal blanking
  std::uint16_t vb;       // vertical blanking
  std::uint16_t divider;  // clock divider word (0x8000 + log2 of the line time's factor)
};
// The timing of a speed level (0 to 5; higher levels take 5's) at a resolution.
Timing TimingOf(std::uint16_t level, std::uint8_t resolution);
// Clocks of a line (48 a microsecond) for the blanking and window width at a level.
std::uint32_t LineClocks(std::uint16_t level, std::uint8_t resolution, std::uint32_t hb, std::uint32_t width);
std::uint16_t GainCode(std::uint32_t gainPercent);
std::span<const std::uint8_t, 256> ToneTable();
}  // namespace cmos15

namespace cmos16 {
// The pixel clock in MHz of a speed level (0 to 6; higher levels take 6's) at a resolution.
std::uint32_t PixelClock(std::uint16_t level, std::uint8_t resolution);
std::uint16_t GainCode(std::uint32_t gainPercent);
std::span<const std::uint8_t, 256> ToneTable();
}  // namespace cmos16

class CCmosCam15 : public CCmos, public FamilyControl {
 public:
  CCmosCam15(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  HRESULT ModelOpen();
  // The start table, then the window (and with it the speed level's timing).
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  // Entering: the still resolution's full area at the slowest timing; leaving: the
  // streaming window comes back at the next window rewrite. Either way the first frames
  // read afterwards are dropped (ModeSwitchFrames).
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);
  // The level takes effect at the next window rewrite: S_FALSE for the level in force
  // without force, else the level is stored and the rewrite asked for.
  HRESULT ModelSetSpeed(PlBase& control, std::uint16_t speed, bool force);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  void WriteRoi(const RoiRect& rect) override;

  // The exposure at a speed level: lines of the window's line time into 0x09.
  HRESULT ExposureAt(std::uint32_t microseconds, std::uint16_t level);
  // The full sensor area of a resolution at its default timing.
  void DefaultMode(std::uint8_t resolution);

  std::uint8_t CurrentResolution = 0;
  std::uint16_t HorizontalBlanking = 0;
  std::uint16_t WindowWidth = 0;

 private:
  std::uint16_t Speed() const;
  ModeSwitchFrames switchFrames_;
};

class CCmosCam16 : public CCmos, public FamilyControl {
 public:
  CCmosCam16(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  HRESULT ModelOpen();
  // The start table with the default PLL, the mode of the resolution, the speed again;
  // the colour matrix of the 0x6510 product.
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  // The mode of the resolution, the still's clock and exposure or the live speed, a restart;
  // the first frames read afterwards are dropped (ModeSwitchFrames).
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  // The PLL of the level.
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  // Binning or skipping at the reduced resolutions: the sensor's read mode and blanking.
  HRESULT SetBinSkipMode(std::int32_t mode) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  void WriteRoi(const RoiRect& rect) override;

  HRESULT ExposureAt(std::uint32_t microseconds, std::uint16_t level);
  // The full window of a resolution with its read mode and blanking.
  void ModeStep(std::uint8_t resolution);

  std::uint8_t CurrentResolution = 0;
  std::uint32_t HorizontalBlanking = 0;
  std::uint32_t WindowWidth = 0;

 private:
  std::uint16_t Speed() const;
  bool Skipping() const;
  // Read mode A and blanking HB of a reduced resolution (1 or 2).
  std::pair<std::uint16_t, std::uint32_t> ReadMode(std::uint8_t resolution, bool skipping) const;
  ModeSwitchFrames switchFrames_;
};

}  // namespace vondra
