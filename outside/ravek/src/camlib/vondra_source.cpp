#include "camlib/vondra_source.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <cstring>
#include <mutex>
#include <thread>

#include "camlib/push_image.h"
#include "core/device_claim.h"
#include "core/frame_pool.h"
#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "ravek/engine_start.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

namespace ravek::camlib {
namespace {

// The Bayer code of a mosaic counted from its last row instead of its first: an even row
// count moves the tile by an odd number of rows, which swaps its two rows.
std::uint32_t BayerCodeOfLastRow(std::uint32_t code, std::int32_t rows) {
  constexpr auto kCode = [](char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16 |
           static_cast<std::uint32_t>(d) << 24;
  };
  const bool bayer = code == kCode('R', 'G', 'G', 'B') || code == kCode('G', 'R', 'B', 'G') ||
                     code == kCode('G', 'B', 'R', 'G') || code == kCode('B', 'G', 'G', 'R');
  if (!bayer || rows % 2 != 0) return code;
  return code >> 16 | code << 16;
}

// The entry points the engine uses, bound as "<prefix>_<name>".
struct Library {
  platform::DynamicLibrary lib;
  decltype(&Vondra_EnumV2) enumV2 = nullptr;
  decltype(&Vondra_Open) open = nullptr;
  decltype(&Vondra_Close) close = nullptr;
  decltype(&Vondra_StartPushModeV4) startPush = nullptr;
  decltype(&Vondra_Stop) stop = nullptr;
  decltype(&Vondra_get_Size) getSize = nullptr;
  decltype(&Vondra_get_ResolutionNumber) resolutionNumber = nullptr;
  decltype(&Vondra_get_Resolution) resolution = nullptr;
  decltype(&Vondra_put_eSize) putESize = nullptr;
  decltype(&Vondra_get_StillResolutionNumber) stillNumber = nullptr;
  decltype(&Vondra_get_StillResolution) stillResolution = nullptr;
  decltype(&Vondra_Snap) snap = nullptr;
  decltype(&Vondra_SnapR) snapRaw = nullptr;
  decltype(&Vondra_get_RawFormat) rawFormat = nullptr;
  decltype(&Vondra_get_Option) getOption = nullptr;
  decltype(&Vondra_put_Option) putOption = nullptr;
  decltype(&Vondra_get_Roi) getRoi = nullptr;
  decltype(&Vondra_put_Roi) putRoi = nullptr;

  bool CanStream() const { return enumV2 && open && close && startPush && stop && getSize; }
};

std::mutex g_mutex;
std::shared_ptr<Library> g_library;

template <typename Fn>
void Bind(const Library& l, const std::string& prefix, const char* name, Fn* out) {
  *out = l.lib.Function<Fn>((prefix + "_" + name).c_str());
}

std::shared_ptr<Library> TheLibrary() {
  std::lock_guard lock(g_mutex);
  if (g_library) return g_library;
  auto start = CurrentStart();
  if (!start || start->cameraLibrary.empty()) return nullptr;
  auto l = std::make_shared<Library>();
  l->lib = platform::DynamicLibrary(platform::Utf16ToUtf8(start->cameraLibrary));
  if (!l->lib.IsLoaded()) return nullptr;
  const auto prefixFn = l->lib.Function<const char* (*)()>("DllPrefix");
  const std::string prefix = prefixFn && prefixFn() ? prefixFn() : "Vondra";
  Bind(*l, prefix, "EnumV2", &l->enumV2);
  Bind(*l, prefix, "Open", &l->open);
  Bind(*l, prefix, "Close", &l->close);
  Bind(*l, prefix, "StartPushModeV4", &l->startPush);
  Bind(*l, prefix, "Stop", &l->stop);
  Bind(*l, prefix, "get_Size", &l->getSize);
  Bind(*l, prefix, "get_ResolutionNumber", &l->resolutionNumber);
  Bind(*l, prefix, "get_Resolution", &l->resolution);
  Bind(*l, prefix, "put_eSize", &l->putESize);
  Bind(*l, prefix, "get_StillResolutionNumber", &l->stillNumber);
  Bind(*l, prefix, "get_StillResolution", &l->stillResolution);
  Bind(*l, prefix, "Snap", &l->snap);
  Bind(*l, prefix, "SnapR", &l->snapRaw);
  Bind(*l, prefix, "get_RawFormat", &l->rawFormat);
  Bind(*l, prefix, "get_Option", &l->getOption);
  Bind(*l, prefix, "put_Option", &l->putOption);
  Bind(*l, prefix, "get_Roi", &l->getRoi);
  Bind(*l, prefix, "put_Roi", &l->putRoi);
  if (!l->CanStream()) return nullptr;
  // GigE cameras are looked for only when the program asks for them: the back end starts
  // its discovery with this switch, and each camera found or lost afterwards becomes the
  // device-list message, as a USB camera's arrival does.
  if (start->gige) {
    if (const auto gigeEnable = l->lib.Function<int (*)(void (*)(void*), void*)>((prefix + "_GigeEnable").c_str()))
      gigeEnable([](void*) { PostDeviceListChanged(); }, nullptr);
  }
  // GenTL producers (those of GENICAM_GENTL64_PATH and a simulated one) are looked for too.
  if (const auto ctiEnable = l->lib.Function<decltype(&Vondra_CtiEnable)>((prefix + "_CtiEnable").c_str()))
    ctiEnable([](void*) { PostDeviceListChanged(); }, nullptr, nullptr);
  // And the cameras behind PCIe frame grabbers (boards are found once, cameras watched).
  if (const auto pciEnable = l->lib.Function<decltype(&Vondra_PciEnable)>((prefix + "_PciEnable").c_str()))
    pciEnable([](void*) { PostDeviceListChanged(); }, nullptr);
  // The library stays loaded for the process: its threads and devices outlive any unload.
  l->lib.Leak();
  g_library = l;
  return l;
}

std::vector<DeviceEntry> Enumerate(const Library& l) {
  std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
  const unsigned n = l.enumV2(entries.data());
  entries.resize(n < VONDRA_MAX_DEVICES ? n : VONDRA_MAX_DEVICES);
  return entries;
}

std::u16string FieldOf(const vondra_char16* field) { return std::u16string(platform::FieldText({field, 64})); }

// The text the camera is opened with: its id and the library's per-camera store in the
// user's configuration (its "registry" source), so that what the camera keeps (presets,
// I/O-line settings, mode times) is there at its next open. An id without parameters gets
// the library's defaults for such an id spelt out, since an id with parameters gets only
// its own; an id that names parameters is opened as it stands. The program's white-balance
// mode (its start record) picks the camera's: temperature and tint, or RGB gains.
std::u16string OpenText(const std::u16string& id, bool rgbGain) {
  if (id.find(u';') != std::u16string::npos) return id;
  const bool prefixed = !id.empty() && (id.front() == u'$' || id.front() == u'@');
  if (prefixed) return id + u";registry";
  return id + (rgbGain ? u";wb=rgb;ae=true;registry" : u";wb=temptint;ae=true;registry");
}

bool IsStreamEndingEvent(unsigned event) {
  return event == VONDRA_EVENT_ERROR || event == VONDRA_EVENT_DISCONNECTED || event == VONDRA_EVENT_NOFRAMETIMEOUT ||
         event == VONDRA_EVENT_NOPACKETTIMEOUT;
}

class CameraSource final : public Source {
 public:
  CameraSource(std::shared_ptr<Library> library, std::u16string id, bool mono)
      : library_(std::move(library)), id_(std::move(id)), mono_(mono) {}
  ~CameraSource() override { Stop(); }

  HRESULT Start(FrameSink* sink, const StartOptions& options) override {
    Stop();
    claim_ = DeviceClaim::Take("camlib:" + platform::Utf16ToUtf8(id_));
    if (!claim_) return RAVEK_E_BUSY;
    const auto start = CurrentStart();
    HVondra camera = library_->open(OpenText(id_, start && start->rgbGain).c_str());
    if (!camera) {
      claim_.reset();
      // Listed but not opened: another program holds it; not listed: it is gone.
      for (const auto& e : Enumerate(*library_))
        if (FieldOf(e.id) == id_) return RAVEK_E_BUSY;
      return RAVEK_E_DEVICE_GONE;
    }
    {
      std::lock_guard lock(mutex_);
      camera_ = camera;
      sink_ = sink;
      ended_ = false;
    }
    // The library takes the output format only while the camera is stopped, and it is
    // fixed while the camera streams: set and read once here.
    PutOutputFormat(camera, options.deepOutput);
    const std::optional<PushFormat> format = OutputFormat(camera);
    if (!format) {
      Stop();
      return RAVEK_E_UNSUPPORTED_STREAM;
    }
    format_ = *format;
    startedNs_ = NowNs();
    const HRESULT hr = library_->startPush(camera, &CameraSource::OnData, this, &CameraSource::OnEvent, this);
    if (FAILED(hr)) {
      Stop();
      return hr;
    }
    // The first two pictures' buffers are made while the camera makes its first exposure,
    // not on their way to the screen.
    int w = 0, h = 0;
    if (SUCCEEDED(library_->getSize(camera, &w, &h)) && w > 0 && h > 0) {
      const bool grey = format_.kind == PushKind::Grey8 || format_.kind == PushKind::Grey16;
      warm_ = std::thread([this, grey, w, h] { pool_.Warm(grey ? PixelKind::Grey8 : PixelKind::Bgr24, w, h, 2); });
    }
    return S_OK;
  }

  // The library refuses a new output format while the camera streams: the stream stops,
  // takes it and starts again on the open camera.
  HRESULT PutDeepOutput(bool deep) override {
    HVondra camera = Camera();
    if (!camera) return S_FALSE;
    return RestartStream(camera, [&] {
      PutOutputFormat(camera, deep);
      return S_OK;
    });
  }

  void Stop() override {
    if (warm_.joinable()) warm_.join();
    HVondra camera;
    {
      std::lock_guard lock(mutex_);
      camera = camera_;
    }
    if (camera) {
      // The library returns from Stop and Close only after its callbacks returned.
      library_->stop(camera);
      library_->close(camera);
      std::lock_guard lock(mutex_);
      camera_ = nullptr;
      stills_.clear();
    }
    claim_.reset();
  }

  Size VideoSize() const override {
    HVondra camera = Camera();
    int w = 0, h = 0;
    if (camera && SUCCEEDED(library_->getSize(camera, &w, &h))) return {w, h};
    return {};
  }
  Size StillSize() const override {
    HVondra camera = Camera();
    int w = 0, h = 0;
    if (camera && HasStill() && SUCCEEDED(library_->stillResolution(camera, stillIndex_, &w, &h))) return {w, h};
    return {};
  }
  bool HasStill() const override {
    HVondra camera = Camera();
    return camera && library_->stillNumber && library_->stillResolution && library_->snap &&
           library_->stillNumber(camera) > 0;
  }
  std::vector<RavekCapability> Capabilities() const override {
    return List(library_->resolutionNumber, library_->resolution);
  }
  std::vector<RavekCapability> StillCapabilities() const override {
    return List(library_->stillNumber, library_->stillResolution);
  }
  bool RequestStill(bool raw) override {
    HVondra camera = Camera();
    if (!camera) return false;
    if (!raw) {
      if (!HasStill()) return false;
      {
        std::lock_guard lock(mutex_);
        stills_.push_back(std::nullopt);
      }
      if (SUCCEEDED(library_->snap(camera, stillIndex_))) return true;
      std::lock_guard lock(mutex_);
      stills_.pop_back();
      return false;
    }
    // Without still resolutions the raw still is taken at the preview's.
    constexpr unsigned kPreviewResolution = 0xFFFFFFFFu;
    const unsigned resolution = HasStill() ? stillIndex_ : kPreviewResolution;
    std::uint32_t fourcc = 0, bits = 0;
    if (!library_->snapRaw || !RawFormat(camera, &fourcc, &bits)) return false;
    {
      std::lock_guard lock(mutex_);
      stills_.push_back(RawStill{fourcc, bits});
    }
    if (SUCCEEDED(library_->snapRaw(camera, resolution, 1))) return true;
    std::lock_guard lock(mutex_);
    stills_.pop_back();
    return false;
  }
  HRESULT SelectSize(std::int32_t index, bool still) override {
    HVondra camera = Camera();
    if (!camera) return E_UNEXPECTED;
    if (still) {
      if (!library_->stillNumber || index < 0 || index >= library_->stillNumber(camera)) return E_INVALIDARG;
      stillIndex_ = static_cast<unsigned>(index);
      return S_OK;
    }
    if (!library_->putESize || index < 0) return E_INVALIDARG;
    if (library_->resolutionNumber && index >= library_->resolutionNumber(camera)) return E_INVALIDARG;
    // The library takes a new preview resolution only while the camera is stopped.
    return RestartStream(camera, [&] { return library_->putESize(camera, static_cast<unsigned>(index)); });
  }
  HRESULT GetRoi(std::int32_t* x, std::int32_t* y, std::int32_t* w, std::int32_t* h) override {
    HVondra camera = Camera();
    if (!camera || !library_->getRoi) return E_NOTIMPL;
    unsigned ux = 0, uy = 0, uw = 0, uh = 0;
    const HRESULT hr = library_->getRoi(camera, &ux, &uy, &uw, &uh);
    if (SUCCEEDED(hr)) {
      if (x) *x = static_cast<std::int32_t>(ux);
      if (y) *y = static_cast<std::int32_t>(uy);
      if (w) *w = static_cast<std::int32_t>(uw);
      if (h) *h = static_cast<std::int32_t>(uh);
    }
    return hr;
  }
  HRESULT PutRoi(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
    HVondra camera = Camera();
    if (!camera || !library_->putRoi) return E_NOTIMPL;
    if (x < 0 || y < 0 || w < 0 || h < 0) return E_INVALIDARG;
    return library_->putRoi(camera, static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(w),
                            static_cast<unsigned>(h));
  }
  void* Interface() const override { return Camera(); }
  bool StillThroughIsp() const override {
    HVondra camera = Camera();
    int on = 0;
    return camera && library_->getOption && SUCCEEDED(library_->getOption(camera, VONDRA_OPTION_ISP, &on)) && on != 0;
  }

 private:
  HVondra Camera() const {
    std::lock_guard lock(mutex_);
    return camera_;
  }

  template <typename CountFn, typename SizeFn>
  std::vector<RavekCapability> List(CountFn count, SizeFn size) const {
    std::vector<RavekCapability> list;
    HVondra camera = Camera();
    if (!camera || !count || !size) return list;
    const HRESULT n = count(camera);
    for (HRESULT i = 0; i < n && i < 64; ++i) {
      int w = 0, h = 0;
      if (FAILED(size(camera, static_cast<unsigned>(i), &w, &h))) continue;
      RavekCapability c{};
      c.width = w;
      c.height = h;
      c.bitCount = static_cast<std::int32_t>(PictureBits(format_.kind));
      list.push_back(c);
    }
    return list;
  }

  // Stops the stream, makes `change` on the stopped camera and starts the stream again with
  // the output format read anew. Stills asked for and not yet come were dropped with the
  // stream: they are asked for again, in their order, so that each still still comes.
  // `change`'s failure is answered after the restart; a failed restart ends the stream.
  template <typename Change>
  HRESULT RestartStream(HVondra camera, Change&& change) {
    library_->stop(camera);  // returns once its callbacks returned
    std::deque<std::optional<RawStill>> pending;
    {
      std::lock_guard lock(mutex_);
      pending.swap(stills_);
    }
    const HRESULT changed = change();
    const std::optional<PushFormat> format = OutputFormat(camera);
    if (format) format_ = *format;
    const HRESULT hr = format ? library_->startPush(camera, &CameraSource::OnData, this, &CameraSource::OnEvent, this)
                              : RAVEK_E_UNSUPPORTED_STREAM;
    if (FAILED(hr)) {
      if (!ended_.exchange(true)) sink_->OnEnded(hr, false);
      return hr;
    }
    for (const std::optional<RawStill>& still : pending) RequestStill(still.has_value());
    return changed;
  }

  // The library's push callback: a picture in the output format read at start, bottom-up
  // rows padded to 4 bytes; a raw still is the mosaic.
  static void OnData(const void* image, const VondraFrameInfo* info, int still, void* ctx) {
    auto* self = static_cast<CameraSource*>(ctx);
    if (!image || !info) return;
    const auto w = static_cast<std::int32_t>(info->v4.width);
    const auto h = static_cast<std::int32_t>(info->v4.height);
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return;
    const auto* src = static_cast<const std::uint8_t*>(image);
    std::optional<RawStill> raw;
    if (still) raw = self->TakeRawStill();
    std::shared_ptr<Frame> frame;
    if (raw) {
      frame = std::make_shared<Frame>();
      // The sensor's mosaic as it was read out, bottom row first like the processed picture,
      // turned into packed top-down rows of one sample (two bytes above 8 bits); the picture
      // is its grey view.
      auto mosaic = std::make_shared<Plane>(raw->bits > 8 ? PixelKind::Grey16 : PixelKind::Grey8, w, h);
      const std::size_t rowBytes = mosaic->Stride();
      for (std::int32_t y = 0; y < h; ++y)
        std::memcpy(mosaic->Row(y), src + rowBytes * static_cast<std::size_t>(h - 1 - y), rowBytes);
      frame->picture = Plane(PixelKind::Grey8, w, h);
      for (std::size_t i = 0; i < frame->picture.pixels.size(); ++i) {
        if (raw->bits > 8) {
          std::uint16_t v;
          std::memcpy(&v, mosaic->pixels.data() + 2 * i, 2);
          frame->picture.pixels[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, v >> (raw->bits - 8)));
        } else {
          frame->picture.pixels[i] = mosaic->pixels[i];
        }
      }
      frame->raw = std::move(mosaic);
      frame->rawFourcc = BayerCodeOfLastRow(raw->fourcc, h);  // the library names its first row's tile
    } else {
      // Pooled buffers: a 20-megapixel picture is 60 MB, fresh memory faulted in on every
      // frame otherwise.
      const PushFormat& f = self->format_;
      const bool grey = f.kind == PushKind::Grey8 || f.kind == PushKind::Grey16;
      frame = self->pool_.Take(grey ? PixelKind::Grey8 : PixelKind::Bgr24, w, h);
      std::shared_ptr<Plane> deep;
      if (PushBits(f.kind) == 16 || PushBits(f.kind) >= 48)
        deep = self->pool_.TakePlane(grey ? PixelKind::Grey16 : PixelKind::Bgr48, w, h);
      ConvertPushImage(src, w, h, f, *frame, std::move(deep));
    }
    const FrameInfoV4& v4 = info->v4;
    frame->seq = (v4.flag & VONDRA_FRAMEINFO_FLAG_SEQ) ? v4.seq : ++self->seq_;
    // Without the library's time the picture is stamped as it arrives: time limits and
    // the recorded times need one on every picture.
    frame->timestampUs = (v4.flag & VONDRA_FRAMEINFO_FLAG_TIMESTAMP)
                             ? v4.timestamp
                             : static_cast<std::uint64_t>(std::max<std::int64_t>(0, NowNs() - self->startedNs_) / 1000);
    if (v4.flag & VONDRA_FRAMEINFO_FLAG_EXPOTIME) frame->exposureUs = v4.expotime;
    if (v4.flag & VONDRA_FRAMEINFO_FLAG_EXPOGAIN) frame->gain = v4.expogain;
    frame->still = still != 0;
    if (still) {
      self->sink_->OnStill(std::move(frame));
    } else {
      self->sink_->OnFrame(std::move(frame));
    }
  }

  static void OnEvent(unsigned event, void* ctx) {
    auto* self = static_cast<CameraSource*>(ctx);
    if (event == VONDRA_EVENT_IMAGE || event == VONDRA_EVENT_STILLIMAGE) return;  // pictures come by push
    self->sink_->OnEvent(static_cast<std::int32_t>(event), 0);
    if (IsStreamEndingEvent(event) && !self->ended_.exchange(true))
      self->sink_->OnEnded(event == VONDRA_EVENT_DISCONNECTED ? RAVEK_E_DEVICE_GONE : E_FAIL,
                           event == VONDRA_EVENT_DISCONNECTED);
  }

  // The mosaic's layout: from the library when it tells, else from its pixel-format
  // option (the mosaic's colour order stays unknown then: fourcc 0). Formats whose
  // samples are not whole bytes or words are not taken.
  bool RawFormat(HVondra camera, std::uint32_t* fourcc, std::uint32_t* bits) const {
    if (library_->rawFormat && SUCCEEDED(library_->rawFormat(camera, fourcc, bits)))
      return *bits >= 8 && *bits <= 16;
    constexpr unsigned kPixelFormatOption = 26;
    int format = -1;
    if (!library_->getOption || FAILED(library_->getOption(camera, kPixelFormatOption, &format))) return false;
    static constexpr struct {
      int format;
      std::uint32_t bits;
    } kDepths[] = {{0, 8}, {1, 10}, {2, 12}, {3, 14}, {4, 16}, {13, 11}};
    for (const auto& d : kDepths) {
      if (d.format != format) continue;
      *fourcc = 0;
      *bits = d.bits;
      return true;
    }
    return false;
  }

  // Grey for a mono camera, colour otherwise; 16-bit samples when they are wanted and the
  // sensor gives more than 8 bits. A refusal leaves the library's own format, read next.
  void PutOutputFormat(HVondra camera, bool deep) const {
    if (!library_->putOption) return;
    std::uint32_t fourcc = 0, bits = 8;
    const bool wide = deep && RawFormat(camera, &fourcc, &bits) && bits > 8;
    const PushKind kind = mono_ ? (wide ? PushKind::Grey16 : PushKind::Grey8) : (wide ? PushKind::Rgb48 : PushKind::Rgb24);
    library_->putOption(camera, VONDRA_OPTION_RGB, static_cast<int>(kind));
  }

  // What the pushed pictures are: the output-format option, the colour byte order and, for
  // 16-bit samples, their depth. Nothing when the library does not tell: its pictures'
  // size would be a guess.
  std::optional<PushFormat> OutputFormat(HVondra camera) const {
    int value = -1;
    if (!library_->getOption || FAILED(library_->getOption(camera, VONDRA_OPTION_RGB, &value))) return std::nullopt;
    const std::optional<PushKind> kind = PushKindOf(value);
    if (!kind) return std::nullopt;
    PushFormat f;
    f.kind = *kind;
    int order = 1;
    if (SUCCEEDED(library_->getOption(camera, VONDRA_OPTION_BYTEORDER, &order))) f.bgr = order != 0;
    if (PushBits(f.kind) == 16 || PushBits(f.kind) >= 48) {
      int padded = 0;
      std::uint32_t fourcc = 0, bits = 16;
      const bool top = SUCCEEDED(library_->getOption(camera, VONDRA_OPTION_ZERO_PADDING, &padded)) && padded != 0;
      f.depth = !top && RawFormat(camera, &fourcc, &bits) && bits > 8 ? bits : 16;
    }
    return f;
  }

  struct RawStill {
    std::uint32_t fourcc = 0;
    std::uint32_t bits = 8;
  };
  // The library hands a raw still to the same callback as a processed one, in the order
  // they were asked for: which one comes is known only from that order.
  std::optional<RawStill> TakeRawStill() {
    std::lock_guard lock(mutex_);
    if (stills_.empty()) return std::nullopt;
    const std::optional<RawStill> r = stills_.front();
    stills_.pop_front();
    return r;
  }

  static std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  std::shared_ptr<Library> library_;
  std::u16string id_;
  bool mono_ = false;
  std::deque<std::optional<RawStill>> stills_;  // stills asked for and not yet come; empty: processed
  std::unique_ptr<DeviceClaim> claim_;
  mutable std::mutex mutex_;
  HVondra camera_ = nullptr;
  FrameSink* sink_ = nullptr;
  std::uint32_t seq_ = 0;
  std::atomic<bool> ended_{false};
  std::atomic<std::int64_t> startedNs_{0};  // the stream's start on the steady clock
  unsigned stillIndex_ = 0;
  PushFormat format_;  // set before the stream starts; read by the callback and the capability lists
  FramePool pool_;     // the pushed pictures' frames and deep planes, used again once let go
  std::thread warm_;   // makes the pool's first frames ready at start; joined by Stop
};

}  // namespace

std::vector<Camera> ListCameras() {
  std::vector<Camera> out;
  auto l = TheLibrary();
  if (!l) return out;
  for (const auto& e : Enumerate(*l)) out.push_back({FieldOf(e.id), FieldOf(e.displayname), e.model});
  return out;
}

std::unique_ptr<Source> OpenCamera(const std::u16string& id) {
  auto l = TheLibrary();
  if (!l) return nullptr;
  for (const auto& e : Enumerate(*l))
    if (FieldOf(e.id) == id) {
      const bool mono = e.model && (static_cast<const VondraModel*>(e.model)->flags & VONDRA_FLAG_MONO) != 0;
      return std::make_unique<CameraSource>(l, id, mono);
    }
  return nullptr;
}

void ReleaseLibrary() {
  std::lock_guard lock(g_mutex);
  g_library.reset();
}

}  // namespace ravek::camlib
