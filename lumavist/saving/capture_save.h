// A capture handed over for writing in the background: it is named at once (automatic
// folder, name and extension, with the format id and that format's stored options) and
// queued for the save workers, which write it as a save job.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/capture.h"
#include "saving/save_job.h"
#include "settings/auto_naming.h"

namespace lumavist::saving {

struct CaptureToSave {
  image::PackedDib picture{};
  capture::CaptureMetadata metadata{};
  CaptureFormat format = CaptureFormat::Rgb24;
  std::uint32_t sequence = 0;      // name format 6: 0 takes the running counter
  std::vector<std::uint8_t> blob{};  // calibration kept with the picture (may be empty)
};

// Names the capture and makes it a job; nothing when no name can be made.
std::optional<SaveJobData> MakeCaptureSaveJob(settings::AutoSaveNamer& namer, CaptureToSave capture);

// The producers' way to the save workers. Producers may call from any thread: naming is
// serialised so two captures never get the same running number.
class CaptureSaver {
 public:
  CaptureSaver(settings::NamingEnvironment naming, std::shared_ptr<const SaveJobContext> context,
               capture::SaveQueue& queue, unsigned processors)
      : namer_(std::move(naming)), context_(std::move(context)), queue_(queue), processors_(processors) {}

  // False when the capture could not be named or the queue is stopped (it is dropped).
  bool Queue(CaptureToSave capture);

 private:
  std::mutex namingMutex_;
  settings::AutoSaveNamer namer_;
  std::shared_ptr<const SaveJobContext> context_;
  capture::SaveQueue& queue_;
  unsigned processors_;
};

}  // namespace lumavist::saving
