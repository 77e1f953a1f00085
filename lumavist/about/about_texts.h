// The texts of the About box: the product line with its marks, the window title (with
// the Japanese word order), the link rule, the build, version, compatibility and rights
// lines, and what Ctrl+C copies.
#pragma once

#include <functional>
#include <string_view>

#include <wx/string.h>

namespace lumavist::about {

// What the About box shows, from the edition file, the names step and the build.
struct AboutFacts {
  wxString application, display, company;
  wxString applicationMark, companyMark;  // "r", "tm" or other (no mark)
  wxString linkAddress, linkText;
  wxString telephone, email;
  wxString version;
  wxString buildDate;  // "Mmm dd yyyy", the day padded with a blank
  wxString buildTime;  // "hh:mm:ss"
  wxString language;   // the current interface language code
  bool companyInTitle = false;
  bool displayInTitle = false;
};

using TextOf = std::function<wxString(std::string_view key)>;

// "ids_rchar" for "r", "ids_tmchar" for "tm", else nothing.
wxString MarkText(const wxString& mark, const TextOf& text);
wxString ProductLine(const AboutFacts& facts, const TextOf& text);
wxString AboutTitle(const AboutFacts& facts, const TextOf& text);
wxString BuildLine(const AboutFacts& facts, const TextOf& text);
wxString VersionLine(const AboutFacts& facts, const TextOf& text);
wxString CompatibilityLine(const TextOf& text);
// The rights line: the build year and the company.
wxString RightsLine(const AboutFacts& facts);

enum class LinkShow { Hidden, TextOnly, Link };
// "0" in the text or the address hides the link; an empty address shows the text only.
LinkShow LinkKind(const AboutFacts& facts);
// The link's text (the address when no text was given).
wxString LinkLabel(const AboutFacts& facts);

// The telephone and e-mail lines show only when both are set.
bool ShowsContactLines(const AboutFacts& facts);

// Ctrl+C: product, rights, version, build and link lines, each that is not empty ended
// by CR LF.
wxString ClipboardText(const wxString& product, const wxString& rights, const wxString& version,
                       const wxString& build, const wxString& link);

// The build's own date and time texts.
AboutFacts WithBuildStamp(AboutFacts facts);

}  // namespace lumavist::about
