// No C++ exception may cross the C interface into a host, which could not catch it: every
// export runs its work through one of these guards. std::bad_alloc answers E_OUTOFMEMORY,
// any other exception E_FAIL; both are logged with the export's name. An export whose
// result is not an HRESULT names the value it answers instead.
#pragma once

#include <type_traits>

#include "platform/wintypes.h"

namespace vondra {

// The answer for the exception being handled: call only inside a catch block.
HRESULT CaughtExportFailure(const char* exportName) noexcept;

// For exports answering an HRESULT (or an int that carries one), and for void exports.
template <class F>
auto Guarded(const char* exportName, F&& body) noexcept -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  static_assert(std::is_void_v<R> || std::is_same_v<R, HRESULT>, "name the failure value with GuardedOr");
  try {
    return body();
  } catch (...) {
    const HRESULT hr = CaughtExportFailure(exportName);
    if constexpr (!std::is_void_v<R>) return hr;
  }
}

// For exports answering a pointer, a count or a measure: `failed` after an exception.
template <class F>
std::invoke_result_t<F&> GuardedOr(const char* exportName, std::invoke_result_t<F&> failed, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    (void)CaughtExportFailure(exportName);
    return failed;
  }
}

}  // namespace vondra
