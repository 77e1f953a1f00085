/*
 * Connects each sensor model family to the function that builds its camera object. One call fills
 * in the given table; afterwards a camera can be created from its model's family without the
 * creating code naming a concrete class. The camera classes themselves are defined in the header.
 */
#include "camera/family_factories.h"

#include "models/model_table.h"

namespace vondra {

// All the Create functions have the same type, so the compiler cannot notice a family paired with
// the wrong class. Check that the number agrees on both sides when adding or moving a line. The
// table must exist before the call and is changed in place.
void BindSensorFamilyFactories(CameraModelTable& table) {
  table.BindFactory(ModelFamily::CSonyCcdCam01, &ImplSonyCcdCam01::Create);
  table.BindFactory(ModelFamily::CSonyCcdCam20, &ImplSonyCcdCam20::Create);
  table.BindFactory(ModelFamily::CSonyCcdCam21, &ImplSonyCcdCam21::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam22, &ImplSonyCmosCam22::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam23, &ImplSonyCmosCam23::Create);
  table.BindFactory(ModelFamily::C2630Cam04, &Impl2630Cam04::Create);
  table.BindFactory(ModelFamily::C2630Cam06, &Impl2630Cam06::Create);
  table.BindFactory(ModelFamily::C2630Cam08, &Impl2630Cam08::Create);
  table.BindFactory(ModelFamily::C2630Cam19, &Impl2630Cam19::Create);
  table.BindFactory(ModelFamily::C2630Cam14, &Impl2630Cam14::Create);
  table.BindFactory(ModelFamily::C2630Cam17, &Impl2630Cam17::Create);
  table.BindFactory(ModelFamily::CCmosCam13, &ImplCmosCam13::Create);
  table.BindFactory(ModelFamily::CCmosCam03, &ImplCmosCam03::Create);
  table.BindFactory(ModelFamily::CCmosCam05, &ImplCmosCam05::Create);
  table.BindFactory(ModelFamily::CCmosCam11, &ImplCmosCam11::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam02, &ImplSonyCmosCam02::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam07, &ImplSonyCmosCam07::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam09, &ImplSonyCmosCam09::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam10, &ImplSonyCmosCam10::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam24, &ImplSonyCmosCam24::Create);
  table.BindFactory(ModelFamily::CSonyCmosCam25, &ImplSonyCmosCam25::Create);
  table.BindFactory(ModelFamily::CCmosCam12, &ImplCmosCam12::Create);
  table.BindFactory(ModelFamily::CCmosCam15, &ImplCmosCam15::Create);
  table.BindFactory(ModelFamily::CCmosCam16, &ImplCmosCam16::Create);
  table.BindFactory(ModelFamily::CCmosCam18, &ImplCmosCam18::Create);
}

}  // namespace vondra
