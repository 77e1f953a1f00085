// Small text rules shared by the settings readers and the automatic file names.
#pragma once

#include <wx/string.h>

namespace lumavist::settings {

// The nine characters a file-name part may not hold: < > : " / \ | ? *
inline constexpr const char* kInvalidFileNameChars = "<>:\"/\\|?*";

// Leading and trailing white space removed (blanks, tabs, line breaks).
wxString TrimBlanks(const wxString& text);
// Every character of kInvalidFileNameChars removed.
wxString StripInvalidFileNameChars(const wxString& text);
// A name prefix as stored: trimmed, then the invalid characters removed.
wxString CleanNamePrefix(const wxString& text);
// An extension as stored ("jpg  (JPEG ...)"): trimmed and cut at the first blank after
// the first character; empty gives `def`.
wxString CleanExtension(const wxString& text, const wxString& def);

// Windows-style pattern match of a file name ('*' any run, '?' one character),
// without regard to case, as the shell's path matching does it.
bool MatchesPattern(const wxString& name, const wxString& pattern);

}  // namespace lumavist::settings
