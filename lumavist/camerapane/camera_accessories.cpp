/*
 * Loading overwrites the caller's list with a default one, so InUse() is false and current is -1
 * afterwards.
 */
#include "camerapane/camera_accessories.h"

namespace lumavist::camerapane {

void LoadNoseList(const settings::Profile&, NoseList& list) { list = NoseList{}; }

}  // namespace lumavist::camerapane
