// The stand-in device class over a sensor family base (CSonyCcd, CSonyCmos, CCmos): the
// class of the simulator's own records, which no real camera answers to. It drives a small
// register block of its own instead of a sensor's register tables:
//
//   0x0100 preview resolution index      0x0110 exposure time, microseconds, high word
//   0x0102 high-bit-depth mode (0/1)     0x0112 exposure time, low word
//   0x0104 window left                   0x0114 analogue gain, percent
//   0x0106 window top                    0x0116 trigger mode (0 video, 1 trigger)
//   0x0108 window width                  0x0118 software trigger count
//   0x010A window height                 0x011A standby (1 stopped, 0 streaming)
//   0x011C still capture (1 while the sensor runs at a still resolution, 0 video)
//   0x011E pixel format of the readout (the library's format code)
//   0xFFFF chip id (read at open)
//
// The pixel format and the high-bit-depth mode follow the control layer's format at every
// start and at every format change while streaming.
//
// A still at a resolution of its own switches the sensor: window and resolution
// registers to the still's full size, then still capture on; leaving restores the
// preview's window and resolution, then still capture off.
//
// Frames are read in blocks from bulk endpoint 1 with four reads in flight; the CCD
// family's frames end in a 4-byte trailer.
//
// Every write is a masked 16-bit register write (request 0x0B); the chip id is read
// with the masked register read. The simulated camera keeps these registers like any
// other, so tests read back what the stand-in wrote.
#pragma once

#include <cstdint>
#include <type_traits>

#include "device/families/cmos.h"
#include "device/families/sony_ccd.h"
#include "device/families/sony_cmos.h"
#include "device/front_buffer.h"
#include "device/model_start.h"
#include "device/roi_rect.h"
#include "models/camera_model.h"

namespace vondra {

class Implcfg;

namespace standin {

inline constexpr std::uint16_t kRegResolution = 0x0100;
inline constexpr std::uint16_t kRegHighBit = 0x0102;
inline constexpr std::uint16_t kRegWindowLeft = 0x0104;
inline constexpr std::uint16_t kRegWindowTop = 0x0106;
inline constexpr std::uint16_t kRegWindowWidth = 0x0108;
inline constexpr std::uint16_t kRegWindowHeight = 0x010A;
inline constexpr std::uint16_t kRegExpoHigh = 0x0110;
inline constexpr std::uint16_t kRegExpoLow = 0x0112;
inline constexpr std::uint16_t kRegGain = 0x0114;
inline constexpr std::uint16_t kRegTriggerMode = 0x0116;
inline constexpr std::uint16_t kRegTriggerCount = 0x0118;
inline constexpr std::uint16_t kRegStandby = 0x011A;
inline constexpr std::uint16_t kRegStillCapture = 0x011C;
inline constexpr std::uint16_t kRegPixelFormat = 0x011E;
inline constexpr std::uint16_t kRegChipId = 0xFFFF;

// The bulk IN endpoint of every stand-in camera and its transfer queue depth.
inline constexpr std::uint8_t kBulkEndpoint = 1;
inline constexpr std::uint32_t kSlotCount = 4;

// The parts every family shares; `Family` is the sensor family base.
template <class Family>
class StandInCam : public Family {
 public:
  StandInCam(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // Open: the USB open handshake, the firmware level, the chip id and the register
  // block's idle state. The open result.
  HRESULT ModelOpen();
  // Resolution, window, exposure and gain registers, then out of standby.
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  // One frame of `width` x `height` in the format the frame is stamped with, plus the
  // family's trailer, read with UsbGrabFrame. A frame that would not fit the buffer is
  // refused (-1) before anything is read.
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);
  // Bytes the family's frames carry after the pixel data (the CCD family's 4).
  static constexpr std::uint32_t TrailerBytes() { return std::is_same_v<Family, CSonyCcd> ? 4 : 0; }

  // ---- device operations the block carries ----
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetExpoBoth(std::uint32_t microseconds, std::uint16_t gainPercent) override;
  HRESULT SoftwareTrigger(std::uint16_t count) override;
  void SetTriggerMode(std::uint8_t previousMode) override;
  void WriteRoi(const RoiRect& rect) override;
  void PresetPixelFormat(std::uint8_t highDepth) override;
  void PutPixelFormat(std::uint8_t previousFormat, bool started) override;

  std::uint16_t ChipId() const { return chipId_; }

 private:
  HRESULT WriteBlock(std::uint16_t reg, std::uint16_t value);
  HRESULT WriteWindow(const RoiRect& rect);
  // The control layer's current format and its depth mode.
  HRESULT WriteFormat();

  std::uint16_t chipId_ = 0;
  std::uint8_t previewResolution_ = 0;
  RoiRect previewWindow_{};  // what the sensor reads while streaming video
  RoiRect fullWindow_{};     // the whole binned frame of the preview resolution
};

extern template class StandInCam<CSonyCcd>;
extern template class StandInCam<CSonyCmos>;
extern template class StandInCam<CCmos>;

}  // namespace standin

}  // namespace vondra
