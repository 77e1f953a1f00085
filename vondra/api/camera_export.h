// The guard of an export that takes a camera handle: the export guard around the handle's
// admission. A null handle runs the body unchanged (each export answers it, or takes its
// branch without a camera). A handle that is not open (closed, or never given out) is not
// touched: the export answers VONDRA_E_HANDLE, or `failed`. An open one runs the body as a
// call inside the handle, which a close waits for before the camera goes.
#pragma once

#include <type_traits>

#include "api/export_guard.h"
#include "api/open_cameras.h"
#include "platform/wintypes.h"
#include "vondra/vondra.h"

namespace vondra {

// The process library's table of open cameras.
OpenCameras& ProcessOpenCameras();

// For exports answering a pointer: `failed` for a handle that is not open, or after an
// exception.
template <class F>
auto GuardedCameraOr(const char* exportName, ICam* h, std::invoke_result_t<F&> failed, F&& body) noexcept
    -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  return GuardedOr(exportName, failed, [&]() -> R {
    if (!h) return body();
    const CameraCall call(ProcessOpenCameras(), h);
    if (!call.Admitted()) return failed;
    return body();
  });
}

// For exports answering an HRESULT: VONDRA_E_HANDLE for a handle that is not open; an
// exception answers as the export guard says.
template <class F>
HRESULT GuardedCamera(const char* exportName, ICam* h, F&& body) noexcept {
  static_assert(std::is_same_v<std::invoke_result_t<F&>, HRESULT>, "name the failure value with GuardedCameraOr");
  return Guarded(exportName, [&]() -> HRESULT {
    if (!h) return body();
    const CameraCall call(ProcessOpenCameras(), h);
    if (!call.Admitted()) return static_cast<HRESULT>(VONDRA_E_HANDLE);
    return body();
  });
}

}  // namespace vondra
