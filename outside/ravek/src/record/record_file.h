// Files a recording writes picture by picture: SER sequences and FFmpeg videos (AVI and
// MP4). A writer takes pictures of the size and kind of the first one; Close completes
// the file (header counts, trailer, index). After a failed write a SER file is already
// cut back to the pictures written whole, with a header that counts them; an MP4 file is
// cut back to its last whole fragment by Close. A SER header counts the pictures as they
// are written and MP4 files are written in fragments of about a second, so a killed
// recording keeps what reached the disk whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/frame.h"
#include "platform/wintypes.h"

namespace ravek::record {

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // The picture (top-down rows, Bgr24 or Grey8); a failure is final.
  virtual HRESULT Write(const Plane& picture, std::uint64_t timestampUs) = 0;
  virtual HRESULT Close() = 0;
  virtual std::uint64_t BytesWritten() const = 0;
};

// The write seam of the SER writer: appends `bytes` at the end of the file and answers the
// bytes written, or -1 with errno set (the system's write, or a test's failing disk).
using AppendBytes = std::function<long(int fd, const void* bytes, std::size_t count)>;
void SetTestAppend(AppendBytes append);  // null restores the system's write

// HRESULT of an errno value: a full disk (ENOSPC, EDQUOT, EFBIG) is RAVEK_E_DISK_FULL.
HRESULT FromErrno(int error);

// SER: 178-byte header ("LUCAM-RECORDER", colour id 0 for grey or 101 for BGR, 8 bits),
// the pictures top-down, then one 64-bit UTC time (100-ns ticks since year 1) a picture.
std::unique_ptr<RecordFile> CreateSer(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                                      bool grey, HRESULT* result);

// SER header fields at their offsets.
inline constexpr std::size_t kSerHeaderBytes = 178;
inline constexpr std::size_t kSerColourIdAt = 18, kSerWidthAt = 26, kSerHeightAt = 30, kSerDepthAt = 34,
                             kSerFrameCountAt = 38, kSerDateAt = 162, kSerDateUtcAt = 170;
inline constexpr std::int32_t kSerMono = 0, kSerBgr = 101;

// A video through FFmpeg: `quality` 25..100 motion JPEG, -1 uncompressed (AVI); MP4 files
// take H.264 when FFmpeg has an encoder for it, else MPEG-4 part 2. `grey` writes one plane.
enum class VideoKind { Avi, Mp4 };
// The MP4 encoder: codec 0 H.264 (MPEG-4 part 2 when FFmpeg has no H.264 encoder), 1
// MPEG-4 part 2; bit rate 0 keeps a constant quality, else that percentage (10..400) of
// the default rate of the picture size and frame rate (Mp4DefaultBitrate).
struct Mp4Options {
  std::int32_t codec = 0;
  std::int32_t bitratePercent = 0;
  bool operator==(const Mp4Options&) const = default;
};
inline constexpr std::int32_t kMp4BitrateMin = 10, kMp4BitrateMax = 400;
// Bits a second: 0.1 bit a pixel of every picture.
inline std::int64_t Mp4DefaultBitrate(std::int32_t width, std::int32_t height, std::int32_t frameRate) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0) *
                                       std::clamp(frameRate, 1, 1000) / 10);
}
// Loads the FFmpeg module on first use: RAVEK_E_MODULE_MISSING without it.
std::unique_ptr<RecordFile> CreateVideo(const std::filesystem::path& path, VideoKind kind, std::int32_t width,
                                        std::int32_t height, std::int32_t frameRate, std::int32_t quality, bool grey,
                                        HRESULT* result, const Mp4Options& mp4 = {});

}  // namespace ravek::record
