/*
 * Picks texts by falling through a list of sources until one is not empty. The window caption and
 * the status pane share NamesText for the edition and program names, while the help file and the
 * extra program's title each have their own order of fallback.
 */
#include "mainframe/caption.h"

#include <wx/filename.h>

namespace lumavist::mainframe {
namespace {

// Returns nothing just when neither an edition display name applies nor an application name is
// given. An edition display name wins even with an empty application name.
std::optional<wxString> NamesText(const shell::EditionSettings& edition, const wxString& company,
                                  const wxString& application) {
  if (edition.oem.showappdisplayonmainwindow && !edition.oem.appdisplay.empty()) return edition.oem.appdisplay;
  if (application.empty()) return std::nullopt;
  if (edition.oem.showcompanyonmainwindow && !company.empty()) return company + " " + application;
  return application;
}

}  // namespace

std::optional<wxString> MainWindowCaption(const shell::EditionSettings& edition, const wxString& company,
                                          const wxString& application, const wxString& language) {
  // A title stored as an empty string counts as missing, so the names are used instead.
  if (auto it = edition.titles.find(language); it != edition.titles.end() && !it->second.empty()) return it->second;
  return NamesText(edition, company, application);
}

wxString NamePaneText(const shell::EditionSettings& edition, const wxString& company, const wxString& application) {
  if (edition.oem.showappdisplayonmainwindow && !edition.oem.appdisplay.empty()) return edition.oem.appdisplay;
  if (application.empty()) return "Lumavist";
  // The dereference is valid because the empty application name, the one case without a result,
  // has been handled above.
  return *NamesText(edition, company, application);
}

std::optional<std::filesystem::path> FindHelpDocument(const std::filesystem::path& executable, const wxString& language,
                                                      const FileExists& exists) {
  if (executable.empty()) return std::nullopt;
  // The first parent_path drops the file name, the second its folder: "/opt/app/bin/prog" gives
  // "/opt/app/help".
  const std::filesystem::path help = executable.parent_path().parent_path() / "help";
  if (language != "en" && !language.empty()) {
    // The code comes from the catalog list; it is a plain language code, never a path.
    std::filesystem::path localized = help / (language.ToStdString() + ".pdf");
    // A code with a slash, backslash or dot is not looked up and falls through to English.
    if (language.find_first_of("/\\.") == wxString::npos && exists(localized)) return localized;
  }
  std::filesystem::path english = help / "en.pdf";
  if (exists(english)) return english;
  return std::nullopt;
}

wxString ExtraProgramTitle(const shell::ExtraProgram& program, const wxString& language) {
  for (const wxString& code : {language, wxString("en")}) {
    if (auto it = program.titles.find(code); it != program.titles.end() && !it->second.empty()) return it->second;
  }
  // GetName drops folder and extension, so "tools/stitch.exe" gives "stitch".
  const wxString& file = program.x64.empty() ? program.x86 : program.x64;
  return wxFileName(file).GetName();
}

}  // namespace lumavist::mainframe
