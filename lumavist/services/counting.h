// What the shell uses of counting before that subsystem exists: the shared counting
// defaults record, filled from the profile at start-up.
#pragma once

#include "settings/startup_settings.h"

namespace lumavist::services {

settings::CountDefaults& CountGlobalDefaults();

// Refills the count result list (no result pane yet).
inline void FillCountResultList() {}

}  // namespace lumavist::services
