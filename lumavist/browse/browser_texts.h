// Texts the browser's windows show: translated ones, and paths as the toolkit takes them.
#pragma once

#include <filesystem>

#include <wx/string.h>

#include "browse/browser_windows.h"

namespace lumavist::browse {

// The translation of `key`, or `fallback` when there is none.
inline wxString Text(Browser& b, const char* key, const char* fallback) {
  if (b.Services().text) {
    const wxString t = b.Services().text(key);
    if (!t.empty() && t != key) return t;
  }
  return fallback;
}

inline wxString Native(const std::filesystem::path& p) { return wxString(p.native().c_str(), wxConvFile); }

}  // namespace lumavist::browse
