/*
 * Parses one language's JSON catalog, weeds out translations whose printf conversions differ from
 * the English ones, and derives a language code from locale settings. ParseCatalog insists on a
 * valid language code but skips single entries of the wrong type. DropMismatchedFormats works on
 * two parsed catalogs and compares what PrintfConversions extracts from each text. IsLanguageCode
 * serves both the parser and the locale conversion, so both hold codes to one rule.
 */
#include "catalog.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

namespace lorvan_detail {
namespace {

wxString FromJson(const nlohmann::json& v) { return wxString::FromUTF8(v.get<std::string>()); }

}  // namespace

bool ParseCatalog(std::string_view json, Catalog& out, std::string& error) {
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "not a JSON object";
    return false;
  }
  // Filled aside and moved to out only at the end, so a rejected catalog leaves out untouched and
  // sets error alone.
  Catalog c;
  const auto lang = doc.find("language");
  if (lang == doc.end() || !lang->is_object() || !lang->contains("code") || !(*lang)["code"].is_string()) {
    error = "no language code";
    return false;
  }
  c.language.code = FromJson((*lang)["code"]);
  if (!IsLanguageCode(c.language.code)) {
    error = "bad language code";
    return false;
  }
  if (auto it = lang->find("name"); it != lang->end() && it->is_string()) c.language.name = FromJson(*it);
  if (auto it = lang->find("name2"); it != lang->end() && it->is_string()) c.language.name2 = FromJson(*it);
  if (auto it = lang->find("selectable"); it != lang->end() && it->is_boolean()) c.language.selectable = it->get<bool>();
  if (c.language.name.empty()) c.language.name = c.language.code;

  if (auto it = doc.find("strings"); it != doc.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      if (value.is_string()) c.strings.emplace(key, FromJson(value));
    }
  }
  if (auto it = doc.find("menus"); it != doc.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      if (value.is_string()) c.menus.emplace(wxString::FromUTF8(key), FromJson(value));
    }
  }
  if (auto it = doc.find("dialogs"); it != doc.end() && it->is_object()) {
    for (const auto& [name, table] : it->items()) {
      if (!table.is_object()) continue;
      auto& entries = c.dialogs[name];
      for (const auto& [control, value] : table.items()) {
        if (value.is_string()) entries.emplace(control, FromJson(value));
      }
    }
  }
  out = std::move(c);
  return true;
}

// Lists the conversions in order, keeping what decides the argument taken: position, stars, length
// and letter. Flags, plain widths and precisions are dropped, so "%-5.2f of %ld" gives "f" and
// "ld".
std::vector<std::string> PrintfConversions(const wxString& text) {
  const std::string s = text.utf8_string();
  std::vector<std::string> result;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 1 < s.size() && s[i + 1] == '%') {
      ++i;
      continue;
    }
    std::string conv;
    std::size_t j = i + 1;
    // Positional argument "n$".
    std::size_t k = j;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    // Digits count as a position only before a $; otherwise j stays put and they are skipped below
    // as flags or width.
    if (k > j && k < s.size() && s[k] == '$') {
      conv = s.substr(j, k + 1 - j);
      j = k + 1;
    }
    while (j < s.size() && std::string_view("-+ #0'").find(s[j]) != std::string_view::npos) ++j;
    if (j < s.size() && s[j] == '*') {
      conv += '*';
      ++j;
    }
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j < s.size() && s[j] == '.') {
      ++j;
      if (j < s.size() && s[j] == '*') {
        conv += '*';
        ++j;
      }
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    }
    while (j < s.size()) {
      if (s.compare(j, 3, "I64") == 0 || s.compare(j, 3, "I32") == 0) {
        conv += s.substr(j, 3);
        j += 3;
      } else if (std::string_view("hlLqjztwI").find(s[j]) != std::string_view::npos) {
        conv += s[j++];
      } else {
        break;
      }
    }
    if (j < s.size()) conv += s[j];
    result.push_back(conv);
    i = j;
  }
  return result;
}

std::vector<std::string> DropMismatchedFormats(Catalog& translated, const Catalog& english) {
  std::vector<std::string> dropped;
  for (auto it = translated.strings.begin(); it != translated.strings.end();) {
    const auto en = english.strings.find(it->first);
    // Order counts: "%s %d" against "%d %s" is a mismatch. A key that English lacks has nothing to
    // compare with and stays.
    if (en != english.strings.end() && PrintfConversions(en->second) != PrintfConversions(it->second)) {
      dropped.push_back(it->first);
      it = translated.strings.erase(it);
    } else {
      ++it;
    }
  }
  return dropped;
}

bool IsLanguageCode(const wxString& code) {
  if (code.empty() || code.length() > 32) return false;
  for (const wxUniChar c : code) {
    const auto v = c.GetValue();
    // Dots and slashes fail here, so a code stays a plain stem for its "<code>.json" file.
    const bool ok = (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9') || v == '-' || v == '_';
    if (!ok) return false;
  }
  return true;
}

wxString LanguageFromLocaleName(std::string_view locale) {
  // "de_DE.UTF-8" is cut to "de_DE", lowered to "de_de" and ends up as "de".
  const std::size_t cut = locale.find_first_of(".@:");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en";
  std::string lower(locale);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '-') c = '_';
  }
  if (lower.rfind("zh", 0) == 0) {
    // Chinese is split by script: "zh-Hant-TW" and "zh_TW" give "hant", while "zh_CN" and a bare
    // "zh" give "hans".
    if (lower.find("hant") != std::string::npos || lower == "zh_tw" || lower == "zh_hk" || lower == "zh_mo") {
      return "hant";
    }
    return "hans";
  }
  const wxString code = wxString::FromUTF8(lower.substr(0, lower.find('_')));
  return IsLanguageCode(code) ? code : wxString("en");
}

wxString LanguageFromEnvironment() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The first variable that is set and not empty decides, even when it yields English. Its value
    // may be a list, of which only the first entry is used: "de:fr" gives "de".
    if (v && *v) {
      std::string_view value(v);
      return LanguageFromLocaleName(value.substr(0, value.find(':')));
    }
  }
  return "en";
}

}  // namespace lorvan_detail
