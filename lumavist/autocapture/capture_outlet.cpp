#include "autocapture/capture_outlet.h"

namespace lumavist::autocapture {

bool SynchronousCaptureOutlet::SaveCapture(saving::CaptureToSave capture) {
  std::lock_guard lock(mutex_);
  std::optional<saving::SaveJobData> job = saving::MakeCaptureSaveJob(namer_, std::move(capture));
  return job && context_ && saving::ExecuteSaveJob(*job, *context_);
}

}  // namespace lumavist::autocapture
