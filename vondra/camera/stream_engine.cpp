// The stream engine's life cycle: the delivery mode, the buffers, the worker threads and
// the device's streaming. The loops are in stream_loops.cpp, frame delivery and pulls in
// frame_delivery.cpp, triggers, stills and flushing in trigger_snap.cpp.
#include "camera/stream_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/dll_config.h"
#include "base/frame_block.h"
#include "base/log.h"
#include "camera/camera_callbacks.h"
#include "camera/stream_host.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "device/usb_grab.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {
namespace {

namespace mf = model_flag;

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

std::uint32_t ImageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  // Pads each row to 4 bytes: 101 pixels of 24 bits are 2424 bits, or 303 bytes, and take 304. The
  // 64-bit start keeps the product from overflowing before the final cast.
  return static_cast<std::uint32_t>((std::uint64_t{width} * bits + 31) / 32 * 4 * height);
}

}  // namespace

StreamEngine::StreamEngine(StreamHost& camera, CameraCallbacks& callbacks) : camera_(camera), callbacks_(callbacks) {
  zeroPadding = camera_.LibraryConfig().zeroPadding;
  // Both queue lengths are held between kMinQueueLength and kMaxFrontBuffers, so a configured 0
  // still gives a usable queue.
  front_.frontQueueLength = static_cast<std::int32_t>(
      std::clamp<std::uint32_t>(camera_.LibraryConfig().frontEnd, kMinQueueLength, kMaxFrontBuffers));
  front_.backQueueLength = static_cast<std::int32_t>(
      std::clamp<std::uint32_t>(camera_.LibraryConfig().backEnd, kMinQueueLength, kMaxFrontBuffers));
  // A worker that threw ends the stream as a failed grab does: the pipeline thread tells
  // the host (the error event, the end of frames); when it is the one that threw, its end is
  // told here.
  threads_.OnFault([this](Worker which, HRESULT why) {
    // Stored before StopThreads wakes the other workers, so that a woken one already finds the
    // cause.
    grabStatus_ = why;
    StopThreads();
    if (which == Worker::kPipeline) EndOfStream();
  });
}

StreamEngine::~StreamEngine() { FreeOutputBuffer(); }

// Keeps plain pointers and frees none of them; the objects must live as long as the engine uses
// them.
void StreamEngine::Bind(const CameraModel* model, Implcfg* store, DeviceOps* device, PlBase* control,
                        bool usbTransport) {
  model_ = model;
  store_ = store;
  device_ = device;
  usbTransport_ = usbTransport;
  control_ = control;
  callbackThreadWanted = model_ && (model_->flags & mf::kGige) != 0;
  // Models that cannot trigger themselves count software triggers in the grab thread.
  if (model_ && !(model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal)))
    simulatedTriggerEvent_ = std::make_unique<platform::Event>(platform::Event::Kind::Auto);
}

// ---- modes -----------------------------------------------------------------------------------------

bool StreamEngine::PushMode() const { return callbacks_.Push(); }

bool StreamEngine::PullMode() const { return callbacks_.Pull(); }

bool StreamEngine::RealTimeDrops() const {
  // Tests for nonzero, so the negative modes count as real time too. In trigger mode it answers
  // false whatever the mode.
  return control_ && control_->realTimeMode != 0 && !control_->InTriggerMode();
}

std::uint8_t StreamEngine::BinByte() const { return control_ ? control_->binning.load() : std::uint8_t{1}; }

std::uint32_t StreamEngine::BinnedWidth() const { return camera_.BinnedWidth(); }
std::uint32_t StreamEngine::BinnedHeight() const { return camera_.BinnedHeight(); }

std::uint8_t StreamEngine::OutputKindValue() const {
  // A fallback from the model record for when there is no control layer; otherwise the pipeline's
  // own output kind replaces it.
  std::uint32_t kind = (model_->flags & mf::kMono) ? kOutputGrey8 : kOutputRgb24;
  if (control_) {
    control_->WithPipeline([&](auto& p) {
      kind = p.outputKind;
      return S_OK;
    });
  }
  return static_cast<std::uint8_t>(kind);
}

std::uint32_t StreamEngine::OutputBits() const {
  switch (OutputKindValue()) {
    case kOutputRgb48: return 48;
    case kOutputRgb32: return 32;
    case kOutputGrey8: return 8;
    case kOutputGrey16: return 16;
    case kOutputRgb64: return 64;
    default: return 24;
  }
}

int StreamEngine::StreamRawMode() const {
  // The on/off state is the one fixed in Open, while the sign follows the camera's present
  // setting. A raw mode switched to 0 in between therefore still gives 1 here.
  if (!rawStream_) return 0;
  return camera_.RawMode() < 0 ? -1 : 1;
}

// ---- buffers ---------------------------------------------------------------------------------------

void StreamEngine::BuildBackPool() {
  // The block is measured both upright and turned, since row padding makes the two differ: 100 x
  // 50 at 24 bits needs 15000 bytes, 50 x 100 needs 15200.
  const std::uint32_t w = BinnedWidth(), h = BinnedHeight(), bits = OutputBits();
  // Raw items hold the front buffer of their frame instead of an image block.
  const std::uint32_t bytes = rawStream_ ? 0 : std::max(ImageBytes(w, h, bits), ImageBytes(h, w, bits));
  back_.Build(front_.backQueueLength, bytes, rawStream_);
}

std::uint8_t* StreamEngine::EnsureOutputBuffer() {
  // An existing buffer is returned without comparing sizes, which is why Halt frees it before the
  // next start can change the image size.
  if (outputBuffer_) return outputBuffer_;
  // Large enough for the image turned by 90 degrees too (rows are padded).
  const std::uint32_t w = BinnedWidth(), h = BinnedHeight(), bits = OutputBits();
  outputBytes_ = std::max(ImageBytes(w, h, bits), ImageBytes(h, w, bits));
  const std::size_t bytes = (std::size_t{outputBytes_} + 255) / 256 * 256;
  outputBuffer_ = AllocateFrameBlock(bytes);
  if (outputBuffer_) {
    std::memset(outputBuffer_, 0, bytes ? bytes : 256);
  } else {
    // Keeps the size at 0 whenever there is no buffer.
    outputBytes_ = 0;
  }
  return outputBuffer_;
}

void StreamEngine::FreeOutputBuffer() {
  // Freeing null does nothing, so Halt, Close and the destructor can each call this in turn.
  std::free(outputBuffer_);
  outputBuffer_ = nullptr;
  outputBytes_ = 0;
}

// ---- start -----------------------------------------------------------------------------------------

void StreamEngine::Open() {
  front_.Limiter().Reset();
  counters_.Reset();
  lastSequence_ = -1;
  pullsInProgress_ = 0;
  // Raw on or off holds until Close; only its form may change meanwhile.
  rawStream_ = camera_.RawMode() != 0;
  if (PullMode()) BuildBackPool();
}

// Must run before Launch: it resets the counts of the last run, holds the workers back and makes
// the front buffers that Launch gives to the device.
HRESULT StreamEngine::PrepareBuffers() {
  softwareTriggerCount_ = 0;
  ClearSnaps();
  lastAttemptMs_ = lastFrameMs_ = 0;
  counters_.frontOverflow = 0;
  counters_.backOverflow = 0;
  counters_.pulled = 0;
  pipelineFrames_ = 0;
  pipelineTimeMs_ = 0;
  // Threads started from here on wait until Launch calls Release.
  threads_.Hold();

  // Front buffers for the frames of this resolution and format.
  const std::uint8_t res = control_->resolution;
  const std::uint8_t format = control_->pixelFormat;
  // Resolution, format and binning decide the size, so a change in one of them needs the buffers
  // made again.
  const std::uint32_t bytes =
      FrontBufferBytes(*model_, res, format, control_->bin.horizontal, control_->bin.vertical);
  VONDRA_LOG_DEBUG("%s: esize = %u, eformat = %hhu(%s), bin = %hhux%hhu, extra = %u", "init_frontbuffer", res,
                   format, PixelFormatName(format), control_->bin.horizontal, control_->bin.vertical,
                   device_->Read(DeviceSetting::kStreamHint));
  const std::int32_t count =
      FrontBufferCount(front_.frontQueueLength, device_->Read(DeviceSetting::kStreamHint), front_.backQueueLength, rawStream_);
  const std::int32_t made = front_.Init(bytes, count, BinByte());
  VONDRA_LOG_DEBUG("%s: num = %d, size = %u", "init_frontbuffer", made, bytes);
  // Fewer buffers than asked for are accepted; the start fails only when none could be made.
  if (made <= 0) return E_OUTOFMEMORY;

  // At the start the buffers are free and no frame is ready. StopThreads sets these events to wake
  // the waiters, so without the resets a worker could wake for nothing on the next start.
  front_.freeEvent.Set();
  front_.readyEvent.Reset();
  if (simulatedTriggerEvent_) simulatedTriggerEvent_->Reset();
  eventQueueEvent_.Reset();
  grabInterruptEvent_.Reset();
  eventThreadWakeEvent_.Reset();
  return S_OK;
}

HRESULT StreamEngine::Launch() {
  // The flags are raised before a thread exists, so no loop can find them down and end at once.
  running_ = true;
  streaming_ = true;
  grabStatus_ = 1;

  // The threads wait for ReleaseThreads before their first step.
  HRESULT hr = S_OK;
  // Network models get no grab thread.
  const bool network = (model_->flags & mf::kTransport) != 0;
  if (!network) {
    grabLoopState_ = kLoopRun;
    if (!threads_.Launch(Worker::kGrab, [this] { thread_grab(); })) hr = E_FAIL;
  }
  pipelineLoopState_ = kLoopRun;
  // Without push mode or an event callback no pipeline thread is started.
  const bool anyCallback = PushMode() || callbacks_.event || callbacks_.eventExt;
  if (SUCCEEDED(hr) && anyCallback) {
    if (!threads_.Launch(Worker::kPipeline, [this] { thread_pipeline(); })) hr = E_FAIL;
  }
  // Used just for the plain event callback; RaiseEvent calls eventExt directly. If this thread
  // fails to start, RaiseEvent finds it not alive and makes the call itself.
  if (SUCCEEDED(hr) && callbackThreadWanted && callbacks_.event && !callbacks_.eventExt) {
    threads_.Launch(Worker::kCallback, [this] { thread_callback(); });  // a failure is not fatal
  }
  if (SUCCEEDED(hr) && eventThreadWanted && !network) {
    threads_.Launch(Worker::kEvent, [this] { thread_event(); });  // a failure is not fatal
  }
  // Returns before Release, so a thread that was already launched has not taken its first step.
  if (FAILED(hr)) {
    VONDRA_LOG_ERROR("%s: thread, hr = 0x%08x", "startStep", static_cast<unsigned>(hr));
    return hr;
  }

  // The workers are let go before the device streams, so they are already running when the first
  // frames come.
  threads_.Release();
  const int cycles = device_->Stream(front_.Records(), static_cast<std::uint32_t>(front_.Count()));
  if (network) {
    // For network models, 1 means the device cycles the front buffers itself, and a negative value
    // becomes the start's result. For the others the returned value is not looked at.
    front_.cyclingDevice = cycles == 1 ? device_ : nullptr;
    VONDRA_LOG_DEBUG("%s: cycl = %s", "startStep", TrueFalse(cycles == 1));
    // A stream the device could not start delivers nothing: the start fails with its cause.
    if (cycles < 0) hr = cycles;
  }
  VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "startStep", static_cast<unsigned>(hr));
  return hr;
}

// ---- stop ------------------------------------------------------------------------------------------

void StreamEngine::StopThreads() {
  VONDRA_LOG_DEBUG("%s", "stopThread");
  // The flags fall before the events are set: a worker woken earlier would still see a running
  // stream and could go back to waiting.
  running_ = false;
  streaming_ = false;
  pipelineLoopState_ = kLoopStop;
  grabLoopState_ = kLoopStop;
  softwareTriggerCount_ = 0;
  front_.freeEvent.Set();
  front_.readyEvent.Set();
  if (simulatedTriggerEvent_) simulatedTriggerEvent_->Set();
  back_.WakeAll();
  eventQueueEvent_.Set();
  grabInterruptEvent_.Set();
  eventThreadWakeEvent_.Set();
}

// The order matters: the device stops using the front buffers, the workers end, the pulls finish,
// and then the queues are emptied. Since it joins the workers, it must not be called from one of
// them.
void StreamEngine::Halt() {
  device_->Stream(nullptr, 0);
  StopThreads();
  threads_.Join();
  front_.cyclingDevice = nullptr;
  // Pulls run on the host's threads, which Join does not cover. The back pool may not be reset
  // while one is in progress, and the wait has no time limit.
  if (PullMode()) {
    VONDRA_LOG_DEBUG("%s: begin to wait pull, %d", "stopStep", pullsInProgress_.load());
    while (pullsInProgress_.load() > 0) platform::SleepMs(1);
    VONDRA_LOG_DEBUG("%s: fini to wait pull, %d", "stopStep", pullsInProgress_.load());
    pullsInProgress_ = 0;
  }
  // Comes before front_.Fini because raw items in the back pool hold front buffers, which have to
  // go back while the front queue still exists.
  counters_.unpulled += back_.Reset(front_);
  ClearSnaps();
  counters_.flushed += front_.Fini();
  const StreamStats s = counters_.Snapshot();
  VONDRA_LOG_DEBUG(
      "%s: evt image = %u, pull image ok = %u, evt still = %u, pull still ok = %u, pipeline = %u, "
      "front(grab) overflow = %u, back(pipeline) overflow = %u",
      "stopStep", imageEvents_.load(), static_cast<unsigned>(s.pulled), stillEvents_.load(), 0u, pipelineFrames_,
      s.frontOverflow, s.backOverflow);
  if (!(model_->flags & mf::kTransport)) {
    // Link counters are read for USB alone, and a negative one is logged as 0.
    const DeviceOps::LinkCounters link = usbTransport_ ? device_->Counters() : DeviceOps::LinkCounters{};
    VONDRA_LOG_DEBUG("%s: grab ok = %u, retry = %u, err = %u, sequencegap = %u, directretry = %u, badpacket = %u",
                     "stopStep", s.grabOk, s.grabRetry, s.grabError, s.sequenceGap,
                     static_cast<unsigned>(std::max<std::int64_t>(link.retries, 0)),
                     static_cast<unsigned>(std::max<std::int64_t>(link.badPackets, 0)));
  }
  VONDRA_LOG_DEBUG("%s: grabbed = %llu, delivered = %llu, realtime = %llu, limiter = %llu, nooutput = %llu, "
                   "flushed = %llu",
                   "stopStep", static_cast<unsigned long long>(s.grabbed), static_cast<unsigned long long>(s.delivered),
                   static_cast<unsigned long long>(s.droppedRealTime), static_cast<unsigned long long>(s.droppedLimiter),
                   static_cast<unsigned long long>(s.droppedNoOutput), static_cast<unsigned long long>(s.flushed));
  // The push image is made again for the next frame size.
  FreeOutputBuffer();
}

// Gives up the back pool, which Halt just empties, so a stream can be halted and started again
// between Open and Close.
void StreamEngine::Close() {
  FreeOutputBuffer();
  back_.Free();
  rawStream_ = false;
}

// ---- events ----------------------------------------------------------------------------------------

void StreamEngine::RaiseEvent(std::uint32_t code, std::uint32_t length, const void* data) {
  if (code == VONDRA_EVENT_IMAGE) {
    const std::uint32_t n = ++imageEvents_;
    VONDRA_LOG_DEBUG("%s: evt = 0x%x(image), cnt = %u", "EvtCallback", code, n);
  } else if (code == VONDRA_EVENT_STILLIMAGE) {
    const std::uint32_t n = ++stillEvents_;
    VONDRA_LOG_DEBUG("%s: evt = 0x%x(still), cnt = %u", "EvtCallback", code, n);
  } else {
    VONDRA_LOG_DEBUG("%s: evt = 0x%x, len = %u", "EvtCallback", code, length);
  }
  // The extended callback takes precedence and runs on the raising thread, so `data` needs to stay
  // valid only for the call.
  if (callbacks_.eventExt) {
    callbacks_.eventExt(code, data, length, callbacks_.eventCtx);
    return;
  }
  if (!callbacks_.event) return;
  // Without a live callback thread the host is called on the raising thread, which waits until the
  // host returns.
  if (!threads_.Alive(Worker::kCallback)) {
    callbacks_.event(code, callbacks_.eventCtx);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(eventQueueLock_);
    // Only the code is queued, since the plain callback receives neither length nor data.
    eventQueue_.push_back(code);
  }
  // Set after the lock is released, so the woken thread does not run straight into it.
  eventQueueEvent_.Set();
}

}  // namespace vondra
