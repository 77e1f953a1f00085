// Writing a queued capture: the form its capture format and the edition call for, the
// failure report to the user, and the "timestamp.txt" line beside the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_metadata.h"
#include "image/packed_dib.h"
#include "quessel/quessel.h"
#include "saving/fits_file.h"
#include "saving/raw_file.h"
#include "saving/save_image_file.h"

namespace lumavist::saving {

enum class CaptureFormat : std::uint8_t { Raw, Rgb24, Rgb48 };

// A captured picture queued for the save workers. A RAW picture is a raw image block
// (header, then rows without fill bytes); RGB24 and RGB48 pictures are packed images.
struct SaveJobData {
  image::PackedDib picture;
  capture::CaptureMetadata metadata;
  CaptureFormat format = CaptureFormat::Rgb24;
  std::filesystem::path path;
  std::vector<std::uint8_t> blob;  // measurement data, for the image-file library
  QuesselOptions options{};
};

// What every save job reads; set before the workers start and not changed while they run.
struct SaveJobContext {
  bool astronomy = false;
  int fitsStretch = 1;         // Settings/FitsStretch
  bool timestampFile = false;  // Timestamp/Txt
  RawSettings raw;             // the application's current RAW layout
  FitsKeywordSource fits;
  // What the image-file library's writes read (no wait cursor on the workers).
  SaveImageEnvironment library;
  // Called on the worker thread with the path of a failed write; the receiver hands it
  // to the user-interface thread.
  std::function<void(const std::filesystem::path&)> reportFailure;
};

// The image-file library's save of a packed image with its options (`SaveImageFile`),
// through a temporary file of the same extension beside the target. True when the file
// was written.
bool SaveLibraryFile(const std::filesystem::path& path, const image::PackedDib& picture, QuesselOptions& options,
                     const SaveImageEnvironment& environment);

// A capture as FITS: a raw picture (non-zero Bayer or mono code) through the raw writer,
// else the finished-image writer. The CFITSIO status, 0 when written.
int WriteCaptureFits(const image::PackedDib& picture, const capture::CaptureMetadata& metadata,
                     const FitsKeywordSource& fits, int compression, int stretch, const std::filesystem::path& path);

// A RAW job of the microscope edition: ".dng" through the image-file library, any other
// name through the RAW writer with the current layout and the capture's exposure and gain.
bool SaveRawOrDng(const image::PackedDib& picture, const capture::CaptureMetadata& metadata, QuesselOptions& options,
                  const RawSettings& raw, const std::filesystem::path& path,
                  const SaveImageEnvironment& environment = {});

// "<time stamp>\t<sequence>\t<file name>\n".
std::string TimestampLine(std::uint64_t timeStamp, std::uint32_t sequence, const std::filesystem::path& file);
// Appends the line to "timestamp.txt" in the folder of `file` in one write (workers may
// append at the same time); false when the file cannot be opened or written.
bool AppendTimestampLine(const std::filesystem::path& file, std::uint64_t timeStamp, std::uint32_t sequence);

// Writes the job; reports a failure through the context. True when the file was written.
bool ExecuteSaveJob(SaveJobData& job, const SaveJobContext& context);

// The job as the save workers run it; it keeps the context alive while it waits.
class CaptureSaveJob : public capture::SaveJob {
 public:
  CaptureSaveJob(SaveJobData data, std::shared_ptr<const SaveJobContext> context)
      : data_(std::move(data)), context_(std::move(context)) {}
  void Run() override { ExecuteSaveJob(data_, *context_); }

 private:
  SaveJobData data_;
  std::shared_ptr<const SaveJobContext> context_;
};

// Save workers for a machine of `processors` processors: one up to 8, two up to 12,
// else three.
std::size_t SaveWorkerCount(unsigned processors);
// Queues a job and starts the save workers with the first one. False once the queue is
// stopped (the job is dropped).
bool QueueSaveJob(capture::SaveQueue& queue, std::unique_ptr<capture::SaveJob> job, unsigned processors);

}  // namespace lumavist::saving
