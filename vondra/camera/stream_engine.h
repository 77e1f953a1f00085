// `StreamEngine`: the stream machinery of one camera object. It owns the worker threads,
// the front buffers (raw frames), the back buffers (finished images waiting for pulls),
// the stream counters, the snap queue and the event queue of the callback thread, and
// runs the loops: grab, pipeline, callback and hardware events.
//
// The camera object owns the engine and decides when to start and stop; the engine
// reaches the device and the control layer through the parts the camera binds once they
// exist, and reports back through the camera as its `StreamHost` (events, stills).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "camera/back_buffers.h"
#include "camera/delivery.h"
#include "camera/frame_buffers.h"
#include "camera/snap_queue.h"
#include "camera/stream_stats.h"
#include "camera/stream_threads.h"
#include "device/roi_rect.h"
#include "platform/event.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace vondra {

class DeviceOps;
class Implcfg;
class PlBase;
class StreamHost;
struct CameraCallbacks;
struct CameraModel;

class StreamEngine {
 public:
  StreamEngine(StreamHost& camera, CameraCallbacks& callbacks);
  ~StreamEngine();
  StreamEngine(const StreamEngine&) = delete;
  StreamEngine& operator=(const StreamEngine&) = delete;

  // The parts the engine drives, bound by the camera once they exist.
  void Bind(const CameraModel* model, Implcfg* store, DeviceOps* device, PlBase* control, bool usbTransport);

  // ---- start and stop (stream_engine.cpp) ----
  // Before the first start step: statistics reset, raw delivery fixed until Close, the
  // back buffers of pull mode made.
  void Open();
  // Front buffers and events of a (re)start; E_OUTOFMEMORY when none could be made.
  HRESULT PrepareBuffers();
  // The worker threads, then the device streaming into the front buffers.
  HRESULT Launch();
  // Device streaming stopped, threads joined, queues emptied, front buffers freed.
  void Halt();
  // After the last stop: back buffers freed, raw delivery off.
  void Close();
  // Tells every thread to end; wakes whatever they wait on.
  void StopThreads();
  // Set by a stop and cleared by the next start: a caller's wait can end with the stream.
  platform::Event& StopSignal() { return eventThreadWakeEvent_; }
  // Lets threads made held run (a failed start lets go of those made so far).
  void ReleaseThreads() { threads_.Release(); }
  // Parks the grab loop (enter) or lets it run again; refused on the grab thread itself.
  bool interrupt_grab(bool enter);
  void interrupt_pipeline(bool enter);

  // ---- modes ----
  bool PushMode() const;
  bool PullMode() const;
  // Raw delivery of this stream: 0 off, 1 raw, -1 raw with the pipeline running too.
  int StreamRawMode() const;
  std::uint32_t OutputBits() const;
  std::uint8_t OutputKindValue() const;

  // ---- trigger, pause, flush, snaps (stream_trigger.cpp) ----
  // Drops waiting frames: mode bit 0 the device's frame memory, bit 1 the queues (with
  // `interrupt` the loops are parked meanwhile). The number dropped, or a negative result.
  HRESULT flush(std::uint32_t mode, bool interrupt);
  // Counted software triggers taken by the grab loop (0xFFFF: without end).
  void CountTriggers(std::uint16_t count);
  HRESULT Pause(bool on);
  // `cancel` (may be null), once set, ends the wait with E_UNEXPECTED; so does the stop.
  HRESULT TriggerSync(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info,
                      platform::Event* cancel = nullptr);
  void QueueSnap(const SnapRequest& request);

  // ---- pulls and statistics (frame_delivery.cpp) ----
  // Pulls, retrying every millisecond for up to `waitMs`; `cancel` (may be null), once
  // set, ends the wait with E_UNEXPECTED.
  HRESULT PullWait(bool still, std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info,
                   platform::Event* cancel = nullptr);
  HRESULT FrameStats(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* totalGrabbed,
                     std::uint32_t* windowDelivered, std::uint32_t* totalDelivered);
  // Stream back ends that fill front buffers on their own threads: take a free buffer
  // (a given one, or the first) stamped for the next frame; hand a filled one back.
  FrontBuffer* get_front(FrontBuffer* frame);
  void FrontBufferRelease(FrontBuffer* frame, bool ok);

  // ---- events ----
  // Hands an event to the caller's event callbacks, through the callback thread when
  // one runs.
  void RaiseEvent(std::uint32_t code, std::uint32_t length, const void* data);

  // ---- state others read ----
  StreamStats Stats() const { return counters_.Snapshot(); }
  StreamCounters& Counters() { return counters_; }
  // Frames the pipeline step ran on since the last start (read once the stream stopped).
  std::uint32_t PipelineFrames() const { return pipelineFrames_; }
  FrontBufferImpl& FrontBuffers() { return front_; }
  FrameRateLimiter& RateLimiter() { return front_.Limiter(); }
  std::size_t ReadyImages() { return back_.ReadyCount(); }
  std::int32_t GrabStatus() const { return grabStatus_; }
  std::int32_t GrabLoopState() const { return grabLoopState_; }
  std::int32_t PipelineLoopState() const { return pipelineLoopState_; }
  bool Streaming() const { return streaming_; }
  StreamThreads& Threads() { return threads_; }
  // Tests: the n-th camera thread start() creates fails to be created (1 grab, 2 pipeline).
  void FailThreadCreationForTest(int which) { threads_.FailNextLaunchForTest(which); }

  // ---- settings (stream options) ----
  std::atomic<std::int32_t> noFrameTimeout{0};  // 1: twice the longest exposure + 2 s; 0 off
  std::atomic<std::int32_t> threadPriority{1};  // 0 normal, 1 above normal, 2 highest, 3 time-critical
  std::atomic<bool> zeroPadding{false};         // samples of 9 to 15 bits fill the top of 16 bits
  bool callbackThreadWanted = false;
  bool eventThreadWanted = false;

 private:
  enum LoopState : std::int32_t { kLoopStop = 0, kLoopInterrupting = 1, kLoopInterrupted = 2, kLoopRun = 3 };
  // The snap request the pipeline thread is serving (its own state, never shared).
  struct SnapProgress {
    SnapRequest request;
    std::uint32_t left = 0;
    bool active = false;
    bool fromStream = false;
  };
  // A raw frame unpacked, cropped and binned in place: its size afterwards, and the
  // region handed on (null when not cropped).
  struct RawFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    RoiRect region;
    bool cropped = false;
    std::uint8_t binFactor = 1;
  };

  bool RealTimeDrops() const;
  std::uint8_t BinByte() const;
  std::uint32_t BinnedWidth() const;
  std::uint32_t BinnedHeight() const;
  void BuildBackPool();
  // The image block of push mode (and the pipeline's scratch output in raw mode -1), made
  // once per start for the binned frame at the output bits; null when it cannot be made.
  std::uint8_t* EnsureOutputBuffer();
  void FreeOutputBuffer();

  // Loops (stream_loops.cpp).
  void thread_grab();
  int PriPreviewFrame(FrontBuffer& frame, platform::Event* stop);
  void thread_pipeline();
  void thread_callback();
  void thread_event();
  void EndOfStream();
  // Takes a free back buffer for the frame (pull mode); false when the loop stopped
  // running before one was free.
  bool PopBackBuffer(BackBuffer& item);

  // Delivery (frame_delivery.cpp).
  RawFrame PrepareRaw(FrontBuffer& frame);
  // A frame the rate limiter refused goes to the raw-frame hook, when one is set.
  void ShowRefusedFrame(FrontBuffer& frame);
  void DoPipeLine(FrontBuffer& frame, std::uint32_t rawBytes, std::uint8_t* out8, std::uint16_t* out16,
                  const RoiRect* roi, std::uint8_t binFactor, int option, const VondraFrameInfo* info);
  // The colour layout code of raw data of `format` whose first pixel is (x, y).
  std::uint32_t ColourLayout(std::uint8_t format, std::int32_t x, std::int32_t y) const;
  // True when a queued raw item keeps the front buffer until its pull (the caller must
  // not release it).
  bool pipeline_accept(FrontBuffer* frame, BackBuffer* item, std::uint8_t* image, std::uint16_t* image16,
                       std::uint8_t* rawCopy, bool still);
  HRESULT CheckBits(int& bits) const;
  HRESULT PullOne(bool still, void* buffer, int bits, int rowPitch, VondraFrameInfo* info);

  // Stills (stream_trigger.cpp).
  bool VideoIsp() const;
  bool NeededIsp(const SnapRequest& request);
  // Pipeline thread: takes the next request when none is in progress.
  void PollSnap();
  void SnapFrameDone();
  // Pipeline thread, no frame ready: what is left of a stream snap goes back to the queue.
  void RequeueUnfinishedSnap();
  void ClearSnaps();
  std::uint8_t* TakeStillBlock();
  void still_grab(const SnapRequest& request);
  void end_to_still_grab(std::uint8_t preview, bool flushFrameMemory);
  void DeliverStill(VondraImageHeader header, const VondraStillResult& result, std::uint8_t* image,
                    void* rawBuffer, std::uint16_t* image16, std::uint8_t* block, const SnapRequest& request);
  // True when a synchronous trigger waited for this image (it was woken instead of event 4).
  bool WakeTriggerSync();
  // Pipeline thread: one frame of a raw snap served from the live stream. False when a
  // still item keeps the front buffer until its pull (the caller must not release it).
  bool DeliverRawStill(FrontBuffer* frame);

  StreamHost& camera_;
  CameraCallbacks& callbacks_;
  const CameraModel* model_ = nullptr;
  Implcfg* store_ = nullptr;
  DeviceOps* device_ = nullptr;
  bool usbTransport_ = false;  // the device counts USB retries and bad packets
  PlBase* control_ = nullptr;

  std::atomic<bool> streaming_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  std::atomic<std::int32_t> softwareTriggerCount_{0};
  std::atomic<std::int32_t> grabStatus_{1};
  std::int32_t lastSequence_ = -1;
  std::atomic<std::int32_t> grabLoopState_{kLoopStop};
  std::atomic<std::int32_t> pipelineLoopState_{kLoopStop};
  // No-frame timer: last grab attempt and last good frame, ms; 0 = none.
  std::uint32_t lastAttemptMs_ = 0;
  std::uint32_t lastFrameMs_ = 0;

  StreamThreads threads_{threadPriority};
  platform::Event grabInterruptEvent_{platform::Event::Kind::Manual, false};
  platform::Event eventThreadWakeEvent_{platform::Event::Kind::Manual, false};
  // Models that cannot trigger themselves count software triggers in the grab thread.
  std::unique_ptr<platform::Event> simulatedTriggerEvent_;

  // ---- frames ----
  FrontBufferImpl front_;
  StreamCounters counters_;
  BackBufferPool back_;
  std::atomic<std::int32_t> pullsInProgress_{0};
  // Push mode: the image the pipeline fills, made once per start.
  std::uint8_t* outputBuffer_ = nullptr;
  std::uint32_t outputBytes_ = 0;
  // Raw mode was on when the stream started (front-buffer count, back blocks, pulls).
  bool rawStream_ = false;

  // Events raised for the callback thread.
  std::mutex eventQueueLock_;
  std::deque<std::uint32_t> eventQueue_;
  platform::Event eventQueueEvent_{platform::Event::Kind::Auto, false};
  std::atomic<std::uint32_t> imageEvents_{0}, stillEvents_{0};

  // Snap queue, and the request in progress on the pipeline thread.
  SnapQueue snaps_;
  SnapProgress snap_;
  // Synchronous trigger of pull mode.
  std::mutex triggerSyncLock_;
  std::unique_ptr<platform::Event> triggerSyncEvent_;
  std::atomic<bool> triggerSyncWaiting_{false};

  // Frames through the pipeline driver and the time they took (trace only).
  std::uint32_t pipelineFrames_ = 0;
  std::uint32_t pipelineTimeMs_ = 0;
};

}  // namespace vondra
