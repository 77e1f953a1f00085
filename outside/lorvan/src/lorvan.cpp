/*
 * Loads translation catalogs and answers text lookups, by key or by English menu label, from one
 * state shared by the whole process. lorvan_init chooses an English catalog and a current one and
 * lists the folder's languages; string and menu lookups then try the current catalog before
 * English. Functions that read the state lock its mutex and call EnsureStarted, so they also work
 * before lorvan_init, with the built-in English. The helpers that take a State& leave the locking
 * to their caller, as the mutex is not recursive.
 */
#include "lorvan/lorvan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "catalog.h"
#include "platform/debug_output.h"
#include "platform/dynlib.h"

namespace {

using lorvan_detail::Catalog;

// The library's one state. Catalogs are never freed while the process runs, so every
// reference handed out stays valid after a later lorvan_init.
struct State {
  std::mutex mutex;
  std::vector<std::unique_ptr<Catalog>> catalogs;  // every catalog ever loaded
  // Null until the first lookup or lorvan_init; EnsureStarted takes that null as the sign to
  // start. Points into catalogs, as current does.
  const Catalog* english = nullptr;
  const Catalog* current = nullptr;
  std::unordered_map<std::string, std::unique_ptr<wxString>> unknown;  // keys without a text
  std::vector<LorvanLanguage> languages;
  std::filesystem::path folder;
};

State& TheState() {
  static State state;
  return state;
}

// Takes ownership and returns a plain pointer. Growing the vector moves the unique_ptrs, not the
// catalogs, so earlier pointers stay good.
const Catalog* Keep(State& s, std::unique_ptr<Catalog> c) {
  s.catalogs.push_back(std::move(c));
  return s.catalogs.back().get();
}

const Catalog* LoadBuiltin(State& s) {
  auto c = std::make_unique<Catalog>();
  std::string error;
  if (!lorvan_detail::ParseCatalog(lorvan_detail::BuiltinCatalog(), *c, error)) {
    platform::OutputDebugString("lorvan: built-in catalog unusable: " + error + "\n");
    // A fresh object drops whatever the failed parse may have written; with no strings in it,
    // Lookup ends up returning the keys.
    c = std::make_unique<Catalog>();
    c->language.code = "en";
    c->language.name = "English";
  }
  return Keep(s, std::move(c));
}

// Null when the file cannot be opened, does not parse or names another language than its file
// name; callers treat these cases alike.
std::unique_ptr<Catalog> LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream text;
  text << in.rdbuf();
  auto c = std::make_unique<Catalog>();
  std::string error;
  if (!lorvan_detail::ParseCatalog(text.str(), *c, error)) {
    platform::OutputDebugString("lorvan: " + file.string() + ": " + error + "\n");
    return nullptr;
  }
  // The file's name decides the language it serves.
  if (c->language.code != wxString::FromUTF8(file.stem().string())) return nullptr;
  return c;
}

void EnsureStarted(State& s) {
  if (!s.english) {
    s.english = LoadBuiltin(s);
    s.current = s.english;
    s.languages = {s.english->language};
  }
}

std::vector<LorvanLanguage> ScanLanguages(const std::filesystem::path& folder, const Catalog& english) {
  std::vector<LorvanLanguage> list{english.language};
  std::error_code ec;
  // With the error code a missing folder gives an empty range instead of an exception, so the list
  // is then English alone.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json" || entry.path().stem() == "en") continue;
    if (auto c = LoadFile(entry.path())) list.push_back(c->language);
  }
  // Sorting starts at the second element to keep English first: en, then de, ja.
  std::sort(list.begin() + 1, list.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
  return list;
}

const wxString& Lookup(std::string_view key) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  EnsureStarted(s);
  const std::string k(key);
  for (const Catalog* c : {s.current, s.english}) {
    const auto it = c->strings.find(k);
    if (it != c->strings.end()) return it->second;
  }
  // A key without a text is its own text. It is stored once, so repeated lookups return the same
  // object.
  auto& slot = s.unknown[k];
  if (!slot) slot = std::make_unique<wxString>(wxString::FromUTF8(k));
  return *slot;
}

}  // namespace

bool lorvan_init(const wxString& folderText, const wxString& language) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  std::filesystem::path folder(folderText.utf8_string());
  // A relative folder counts from the executable's directory, not from the working directory.
  if (folder.is_relative()) folder = std::filesystem::path(platform::ExecutableDirectory()) / folder;
  s.folder = folder.lexically_normal();

  // English: the built-in catalog unless the folder carries its own.
  const Catalog* english = nullptr;
  if (auto file = LoadFile(s.folder / "en.json")) english = Keep(s, std::move(file));
  if (!english) english = LoadBuiltin(s);
  s.english = english;

  const bool automatic = language.empty() || language.CmpNoCase("auto") == 0;
  wxString code = automatic ? lorvan_detail::LanguageFromEnvironment() : language;
  const bool valid = lorvan_detail::IsLanguageCode(code);
  // Set before the language's file is tried, so any failure below leaves English in use.
  s.current = english;
  bool found = valid && code == "en";
  if (valid && code != "en") {
    if (auto c = LoadFile(s.folder / (code.utf8_string() + ".json"))) {
      // A dropped key is then found in English by Lookup, so a caller's format arguments still fit
      // the text.
      for (const auto& key : lorvan_detail::DropMismatchedFormats(*c, *english)) {
        platform::OutputDebugString("lorvan: " + code.utf8_string() + " text of " + key +
                                    " has other conversions than English; English is used\n");
      }
      s.current = Keep(s, std::move(c));
      found = true;
    }
  }
  s.languages = ScanLanguages(s.folder, *english);
  // "auto" succeeds even when the language has no catalog; an explicit "fr" without a usable
  // fr.json returns false, with English in place.
  return found || automatic;
}

const wxString& lorvan_string(std::string_view key) { return Lookup(key); }

const wxString& lorvan_dlgtext(std::string_view key) { return Lookup(key); }

// Returns a copy, since the fallback is the caller's own argument.
wxString lorvan_menutext(const wxString& english) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  EnsureStarted(s);
  for (const Catalog* c : {s.current, s.english}) {
    const auto it = c->menus.find(english);
    if (it != c->menus.end()) return it->second;
  }
  return english;
}

const wxString& lorvan_current() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  EnsureStarted(s);
  return s.current->language.code;
}

const std::vector<LorvanLanguage>& lorvan_list() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  EnsureStarted(s);
  return s.languages;
}

namespace lorvan_detail {

// The dialog table of a template: English entries overridden by the current language's.
bool DialogEntries(std::string_view templateName, std::map<std::string, wxString>& entries) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  EnsureStarted(s);
  bool found = false;
  // English goes first so that the current language overwrites it entry by entry; Lookup searches
  // the other way round because it stops at the first hit.
  for (const Catalog* c : {s.english, s.current}) {
    const auto it = c->dialogs.find(std::string(templateName));
    if (it == c->dialogs.end()) continue;
    found = true;
    for (const auto& [k, v] : it->second) entries[k] = v;
  }
  return found;
}

}  // namespace lorvan_detail
