// The callbacks and contexts a caller gives the camera object, shared by the files that
// implement it (not part of its interface).
#pragma once

#include <cstdint>

#include "camera/base_impl.h"

namespace vondra {

// Callbacks and contexts given by the caller.
struct BaseImpl::Callbacks {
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
};

}  // namespace vondra
