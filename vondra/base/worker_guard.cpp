#include "base/worker_guard.h"

#include <exception>
#include <new>

#include "base/log.h"

namespace vondra {

HRESULT CaughtFailure(const char* where) noexcept {
  HRESULT hr = E_FAIL;
  const char* what = "unknown exception";
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    hr = E_OUTOFMEMORY;
    what = e.what();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  // Logging may itself run out of memory; the answer stands regardless.
  try {
    VONDRA_LOG_ERROR("%s: %s, hr = 0x%08x", where, what, static_cast<unsigned>(hr));
  } catch (...) {
  }
  return hr;
}

}  // namespace vondra
