// One capture session (the engine's capture handle): a source, the windows that get its
// messages, the newest picture, stills, and the gate that keeps every engine-thread call
// out of a session that is stopping.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "broadcast/broadcast_server.h"
#include "core/frame.h"
#include "core/image_controls.h"
#include "core/picture_ops.h"
#include "core/source.h"
#include "overlay/overlay.h"
#include "record/recorder.h"
#include "ravek/engine_start.h"

namespace ravek {

struct SessionSetup {
  std::int32_t kind = 0;  // RAVEK_KIND_*
  void* frameWindow = nullptr;
  void* viewWindow = nullptr;
  std::int32_t interpolation = -1;
};

class Session final : public FrameSink {
 public:
  Session(std::unique_ptr<Source> source, SessionSetup setup, std::shared_ptr<const EngineStart> start);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  HRESULT Start(std::int32_t frontEnd, std::int32_t backEnd, std::int32_t triggerMode);
  // Returns once the source is stopped and no hook or message call of it runs.
  void Stop(std::int32_t code);

  std::int32_t State() const;
  HRESULT PutState(std::int32_t state);
  std::int32_t UpdateState(std::int32_t state);
  bool DeliversPictures() const;
  bool Previewing() const;
  HRESULT ControlFrameRate(bool on);

  Source& source() { return *source_; }
  const Source& source() const { return *source_; }
  std::int32_t kind() const { return setup_.kind; }
  // The drawing's interpolation (-1 automatic, 0 nearest .. 4 Lanczos): the preferences change
  // it while the window draws.
  std::int32_t interpolation() const { return interpolation_.load(std::memory_order_relaxed); }
  HRESULT PutInterpolation(std::int32_t mode);

  HRESULT PutShownSize(std::int32_t width, std::int32_t height);
  Size ShownSize() const;
  HRESULT PutBinning(std::int32_t binX, std::int32_t binY);
  HRESULT PutCaptureFormat(std::int32_t format);
  // The trigger mode (0 video, 1 software, 2 external) and run state (0..4) the program
  // works in; kept for the recorders and the frame-ready hook's callers.
  HRESULT PutTrigger(std::int32_t mode, std::int32_t state);
  std::pair<std::int32_t, std::int32_t> Trigger() const;
  HRESULT SelectSize(std::int32_t index, bool still);

  // Playback of video files; a seek or a step leaves a paused or ended file paused there.
  HRESULT Seek(std::int64_t position);
  HRESULT Step();
  std::int32_t Speed() const { return source_->GetSpeed(); }
  HRESULT PutSpeed(std::int32_t speed);

  // The picture to draw: the newest frame (kept while frozen); null before the first.
  FramePtr Shown() const;
  // Luminance and focus of the shown frame, measured once per frame (user-interface thread).
  PictureMeasures MeasuresOf(const FramePtr& frame);

  bool GrabStill(bool raw, std::int32_t purpose);
  bool Grab(void* buffer, RavekGrabInfo* info, std::uint32_t bufferSize, std::int32_t format, bool still);
  bool CanGrab(std::int32_t format) const;
  bool CanGrabStill() const;

  // Image controls and corrections, applied to each frame before it is shown.
  enum class FieldKind { Dark, Flat };
  ImageControls GetImageControls() const;
  void PutImageControls(const ImageControls& controls);
  bool CorrectionOn(FieldKind kind) const;
  bool HasCorrection(FieldKind kind) const;
  // Switching on without a field is E_UNEXPECTED.
  HRESULT EnableCorrection(FieldKind kind, bool on);
  // Averages the next `frames` frames (1..1000) into the field; the progress message
  // carries (done, total) for each frame and (0, total) when the field is ready.
  HRESULT CaptureCorrection(FieldKind kind, std::int32_t frames);
  HRESULT ImportCorrection(FieldKind kind, const std::string& path);
  HRESULT ExportCorrection(FieldKind kind, const std::string& path) const;
  // Grey statistics of the shown picture in `rect`; E_UNEXPECTED without a picture.
  HRESULT GreyStatsOfShown(const RavekRoiRect& rect, GreyStats* out) const;

  // Hooks on the engine thread; setting null removes, and waits for a call in flight.
  void SetFramePre(RavekFramePreHook hook, void* context);
  void SetHistogram(RavekHistogramHook hook, void* context);
  // The frame-in hook (see ravek_frame_inout); removal drops the picture handed back.
  void SetFrameInOut(RavekFrameInHook hook, void* context);
  // A picture handed back through the sink; ignored while no frame-in hook is set.
  void TakeFrameOut(std::int32_t width, std::int32_t height, const std::uint8_t* rows);
  // Samples at points of the shown picture (see ravek_get_pixel).
  std::int32_t Samples(const RavekPoint* points, std::int32_t count, std::uint16_t* samples, std::uint16_t* maximum) const;

  // Recording of the shown pictures (see ravek_capture_astro). E_UNEXPECTED without a
  // picture or while one records; the file's open failure otherwise.
  HRESULT StartRecording(record::RecordSetup setup);
  // Ends the recording without the capture-state message (the program asked for it).
  HRESULT StopRecording();
  bool Recording() const;
  // The recording running now or the last one; null when the session never recorded.
  std::shared_ptr<record::Recorder> LastRecording() const;

  // Broadcasting of the shown pictures (see ravek_serve_broadcast). E_UNEXPECTED without a
  // picture, while recording or broadcasting; the socket's failure otherwise.
  HRESULT StartBroadcast(broadcast::ServerSetup setup);
  // Ends the broadcast without the capture-state message; S_FALSE when none runs.
  HRESULT StopBroadcast();
  bool Broadcasting() const;
  // The broadcast running now or the last one; null when the session never broadcast.
  std::shared_ptr<broadcast::BroadcastServer> LastBroadcast() const;

  struct Counters {
    std::uint64_t shown = 0;          // frames delivered to the view
    std::uint64_t droppedFrozen = 0;  // frames that arrived while frozen
    double rate = 0;                  // frames a second over the last frames
  };
  Counters counters() const;

  std::array<void*, 5>& surfaces() { return surfaces_; }

  // Overlays drawn over the pictures (and into grabs when the marker store asks so).
  OverlayState Overlay() const;
  // The picture a recording takes, with the overlays burnt in when stills get them too.
  FramePtr MarkedForRecording(FramePtr frame) const;
  // Changes the overlays under the session's lock; `edit` answers the call's result.
  HRESULT EditOverlay(const std::function<HRESULT(OverlayState&)>& edit);
  // Screen pixels a picture pixel took at the last draw (1 before any).
  void NoteDrawZoom(double zoom);
  double DrawZoom() const;

  // FrameSink, on engine threads.
  void OnFrame(FramePtr frame) override;
  void OnStill(FramePtr frame) override;
  void OnEvent(std::int32_t code, std::intptr_t value) override;
  void OnEnded(HRESULT why, bool deviceGone) override;
  void OnDeviceNotice(std::uint32_t bits) override;

 private:
  // The gate: Enter refuses once Stop began; Leave wakes Stop when the last call left.
  bool Enter();
  void Leave();
  void Post(void* target, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) const;
  void StopSource();
  // The status message that the session streams, once per start and before any other
  // message of the stream, whichever thread comes first.
  void AnnounceStreaming();

  std::unique_ptr<Source> source_;
  SessionSetup setup_;
  std::atomic<std::int32_t> interpolation_;
  std::shared_ptr<const EngineStart> start_;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  bool accepting_ = false;
  int inFlight_ = 0;
  // Threads between taking a frame and announcing it; a freeze waits for them (idle_).
  std::vector<std::thread::id> delivering_;
  bool started_ = false;  // the source is started (until StopSource)
  bool ended_ = false;    // the stream ended by itself
  std::int32_t state_ = RAVEK_STATE_IDLE;
  bool frozen_ = false;
  bool pacedByHook_ = false;
  bool streamingAnnounced_ = false;
  std::int32_t binX_ = 1, binY_ = 1;
  std::int32_t captureFormat_ = RAVEK_CAPTURE_RGB24;
  std::int32_t triggerMode_ = 0, triggerState_ = 0;
  Size shownSize_;
  Size lastSize_;
  FramePtr newest_;
  FramePtr still_;
  std::deque<std::int32_t> stillsFromFrames_;  // purposes waiting for the next live frame
  std::deque<std::int32_t> stillsFromSource_;  // purposes waiting for the source's still
  Counters counters_;
  std::deque<std::chrono::steady_clock::time_point> recent_;

  // Engine-thread frame work: corrections and image controls.
  FramePtr Corrected(FramePtr frame);
  void Histogram(const Plane& picture);
  struct Correction {
    Field field;
    bool on = false;
    FieldAverager averager;
  };
  Correction& CorrectionOf(FieldKind kind) { return kind == FieldKind::Dark ? dark_ : flat_; }
  const Correction& CorrectionOf(FieldKind kind) const { return kind == FieldKind::Dark ? dark_ : flat_; }
  mutable std::mutex correctionMutex_;  // guards the two below and imageControls_
  Correction dark_, flat_;
  ImageControls imageControls_;

  std::mutex framePreMutex_;  // held while the hook runs, so removal waits for it
  RavekFramePreHook framePre_ = nullptr;
  void* framePreContext_ = nullptr;
  std::atomic<bool> hasFramePre_{false};
  std::mutex frameInMutex_;  // held while the frame-in hook runs, so removal waits for it
  RavekFrameInHook frameIn_ = nullptr;
  void* frameInContext_ = nullptr;
  std::atomic<bool> hasFrameIn_{false};
  std::mutex frameOutMutex_;  // guards the picture handed back
  std::shared_ptr<const Plane> frameOut_;
  std::mutex histogramMutex_;
  RavekHistogramHook histogram_ = nullptr;
  void* histogramContext_ = nullptr;
  std::atomic<bool> hasHistogram_{false};

  FramePtr measuredFrame_;
  PictureMeasures measures_;
  std::array<void*, 5> surfaces_{};

  mutable std::mutex recordMutex_;
  std::shared_ptr<record::Recorder> recorder_;
  void EndRecording(bool report);

  mutable std::mutex broadcastMutex_;
  std::shared_ptr<broadcast::BroadcastServer> broadcast_;

  mutable std::mutex overlayMutex_;
  OverlayState overlay_;
  double drawZoom_ = 1;
};

}  // namespace ravek
