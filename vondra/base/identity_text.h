// The identity texts a camera answers by name (hardware, FPGA and firmware versions, the
// production date): the interface hands over a bare buffer whose documented size is 64
// bytes, so every back end copies into that much at most.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/wintypes.h"

namespace vondra {

inline constexpr std::size_t kIdentityTextBytes = 64;

// The text with its terminator; a text that does not fit is refused, not cut.
inline HRESULT CopyIdentityText(std::string_view text, void* out, std::size_t length = kIdentityTextBytes) {
  if (!out) return E_POINTER;
  if (length < text.size() + 1) return E_LENGTHMISMATCH;
  std::memcpy(out, text.data(), text.size());
  static_cast<char*>(out)[text.size()] = 0;
  return S_OK;
}

}  // namespace vondra
