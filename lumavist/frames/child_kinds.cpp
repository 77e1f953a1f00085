/*
 * Maps a window kind to fixed answers through two stateless switches, one giving a message number
 * and one a yes or no.
 */
#include "frames/child_kinds.h"

namespace lumavist::frames {

std::optional<std::uint32_t> StatusMessageForKind(FrameKind kind) {
  switch (kind) {
    case FrameKind::Live:
    case FrameKind::Playback:
      return 1132;
    case FrameKind::Stitch:
      return 1162;
    case FrameKind::Edf:
      return 1163;
    case FrameKind::Image:
    case FrameKind::Ser:
      return 1134;
    case FrameKind::Browse:
      return 1133;
    case FrameKind::Thumbnail:
      return 1161;
    case FrameKind::Compare:
      return 1166;
    case FrameKind::Database:
      return 1167;
  }
  // Every enumerator returns above, so only a value outside the enum gets here.
  return std::nullopt;
}

bool IsScopeKind(FrameKind kind) {
  switch (kind) {
    case FrameKind::Image:
    case FrameKind::Ser:
    case FrameKind::Live:
    case FrameKind::Playback:
    case FrameKind::Stitch:
    case FrameKind::Edf:
      return true;
    // A kind added later lands here without a warning until it is listed above.
    default:
      return false;
  }
}

}  // namespace lumavist::frames
