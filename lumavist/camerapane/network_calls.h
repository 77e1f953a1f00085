// The network-camera library's functions the camera dialogs call, bound by name from the
// loaded library (each stays null when the library lacks it, and its feature stays off).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/wintypes.h"

namespace lumavist::camerapane {

struct NetworkCameraCalls {
  using GetFn = HRESULT (*)(void* camera, std::int32_t* value);
  using PutFn = HRESULT (*)(void* camera, std::int32_t value);
  HRESULT (*getPara)(void* camera, std::uint32_t id, std::int32_t* value) = nullptr;
  HRESULT (*putPara)(void* camera, std::uint32_t id, std::int32_t value) = nullptr;
  GetFn getHFlip = nullptr, getVFlip = nullptr, getNegative = nullptr;
  PutFn putHFlip = nullptr, putVFlip = nullptr, putNegative = nullptr;
  GetFn getChrome = nullptr;  // colour 0, grey 1
  PutFn putChrome = nullptr;
  // The fixed size of the camera's captures (E_PENDING before its first picture).
  HRESULT (*getCapSize)(void* camera, std::int32_t* width, std::int32_t* height) = nullptr;
  // The codec list of the camera of a record (up to 64 four-character codes); the count.
  std::int32_t (*getCodec)(const void* info, std::uint32_t* codes) = nullptr;

  // Binds every function through `lookup` (the library's export by its plain name, e.g.
  // "get_Para"; null when missing).
  static NetworkCameraCalls Bind(const std::function<void*(const char* name)>& lookup) {
    NetworkCameraCalls c;
    if (!lookup) return c;
    c.getPara = reinterpret_cast<decltype(c.getPara)>(lookup("get_Para"));
    c.putPara = reinterpret_cast<decltype(c.putPara)>(lookup("put_Para"));
    c.getHFlip = reinterpret_cast<GetFn>(lookup("get_HFlip"));
    c.putHFlip = reinterpret_cast<PutFn>(lookup("put_HFlip"));
    c.getVFlip = reinterpret_cast<GetFn>(lookup("get_VFlip"));
    c.putVFlip = reinterpret_cast<PutFn>(lookup("put_VFlip"));
    c.getNegative = reinterpret_cast<GetFn>(lookup("get_Negative"));
    c.putNegative = reinterpret_cast<PutFn>(lookup("put_Negative"));
    c.getChrome = reinterpret_cast<GetFn>(lookup("get_Chrome"));
    c.putChrome = reinterpret_cast<PutFn>(lookup("put_Chrome"));
    c.getCapSize = reinterpret_cast<decltype(c.getCapSize)>(lookup("get_CapSize"));
    c.getCodec = reinterpret_cast<decltype(c.getCodec)>(lookup("get_Codec"));
    return c;
  }
  // The library has its own colour-mode calls; without them the mode is parameter 38.
  bool HasChrome() const { return getChrome && putChrome; }
  // A call through an unbound function answers E_NOTIMPL.
  HRESULT Get(GetFn f, void* camera, std::int32_t* v) const { return f ? f(camera, v) : E_NOTIMPL; }
  HRESULT Put(PutFn f, void* camera, std::int32_t v) const { return f ? f(camera, v) : E_NOTIMPL; }
  HRESULT GetPara(void* camera, std::uint32_t id, std::int32_t* v) const {
    return getPara ? getPara(camera, id, v) : E_NOTIMPL;
  }
  HRESULT PutPara(void* camera, std::uint32_t id, std::int32_t v) const {
    return putPara ? putPara(camera, id, v) : E_NOTIMPL;
  }
};

}  // namespace lumavist::camerapane
