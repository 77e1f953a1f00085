/*
 * Stands between the engine and a separately loaded FFmpeg library, reached through one table of
 * functions. Calls that need FFmpeg fetch that table from Ffmpeg(), which tries the load once and
 * then answers from an atomic pointer without locking. When the load fails, sources are replaced
 * by one that fails at Start, a JPEG decoder comes back null, and recordings and broadcasts report
 * RAVEK_E_MODULE_MISSING. The playback pace and the address check work without the module.
 */
#include "media/media_module.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "broadcast/stream_encoder.h"
#include "core/source.h"
#include "media/ffmpeg_source.h"
#include "platform/dynlib.h"
#include "record/record_file.h"

namespace ravek::media {
namespace {

constexpr const char* kInstallHint =
    "Install FFmpeg's libraries (on Debian 12: apt install libavformat59 libavcodec59 libswscale6 libavutil57).";

// Load fills one field: `face` on success, `error` on failure.
struct Loaded {
  const FfmpegModule* face = nullptr;
  std::string error;
};

std::mutex g_loadMutex;
std::atomic<const FfmpegModule*> g_face{nullptr};
std::string g_error;  // under g_loadMutex
// Tells a failed load from one never tried, as g_face is null in both cases.
bool g_tried = false;  // under g_loadMutex

// OpenFile hands the module this variable's address, not its value, so a change made later can be
// read through it.
std::atomic<int> g_playbackPercent{kDefaultPlaybackPercent};

// Beside the program first, else through the loader's search (the build's run path).
Loaded Load() {
  platform::DynamicLibrary lib{std::string_view(kFfmpegModuleFile)};
  Loaded out;
  if (!lib.IsLoaded()) {
    out.error = DescribeLoadFailure(lib.Error());
    return out;
  }
  const auto entry = lib.Function<decltype(&ravek_ffmpeg_module)>(kFfmpegModuleEntry);
  const FfmpegModule* face = entry ? entry() : nullptr;
  // The version is read before any function in the table is used; a table of another version may
  // be laid out differently.
  if (!face || face->version != kFfmpegModuleVersion) {
    out.error = "The video module " + lib.Path() + " does not belong to this program; reinstall the program.";
    return out;
  }
  // FFmpeg's threads and registered codecs outlive any unload: the module stays.
  lib.Leak();
  out.face = face;
  return out;
}

// A source standing for a file or stream while the module is missing: it fails to start.
class MissingModuleSource final : public Source {
 public:
  explicit MissingModuleSource(bool file) : file_(file) {}
  HRESULT Start(FrameSink*, const StartOptions&) override { return RAVEK_E_MODULE_MISSING; }
  void Stop() override {}
  bool IsFile() const override { return file_; }
  Size VideoSize() const override { return {}; }

 private:
  bool file_;
};

}  // namespace

std::string DescribeLoadFailure(const std::string& why) {
  // The loader's message begins with the file it could not open. "libravek_ffmpeg.so: cannot
  // open..." means the module itself; "libavcodec.so.59: cannot open..." means the module was
  // found but an FFmpeg library was not.
  if (why.rfind(kFfmpegModuleFile, 0) == 0)
    return std::string("The video module ") + kFfmpegModuleFile + " is missing beside the program (" + why +
           "); reinstall the program.";
  return "Video files, recordings, broadcasts and network streams need FFmpeg, which could not be loaded (" + why +
         "). " + kInstallHint;
}

const FfmpegModule* Ffmpeg() {
  // The acquire pairs with the release store below, so a thread that sees the pointer also sees
  // the finished load.
  if (const FfmpegModule* face = g_face.load(std::memory_order_acquire)) return face;
  std::lock_guard lock(g_loadMutex);
  // Checked under the lock: of two threads that arrive together, the second waits and then takes
  // the first one's result. A failure is kept too, so the load is not repeated and its message is
  // printed once.
  if (!g_tried) {
    g_tried = true;
    Loaded loaded = Load();
    g_error = std::move(loaded.error);
    if (!g_error.empty()) std::fprintf(stderr, "%s\n", g_error.c_str());
    g_face.store(loaded.face, std::memory_order_release);
  }
  return g_face.load(std::memory_order_acquire);
}

bool FfmpegLoaded() { return g_face.load(std::memory_order_acquire) != nullptr; }

std::string FfmpegError() {
  // Waits for a load in progress, so the text read is complete.
  std::lock_guard lock(g_loadMutex);
  return g_error;
}

std::unique_ptr<JpegDecoder> NewJpegDecoder() {
  const FfmpegModule* m = Ffmpeg();
  return m ? m->newJpegDecoder() : nullptr;
}

std::unique_ptr<Source> OpenFile(const std::string& path, int decodeThreads) {
  const FfmpegModule* m = Ffmpeg();
  // The result is not null when the module is missing; the caller learns of it from Start.
  return m ? m->openFile(path, decodeThreads, &g_playbackPercent) : std::make_unique<MissingModuleSource>(true);
}

std::unique_ptr<Source> OpenStream(const std::string& url, int decodeThreads, bool lowDelay) {
  const FfmpegModule* m = Ffmpeg();
  return m ? m->openStream(url, decodeThreads, lowDelay) : std::make_unique<MissingModuleSource>(false);
}

bool SetPlaybackPercent(int percent) {
  if (percent < kMinPlaybackPercent || percent > kMaxPlaybackPercent) return false;
  g_playbackPercent.store(percent);
  return true;
}

int PlaybackPercent() { return g_playbackPercent.load(); }

bool IsStreamAddress(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon + 3 >= url.size()) return false;
  std::string scheme(url.substr(0, colon));
  // Lowers ASCII letters only, whatever the locale, so "RTSP" matches "rtsp".
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* allowed : {"http", "https", "rtsp", "rtp", "udp", "tcp"})
    if (scheme == allowed) return true;
  return false;
}

}  // namespace ravek::media

namespace ravek::record {

std::unique_ptr<RecordFile> CreateVideo(const std::filesystem::path& path, VideoKind kind, std::int32_t width,
                                        std::int32_t height, std::int32_t frameRate, std::int32_t quality, bool grey,
                                        HRESULT* result, const Mp4Options& mp4) {
  const media::FfmpegModule* m = media::Ffmpeg();
  if (!m) {
    if (result) *result = RAVEK_E_MODULE_MISSING;
    return nullptr;
  }
  return m->createVideo(path, kind, width, height, frameRate, quality, grey, result, mp4);
}

}  // namespace ravek::record

namespace ravek::broadcast {

std::unique_ptr<StreamEncoder> OpenStreamEncoder(std::int32_t width, std::int32_t height, std::int32_t frameRate,
                                                 HRESULT* result) {
  const media::FfmpegModule* m = media::Ffmpeg();
  if (!m) {
    if (result) *result = RAVEK_E_MODULE_MISSING;
    return nullptr;
  }
  return m->openStreamEncoder(width, height, frameRate, result);
}

}  // namespace ravek::broadcast
