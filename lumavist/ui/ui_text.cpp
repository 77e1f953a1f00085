/*
 * Looks up interface texts by key and builds a few messages from them, with the key itself
 * standing in when there is no translation.
 */
#include "ui/ui_text.h"

#include <cerrno>

#include "lorvan/lorvan.h"
#include "platform/regular_file.h"

namespace lumavist::ui {

// A catalog text that happens to equal its key also counts as missing; UiText then returns that
// same key, so it loses nothing.
wxString TranslatedOrEmpty(std::string_view key) {
  const wxString& text = lorvan_string(key);
  return text == wxString::FromUTF8(key.data(), key.size()) ? wxString() : text;
}

wxString UiText(std::string_view key) {
  wxString text = TranslatedOrEmpty(key);
  return text.empty() ? wxString::FromUTF8(key.data(), key.size()) : text;
}

wxString CannotOpenFileText(int error) {
  wxString text = UiText("ids_erropenfile");
  if (error == EISDIR || error == EINVAL) text += "\n" + wxString::FromUTF8(platform::RegularFileErrorText(error));
  return text;
}

wxString NameTooLongText(int mostCharacters) { return wxString::Format(UiText("ids_nametolong"), mostCharacters); }

bool EnglishInterface() { return lorvan_current() == "en"; }

}  // namespace lumavist::ui
