// SER image sequences ("LUCAM-RECORDER" header of 178 bytes, frames of width x height
// samples, rows top-down) as a SER view reads them: open and check, read one frame into
// a packed colour image through the camera library's demosaic, and cut the current frame
// out of the file. The view keeps the file open (and locked against other openers of
// this program) for as long as it shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "capture/camera_library.h"
#include "image/demosaic.h"
#include "image/packed_dib.h"

namespace lumavist::image {

#pragma pack(push, 1)
struct SerHeader {
  char fileId[14];
  std::int32_t luId;
  std::int32_t colorId;       // 0 mono, 8 to 11 Bayer, 100 RGB, 101 BGR
  std::int32_t littleEndian;  // non-zero: 16-bit samples have their bytes swapped
  std::int32_t imageWidth;
  std::int32_t imageHeight;
  std::int32_t pixelDepthPerPlane;
  std::int32_t frameCount;
  char observer[40];
  char instrument[40];
  char telescope[40];
  std::int64_t dateTime;
  std::int64_t dateTimeUtc;
};
#pragma pack(pop)
static_assert(sizeof(SerHeader) == 178);
static_assert(offsetof(SerHeader, colorId) == 18 && offsetof(SerHeader, imageWidth) == 26);
static_assert(offsetof(SerHeader, frameCount) == 38 && offsetof(SerHeader, observer) == 42);
static_assert(offsetof(SerHeader, dateTime) == 162 && offsetof(SerHeader, dateTimeUtc) == 170);
inline constexpr std::size_t kSerHeaderSize = sizeof(SerHeader);
inline constexpr std::int32_t kSerMinSide = 8, kSerMaxSide = 8192;

// The bound library's entry point, null when it has none.
inline DeBayerV2Fn BoundDeBayer(const capture::CameraLibraryEntryPoints& entries) {
  return reinterpret_cast<DeBayerV2Fn>(entries.deBayerV2);
}

// FourCC handed to the demosaic for a colour id: 8 "GRBG", 9 "BGGR", 10 "RGGB",
// 11 "GBRG", 0 "YYYY"; 0 for an id the reader refuses.
std::uint32_t SerFourcc(std::int32_t colorId);
// Colour ids whose frames hold three samples per pixel, in the order the name gives.
inline constexpr std::int32_t kSerRgb = 100, kSerBgr = 101;
// Samples per pixel: 3 for RGB and BGR, 1 for mono and Bayer; 0 for an id the reader refuses.
std::uint32_t SerPlanes(std::int32_t colorId);
// Bit count of the image read from a depth: 3 x depth for 8, 10, 11, 12, 14 and 16; 24
// below 8; otherwise the next deep-colour code that holds the depth (9 -> 30, 13 -> 42,
// 15 -> 48).
std::uint16_t SerImageBitCount(std::int32_t depth);

// One open SER file: its handle, the header as read (and as rewritten after a removal)
// and the current frame index.
class SerFile {
 public:
  SerFile() = default;
  ~SerFile() { Close(); }
  SerFile(const SerFile&) = delete;
  SerFile& operator=(const SerFile&) = delete;

  void Close();
  bool IsOpen() const { return fd >= 0; }
  // Bytes per sample (1 up to depth 8, else 2), samples per pixel, and bytes per frame.
  std::uint32_t SampleBytes() const { return header.pixelDepthPerPlane <= 8 ? 1 : 2; }
  std::uint32_t Planes() const { return SerPlanes(header.colorId); }
  std::uint64_t FrameBytes() const;

  // Whether the header's frame count is the number of whole frames the file holds.
  bool CountMatches() const { return headerFrameCount == header.frameCount; }

  int fd = -1;
  // As read, but for the frame count: that is the whole frames the file holds.
  SerHeader header{};
  std::int32_t headerFrameCount = 0;  // the count the header gives
  std::int32_t index = 0;
  // The raw frame of the last read, kept so stepping through a sequence does not take
  // fresh memory for every frame.
  std::vector<std::uint8_t> raw;
};

// 0 the file is open in `ser`; -1 it cannot be opened (errno says why; EBUSY: another
// opener holds it);
// -2 the header is wrong or the file holds no whole frame; -3 the colour id is not
// supported. A file whose header counts more or fewer frames than it holds whole (a
// recording cut off by a full disk or a killed program) opens with the frames it holds;
// ser.CountMatches() is false then.
int SerOpen(const std::filesystem::path& path, SerFile& ser);
// The whole frames of a file of `fileSize` bytes whose header counts `headerCount`: the
// header's count when the file holds that many and no more; else every whole frame
// (with the eight-byte times behind them when the data divides so).
std::uint64_t SerWholeFrames(std::int32_t headerCount, std::uint64_t frameBytes, std::uint64_t fileSize);

// Read modes: 0 first, 1 next, 0x80000000 previous, any other negative m frame ~m, any
// other positive value the current one; the index is clamped to the frames.
inline constexpr std::int32_t kSerFirst = 0, kSerNext = 1, kSerPrevious = INT32_MIN, kSerCurrent = 2;
// A new bottom-up image of the chosen frame, or null (read failure, no demosaic, no memory).
// A caller that is about to drop its previous frame may hand it in as `recycle`: a block
// of exactly the size needed is taken over and refilled instead of allocating a new one
// (fresh memory of a large frame costs more than reading it). A read that fails leaves
// `recycle` untouched, so a view can hand in the frame it shows and keep it on null.
PackedDib SerReadFrame(SerFile& ser, std::int32_t mode, DeBayerV2Fn deBayer, PackedDib* recycle = nullptr);
// The chosen frame as a new bottom-up 24-bit image, the bytes Dib48To24 makes of
// SerReadFrame's deep image, but in one pass: the rows are read bottom-up straight from
// the file and the library demosaics them to 8 bits, with no deep image in between.
// Depths 9, 13 and 15, whose samples have fewer bits than their deep code, take the two
// steps. `recycle` as for SerReadFrame (the block of the 24-bit frame shown before).
PackedDib SerReadFrameTo24(SerFile& ser, std::int32_t mode, DeBayerV2Fn deBayer, PackedDib* recycle = nullptr);

// Removes the current frame from the file (frames and any trailer after it move back).
// False when nothing was changed on disk or a read, write or cut failed part way; the
// file is never cut after a failed copy, so no frame but the removed one can be lost.
bool SerRemoveFrames(SerFile& ser);

// The first frame of a SER file (open, read frame 0, close), or null.
PackedDib LoadSerFirstFrame(const std::filesystem::path& path, DeBayerV2Fn deBayer);

}  // namespace lumavist::image
