/*
 * Holds the EDF running flag and the mosaic target as plain globals, and turns a size setting into
 * a percentage.
 */
#include "services/composition.h"

namespace lumavist::services {
namespace {
bool g_edfRunning = false;
MosaicNotificationTarget g_mosaicTarget;
}  // namespace

void EdfEngineStart() { g_edfRunning = true; }
void EdfEngineStop() { g_edfRunning = false; }
bool EdfEngineRunning() { return g_edfRunning; }

std::int32_t EdfSizePercent(std::int32_t sizeSetting) {
  switch (sizeSetting) {
    case 0: return 40;
    case 1: return 35;
    case 2: return 30;
    case 4: return 20;
    case 5: return 15;
    case 6: return 10;
    // Setting 3 and values outside 0..6 land here, so callers need no range check.
    default: return 25;
  }
}

void SetMosaicNotificationTarget(MosaicNotificationTarget target) { g_mosaicTarget = target; }
MosaicNotificationTarget GetMosaicNotificationTarget() { return g_mosaicTarget; }

}  // namespace lumavist::services
