/*
 * Looks up one or two translation keys through ui::UiText and, for a pair, formats the two texts
 * into one label.
 */
#include "preferences/pref_texts.h"

#include "ui/ui_text.h"

namespace lumavist::preferences {

wxString PrefText(std::string_view key) { return ui::UiText(key); }

wxString PrefJoin(std::string_view first, std::string_view second) {
  return wxString::Format("%s (%s)", PrefText(first), PrefText(second));
}

wxString PrefPlus(std::string_view first, std::string_view second) {
  return wxString::Format("%s + %s", PrefText(first), PrefText(second));
}

}  // namespace lumavist::preferences
