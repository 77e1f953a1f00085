/*
 * Makes network cameras into sources through a vendor library that is loaded at run time and whose
 * functions are looked up by name. OpenCamera gets a camera handle from the library and gives it
 * to a CameraSource, which owns it until its destructor. Once started, the library calls back with
 * pictures and events; the source copies each accepted picture into a frame of its own and passes
 * it to the sink. The library table is shared: the global pointer and each open source hold a
 * reference. A camera list can also be read from the environment.
 */
#include "netcam/tarnelm_source.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "ravek/engine_start.h"
#include "tarnelm/tarnelm.h"

namespace ravek::netcam {
namespace {

// The entry points the engine uses, bound as "<prefix>_<name>".
struct Library {
  platform::DynamicLibrary lib;
  decltype(&Tarnelm_Open) open = nullptr;
  decltype(&Tarnelm_Stop) stop = nullptr;
  decltype(&Tarnelm_StartStream) startStream = nullptr;
  decltype(&Tarnelm_StopStream) stopStream = nullptr;
  decltype(&Tarnelm_get_CapSize) capSize = nullptr;
  decltype(&Tarnelm_get_Size) getSize = nullptr;
  decltype(&Tarnelm_get_Size_ById) sizeById = nullptr;
  decltype(&Tarnelm_put_Size) putSize = nullptr;
  decltype(&Tarnelm_put_Para) putPara = nullptr;
  // The four functions a source cannot do without. The others may stay null and are tested before
  // use.
  bool CanStream() const { return open && stop && startStream && stopStream; }
};

std::mutex g_mutex;
std::shared_ptr<Library> g_library;

std::shared_ptr<Library> TheLibrary() {
  // Held through the whole load, so two first callers cannot bind the library twice. Only success
  // is stored: after a failure the next call tries again.
  std::lock_guard lock(g_mutex);
  if (g_library) return g_library;
  auto start = CurrentStart();
  if (!start || start->networkLibrary.empty()) return nullptr;
  auto l = std::make_shared<Library>();
  l->lib = platform::DynamicLibrary(platform::Utf16ToUtf8(start->networkLibrary));
  if (!l->lib.IsLoaded()) return nullptr;
  const auto prefixFn = l->lib.Function<const char* (*)()>("DllPrefix");
  // The library may name its own prefix: if DllPrefix returns "Abc", Open is looked up as
  // "Abc_Open". Without that function, or when it returns null, the default prefix is used.
  const std::string prefix = prefixFn && prefixFn() ? prefixFn() : kTarnelmPrefix;
  auto bind = [&](const char* name, auto* out) {
    *out = l->lib.Function<std::remove_pointer_t<decltype(out)>>((prefix + "_" + name).c_str());
  };
  bind("Open", &l->open);
  bind("Stop", &l->stop);
  bind("StartStream", &l->startStream);
  bind("StopStream", &l->stopStream);
  bind("get_CapSize", &l->capSize);
  bind("get_Size", &l->getSize);
  bind("get_Size_ById", &l->sizeById);
  bind("put_Size", &l->putSize);
  bind("put_Para", &l->putPara);
  if (!l->CanStream()) return nullptr;
  // The program holds the same library: camera handles are shared between the two.
  l->lib.Leak();
  g_library = l;
  return l;
}

class CameraSource final : public Source {
 public:
  CameraSource(std::shared_ptr<Library> library, void* camera) : library_(std::move(library)), camera_(camera) {}
  ~CameraSource() override {
    // The stream ends before the handle is given up, so no callback is still using this object
    // when its members go.
    Stop();
    library_->stop(camera_);
  }

  HRESULT Start(FrameSink* sink, const StartOptions&) override {
    // Ends an earlier stream first, so its callbacks cannot reach the new sink or disturb the
    // restarted count. The first picture is then number 1.
    Stop();
    {
      std::lock_guard lock(mutex_);
      sink_ = sink;
    }
    seq_ = 0;
    const HRESULT hr = library_->startStream(camera_, &CameraSource::OnFrame, &CameraSource::OnEvent, this);
    if (FAILED(hr)) return hr == TARNELM_E_UNREACHABLE ? RAVEK_E_UNREACHABLE : hr;
    streaming_ = true;
    return S_OK;
  }

  void Stop() override {
    // The exchange lets one caller through per started stream, so repeated calls, as from Start
    // and the destructor, do nothing more.
    if (!streaming_.exchange(false)) return;
    // The library returns only after its callbacks returned.
    library_->stopStream(camera_);
  }

  Size VideoSize() const override {
    std::lock_guard lock(mutex_);
    // The size of the last picture received wins. Before there is one, the library is asked for
    // its current size, then for the camera's capability size.
    if (size_.width > 0) return size_;
    std::int32_t w = 0, h = 0;
    if (library_->getSize && SUCCEEDED(library_->getSize(camera_, &w, &h)) && w > 0 && h > 0) return {w, h};
    if (library_->capSize && SUCCEEDED(library_->capSize(camera_, &w, &h))) return {w, h};
    return {};
  }
  // The sizes the camera streams at, in its order; else the size it streams at.
  std::vector<RavekCapability> Capabilities() const override {
    std::vector<RavekCapability> out;
    RavekCapability c{};
    c.bitCount = 24;
    // The list ends at the first index that fails or gives an empty size; the limit bounds the
    // loop if the library never refuses an index.
    for (std::int32_t i = 0; library_->sizeById && i < kMaxSizes; ++i) {
      if (FAILED(library_->sizeById(camera_, i, &c.width, &c.height)) || c.width <= 0 || c.height <= 0) break;
      out.push_back(c);
    }
    if (!out.empty()) return out;
    const Size s = VideoSize();
    if (s.width <= 0) return {};
    c.width = s.width;
    c.height = s.height;
    return {c};
  }
  // A preview size by its index in the camera's list: the camera goes on streaming at it
  // (its pictures of the new size tell the session). Network cameras take no still size.
  HRESULT SelectSize(std::int32_t index, bool still) override {
    if (still || !library_->putSize) return E_NOTIMPL;
    const HRESULT hr = library_->putSize(camera_, index);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    // VideoSize asks the library again until the next picture arrives.
    size_ = {};  // the old pictures' size no longer holds
    return hr;
  }
  // A stream by its index in the camera's codec list (parameter 24): the camera goes on
  // streaming in it.
  HRESULT PutCodec(std::int32_t codec) override {
    if (!library_->putPara) return E_NOTIMPL;
    if (codec < 0) return E_INVALIDARG;
    return library_->putPara(camera_, TARNELM_PARA_CODEC, codec);
  }
  // The library's camera: the program reaches its parameters through it.
  void* Interface() const override { return camera_; }

 private:
  static void OnFrame(void* context, const std::uint8_t* bgr, std::int32_t width, std::int32_t height,
                      std::int32_t stride, std::uint64_t timestampUs) {
    auto* self = static_cast<CameraSource*>(context);
    // Rows must hold at least three bytes a pixel: at width 640 a stride of 1920 or 2048 passes,
    // while 1900 or a negative one is dropped. Dropped pictures use up no sequence number.
    if (!bgr || width <= 0 || height <= 0 || stride < width * 3) return;
    auto frame = std::make_shared<Frame>();
    frame->picture = Plane(PixelKind::Bgr24, width, height);
    // Copied row by row because the library's rows may be padded: with a stride of 2048, row 2
    // starts at byte 4096. The offset is computed in size_t so that large pictures do not overflow
    // 32 bits.
    for (std::int32_t y = 0; y < height; ++y)
      std::memcpy(frame->picture.Row(y), bgr + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                  frame->picture.Stride());
    frame->seq = ++self->seq_;
    frame->timestampUs = timestampUs;
    FrameSink* sink;
    {
      std::lock_guard lock(self->mutex_);
      self->size_ = {width, height};
      sink = self->sink_;
    }
    // Called after the lock is released: a sink that asks for VideoSize from here would otherwise
    // lock the same mutex twice.
    if (sink) sink->OnFrame(std::move(frame));
  }

  static void OnEvent(void* context, std::int32_t id, std::int32_t value) {
    auto* self = static_cast<CameraSource*>(context);
    FrameSink* sink;
    {
      std::lock_guard lock(self->mutex_);
      sink = self->sink_;
    }
    if (!sink) return;
    // The end of the stream goes to OnEnded, with the library's unreachable code translated to the
    // engine's and other values passed unchanged.
    if (id == TARNELM_EVENT_ENDED)
      sink->OnEnded(value == TARNELM_E_UNREACHABLE ? RAVEK_E_UNREACHABLE : value, false);
    else
      sink->OnEvent(id, value);  // a parameter notice: the id and its new value
  }

  static constexpr std::int32_t kMaxSizes = 64;
  std::shared_ptr<Library> library_;
  void* const camera_;
  // Guards `sink_` and `size_`, which the library's callbacks share with the callers' threads.
  mutable std::mutex mutex_;
  FrameSink* sink_ = nullptr;
  Size size_;
  std::atomic<bool> streaming_{false};
  std::atomic<std::uint32_t> seq_{0};
};

}  // namespace

bool IsCameraAddress(const std::u16string& address) {
  for (std::u16string_view scheme : {u"rtsp://", u"http://"})
    if (address.starts_with(scheme) && address.size() > scheme.size()) return true;
  return false;
}

// Reads "name=address" items separated by semicolons and skips the unusable ones. With X an
// accepted address, "Door = X;;Yard" gives one camera, Door: the empty item and "Yard" have no
// equals sign. Duplicates are kept, in the order written.
std::vector<ListedCamera> ParseCameraList(std::string_view text) {
  std::vector<ListedCamera> out;
  const auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  while (!text.empty()) {
    const auto end = text.find(';');
    const std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Splits at the first equals sign, so an address may contain more of them.
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    ListedCamera c{platform::Utf8ToUtf16(std::string(trim(item.substr(0, equals)))),
                   platform::Utf8ToUtf16(std::string(trim(item.substr(equals + 1))))};
    if (!c.name.empty() && IsCameraAddress(c.address)) out.push_back(std::move(c));
  }
  return out;
}

std::vector<ListedCamera> ListCameras() {
  auto start = CurrentStart();
  const char* env = std::getenv("RAVEK_NETWORK_CAMERAS");
  // The library is tried last, so it is not loaded when listing is off or the variable is unset.
  if (!start || !start->networkCameras || !env || !TheLibrary()) return {};
  return ParseCameraList(env);
}

std::unique_ptr<Source> OpenCamera(const std::u16string& address) {
  auto library = TheLibrary();
  if (!library || address.empty()) return nullptr;
  void* camera = library->open(address.c_str());
  if (!camera) return nullptr;
  // From here the source owns the handle and stops it when destroyed.
  return std::make_unique<CameraSource>(std::move(library), camera);
}

void ReleaseLibrary() {
  std::lock_guard lock(g_mutex);
  // Drops only the global reference: open sources keep theirs, and the next use binds the library
  // anew from the current start settings.
  g_library.reset();
}

}  // namespace ravek::netcam
