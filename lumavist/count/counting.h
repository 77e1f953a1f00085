// Counting as the program uses it so far: the counting defaults the views share, filled
// from the profile at start-up.
#pragma once

#include "settings/startup_settings.h"

namespace lumavist::count {

struct CountState {
  settings::CountDefaults defaults;
};

// Refills the count result list (no result pane yet).
inline void FillCountResultList() {}

}  // namespace lumavist::count
