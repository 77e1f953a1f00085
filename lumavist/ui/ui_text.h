// Texts of the shared controls, through the translation layer.
#pragma once

#include <string_view>

#include <wx/string.h>

namespace lumavist::ui {

// The translation of `key`, or an empty text when no catalog has one. The translation
// layer answers an unknown key with the key itself; here that counts as "no text", so
// callers can apply their "empty translation leaves the text" rules. English comes from
// the English catalog, so a key the code uses is never empty there.
wxString TranslatedOrEmpty(std::string_view key);

// TranslatedOrEmpty, or the key itself when there is no text at all.
wxString UiText(std::string_view key);

// "The file cannot be opened" for an errno of platform::OpenRegularFile and its kin; a
// folder or a pipe chosen as the file is named on a second line, as the plain text says
// nothing of it.
wxString CannotOpenFileText(int error);

// "The name is too long" with the longest name the field takes, in characters.
wxString NameTooLongText(int mostCharacters);

// True when the interface language is English.
bool EnglishInterface();

}  // namespace lumavist::ui
