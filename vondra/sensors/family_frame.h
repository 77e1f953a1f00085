// What every sensor model family shares: the connection and depth tests that pick a
// family's line timing, the chip-id poll, the bounded frame read with the family's trailer,
// the frames to drop after a mode switch, and the link from a family's device class to its
// control layer.
//
// A family's device class C derives from its sensor base (CSonyCcd, CSonyCmos, CCmos,
// C2630) and from `FamilyControl`; `ImplUsb<C>` (camera/impl_usb.h) composes it with its
// control layer `PlUsb<C>` and the camera object, and binds the control layer here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/log.h"
#include "device/front_buffer.h"
#include "device/usb_grab.h"
#include "platform/event.h"
#include "platform/wintypes.h"

namespace vondra {

struct CameraModel;
class CUsb;
class PlBase;

// The result of a device that does not answer (a chip-id time-out, a request time-out).
inline constexpr HRESULT kDeviceNotAnswering = static_cast<HRESULT>(0x8007001F);

// A record is a USB 3 record when its flags have 0x40 or either of the two faster USB
// classes; a missing record counts as USB 3. USB 2 records get the slower line timing.
bool UsbSpeedClass(const CameraModel* model);
// The model reads out more than 8 bits and the pixel format in force has more than 8.
bool HighBitMode(const CameraModel* model, std::uint8_t pixelFormat);

// How one family polls its chip id.
struct ChipIdPoll {
  const char* step = "OpenUSB";  // the log lines' prefix: "OpenUSB" or "InitSensor"
  std::uint32_t intervalMs = 30;
  std::uint32_t timeoutMs = 2000;  // fails once more than this has passed
  bool sleepBefore = false;        // sleep before each read instead of after a mismatch
  bool honourSkip = true;          // TraceFlags 0x80000 passes on the first read
  bool wideId = false;             // 32-bit id: its own time-out line, no mismatch line
  bool logMismatch = true;
  bool logExpected = true;  // the time-out line names the id expected too
  std::uint32_t expected = 0;
  // A second id that passes too (a chip variant); a 16-bit poll names both in its log lines.
  std::optional<std::uint32_t> alternative;
};
// Reads the id until it matches (S_OK) or the time-out passes (0x8007001F). A failed read
// counts as a mismatch. `last` receives the last id read (0 after a failed read).
HRESULT PollChipId(const ChipIdPoll& poll, const std::function<HRESULT(std::uint32_t*)>& read,
                   std::uint32_t* last = nullptr);

// Frames a sensor made while a switch of its mode was being written (a still's window,
// clock and exposure, or the way back to the live ones) have the new size but may carry the
// old line count. A rolling-shutter sensor hands over the frame it was reading out when the
// switch ended and then the next one, whose first rows had already begun to integrate under
// the old count: the first two whole frames at the new size are dropped.
class ModeSwitchFrames {
 public:
  static constexpr std::uint32_t kStale = 2;
  // The switch is written: whole frames read from now on count.
  void Switched() { stale_.store(kStale); }
  // Reads with `read` (a frame read's answer) until a frame made after the last switch; a read
  // without a frame (stopped, none, an error) ends it with its answer, the count kept.
  template <class Read>
  int Next(Read&& read) {
    for (;;) {
      const int got = read();
      if (got <= 0) return got;
      std::uint32_t left = stale_.load();
      do {
        if (left == 0) return got;
      } while (!stale_.compare_exchange_weak(left, left - 1));
      VONDRA_LOG_DEBUG("%s: made during a mode switch, dropped, %u", "ReadFrame", left);
    }
  }

 private:
  std::atomic<std::uint32_t> stale_{0};
};

// The device class's way back to its control layer: speed, pixel format and the exposure
// range live there, and several families re-apply the speed from the device side.
class FamilyControl {
 public:
  // Binds the layer and hands it the family's default tone table, if it has one.
  void BindControl(PlBase* control);
  PlBase* Control() const { return control_; }
  // Sets the speed in force again (a change of line timing needs it); S_OK without a layer.
  HRESULT ReapplySpeed() const;
  // The sensor settings the layer keeps: low noise on, high conversion gain chosen.
  bool LowNoise() const;
  bool ConversionGain() const;

 protected:
  // The family's output tone table (256 entries, static): the layer hands it to its 8-bit
  // pipeline. Set in the family's constructor, before the layer is bound.
  void SetDefaultTone(const std::uint8_t* table) { defaultTone_ = table; }

 private:
  PlBase* control_ = nullptr;
  const std::uint8_t* defaultTone_ = nullptr;
};

}  // namespace vondra
