/*
 * Turns failure codes and translated sentences into warning boxes. SystemErrorText looks a code up
 * in one of two fixed tables; the BoxText functions join its description, or a general translated
 * sentence, with the code in hexadecimal, and the Show functions pass the result on to
 * ShowMessageBox. Apart from that path, FormatChecked fills one argument into a translated format,
 * after comparing its conversions with the English ones so that an unfitting conversion does not
 * reach wxString::Format.
 */
#include "ui/error_boxes.h"

#include <wx/msgdlg.h>

#include "platform/wintypes.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::ui {
namespace {

struct CodeText {
  std::uint32_t code;
  const char* text;
};

// System error descriptions of the codes the program reports.
constexpr CodeText kSystemTexts[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {14, "Not enough memory resources are available to complete this operation."},
    {21, "The device is not ready."},
    {23, "Data error (cyclic redundancy check)."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {50, "The request is not supported."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {121, "The semaphore timeout period has expired."},
    {170, "The requested resource is in use."},
    {1167, "The device is not connected."},
    {1460, "This operation returned because the timeout period expired."},
    {10060, "A connection attempt failed because the connected party did not properly respond after a period of "
            "time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
};

// Generic result codes that are not system errors.
constexpr CodeText kResultTexts[] = {
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
};

// Linear search, so the tables need no order; nullptr means the code is not listed.
const char* Find(const CodeText* begin, const CodeText* end, std::uint32_t code) {
  for (const CodeText* it = begin; it != end; ++it)
    if (it->code == code) return it->text;
  return nullptr;
}

wxString Hex(std::uint32_t code) { return wxString::Format("0x%08x", code); }

// The conversions of a printf format ("%%" is none), in order.
wxString Conversions(const wxString& format) {
  // Collects only the conversion letters: "%-5d of %s%%" gives "ds".
  wxString out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    while (j < format.size() && wxStrchr(wxT("-+ #0123456789.lhz"), format[j])) ++j;
    // "!" equals neither "d" nor "s", so FormatChecked returns such a text unformatted.
    if (j >= format.size()) return "!";  // a lone trailing '%'
    if (format[j] != '%') out += wxString(format[j]);
    // Continues after the conversion letter; otherwise the second '%' of "%%" would start a
    // conversion of its own.
    i = j;
  }
  return out;
}

wxString PickFormat(const wxString& translated, const wxString& english) {
  // Order counts and width does not: "%5d" can replace "%d", but "%s %d" for "%d %s" falls back to
  // English.
  return Conversions(translated) == Conversions(english) ? translated : english;
}

int ShowWarning(wxWindow* parent, const wxString& text) {
  return ShowMessageBox(parent, text, wxOK | wxICON_EXCLAMATION);
}

}  // namespace

wxString SystemErrorText(std::uint32_t code) {
  const char* text = nullptr;
  if (code < 0x10000) {
    text = Find(std::begin(kSystemTexts), std::end(kSystemTexts), code);
  } else if ((code & 0xFFFF0000u) == 0x80070000u) {
    // The low 16 bits hold the system error: 0x80070005 is looked up as 5, "Access is denied."
    text = Find(std::begin(kSystemTexts), std::end(kSystemTexts), code & 0xFFFFu);
  } else {
    text = Find(std::begin(kResultTexts), std::end(kResultTexts), code);
  }
  // The line break is added only to a found text, so callers can test for an unknown code with
  // empty().
  return text ? wxString::FromUTF8(text) + "\n" : wxString();
}

wxString SystemErrorBoxText(std::uint32_t code) {
  const wxString system = SystemErrorText(code);
  // No separator is needed, as the description ends its own line: 5 gives "Access is denied.",
  // then 0x00000005 below it.
  if (!system.empty()) return system + Hex(code);
  return UiText("ids_errgeneric") + "\n" + Hex(code);
}

wxString LastErrorBoxText(std::uint32_t lastError) {
  // Zero means no error was recorded, so the general sentence stands without a code.
  return lastError == 0 ? UiText("ids_errgeneric") : SystemErrorBoxText(lastError);
}

wxString SystemErrorWithTextBoxText(std::uint32_t code, const wxString& text) {
  const wxString system = SystemErrorText(code);
  if (!system.empty()) return text + "\n" + system + Hex(code);
  return text + "\n" + UiText("ids_errgeneric") + "\n" + Hex(code);
}

int ShowSystemError(wxWindow* parent, std::uint32_t code) { return ShowWarning(parent, SystemErrorBoxText(code)); }

// The error is read before any text is looked up or box created, since those calls could replace
// it.
int ShowLastError(wxWindow* parent) { return ShowWarning(parent, LastErrorBoxText(::GetLastError())); }

int ShowSystemErrorWithText(wxWindow* parent, std::uint32_t code, const wxString& text) {
  return ShowWarning(parent, SystemErrorWithTextBoxText(code, text));
}

wxString FormatChecked(const wxString& translated, const wxString& english, long number) {
  const wxString format = PickFormat(translated, english);
  // "%d" takes an int: wx checks the argument's type against the conversion.
  return Conversions(format) == "d" ? wxString::Format(format, static_cast<int>(number)) : format;
}

wxString FormatChecked(const wxString& translated, const wxString& english, const wxString& text) {
  const wxString format = PickFormat(translated, english);
  // `text` is passed as an argument, so a '%' inside it is not taken for a conversion.
  return Conversions(format) == "s" ? wxString::Format(format, text) : format;
}

}  // namespace lumavist::ui
