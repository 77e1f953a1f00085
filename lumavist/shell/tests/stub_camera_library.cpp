// A stand-in for the camera library, built in three kinds:
//   STUB_KIND_full     every entry point the program binds; its defaults differ from the
//                      program's fallbacks so a test can tell them apart
//   STUB_KIND_bare     the export prefix only
//   STUB_KIND_failing  defaults that fail (DllGetDefAE negative, DllAfStep 0) and Open
#include <cstdint>

#include "platform/wintypes.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

STUB_EXPORT const char* DllPrefix(void) { return "Vondra"; }

#if defined(STUB_KIND_full)
namespace {
std::uint32_t g_flags = 0x6000;
}
STUB_EXPORT int Vondra_deBayerV2(void) { return 0; }
STUB_EXPORT int Vondra_write_UART(void) { return 0; }
STUB_EXPORT int Vondra_read_UART(void) { return 0; }
STUB_EXPORT std::uint32_t Vondra_EnumV2(void*) { return 0; }
STUB_EXPORT void* Vondra_Open(const char16_t*) { return nullptr; }
STUB_EXPORT int DllputPrivateFlag(std::uint32_t value, std::uint32_t mask) {
  g_flags = value | (g_flags & ~mask);
  return 0;
}
STUB_EXPORT std::uint32_t DllgetPrivateFlag(void) { return g_flags; }
STUB_EXPORT HRESULT DllGetDefAE(std::uint32_t* exposure, std::uint16_t* target) {
  if (exposure) *exposure = 350000;
  if (target) *target = 420;
  return S_OK;
}
STUB_EXPORT int DllAwbOnce(void) { return 0; }
STUB_EXPORT int DllGigeWriteId(void) { return 0; }
STUB_EXPORT int DllGigeReadId(void) { return 0; }
STUB_EXPORT const char* DllLensName(int) { return nullptr; }
STUB_EXPORT std::int32_t DllAfStep(void) { return 7; }
#elif defined(STUB_KIND_failing)
STUB_EXPORT void* Vondra_Open(const char16_t*) { return nullptr; }
STUB_EXPORT HRESULT DllGetDefAE(std::uint32_t*, std::uint16_t* target) {
  if (target) *target = 999;
  return E_FAIL;
}
STUB_EXPORT std::int32_t DllAfStep(void) { return 0; }
#endif
