/*
 * Runs a camera behind a PCIe board. OpenPciCamera looks the camera up in the manager and has a
 * PciImpl made for it, which takes the board's semaphore in Open and returns it in Close. Stream
 * creates a PciEng, whose thread runs loop: it takes a buffer through TakeFront, reads a frame
 * into it and hands it back through GiveFront. lock_ guards just the camera_ and engine_ pointers,
 * so methods copy or swap the shared pointer under it and do the slow work outside. Close empties
 * camera_, so a closed object cannot be opened again.
 */
#include "pcie/pci_impl.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/frame_bytes.h"
#include "base/log.h"
#include "base/worker_guard.h"
#include "device/front_buffer.h"
#include "gentl/tl_camera_object.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace vondra::pcie {

namespace {
// The holder may be the manager's Poll, which keeps the board just for one pass over it, so a wait
// lets Open outlast a poll instead of reporting busy.
constexpr auto kOpenWait = std::chrono::seconds(3);
}  // namespace

// The format code indexes the table, so code 2 gives 12 bits; a code of 20 or more falls back to
// 8.
std::uint8_t PixelFormatBits(std::uint8_t format) {
  static constexpr std::uint8_t kBits[20] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8,
                                             12, 12, 12, 11, 16, 16, 16, 16, 16, 10};
  return format < 20 ? kBits[format] : 8;
}

void ModeFrameBody(std::uint32_t tapGeometry, std::uint8_t clConfiguration, std::uint8_t bits,
                   std::uint8_t (&body)[12]) {
  std::fill(std::begin(body), std::end(body), std::uint8_t{0});
  body[0] = 4;
  body[1] = clConfiguration;
  body[2] = bits;
  // Most significant byte first: 0x01020304 puts 1, 2, 3, 4 into body[3] to body[6]. The last five
  // bytes stay zero from the fill.
  for (int i = 0; i < 4; ++i) body[3 + i] = static_cast<std::uint8_t>(tapGeometry >> (8 * (3 - i)));
}

// ---- the engine ----------------------------------------------------------------------------------

namespace {

// A link value from the description: the one entry's value, else read from the camera.
std::uint32_t LinkValue(PciImpl& owner, const TLCamXml& xml, const char* name) {
  // A missing entry and a failed read both give 0, so a caller cannot tell either from a real 0.
  // An enumeration with a single entry is answered without touching the camera.
  const TLNode* node = xml.node(name);
  if (!node) return 0;
  if (node->enumeration.count() == 1) return node->enumeration.values[0];
  std::uint32_t v = 0;
  return SUCCEEDED(owner.ReadIntegral(name, &v)) ? v : 0;
}

}  // namespace

// Failures do not throw but land in status, which the creator must check. Even a failed engine is
// a complete object whose destructor still sends the stop command.
PciEng::PciEng(PciImpl& owner, std::shared_ptr<PciCam> camera)
    : camera_(std::move(camera)), shared_(std::make_shared<Shared>()) {
  PciBase& board = *camera_->board;
  VONDRA_LOG_DEBUG("%s: id = %s", "PciEng", board.id.c_str());
  shared_->owner = &owner;
  shared_->id = board.id;
  HRESULT open = E_UNEXPECTED;
  shared_->stream = board.driver->Open(board.path + kStreamFile, &open);
  if (!shared_->stream) {
    VONDRA_LOG_ERROR("%s: hr = 0x%08x, %s", "PciEng", static_cast<unsigned>(open), board.id.c_str());
    status = open < 0 ? open : E_UNEXPECTED;
  }
  if (camera_->description) {
    const std::uint32_t tap = LinkValue(owner, *camera_->description, "DeviceTapGeometry");
    const auto cl = static_cast<std::uint8_t>(LinkValue(owner, *camera_->description, "ClConfiguration"));
    // The pixel format is sampled here, once per engine; the mode frame goes out again only when a
    // new engine is made.
    const std::uint8_t bits = PixelFormatBits(owner.pixelFormat);
    std::uint8_t body[12];
    ModeFrameBody(tap, cl, bits, body);
    // The result is logged but does not change status, so a refused mode frame does not fail the
    // start.
    const HRESULT hr = board.writefile(BoardFrame(0, body));
    VONDRA_LOG_DEBUG("%s: tap = 0x%08x, bits = %hhu, cl = %hhu, hr = 0x%08x", "WriteMode", tap, bits, cl,
                     static_cast<unsigned>(hr));
  }
  // Sent even when the stream file did not open, which pairs it with the stop command the
  // destructor sends in every case.
  const HRESULT start = board.WriteFPGA(kCmdStreamStart);
  // An earlier open error is kept, so the start command's result cannot hide the first cause.
  if (status >= 0) status = start;
  if (status >= 0) {
    try {
      thread_ = std::thread([shared = shared_] {
        // A throw ends the stream as a failed grab does: the host hears the error event.
        if (FAILED(RunWorker("loop", [&] { loop(shared); }))) shared->owner->RaiseEvent(VONDRA_EVENT_ERROR);
      });
    } catch (const std::system_error&) {
      VONDRA_LOG_ERROR("%s: thread, id = %s", "PciEng", board.id.c_str());
      status = E_OUTOFMEMORY;
    }
  }
}

PciEng::~PciEng() {
  VONDRA_LOG_DEBUG("%s: id = %s", "~PciEng", shared_->id.c_str());
  // Cleared before the cancel, so a loop woken by it finds the flag down and leaves without
  // reporting an error.
  shared_->running = false;
  if (shared_->stream) shared_->stream->Cancel();  // a read waiting for a frame ends now
  if (thread_.joinable()) {
    // A thread cannot join itself, so when the last reference goes on the stream's own thread,
    // that thread is detached and keeps Shared alive through its own pointer.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
  // Comes after the join, so in the usual case no read is in progress when the board is told to
  // stop.
  camera_->board->WriteFPGA(kCmdStreamStop);
}

HRESULT PciEng::Flush() {
  if (!shared_->stream) return E_UNEXPECTED;
  VONDRA_LOG_DEBUG("%s", "flush");
  return shared_->stream->Control(kCtlFlush, nullptr, 0);
}

// Each pass gives back the buffer it took, filled or not, before it continues or breaks; otherwise
// the pool behind the hooks would run dry. The loop ends when running falls, the read is cancelled
// or the device is gone.
void PciEng::loop(std::shared_ptr<Shared> s) {
  VONDRA_LOG_DEBUG("%s: <--", "loop");
  std::vector<std::uint8_t> spill;
  bool stalled = false;
  while (s->running) {
    FrontBuffer* frame = s->owner->TakeFront();
    std::uint8_t* target = nullptr;
    std::uint32_t size = 0;
    if (frame) {
      // The image need not begin at the block's start, so the room left is blockSize less the
      // offset: a 4096-byte block with data 64 bytes in takes 4032. An offset at or past the end
      // gives 0 rather than wrapping round.
      const auto offset = static_cast<std::uint32_t>(frame->data - frame->base);
      target = frame->data;
      size = frame->blockSize > offset ? frame->blockSize - offset : 0;
    } else {
      // No free front buffer: the frame is still taken off the board, or its ring overruns.
      if (spill.empty()) spill = MakeFrameBytes(s->owner->LargestFrameBytes());
      // The spill is allocated on first need and reused until the loop ends; its content is never
      // looked at.
      target = spill.data();
      size = static_cast<std::uint32_t>(spill.size());
    }
    const HRESULT got = s->stream->Read(target, size, 0);
    if (got >= 0) {
      stalled = false;
      // A driver that claims more than the buffer holds is not believed.
      const bool fits = static_cast<std::uint32_t>(got) <= size;
      if (!fits) VONDRA_LOG_ERROR("%s: length %u above the buffer's %u, refused", "loop", static_cast<unsigned>(got), size);
      // A read of zero bytes is a success but no frame: the buffer goes back unfilled, and in the
      // spill case nothing is counted as missed.
      if (frame) s->owner->GiveFront(frame, fits && got != 0);
      else if (fits && got > 0) s->owner->CountMissed();
      continue;
    }
    if (frame) s->owner->GiveFront(frame, false);
    // A cancelled read is the normal way to stop, so it raises no event.
    if (!s->running || got == HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED)) break;
    VONDRA_LOG_ERROR("%s: hr = 0x%08x, id = %s", "loop", static_cast<unsigned>(got), s->id.c_str());
    if (got == HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)) {
      s->owner->RaiseEvent(VONDRA_EVENT_DISCONNECTED);
      break;
    }
    // stalled limits the event to one per stall: four time-outs in a row raise it once, and the
    // next successful read arms it again.
    if (got == HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT)) {
      if (!stalled) s->owner->RaiseEvent(VONDRA_EVENT_NOFRAMETIMEOUT);
      stalled = true;
      continue;
    }
    // Other errors are retried without an event; the pause keeps a read that fails at once from
    // spinning the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  VONDRA_LOG_DEBUG("%s: -->", "loop");
}

// ---- the device class ------------------------------------------------------------------------------

PciImpl::PciImpl(std::shared_ptr<PciCam> camera, const CameraModel* model, Implcfg* store, const DllCfg& config)
    : TLDevice(model, store, config), camera_(std::move(camera)) {
  // The camera's serial number is the control layer's, when it fits its field.
  const std::string& sn = camera_ && camera_->description ? camera_->description->deviceid : std::string();
  // The strict comparison leaves room for the terminating zero. A longer serial number is not cut
  // short; the field is left as it was.
  if (!sn.empty() && sn.size() < sizeof serial) {
    std::copy(sn.begin(), sn.end(), serial);
    serial[sn.size()] = '\0';
    serialLength = static_cast<std::int32_t>(sn.size());
  }
}

PciImpl::~PciImpl() {
  // The engine must end first, so that its stop command reaches the board before Close lets
  // another object take it.
  StopCamera();
  Close();
}

// The hooks are called on the engine's thread without a lock, so set them before Stream starts
// one.
void PciImpl::SetFrameHooks(TakeFn take, ReleaseFn release) {
  take_ = std::move(take);
  release_ = std::move(release);
}

std::shared_ptr<PciCam> PciImpl::Camera() const {
  std::lock_guard<std::mutex> g(lock_);
  return camera_;
}

std::shared_ptr<PciEng> PciImpl::Engine() const {
  std::lock_guard<std::mutex> g(lock_);
  return engine_;
}

std::shared_ptr<const TLCamXml> PciImpl::Description() const {
  std::shared_ptr<PciCam> cam = Camera();
  if (!cam || !cam->description) return nullptr;
  // The raw pointer is taken before cam is moved from. The returned pointer shares ownership of
  // the whole PciCam, so the description and its board outlive a Close while a caller still uses
  // them.
  const TLCamXml* xml = cam->description.get();
  return std::shared_ptr<const TLCamXml>(std::move(cam), xml);
}

PortReadFn PciImpl::ReadPort() {
  std::shared_ptr<PciCam> cam = Camera();
  // The function keeps the camera it was made with. One made after Close holds null and answers
  // E_UNEXPECTED, which is how feature access is refused then.
  return [cam](std::uint64_t address, void* buffer, std::uint64_t* length) -> HRESULT {
    if (!cam) return E_UNEXPECTED;
    if (*length > kMaxReadMem) return E_INVALIDARG;
    const HRESULT hr = cam->board->ReadPort(address & 0xFFFFFFFFu, buffer, static_cast<std::uint32_t>(*length),
                                            kPortTimeoutMs);
    // Non-negative results are folded into S_OK, so callers see no byte count here.
    return hr < 0 ? hr : S_OK;
  };
}

PortWriteFn PciImpl::WritePort() {
  std::shared_ptr<PciCam> cam = Camera();
  return [cam](std::uint64_t address, const void* data, std::uint64_t* length) -> HRESULT {
    if (!cam) return E_UNEXPECTED;
    // The limit is 65,527 bytes; a longer write is refused whole, not split.
    if (*length > 0xFFFFu - 8u) return E_INVALIDARG;
    return cam->board->WritePort(address & 0xFFFFFFFFu, data, static_cast<std::uint32_t>(*length));
  };
}

HRESULT PciImpl::Open(const char16_t*) {
  const std::shared_ptr<PciCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  // A repeated open must not acquire again: the semaphore would still be taken by this object, and
  // the call would wait out the time and report busy.
  if (held_) return S_OK;
  const bool taken = cam->board->available.try_acquire_for(kOpenWait);
  VONDRA_LOG_DEBUG("%s: %s, id = %s", "acquire", taken ? "ok" : "busy", cam->board->id.c_str());
  if (!taken) {
    VONDRA_LOG_ERROR("PCIe camera |%s is busy: another camera object holds its board", cam->board->id.c_str());
    return E_DEVICEBUSY;
  }
  held_ = true;
  return S_OK;
}

void PciImpl::Close() {
  std::shared_ptr<PciCam> cam;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The swap lets just one of several concurrent calls get the camera; the others find null and
    // return.
    cam.swap(camera_);
  }
  if (!cam) return;
  VONDRA_LOG_DEBUG("%s: id = %s", "release", cam->board->id.c_str());
  // Only what the open took goes back: a busy open leaves the holder's board alone.
  if (held_.exchange(false)) cam->board->available.release();
}

HRESULT PciImpl::ConfigureLink() {
  if (!Camera()) return E_UNEXPECTED;
  // Pixel format, binning and region are applied in this order, and the first failure ends the
  // sequence with its code.
  if (const HRESULT hr = ApplyPixelFormat(); FAILED(hr)) return hr;
  if (const HRESULT hr = SetBinning(0, 0); FAILED(hr)) return hr;
  return WriteRoi(Region().current);
}

// A count of 0 means stop. The buffers argument is unused, since the loop gets its buffers through
// the take hook.
int PciImpl::Stream(FrontBuffer*, std::uint32_t count) {
  if (count == 0) {
    StopCamera();
    return 0;
  }
  const std::shared_ptr<PciCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  std::shared_ptr<PciEng> engine = Engine();
  // An existing engine is reused, even a failed one, whose status is returned again until
  // StopCamera removes it.
  if (!engine) {
    engine = std::make_shared<PciEng>(*this, cam);
    std::lock_guard<std::mutex> g(lock_);
    engine_ = engine;
  }
  VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "bEng", static_cast<unsigned>(engine->status));
  return engine->status < 0 ? engine->status : 0;
}

void PciImpl::StopCamera() {
  std::shared_ptr<PciEng> engine;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The engine is swapped out under the lock but destroyed after it: its destructor joins the
    // thread, which would deadlock if a frame callback there were waiting for lock_.
    engine.swap(engine_);
  }
  if (engine) VONDRA_LOG_DEBUG("%s: %p", "StopCamera", static_cast<void*>(engine.get()));
  else VONDRA_LOG_DEBUG("%s: sfalse", "StopCamera");
  engine.reset();
}

HRESULT PciImpl::Flush() {
  // The local pointer keeps the engine alive during the call. The board's flush result is dropped;
  // the caller gets the base class's.
  if (const std::shared_ptr<PciEng> engine = Engine()) engine->Flush();
  return TLDevice::Flush();
}

std::size_t PciImpl::LargestFrameBytes() const {
  const Resolution* r = Cam::Model ? &Cam::Model->resolutions[0] : nullptr;
  const std::size_t pixels = r ? static_cast<std::size_t>(r->width) * r->height : 0;
  // 320 x 240 pixels give 307,200 bytes. The result is held between 64 KiB and 256 MiB, so a
  // missing model still yields a usable buffer.
  return std::clamp<std::size_t>(pixels * 4, 1u << 16, 1u << 28);  // up to 32 bits a pixel
}

FrontBuffer* PciImpl::TakeFront() { return take_ ? take_(nullptr) : nullptr; }

void PciImpl::GiveFront(FrontBuffer* frame, bool filled) {
  if (filled) {
    const std::uint32_t n = ++frames_;
    if (n % 100 == 0) VONDRA_LOG_DEBUG("%s: %u", "onframe", n);
    // Must come before the release hook, after which the buffer may already be in use elsewhere.
    OnFrame(*frame);
  }
  if (release_) release_(frame, filled);
}

void PciImpl::CountMissed() {
  const std::uint32_t n = ++missed_;
  VONDRA_LOG_DEBUG("%s: no free front buffer, frame dropped, %u", "loop", n);
}

// ---- the camera object ---------------------------------------------------------------------------

BaseImpl* OpenPciCamera(PciManager& manager, const char16_t* id, const char16_t* params,
                        const LibrarySettings& library) {
  if (!id) return nullptr;
  const std::string narrow = platform::Utf16ToUtf8(id);
  if (narrow.size() > 271) return nullptr;
  std::shared_ptr<PciCam> cam = manager.Find(narrow);
  // A camera can be found and yet have no model. A model is set only after the description, so
  // this check also covers the description used below.
  if (!cam || !cam->model) return nullptr;
  VONDRA_LOG_DEBUG("%s: sn = %s, model = %s", "new_pcicam", cam->description->deviceid.c_str(),
                   cam->description->model.c_str());
  // Copied out first because the call below moves cam, and the order in which arguments are
  // evaluated is not fixed.
  const CameraModel* model = cam->model;
  return NewTLCameraObject<PciImpl>(std::move(cam), model, params, "new_pcicam", library);
}

}  // namespace vondra::pcie
