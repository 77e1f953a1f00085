/*
 * Registers one Create function for each of five sensor families in the caller's camera model
 * table, pairing each family id with the class of the same number.
 */
#include "sensors/family_factories.h"

#include "models/model_table.h"

namespace vondra {

void BindSensorFamilyFactories(CameraModelTable& table) {
  table.BindFactory(ModelFamily::CSonyCcdCam01, &ImplSonyCcdCam01::Create);
  table.BindFactory(ModelFamily::CSonyCcdCam20, &ImplSonyCcdCam20::Create);
  table.BindFactory(ModelFamily::CSonyCcdCam21, &ImplSonyCcdCam21::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam22, &ImplSonyCmosCam22::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam23, &ImplSonyCmosCam23::Create);
}

}  // namespace vondra
