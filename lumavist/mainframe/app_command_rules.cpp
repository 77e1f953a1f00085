/*
 * Pure decisions over the facts passed in. The EDF and Stitch rules test in a fixed order and the
 * first case that applies settles the answer, so open images do not count while a live window is
 * active.
 */
#include "mainframe/app_command_rules.h"

#include <algorithm>

namespace lumavist::mainframe {

bool MosaicEnabled(const std::vector<OpenImageFacts>& views) {
  return std::any_of(views.begin(), views.end(), [](const OpenImageFacts& v) { return v.holdsImage && !v.deepColor; });
}

bool EdfEnabled(const EdfFacts& facts, const std::vector<OpenImageFacts>& views) {
  if (facts.liveEdfRunning) return true;
  if (facts.liveWindowActive) return !facts.liveStitchRunning && facts.canCaptureImage;
  // One 24-bit image counts 1 and leaves EDF disabled; two are enough.
  return std::count_if(views.begin(), views.end(), [](const OpenImageFacts& v) { return v.holdsImage && v.rgb24; }) > 1;
}

bool StitchEnabled(const EdfFacts& facts, std::size_t candidates) {
  if (facts.liveStitchRunning) return true;
  if (facts.liveWindowActive) return !facts.liveEdfRunning && facts.canCaptureImage;
  return candidates >= 2;
}

}  // namespace lumavist::mainframe
