// Video files and network streams through FFmpeg: demux, decode, convert to BGR, and
// play at the file's pace and speed, with pause, seek and single steps.
#pragma once

#include <memory>
#include <string>

#include "core/source.h"

namespace ravek::media {

// `decodeThreads` 0 lets the decoder choose.
std::unique_ptr<Source> OpenFile(const std::string& path, int decodeThreads = 0);
std::unique_ptr<Source> OpenStream(const std::string& url, int decodeThreads = 0);

}  // namespace ravek::media
