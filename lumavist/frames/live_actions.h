// What the main frame asks of the live window that owns the camera, for the hot keys and
// the overlay switches of the camera pane. A live window implements it beside its
// engine-side work (capture::LiveFrameWork); the main frame reaches it from the active
// live frame.
#pragma once

#include <cstdint>

namespace lumavist::frames {

// The facts the overlay-switch rule reads of the live camera.
struct OverlayFacts {
  std::int32_t cameraKind = 0;      // 1 camera library, 2 network, 3 UVC, 4 video file
  std::int32_t family = 0;          // UVC family number
  bool ownDriver = false;           // UVC through the program's own driver
  std::uint64_t modelFlags = 0;     // network camera model flags
  bool hasFocusControl = false;
};

class LiveFrameActions {
 public:
  // Grabs a still the way the capture hot key does.
  virtual void CaptureStill() = 0;
  // Whether Capture Image may run now.
  virtual bool CanCaptureImage() const = 0;
  // Saves the current picture under an automatic name.
  virtual void QuickSave() = 0;
  virtual OverlayFacts Overlay() const = 0;
  // Stores one overlay switch of the live view (selectors 0, 1, 2, 3, 6).
  virtual void SetOverlaySwitch(std::int32_t selector, bool on) = 0;
  virtual void RepaintView() = 0;

 protected:
  ~LiveFrameActions() = default;
};

// Whether message 1152 stores `selector` for the camera: camera-library cameras take every
// selector (6 only with a focus control); UVC cameras of family 1 or 3 or on the own
// driver take 0 (family 3 only), 1, and 2 (family 3 or own driver); network cameras whose
// model has flag 0x800 take 1; nothing else is stored.
bool OverlaySwitchStored(const OverlayFacts& facts, std::int32_t selector);

}  // namespace lumavist::frames
