/*
 * Turns the facts about an edition into the finished strings of an About box, looking up
 * translatable words by key through the caller's callback. Nothing is kept between calls, but the
 * build and rights lines need the date that WithBuildStamp fills in beforehand. The link label
 * follows the link rule, so both always agree on whether a link is shown.
 */
#include "about/about_texts.h"

namespace lumavist::about {

wxString MarkText(const wxString& mark, const TextOf& text) {
  if (mark == "r") return text("ids_rchar");
  if (mark == "tm") return text("ids_tmchar");
  return wxString();
}

wxString ProductLine(const AboutFacts& f, const TextOf& text) {
  // A display name is used as it stands, without marks.
  if (!f.display.empty()) return f.display;
  const wxString appMark = MarkText(f.applicationMark, text);
  // Avoids repeating a name: company "Foo" with application "Foo View" gives "Foo View" rather
  // than "Foo Foo View", and the company's mark is dropped.
  if (f.application.Contains(f.company) || f.company.Contains(f.application)) return f.application + appMark;
  return wxString::Format("%s%s %s%s", f.company, MarkText(f.companyMark, text), f.application, appMark);
}

wxString AboutTitle(const AboutFacts& f, const TextOf& text) {
  const wxString about = text("ids_about");
  const bool japanese = f.language == "ja";
  // The display name takes precedence over the company flag; when it is empty, the flag has no
  // effect and the next rules decide.
  if (f.displayInTitle && !f.display.empty())
    return japanese ? wxString::Format("%s %s", f.display, about) : wxString::Format("%s %s", about, f.display);
  if (f.companyInTitle)
    return japanese ? wxString::Format("%s %s %s", f.company, f.application, about)
                    : wxString::Format("%s %s %s", about, f.company, f.application);
  return japanese ? wxString::Format("%s %s", f.application, about) : wxString::Format("%s %s", about, f.application);
}

wxString BuildLine(const AboutFacts& f, const TextOf& text) {
  return wxString::Format("%s: %s %s", text("ids_built"), f.buildDate, f.buildTime);
}

// The architecture is the one compiled for, not one asked of the running machine.
wxString VersionLine(const AboutFacts& f, const TextOf& text) {
#if defined(__x86_64__)
  const char* architecture = "x64";
#elif defined(__aarch64__)
  const char* architecture = "arm64";
#else
  const char* architecture = "32-bit";
#endif
  return wxString::Format("%s: %s, %s", text("ids_version"), architecture, f.version);
}

wxString CompatibilityLine(const TextOf& text) { return wxString::Format("%s: Linux", text("ids_compatible")); }

wxString RightsLine(const AboutFacts& f) {
  // The year is the last four characters of "Mmm dd yyyy"; a shorter date leaves it out.
  const wxString year = f.buildDate.length() >= 4 ? f.buildDate.Right(4) : wxString();
  wxString line = wxString::FromUTF8("Copyright \u00a9");
  for (const wxString* part : {&year, &f.company})
    if (!part->empty()) line += " " + *part;
  return line;
}

LinkShow LinkKind(const AboutFacts& f) {
  // Tested first, so a "0" text hides the link even when the address is usable.
  if (f.linkText == "0" || f.linkAddress == "0") return LinkShow::Hidden;
  if (f.linkAddress.empty()) return f.linkText.empty() ? LinkShow::Hidden : LinkShow::TextOnly;
  return LinkShow::Link;
}

wxString LinkLabel(const AboutFacts& f) {
  // Without this check a hiding "0" would come back as the label.
  if (LinkKind(f) == LinkShow::Hidden) return wxString();
  return f.linkText.empty() ? f.linkAddress : f.linkText;
}

bool ShowsContactLines(const AboutFacts& f) { return !f.telephone.empty() && !f.email.empty(); }

wxString ClipboardText(const wxString& product, const wxString& rights, const wxString& version,
                       const wxString& build, const wxString& link) {
  wxString out;
  for (const wxString* line : {&product, &rights, &version, &build, &link})
    if (!line->empty()) out += *line + "\r\n";
  return out;
}

AboutFacts WithBuildStamp(AboutFacts facts) {
  // Both macros expand when this source file is compiled, so a build that does not recompile it
  // keeps the earlier stamp.
  facts.buildDate = __DATE__;
  facts.buildTime = __TIME__;
  return facts;
}

}  // namespace lumavist::about
