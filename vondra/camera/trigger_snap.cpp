// Trigger mode (counted software triggers, the device's own trigger, the synchronous
// trigger of pull mode), stills (from the live stream or grabbed at the still
// resolution), flushing the frame queues and pausing the stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/dll_config.h"
#include "base/frame_block.h"
#include "base/log.h"
#include "camera/camera_callbacks.h"
#include "camera/delivery.h"
#include "camera/device_utilities.h"
#include "camera/stream_engine.h"
#include "camera/stream_host.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "device/front_buffer.h"
#include "device/usb_grab.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {
namespace {

namespace mf = model_flag;

// A software trigger count of 0xFFFF means "without end".
constexpr std::int32_t kEndlessTriggers = 2147483647;

}  // namespace

// Bit 1 of mode empties the device's frame memory and bit 2 the queues on the host, so 3 does
// both. The result is an error, or the number of frames dropped from the queues, which means
// success can be a value above zero.
HRESULT StreamEngine::flush(std::uint32_t mode, bool interrupt) {
  if (!camera_.Started()) return 0;
  VONDRA_LOG_VERBOSE("%s: %d, interrupt = %d", "flush", static_cast<int>(mode), interrupt ? 1 : 0);
  if ((mode & 1u) && (model_->flags & mf::kDdr)) {
    VONDRA_LOG_VERBOSE("%s: ddrflush", "flush");
    // A failed device flush returns before the queues are touched, so the caller gets the error
    // and no frame on the host is lost.
    if (const HRESULT hr = device_->Flush(); FAILED(hr)) return hr;
  }
  if (!(mode & 2u)) return 0;
  std::uint32_t front = 0, back = 0;
  if (PullMode()) {
    // Both loops are held off while the ready front buffers are released, and they are let go in
    // the reverse order, the pipeline before the grab that feeds it.
    if (interrupt) {
      interrupt_grab(true);
      interrupt_pipeline(true);
    }
    front = front_.ReleaseReady();
    if (interrupt) {
      interrupt_pipeline(false);
      interrupt_grab(false);
    }
  }
  // In push mode the front buffers are not released above, so front stays 0 and only finished back
  // buffers are dropped.
  back += back_.DropReady(front_);
  counters_.flushed += front + back;
  VONDRA_LOG_VERBOSE("%s: front = %u, back = %u", "flush", front, back);
  return static_cast<HRESULT>(front + back);
}

void StreamEngine::CountTriggers(std::uint16_t count) {
  // Old frames go first, so that what arrives afterwards belongs to the new count. The count is
  // stored before the event is set, because a thread woken by the event reads it.
  flush(3, true);
  softwareTriggerCount_ = count == 0xFFFF ? kEndlessTriggers : static_cast<std::int32_t>(count);
  if (simulatedTriggerEvent_) simulatedTriggerEvent_->Set();
}

HRESULT StreamEngine::Pause(bool on) {
  // Asking for the current state changes nothing and returns S_FALSE, which still passes a
  // SUCCEEDED test.
  if (on == paused_.load()) return S_FALSE;
  device_->Pause(on);
  // The grab thread cannot wait for itself to park, so a call from that thread skips the
  // interrupt. The result is kept because only a park that succeeded may be undone below.
  const bool parked = !threads_.IsCurrent(Worker::kGrab) && interrupt_grab(true);
  paused_ = on;
  // Cleared while the loop is still parked, so no time stamp from before the change is carried
  // over into the new state.
  lastAttemptMs_ = lastFrameMs_ = 0;
  if (parked) interrupt_grab(false);
  return S_OK;
}

// ---- synchronous trigger ------------------------------------------------------------------------

HRESULT StreamEngine::TriggerSync(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info,
                                  platform::Event* cancel) {
  VONDRA_LOG_VERBOSE("%s: waitms = %u, bits = %d, rowpitch = %d", "triggersync", waitMs, bits, rowPitch);
  if (!buffer) return E_POINTER;
  if (!streaming_) {
    VONDRA_LOG_ERROR("%s: unexpected", "triggersync");
    return E_UNEXPECTED;
  }
  if (!PullMode()) {
    VONDRA_LOG_ERROR("%s: must pull mode", "triggersync");
    return E_UNEXPECTED;
  }
  {
    // The event is created on first use and then kept. WakeTriggerSync and ClearSnaps look at the
    // pointer under the same lock, so they see either no event or a complete one.
    std::lock_guard<std::mutex> lock(triggerSyncLock_);
    if (!triggerSyncEvent_) triggerSyncEvent_ = std::make_unique<platform::Event>(platform::Event::Kind::Auto, false);
  }
  const std::uint32_t flushSetting = camera_.LibraryConfig().flushTriggerSync;
  // A setting of 0 keeps old frames, 1 empties the host queues while the loops run, and anything
  // higher also holds the loops off meanwhile. Mode 2 leaves the device's memory alone.
  if (flushSetting != 0) flush(2, flushSetting > 1);

  // The order matters: the flag is raised and a stale signal cleared before the trigger is fired.
  // Resetting afterwards could wipe out the signal of a fast frame, and the call would wait its
  // full time.
  triggerSyncWaiting_ = true;
  triggerSyncEvent_->Reset();
  VONDRA_LOG_VERBOSE("%s: %hu", "trigger", static_cast<std::uint16_t>(1));
  if (camera_.Started()) {
    if (device_->TriggerMode() == 0) {
      VONDRA_LOG_ERROR("%s: must trigger mode", "triggersync");
      // Clearing the flag skips the wait below but does not end the call. PullOne still runs and
      // decides the result.
      triggerSyncWaiting_ = false;
    } else if (model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal)) {
      const HRESULT hr = device_->SoftwareTrigger(1);
      if (FAILED(hr)) {
        VONDRA_LOG_ERROR("%s: failed, hr = 0x%08x", "triggersync", static_cast<unsigned>(hr));
        triggerSyncWaiting_ = false;
      }
    } else {
      // The trigger is simulated on the host for models with neither trigger flag: the same steps
      // as CountTriggers with a count of 1.
      flush(3, true);
      softwareTriggerCount_ = 1;
      if (simulatedTriggerEvent_) simulatedTriggerEvent_->Set();
    }
  } else {
    triggerSyncWaiting_ = false;
  }

  if (triggerSyncWaiting_) {
    std::uint32_t wait = waitMs;
    if (waitMs == 0) {
      // Stays 0 when there is no control object, so the wait then rests on the model's two
      // constants alone.
      std::uint32_t exposure = 0;
      if (control_) {
        control_->ReadSettings([&](const PipelineSettings& s) { exposure = s.expoTime; });
      }
      wait = TriggerSyncWaitMs(exposure, model_->triggerWaitK, model_->triggerWaitC);
    }
    // Three cases: 0 derives the wait from the exposure time, 0xFFFFFFFF waits without end, and
    // any other value is taken as milliseconds.
    const std::uint32_t timeout = waitMs == 0xFFFFFFFFu ? platform::kInfinite : wait;
    if (cancel)
      platform::WaitForEvents({triggerSyncEvent_.get(), cancel}, false, timeout);
    else
      triggerSyncEvent_->Wait(timeout);
    triggerSyncWaiting_ = false;
    // A cancel wins even if a frame was signalled at the same moment. That frame is not pulled
    // here.
    if (cancel && cancel->IsSet()) return E_UNEXPECTED;
  }
  // The outcome of the wait is not examined. After a time-out the pull finds nothing and E_PENDING
  // becomes RPC_E_TIMEOUT, while a frame that came in just at the end is still returned.
  HRESULT hr = PullOne(false, buffer, bits, rowPitch, info);
  if (FAILED(hr)) {
    VONDRA_LOG_ERROR("%s: failed, hr = 0x%08x", "triggersync", static_cast<unsigned>(hr));
    if (hr == E_PENDING) hr = RPC_E_TIMEOUT;
  }
  return hr;
}

bool StreamEngine::WakeTriggerSync() {
  // Checked first without the lock, so frames that nobody waits for cost no locking. The return
  // value tells the caller whether a waiter was signalled.
  if (!triggerSyncWaiting_) return false;
  std::lock_guard<std::mutex> lock(triggerSyncLock_);
  if (!triggerSyncEvent_) return false;
  triggerSyncEvent_->Set();
  return true;
}

// ---- stills --------------------------------------------------------------------------------------

void StreamEngine::QueueSnap(const SnapRequest& request) {
  // The request is queued before the wake-ups, so a thread woken by either of them already finds
  // it.
  snaps_.Push(request);
  front_.readyEvent.Set();
  back_.WakeAll();  // the pipeline may wait for a free back buffer
}

bool StreamEngine::VideoIsp() const {
  // A setting of 1 or -1 forces the answer. Any other value, or having no store, leaves it to the
  // raw mode.
  const std::int32_t mode = store_ ? store_->ispMode : 0;
  if (mode == 1) return true;
  if (mode == -1) return false;
  // Raw mode 1 streams without the camera's ISP; the second form keeps it.
  return StreamRawMode() != 1;
}

bool StreamEngine::NeededIsp(const SnapRequest& request) {
  // The ISP can be left out only when three things hold together: the request is raw, the model
  // has an ISP, and the device has an ISP offset.
  return !(request.raw && (model_->flags & mf::kIsp) && HasIspOffset(*device_));
}

void StreamEngine::PollSnap() {
  // One request is served at a time. The next stays queued until SnapFrameDone or a reset has
  // cleared the active one.
  if (snap_.active) return;
  const std::optional<SnapRequest> next = snaps_.Next();
  if (!next) return;
  snap_.request = *next;
  snap_.active = true;
  snap_.left = snap_.request.count;
  // A live frame will do only if it has the resolution asked for and the same ISP state. A still
  // at resolution 0 while the video runs at 1 has to be grabbed separately.
  snap_.fromStream =
      snap_.request.resolution == control_->resolution && NeededIsp(snap_.request) == VideoIsp();
}

void StreamEngine::SnapFrameDone() {
  // The test keeps a count of 0 from going below zero, and such a request is cleared by this first
  // call. A request for 3 frames is cleared by the third.
  if (snap_.left > 0) --snap_.left;
  if (snap_.left == 0) snap_ = SnapProgress{};
}

// Puts the rest of a half-served live request back at the head of the queue: with 5 asked and 2
// delivered, 3 go back in front of later requests. PollSnap then decides afresh whether the stream
// can serve them.
void StreamEngine::RequeueUnfinishedSnap() {
  if (!snap_.active || !snap_.fromStream || snap_.left == 0) return;
  SnapRequest rest = snap_.request;
  rest.count = snap_.left;
  snaps_.PushFront(rest);
  snap_ = SnapProgress{};
}

void StreamEngine::ClearSnaps() {
  // Only while no pipeline thread runs: the request in progress is that thread's own.
  snaps_.Clear();
  snap_ = SnapProgress{};
  // A synchronous trigger waiting without end must not outlive its stream.
  std::lock_guard<std::mutex> lock(triggerSyncLock_);
  if (triggerSyncWaiting_ && triggerSyncEvent_) triggerSyncEvent_->Set();
}

std::uint8_t* StreamEngine::TakeStillBlock() {
  if (std::uint8_t* block = back_.TakeStillBlock()) return block;
  const Resolution& first = model_->resolutions[0];
  // Sized by the model's first resolution whatever the request, so that blocks can be reused
  // between stills, and rounded up to 256: 1000 bytes become 1024. A new block is zeroed, while
  // one from the pool comes back as it is.
  const std::uint64_t bytes = (StillBlockBytes(first.width, first.height, OutputBits()) + 255) / 256 * 256;
  std::uint8_t* block = AllocateFrameBlock(static_cast<std::size_t>(bytes));
  if (block) std::memset(block, 0, static_cast<std::size_t>(bytes ? bytes : 256));
  return block;
}

void StreamEngine::end_to_still_grab(std::uint8_t preview, bool flushFrameMemory) {
  VONDRA_LOG_DEBUG("%s", "end_to_still_grab");
  VONDRA_LOG_DEBUG("%s: StillCapture: %hhu, leave", "end_to_still_grab", preview);
  // The camera returns to the preview settings while the grab loop is still parked. Letting the
  // loop go first would have it read at the wrong resolution.
  camera_.StillCapture(preview, 0, 0);
  lastAttemptMs_ = lastFrameMs_ = 0;
  interrupt_grab(false);
  if (flushFrameMemory && (model_->flags & mf::kDdr)) {
    VONDRA_LOG_DEBUG("%s: ddrflush", "end_to_still_grab");
    device_->Flush();
  }
}

void StreamEngine::still_grab(const SnapRequest& request) {
  VONDRA_LOG_DEBUG("%s: size = %hhu, num = %u", "still_grab", request.resolution, request.count);
  // Raw mode turns every still raw, as it does the video.
  SnapRequest delivered = request;
  // Only the copy used for delivery becomes raw. The ISP choice and StillCapture below go by the
  // caller's request.
  delivered.raw = request.raw || StreamRawMode() != 0;
  const bool rawStill = delivered.raw;
  const Resolution& size = model_->resolutions[request.resolution < kMaxResolutions ? request.resolution : 0];
  VondraImageHeader header{};
  header.size = 40;
  header.planes = 1;
  header.width = static_cast<std::int32_t>(size.width);
  header.height = static_cast<std::int32_t>(size.height);
  const std::uint8_t format = control_->pixelFormat;
  const std::uint32_t colourLayout = ColourLayout(format, 0, 0);
  // A raw still has no row padding and carries its colour layout in the compression field: 1920 x
  // 1080 at 2 bytes gives 4147200 bytes. Processed images get the aligned size.
  if (rawStill) {
    header.bitCount = RawHeaderBits(format);
    header.compression = colourLayout;
    header.sizeImage = size.width * size.height * StoredBytesPerPixel(format);
  } else {
    header.bitCount = static_cast<std::uint16_t>(OutputBits());
    header.sizeImage = AlignedImageBytes(size.width, size.height, header.bitCount);
  }
  // The park failed, so there is nothing to undo: the request is dropped before the camera has
  // been switched.
  if (!interrupt_grab(true)) {
    VONDRA_LOG_ERROR("%s: drop, grab loop busy", "still_grab");
    return;
  }
  // The park left the interrupt event set; the parked loop reads nothing, so the event
  // becomes the still grab's own stop (stop sets it again after marking the loop stopped,
  // and the loop below checks that state before each grab).
  grabInterruptEvent_.Reset();
  const bool isp = NeededIsp(request);
  const std::uint8_t preview = control_->resolution;
  // The device's memory is flushed afterwards when only the ISP state differs from the video's.
  // The resolution is then the same, so leftover frames could not be told apart by size.
  const bool flushAfter = isp != VideoIsp() && request.resolution == preview;
  VONDRA_LOG_DEBUG("%s: StillCapture: res = %hhu, isp = %s, enter", "still_grab", request.resolution,
                   isp ? "true" : "false");
  camera_.StillCapture(request.resolution, 1, request.raw ? 1 : 0);

  bool ended = false;
  for (std::uint32_t i = 0; i < request.count && grabLoopState_ != kLoopStop; ++i) {
    void* image = nullptr;
    void* rawBuffer = nullptr;
    std::uint16_t* image16 = nullptr;
    std::uint8_t* block = nullptr;
    int bits = 0;
    // A provider supplies the caller's own buffers, and a 16-bit one is preferred, giving 48 bits
    // per pixel against 24. For raw stills the image pointer stays null and bits is 0.
    if (callbacks_.bufferProvider) {
      void* i8 = nullptr;
      void* r = nullptr;
      void* i16 = nullptr;
      callbacks_.bufferProvider(1, &i8, &r, &i16, format, callbacks_.dataCtx);
      image16 = static_cast<std::uint16_t*>(i16);
      image = rawStill ? nullptr : (i16 ? i16 : i8);
      rawBuffer = r;
      bits = rawStill ? 0 : (i16 ? 48 : 24);
    } else {
      // A fresh block is taken for each frame, since a pulled still keeps its block until the
      // application fetches it. Without memory the burst ends, and the camera is still restored
      // below.
      block = TakeStillBlock();
      if (!block) break;
      if (rawStill) {
        rawBuffer = block;
      } else {
        image = block;
        bits = static_cast<int>(OutputBits());
      }
    }
    VondraStillResult result{};
    camera_.GrabStill(&result, image, rawBuffer, isp ? 1 : 0, bits, &grabInterruptEvent_, request.resolution);
    // A single still puts the camera back into preview before delivery, so a slow callback does
    // not hold up the video. A burst stays in still mode until its last frame.
    if (request.count == 1) {
      end_to_still_grab(preview, flushAfter);
      ended = true;
    }
    // A result of 0 means no image: the block goes back and the loop moves on, so that frame of
    // the burst is not tried again. A negative result is kept as the grab status and stops the
    // threads.
    if (result.result < 1) {
      VONDRA_LOG_ERROR("%s: ret = %d", "still_grab", result.result);
      if (block) back_.ReturnStillBlock(block);
      if (result.result < 0) {
        VONDRA_LOG_ERROR("%s: %d", "GrabError", result.result);
        grabStatus_ = result.result;
        StopThreads();
        break;
      }
      continue;
    }
    VONDRA_LOG_DEBUG("%s: ret = %d", "still_grab", result.result);
    DeliverStill(header, result, static_cast<std::uint8_t*>(image), rawBuffer, image16, block, delivered);
  }
  if (!ended) end_to_still_grab(preview, flushAfter);
}

// Hands one still to the first registered callback in the order dataExt, dataV4, dataV2, dataV1,
// or queues it for pulling if there is none. The header is passed by value, so swapping its sides
// does not affect the next frame of a burst.
void StreamEngine::DeliverStill(VondraImageHeader header, const VondraStillResult& result, std::uint8_t* image,
                            void* rawBuffer, std::uint16_t* image16, std::uint8_t* block, const SnapRequest& request) {
  // Raw data is never turned: its header keeps the sensor's geometry.
  if (!request.raw && control_->TurnsQuarter()) std::swap(header.width, header.height);
  VondraFrameInfo info = result.info;
  info.v4.width = static_cast<std::uint32_t>(header.width);
  info.v4.height = static_cast<std::uint32_t>(header.height);
  info.v4.flag |= VONDRA_FRAMEINFO_FLAG_STILL;
  const auto format = static_cast<std::uint8_t>(result.pixelFormat);
  const void* data = request.raw ? rawBuffer : image;
  bool pushed = true;
  if (callbacks_.dataExt) {
    callbacks_.dataExt(image, &header, 1, rawBuffer, image16, &info, format, ColourLayout(format, 0, 0),
                        reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.context)), callbacks_.dataCtx);
  } else if (callbacks_.dataV4) {
    callbacks_.dataV4(data, &info, 1, callbacks_.dataCtx);
  } else if (callbacks_.dataV2) {
    FrameInfoV2 v2;
    // Copies the leading part of the newer structure, so both layouts must begin with the same
    // fields.
    std::memcpy(&v2, &info, sizeof v2);
    callbacks_.dataV2(data, &v2, 1, callbacks_.dataCtx);
  } else if (callbacks_.dataV1) {
    callbacks_.dataV1(data, &header, 1, callbacks_.dataCtx);
  } else {
    pushed = false;
  }
  if (pushed) {
    ++counters_.delivered;
    // The block can be reused as soon as the callback has returned, so the callback must copy
    // whatever it wants to keep.
    if (block) back_.ReturnStillBlock(block);
    return;
  }
  // Pull: the block waits in the still queue until pulled (a provider's buffer cannot).
  if (!block) return;
  BackBuffer item;
  item.image = block;
  item.info = info;
  item.rawFormat = format;
  item.kind = 'S';
  item.raw = request.raw;
  back_.PushStill(item);
  // Counted when queued, not when pulled. The event follows the push, so a handler that pulls at
  // once finds the still.
  ++counters_.delivered;
  camera_.EvtCallback(VONDRA_EVENT_STILLIMAGE);
}

// Returns true when the caller has the frame buffer back, and false when the still queue now
// refers to it and the caller must not reuse it yet.
bool StreamEngine::DeliverRawStill(FrontBuffer* frame) {
  const RawFrame raw = PrepareRaw(*frame);
  const std::uint8_t format = frame->pixelFormat;
  // The colour layout of the first delivered pixel, in sensor coordinates.
  const RoiRect origin = raw.cropped ? frame->requested : RoiRect{};
  // A crop can begin on another pixel of the colour pattern, so the layout is worked out from the
  // crop's corner: starting one column to the right swaps the colours within each row.
  const std::uint32_t layout = ColourLayout(format, origin.left, origin.top);
  VondraImageHeader header{};
  header.size = 40;
  header.planes = 1;
  header.width = raw.width;
  header.height = raw.height;
  header.bitCount = RawHeaderBits(format);
  header.compression = layout;
  header.sizeImage = StoredBytesPerPixel(format) * static_cast<std::uint32_t>(raw.width) *
                     static_cast<std::uint32_t>(raw.height);
  VondraFrameInfo info = frame->info;
  info.v4.width = static_cast<std::uint32_t>(raw.width);
  info.v4.height = static_cast<std::uint32_t>(raw.height);
  info.v4.flag |= VONDRA_FRAMEINFO_FLAG_STILL;
  const bool running = pipelineLoopState_ == kLoopRun;
  if (PushMode()) {
    if (callbacks_.dataExt) {
      if (running)
        callbacks_.dataExt(nullptr, &header, 1, frame->data, nullptr, &info, format, layout, nullptr,
                            callbacks_.dataCtx);
    } else if (callbacks_.dataV4) {
      if (running) callbacks_.dataV4(frame->data, &info, 1, callbacks_.dataCtx);
    } else if (callbacks_.dataV2) {
      FrameInfoV2 v2;
      std::memcpy(&v2, &info, sizeof v2);
      if (running) callbacks_.dataV2(frame->data, &v2, 1, callbacks_.dataCtx);
    } else if (callbacks_.dataV1) {
      if (pipelineLoopState_ != kLoopStop) callbacks_.dataV1(frame->data, &header, 1, callbacks_.dataCtx);
    }
    ++counters_.delivered;
    return true;
  }
  BackBuffer item;
  // The queue entry points at the front buffer itself and no pixels are copied, which is why this
  // path returns false.
  item.front = frame;
  item.info = info;
  item.rawFormat = format;
  item.kind = 'N';
  item.raw = true;
  back_.PushStill(item);
  ++counters_.delivered;
  if (pipelineLoopState_ != kLoopStop) camera_.EvtCallback(VONDRA_EVENT_STILLIMAGE);
  return false;
}

// ---- event thread ----------------------------------------------------------------------------------

void StreamEngine::thread_event() {
  VONDRA_LOG_DEBUG("%s: <--", "thread_event");
  std::uint8_t message[256];
  // No position has been seen yet, so the first one read is reported even if the motor has not
  // moved, unless it happens to be -1.
  std::int32_t focus = -1;
  while (running_) {
    if (FAILED(camera_.CheckOpen())) break;
    const HRESULT hr = device_->ReadPipe(2, message, sizeof message, &eventThreadWakeEvent_);
    // Stopping clears running_ and wakes the read through its event, so the flag is checked again
    // before the result is used.
    if (!running_) break;
    if (FAILED(hr)) {
      VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "thread_event", static_cast<unsigned>(hr));
      // An invalid argument would fail the same way on each read, so the thread ends. After other
      // errors it sleeps briefly and tries again.
      if (hr == E_INVALIDARG) break;
      // A device that keeps failing is not polled in a tight loop.
      platform::SleepMs(2);
      continue;
    }
    // A successful read returns its byte count in the HRESULT. It is limited to the buffer size so
    // that the decoders stay within message.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(hr), sizeof message);
    if (length == 0 || message[0] == 255) continue;
    if (camera_.LensMessage(message, length)) continue;
    // On models with a focus motor the message serves only as a hint to read the position. The
    // event is raised when the value has changed, and the decoding below is not reached.
    if (model_->flags & mf::kFocusMotor) {
      std::int32_t position = 0;
      if (SUCCEEDED(device_->Get(DeviceSetting::kFocusPosition, &position))) {
        VONDRA_LOG_DEBUG("%s: CheckFocusPos, %hu", "thread_event", static_cast<std::uint16_t>(position));
        if (position != focus) {
          focus = position;
          camera_.EvtCallback(VONDRA_EVENT_FOCUSPOS);
        }
      }
      continue;
    }
    const HardwareEvent e = DecodeHardwareEvent(message, length);
    // The switch only writes the log. Whether the application hears of the event depends on
    // e.code, and a code of 0 is not passed on.
    switch (e.type) {
      case 1: VONDRA_LOG_DEBUG("%s: expo start, %u", "thread_event", e.value); break;
      case 2: VONDRA_LOG_DEBUG("%s: expo stop, %u", "thread_event", e.value); break;
      case 3: VONDRA_LOG_DEBUG("%s: trigger allow", "thread_event"); break;
      case 4: VONDRA_LOG_DEBUG("%s: trigger in", "thread_event"); break;
      case 238: break;
      default: VONDRA_LOG_DEBUG("%s: 0x%hhx", "thread_event", e.type); break;
    }
    if (e.code) camera_.EvtCallback(e.code);
  }
  VONDRA_LOG_DEBUG("%s: -->", "thread_event");
}

}  // namespace vondra
