// Browsing as the program uses it so far: the browser's settings and its thumbnail cache
// folder.
#pragma once

#include <cstdint>
#include <filesystem>

#include <wx/string.h>

#include "settings/profile.h"

namespace lumavist::browse {

struct BrowserSettings {
  std::int32_t sortBy = 0;    // browse/sortby
  std::int32_t sortMode = 0;  // browse/sortmode
  bool largeMode = true;      // browse/bLargemode
  std::filesystem::path cacheFolder;  // empty when it cannot be made
};

// Reads the three browse settings and makes the thumbnail cache folder
// <user cache>/<company>/cache (owner-only), when the company name is a plain name.
BrowserSettings BrowserInit(const settings::Profile& profile, const wxString& company);

}  // namespace lumavist::browse
