#include "tarnelm/tarnelm.h"

#include <atomic>

#define TARNELM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<std::uint32_t> g_privateFlags{0};
}  // namespace

TARNELM_EXPORT const char* DllPrefix(void) { return kTarnelmPrefix; }

TARNELM_EXPORT void* Tarnelm_Open(const char16_t*) { return nullptr; }

TARNELM_EXPORT std::uint32_t Tarnelm_PriFlag(std::uint32_t value, std::uint32_t mask) {
  std::uint32_t word = g_privateFlags.load();
  std::uint32_t next;
  do {
    next = value | (word & ~mask);
  } while (!g_privateFlags.compare_exchange_weak(word, next));
  return next;
}

// No camera can be open, so every handle is refused.
TARNELM_EXPORT HRESULT Tarnelm_Stop(void* camera) { return camera ? E_INVALIDARG : E_POINTER; }

TARNELM_EXPORT HRESULT Tarnelm_get_Para(void* camera, std::uint32_t, std::int32_t* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return camera ? E_INVALIDARG : E_POINTER;
}

TARNELM_EXPORT HRESULT Tarnelm_put_Para(void* camera, std::uint32_t, std::int32_t) {
  return camera ? E_INVALIDARG : E_POINTER;
}

TARNELM_EXPORT void* Tarnelm_get_Device(void*, void*) { return nullptr; }
