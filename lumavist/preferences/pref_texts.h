// Texts of the preferences sheet by translation key: the catalog's text, else the key.
#pragma once

#include <string_view>

#include <wx/string.h>

namespace lumavist::preferences {

wxString PrefText(std::string_view key);
// "%s (%s)" of two keys' texts.
wxString PrefJoin(std::string_view first, std::string_view second);
// "%s + %s" of two keys' texts.
wxString PrefPlus(std::string_view first, std::string_view second);

}  // namespace lumavist::preferences
