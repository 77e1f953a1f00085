// Operations of features that are built on top of the camera object later (trigger and
// stills, options and properties, presets, identity and device data, corrections,
// accessories and lens focus, firmware update). Until a feature
// exists its operations answer E_NOTIMPL and change nothing; each body moves to the
// feature's own file when the feature is built.
#include "camera/base_impl.h"

namespace vondra {

HRESULT BaseImpl::get_DeviceCount() { return E_NOTIMPL; }

}  // namespace vondra
