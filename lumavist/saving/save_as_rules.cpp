/*
 * Works out types, extensions and format ids from plain strings, so the dialog keeps no rules of
 * its own. A filter text is split into types, a type's patterns into extensions, and an extension
 * is looked up as a format id. The dialog syncs the name first and only then asks for the
 * confirmed format, because the name's own extension decides it.
 */
#include "saving/save_as_rules.h"

#include <optional>
#include <string>

#include <wx/arrstr.h>

#include "quessel/quessel.h"

namespace lumavist::saving {

std::vector<FileType> SplitFilter(const wxString& filter) {
  std::vector<FileType> types;
  // The '\0' turns off wxSplit's escape character, so a backslash in a filter stays an ordinary
  // character.
  wxArrayString parts = wxSplit(filter, '|', '\0');
  // Steps through pairs and drops an odd last part. "A|*.a||" splits into four parts, and the
  // empty second pair ends the list.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    types.push_back({parts[i], parts[i + 1]});
  }
  return types;
}

std::vector<wxString> PatternExtensions(const wxString& patterns) {
  std::vector<wxString> out;
  for (const wxString& p : wxSplit(patterns, ';', '\0')) {
    const int dot = p.Find('.');
    out.push_back(dot == wxNOT_FOUND ? wxString() : p.Mid(static_cast<std::size_t>(dot) + 1).Trim().Trim(false));
  }
  return out;
}

std::uint32_t FormatIdOfExtension(const wxString& extension, bool astronomy) {
  const wxString e = extension.Lower();
  // The program's own formats are tested before the library's table, so they win over a library
  // entry of the same extension.
  if (astronomy && (e == "fit" || e == "fits")) return kFormatFits;
  if (!astronomy && e == "raw") return kFormatRaw;
  if (!astronomy && e == "tft") return kFormatTft;
  if (e.empty()) return 0;
  for (const QuesselExtFmt* f = Quessel_ExtFmt(); f && f->extension; ++f) {
    std::u16string ext(f->extension);
    wxString w;
    for (char16_t c : ext) w += static_cast<wchar_t>(c);
    if (w.Lower() == e) return f->id;
  }
  return 0;
}

std::uint32_t FormatIdOfPatterns(const wxString& patterns, bool astronomy) {
  const std::vector<wxString> exts = PatternExtensions(patterns);
  return exts.empty() ? 0 : FormatIdOfExtension(exts.front(), astronomy);
}

// With "*.tif;*.tiff", "shot.png" becomes "shot.tif" while "shot.TIFF" stays as typed. Only the
// part after the last dot counts as the extension.
wxString SyncExtension(const wxString& name, const wxString& patterns) {
  wxString file = name.AfterLast('/');
  const std::vector<wxString> exts = PatternExtensions(patterns);
  if (exts.empty() || exts.front().empty() || exts.front() == "*") return file;
  const int dot = file.Find('.', true);
  if (dot != wxNOT_FOUND) {
    const wxString current = file.Mid(static_cast<std::size_t>(dot) + 1);
    for (const wxString& e : exts) {
      if (current.CmpNoCase(e) == 0) return file;
    }
    file.Truncate(static_cast<std::size_t>(dot));
  }
  return file + "." + exts.front().Lower();
}

std::uint32_t FormatIdOfConfirmedName(const wxString& name, const wxString& patterns, bool astronomy) {
  const wxString file = name.AfterLast('/');
  const int dot = file.Find('.', true);
  if (dot != wxNOT_FOUND) {
    const std::uint32_t id = FormatIdOfExtension(file.Mid(static_cast<std::size_t>(dot) + 1), astronomy);
    if (id != 0) return id;
  }
  return FormatIdOfPatterns(patterns, astronomy);
}

std::size_t SelectInitialType(const std::vector<FileType>& types, const wxString& initialName,
                              const wxString& preferredExtension, const wxString& storedExtension) {
  // Returns an optional because index 0 is a valid hit and must differ from "not found", which
  // lets the next candidate be tried.
  const auto find = [&](const wxString& ext) -> std::optional<std::size_t> {
    if (ext.empty()) return std::nullopt;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (types[i].patterns.empty()) return i;
      for (const wxString& e : PatternExtensions(types[i].patterns)) {
        if (e.CmpNoCase(ext) == 0) return i;
      }
    }
    return std::nullopt;
  };
  const wxString file = initialName.AfterLast('/');
  const int dot = file.Find('.', true);
  if (dot != wxNOT_FOUND) {
    if (const auto i = find(file.Mid(static_cast<std::size_t>(dot) + 1))) return *i;
  }
  if (const auto i = find(preferredExtension)) return *i;
  if (const auto i = find(storedExtension.BeforeFirst(' '))) return *i;
  return 0;
}

bool OptionOffered(std::uint32_t formatId) {
  // The own ids are tested first, so the library is asked only about other ids.
  return formatId == kFormatTft || formatId == kFormatFits || formatId == kFormatRaw || iopt_bDlg(formatId) != 0;
}

int BitsPerChannelOf(std::uint32_t bitCount) {
  if (bitCount >= 1 && bitCount <= 16) return static_cast<int>(bitCount);
  // 48 bits give 16 per channel; 24 and 32 bits fall through to 8.
  if (bitCount > 32) return static_cast<int>(bitCount / 3);
  return 8;
}

}  // namespace lumavist::saving
