#include "gige/gige_backend.h"

#include <atomic>
#include <cstring>

#include "base/log.h"

namespace vondra {

namespace {
std::atomic<int> g_initCalls{0};
}  // namespace

int gige_init(HotPlugCallable onHotPlug) {
  if (g_initCalls.fetch_add(1) == 0) {
    VONDRA_LOG_DEBUG("%s", "gige_init");
    // The back end is not part of this build: the start fails and leaves no manager, so
    // nothing is discovered and nothing needs stopping. Not retried.
    return E_NOTIMPL;
  }
  (void)onHotPlug;  // no manager to install it on
  return 1;
}

bool GigeStarted() { return false; }

void GigeEnumCameras(std::vector<DeviceEntry>& list) { (void)list; }

HRESULT GigeGetAddress(const char16_t* id, char address[64]) {
  (void)id;
  (void)address;
  return E_UNEXPECTED;
}

BaseImpl* new_gcam(const char16_t* id, const char16_t* params) {
  (void)id;
  (void)params;
  return nullptr;
}

HRESULT CheckGigeIdRequest(const char* key, int length, const void* data, bool writing) {
  int need = 0;
  if (key && std::strcmp(key, "mac") == 0) {
    need = kGigeMacBytes;
  } else if (key && std::strcmp(key, "ip") == 0) {
    need = kGigeIpBytes;
  } else {
    return E_INVALIDARG;
  }
  if (writing ? length != need : length < need) return E_INVALIDARG;
  if (!data) return E_POINTER;
  return need;
}

HRESULT GigeWriteId(const char* id, const char* key, int length, const void* data) {
  const HRESULT hr = CheckGigeIdRequest(key, length, data, true);
  if (FAILED(hr)) return hr;
  (void)id;
  return E_INVALIDARG;  // no camera is known
}

HRESULT GigeReadId(const char* id, const char* key, int length, void* data) {
  const HRESULT hr = CheckGigeIdRequest(key, length, data, false);
  if (FAILED(hr)) return hr;
  (void)id;
  return E_INVALIDARG;  // no camera is known
}

void gige_fini() {
  if (!GigeStarted()) return;
  VONDRA_LOG_DEBUG("%s", "gige_fini");
}

}  // namespace vondra
