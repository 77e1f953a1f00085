// The FFmpeg module as the engine uses it: loaded with the first video file, network
// stream, recording, broadcast or motion-JPEG picture, and kept for the process.
#pragma once

#include <memory>
#include <string>

#include "media/ffmpeg_module.h"

namespace ravek::media {

// The module file, beside the program (or found through the loader's search).
inline constexpr const char* kFfmpegModuleFile = "libravek_ffmpeg.so";

// The module, loaded on the first call; null when it cannot be loaded (ModuleError says why).
const FfmpegModule* Ffmpeg();
// Whether the module is loaded, without loading it.
bool FfmpegLoaded();
// Why the module could not be loaded: the missing library and what to install; empty
// while it loads (or has not been tried).
std::string FfmpegError();

// The user's words for a failed load, from the loader's reason `why`: the module itself
// missing, or one of FFmpeg's libraries and what to install.
std::string DescribeLoadFailure(const std::string& why);

// A motion-JPEG decoder; null without the module.
std::unique_ptr<JpegDecoder> NewJpegDecoder();

}  // namespace ravek::media
