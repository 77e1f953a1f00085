#include "frames/ser_stepping.h"

#include "image/ser_file.h"

namespace lumavist::frames {

std::int32_t SerModeForSeekPosition(std::int32_t position) {
  // A negative mode n reads frame -n - 1: position p reads frame p - 1.
  return position <= 0 ? image::kSerFirst : -position;
}

bool CanStepNext(std::int32_t index, std::int32_t count) { return count > 0 && index + 1 < count; }
bool CanStepPrevious(std::int32_t index, std::int32_t count) { return count > 0 && index > 0; }

wxString SerPositionText(std::int32_t index, std::int32_t count) {
  return wxString::Format("%d/%d", index + 1, count);
}

}  // namespace lumavist::frames
