// Every thread the library starts runs its work through RunWorker: an exception leaving a
// thread would end the host's whole process. What the body throws ends that thread's work
// instead, is logged with the thread's name, and comes back as the failure its owner reports
// the way it reports any other failure of that thread (a stream's error event, a failed
// request): E_OUTOFMEMORY for std::bad_alloc, E_FAIL for anything else.
#pragma once

#include "platform/wintypes.h"

namespace vondra {

// The failure for the exception being handled, logged under `where`. Call only inside a
// catch block.
HRESULT CaughtFailure(const char* where) noexcept;

// S_OK when `body` returned, else the failure it threw.
template <class F>
HRESULT RunWorker(const char* threadName, F&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (...) {
    return CaughtFailure(threadName);
  }
}

}  // namespace vondra
