/*
 * Puts a C interface over the camera objects. A handle is the plain address of a camera that a
 * shared set keeps alive, from Tarnelm_Open until Tarnelm_Stop removes it. Calls that take a
 * handle look it up in that set under a mutex, hold a shared reference while they work, and pass
 * the request to the camera's own method. Tarnelm_get_Codec starts from a device record instead
 * and finds the camera by its address.
 */
#include "tarnelm/tarnelm.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net_camera.h"
#include "sim_camera.h"

// C linkage keeps the names unmangled, so a program that loads the library at run time can look
// them up by name.
#define TARNELM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One word for the whole process, not one per camera.
std::atomic<std::uint32_t> g_privateFlags{0};

// Cameras handed out and not yet stopped; a handle not in here is refused, not followed.
std::mutex g_camerasMutex;
// Built on first use. Callers hold g_camerasMutex for as long as they touch the set.
std::set<std::shared_ptr<tarnelm::Camera>>& Cameras() {
  static std::set<std::shared_ptr<tarnelm::Camera>> cameras;
  return cameras;
}

// The error code is set before the search and stays E_INVALIDARG even when a camera is found, so
// read it only when the result is null. The returned reference keeps the camera alive if another
// thread stops it meanwhile.
std::shared_ptr<tarnelm::Camera> Find(void* camera, HRESULT* hr) {
  *hr = camera ? E_INVALIDARG : E_POINTER;
  if (!camera) return nullptr;
  std::lock_guard lock(g_camerasMutex);
  // Only addresses are compared, so a stale handle is never dereferenced.
  for (const auto& c : Cameras())
    if (c.get() == camera) return c;
  return nullptr;
}

bool IsSimAddress(const char16_t* address) {
  static constexpr char16_t kScheme[] = u"sim:";
  for (int i = 0; i < 4; ++i) {
    // Ends the check inside a short string: "si" stops at index 2 and nothing past its terminator
    // is read.
    if (!address[i]) return false;
    if (std::towlower(static_cast<wint_t>(address[i])) != static_cast<wint_t>(kScheme[i])) return false;
  }
  return true;
}

// Find has released the lock by the time fn runs, so a slow camera does not hold up calls on
// others.
template <typename Fn>
HRESULT With(void* camera, Fn fn) {
  HRESULT hr;
  auto c = Find(camera, &hr);
  return c ? fn(*c) : hr;
}

HRESULT GetFlag(void* camera, std::uint32_t id, std::int32_t* on) {
  if (!on) return E_POINTER;
  return With(camera, [&](tarnelm::Camera& c) { return c.Get(id, on); });
}

HRESULT PutFlag(void* camera, std::uint32_t id, std::int32_t on) {
  return With(camera, [&](tarnelm::Camera& c) { return c.Put(id, on); });
}

}  // namespace

TARNELM_EXPORT const char* DllPrefix(void) { return kTarnelmPrefix; }

TARNELM_EXPORT void* Tarnelm_Open(const char16_t* address) {
  if (!address) return nullptr;
  std::shared_ptr<tarnelm::Camera> camera;
  if (IsSimAddress(address))
    camera = std::make_shared<tarnelm::SimCamera>(address);
  else
    camera = tarnelm::NetCamera::Open(address);
  if (!camera) return nullptr;
  // Taken only now, so opening a camera does not block the set. The set owns the camera; the
  // caller's pointer is borrowed.
  std::lock_guard lock(g_camerasMutex);
  Cameras().insert(camera);
  return camera.get();
}

TARNELM_EXPORT std::uint32_t Tarnelm_PriFlag(std::uint32_t value, std::uint32_t mask) {
  std::uint32_t word = g_privateFlags.load();
  std::uint32_t next;
  do {
    // Replaces the masked bits and keeps the rest: word 0xF, mask 0x6, value 0x2 gives 0x9 | 0x2 =
    // 0xB. Value bits outside the mask are set too. A failed exchange reloads word, so next is
    // worked out afresh.
    next = value | (word & ~mask);
  } while (!g_privateFlags.compare_exchange_weak(word, next));
  return next;
}

TARNELM_EXPORT HRESULT Tarnelm_Stop(void* camera) {
  HRESULT hr;
  auto c = Find(camera, &hr);
  if (!c) return hr;
  {
    // Removed first, so new lookups fail, and unlocked before StopStream, so other calls need not
    // wait for the stream to end.
    std::lock_guard lock(g_camerasMutex);
    Cameras().erase(c);
  }
  // Here, not in whichever thread lets the camera go last: no callback runs afterwards.
  c->StopStream();
  return S_OK;
}

TARNELM_EXPORT HRESULT Tarnelm_get_Para(void* camera, std::uint32_t id, std::int32_t* value) {
  // A refused handle therefore leaves 0 in the caller's value.
  if (!value) return E_POINTER;
  *value = 0;
  return With(camera, [&](tarnelm::Camera& c) { return c.Get(id, value); });
}

TARNELM_EXPORT HRESULT Tarnelm_put_Para(void* camera, std::uint32_t id, std::int32_t value) {
  return With(camera, [&](tarnelm::Camera& c) { return c.Put(id, value); });
}

TARNELM_EXPORT void* Tarnelm_get_Device(void* info, void* camera) {
  if (!info) return nullptr;
  HRESULT hr;
  auto c = Find(camera, &hr);
  if (!c) return nullptr;
  c->Describe(static_cast<TarnelmDeviceInfo*>(info));
  return info;
}

TARNELM_EXPORT HRESULT Tarnelm_get_HFlip(void* camera, std::int32_t* on) { return GetFlag(camera, TARNELM_PARA_HFLIP, on); }
TARNELM_EXPORT HRESULT Tarnelm_put_HFlip(void* camera, std::int32_t on) { return PutFlag(camera, TARNELM_PARA_HFLIP, on); }
TARNELM_EXPORT HRESULT Tarnelm_get_VFlip(void* camera, std::int32_t* on) { return GetFlag(camera, TARNELM_PARA_VFLIP, on); }
TARNELM_EXPORT HRESULT Tarnelm_put_VFlip(void* camera, std::int32_t on) { return PutFlag(camera, TARNELM_PARA_VFLIP, on); }
TARNELM_EXPORT HRESULT Tarnelm_get_Chrome(void* camera, std::int32_t* grey) { return GetFlag(camera, TARNELM_PARA_GREY, grey); }
TARNELM_EXPORT HRESULT Tarnelm_put_Chrome(void* camera, std::int32_t grey) { return PutFlag(camera, TARNELM_PARA_GREY, grey); }

TARNELM_EXPORT HRESULT Tarnelm_get_Negative(void* camera, std::int32_t* on) {
  if (!on) return E_POINTER;
  return With(camera, [&](tarnelm::Camera& c) {
    *on = c.negative() ? 1 : 0;
    return S_OK;
  });
}

TARNELM_EXPORT HRESULT Tarnelm_put_Negative(void* camera, std::int32_t on) {
  // Tested before the handle, so 2 gives E_INVALIDARG even with a null camera.
  if (on != 0 && on != 1) return E_INVALIDARG;
  return With(camera, [&](tarnelm::Camera& c) {
    c.set_negative(on == 1);
    return S_OK;
  });
}

TARNELM_EXPORT HRESULT Tarnelm_get_CapSize(void* camera, std::int32_t* width, std::int32_t* height) {
  if (!width || !height) return E_POINTER;
  return With(camera, [&](tarnelm::Camera& c) { return c.CapSize(width, height); });
}

TARNELM_EXPORT HRESULT Tarnelm_get_Size(void* camera, std::int32_t* width, std::int32_t* height) {
  if (!width || !height) return E_POINTER;
  return With(camera, [&](tarnelm::Camera& c) { return c.Size(width, height); });
}

TARNELM_EXPORT HRESULT Tarnelm_get_Size_ById(void* camera, std::int32_t index, std::int32_t* width,
                                             std::int32_t* height) {
  if (!width || !height) return E_POINTER;
  return With(camera, [&](tarnelm::Camera& c) { return c.SizeById(index, width, height); });
}

TARNELM_EXPORT HRESULT Tarnelm_put_Size(void* camera, std::int32_t index) {
  return With(camera, [&](tarnelm::Camera& c) { return c.PutSize(index); });
}

TARNELM_EXPORT HRESULT Tarnelm_StartStream(void* camera, TarnelmFrameCallback frame, TarnelmEventCallback event,
                                           void* context) {
  return With(camera, [&](tarnelm::Camera& c) { return c.StartStream(frame, event, context); });
}

// The camera stays in the set, so the handle remains valid and can be started again.
TARNELM_EXPORT HRESULT Tarnelm_StopStream(void* camera) {
  return With(camera, [&](tarnelm::Camera& c) {
    c.StopStream();
    return S_OK;
  });
}

TARNELM_EXPORT HRESULT Tarnelm_Capture(void* camera, void* context, TarnelmStillCallback callback,
                                       std::int32_t purpose) {
  return With(camera, [&](tarnelm::Camera& c) { return c.Capture(context, callback, purpose); });
}

// Codes needs room for kTarnelmMaxCodecs entries; those past the returned count are left
// untouched.
TARNELM_EXPORT std::int32_t Tarnelm_get_Codec(const void* info, std::uint32_t* codes) {
  if (!info || !codes) return 0;
  const auto* record = static_cast<const TarnelmDeviceInfo*>(info);
  // The caller's record need not end its address: never read past the field.
  const std::size_t length = std::find(std::begin(record->address), std::end(record->address), u'\0') -
                             std::begin(record->address);
  const std::u16string wanted(record->address, length);
  std::vector<std::uint32_t> list;
  {
    // Held through Describe and Codecs, so neither may call back into a function that takes this
    // mutex, which is not recursive.
    std::lock_guard lock(g_camerasMutex);
    for (const auto& c : Cameras()) {
      TarnelmDeviceInfo own;
      c->Describe(&own);
      // Reads own.address up to its terminator, so Describe must write one.
      if (wanted == own.address) {
        list = c->Codecs();
        break;
      }
    }
  }
  const std::size_t n = std::min<std::size_t>(list.size(), kTarnelmMaxCodecs);
  std::copy_n(list.begin(), n, codes);
  return static_cast<std::int32_t>(n);
}
