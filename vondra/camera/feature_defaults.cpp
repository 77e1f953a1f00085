// Operations of features that are built on top of the camera object later (trigger and
// stills, options and properties, presets, identity and device data, corrections,
// accessories and lens focus, firmware update). Until a feature
// exists its operations answer E_NOTIMPL and change nothing; each body moves to the
// feature's own file when the feature is built.
#include "camera/base_impl.h"

namespace vondra {

HRESULT BaseImpl::get_DeviceCount() { return E_NOTIMPL; }
HRESULT BaseImpl::FlashWrite(std::uint8_t, const void*, std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashBusy(std::uint8_t) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashSelect(std::uint8_t) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashResetDevice() { return E_NOTIMPL; }
HRESULT BaseImpl::FlashReloadFpga() { return E_NOTIMPL; }
HRESULT BaseImpl::FlashRead(std::uint8_t, void*, std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashErase(std::uint8_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::bFWWrite(std::uint32_t, const void*) { return E_NOTIMPL; }
HRESULT BaseImpl::bFWRead(std::uint32_t, void*) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashProgramSpi(std::uint32_t, const void*, VondraProgressCallback, void*) { return E_NOTIMPL; }

}  // namespace vondra
