/*
 * Ties four accessory model families to instantiations of one template, MakeUsbCamera, each with
 * its own device class, so that the model table can create the right object from the family alone.
 */
#include "camera/accessory_factories.h"

#include "camera/impl_usb.h"
#include "device/accessories/filter_wheel.h"
#include "device/accessories/focus_adapter.h"
#include "device/accessories/identity_accessories.h"
#include "models/model_table.h"

namespace vondra {

void BindAccessoryFactories(CameraModelTable& table) {
  table.BindFactory(ModelFamily::ImplLEDLIGHTSOURCE, &MakeUsbCamera<CLedLightSource>);
  table.BindFactory(ModelFamily::ImplFwUpdater, &MakeUsbCamera<CFwUpdater>);
  table.BindFactory(ModelFamily::ImplAAFADAPTER, &MakeUsbCamera<CAafAdapter>);
  table.BindFactory(ModelFamily::ImplFILTERWHEEL, &MakeUsbCamera<CFilterWheel>);
}

}  // namespace vondra
