// The callbacks and contexts a caller gives the camera object. The camera object owns
// them; its stream engine reads the data, event and frame hooks from the same record.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "vondra/icam.h"

namespace vondra {

struct CameraCallbacks {
  VondraExposureCallback exposure = nullptr;
  void* exposureCtx = nullptr;
  VondraChromeCallback chrome = nullptr;
  void* chromeCtx = nullptr;
  VondraTempTintCallback tempTint = nullptr;
  void* tempTintCtx = nullptr;
  VondraWhiteBalanceCallback whiteBalance = nullptr;
  void* whiteBalanceCtx = nullptr;
  VondraBlackBalanceCallback blackBalance = nullptr;
  void* blackBalanceCtx = nullptr;
  VondraRawFrameHook rawHook = nullptr;
  void* rawHookCtx = nullptr;
  VondraHistogramCallbackV2 histogramV2 = nullptr;
  void* histogramV2Ctx = nullptr;
  VondraEventCallback event = nullptr;
  VondraEventCallbackExt eventExt = nullptr;
  void* eventCtx = nullptr;
  // Fixed by start.
  VondraDataCallbackV1 dataV1 = nullptr;
  VondraDataCallbackV2 dataV2 = nullptr;
  VondraDataCallbackV4 dataV4 = nullptr;
  VondraDataCallbackExt dataExt = nullptr;
  VondraBufferProvider bufferProvider = nullptr;
  void* dataCtx = nullptr;
  // Window-message delivery.
  void* window = nullptr;
  std::uint32_t message = 0;

  // The notification callbacks and the raw hook are set by the host while the stream's
  // threads fire them: each is set and read together with its context under this lock,
  // and called outside it.
  mutable std::mutex notifyLock;
  template <class F>
  void Set(F& fn, void*& ctx, F newFn, void* newCtx) {
    std::lock_guard lock(notifyLock);
    fn = newFn;
    ctx = newCtx;
  }
  template <class F>
  std::pair<F, void*> Get(const F& fn, void* const& ctx) const {
    std::lock_guard lock(notifyLock);
    return {fn, ctx};
  }

  // A push callback takes the frames.
  bool Push() const { return dataV1 || dataV2 || dataV4 || dataExt; }
  // No push callback, but an event callback: frames wait for pulls.
  bool Pull() const { return !Push() && (event || eventExt); }
};

}  // namespace vondra
