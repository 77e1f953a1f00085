/*
 * Turns a queued capture into a file and reduces the outcome to one success flag. ExecuteSaveJob
 * picks the writer from the capture format, the edition and the target's extension: FITS, the RAW
 * layout or the image-file library. A failure is reported and ends the job, so a timestamp line is
 * added only after a successful write. QueueSaveJob puts jobs on the shared queue and supplies the
 * loop its workers run.
 */
#include "saving/save_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "image/image_info.h"
#include "saving/atomic_file.h"

namespace lumavist::saving {

namespace {

// `ext` must be lower case and without the dot, since only the path's side is lowered. The lengths
// are compared first, so "A.FITS" matches "fits" but not "fit".
bool HasExtension(const std::filesystem::path& path, const char* ext) {
  const std::string e = path.extension().string();
  if (e.size() != std::strlen(ext) + 1) return false;
  for (std::size_t i = 0; i < std::strlen(ext); ++i) {
    if (std::tolower(static_cast<unsigned char>(e[i + 1])) != ext[i]) return false;
  }
  return true;
}

}  // namespace

bool SaveLibraryFile(const std::filesystem::path& path, const image::PackedDib& picture, QuesselOptions& options,
                     const SaveImageEnvironment& environment) {
  if (!picture) return false;
  // The library chooses the format by the extension: name it from the target itself.
  if (options.formatId == 0) options.formatId = Quessel_GetExtFmt(path.c_str());
  if (options.formatId == 0) return false;
  // The format is settled by now, so an unknown extension leaves before a temporary file is
  // involved. A failed write returns before Commit, which keeps an older file at `path` as it was.
  TempFileGuard guard(TempPathBeside(path, true));
  if (SaveImageFile(guard.Path(), picture, &options, false, environment) == 0) return false;
  return guard.Commit(path);
}

int WriteCaptureFits(const image::PackedDib& picture, const capture::CaptureMetadata& metadata,
                     const FitsKeywordSource& fits, int compression, int stretch, const std::filesystem::path& path) {
  // A block too short for its header is turned away before Header() is read. ExecuteSaveJob
  // accepts only 0, so -1 counts as a failure like a CFITSIO error status.
  if (!picture || picture.size() < image::kInfoHeaderSize) return -1;
  const FitsHeaderValues values = FitsValuesOf(metadata);
  if (picture.Header().biCompression != 0) {
    const auto view = ViewRawBlock(picture.data(), picture.size());
    if (!view) return -1;
    return WriteFitsRaw(path, *view, values, fits, compression, stretch);
  }
  return WriteFitsImage(path, picture, values, fits, compression, stretch, metadata.keepMono != 0);
}

bool SaveRawOrDng(const image::PackedDib& picture, const capture::CaptureMetadata& metadata, QuesselOptions& options,
                  const RawSettings& raw, const std::filesystem::path& path,
                  const SaveImageEnvironment& environment) {
  // This copy has to come first: the RAW branch below takes the exposure from `options`, though
  // the gain comes straight from the metadata.
  image::CopyCaptureInfoBasic(options, metadata);
  if (HasExtension(path, "dng")) return SaveLibraryFile(path, picture, options, environment);
  const auto view = ViewRawBlock(picture.data(), picture.size());
  if (!view) return false;
  return WriteRawFile(path, *view, raw, RawHeaderFacts{options.exposureNumerator, metadata.gain});
}

std::string TimestampLine(std::uint64_t timeStamp, std::uint32_t sequence, const std::filesystem::path& file) {
  // At most 20 digits, a tab, 10 digits, a tab and the terminator need 33 characters, so the
  // numbers are not cut off.
  char head[48];
  std::snprintf(head, sizeof head, "%" PRIu64 "\t%" PRIu32 "\t", timeStamp, sequence);
  return head + file.filename().string() + "\n";
}

bool AppendTimestampLine(const std::filesystem::path& file, std::uint64_t timeStamp, std::uint32_t sequence) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int fd = ::open((folder / "timestamp.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const std::string line = TimestampLine(timeStamp, sequence, file);
  // One write per line: appends of several workers never interleave within a line.
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // close() stands first so that the descriptor is released even after a failed or short write.
  return ::close(fd) == 0 && ok;
}

bool ExecuteSaveJob(SaveJobData& job, const SaveJobContext& context) {
  bool ok = false;
  if (job.format == CaptureFormat::Raw) {
    ok = context.astronomy
             ? WriteCaptureFits(job.picture, job.metadata, context.fits, 0, context.fitsStretch, job.path) == 0
             : SaveRawOrDng(job.picture, job.metadata, job.options, context.raw, job.path, context.library);
  } else if (context.astronomy && (HasExtension(job.path, "fit") || HasExtension(job.path, "fits"))) {
    ok = WriteFitsImage(job.path, job.picture, FitsValuesOf(job.metadata), context.fits, 0, context.fitsStretch,
                        job.metadata.keepMono != 0) == 0;
  } else {
    image::CopyCaptureInfoBasic(job.options, job.metadata);
    if (!job.blob.empty()) {
      // The options only borrow the job's bytes for this save; both fields are cleared afterwards
      // so that the record keeps no pointer into the vector.
      job.options.blob = job.blob.data();
      job.options.blobSize = static_cast<std::uint32_t>(job.blob.size());
    }
    ok = SaveLibraryFile(job.path, job.picture, job.options, context.library);
    job.options.blob = nullptr;
    job.options.blobSize = 0;
  }
  if (!ok) {
    if (context.reportFailure) context.reportFailure(job.path);
    return false;
  }
  // The metadata's stamp is tested because SaveImageFile may have set the one in the options to 0.
  if (job.metadata.timeStamp != 0 && context.timestampFile) {
    AppendTimestampLine(job.path, job.metadata.timeStamp, job.metadata.sequence);  // a file it cannot open is skipped
  }
  return true;
}

std::size_t SaveWorkerCount(unsigned processors) { return processors <= 8 ? 1 : processors <= 12 ? 2 : 3; }

bool QueueSaveJob(capture::SaveQueue& queue, std::unique_ptr<capture::SaveJob> job, unsigned processors) {
  if (!queue.Push(std::move(job))) return false;
  // Each worker runs until WaitPop returns nothing. The loop holds the queue by reference, so the
  // queue must outlive its workers.
  queue.EnsureWorkers(SaveWorkerCount(processors), [&queue] {
    while (auto next = queue.WaitPop()) (*next)->Run();
  });
  return true;
}

}  // namespace lumavist::saving
