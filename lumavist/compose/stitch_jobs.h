// The work of the stitch and HDR jobs over files, as their worker threads run it: which
// files are used, which end the job, and what the job reports. The threads, progress dialog
// and result windows are the program's.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "compose/stitch_engine.h"
#include "image/packed_dib.h"

namespace lumavist::compose {

// A picture of a file, or null when the file cannot be read.
using PictureOpener = std::function<image::PackedDib(const std::filesystem::path&)>;

// Files that do not open, and pictures that are not 24-bit or have no pixels, are skipped;
// with at least two left they are stitched. Null when fewer than two are left, when the
// stitch fails, or when cancelled.
image::PackedDib StitchFiles(const std::vector<std::filesystem::path>& paths, const StitchSettings& settings,
                             const PictureOpener& open, const StitchProgress& progress,
                             const std::atomic<std::int32_t>* cancel);

enum class HdrFilesError : std::int32_t { kNone = 0, kNot24Bit = 1, kSizeMismatch = 2 };

struct HdrFilesOutcome {
  image::PackedDib result;
  HdrFilesError error = HdrFilesError::kNone;
};

// Files that do not open are skipped; a picture that is not 24-bit ends the job with
// kNot24Bit, one whose size differs from the first kept picture's with kSizeMismatch (even
// when later files would match). Progress is reported before each kept picture as
// index x 100 / count. Cancel is tested before each file. The merge runs on two or more.
HdrFilesOutcome HdrFiles(const std::vector<std::filesystem::path>& paths, const PictureOpener& open,
                         const StitchProgress& progress, const std::atomic<std::int32_t>* cancel);

}  // namespace lumavist::compose
