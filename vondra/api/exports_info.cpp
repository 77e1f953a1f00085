// Exports that answer without a camera: names and versions, the model table, pixel-format
// names, the defaults hosts ask for at start-up and the lens names.
#include <array>
#include <cstdint>

#include "api/export_guard.h"
#include "api/exports_support.h"
#include "api/library.h"
#include "base/version.h"
#include "lens/lens_table.h"
#include "models/model_table.h"
#include "platform/wintypes.h"

namespace vondra {
namespace {

// The version text as UTF-16, built from the one narrow text at compile time.
constexpr std::size_t kVersionLength = sizeof(kLibraryVersion);
constexpr std::array<char16_t, kVersionLength> WideVersion() {
  std::array<char16_t, kVersionLength> out{};
  for (std::size_t i = 0; i < kVersionLength; ++i) out[i] = static_cast<char16_t>(kLibraryVersion[i]);
  return out;
}
constexpr std::array<char16_t, kVersionLength> kWideVersion = WideVersion();

constexpr const char* kPixelFormatNames[] = {
    "RAW8",   "RAW10",  "RAW12", "RAW14",     "RAW16", "YUV411", "VUYY",    "YUV444",  "RGB888",  "GMCY8",
    "GMCY12", "UYVY",   "RAW12PACK", "RAW11", "HDR8HL", "HDR10HL", "HDR11HL", "HDR12HL", "HDR14HL", "RAW10PACK"};
static_assert(std::size(kPixelFormatNames) == 20);

// The USB vendor rule: the maker's vendor id with any product, or the one product of the
// chip vendor's id that the maker's boot loader uses.
bool PassesVendorRule(std::uint16_t vendor, std::uint16_t product) {
  if (vendor == 0 || product == 0) return false;
  return vendor == 0x0547 || (vendor == 0x04B4 && product == 0x00E1);
}

const VondraModel* PublicModel(const CameraModel* model) {
  // The public record is the leading part of the model record (pinned in camera_model.h).
  return reinterpret_cast<const VondraModel*>(model);
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

const vondra_char16* Vondra_Version(void) { return kWideVersion.data(); }
const char* DllVersion(void) { return kLibraryVersion; }
const char* DllPrefix(void) { return kExportPrefix; }
const vondra_char16* DllCamName(void) { return u"VonDra"; }
const vondra_char16* DllMmgrName(void) { return DllCamName(); }
const vondra_char16* DllCompany(void) { return u"MERIVO"; }

void DllAppName(const char* name) {
  Guarded(__func__, [&] { ProcessLibrary().SetApplicationName(name != nullptr ? name : ""); });
}

const VondraModel* const* Vondra_all_Model(void) {
  return GuardedOr(__func__, nullptr, [&]() -> const VondraModel* const* {
    static_assert(offsetof(CameraModel, resolutions) == offsetof(VondraModel, res));
    return reinterpret_cast<const VondraModel* const*>(ModelTable().All());
  });
}

const VondraModel* Vondra_get_Model(uint16_t vendorId, uint16_t productId) {
  return GuardedOr(__func__, nullptr, [&]() -> const VondraModel* {
    if (!PassesVendorRule(vendorId, productId)) return nullptr;
    const CameraModel* model = ModelTable().FindByProductId(productId);
    return model ? PublicModel(model) : nullptr;
  });
}

const char* Vondra_get_PixelFormatName(int format) {
  return GuardedOr(__func__, nullptr, [&]() -> const char* {
    if (format < 0 || format >= static_cast<int>(std::size(kPixelFormatNames))) return nullptr;
    return kPixelFormatNames[format];
  });
}

HRESULT Vondra_get_ProcessMode(HVondra, int* mode) {
  return Guarded(__func__, [&]() -> HRESULT {
    if (mode) *mode = 0;
    return S_OK;
  });
}

HRESULT Vondra_put_ProcessMode(HVondra, int) {
  return Guarded(__func__, [&]() -> HRESULT { return S_OK; });
}

int DllGetDefAE(uint32_t* expoTime, uint16_t* target) {
  return Guarded(__func__, [&]() -> int {
    if (expoTime) *expoTime = 350000;
    if (target) *target = 500;
    return 0;
  });
}

int DllAfStep(void) { return 5; }

const char* DllLensName(int lensId) {
  return GuardedOr(__func__, nullptr, [&]() -> const char* {
    const LensRecord* lens = FindLens(static_cast<std::uint16_t>(lensId));
    return lens ? lens->name : nullptr;
  });
}

}  // extern "C"
