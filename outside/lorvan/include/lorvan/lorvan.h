// lorvan: the program's translation layer. Texts by key ("ids_..."), dialogs by template
// name ("IDD_..."), menus by their English item texts, the language list and the current
// language.
//
// Catalogs: one JSON file per language, "<code>.json", in the translation folder:
//   {
//     "language": {"code": "de", "name": "Deutsch", "name2": "German", "selectable": true},
//     "strings":  {"ids_zoom": "Zoom", ...},
//     "menus":    {"&File": "&Datei", "&Open...": "&Öffnen...", ...},
//     "dialogs":  {"IDD_ABOUTBOX": {"caption": "Info", "IDC_VERSION": "Version", "1001": "..."}}
//   }
// English is built into the library (and may be overridden by an "en.json" in the
// folder); every lookup falls back to English, then to the key itself. A translated
// string whose printf conversions differ from the English one is not used, so a
// translation can never feed a format the wrong arguments.
#pragma once

#include <string_view>
#include <vector>

#include <wx/string.h>

class wxWindow;
class wxMenu;
class wxMenuBar;

struct LorvanLanguage {
  bool selectable = true;
  wxString code;   // "en", "de", "ja", "hans", "hant", ...
  wxString name;   // name in its own language
  wxString name2;  // second name (e.g. in English), may be empty
};

// Loads the catalog of `language` from `folder` ("auto": the user's language from the
// environment). A relative folder is taken from the program's folder. A language without
// a catalog, or a code that is not a plain language code, gives English and returns
// false ("auto" always returns true). May be called again; texts handed out earlier stay
// valid for the whole run.
bool lorvan_init(const wxString& folder, const wxString& language);

// The text of a key; the key itself when no catalog has it. The reference stays valid
// for the whole run.
const wxString& lorvan_string(std::string_view key);
// A text shown in a dialog by key (same tables as lorvan_string).
const wxString& lorvan_dlgtext(std::string_view key);
// The translation of an English menu text ("&Rename..."), or the text itself.
wxString lorvan_menutext(const wxString& english);

// Translates a dialog (or any window) by its template name: the "caption" entry sets the
// title; every descendant whose window name or decimal id is an entry gets that label.
// Returns false when no catalog has the template.
bool lorvan_dialog(wxWindow* window, std::string_view templateName);
// Translates menu item texts (keeping their accelerators), recursively into sub-menus.
void lorvan_menu(wxMenu* menu);
void lorvan_menu(wxMenuBar* menuBar);

// The code of the current language ("en" before lorvan_init).
const wxString& lorvan_current();
// Every language with a catalog in the folder, English first (valid until the next
// lorvan_init).
const std::vector<LorvanLanguage>& lorvan_list();
