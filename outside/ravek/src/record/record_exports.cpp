// The engine's recording calls and its AVI files.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <cstring>
#include <set>
#include <span>

#include "api/handles.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "record/record_options.h"
#include "record/recorder.h"

namespace {

using ravek::FindSession;

// UTF-16 from the C interface becomes UTF-8 here, the narrow form that the rest of the recording
// code reads back with path.string().
std::filesystem::path PathOf(const char16_t* path) { return std::filesystem::path(platform::Utf16ToUtf8(path)); }


// The object behind a RavekAvi handle, which is this pointer cast. It is owned by hand from
// ravek_avi_open to ravek_avi_close, and being listed in AviFiles() is what makes a handle valid.
struct AviFile {
  std::unique_ptr<ravek::record::RecordFile> file;
  std::int32_t width = 0, height = 0;
  bool grey = false;
  std::uint64_t next = 0;
};
// Guards the set of open files, not the files themselves: encoding and closing run outside it, so
// a slow disk does not hold up other handles. Callers must not overlap calls on one handle.
std::mutex g_aviMutex;
std::set<AviFile*>& AviFiles() {
  static std::set<AviFile*> files;
  return files;
}
// Compares the pointer without following it, so null or an already closed handle answers false
// instead of being read.
bool KnownAvi(RavekAvi* avi) {
  std::lock_guard lock(g_aviMutex);
  return AviFiles().count(reinterpret_cast<AviFile*>(avi)) != 0;
}

// Reads one value from the session's last recording, or zero when the session is unknown or has no
// recording. Callers spell out T because a lambda does not deduce to a function pointer, and for
// the same reason the lambda must capture nothing.
template <typename T>
T FromLast(RavekCapture* capture, T (*read)(const ravek::record::Recorder&)) {
  auto s = FindSession(capture);
  if (!s) return T{};
  auto r = s->LastRecording();
  return r ? read(*r) : T{};
}

}  // namespace

extern "C" {

HRESULT ravek_capture_astro(RavekCapture* capture, const char16_t* path, std::int32_t timeLimit,
                            std::int32_t frameLimit) {
  auto s = FindSession(capture);
  if (!s || !path || !*path) return E_INVALIDARG;
  ravek::record::RecordSetup setup;
  setup.path = PathOf(path);
  // The recorder tests its limits with "> 0", so zero means unlimited; a negative argument such as
  // -5 becomes 0 here.
  setup.timeLimitSeconds = timeLimit > 0 ? timeLimit : 0;
  setup.frameLimit = frameLimit > 0 ? frameLimit : 0;
  // Loaded whatever the path's extension is; CreateRecordFile passes these options on only for
  // ".mp4".
  setup.mp4 = ravek::record::LoadRecordOptions(ravek::record::EngineProfileKey()).mp4;
  return s->StartRecording(std::move(setup));
}

HRESULT ravek_capture_micro(RavekCapture* capture, std::int32_t quick, std::int32_t* showRename) {
  auto s = FindSession(capture);
  if (!s) return E_INVALIDARG;
  // Refused before the folder is made or a dialog is shown, so a call at the wrong time leaves no
  // trace.
  if (!s->Previewing() || s->Recording()) return E_UNEXPECTED;
  // Named by the file-name and folder options of the engine's dialogs; the record wizard
  // (not quick) or the rename dialog (quick, with the switch on) may change the name.
  const ravek::record::RecordOptions options = ravek::record::LoadRecordOptions(ravek::record::EngineProfileKey());
  // The error-code form keeps a failed creation from throwing through the C interface; the call
  // goes on regardless.
  std::error_code ec;
  std::filesystem::create_directories(ravek::record::QuickRecordFolder(options), ec);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A path that cannot be examined counts as free. Answering true on an error could keep the
  // search for a free name running forever.
  const auto exists = [](const std::filesystem::path& p) {
    std::error_code e;
    return std::filesystem::exists(p, e);
  };
  ravek::record::RecordSetup setup;
  setup.path = ravek::record::QuickRecordPath(options, local, exists);
  // With quick 0 the wizard asks, whatever showRename holds. With quick 1 the rename dialog asks
  // only if showRename points to a nonzero value; with null or zero the proposed path stands.
  const bool wizard = quick == 0, rename = !wizard && showRename && *showRename != 0;
  if (wizard || rename) {
    if (const ravek::record::RecordAskHook ask = ravek::record::GetRecordAskHook()) {
      bool dontAsk = false;
      const std::optional<std::filesystem::path> chosen =
          ask(wizard ? ravek::record::RecordAsk::Wizard : ravek::record::RecordAsk::Rename, setup.path, &dontAsk);
      // S_FALSE passes SUCCEEDED, so a caller that must know whether recording began has to
      // compare with S_OK.
      if (!chosen) return S_FALSE;  // cancelled: nothing records
      setup.path = *chosen;
      // Reached only after a path was chosen: cancelling leaves the caller's switch on even with
      // the box ticked.
      if (rename && dontAsk) *showRename = 0;
    }
  }
  setup.mp4 = options.mp4;
  return s->StartRecording(std::move(setup));
}

HRESULT ravek_stop_capture(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s ? s->StopRecording() : E_INVALIDARG;
}

BOOL ravek_fcapturing(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s && s->Recording();
}

// Milliseconds of the steady clock cut to 32 bits, not a time of day. The value wraps after about
// 49.7 days, so take differences in unsigned arithmetic.
std::uint32_t ravek_get_capstarttime(RavekCapture* capture) {
  return FromLast<std::uint32_t>(capture, [](const ravek::record::Recorder& r) { return r.StartMs(); });
}
std::int32_t ravek_get_timelimit(RavekCapture* capture) {
  return FromLast<std::int32_t>(capture, [](const ravek::record::Recorder& r) { return r.setup().timeLimitSeconds; });
}
std::int32_t ravek_get_framelimit(RavekCapture* capture) {
  return FromLast<std::int32_t>(capture, [](const ravek::record::Recorder& r) { return r.setup().frameLimit; });
}
// Counts pictures the file has accepted; those still waiting in the queue are not included.
std::int32_t ravek_get_framecount(RavekCapture* capture) {
  return FromLast<std::int32_t>(
      capture, [](const ravek::record::Recorder& r) { return static_cast<std::int32_t>(r.counts().written); });
}
std::int32_t ravek_get_dropcount(RavekCapture* capture) {
  return FromLast<std::int32_t>(
      capture, [](const ravek::record::Recorder& r) { return static_cast<std::int32_t>(r.counts().dropped); });
}
// Whole units of 1024 bytes, rounded down: 2047 bytes answer 1.
std::uint32_t ravek_filesize(RavekCapture* capture) {
  return FromLast<std::uint32_t>(
      capture, [](const ravek::record::Recorder& r) { return static_cast<std::uint32_t>(r.counts().bytes / 1024); });
}

BOOL ravek_filepath(RavekCapture* capture, char16_t* path) {
  if (!path) return FALSE;
  // Emptied first, so the caller finds an empty string on the FALSE answers below.
  path[0] = 0;
  auto s = FindSession(capture);
  auto r = s ? s->LastRecording() : nullptr;
  if (!r) return FALSE;
  // The length is not passed in, so the caller's buffer must have room for 260 UTF-16 units.
  platform::CopyToField(std::span<char16_t>(path, 260), platform::Utf8ToUtf16(r->setup().path.string()));
  return TRUE;
}

BOOL ravek_record_dir(void* /*window*/, char16_t* path) {
  if (!path) return FALSE;
  const ravek::record::RecordOptions options = ravek::record::LoadRecordOptions(ravek::record::EngineProfileKey());
  platform::CopyToField(std::span<char16_t>(path, 260),
                        platform::Utf8ToUtf16(ravek::record::QuickRecordFolder(options).string()));
  return TRUE;
}

RavekAvi* ravek_avi_open(const char16_t* path, std::int32_t width, std::int32_t height, std::int32_t quality,
                         std::int32_t frameRate, std::int32_t grey) {
  if (!path || !*path || width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
  // -1 asks for uncompressed pictures and 25 to 100 for motion JPEG; 0 or 24 is refused before a
  // file is created.
  if (quality != -1 && (quality < 25 || quality > 100)) return nullptr;
  if (frameRate < 1 || frameRate > 30) return nullptr;
  auto avi = std::make_unique<AviFile>();
  HRESULT hr = S_OK;
  avi->file = ravek::record::CreateVideo(PathOf(path), ravek::record::VideoKind::Avi, width, height, frameRate,
                                         quality, grey != 0, &hr);
  if (!avi->file) return nullptr;
  avi->width = width;
  avi->height = height;
  avi->grey = grey != 0;
  // Listed only once all fields are set, so no other thread can look up a half-filled entry.
  std::lock_guard lock(g_aviMutex);
  AviFile* raw = avi.release();
  AviFiles().insert(raw);
  return reinterpret_cast<RavekAvi*>(raw);
}

HRESULT ravek_avi_write(RavekAvi* handle, const void* pixels) {
  if (!pixels) return E_POINTER;
  if (!KnownAvi(handle)) return E_INVALIDARG;
  auto* avi = reinterpret_cast<AviFile*>(handle);
  // Bottom-up padded rows of blue, green, red to the top-down picture the writer takes.
  const std::size_t rowBytes = (static_cast<std::size_t>(avi->width) * 24 + 31) / 32 * 4;
  ravek::Plane picture(avi->grey ? ravek::PixelKind::Grey8 : ravek::PixelKind::Bgr24, avi->width, avi->height);
  const auto* bytes = static_cast<const std::uint8_t*>(pixels);
  for (std::int32_t y = 0; y < avi->height; ++y) {
    // Source rows are padded to four bytes, also for a grey file: width 5 has 15 bytes of pixels
    // in a 16-byte row. With height 4, y = 0 reads from offset 48, the last row in memory and the
    // top of the picture.
    const std::uint8_t* from = bytes + rowBytes * static_cast<std::size_t>(avi->height - 1 - y);
    std::uint8_t* to = picture.Row(y);
    // The weights for blue, green and red add up to 256, so white stays 255: (255 * 256 + 128) >>
    // 8. The 128 rounds to nearest.
    if (avi->grey) {
      for (std::int32_t x = 0; x < avi->width; ++x, from += 3)
        to[x] = static_cast<std::uint8_t>((from[0] * 29 + from[1] * 150 + from[2] * 77 + 128) >> 8);
    } else {
      std::memcpy(to, from, picture.Stride());
    }
  }
  // The picture's number, from 0, goes in as its timestamp, and it advances even when the write
  // fails.
  return avi->file->Write(picture, avi->next++);
}

HRESULT ravek_avi_close(RavekAvi* handle) {
  AviFile* avi = reinterpret_cast<AviFile*>(handle);
  {
    std::lock_guard lock(g_aviMutex);
    // Erasing decides who closes: of two calls with the same handle one gets past this line, and
    // the other answers E_INVALIDARG without touching the object.
    if (!AviFiles().erase(avi)) return E_INVALIDARG;
  }
  const HRESULT hr = avi->file->Close();
  // Freed even when Close failed, so the handle is gone after this call and a retry is refused.
  delete avi;
  return hr;
}

}  // extern "C"
