// Where a time-lapse run's pictures go: the memory gate, the hand-over of one grabbed
// picture to saving, and the AVI writer's file. The live window holds one outlet; the
// program gives it the one over its saving.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "autocapture/time_lapse_run.h"
#include "capture/save_workers.h"
#include "image/packed_dib.h"
#include "saving/capture_save.h"
#include "saving/save_job.h"
#include "settings/auto_naming.h"

namespace lumavist::autocapture {

class CaptureOutlet {
 public:
  virtual ~CaptureOutlet() = default;
  // Whether a picture may be queued now (the AVI queue or the save queue).
  virtual bool CanQueue(bool avi) = 0;
  // Names the picture and has it written. False when it could not be named or handed on.
  virtual bool SaveCapture(saving::CaptureToSave capture) = 0;
  // The AVI writer: open a file, queue a frame, queue the end marker; whether a file is
  // open (a run ended, its frames still being written).
  virtual bool OpenAvi(const AviOpenRequest& request) = 0;
  virtual bool QueueAviFrame(image::PackedDib frame) = 0;
  virtual void EndAvi() = 0;
  virtual bool AviOpen() const = 0;
  // Pictures and frames still waiting to be written.
  virtual std::size_t Pending() const = 0;
};

// Saving at once, on the caller's thread, through the program's save job: each picture is
// named and written before the step returns, so nothing is ever pending and the gate
// always passes. No AVI writer: an AVI run cannot open its file.
class SynchronousCaptureOutlet final : public CaptureOutlet {
 public:
  SynchronousCaptureOutlet(settings::NamingEnvironment naming, std::shared_ptr<const saving::SaveJobContext> context)
      : namer_(std::move(naming)), context_(std::move(context)) {}

  bool CanQueue(bool) override { return true; }
  bool SaveCapture(saving::CaptureToSave capture) override;
  bool OpenAvi(const AviOpenRequest&) override { return false; }
  bool QueueAviFrame(image::PackedDib) override { return false; }
  void EndAvi() override {}
  bool AviOpen() const override { return false; }
  std::size_t Pending() const override { return 0; }

 private:
  std::mutex mutex_;
  settings::AutoSaveNamer namer_;
  std::shared_ptr<const saving::SaveJobContext> context_;
};

// The program's outlet: pictures go to the save workers through the capture saver (whose
// one naming counter every background capture shares), frames to the AVI writer; the
// memory gate looks at the queue the picture would join.
class QueuedCaptureOutlet final : public CaptureOutlet {
 public:
  using OpenAviFile = std::function<void*(const AviOpenRequest&)>;
  QueuedCaptureOutlet(std::shared_ptr<saving::CaptureSaver> saver, capture::SaveQueue& saveQueue,
                      capture::AviQueue& aviQueue, capture::AviWriter& aviWriter, OpenAviFile openAvi,
                      capture::FreeMemoryProbe freeMemory = {})
      : saver_(std::move(saver)),
        saveQueue_(saveQueue),
        aviQueue_(aviQueue),
        aviWriter_(aviWriter),
        openAvi_(std::move(openAvi)),
        freeMemory_(std::move(freeMemory)) {}

  bool CanQueue(bool avi) override;
  bool SaveCapture(saving::CaptureToSave capture) override;
  // Opens the file and hands it to the writer; false when it cannot be made.
  bool OpenAvi(const AviOpenRequest& request) override;
  bool QueueAviFrame(image::PackedDib frame) override;
  void EndAvi() override;
  bool AviOpen() const override { return aviWriter_.HasHandle(); }
  std::size_t Pending() const override { return saveQueue_.Count() + aviQueue_.Count(); }

 private:
  std::shared_ptr<saving::CaptureSaver> saver_;
  capture::SaveQueue& saveQueue_;
  capture::AviQueue& aviQueue_;
  capture::AviWriter& aviWriter_;
  OpenAviFile openAvi_;
  capture::FreeMemoryProbe freeMemory_;
};

}  // namespace lumavist::autocapture
