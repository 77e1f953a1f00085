/*
 * Works out, in place, the fields of a camera record that follow from its other fields.
 * CompleteModel rejects an unreadable resolution list, takes the largest width and height, sizes
 * the buffers from them, adds implied flags and last fills the v1 descriptor, so that copy must
 * stay behind every change to flags or resolutions.
 */
#include "models/model_completion.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vondra {

namespace mf = model_flag;

std::uint8_t MaxBitDepthOfFlags(std::uint64_t flags) {
  // The tests run from deepest to shallowest, so a record with several raw flags reports the
  // deepest one.
  if (flags & mf::kRaw16) return 16;
  if (flags & mf::kRaw14) return 14;
  if (flags & (mf::kRaw12 | mf::kGmcy12 | mf::kRaw12Pack)) return 12;
  if (flags & mf::kRaw11) return 11;
  if (flags & (mf::kRaw10 | mf::kRaw10Pack)) return 10;
  return 8;
}

namespace {

// Bytes of one frame of the largest resolution as the frame buffers hold it, or 0 when
// that does not fit the 32-bit field.
std::uint32_t FrameBufferBytesFor(std::uint64_t flags, std::uint32_t width, std::uint32_t height) {
  // Multiplied in 64 bits so that an oversized frame reaches the range check below instead of
  // wrapping to a small size.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  std::uint64_t bytes;
  if (flags & mf::kThreeByteFormats) {
    bytes = (pixels + 8192) * 3;
  } else if (flags & mf::kTwoByteFormats) {
    bytes = 2 * pixels + 16384;
  } else {
    bytes = pixels + 8192;
  }
  return bytes > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(bytes);
}

}  // namespace

bool CompleteModel(CameraModel& model, bool highBitDepth) {
  const std::uint32_t n = model.previewCount;
  const bool accessory = (model.flags & mf::kAccessory) != 0;
  // This exit comes before any write, so a rejected record is left as it was.
  if (!accessory && (n > kMaxResolutions || (n > 0 && model.resolutionTable == nullptr))) return false;

  bool sound = true;
  if (!accessory) {
    // The stored maxima are raised, never reset, so a record completed twice stays the same.
    for (std::uint32_t i = 0; i < n; ++i) {
      const ResolutionEntry& e = model.resolutionTable[i];
      model.resolutions[i] = {e.width, e.height};
      model.maxWidth = std::max(model.maxWidth, e.width);
      model.maxHeight = std::max(model.maxHeight, e.height);
    }
    if (model.frameBufferBytes == 0) {
      model.frameBufferBytes = FrameBufferBytesFor(model.flags, model.maxWidth, model.maxHeight);
      // An oversized frame only marks the record as unsound; the remaining fields are still filled
      // in.
      sound = model.frameBufferBytes != 0;
    }
    if ((model.flags & mf::kTransport) == 0 && model.usbBlockSize == 0) {
      model.usbBlockSize = ((model.flags & mf::kUsb30) && model.maxWidth >= 1024) ? 0x80000 : 0x40000;
    }
    model.maxBitDepth = highBitDepth ? 16 : MaxBitDepthOfFlags(model.flags);
  }

  if (model.flags & mf::kDdr) model.flags |= mf::kNoUsageMonitor;
  if (!highBitDepth && (model.flags & mf::kConversionGainHdr)) model.flags |= mf::kConversionGain;
  if (model.flags & (mf::kCcdProgressive | mf::kCcdInterlaced)) model.flags |= mf::kGlobalShutter;

  if (model.flags & mf::kBinSkip) {
    // Three resolutions give 5; zero is handled apart because 2 * n - 1 would wrap to 4294967295.
    model.resolutionCount = n == 0 ? 0 : 2 * n - 1;
  } else {
    model.resolutionCount = n;
  }

  model.v1.name = model.name;
  // Keeps the low 32 bits only: 0x1081442409 becomes 0x81442409.
  model.v1.flags = static_cast<std::uint32_t>(model.flags);
  model.v1.maxSpeed = model.maxSpeed;
  model.v1.previewCount = n;
  model.v1.stillCount = model.stillCount;
  std::memcpy(model.v1.resolutions, model.resolutions, sizeof model.resolutions);
  return sound;
}

}  // namespace vondra
