/*
 * Turns a capture into a named save job and hands it to the worker queue. Picture and blob are
 * moved along the way, not copied.
 */
#include "saving/capture_save.h"

#include <span>

#include "image/image_info.h"

namespace lumavist::saving {

std::optional<SaveJobData> MakeCaptureSaveJob(settings::AutoSaveNamer& namer, CaptureToSave capture) {
  if (!capture.picture) return std::nullopt;
  settings::AutoSaveRequest request;
  // Taken here because the blob is moved into the job further down.
  request.layerBlobSize = static_cast<std::uint32_t>(capture.blob.size());
  request.raw = capture.format == CaptureFormat::Raw;
  request.deep = capture.format == CaptureFormat::Rgb48;
  request.number = capture.sequence;
  request.queued = true;
  SaveJobData job;
  const auto path = namer.MakeAutoSavePath(
      request, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&job.options), sizeof job.options));
  if (!path) return std::nullopt;
  job.path = std::filesystem::path(path->path.utf8_string());
  job.picture = std::move(capture.picture);
  job.metadata = capture.metadata;
  job.format = capture.format;
  job.blob = std::move(capture.blob);
  return job;
}

bool CaptureSaver::Queue(CaptureToSave capture) {
  std::optional<SaveJobData> job;
  {
    // The lock covers naming only and is released before queueing, so two producers' jobs may
    // enter the queue in another order than they were named.
    std::lock_guard lock(namingMutex_);
    job = MakeCaptureSaveJob(namer_, std::move(capture));
  }
  if (!job) return false;
  return QueueSaveJob(queue_, std::make_unique<CaptureSaveJob>(std::move(*job), context_), processors_);
}

}  // namespace lumavist::saving
