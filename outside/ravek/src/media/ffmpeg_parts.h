// The FFmpeg module's own makers, bound into its face (ffmpeg_module.cpp).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "media/ffmpeg_module.h"

namespace ravek::media {

// Only builds the source; a missing or unreadable file shows up as the result of its Start. `pace`
// is kept as a pointer and must outlive the source.
std::unique_ptr<Source> OpenFfmpegFile(const std::string& path, int decodeThreads, const std::atomic<int>* pace);
// Like the file maker, it does not connect yet, so it returns a source for an unreachable address
// too.
std::unique_ptr<Source> OpenFfmpegStream(const std::string& url, int decodeThreads, bool lowDelay);
std::unique_ptr<JpegDecoder> NewFfmpegJpegDecoder();

}  // namespace ravek::media

namespace ravek::record {
// The signature must match the createVideo pointer in FfmpegModule, which takes this function's
// address.
std::unique_ptr<RecordFile> CreateFfmpegVideo(const std::filesystem::path& path, VideoKind kind, std::int32_t width,
                                              std::int32_t height, std::int32_t frameRate, std::int32_t quality,
                                              bool grey, HRESULT* result, const Mp4Options& mp4);
}  // namespace ravek::record

namespace ravek::broadcast {
std::unique_ptr<StreamEncoder> OpenFfmpegEncoder(std::int32_t width, std::int32_t height, std::int32_t frameRate,
                                                 HRESULT* result);
}  // namespace ravek::broadcast
