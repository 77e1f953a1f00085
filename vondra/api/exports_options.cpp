// Options and named values: with a camera handle they reach the camera object; without
// one they answer the process-wide GigE loss settings and the defect-table limits.
#include <cstdint>
#include <cstring>

#include "api/camera_export.h"
#include "api/export_guard.h"
#include "api/library.h"
#include "base/dll_config.h"
#include "api/exports_support.h"
#include "base/log.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace vondra {
namespace {

// Routes option and named-value calls by whether a handle is given. With one, the camera object
// handles the request; without one, two loss settings in the process-wide configuration can be
// read and written, and two fixed defect limits can be read. The loss settings are atomics shared
// by the whole process, so a value stored here is what later global reads return.
constexpr std::uint32_t kOptionGvspLost = 0x1007;
constexpr std::uint32_t kOptionGvcpLost = 0x1008;
constexpr std::uint32_t kOptionIsp = 95;  // hardware image processing
constexpr std::uint32_t kMaxLost = 10000;

constexpr std::int32_t kMaxDefectSize = 0x400000;
constexpr std::int32_t kMaxDefectPixel = 0xFFFFF;

HRESULT PutGlobalOption(std::uint32_t code, int value) {
  std::atomic<std::uint16_t>* target = nullptr;
  const char* name = nullptr;
  if (code == kOptionGvspLost) {
    target = &ProcessLibrary().Config().gvspLost;
    name = "GvspLost";
  } else if (code == kOptionGvcpLost) {
    target = &ProcessLibrary().Config().gvcpLost;
    name = "GvcpLost";
  } else {
    return E_INVALIDARG;
  }
  // The settings hold 0 to 10000; a negative value is as far out of range as 10001.
  if (value < 0 || static_cast<std::uint32_t>(value) > kMaxLost) return E_INVALIDARG;
  // The range check makes this narrowing lossless, since 10000 fits in 16 bits.
  const auto v = static_cast<std::uint16_t>(value);
  // Relaxed order is enough for the value itself, but it publishes no other data to threads that
  // read the setting.
  target->store(v, std::memory_order_relaxed);
  VONDRA_LOG_DEBUG("%s: %s = %hu", "GlobalOpton", name, v);
  return S_OK;
}

HRESULT GetGlobalOption(std::uint32_t code, int* value) {
  const std::atomic<std::uint16_t>* source = nullptr;
  if (code == kOptionGvspLost) {
    source = &ProcessLibrary().Config().gvspLost;
  } else if (code == kOptionGvcpLost) {
    source = &ProcessLibrary().Config().gvcpLost;
  } else {
    return E_INVALIDARG;
  }
  // The code is checked first: an unknown code with a null pointer gives E_INVALIDARG, a known one
  // E_POINTER.
  if (!value) return E_POINTER;
  *value = source->load(std::memory_order_relaxed);
  return S_OK;
}

HRESULT ReadGlobalLimit(const char* key, void* out) {
  std::int32_t limit = 0;
  if (std::strcmp(key, "maxdefectsize") == 0) {
    limit = kMaxDefectSize;
  } else if (std::strcmp(key, "maxdefectpixel") == 0) {
    limit = kMaxDefectPixel;
  } else {
    return E_INVALIDARG;
  }
  // The caller must provide four bytes, which need not be aligned; nothing is written for an
  // unknown key.
  std::memcpy(out, &limit, sizeof limit);
  return S_OK;
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

HRESULT Vondra_put_Option(HVondra h, unsigned code, int value) {
  VONDRA_API_TRACE(__func__, "%p, 0x%02x, %d", static_cast<void*>(h), code, value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->putAccessoryOption(code, value) : PutGlobalOption(code, value);
  });
}

HRESULT Vondra_get_Option(HVondra h, unsigned code, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Option(code, value) : GetGlobalOption(code, value); });
}

HRESULT DllReadPtr(HVondra h, const char* key, int value, void* out) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // Needed before either branch, as the global path hands key to strcmp and writes through out.
    if (!key || !out) return E_POINTER;
    // Without a handle, value is ignored.
    return h ? h->query_Name(key, out, value) : ReadGlobalLimit(key, out);
  });
}

HRESULT DllWritePtr(HVondra h, const char* key, int value, const void* data) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!key || !data) return E_POINTER;
    // The limits are read-only, so a write without a handle is refused whatever the key.
    return h ? h->set_Name(key, data, value) : E_INVALIDARG;
  });
}

HRESULT DllIspEnable(HVondra h, int enable) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->putAccessoryOption(kOptionIsp, enable) : E_INVALIDARG; });
}

}  // extern "C"
