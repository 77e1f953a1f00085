// The switches that start the GigE, PCIe and GenTL back ends.
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "api/gentl_backend.h"
#include "api/gige_backend.h"
#include "api/pcie_backend.h"
#include "base/hot_plug.h"

using namespace vondra;

namespace {

// The host's callback and its context as one callable; empty without a callback.
HotPlugCallable Wrap(VondraHotPlugCallback callback, void* ctx) {
  if (!callback) return {};
  // Both pointers are captured by value, because the export's parameters are gone once it returns.
  // The host's context must stay valid for as long as the callback can be called.
  return [callback, ctx] { callback(ctx); };
}

}  // namespace

extern "C" {

int Vondra_GigeEnable(VondraHotPlugCallback callback, void* ctx) {
  // Wrap runs inside the guard, so an exception while building the callable is answered as a
  // failure too. The int result passes the check in Guarded because HRESULT is the same type.
  return Guarded(__func__, [&]() -> int { return gige_init(Wrap(callback, ctx)); });
}
int DllGigeEnable(VondraHotPlugCallback callback, void* ctx) {
  return Guarded(__func__, [&]() -> int { return gige_init(Wrap(callback, ctx)); });
}

int Vondra_PciEnable(VondraHotPlugCallback callback, void* ctx) {
  return Guarded(__func__, [&]() -> int { return PciEnable(Wrap(callback, ctx)); });
}
int DllInitPci(VondraHotPlugCallback callback, void* ctx) {
  return Guarded(__func__, [&]() -> int { return PciEnable(Wrap(callback, ctx)); });
}

int Vondra_CtiEnable(VondraHotPlugCallback callback, void* ctx, const vondra_char16* const* producers) {
  return Guarded(__func__, [&]() -> int { return cticam_init(producers, Wrap(callback, ctx)); });
}
// The producer list comes first here but last in Vondra_CtiEnable.
int DllInitCti(const vondra_char16* const* producers, VondraHotPlugCallback callback, void* ctx) {
  return Guarded(__func__, [&]() -> int { return cticam_init(producers, Wrap(callback, ctx)); });
}

}  // extern "C"
