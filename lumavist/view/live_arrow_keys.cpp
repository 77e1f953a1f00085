#include "view/live_arrow_keys.h"

namespace lumavist::view {

LiveArrowAction LiveArrowKey(bool horizontal, bool ctrl, bool shift, bool watermark, bool marker) {
  if (ctrl && shift && horizontal && watermark) return LiveArrowAction::TurnWatermark;
  // Without a watermark to turn, Ctrl's rule holds.
  if (ctrl) return marker ? LiveArrowAction::MoveMarker : LiveArrowAction::None;
  if (shift && watermark) return LiveArrowAction::MoveWatermark;
  return LiveArrowAction::None;
}

}  // namespace lumavist::view
