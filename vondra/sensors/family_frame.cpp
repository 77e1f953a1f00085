/*
 * Holds the helpers that sensor families share: tests on the model record, the chip id poll run
 * while a device opens or starts, and the link from a device class to its control layer.
 * BindControl sets that link and passes on the tone table, which must have been set before. The
 * speed and sensor setting queries go through the same link and fall back to neutral answers while
 * it is null.
 */
#include "sensors/family_frame.h"

#include "base/log.h"
#include "base/trace.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/cusb.h"
#include "models/camera_model.h"
#include "pipeline/pipeline_types.h"
#include "pipeline/settings_access.h"
#include "platform/clock.h"

namespace vondra {

bool UsbSpeedClass(const CameraModel* model) {
  if (model == nullptr) return true;
  return (model->flags & (model_flag::kUsb30 | model_flag::kUsb32 | model_flag::kUsb32Over30)) != 0;
}

bool HighBitMode(const CameraModel* model, std::uint8_t pixelFormat) {
  return model != nullptr && model->maxBitDepth > 8 && PixelFormatSampleDepth(pixelFormat) > 8;
}

// The time-out is tested after a read, so at least one read happens even with a zero time-out, and
// the call can overrun by the length of a read and a sleep.
HRESULT PollChipId(const ChipIdPoll& poll, const std::function<HRESULT(std::uint32_t*)>& read, std::uint32_t* last) {
  const std::uint64_t start = platform::CurrentClock().TickCount64();
  for (;;) {
    if (poll.sleepBefore) platform::SleepMs(poll.intervalMs);
    std::uint32_t id = 0;
    const bool answered = SUCCEEDED(read(&id));
    // Clears whatever a failed read left behind, so that the logs and `last` show 0.
    if (!answered) id = 0;
    if (last) *last = id;
    // Requires an answered read, otherwise an expected id of 0 would match a failed one.
    if (answered && (id == poll.expected || (poll.alternative && id == *poll.alternative))) return S_OK;
    // With the trace flag set, the first read passes whatever it returned, even if it failed.
    if (poll.honourSkip && (TraceWord() & kTraceSkipChecks)) return S_OK;
    if (platform::CurrentClock().TickCount64() - start > poll.timeoutMs) {
      if (poll.wideId)
        VONDRA_LOG_ERROR("%s: chipid timeout, chipid = 0x%08x", poll.step, id);
      else if (poll.alternative)
        VONDRA_LOG_ERROR("%s: chipid timeout, chipid = 0x%04hx, id = 0x%04hx, 0x%04x", poll.step,
                         static_cast<unsigned short>(id), static_cast<unsigned short>(poll.expected),
                         *poll.alternative);
      else if (!poll.logExpected)
        VONDRA_LOG_ERROR("%s: chipid timeout, chipid = 0x%04hx", poll.step, static_cast<unsigned short>(id));
      else
        VONDRA_LOG_ERROR("%s: chipid timeout, chipid = 0x%04hx, id = 0x%04hx", poll.step,
                         static_cast<unsigned short>(id), static_cast<unsigned short>(poll.expected));
      return kDeviceNotAnswering;
    }
    if (poll.logMismatch && !poll.wideId && poll.alternative)
      VONDRA_LOG_DEBUG("%s: chipid mismatch, chipid = 0x%04hx, id = 0x%04hx, 0x%04x", poll.step,
                       static_cast<unsigned short>(id), static_cast<unsigned short>(poll.expected),
                       *poll.alternative);
    else if (poll.logMismatch && !poll.wideId)
      VONDRA_LOG_DEBUG("%s: chipid mismatch, chipid = 0x%04hx, id = 0x%04hx", poll.step,
                       static_cast<unsigned short>(id), static_cast<unsigned short>(poll.expected));
    if (!poll.sleepBefore) platform::SleepMs(poll.intervalMs);
  }
}

void FamilyControl::BindControl(PlBase* control) {
  control_ = control;
  // A null control only unbinds; a family without a tone table leaves the layer's default as it
  // is.
  if (control_ == nullptr || defaultTone_ == nullptr) return;
  control_->defaultTone8 = defaultTone_;
  // A pipeline made before the bind takes the table now, unless the host set its own.
  if (control_->pipe8 && control_->userCurve8 == nullptr) PL_SetHostLut(*control_->pipe8, defaultTone_);
}

HRESULT FamilyControl::ReapplySpeed() const {
  // Forced, because the level itself has not changed and an unforced call may be answered as
  // nothing to do, as CCmosCam18::ModelSetSpeed does.
  return control_ ? control_->SetSpeed(control_->speed, true) : S_OK;
}

bool FamilyControl::LowNoise() const { return control_ != nullptr && SensorSettings(*control_).GetLowNoise(); }

bool FamilyControl::ConversionGain() const { return control_ != nullptr && SensorSettings(*control_).GetCG() != 0; }

}  // namespace vondra
