// Catalog files and the rules applied to them, apart from any window.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lorvan/lorvan.h"

namespace lorvan_detail {

struct Catalog {
  LorvanLanguage language;
  std::unordered_map<std::string, wxString> strings;
  std::map<wxString, wxString> menus;
  std::map<std::string, std::map<std::string, wxString>> dialogs;
};

// Parses a catalog file's JSON. False (with a reason) when it is not a catalog.
bool ParseCatalog(std::string_view json, Catalog& out, std::string& error);

// The printf conversions of a text, in order ("%%" is not one): each entry is the
// conversion with its length modifier and '*' markers, flags and widths removed
// ("%-8.3lf" -> "lf", "%*d" -> "*d", "%1$s" -> "1$s").
std::vector<std::string> PrintfConversions(const wxString& text);

// Removes the translated strings whose conversions differ from the English ones.
// Returns the keys removed.
std::vector<std::string> DropMismatchedFormats(Catalog& translated, const Catalog& english);

// Whether a text is a plain language code usable as a file name ("de", "pt-BR", "hans").
bool IsLanguageCode(const wxString& code);

// The user's language from a locale name as found in LANGUAGE/LC_ALL/LC_MESSAGES/LANG
// ("de_DE.UTF-8" -> "de", "zh_TW" -> "hant", "zh_CN" -> "hans", "C" -> "en").
wxString LanguageFromLocaleName(std::string_view locale);
// The same from the environment.
wxString LanguageFromEnvironment();

// The English catalog compiled into the library.
std::string_view BuiltinCatalog();

}  // namespace lorvan_detail
