// `FrontBuffer`: one raw frame as the device delivered it, with its regions and frame
// information. The grab side fills it, the pipeline thread or a pull empties it; the
// camera object owns the records and their lists (camera/frame_buffers.h), the device
// and the control layer read and stamp them.
#pragma once

#include <cstdint>

#include "device/roi_rect.h"
#include "vondra/vondra.h"

namespace vondra {

// Pixel format of a buffer that holds no frame yet.
inline constexpr std::uint8_t kFormatNotFilled = 20;

// Bytes per stored sample by pixel format 0..19 (RAW8 .. RAW10PACK).
inline constexpr std::uint8_t kStoredBytesPerPixel[20] = {1, 2, 2, 2, 2, 2, 2, 3, 3, 1,
                                                         2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constexpr std::uint32_t StoredBytesPerPixel(std::uint8_t format) {
  return format < 20 ? kStoredBytesPerPixel[format] : 1;
}

// Pixel format codes the frame path treats apart.
inline constexpr std::uint8_t kFormatRaw8 = 0;
inline constexpr std::uint8_t kFormatRaw10 = 1;
inline constexpr std::uint8_t kFormatRaw12 = 2;
inline constexpr std::uint8_t kFormatRaw14 = 3;
inline constexpr std::uint8_t kFormatRaw16 = 4;
inline constexpr std::uint8_t kFormatYuv411 = 5;
inline constexpr std::uint8_t kFormatVuyy = 6;
inline constexpr std::uint8_t kFormatYuv444 = 7;
inline constexpr std::uint8_t kFormatRgb888 = 8;
inline constexpr std::uint8_t kFormatGmcy8 = 9;
inline constexpr std::uint8_t kFormatGmcy12 = 10;
inline constexpr std::uint8_t kFormatUyvy = 11;
inline constexpr std::uint8_t kFormatRaw12Pack = 12;
inline constexpr std::uint8_t kFormatRaw11 = 13;
inline constexpr std::uint8_t kFormatRaw10Pack = 19;

struct FrontBuffer {
  // List links; both null while the buffer is in no list.
  FrontBuffer* next = nullptr;
  FrontBuffer* prev = nullptr;
  std::uint8_t pixelFormat = kFormatNotFilled;
  bool cropped = false;          // the requested region differs from the full frame
  bool hwRegionValid = false;    // the device delivered only its hardware region
  std::uint8_t zero = 0;
  std::uint8_t binMethod = 0;    // 0x00 sum clamped, 0x40 plain sum, 0x80 average
  std::uint8_t binFactor = 1;    // software bin factor, 1 = none
  RoiRect requested;             // what the caller asked for, binned pixels; zero = full
  RoiRect delivered;             // what the buffer holds; zero = full
  std::uint8_t* data = nullptr;  // start of the pixel data
  std::uint8_t* base = nullptr;  // the 256-byte aligned block
  std::uint32_t blockSize = 0;   // bytes of the block
  std::uint32_t extraBytes = 0;  // bytes the device placed right after the pixel data
  VondraFrameInfo info{};

  // Back to an empty buffer for the next frame; `binByte` is the device's bin byte
  // (method in the high nibble, factor in the low one; factor 0 reads as 1).
  void PrepareForReuse(std::uint8_t binByte);

  // Bytes a frame of `width` x `height` pixels (or the delivered region, when that is
  // what the device sends) occupies in the format the frame is stamped with, plus its
  // extra bytes. Computed in 64 bits; a caller compares it with the block size.
  static std::uint64_t CalcBytes(const FrontBuffer& frame, std::uint32_t width, std::uint32_t height);
};

}  // namespace vondra
