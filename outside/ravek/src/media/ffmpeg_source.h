// Video files and network streams through FFmpeg: demux, decode, convert to BGR, and
// play at the file's pace and speed, with pause, seek and single steps.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/source.h"

namespace ravek::media {

// `decodeThreads` 0 lets the decoder choose.
std::unique_ptr<Source> OpenFile(const std::string& path, int decodeThreads = 0);
// `lowDelay`: each picture out as soon as it decodes, none held back by decoding threads
// (live broadcasts).
std::unique_ptr<Source> OpenStream(const std::string& url, int decodeThreads = 0, bool lowDelay = false);

// The protocols a stream may use, FFmpeg's inner ones included (tls and crypto under https).
inline constexpr const char* kStreamProtocols = "http,https,tcp,tls,rtsp,rtp,udp,crypto";
// Whether `url` names a stream by an allowed protocol: http, https, rtsp, rtp, udp or tcp
// followed by "://" and an address. Files and every other protocol are refused.
bool IsStreamAddress(std::string_view url);

// The pace of every video file, in percent of the rate it was recorded at (100: as
// recorded), on top of each file's own speed steps. Streams and cameras keep their own
// pace. Values outside 1..10000 are refused (false) and change nothing.
inline constexpr int kMinPlaybackPercent = 1, kMaxPlaybackPercent = 10000, kDefaultPlaybackPercent = 100;
bool SetPlaybackPercent(int percent);
int PlaybackPercent();

}  // namespace ravek::media
