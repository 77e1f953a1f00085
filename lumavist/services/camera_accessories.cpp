/*
 * Keeps one program-wide nose list; loading resets it and reads no profile.
 */
#include "services/camera_accessories.h"

namespace lumavist::services {

NoseList& AppNoseList() {
  static NoseList list;
  return list;
}

void LoadNoseList(const settings::Profile&, NoseList& list) { list = NoseList{}; }

}  // namespace lumavist::services
