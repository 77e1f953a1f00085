/*
 * Fills the shared model table with factories, accessories first, under a once-flag that makes
 * concurrent callers wait until binding is done.
 */
#include "camera/model_factories.h"

#include <mutex>

#include "camera/accessory_factories.h"
#include "camera/family_factories.h"
#include "models/model_table.h"

namespace vondra {

void EnsureModelFactories() {
  static std::once_flag once;
  std::call_once(once, [] {
    CameraModelTable& table = ModelTable();
    BindAccessoryFactories(table);
    BindSensorFamilyFactories(table);
  });
}

}  // namespace vondra
