// The face of the FFmpeg module (libravek_ffmpeg.so): every user of FFmpeg (video files,
// network streams, AVI and MP4 recordings, broadcasts, motion-JPEG cameras) lives in it, so
// the engine starts without FFmpeg's libraries and the sixty more they pull in. The engine
// loads it with the first such use (media_module.h); the module and the engine are built
// together, so C++ objects cross the boundary.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/frame.h"
#include "platform/wintypes.h"

namespace ravek {
class Source;
namespace record {
class RecordFile;
enum class VideoKind;
struct Mp4Options;
}  // namespace record
namespace broadcast {
class StreamEncoder;
}
}  // namespace ravek

namespace ravek::media {

// Motion-JPEG pictures of a camera into BGR planes.
class JpegDecoder {
 public:
  virtual ~JpegDecoder() = default;
  virtual bool Decode(const std::uint8_t* data, std::size_t size, Plane* out) = 0;
};

// Raised when the engine and the module disagree on this face.
inline constexpr int kFfmpegModuleVersion = 1;

struct FfmpegModule {
  int version = kFfmpegModuleVersion;
  // `pace`: the playback percentage the file follows, owned by the engine.
  std::unique_ptr<Source> (*openFile)(const std::string& path, int decodeThreads, const std::atomic<int>* pace);
  std::unique_ptr<Source> (*openStream)(const std::string& url, int decodeThreads, bool lowDelay);
  std::unique_ptr<record::RecordFile> (*createVideo)(const std::filesystem::path& path, record::VideoKind kind,
                                                     std::int32_t width, std::int32_t height, std::int32_t frameRate,
                                                     std::int32_t quality, bool grey, HRESULT* result,
                                                     const record::Mp4Options& mp4);
  std::unique_ptr<broadcast::StreamEncoder> (*openStreamEncoder)(std::int32_t width, std::int32_t height,
                                                                 std::int32_t frameRate, HRESULT* result);
  std::unique_ptr<JpegDecoder> (*newJpegDecoder)();
};

}  // namespace ravek::media

// The module's one entry point.
extern "C" const ravek::media::FfmpegModule* ravek_ffmpeg_module();
inline constexpr const char* kFfmpegModuleEntry = "ravek_ffmpeg_module";
