#include "sim/sim_models.h"

#include <mutex>

#include "models/camera_model.h"
#include "models/model_table.h"

namespace vondra::sim {

namespace {
// The plain simulated colour camera the self-trigger record is derived from.
constexpr std::uint16_t kBaseProductId = 0x6130;
}  // namespace

const CameraModel* RegisterSimulatorModels() {
  static const CameraModel* selfTrigger = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    CameraModelTable& table = ModelTable();
    if (const CameraModel* known = table.FindByProductId(kSelfTriggerProductId)) {
      selfTrigger = known;
      return;
    }
    const CameraModel* base = table.FindByProductId(kBaseProductId);
    const CameraModelRecord* baseRecord = table.RecordOf(base);
    if (base == nullptr || baseRecord == nullptr) return;
    CameraModel model = *base;
    model.name = u"VD1300C-ST";
    model.classCode = "VD1300CST";
    for (std::uint16_t& id : model.productIds) id = 0;
    model.productIds[0] = kSelfTriggerProductId;
    model.flags |= model_flag::kSelfTrigger;
    selfTrigger = table.Register(model, baseRecord->family);
    // Binding the family again gives the new record the same device class.
    if (selfTrigger != nullptr) table.BindFactory(baseRecord->family, table.FactoryOf(base));
  });
  return selfTrigger;
}

}  // namespace vondra::sim
