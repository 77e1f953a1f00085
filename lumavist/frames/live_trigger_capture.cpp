#include "frames/live_trigger_capture.h"

#include <algorithm>

#include "context/app_context.h"
#include "frames/live_capture_commands.h"
#include "frames/live_session.h"
#include "frames/live_window.h"
#include "saving/capture_save.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::frames {

TriggerCapture::TriggerCapture(LiveWindow& window, LiveSession& session, LiveCaptureCommands& captures,
                               AppContext& context, const LiveFrameHost& host)
    : window_(window), session_(session), captures_(captures), context_(context), host_(host) {}

void TriggerCapture::Clear() {
  {
    std::lock_guard lock(mutex_);
    plan_ = {};
  }
  rawRefused_ = false;
}

bool TriggerCapture::OnFrameReady() {
  bool triggered = false;
  {
    std::lock_guard lock(mutex_);
    triggered = plan_.armed;
  }
  if (triggered) SaveTriggeredFrame();
  return triggered;
}

void TriggerCapture::SaveTriggeredFrame() {
  // On the engine's thread, right after the frame arrived: the grab takes this very frame.
  RavekCapture* capture = nullptr;
  GrabCropInput grab;
  std::int32_t dpi = 0;
  std::vector<std::uint8_t> blob;
  {
    std::lock_guard lock(mutex_);
    Plan& p = plan_;
    if (!p.armed || !p.saves || (p.limit != 0 && p.taken >= p.limit)) return;
    ++p.taken;
    capture = p.capture;
    grab = p.grab;
    dpi = p.dpi;
    blob = p.blob;
  }
  autocapture::CaptureOutlet* outlet = host_.captureOutlet.get();
  if (!outlet || !outlet->CanQueue(false)) {
    ++dropped_;
    return;
  }
  RavekGrabInfo info{};
  saving::CaptureToSave c;
  c.picture = GrabFromEngine(capture, grab, dpi, &info);
  if (!c.picture) {
    ++dropped_;
    return;
  }
  c.format = grab.format == kCaptureRaw ? saving::CaptureFormat::Raw
                                        : grab.format == kCaptureRgb48 ? saving::CaptureFormat::Rgb48
                                                                       : saving::CaptureFormat::Rgb24;
  {
    std::lock_guard lock(mutex_);
    c.sequence = plan_.numbered ? plan_.nextNumber++ : 0;
  }
  c.blob = std::move(blob);
  if (outlet->SaveCapture(std::move(c)))
    ++saved_;
  else
    ++dropped_;
}

void TriggerCapture::Refresh(bool withBlob) {
  const capture::TriggerState& trigger = context_.capture.trigger;
  const std::int32_t format = captures_.CaptureFormat();
  const bool cameraLibrary = session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY;
  const bool armed = session_.Capture() && cameraLibrary && capture::CountsLiveFrame(trigger);
  bool saves = armed && capture::SavesTriggeredFrames(trigger, cameraLibrary, context_.settings.seqMode,
                                                      format == kCaptureRaw);
  // A RAW file needs the sensor's mosaic of each triggered frame, and a session whose live
  // frames carry none (the camera library's keeps it with stills only) would drop every
  // one of them unseen: the combination is refused, and the user told once why.
  const bool rawRefused = saves && format == kCaptureRaw && captures_.MosaicOnlyWithStills();
  if (rawRefused) saves = false;
  if (rawRefused && !rawRefused_)
    window_.Window().CallAfter([this] { ui::ShowMessageBox(&window_.Window(), ui::UiText("ids_triggerrawlive"), wxOK | wxICON_EXCLAMATION); });
  rawRefused_ = rawRefused;
  std::optional<GrabCropInput> grab;
  bool starts = false;
  {
    std::lock_guard lock(mutex_);
    starts = saves && !plan_.saves;
  }
  // The calibration changes seldom: it is taken when capturing starts and on the status tick.
  std::optional<std::vector<std::uint8_t>> blob;
  if (saves) {
    grab = captures_.GrabInputs(false, format, true);
    if (withBlob || starts) blob = captures_.CalibrationBlobOfCapture();
  }
  std::lock_guard lock(mutex_);
  Plan& p = plan_;
  p.capture = session_.Capture();
  p.armed = armed;
  p.saves = saves && grab.has_value();
  if (!saves) return;
  if (grab) p.grab = *grab;
  p.dpi = captures_.CaptureDpi();
  if (blob) p.blob = std::move(*blob);
  // Trigger capturing starts: the counter from "Sequence"/"SeqStart", the count afresh.
  if (starts) {
    p.taken = 0;
    p.limit = trigger.run == capture::TriggerRun::Counted ? trigger.count - std::min(trigger.received, trigger.count) : 0;
    p.numbered = context_.settings.seqEnable;
    p.nextNumber = static_cast<std::uint32_t>(context_.settings.seqStart);
  }
}


}  // namespace lumavist::frames
