#include "net_camera.h"

#include <cstring>
#include <utility>
#include <vector>

#include "media/ffmpeg_source.h"
#include "platform/utf16.h"

namespace tarnelm {

// Hands the stream's pictures and its end to the caller's callbacks.
class NetCamera::Sink final : public ravek::FrameSink {
 public:
  Sink(NetCamera& camera, TarnelmFrameCallback frame, TarnelmEventCallback event, void* context)
      : camera_(camera), frame_(frame), event_(event), context_(context) {}

  void OnFrame(ravek::FramePtr frame) override {
    const ravek::Plane& p = frame->picture;
    if (p.kind != ravek::PixelKind::Bgr24 || p.Empty()) return;
    camera_.width_ = p.width;
    camera_.height_ = p.height;
    camera_.DeliverStill(p.pixels.data(), p.width, p.height, p.Stride());
    if (!frame_) return;
    const auto stride = static_cast<std::int32_t>(p.Stride());
    if (camera_.negative()) {
      inverted_.resize(p.pixels.size());
      for (std::size_t i = 0; i < p.pixels.size(); ++i) inverted_[i] = static_cast<std::uint8_t>(255 - p.pixels[i]);
      frame_(context_, inverted_.data(), p.width, p.height, stride, frame->timestampUs);
    } else {
      frame_(context_, p.pixels.data(), p.width, p.height, stride, frame->timestampUs);
    }
  }
  void OnStill(ravek::FramePtr) override {}
  void OnEvent(std::int32_t, std::intptr_t) override {}
  void OnEnded(HRESULT why, bool) override {
    if (quiet_) return;  // stopped on purpose: the stream did not end by itself
    camera_.StopPolling();
    if (event_) event_(context_, TARNELM_EVENT_ENDED, why == S_OK ? TARNELM_E_UNREACHABLE : why);
  }
  void Quiet() { quiet_ = true; }
  void Notice(std::int32_t id, std::int32_t value) {
    if (event_) event_(context_, id, value);
  }

 private:
  NetCamera& camera_;
  TarnelmFrameCallback frame_;
  TarnelmEventCallback event_;
  void* context_;
  std::vector<std::uint8_t> inverted_;  // stream thread only
  std::atomic<bool> quiet_{false};
};

NetCamera::NetCamera(std::u16string address, CameraAddress where, std::chrono::milliseconds pollInterval)
    : address_(std::move(address)), where_(std::move(where)), pollInterval_(pollInterval), changer_(where_) {}

NetCamera::~NetCamera() { StopStream(); }

std::shared_ptr<NetCamera> NetCamera::Open(const std::u16string& address, std::chrono::milliseconds pollInterval) {
  auto where = ParseCameraAddress(platform::Utf16ToUtf8(address));
  if (!where) return nullptr;
  ParamList list;
  const HRESULT hr = ControlChannel(*where).List(&list);
  if (hr == kUnreachable) return nullptr;
  std::shared_ptr<NetCamera> camera(new NetCamera(address, *where, pollInterval));
  // A camera that answers without a readable parameter list still streams; its
  // parameters are all missing then.
  if (SUCCEEDED(hr)) camera->Adopt(list);
  return camera;
}

void NetCamera::Adopt(const ParamList& list) {
  channel_ = true;
  flags_ = list.flags;
  sizes_ = list.sizes;
  sizeIndex_ = list.sizeIndex;
  codecs_ = list.codecs;
  for (const ParamLine& p : list.parameters) parameters_.Define(p.id, {0, p.minimum, p.maximum, p.defaultValue}, p.value);
}

HRESULT NetCamera::Put(std::uint32_t id, std::int32_t value) {
  if (const HRESULT hr = parameters_.Check(id, value); FAILED(hr)) return hr;
  // The still switches apply to captured stills here; the camera does not know them.
  if (id >= 64) return parameters_.Put(id, value);
  std::lock_guard lock(changeMutex_);
  ++changes_;
  HRESULT hr = changer_.Change(id, value);
  if (SUCCEEDED(hr)) hr = parameters_.Put(id, value);
  ++changes_;
  return hr;
}

void NetCamera::Describe(TarnelmDeviceInfo* info) const {
  *info = TarnelmDeviceInfo{};
  CopyText(info->name, platform::Utf8ToUtf16(where_.host) + u" (network camera)");
  CopyText(info->address, address_);
  info->version = 1;
  info->flags = flags_;
  parameters_.Copy(info->parameters);
}

HRESULT NetCamera::CapSize(std::int32_t* width, std::int32_t* height) const {
  const std::int32_t w = width_, h = height_;
  if (w <= 0 || h <= 0) return E_PENDING;
  *width = w;
  *height = h;
  return S_OK;
}

HRESULT NetCamera::Size(std::int32_t* width, std::int32_t* height) const {
  {
    std::lock_guard lock(changeMutex_);
    if (sizeIndex_ >= 0 && static_cast<std::size_t>(sizeIndex_) < sizes_.size()) {
      *width = sizes_[static_cast<std::size_t>(sizeIndex_)].width;
      *height = sizes_[static_cast<std::size_t>(sizeIndex_)].height;
      return S_OK;
    }
  }
  return CapSize(width, height);
}

HRESULT NetCamera::SizeById(std::int32_t index, std::int32_t* width, std::int32_t* height) const {
  if (sizes_.empty()) return Camera::SizeById(index, width, height);
  if (index < 0 || static_cast<std::size_t>(index) >= sizes_.size()) return E_INVALIDARG;
  *width = sizes_[static_cast<std::size_t>(index)].width;
  *height = sizes_[static_cast<std::size_t>(index)].height;
  return S_OK;
}

HRESULT NetCamera::PutSize(std::int32_t index) {
  if (sizes_.empty()) return Camera::PutSize(index);
  if (index < 0 || static_cast<std::size_t>(index) >= sizes_.size()) return E_INVALIDARG;
  {
    std::lock_guard lock(changeMutex_);
    if (index == sizeIndex_) return S_OK;
    ++changes_;
    const HRESULT hr = changer_.ChangeSize(index);
    ++changes_;
    if (FAILED(hr)) return hr;
    sizeIndex_ = index;
  }
  // The camera streams at the new size on a new connection; the callbacks stay.
  std::lock_guard lock(streamMutex_);
  if (!source_) return S_OK;
  StopStreamLocked();
  width_ = 0;
  height_ = 0;
  return StartStreamLocked(frame_, event_, context_);
}

HRESULT NetCamera::StartStream(TarnelmFrameCallback frame, TarnelmEventCallback event, void* context) {
  std::lock_guard lock(streamMutex_);
  return StartStreamLocked(frame, event, context);
}

HRESULT NetCamera::StartStreamLocked(TarnelmFrameCallback frame, TarnelmEventCallback event, void* context) {
  if (source_) return E_UNEXPECTED;
  auto sink = std::make_unique<Sink>(*this, frame, event, context);
  auto source = ravek::media::OpenStream(where_.url);
  {
    std::lock_guard poll(pollMutex_);
    pollStop_ = false;
  }
  const HRESULT hr = source->Start(sink.get(), {});
  if (FAILED(hr)) return hr == E_OUTOFMEMORY || hr == RAVEK_E_MODULE_MISSING ? hr : TARNELM_E_UNREACHABLE;
  sink_ = std::move(sink);
  source_ = std::move(source);
  frame_ = frame;
  event_ = event;
  context_ = context;
  if (channel_) poller_ = std::thread([this] { Poll(); });
  return S_OK;
}

HRESULT NetCamera::Capture(void* context, TarnelmStillCallback callback, std::int32_t purpose) {
  if (!callback) return E_POINTER;
  std::lock_guard stream(streamMutex_);
  if (!source_) return E_UNEXPECTED;
  std::lock_guard lock(stillMutex_);
  if (still_.callback) return E_PENDING;
  still_ = {callback, context, purpose};
  return S_OK;
}

void NetCamera::DeliverStill(const std::uint8_t* bgr, std::int32_t width, std::int32_t height, std::size_t stride) {
  // Only the stream thread delivers; the request stays outstanding until its callback
  // returned, so a second one is refused until then.
  StillRequest request;
  {
    std::lock_guard lock(stillMutex_);
    if (!still_.callback) return;
    request = still_;
  }
  // An uncompressed bitmap: bottom-up rows of blue, green, red, each padded to 4 bytes.
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y)
    std::memcpy(pixels.data() + row * static_cast<std::size_t>(height - 1 - y), bgr + stride * static_cast<std::size_t>(y),
                static_cast<std::size_t>(width) * 3);
  std::uint8_t header[40] = {};
  const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(header + at, &v, 4); };
  const auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(header + at, &v, 2); };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(height));
  put16(12, 1);
  put16(14, 24);
  put32(20, static_cast<std::uint32_t>(pixels.size()));
  request.callback(request.context, pixels.data(), pixels.size(), header, request.purpose);
  std::lock_guard lock(stillMutex_);
  still_ = {};
}

void NetCamera::StopPolling() {
  {
    std::lock_guard lock(pollMutex_);
    pollStop_ = true;
  }
  pollWake_.notify_all();
}

void NetCamera::StopStream() {
  std::lock_guard lock(streamMutex_);
  StopStreamLocked();
  // The stream thread is gone: a still asked for is dropped. (A change of size keeps it for
  // the first picture at the new size.)
  std::lock_guard still(stillMutex_);
  still_ = {};
}

void NetCamera::StopStreamLocked() {
  StopPolling();
  if (poller_.joinable()) poller_.join();
  if (sink_) sink_->Quiet();
  if (source_) source_->Stop();
  source_.reset();
  sink_.reset();
}

void NetCamera::Poll() {
  ControlChannel channel(where_);
  for (;;) {
    {
      std::unique_lock lock(pollMutex_);
      if (pollWake_.wait_for(lock, pollInterval_, [&] { return pollStop_; })) return;
    }
    // An answer that makes a step throw is dropped like a failed one and the next poll asks
    // again: leaving this thread, the exception would end the program.
    try {
      PollOnce(channel);
    } catch (...) {
    }
  }
}

void NetCamera::PollOnce(ControlChannel& channel) {
  const std::uint64_t before = changes_;
  ParamList list;
  if (FAILED(channel.List(&list))) return;
  std::vector<std::pair<std::int32_t, std::int32_t>> notices;
  {
    std::lock_guard change(changeMutex_);
    // A change of ours crossed this answer: the next poll tells the truth.
    if (changes_ != before) return;
    for (const ParamLine& p : list.parameters) {
      std::int32_t known = 0;
      if (FAILED(parameters_.Get(p.id, &known)) || known == p.value) continue;
      if (FAILED(parameters_.Put(p.id, p.value))) continue;
      notices.emplace_back(static_cast<std::int32_t>(p.id), p.value);
    }
  }
  // Told without the lock: the caller's event handler may ask for the size, which takes it.
  for (const auto& [id, value] : notices) sink_->Notice(id, value);
}

}  // namespace tarnelm
