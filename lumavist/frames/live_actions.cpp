/*
 * Decides from the camera's facts alone, changing no state, whether an overlay switch is stored.
 */
#include "frames/live_actions.h"

namespace lumavist::frames {

bool OverlaySwitchStored(const OverlayFacts& f, std::int32_t selector) {
  // Checked before the kind, because kind 1 refuses only selector 6 and would otherwise accept,
  // say, 4.
  const bool known = selector == 0 || selector == 1 || selector == 2 || selector == 3 || selector == 6;
  if (!known) return false;
  switch (f.cameraKind) {
    case 1:
      return selector != 6 || f.hasFocusControl;
    case 3:
      if (f.family != 1 && f.family != 3 && !f.ownDriver) return false;
      if (selector == 0) return f.family == 3;
      if (selector == 1) return true;
      if (selector == 2) return f.family == 3 || f.ownDriver;
      return false;
    case 2:
      return selector == 1 && (f.modelFlags & 0x800) != 0;
    default:
      return false;
  }
}

}  // namespace lumavist::frames
