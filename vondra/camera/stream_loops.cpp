// The camera's threads: the grab loop (USB cameras) that reads frames into free front
// buffers, the pipeline loop that takes ready frames, applies the frame-rate limit and
// hands them to frame delivery, the callback thread of pull mode, and the requests that
// park a loop for a moment.
#include <algorithm>
#include <cstring>

#include "base/dll_config.h"
#include "base/log.h"
#include "camera/camera_callbacks.h"
#include "camera/stream_engine.h"
#include "camera/stream_host.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "device/usb_grab.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {
namespace {

const char* LoopName(std::int32_t state) {
  switch (state) {
    case 0: return "stop";
    case 1: return "interrupting";
    case 2: return "interrupted";
    case 3: return "run";
    default: return "na";
  }
}

// The exclusive sample limit of the formats the raw check knows; 0 for the others.
std::uint32_t RawLimit(std::uint8_t format) {
  // The limit is two to the sample depth, so a 10-bit sample may be at most 1023. A result of 0
  // also switches the raw check off in PriPreviewFrame.
  switch (format) {
    case kFormatRaw10: return 1024;
    case kFormatRaw11: return 2048;
    case kFormatRaw12: return 4096;
    case kFormatRaw14: return 16384;
    default: return 0;
  }
}

// A parking request moves 3 to 1; the loop acknowledges 1 -> 2 and idles while 2.
bool Parked(std::atomic<std::int32_t>& state) {
  // A failed exchange writes the state it found into expected, so one atomic step answers both
  // cases: 1 becomes 2 and returns true, 2 returns true unchanged, 0 and 3 return false.
  std::int32_t expected = 1;
  if (state.compare_exchange_strong(expected, 2)) return true;
  return expected == 2;
}

}  // namespace

// ---- grab ----------------------------------------------------------------------------------

void StreamEngine::thread_grab() {
  VONDRA_LOG_DEBUG("%s: <--", "thread_grab");
  platform::Event* stop = &grabInterruptEvent_;
  // The state is read once per pass, so a thread blocked in one of the waits below notices a
  // change only after that wait is woken. interrupt_grab sets those events for this reason.
  while (grabLoopState_ != kLoopStop) {
    if (Parked(grabLoopState_) || paused_) {
      platform::SleepMs(2);
      continue;
    }
    bool tookTrigger = false;
    if (simulatedTriggerEvent_ && control_->InTriggerMode()) {
      // Taking a trigger is a decrement that is undone when there was none: 2 becomes 1 and a
      // frame is grabbed, while 0 becomes -1, goes back to 0 and the thread sleeps. Other threads
      // can briefly see -1.
      if (--softwareTriggerCount_ < 0) {
        ++softwareTriggerCount_;  // nothing to take yet
        simulatedTriggerEvent_->Wait();
        continue;
      }
      tookTrigger = true;
    }
    FrontBuffer* frame = front_.TakeFree(nullptr, BinByte());
    if (!frame) {
      // No frame was grabbed for this trigger, so it is given back and tried again once a buffer
      // is free.
      if (tookTrigger) ++softwareTriggerCount_;
      // While the flag is set, further passes neither count nor log, so the counter counts
      // shortages and not turns of the loop.
      if (!front_.takeOverflowReported) {
        front_.takeOverflowReported = true;
        const std::uint32_t n = ++counters_.frontOverflow;
        VONDRA_LOG_DEBUG("%s: front buffer overflow, %u", "thread_grab", n);
      }
      front_.freeEvent.Wait();
      continue;
    }
    const int result = PriPreviewFrame(*frame, stop);
    if (result < 0) {
      front_.Return(frame);
      VONDRA_LOG_ERROR("%s: %d", "GrabError", result);
      // The status must be stored before StopThreads. The pipeline thread tells a failed stream
      // from an ordinary stop by a negative status, and only then runs EndOfStream.
      grabStatus_ = result;
      StopThreads();
      break;
    }
    if (result > 0) {
      ++counters_.grabbed;
      counters_.droppedRealTime += front_.QueueReady(frame, RealTimeDrops());
    } else {
      // Zero means that nothing usable arrived. The buffer becomes free again, and a trigger taken
      // for it is restored so that the next pass still owes a frame.
      front_.Return(frame);
      if (tookTrigger) ++softwareTriggerCount_;
    }
  }
  VONDRA_LOG_DEBUG("%s: -->", "thread_grab");
}

// Reads one frame and sorts the outcome for thread_grab: positive is a frame to queue, 0 means try
// again, negative ends the stream. A transfer that stopped partway is turned into 0 here.
int StreamEngine::PriPreviewFrame(FrontBuffer& frame, platform::Event* stop) {
  VONDRA_LOG_VERBOSE("%s: <--", "PriPreviewFrame");
  // The time is taken before the grab, which may block, so the no-frame timer measures from the
  // start of one attempt to the start of another.
  const std::uint32_t now = platform::GetTickCount();
  control_->FillFrameRoi(frame);
  const std::uint32_t width = BinnedWidth(), height = BinnedHeight();
  int result = control_->GrabFrame(frame, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), stop);
  // Only a result of exactly 1 goes through OnFrame and restarts the no-frame timer. Larger
  // results still count as grabbed frames below.
  if (result == 1) {
    control_->OnFrame(frame);
    lastAttemptMs_ = lastFrameMs_ = now;
  }
  if (result >= 1) {
    if (const std::uint32_t limit = RawLimit(frame.pixelFormat); limit && camera_.LibraryConfig().assertRaw) {
      std::int64_t w = width, h = height;
      // When the hardware delivered a region, its rows are packed at the region's width, so the
      // sample index must use that width and not the binned frame's.
      if (frame.hwRegionValid) {
        w = frame.delivered.Width();
        h = frame.delivered.Height();
      }
      const auto* samples = reinterpret_cast<const std::uint16_t*>(frame.data);
      // The block size is in bytes and a sample takes two. The bound keeps the check inside the
      // block if the stated size is larger than the buffer.
      const std::uint64_t room = frame.blockSize / 2;
      for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
          const std::uint64_t at = static_cast<std::uint64_t>(y * w + x);
          if (at >= room) break;
          if (samples[at] >= limit) {
            VONDRA_LOG_ERROR("%s: %hu >= %hu", "AssertRaw", samples[at], static_cast<std::uint16_t>(limit));
            // This leaves the current row only, so a frame logs at most one bad sample per row.
            // The check only reports; the frame is still delivered.
            break;
          }
        }
      }
    }
    if (frame.info.v4.flag & VONDRA_FRAMEINFO_FLAG_SEQ) {
      const std::int64_t seq = frame.info.v4.seq;
      // After sequence 10 the expected number is 11, so 13 gives a gap of 13 - 10 - 1 = 2. The
      // comparison is done in 64 bits so that adding 1 cannot overflow. The initial -1 makes 0 the
      // expected first number.
      if (seq > std::int64_t{lastSequence_} + 1) counters_.sequenceGap = static_cast<std::uint32_t>(seq - lastSequence_ - 1);
      lastSequence_ = static_cast<std::int32_t>(seq);
    }
    const std::uint32_t ok = ++counters_.grabOk;
    VONDRA_LOG_VERBOSE("%s: -->, %d, grab ok = %u", "PriPreviewFrame", result, ok);
    return result;
  }
  bool noFrameCheck = true;
  if (result == kGrabNoPacket) {
    // The transfer stopped partway: reported, and the stream goes on.
    ++counters_.noPacketTimeouts;
    camera_.EvtCallback(VONDRA_EVENT_NOPACKETTIMEOUT);
    result = 0;
    // Skips the timer check, so one pass does not raise both timeout events, and leaves both
    // timestamps as they were.
    noFrameCheck = false;
  } else if (result < 0) {
    const std::uint32_t errors = ++counters_.grabError;
    VONDRA_LOG_ERROR("%s: -->, %d, grab err = %u", "PriPreviewFrame", result, errors);
    return result;
  }
  if (noFrameCheck) {
    lastAttemptMs_ = now;
    // The first attempt without a frame starts the timer, so a stream that never delivers can time
    // out too.
    if (lastFrameMs_ == 0) {
      lastFrameMs_ = now;
    } else if (!paused_ && !control_->InTriggerMode() && noFrameTimeout != 0) {
      // With the setting at 1 and expoMax at 5000000, the limit is 2 * 5000 + 2000 = 12000 ms.
      // Other nonzero settings are used as milliseconds directly.
      const std::uint32_t timeout = noFrameTimeout.load() == 1 ? 2 * (control_->expoMax / 1000) + 2000
                                                        : static_cast<std::uint32_t>(noFrameTimeout);
      // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
      // 512 ms. lastFrameMs_ is not moved here, so later empty attempts raise the event again
      // until a frame restarts the timer.
      if (now - lastFrameMs_ > timeout) {
        VONDRA_LOG_ERROR("%s: no frame timeout, timeout = %u", "PriPreviewFrame", timeout);
        camera_.EvtCallback(VONDRA_EVENT_NOFRAMETIMEOUT);
      }
    }
  }
  const std::uint32_t retries = ++counters_.grabRetry;
  VONDRA_LOG_VERBOSE("%s: -->, %d, grab retry = %u", "PriPreviewFrame", 0, retries);
  return 0;
}

// ---- pipeline ----------------------------------------------------------------------------------

bool StreamEngine::PopBackBuffer(BackBuffer& item) {
  const bool taken = back_.PopFree(
      item,
      // A snap waiting to be taken ends the wait: its still needs no back buffer of the
      // live size, so unpulled live images must not hold it back.
      [this] { return pipelineLoopState_ == kLoopRun && !(snaps_.Pending() && !snap_.active); },
      [this] {
        if (front_.backOverflowReported) return;
        front_.backOverflowReported = true;
        const std::uint32_t n = ++counters_.backOverflow;
        VONDRA_LOG_DEBUG("%s: back buffer overflow, %u", "pop_backbuffer", n);
      });
  // Ends the current shortage, so the next one is counted and logged again.
  if (taken) front_.backOverflowReported = false;
  return taken;
}

// Ends in two ways. A negative grab status leaves the loop and runs EndOfStream, which tells the
// caller; kLoopStop with a good status returns without any callback. Each pass handles parking
// first, then snaps, then at most one frame.
void StreamEngine::thread_pipeline() {
  VONDRA_LOG_DEBUG("%s: <--", "thread_pipeline");
  platform::Event* wake = &eventThreadWakeEvent_;
  for (;;) {
    if (grabStatus_ < 0) break;
    if (pipelineLoopState_ == kLoopStop) {
      // The status is read again because the grab thread may have failed between the first check
      // and the state check. Without this, such a failure would pass for an ordinary stop and the
      // caller would not be told.
      if (grabStatus_ < 0) break;
      VONDRA_LOG_DEBUG("%s: -->", "thread_pipeline");
      return;
    }
    if (Parked(pipelineLoopState_)) {
      platform::SleepMs(2);
      continue;
    }
    PollSnap();
    const bool stillGrab = snap_.active && !snap_.fromStream;
    if (paused_ || stillGrab) {
      // Frames waiting during a pause or before a separate still capture are dropped and counted
      // as flushed, which also gives their buffers back to the grab side.
      counters_.flushed += front_.ReleaseReady();
      if (stillGrab) {
        // The request is copied out because the reset on the next line clears it. The snap is thus
        // no longer active while still_grab runs.
        const SnapRequest request = snap_.request;
        snap_ = SnapProgress{};
        still_grab(request);
      }
    } else {
      FrontBuffer* frame = nullptr;
      // With real-time drops the newest frame is taken and the older ones are counted as dropped;
      // otherwise frames are taken in turn.
      if (RealTimeDrops()) {
        std::uint32_t dropped = 0;
        frame = front_.TakeNewest(&dropped);
        counters_.droppedRealTime += dropped;
      } else {
        frame = front_.TakeReady();
      }
      if (frame) {
        const bool still = snap_.active && snap_.fromStream;
        // Trigger mode and snapped frames are never limited.
        bool pass;
        {
          FrameRateLimiter& limiter = front_.Limiter();
          // One lock covers the time, the check and the record, so no other holder of this lock
          // can change the limiter between the decision and its entry.
          std::lock_guard<std::mutex> stats(limiter.Lock());
          const std::uint32_t now = limiter.NowMs();
          pass = limiter.Check(still || control_->InTriggerMode(), now);
          // A pulled frame counts as delivered once it has a back buffer.
          if (pass && PushMode()) limiter.Record(now);
        }
        if (!pass) {
          ShowRefusedFrame(*frame);
          front_.Release(frame);
          ++counters_.droppedLimiter;
          continue;
        }
        if (still && snap_.request.raw) {
          if (DeliverRawStill(frame)) front_.Release(frame);
          SnapFrameDone();
          continue;
        }
        // Raw frames travel as they are: no image to fill (the pipeline of raw mode -1
        // writes into a scratch block of its own).
        const bool raw = StreamRawMode() != 0;
        bool kept = false;
        if (PushMode()) {
          std::uint8_t* image = nullptr;
          std::uint8_t* rawCopy = nullptr;
          std::uint16_t* image16 = nullptr;
          // The caller supplies the blocks. The pointers start as null, so a block the provider
          // does not fill in stays null.
          if (callbacks_.bufferProvider) {
            void* i = nullptr;
            void* r = nullptr;
            void* i16 = nullptr;
            callbacks_.bufferProvider(0, &i, &r, &i16, frame->pixelFormat, callbacks_.dataCtx);
            image = static_cast<std::uint8_t*>(i);
            rawCopy = static_cast<std::uint8_t*>(r);
            image16 = static_cast<std::uint16_t*>(i16);
          } else if (!raw) {
            image = EnsureOutputBuffer();
            if (!image) {
              VONDRA_LOG_ERROR("%s: %d", "GrabError", -1);
              front_.Release(frame);
              ++counters_.droppedNoOutput;
              // Unlike a provider that gives no image, which costs one frame, failing to make the
              // engine's own block ends the stream. As in thread_grab, the status is set before
              // StopThreads so that EndOfStream runs.
              grabStatus_ = -1;
              StopThreads();
              break;
            }
          }
          if (!image && !raw) {
            front_.Release(frame);
            ++counters_.droppedNoOutput;
            continue;
          }
          pipeline_accept(frame, nullptr, image, image16, rawCopy, still);
        } else {
          BackBuffer item;
          if (!PopBackBuffer(item)) {
            // The wait ended because of a stop, a parking request or a waiting snap. The frame
            // goes back to the queue, and the next pass deals with the cause.
            front_.Requeue(frame);
            continue;
          }
          {
            FrameRateLimiter& limiter = front_.Limiter();
            std::lock_guard<std::mutex> stats(limiter.Lock());
            // The clock is read afresh because waiting for the back buffer may have taken long
            // since the limiter's check.
            limiter.Record(limiter.NowMs());
          }
          kept = pipeline_accept(frame, &item, item.image, nullptr, nullptr, still);
        }
        // A raw item waiting for its pull keeps the frame; every other frame is done with.
        if (!kept) front_.Release(frame);
        if (still) SnapFrameDone();
        // More frames may have arrived while this one was processed.
        continue;
      }
    }
    RequeueUnfinishedSnap();
    // The one-second bound makes the loop look again at the status, the parking state and the snap
    // queue even when neither event is set.
    platform::WaitForEvents({&front_.readyEvent, wake}, false, 1000);
  }
  EndOfStream();
  VONDRA_LOG_DEBUG("%s: -->", "thread_pipeline");
}

// Runs on the pipeline thread after its loop has ended on a failure. Null data and zero lengths
// mark the end, and the event that follows says whether the device is gone or another error
// occurred.
void StreamEngine::EndOfStream() {
  // Every push callback learns that no frame follows.
  if (callbacks_.dataExt)
    callbacks_.dataExt(nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, callbacks_.dataCtx);
  if (callbacks_.dataV4) callbacks_.dataV4(nullptr, nullptr, 0, callbacks_.dataCtx);
  if (callbacks_.dataV2) callbacks_.dataV2(nullptr, nullptr, 0, callbacks_.dataCtx);
  if (callbacks_.dataV1) callbacks_.dataV1(nullptr, nullptr, 0, callbacks_.dataCtx);
  camera_.EvtCallback(grabStatus_ == kGrabGone ? VONDRA_EVENT_DISCONNECTED : VONDRA_EVENT_ERROR);
}

// ---- callback thread ---------------------------------------------------------------------------

void StreamEngine::thread_callback() {
  VONDRA_LOG_DEBUG("%s: <--", "thread_callback");
  while (streaming_) {
    std::uint32_t code = 0;
    {
      std::unique_lock<std::mutex> lock(eventQueueLock_);
      if (eventQueue_.empty()) {
        // The lock is released before sleeping so that events can be queued. One set between the
        // unlock and the wait is not lost, because the auto-reset event stays set until a wait
        // consumes it.
        lock.unlock();
        eventQueueEvent_.Wait();
        continue;
      }
      code = eventQueue_.front();
      eventQueue_.pop_front();
    }
    // Called without the queue lock, so a slow callback does not hold up threads that queue
    // events. Codes still queued when streaming_ turns false are not delivered.
    if (callbacks_.event) callbacks_.event(code, callbacks_.eventCtx);
  }
  VONDRA_LOG_DEBUG("%s: -->", "thread_callback");
}

// ---- parking the loops ---------------------------------------------------------------------------

bool StreamEngine::interrupt_grab(bool enter) {
  if (model_->flags & model_flag::kTransport) return SUCCEEDED(device_->InterruptGrab(enter));
  // The grab thread cannot wait for its own acknowledgement; without this refusal it would sleep
  // forever in the loop below.
  if (threads_.IsCurrent(Worker::kGrab)) {
    VONDRA_LOG_DEBUG("%s: ignore, wrong thread", "interrupt_grab");
    return false;
  }
  VONDRA_LOG_DEBUG("%s: <--, enter = %d, eloop = %s", "interrupt_grab", enter ? 1 : 0, LoopName(grabLoopState_));
  if (enter) {
    std::int32_t expected = kLoopRun;
    // Without a grab thread nobody would acknowledge: the loop counts as parked at once.
    const bool loopRuns = threads_.Alive(Worker::kGrab);
    if (grabLoopState_.compare_exchange_strong(expected, loopRuns ? kLoopInterrupting : kLoopInterrupted) &&
        loopRuns) {
      // These events cover the places where the grab loop can block: inside a device read, waiting
      // for a free buffer, and waiting for a software trigger. The loop must get past them to
      // reach Parked.
      grabInterruptEvent_.Set();
      front_.freeEvent.Set();
      if (simulatedTriggerEvent_ && control_->InTriggerMode()) simulatedTriggerEvent_->Set();
      while (grabLoopState_ == kLoopInterrupting) platform::SleepMs(2);
    }
    // Also true when an earlier call had already parked the loop. Requests are not counted, so a
    // single leave call resumes it. A stopped loop gives false.
    if (grabLoopState_ == kLoopInterrupted) {
      VONDRA_LOG_DEBUG("%s: <--, true, eloop = %s", "interrupt_grab", LoopName(grabLoopState_));
      return true;
    }
    VONDRA_LOG_DEBUG("%s: <--, false, eloop = %s", "interrupt_grab", LoopName(grabLoopState_));
    return false;
  }
  std::int32_t expected = kLoopInterrupted;
  // The event is manual-reset and stays set while parked. Unless it is reset, later grabs would
  // start with their stop signal already set.
  if (grabLoopState_.compare_exchange_strong(expected, kLoopRun)) grabInterruptEvent_.Reset();
  return true;
}

void StreamEngine::interrupt_pipeline(bool enter) {
  if (threads_.IsCurrent(Worker::kPipeline)) {
    VONDRA_LOG_DEBUG("%s: ignore, wrong thread", "interrupt_pipeline");
    return;
  }
  VONDRA_LOG_DEBUG("%s: <--, enter = %d, eloop = %s", "interrupt_pipeline", enter ? 1 : 0,
                   LoopName(pipelineLoopState_));
  if (enter) {
    std::int32_t expected = kLoopRun;
    const bool loopRuns = threads_.Alive(Worker::kPipeline);
    if (pipelineLoopState_.compare_exchange_strong(expected, loopRuns ? kLoopInterrupting : kLoopInterrupted) &&
        loopRuns) {
      // Wakes the wait for ready frames, and the call after it wakes PopBackBuffer, whose
      // condition fails once the state is no longer kLoopRun. The frame in hand is then requeued
      // before the loop parks.
      front_.readyEvent.Set();
      back_.WakeAll();
      while (pipelineLoopState_ == kLoopInterrupting) platform::SleepMs(2);
    }
  } else {
    std::int32_t expected = kLoopInterrupted;
    // Only a parked loop is resumed; a stopped one stays stopped.
    pipelineLoopState_.compare_exchange_strong(expected, kLoopRun);
  }
  VONDRA_LOG_DEBUG("%s: -->, eloop = %s", "interrupt_pipeline", LoopName(pipelineLoopState_));
}

}  // namespace vondra
