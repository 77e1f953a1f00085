// Operations of features that are built on top of the camera object later (trigger and
// stills, options and properties, presets, identity and device data, corrections,
// accessories and lens focus, firmware update). Until a feature
// exists its operations answer E_NOTIMPL and change nothing; each body moves to the
// feature's own file when the feature is built.
#include "camera/base_impl.h"

namespace vondra {

HRESULT BaseImpl::get_PixelSize(unsigned, float*, float*) { return E_NOTIMPL; }
HRESULT BaseImpl::IoControl(unsigned, unsigned, int, int*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_LEDState(std::uint16_t, std::uint16_t, std::uint16_t) { return E_NOTIMPL; }
HRESULT BaseImpl::read_EEPROM(int, std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::write_EEPROM(int, const std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::read_UART(std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::write_UART(const std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::read_Pipe(std::uint32_t, void*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::write_Pipe(std::uint32_t, const void*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::feed_Pipe(std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FocusMotor(VondraFocusMotor*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_RawFormat(std::uint32_t*, std::uint32_t*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ModelFlags(std::uint64_t*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_DeviceCount() { return E_NOTIMPL; }
HRESULT BaseImpl::put_SelfTrigger(const VondraSelfTrigger*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_SelfTrigger(VondraSelfTrigger*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_PixelFormatSupport(signed char, int*) { return E_NOTIMPL; }
HRESULT BaseImpl::VenReq(int, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void*, std::uint32_t, std::uint32_t*) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::export_Cfg(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::rwc_Flash(std::uint32_t, std::uint32_t, std::uint32_t, void*) { return E_NOTIMPL; }
HRESULT BaseImpl::AAF(int, int, int*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_DeviceListValue(signed char, std::uint32_t*) { return E_NOTIMPL; }
HRESULT BaseImpl::RdEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::WrEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::SetHwEvent(std::uint16_t, std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::query_Value(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::query_Name(const char*, void*, int) { return E_NOTIMPL; }
HRESULT BaseImpl::set_Name(const char*, const void*, int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ModelName(char*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ResolutionValue() { return E_NOTIMPL; }
HRESULT BaseImpl::get_ResolutionValueAt(unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::put_ModeTime(int, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ModeTime(int, std::uint32_t*) { return E_NOTIMPL; }
int BaseImpl::preset_Count() { return E_NOTIMPL; }
HRESULT BaseImpl::preset_Name(vondra_char16*) { return E_NOTIMPL; }
HRESULT BaseImpl::preset_Get(int, void*) { return E_NOTIMPL; }
int BaseImpl::preset_Save(const vondra_char16*, double, double) { return E_NOTIMPL; }
HRESULT BaseImpl::preset_Load(int) { return E_NOTIMPL; }
int BaseImpl::preset_Modify(int, double, double) { return E_NOTIMPL; }
int BaseImpl::preset_SetAll(const void*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FwVersion(char*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_HwVersion(char*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ProductionDate(char*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FpgaVersion(char*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Revision(std::uint16_t*) { return E_NOTIMPL; }
HRESULT BaseImpl::ST4PlusGuide(std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::ST4PlusGuideState() { return E_NOTIMPL; }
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
HRESULT BaseImpl::WriteReg(std::uint16_t, std::uint16_t) { return E_NOTIMPL; }
HRESULT BaseImpl::ReadReg(std::uint16_t, std::uint16_t*) { return E_NOTIMPL; }
HRESULT BaseImpl::WriteEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::ReadEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }

}  // namespace vondra
