/*
 * Passes captured pictures on to saving: one outlet names and writes them on the calling thread,
 * the other queues them for workers. An AVI run goes through OpenAvi, then QueueAviFrame, then
 * EndAvi's null marker.
 */
#include "autocapture/capture_outlet.h"

namespace lumavist::autocapture {

bool SynchronousCaptureOutlet::SaveCapture(saving::CaptureToSave capture) {
  // Held through naming and writing, so concurrent callers save one after the other.
  std::lock_guard lock(mutex_);
  std::optional<saving::SaveJobData> job = saving::MakeCaptureSaveJob(namer_, std::move(capture));
  return job && context_ && saving::ExecuteSaveJob(*job, *context_);
}

bool QueuedCaptureOutlet::CanQueue(bool avi) {
  return avi ? capture::CanQueueCapture(aviQueue_, freeMemory_) : capture::CanQueueCapture(saveQueue_, freeMemory_);
}

bool QueuedCaptureOutlet::SaveCapture(saving::CaptureToSave capture) {
  return saver_ && saver_->Queue(std::move(capture));
}

bool QueuedCaptureOutlet::OpenAvi(const AviOpenRequest& request) {
  void* avi = openAvi_ ? openAvi_(request) : nullptr;
  if (!avi) return false;
  aviWriter_.SetHandle(avi);
  return true;
}

bool QueuedCaptureOutlet::QueueAviFrame(image::PackedDib frame) {
  if (!frame || frame.Header().biBitCount != 24) return false;
  // Taken before Release gives the buffer away, since argument evaluation order would not
  // guarantee it.
  const std::size_t offset = static_cast<std::size_t>(frame.Pixels() - frame.data());
  return aviWriter_.Queue(std::make_unique<capture::AviPicture>(frame.Release(), offset));
}

void QueuedCaptureOutlet::EndAvi() { aviWriter_.Queue(nullptr); }

}  // namespace lumavist::autocapture
