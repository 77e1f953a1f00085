/*
 * Pure decisions for the capture controls: no function here keeps state or touches a window or a
 * camera. The list from OfferedCaptureFormats is what ChooseCaptureFormat picks from, with RGB24
 * as the fallback, and the answer of UseStillResolution goes into PreviewEnablesFor as `useStill`.
 */
#include "camerapane/preview_rules.h"

#include <algorithm>

#include "camerapane/pane_context.h"

namespace lumavist::camerapane {

namespace {

// The first character lands in the low byte, so 'R', 'G', 'G', 'B' gives 0x42474752. Going through
// unsigned char keeps a negative char from spreading sign bits over the other bytes.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

bool Offers(const std::vector<std::int32_t>& offered, std::int32_t format) {
  return std::find(offered.begin(), offered.end(), format) != offered.end();
}

}  // namespace

std::int32_t StoredCaptureFormat(std::int32_t stored) { return stored < 0 || stored > 2 ? kCaptureRgb24 : stored; }

std::vector<std::int32_t> OfferedCaptureFormats(bool libraryCamera, std::uint32_t fourcc, std::uint32_t bits) {
  std::vector<std::int32_t> formats = {kCaptureRgb24};
  if (!libraryCamera) return formats;
  static constexpr std::uint32_t kRawOrders[] = {FourCC('R', 'G', 'G', 'B'), FourCC('G', 'R', 'B', 'G'),
                                                 FourCC('G', 'B', 'R', 'G'), FourCC('B', 'G', 'G', 'R'),
                                                 FourCC('Y', 'Y', 'Y', 'Y')};
  if (std::find(std::begin(kRawOrders), std::end(kRawOrders), fourcc) != std::end(kRawOrders)) {
    formats.push_back(kCaptureRaw);
    // The depth counts only inside the raw-order test: 12 bits with another FourCC still offers
    // RGB24 alone.
    if (bits >= 9) formats.push_back(kCaptureRgb48);
  }
  return formats;
}

std::int32_t ChooseCaptureFormat(std::int32_t current, const std::vector<std::int32_t>& offered, bool captureRgb48) {
  if (current == kCaptureRgb24 && captureRgb48 && Offers(offered, kCaptureRgb48)) current = kCaptureRgb48;
  return Offers(offered, current) ? current : kCaptureRgb24;
}

bool UseStillResolution(const StillChoice& c) {
  if (c.ispRaw) return true;
  if (c.singleStill && c.snapSelection > 0) return false;
  // Sizes are ignored here; only the two list positions are compared.
  if (c.duplicateSize) return c.liveSelection != c.snapSelection;
  // A zero still size never asks for a separate still.
  return c.stillWidth != 0 && c.stillHeight != 0 && (c.stillWidth != c.videoWidth || c.stillHeight != c.videoHeight);
}

PreviewEnables PreviewEnablesFor(const PreviewInputs& in) {
  PreviewEnables e;
  const std::uint32_t m = in.mask;
  if (in.hasCapture && (m & (kStateStillCapture | kStateTimeLapse))) {
    // Everything waits for the still or the time-lapse run.
  } else if (in.hasCapture && (m & 0xE11)) {
    e.snapList = in.kind == kKindLibrary && (in.stillFlags & kStillListOwn);
    e.format = true;
  } else {
    e.live = in.liveHasItems;
    e.snapList = (in.stillFlags & (kStillListOwn | kStillListNetFixed)) != 0;
    e.format = in.hasCapture;
  }
  e.snap = in.hasCamera && in.hasCapture && !(m & (kStateStillCapture | kStateTimeLapse));
  // While it records or broadcasts, a UVC camera can snap only if the capture needs no separate
  // still.
  if (e.snap && in.kind == kKindUvc && (m & (kStateRecording | kStateBroadcasting))) e.snap = !in.useStill;
  if (in.quickSaveMode == kQuickSaveRecord) {
    // Record takes over Snap's rule in this mode, including the UVC case above.
    e.record = e.snap;
  } else {
    const bool recordingKind =
        in.kind == kKindLibrary || in.kind == kKindNetwork || in.kind == kKindUvc || in.kind == kKindNetworkStream;
    e.record = recordingKind && in.hasCapture &&
               !(m & (kStateStillCapture | kStateTimeLapse | kStateBroadcasting));
  }
  return e;
}

}  // namespace lumavist::camerapane
