/*
 * Runs one source from start to stop and carries its frames to the view, stills, recordings and
 * broadcasts. Source callbacks get in only while accepting_ is set and are counted in inFlight_,
 * so stopping can wait until they have left. A live frame is binned, corrected, published as
 * newest_, offered to the recorder and the broadcast, and then announced by posted messages; grabs
 * and samples read the published pointer. Separate mutexes guard the stream state, overlay,
 * recorder, broadcast, corrections and hooks, and the source is started, stopped and moved with
 * mutex_ released because its callbacks take it.
 */
#include "core/session.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstring>

#include "overlay/marker_store.h"
#include "overlay/text_raster.h"
#include "platform/message_sink.h"

namespace ravek {
namespace {

// Dividing by the pixel count makes pictures of different sizes comparable: a total of 921600 over
// 640 × 480 pixels gives 3.0.
double ClarityOf(const PictureMeasures& measures, const Plane& picture) {
  const double pixels = static_cast<double>(picture.width) * picture.height;
  return pixels > 0 ? static_cast<double>(measures.focusTotal) / pixels : 0;
}

// Burns the overlay into an 8-bit plane as the live view shows it: watermark, marker (its
// graduation a tenth of the scale bar apart), then the text block with a bar of `bar` pixels.
void BurnOverlay(Plane& plane, const OverlayState& overlay, const ScaleSettings& scale, double zoom, double bar,
                 double clarity) {
  if (overlay.water) BlendWatermark(plane, *overlay.water, overlay.waterPlacement);
  if (overlay.geo) {
    // Dividing by the zoom turns screen lengths into picture pixels: a bar of 100 at zoom 0.5
    // gives ticks 100 / 10 / 0.5 = 20 pixels apart.
    const double tick = overlay.scale.tickLength / 10 / zoom;
    BurnSegments(plane, MarkerSegments(*overlay.geo, overlay.geoDx, overlay.geoDy, plane.width, plane.height, tick),
                 FromColorref(overlay.geo->colour));
  }
  if (overlay.text) {
    const std::time_t now = std::time(nullptr);
    // The reentrant form is needed because grabs and the source's frames can burn texts at the
    // same time.
    std::tm local{};
    localtime_r(&now, &local);
    BurnTextBlock(plane, *overlay.text, OverlayTexts(*overlay.text, scale, local, clarity), bar);
  }
}

}  // namespace

Session::Session(std::unique_ptr<Source> source, SessionSetup setup, std::shared_ptr<const EngineStart> start)
    : source_(std::move(source)), setup_(setup), interpolation_(setup.interpolation), start_(std::move(start)) {}

HRESULT Session::PutInterpolation(std::int32_t mode) {
  if (mode < -1 || mode > 4) return E_INVALIDARG;
  // Relaxed order is enough, since the mode stands alone and publishes no other data.
  interpolation_.store(mode, std::memory_order_relaxed);
  return S_OK;
}

// Callbacks and the recorder's report hold a plain pointer to this session, so they must have
// finished before the members go.
Session::~Session() { Stop(0); }

HRESULT Session::Start(std::int32_t frontEnd, std::int32_t backEnd, std::int32_t triggerMode) {
  if (frontEnd < 2 || frontEnd > 1024 || backEnd < 2 || backEnd > 1024) return E_INVALIDARG;
  {
    std::lock_guard lock(mutex_);
    // A running stream is left as it is; one that has ended by itself may be started again.
    if (started_ && !ended_) return S_FALSE;
  }
  StopSource();  // a stream that ended by itself still has its threads to join
  // If the source refuses the mode, the session stays stopped, because StopSource has already
  // cleared started_.
  if (const HRESULT hr = source_->PutTriggerMode(triggerMode); FAILED(hr)) return hr;
  StartOptions options;
  // The source gets at most 32 buffers: a request for 1024 becomes 32, a request for 2 stays 2.
  options.bufferCount = std::min<std::int32_t>(frontEnd, 32);
  {
    std::lock_guard lock(mutex_);
    options.pacedByHook = pacedByHook_;
    options.deepOutput = captureFormat_ == RAVEK_CAPTURE_RGB48;
    // All of this is set before the source starts, because a first frame may arrive before Start
    // returns and OnFrame drops frames while accepting_ is false.
    accepting_ = true;
    started_ = true;
    ended_ = false;
    frozen_ = false;
    streamingAnnounced_ = false;
    state_ = RAVEK_STATE_RUNNING;
    // With the expected size noted here, a first frame of that size posts no size change.
    lastSize_ = source_->VideoSize();
    stillsFromFrames_.clear();
    stillsFromSource_.clear();
  }
  const HRESULT hr = source_->Start(this, options);
  // Takes back the state set above, so a failed start leaves an idle session that can be started
  // again.
  if (FAILED(hr)) {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    started_ = false;
    state_ = RAVEK_STATE_IDLE;
    return hr;
  }
  AnnounceStreaming();
  return S_OK;
}

// Start, OnFrame and OnEnded all call this, and whichever comes first posts. The flag is tested
// and set under one lock, so a start announces streaming once, ahead of the messages OnFrame and
// OnEnded post themselves.
void Session::AnnounceStreaming() {
  {
    std::lock_guard lock(mutex_);
    if (streamingAnnounced_) return;
    streamingAnnounced_ = true;
  }
  Post(setup_.viewWindow, start_->msgDeviceStatus, RAVEK_STATUS_STREAMING, 0);
}

// Closes the entrance, stops the source, then waits for callbacks already inside. It must not run
// within a source callback, which would be waiting for itself to leave.
void Session::StopSource() {
  bool wasStarted;
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    wasStarted = started_;
  }
  // mutex_ is free here because callbacks still under way need it to finish.
  if (wasStarted) source_->Stop();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return inFlight_ == 0; });
  started_ = false;
}

// The source goes first so that no frame is offered to a broadcast or recorder being ended.
// newest_ is kept, so the last picture can still be read after a stop.
void Session::Stop(std::int32_t /*code*/) {
  StopSource();
  StopBroadcast();
  // A recording the session's end cut short is reported like one that reached its limit.
  EndRecording(true);
  std::lock_guard lock(mutex_);
  state_ = RAVEK_STATE_IDLE;
  frozen_ = false;
  stillsFromFrames_.clear();
  stillsFromSource_.clear();
}

std::int32_t Session::State() const {
  std::lock_guard lock(mutex_);
  // A live stream that ended by itself reads as idle even though state_ keeps its last value; a
  // finished file reports its end.
  if (ended_ && state_ != RAVEK_STATE_FILE_ENDED) return RAVEK_STATE_IDLE;
  return state_;
}

// Freezes or resumes the stream. S_FALSE means it was already in that state, and E_UNEXPECTED that
// there is no usable stream or that the change is not possible from here. A file at its end can be
// resumed but not frozen.
HRESULT Session::PutState(std::int32_t state) {
  std::unique_lock lock(mutex_);
  if (!started_ || (ended_ && state_ != RAVEK_STATE_FILE_ENDED)) return E_UNEXPECTED;
  const bool file = source_->IsFile();
  if (state == RAVEK_STATE_FROZEN) {
    if (state_ == RAVEK_STATE_FROZEN) return S_FALSE;
    if (state_ != RAVEK_STATE_RUNNING) return E_UNEXPECTED;
    state_ = RAVEK_STATE_FROZEN;
    // A file is held by pausing its source alone; for a live source frozen_ also makes OnFrame
    // drop what still arrives.
    if (!file) {
      frozen_ = true;
      // A frame taken before the freeze is shown and announced before this returns, so the
      // held picture is the one the host saw last. The frame's own thread (a frame-ready hook
      // freezing) does not wait for itself.
      const auto self = std::this_thread::get_id();
      // The wait releases mutex_, so other deliveries can finish and take their ids off the list.
      // frozen_ is already set, so no new ones join.
      idle_.wait(lock, [&] {
        return std::all_of(delivering_.begin(), delivering_.end(), [&](std::thread::id t) { return t == self; });
      });
    }
    lock.unlock();
    source_->Pause(true);
    return S_OK;
  }
  if (state == RAVEK_STATE_RUNNING) {
    if (state_ == RAVEK_STATE_RUNNING) return S_FALSE;
    // Read before state_ is overwritten, since it decides whether playback starts over.
    const bool fromEnd = state_ == RAVEK_STATE_FILE_ENDED;
    state_ = RAVEK_STATE_RUNNING;
    frozen_ = false;
    ended_ = false;
    lock.unlock();
    // The rewind comes before the pause is lifted, so playback goes on from the first frame and
    // not from the end.
    if (fromEnd || source_->AtEnd()) source_->Seek(0);
    source_->Pause(false);
    return S_OK;
  }
  return E_INVALIDARG;
}

// Brings state_ up to date with the source before returning it. Only a stopped or stepped file
// asked about as frozen is looked at again; otherwise the stored state is returned unchanged.
std::int32_t Session::UpdateState(std::int32_t state) {
  std::lock_guard lock(mutex_);
  // A step leaves a video file paused; a file that reached its end reports so.
  if (state == RAVEK_STATE_FROZEN && started_ && source_->IsFile() && state_ != RAVEK_STATE_RUNNING)
    state_ = source_->AtEnd() ? RAVEK_STATE_FILE_ENDED : RAVEK_STATE_FROZEN;
  return state_;
}

bool Session::DeliversPictures() const {
  std::lock_guard lock(mutex_);
  // A file at its end still counts here, because its last picture can be used; Previewing is false
  // in that case.
  return started_ && !(ended_ && state_ != RAVEK_STATE_FILE_ENDED) && newest_ != nullptr;
}

bool Session::Previewing() const {
  std::lock_guard lock(mutex_);
  return started_ && !ended_ && state_ != RAVEK_STATE_IDLE;
}

HRESULT Session::ControlFrameRate(bool on) {
  {
    std::lock_guard lock(mutex_);
    // Kept for the next Start as well as passed to the source now.
    pacedByHook_ = on;
  }
  source_->SetPacedByHook(on);
  return S_OK;
}

HRESULT Session::PutShownSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  shownSize_ = {width, height};
  return S_OK;
}

Size Session::ShownSize() const {
  std::lock_guard lock(mutex_);
  return shownSize_;
}

HRESULT Session::PutBinning(std::int32_t binX, std::int32_t binY) {
  if (binX < 1 || binX > 8 || binY < 1 || binY > 8) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  // OnFrame reads both factors under the same lock, so a frame is not binned with one old and one
  // new value.
  binX_ = binX;
  binY_ = binY;
  return S_OK;
}

HRESULT Session::PutTrigger(std::int32_t mode, std::int32_t state) {
  if (mode < 0 || mode > 2 || state < 0 || state > 4) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  // Stored for Trigger to read back; the mode given to Start is a separate argument.
  triggerMode_ = mode;
  triggerState_ = state;
  return S_OK;
}

std::pair<std::int32_t, std::int32_t> Session::Trigger() const {
  std::lock_guard lock(mutex_);
  return {triggerMode_, triggerState_};
}

HRESULT Session::PutCaptureFormat(std::int32_t format) {
  if (format < RAVEK_CAPTURE_RGB24 || format > RAVEK_CAPTURE_RGB48) return E_INVALIDARG;
  bool streaming;
  {
    std::lock_guard lock(mutex_);
    // The source is told only when RGB48 is entered or left: going from RGB24 to RAW changes
    // nothing for it, going from RAW to RGB48 does.
    const bool deepBefore = captureFormat_ == RAVEK_CAPTURE_RGB48;
    captureFormat_ = format;
    streaming = started_ && !ended_ && deepBefore != (format == RAVEK_CAPTURE_RGB48);
  }
  // A running stream follows: deep stills need deep frames.
  if (streaming) {
    const HRESULT hr = source_->PutDeepOutput(format == RAVEK_CAPTURE_RGB48);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Session::SelectSize(std::int32_t index, bool still) { return source_->SelectSize(index, still); }

HRESULT Session::Seek(std::int64_t position) {
  if (!source_->IsFile()) return E_NOTIMPL;
  {
    std::lock_guard lock(mutex_);
    if (!started_) return E_UNEXPECTED;
  }
  const HRESULT hr = source_->Seek(position);
  if (SUCCEEDED(hr)) {
    std::lock_guard lock(mutex_);
    // Moving away from the end makes the file usable again, but it stays paused until PutState
    // resumes it.
    if (state_ == RAVEK_STATE_FILE_ENDED) {
      state_ = RAVEK_STATE_FROZEN;
      ended_ = false;
    }
  }
  return hr;
}

HRESULT Session::Step() {
  if (!source_->IsFile()) return E_NOTIMPL;
  {
    std::lock_guard lock(mutex_);
    if (!started_) return E_UNEXPECTED;
    if (state_ == RAVEK_STATE_FILE_ENDED) return S_FALSE;  // nothing after the last frame
    // Set before the source steps, so a file that was playing is already reported as held when the
    // stepped frame arrives.
    state_ = RAVEK_STATE_FROZEN;
  }
  return source_->Step();
}

HRESULT Session::PutSpeed(std::int32_t speed) {
  if (!source_->IsFile()) return E_NOTIMPL;
  if (speed < -4 || speed > 4) return E_INVALIDARG;
  return source_->SetSpeed(speed);
}

FramePtr Session::Shown() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

// Remembers the last frame measured, so repeated grabs of one picture measure it once. Holding the
// pointer keeps that frame alive, so a new frame cannot take its address and pass for it. The
// cache has no lock, so calls must not overlap.
PictureMeasures Session::MeasuresOf(const FramePtr& frame) {
  if (frame != measuredFrame_) {
    measures_ = frame ? Measure(frame->picture) : PictureMeasures{};
    measuredFrame_ = frame;
  }
  return measures_;
}

// Queues a purpose and returns at once; OnStill or OnFrame later stores the picture and posts the
// purpose back. False means that no still will come.
bool Session::GrabStill(bool raw, std::int32_t purpose) {
  std::unique_lock lock(mutex_);
  if (!started_ || ended_ || state_ != RAVEK_STATE_RUNNING) return false;
  const std::int32_t format = raw ? RAVEK_CAPTURE_RAW : captureFormat_;
  // Live frames seldom carry the mosaic, so a raw still is asked of the source first.
  if (source_->HasStill() || raw) {
    // Queued before the request because the still may arrive before RequestStill returns, and
    // OnStill drops stills nobody waits for. The lock is released for the same reason.
    stillsFromSource_.push_back(purpose);
    lock.unlock();
    if (source_->RequestStill(raw)) return true;
    lock.lock();
    stillsFromSource_.pop_back();
  }
  // Without a still path of its own the next live frame is the still; it must carry the
  // format the still is wanted in.
  if (!newest_ || !HasFormat(*newest_, format)) return false;
  // The next frame through OnFrame takes the oldest purpose from this queue.
  stillsFromFrames_.push_back(purpose);
  return true;
}

// Copies the newest or the still picture into the caller's buffer as a DIB. Only the pointer is
// fetched under the lock; the frame itself stays alive through it while it is marked and written.
bool Session::Grab(void* buffer, RavekGrabInfo* info, std::uint32_t bufferSize, std::int32_t format, bool still) {
  FramePtr frame;
  std::int32_t liveWidth = 0;
  {
    std::lock_guard lock(mutex_);
    frame = still ? still_ : newest_;
    liveWidth = newest_ ? newest_->picture.width : 0;
  }
  if (!frame) return false;
  // Marker, watermark and texts go into the 8-bit picture only: deeper data and the
  // mosaic are measured, not looked at.
  if (format == RAVEK_CAPTURE_RGB24 && TheMarkerStore().CaptureAfter()) {
    const OverlayState overlay = Overlay();
    if (overlay.Any()) {
      // Other holders share the frame and read it without a lock, so the overlay is burnt into a
      // copy.
      auto marked = std::make_shared<Frame>(*frame);
      const double zoom = DrawZoom();
      // The bar keeps the length it stands for: a still of another resolution has its own
      // scale text and a bar of its own pixels.
      ScaleSettings scale = overlay.scale;
      double bar = scale.tickLength / zoom;
      const bool otherResolution = still && liveWidth > 0 && frame->picture.width != liveWidth &&
                                   scale.stillLengthPerPixel > 0 && scale.lengthPerPixel > 0;
      if (otherResolution) {
        // With a bar of 100 pixels, 2 units a pixel live and 1 in the still, the bar becomes 100 *
        // 2 / 1 = 200 pixels and stands for the same length.
        bar = bar * scale.lengthPerPixel / scale.stillLengthPerPixel;
        scale.text = scale.stillText;
      }
      const double clarity = overlay.text && overlay.text->clarityShown ? ClarityOf(MeasuresOf(frame), frame->picture) : 0;
      BurnOverlay(marked->picture, overlay, scale, zoom, bar, clarity);
      frame = std::move(marked);
    }
  }
  return WriteDib(*frame, format, buffer, bufferSize, info);
}

// Returns the frame itself when there is nothing to burn, else a marked copy. Planes that are
// neither Bgr24 nor Grey8 are passed on unmarked.
FramePtr Session::MarkedForRecording(FramePtr frame) const {
  // Recordings carry what stills carry: the store's switch decides for both.
  if (!TheMarkerStore().CaptureAfter()) return frame;
  const OverlayState overlay = Overlay();
  const Plane& recorded = frame->Recorded();
  if (!overlay.Any() || (recorded.kind != PixelKind::Bgr24 && recorded.kind != PixelKind::Grey8)) return frame;
  auto marked = std::make_shared<Frame>(*frame);
  Plane* plane = &marked->picture;
  // Corrected keeps the grey original here when it turned the picture into colour for a hook. The
  // recording takes that plane, so the overlay goes into it. It needs its own copy, because
  // copying the frame copies only the pointer.
  if (frame->grey) {
    auto grey = std::make_shared<Plane>(*frame->grey);
    plane = grey.get();
    marked->grey = grey;
  }
  const double zoom = DrawZoom();
  // Measures directly instead of through MeasuresOf, whose unlocked cache belongs to the grabbing
  // side while this runs on the source's thread.
  const double clarity =
      overlay.text && overlay.text->clarityShown ? ClarityOf(Measure(frame->picture), frame->picture) : 0;
  BurnOverlay(*plane, overlay, overlay.scale, zoom, overlay.scale.tickLength / zoom, clarity);
  return marked;
}

OverlayState Session::Overlay() const {
  std::lock_guard lock(overlayMutex_);
  return overlay_;
}

// The edit works on a copy, so one that fails halfway leaves the overlay as it was. It runs with
// overlayMutex_ held and must not call the session's overlay or zoom methods.
HRESULT Session::EditOverlay(const std::function<HRESULT(OverlayState&)>& edit) {
  std::lock_guard lock(overlayMutex_);
  OverlayState changed = overlay_;
  const HRESULT hr = edit(changed);
  if (SUCCEEDED(hr)) overlay_ = std::move(changed);
  return hr;
}

void Session::NoteDrawZoom(double zoom) {
  // Written as a negation so that NaN is refused too. Scale lengths are divided by this value, so
  // zero must not get in.
  if (!(zoom > 0) || !std::isfinite(zoom)) return;
  std::lock_guard lock(overlayMutex_);
  drawZoom_ = zoom;
}

double Session::DrawZoom() const {
  std::lock_guard lock(overlayMutex_);
  return drawZoom_;
}

bool Session::CanGrab(std::int32_t format) const {
  std::lock_guard lock(mutex_);
  // ended_ is not asked, so the last frame stays available after the stream has ended by itself,
  // until the session is stopped.
  return started_ && newest_ && HasFormat(*newest_, format);
}

bool Session::CanGrabStill() const {
  std::lock_guard lock(mutex_);
  // One still at a time: a request waiting in either queue blocks the next.
  return started_ && !ended_ && state_ == RAVEK_STATE_RUNNING && stillsFromFrames_.empty() &&
         stillsFromSource_.empty();
}

Session::Counters Session::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

// Needs a frame already delivered, since its size and kind lay out the file. The state and the
// recorder are checked under their own locks one after the other, so the two are not held
// together.
HRESULT Session::StartRecording(record::RecordSetup setup) {
  if (setup.path.empty()) return E_INVALIDARG;
  FramePtr shown;
  double rate = 0;
  {
    std::lock_guard lock(mutex_);
    if (!started_ || ended_ || state_ == RAVEK_STATE_IDLE || !newest_) return E_UNEXPECTED;
    shown = newest_;
    rate = counters_.rate;
  }
  {
    std::lock_guard lock(recordMutex_);
    if (recorder_ && recorder_->Running()) return E_UNEXPECTED;
  }
  // The video's rate is the camera's: its offered interval, else the measured rate.
  std::int32_t frameRate = 0;
  for (const RavekCapability& c : source_->Capabilities()) {
    if (c.width == shown->picture.width && c.height == shown->picture.height && c.minFrameInterval > 0) {
      // The interval counts 1e7 to the second: 333333 gives 30 frames a second.
      frameRate = static_cast<std::int32_t>(std::lround(1e7 / static_cast<double>(c.minFrameInterval)));
      break;
    }
  }
  // Rates measured at 0.5 or less are too low to round to a usable number, so 30 is assumed.
  if (frameRate <= 0) frameRate = rate > 0.5 ? static_cast<std::int32_t>(std::lround(rate)) : 30;
  setup.frameRate = std::clamp(frameRate, 1, 1000);
  HRESULT hr = S_OK;
  std::unique_ptr<record::RecordFile> file = record::CreateRecordFile(setup, shown->Recorded(), &hr);
  if (!file) return FAILED(hr) ? hr : E_FAIL;
  void* view = setup_.viewWindow;
  const std::uint32_t msg = start_->msgCaptureState;
  // The callback uses this session, so the recorder has to finish before the session goes; Stop
  // sees to that. The 1 in the message marks a recording, where a broadcast posts 0.
  auto recorder = std::make_shared<record::Recorder>(std::move(setup), std::move(file), [this, view, msg](HRESULT why) {
    Post(view, msg, 1, static_cast<std::intptr_t>(why));
  });
  std::shared_ptr<record::Recorder> previous;
  {
    std::lock_guard lock(recordMutex_);
    // Moved out so that the old recorder is destroyed after the lock is released, as joining it
    // may take time.
    previous = std::move(recorder_);
    recorder_ = std::move(recorder);
  }
  return S_OK;  // `previous` had finished; it is joined as it goes
}

HRESULT Session::StopRecording() {
  std::shared_ptr<record::Recorder> recorder = LastRecording();
  if (!recorder || !recorder->Running()) return S_FALSE;
  // Stops without the report, unlike the end of a session, which passes true.
  recorder->Stop(false);
  return S_OK;
}

void Session::EndRecording(bool report) {
  if (std::shared_ptr<record::Recorder> recorder = LastRecording()) recorder->Stop(report);
}

bool Session::Recording() const {
  std::shared_ptr<record::Recorder> recorder = LastRecording();
  return recorder && recorder->Running();
}

// Hands out shared ownership, so the caller's recorder stays alive even when StartRecording
// replaces it a moment later.
std::shared_ptr<record::Recorder> Session::LastRecording() const {
  std::lock_guard lock(recordMutex_);
  return recorder_;
}

HRESULT Session::StartBroadcast(broadcast::ServerSetup setup) {
  double rate = 0;
  {
    std::lock_guard lock(mutex_);
    if (!started_ || ended_ || state_ == RAVEK_STATE_IDLE || !newest_) return E_UNEXPECTED;
    rate = counters_.rate;
  }
  // Either activity already running refuses the broadcast. Both checks take their own locks, so
  // mutex_ is released first.
  if (Recording() || Broadcasting()) return E_UNEXPECTED;
  setup.frameRate = rate > 0.5 ? static_cast<std::int32_t>(std::lround(rate)) : 30;
  void* view = setup_.viewWindow;
  const std::uint32_t msg = start_->msgCaptureState;
  // The server ends before the session: Stop ends it first.
  setup.ended = [this, view, msg](HRESULT why) { Post(view, msg, 0, static_cast<std::intptr_t>(why)); };
  HRESULT hr = S_OK;
  std::shared_ptr<broadcast::BroadcastServer> server = broadcast::BroadcastServer::Open(std::move(setup), &hr);
  if (!server) return FAILED(hr) ? hr : E_FAIL;
  std::shared_ptr<broadcast::BroadcastServer> previous;
  {
    std::lock_guard lock(broadcastMutex_);
    previous = std::move(broadcast_);
    broadcast_ = std::move(server);
  }
  return S_OK;  // `previous` had ended; it is stopped as it goes
}

HRESULT Session::StopBroadcast() {
  std::shared_ptr<broadcast::BroadcastServer> server = LastBroadcast();
  if (!server) return S_FALSE;
  // Read before the stop, so the result tells whether this call ended a running broadcast. A
  // server that has already ended is still stopped, but gives S_FALSE.
  const bool running = server->Running();
  server->Stop();
  return running ? S_OK : S_FALSE;
}

bool Session::Broadcasting() const {
  std::shared_ptr<broadcast::BroadcastServer> server = LastBroadcast();
  return server && server->Running();
}

std::shared_ptr<broadcast::BroadcastServer> Session::LastBroadcast() const {
  std::lock_guard lock(broadcastMutex_);
  return broadcast_;
}

// Testing and counting under one lock leaves no gap in which StopSource could see zero while a
// callback is slipping in. A true result must be paired with Leave.
bool Session::Enter() {
  std::lock_guard lock(mutex_);
  if (!accepting_) return false;
  ++inFlight_;
  return true;
}

void Session::Leave() {
  std::lock_guard lock(mutex_);
  if (--inFlight_ == 0) idle_.notify_all();
}

void Session::Post(void* target, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) const {
  // A window that is gone is unknown to the message sink, which drops the post.
  if (target && msg) platform::PostToTarget(target, msg, wParam, lParam);
}

// Takes a live frame from the source's thread through to the messages. Heavy work runs without
// mutex_; the lock is taken briefly to enter, to publish and to leave.
void Session::OnFrame(FramePtr frame) {
  if (!frame) return;
  std::int32_t binX, binY;
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) return;
    if (frozen_) {
      ++counters_.droppedFrozen;
      return;
    }
    // Does the work of Enter in place, so that the freeze check, the count, the thread id and the
    // binning factors belong to one moment.
    ++inFlight_;
    delivering_.push_back(std::this_thread::get_id());
    binX = binX_;
    binY = binY_;
  }
  if (binX > 1 || binY > 1) {
    // The binned frame carries the picture only. Raw and deep planes do not match its size, so
    // grabs in those formats are refused while binning is on.
    auto binned = std::make_shared<Frame>();
    binned->picture = BinPlane(frame->picture, binX, binY);
    binned->seq = frame->seq;
    binned->timestampUs = frame->timestampUs;
    binned->position = frame->position;
    binned->exposureUs = frame->exposureUs;
    binned->gain = frame->gain;
    frame = std::move(binned);
  }
  frame = Corrected(std::move(frame));
  AnnounceStreaming();
  const Size size{frame->picture.width, frame->picture.height};
  bool sizeChanged = false;
  std::int32_t stillPurpose = -1;
  {
    std::lock_guard lock(mutex_);
    sizeChanged = !(size == lastSize_);
    lastSize_ = size;
    newest_ = frame;
    ++counters_.shown;
    const auto now = std::chrono::steady_clock::now();
    // The rate comes from up to 16 arrival times: 16 of them span 15 intervals, and 15 over 0.5
    // seconds gives 30. With a single time the rate is left as it was.
    recent_.push_back(now);
    if (recent_.size() > 16) recent_.pop_front();
    if (recent_.size() > 1) {
      const double seconds = std::chrono::duration<double>(recent_.back() - recent_.front()).count();
      counters_.rate = seconds > 0 ? static_cast<double>(recent_.size() - 1) / seconds : 0;
    }
    if (!stillsFromFrames_.empty()) {
      stillPurpose = stillsFromFrames_.front();
      stillsFromFrames_.pop_front();
      // The still is this very frame, already binned and corrected, so it matches what the view
      // shows.
      still_ = frame;
    }
  }
  // Recordings and broadcasts carry the same picture: marked once for both.
  std::shared_ptr<record::Recorder> recorder = LastRecording();
  // Finished ones are dropped here, which spares the marked copy when nobody would take it.
  if (recorder && !recorder->Running()) recorder.reset();
  std::shared_ptr<broadcast::BroadcastServer> cast = LastBroadcast();
  if (cast && !cast->Running()) cast.reset();
  if (recorder || cast) {
    const FramePtr marked = MarkedForRecording(frame);
    if (recorder) recorder->Offer(marked);
    if (cast) cast->Offer(marked);
  }
  // Posted after newest_ is set, so a window that grabs on these messages finds this frame or a
  // later one.
  if (sizeChanged) Post(setup_.viewWindow, start_->msgSizeChanged, static_cast<std::uintptr_t>(size.width), size.height);
  CallFrameReady();
  Post(setup_.viewWindow, start_->msgFrameShown, 1, 1);
  if (stillPurpose >= 0) Post(setup_.viewWindow, start_->msgStillReady, 0, stillPurpose);
  {
    std::lock_guard lock(mutex_);
    // One entry is removed for this delivery, matching the one pushed on entry.
    delivering_.erase(std::find(delivering_.begin(), delivering_.end(), std::this_thread::get_id()));
  }
  // Leave wakes waiters only when the count reaches zero, but PutState waits for the list of
  // threads, which can be satisfied sooner.
  idle_.notify_all();
  Leave();
}

void Session::OnStill(FramePtr frame) {
  if (!frame || !Enter()) return;
  std::int32_t purpose = -1;
  {
    std::lock_guard lock(mutex_);
    // A still nobody asked for, or whose request was cleared when the stream ended, is dropped
    // without a message.
    if (!stillsFromSource_.empty()) {
      purpose = stillsFromSource_.front();
      stillsFromSource_.pop_front();
      still_ = std::move(frame);
    }
  }
  if (purpose >= 0) Post(setup_.viewWindow, start_->msgStillReady, 0, purpose);
  Leave();
}

void Session::OnEvent(std::int32_t code, std::intptr_t value) {
  if (!Enter()) return;
  // Going through the signed pointer-sized type keeps the sign of negative codes on 64-bit builds.
  Post(setup_.viewWindow, start_->msgCameraEvent, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(code)), value);
  Leave();
}

void Session::OnDeviceNotice(std::uint32_t bits) {
  // Device notices may set device bits only, so they cannot pass for the session's own streaming
  // or ended status.
  bits &= RAVEK_STATUS_DEVICE_MASK;
  if (!bits || !Enter()) return;
  Post(setup_.viewWindow, start_->msgDeviceStatus, bits, 0);
  Leave();
}

void Session::OnEnded(HRESULT why, bool deviceGone) {
  if (!Enter()) return;
  // A stream that ends before its first frame is still announced as streaming before it is
  // announced as ended.
  AnnounceStreaming();
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    // A file that ran out stays open for seeking and resuming. A live stream, or a lost device,
    // keeps its state and is reported as idle through ended_.
    if (source_->IsFile() && !deviceGone) state_ = RAVEK_STATE_FILE_ENDED;
    // Stills that cannot come any more are not waited for.
    stillsFromFrames_.clear();
    stillsFromSource_.clear();
  }
  Post(setup_.viewWindow, start_->msgCameraEvent, static_cast<std::uintptr_t>(std::intptr_t{RAVEK_EVENT_STREAM_ENDED}),
       why);
  Post(setup_.viewWindow, start_->msgDeviceStatus,
       RAVEK_STATUS_ENDED | (deviceGone ? RAVEK_STATUS_DEVICE_GONE : 0u), why);
  Leave();
}

}  // namespace ravek

namespace ravek {

// Applies dark field, flat field, image controls and hooks to one frame and returns the result, or
// the same frame when nothing changes it. Progress messages and hooks wait until correctionMutex_
// is released.
FramePtr Session::Corrected(FramePtr frame) {
  struct Progress {
    std::uint32_t msg;
    std::int32_t done, total;
  };
  std::vector<Progress> progress;
  std::shared_ptr<Frame> out;
  {
    std::lock_guard lock(correctionMutex_);
    const bool collecting = dark_.averager.Collecting() || flat_.averager.Collecting();
    // A field of another size or kind is passed over without an error, so it works again once
    // pictures of its layout return.
    const bool darkOn = dark_.on && dark_.field.Fits(frame->picture);
    const bool flatOn = flat_.on && flat_.field.Fits(frame->picture);
    const bool hooked = hasFramePre_.load() || hasFrameIn_.load();
    // The short way returns the source's frame untouched, with its raw and deep planes, and avoids
    // copying the picture.
    if (!collecting && !darkOn && !flatOn && !imageControls_.Any() && !hooked) {
      Histogram(frame->picture);
      return frame;
    }
    Plane picture = frame->picture;
    // Dark fields are taken from the pictures as they come, flat fields after the dark
    // field is subtracted; both before flips, in the sensor's own orientation.
    auto collect = [&](Correction& c, std::uint32_t msg) {
      if (!c.averager.Collecting() || !c.averager.Add(picture)) return;
      // With 10 frames wanted, the tenth posts (10, 10) and then (0, 10), where the 0 says that
      // the field is ready.
      progress.push_back({msg, c.averager.done(), c.averager.total()});
      if (c.averager.Collecting()) return;
      c.field = {c.averager.kind(), c.averager.width(), c.averager.height(), c.averager.Average()};
      c.averager.Begin(0);
      progress.push_back({msg, 0, progress.back().total});
    };
    collect(dark_, start_->msgDarkFieldProgress);
    if (darkOn) SubtractDark(picture, dark_.field);
    collect(flat_, start_->msgFlatFieldProgress);
    if (flatOn) DivideFlat(picture, flat_.field);
    // The picture was copied only to be collected, so the original frame goes on with its deeper
    // planes.
    if (!darkOn && !flatOn && !imageControls_.Any() && !hooked) {
      out = nullptr;
    } else {
      ApplyImageControls(picture, imageControls_);
      out = std::make_shared<Frame>();
      out->picture = std::move(picture);
      // The deeper planes are not corrected: a grab of them would not match the picture.
      out->seq = frame->seq;
      out->timestampUs = frame->timestampUs;
      out->position = frame->position;
      out->exposureUs = frame->exposureUs;
      out->gain = frame->gain;
      out->still = frame->still;
    }
  }
  for (const auto& p : progress)
    Post(setup_.frameWindow, p.msg, static_cast<std::uintptr_t>(p.done), p.total);
  if (out) {
    // Held while the hook runs, so SetFramePre waits for a call under way and the old hook and
    // context are out of use when it returns. The hook itself must not call SetFramePre.
    std::lock_guard lock(framePreMutex_);
    // The hook is told 8 bits a sample and gets 24-bit rows only. A grey picture is shown
    // as colour while a hook runs (a tint of a monochrome camera must be seen), but a
    // recording keeps taking it grey, so its file never changes kind mid-stream.
    if ((framePre_ || hasFrameIn_.load()) && out->picture.kind == PixelKind::Grey8) {
      auto grey = std::make_shared<Plane>(std::move(out->picture));
      out->picture = Plane(PixelKind::Bgr24, grey->width, grey->height);
      const std::size_t n = grey->pixels.size();
      // Writes the three equal channels of one pixel at a time; a grey 7 becomes 7, 7, 7.
      for (std::size_t i = 0; i < n; ++i) std::memset(out->picture.pixels.data() + 3 * i, grey->pixels[i], 3);
      out->grey = std::move(grey);
    }
    if (framePre_ && out->picture.kind == PixelKind::Bgr24)
      framePre_(framePreContext_, out->picture.pixels.data(), out->picture.width, out->picture.height, 8);
  }
  if (out && out->picture.kind == PixelKind::Bgr24 && hasFrameIn_.load()) {
    {
      // A separate lock from the one for the returned picture, so the hook may call TakeFrameOut
      // while it runs.
      std::lock_guard lock(frameInMutex_);
      if (frameIn_) frameIn_(frameInContext_, out->picture.pixels.data(), out->picture.width, out->picture.height);
    }
    std::shared_ptr<const Plane> back;
    {
      std::lock_guard lock(frameOutMutex_);
      // The picture is copied out but not cleared, so the last one handed back is used for later
      // frames too until a new one or a new hook replaces it.
      back = frameOut_;
    }
    // The picture handed back is shown in place of this one; a grey original stays for a recording.
    if (back && back->width == out->picture.width && back->height == out->picture.height)
      out->picture.pixels = back->pixels;
  }
  FramePtr result = out ? FramePtr(std::move(out)) : frame;
  // Counted after the hooks, so the histogram describes the picture that is shown.
  Histogram(result->picture);
  return result;
}

void Session::Histogram(const Plane& picture) {
  // A cheap test for the usual case without a hook. The pointer is tested again under the lock,
  // because the hook may have been removed in between.
  if (!hasHistogram_.load()) return;
  std::lock_guard lock(histogramMutex_);
  if (!histogram_) return;
  // One block of 4 × 256 counts, in the order luminance, red, green, blue.
  std::array<float, 256 * 4> h{};
  float* lum = h.data();
  float* red = lum + 256;
  float* green = red + 256;
  float* blue = green + 256;
  const std::size_t n = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (picture.kind == PixelKind::Bgr24) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* px = picture.pixels.data() + i * 3;
      ++blue[px[0]];
      ++green[px[1]];
      ++red[px[2]];
      ++lum[Luma(px[0], px[1], px[2])];
    }
  } else if (picture.kind == PixelKind::Grey8) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t v = picture.pixels[i];
      ++lum[v];
      ++red[v];
      ++green[v];
      ++blue[v];
    }
  }
  histogram_(lum, red, green, blue, histogramContext_);
}

void Session::SetFramePre(RavekFramePreHook hook, void* context) {
  std::lock_guard lock(framePreMutex_);
  framePre_ = hook;
  framePreContext_ = hook ? context : nullptr;
  hasFramePre_ = hook != nullptr;
}

// Replaces the frame-in hook and forgets the picture handed back for the previous one. The two
// locks are taken one after the other, not together.
void Session::SetFrameInOut(RavekFrameInHook hook, void* context) {
  {
    std::lock_guard lock(frameInMutex_);
    frameIn_ = hook;
    frameInContext_ = hook ? context : nullptr;
  }
  std::lock_guard lock(frameOutMutex_);
  // Changed under the lock TakeFrameOut uses for its second test, so a picture meant for a removed
  // hook cannot be stored after this.
  hasFrameIn_ = hook != nullptr;
  frameOut_.reset();
}

void Session::TakeFrameOut(std::int32_t width, std::int32_t height, const std::uint8_t* rows) {
  // The limits keep the size at no more than 16384 * 16384 * 3 = 805306368 bytes. The rows must be
  // packed without padding, since they are copied in one piece.
  if (!rows || width < 1 || height < 1 || width > 16384 || height > 16384 || !hasFrameIn_.load()) return;
  auto plane = std::make_shared<Plane>(PixelKind::Bgr24, width, height);
  // Copied before the lock is taken, so frames wait only for a pointer to change hands, and the
  // caller may reuse its rows afterwards.
  std::memcpy(plane->pixels.data(), rows, plane->pixels.size());
  std::lock_guard lock(frameOutMutex_);
  if (hasFrameIn_.load()) frameOut_ = std::move(plane);
}

void Session::SetHistogram(RavekHistogramHook hook, void* context) {
  std::lock_guard lock(histogramMutex_);
  histogram_ = hook;
  histogramContext_ = hook ? context : nullptr;
  hasHistogram_ = hook != nullptr;
}

// Writes red, green, blue for each point inside the picture and returns how many points were
// taken, or a failure code, which is negative.
std::int32_t Session::Samples(const RavekPoint* points, std::int32_t count, std::uint16_t* samples,
                              std::uint16_t* maximum) const {
  if (count < 0 || (count > 0 && (!points || !samples))) return E_INVALIDARG;
  const FramePtr frame = Shown();
  if (!frame) return E_UNEXPECTED;
  // Deep samples when the frame has them for the picture shown.
  const Plane* deep = frame->deep && frame->deep->width == frame->picture.width &&
                              frame->deep->height == frame->picture.height ? frame->deep.get() : nullptr;
  const Plane& p = deep ? *deep : frame->picture;
  std::int32_t taken = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const RavekPoint pt = points[i];
    // Points outside are skipped without leaving a gap: of three points with the second outside,
    // the third lands in samples[3..5] and 2 is returned.
    if (pt.x < 0 || pt.y < 0 || pt.x >= p.width || pt.y >= p.height) continue;
    const std::uint8_t* row = p.Row(pt.y);
    std::uint16_t* out = samples + static_cast<std::size_t>(taken) * 3;
    // Joins two bytes, low one first, so the row needs no 16-bit alignment.
    auto u16 = [](const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); };
    switch (p.kind) {
      case PixelKind::Bgr24:
        out[0] = row[pt.x * 3 + 2], out[1] = row[pt.x * 3 + 1], out[2] = row[pt.x * 3];
        break;
      case PixelKind::Grey8:
        out[0] = out[1] = out[2] = row[pt.x];
        break;
      case PixelKind::Bgr48:
        out[0] = u16(row + pt.x * 6 + 4), out[1] = u16(row + pt.x * 6 + 2), out[2] = u16(row + pt.x * 6);
        break;
      case PixelKind::Grey16:
        out[0] = out[1] = out[2] = u16(row + pt.x * 2);
        break;
    }
    ++taken;
  }
  // Tells the caller the full scale, as the same call may give 8-bit or 16-bit values depending on
  // the frame.
  if (maximum) *maximum = deep ? 65535 : 255;
  return taken;
}

ImageControls Session::GetImageControls() const {
  std::lock_guard lock(correctionMutex_);
  return imageControls_;
}

void Session::PutImageControls(const ImageControls& controls) {
  std::lock_guard lock(correctionMutex_);
  // Replaced as a whole under the lock Corrected holds, so a frame sees either the old set or the
  // new one.
  imageControls_ = controls;
}

bool Session::CorrectionOn(FieldKind kind) const {
  std::lock_guard lock(correctionMutex_);
  return CorrectionOf(kind).on;
}

bool Session::HasCorrection(FieldKind kind) const {
  std::lock_guard lock(correctionMutex_);
  return !CorrectionOf(kind).field.samples.empty();
}

HRESULT Session::EnableCorrection(FieldKind kind, bool on) {
  std::lock_guard lock(correctionMutex_);
  Correction& c = CorrectionOf(kind);
  // Turning a correction on needs a field; turning it off is possible without one.
  if (on && c.field.samples.empty()) return E_UNEXPECTED;
  c.on = on;
  return S_OK;
}

HRESULT Session::CaptureCorrection(FieldKind kind, std::int32_t frames) {
  if (frames < 1 || frames > 1000) return E_INVALIDARG;
  if (!Previewing()) return E_UNEXPECTED;
  std::lock_guard lock(correctionMutex_);
  // The field in use stays in force until the new average is complete and takes its place in
  // Corrected.
  CorrectionOf(kind).averager.Begin(frames);
  return S_OK;
}

HRESULT Session::ImportCorrection(FieldKind kind, const std::string& path) {
  Field field;
  const HRESULT hr = kind == FieldKind::Dark ? ReadDarkBmp(path, &field) : ReadFlatFfc(path, &field);
  if (FAILED(hr)) return hr;
  // A field must fit the pictures now delivered, when there are any.
  if (const FramePtr shown = Shown()) {
    const Plane& p = shown->picture;
    if (p.kind != field.kind || p.width != field.width || p.height != field.height) return E_INVALIDARG;
  }
  std::lock_guard lock(correctionMutex_);
  // Only the samples change: whether the correction is applied still depends on EnableCorrection.
  CorrectionOf(kind).field = std::move(field);
  return S_OK;
}

HRESULT Session::ExportCorrection(FieldKind kind, const std::string& path) const {
  Field field;
  {
    std::lock_guard lock(correctionMutex_);
    // Copied out so that writing the file does not hold up frames waiting for the lock.
    field = CorrectionOf(kind).field;
  }
  if (field.samples.empty()) return E_UNEXPECTED;
  return kind == FieldKind::Dark ? WriteDarkBmp(path, field) : WriteFlatFfc(path, field);
}

HRESULT Session::GreyStatsOfShown(const RavekRoiRect& rect, GreyStats* out) const {
  // The pointer keeps this picture alive and unchanged while it is measured, even when newer
  // frames arrive.
  const FramePtr frame = Shown();
  if (!frame) return E_UNEXPECTED;
  return GreyStatsOfPlane(frame->picture, rect, out);
}

}  // namespace ravek
