/*
 * Cleans stored texts for use as name prefixes and extensions, building both rules on one trim,
 * and matches file names against patterns.
 */
#include "settings/text_rules.h"

#include <wx/filefn.h>

namespace lumavist::settings {

namespace {

bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

wxString TrimBlanks(const wxString& text) {
  std::size_t first = 0;
  std::size_t last = text.length();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.Mid(first, last - first);
}

wxString StripInvalidFileNameChars(const wxString& text) {
  const wxString invalid(kInvalidFileNameChars);
  wxString out;
  out.reserve(text.length());
  for (wxUniChar c : text)
    if (invalid.Find(c) == wxNOT_FOUND) out += c;
  return out;
}

wxString CleanNamePrefix(const wxString& text) { return StripInvalidFileNameChars(TrimBlanks(text)); }

wxString CleanExtension(const wxString& text, const wxString& def) {
  wxString ext = TrimBlanks(text);
  // Starts at 1 because trimming left no blank at index 0. "jpg  (JPEG Image)" is cut at index 3.
  for (std::size_t i = 1; i < ext.length(); ++i) {
    if (IsBlank(ext[i])) {
      ext.Truncate(i);
      break;
    }
  }
  return ext.empty() ? def : ext;
}

bool MatchesPattern(const wxString& name, const wxString& pattern) {
  // Lowering both sides makes the match ignore case; `false` lets '*' match a leading dot too.
  return wxMatchWild(pattern.Lower(), name.Lower(), false);
}

}  // namespace lumavist::settings
