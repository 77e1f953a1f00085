/*
 * Binds a factory, built on one of four base camera classes, to model families that have none. The
 * accessory and sensor family factories go in first; the loop then asks FactoryFor for each family
 * and binds the answer unless FamilyBound finds a factory. Threads that call at the same time wait
 * until the first has filled the table.
 */
#include "camera/standin_factories.h"

#include <mutex>

#include "camera/accessory_factories.h"
#include "camera/family_factories.h"
#include "camera/impl_usb.h"
#include "device/standin/standin_family.h"
#include "models/model_table.h"

namespace vondra {

using standin::FamilyBase;
using standin::StandInCam;

namespace {

ModelFactory FactoryFor(FamilyBase base) {
  switch (base) {
    case FamilyBase::SonyCcd:
      return &MakeUsbCamera<StandInCam<CSonyCcd>>;
    case FamilyBase::SonyCmos:
      return &MakeUsbCamera<StandInCam<CSonyCmos>>;
    case FamilyBase::Cmos:
      return &MakeUsbCamera<StandInCam<CCmos>>;
    case FamilyBase::C2630:
      return &MakeUsbCamera<StandInCam<C2630>>;
    case FamilyBase::None:
      break;
  }
  // Null makes the loop skip the family and leave it unbound.
  return nullptr;
}

// True when some record of the family already has a factory (its own device class).
bool FamilyBound(CameraModelTable& table, ModelFamily family) {
  for (std::size_t i = 0; i < kModelTableSize; ++i) {
    const CameraModel* model = table.At(i);
    if (!model) continue;
    const CameraModelRecord* record = table.RecordOf(model);
    if (record && record->family == family && record->factory) return true;
  }
  return false;
}

}  // namespace

void EnsureStandInFactories() {
  static std::once_flag once;
  std::call_once(once, [] {
    CameraModelTable& table = ModelTable();
    // These two calls must precede the loop: FamilyBound has to see their factories, or the loop
    // would bind its own for the same families.
    BindAccessoryFactories(table);
    BindSensorFamilyFactories(table);
    for (std::size_t f = 0; f < kModelFamilyCount; ++f) {
      const auto family = static_cast<ModelFamily>(f);
      const ModelFactory factory = FactoryFor(standin::FamilyBaseOf(family));
      if (!factory || FamilyBound(table, family)) continue;
      table.BindFactory(family, factory);
    }
  });
}

}  // namespace vondra
