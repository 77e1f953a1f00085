// The shared error boxes: a failure's own description, a translated sentence and the
// code in hexadecimal, in a warning box with the application's name as caption.
#pragma once

#include <cstdint>

#include <wx/string.h>

class wxWindow;

namespace lumavist::ui {

// The description of a system or library result code, ending with a line break, or the
// empty text for a code the program does not explain. HRESULTs of system errors
// (facility 7) are explained by their system error.
wxString SystemErrorText(std::uint32_t code);

// The box texts, without showing anything.
wxString SystemErrorBoxText(std::uint32_t code);
wxString LastErrorBoxText(std::uint32_t lastError);
wxString SystemErrorWithTextBoxText(std::uint32_t code, const wxString& text);

// The boxes (through ShowMessageBox, so tests can see them); each returns the box's
// answer, which callers ignore.
int ShowSystemError(wxWindow* parent, std::uint32_t code);
int ShowLastError(wxWindow* parent);  // the calling thread's last error
int ShowSystemErrorWithText(wxWindow* parent, std::uint32_t code, const wxString& text);

// A translated format used with one argument, only when it has the same conversions as
// the English one (a translation cannot bring its own); otherwise the English format.
wxString FormatChecked(const wxString& translated, const wxString& english, long number);
wxString FormatChecked(const wxString& translated, const wxString& english, const wxString& text);

}  // namespace lumavist::ui
