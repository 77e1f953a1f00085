/*
 * Maps the focus-stacking size setting to a percentage and destroys the registered composite
 * windows.
 */
#include "compose/composition.h"

namespace lumavist::compose {

std::int32_t EdfSizePercent(std::int32_t sizeSetting) {
  switch (sizeSetting) {
    case 0: return 40;
    case 1: return 35;
    case 2: return 30;
    case 4: return 20;
    case 5: return 15;
    case 6: return 10;
    default: return 25;
  }
}

int CompositeDialogs::DestroyWindows() {
  int destroyed = 0;
  for (auto& window : windows_) {
    if (wxWindow* w = window.get()) {
      w->Destroy();
      ++destroyed;
    }
    // Deletion of a top-level window is deferred, so the reference is cleared here to keep a
    // second call from counting it again.
    window = nullptr;
  }
  return destroyed;
}

}  // namespace lumavist::compose
