#include "ui/ui_text.h"

#include "lorvan/lorvan.h"

namespace lumavist::ui {

wxString TranslatedOrEmpty(std::string_view key) {
  const wxString& text = lorvan_string(key);
  return text == wxString::FromUTF8(key.data(), key.size()) ? wxString() : text;
}

wxString UiText(std::string_view key) {
  wxString text = TranslatedOrEmpty(key);
  return text.empty() ? wxString::FromUTF8(key.data(), key.size()) : text;
}

bool EnglishInterface() { return lorvan_current() == "en"; }

}  // namespace lumavist::ui
