/*
 * Opens files one by one through the caller's opener, keeps the decoded pictures in memory and
 * hands pointers to them to QuexStitch or QuexHdr. StitchFiles passes over what it cannot use,
 * while HdrFiles ends with an error at the first opened picture of the wrong kind or size. Both
 * give no picture when fewer than two remain.
 */
#include "compose/stitch_jobs.h"

namespace lumavist::compose {
namespace {

bool UsablePicture(const image::PackedDib& picture) {
  if (!picture || !image::IsValidPackedDib(picture)) return false;
  const image::BitmapInfoHeader h = picture.Header();
  return h.biBitCount == 24 && h.biWidth > 0 && h.biHeight != 0;
}

std::vector<const image::PackedDib*> Pointers(const std::vector<image::PackedDib>& pictures) {
  // The pointers hold only while `pictures` is neither resized nor destroyed.
  std::vector<const image::PackedDib*> out;
  for (const image::PackedDib& p : pictures) out.push_back(&p);
  return out;
}

}  // namespace

image::PackedDib StitchFiles(const std::vector<std::filesystem::path>& paths, const StitchSettings& settings,
                             const PictureOpener& open, const StitchProgress& progress,
                             const std::atomic<std::int32_t>* cancel) {
  std::vector<image::PackedDib> kept;
  for (const auto& path : paths) {
    image::PackedDib picture = open(path);
    if (UsablePicture(picture)) kept.push_back(std::move(picture));
  }
  if (kept.size() < 2) return {};
  const auto pointers = Pointers(kept);
  return QuexStitch(settings, pointers, progress, cancel);
}

HdrFilesOutcome HdrFiles(const std::vector<std::filesystem::path>& paths, const PictureOpener& open,
                         const StitchProgress& progress, const std::atomic<std::int32_t>* cancel) {
  HdrFilesOutcome outcome;
  std::vector<image::PackedDib> kept;
  const std::size_t count = paths.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (cancel && cancel->load() != 0) return outcome;
    image::PackedDib picture = open(paths[i]);
    // Tested before UsablePicture, which also refuses null: a file that does not open is skipped,
    // not reported as kNot24Bit.
    if (!picture) continue;
    if (!UsablePicture(picture)) {
      outcome.error = HdrFilesError::kNot24Bit;
      return outcome;
    }
    const image::BitmapInfoHeader h = picture.Header();
    if (!kept.empty()) {
      const image::BitmapInfoHeader first = kept.front().Header();
      if (h.biWidth != first.biWidth || h.biHeight != first.biHeight) {
        outcome.error = HdrFilesError::kSizeMismatch;
        return outcome;
      }
    }
    // Stays below 100: four usable files report 0, 25, 50 and 75.
    if (progress) progress(static_cast<int>(i * 100 / count));
    kept.push_back(std::move(picture));
  }
  if (kept.size() >= 2) outcome.result = QuexHdr(Pointers(kept));
  return outcome;
}

}  // namespace lumavist::compose
