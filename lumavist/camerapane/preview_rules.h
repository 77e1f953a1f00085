// The rules of the capture-resolution group: which capture formats a camera offers and
// which one it starts in, whether a capture must grab a separate still, and which of the
// group's lists and buttons are enabled for the pane's activity bits.
#pragma once

#include <cstdint>
#include <vector>

namespace lumavist::camerapane {

// Capture formats (the profile's "CameraPreview"/"eCapture" and the engine's capture format).
inline constexpr std::int32_t kCaptureRgb24 = 0, kCaptureRaw = 1, kCaptureRgb48 = 2;

// Still-list flags: the camera has still resolutions of its own; it has exactly one still
// resolution but several preview resolutions (single-still mode); a network camera with a
// fixed capture size.
inline constexpr std::uint32_t kStillListOwn = 0x1, kStillListSingle = 0x2, kStillListNetFixed = 0x4;

// Quick-save button modes ("CameraSidebar"/"button"): none, Record acts as Quick Save, Snap
// acts as Quick Save.
inline constexpr std::int32_t kQuickSaveNone = 0, kQuickSaveRecord = 1, kQuickSaveSnap = 2;

// A stored "eCapture" outside 0..2 reads as RGB24.
std::int32_t StoredCaptureFormat(std::int32_t stored);

// The formats a camera offers, in list order: RGB24 always; RAW when the camera-library
// camera's raw FourCC is a Bayer order or "YYYY"; RGB48 when its raw bit depth is 9 or more.
std::vector<std::int32_t> OfferedCaptureFormats(bool libraryCamera, std::uint32_t fourcc, std::uint32_t bits);
// The format the list selects: `current`, switched from RGB24 to RGB48 when RGB48 is
// offered and "CaptureRGB48" is set, and RGB24 when the list does not offer it.
std::int32_t ChooseCaptureFormat(std::int32_t current, const std::vector<std::int32_t>& offered, bool captureRgb48);

// What decides whether a capture must grab a separate still rather than the frame on screen.
struct StillChoice {
  bool ispRaw = false;  // camera-library camera, RAW, model bit 0x40000, ISP supported and on
  bool singleStill = false;
  std::int32_t liveSelection = -1, snapSelection = -1;
  bool duplicateSize = false;
  std::int32_t stillWidth = 0, stillHeight = 0, videoWidth = 0, videoHeight = 0;
};
bool UseStillResolution(const StillChoice& c);

// The enabled states of the group's controls for the pane's whole activity mask.
struct PreviewInputs {
  std::uint32_t mask = 0;
  std::int32_t kind = 0;  // camera kind
  bool hasCamera = false, hasCapture = false;
  std::uint32_t stillFlags = 0;
  bool liveHasItems = false;
  bool useStill = false;  // UseStillResolution
  std::int32_t quickSaveMode = kQuickSaveNone;
};
struct PreviewEnables {
  bool live = false, snapList = false, format = false, snap = false, record = false;
};
PreviewEnables PreviewEnablesFor(const PreviewInputs& in);

// Resolution text "%d %s %d" (width, the multiplication text, height).
// A DirectShow camera's list item data: width in the low 16 bits, height in the high 16.
inline std::int32_t PackSize(std::int32_t width, std::int32_t height) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(width) & 0xFFFF) |
                                   ((static_cast<std::uint32_t>(height) & 0xFFFF) << 16));
}

}  // namespace lumavist::camerapane
