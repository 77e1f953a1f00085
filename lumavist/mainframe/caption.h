// The main window's caption, the text of the idle status pane, the help document and
// the menu text of an extra program: rules over the edition settings and the names.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <wx/string.h>

#include "edition_file.h"

namespace lumavist::mainframe {

// The caption: the edition's title for `language` (no fallback language); else
// `appdisplay` when the edition asks for it and it is not empty; else "<company>
// <application>" when the edition asks for the company and there is one, else the
// application name. Nothing (caption unchanged) without an application name.
std::optional<wxString> MainWindowCaption(const shell::EditionSettings& edition, const wxString& company,
                                          const wxString& application, const wxString& language);

// The text of the idle status pane: as the caption but never the per-language title,
// and "Lumavist" without an application name.
wxString NamePaneText(const shell::EditionSettings& edition, const wxString& company, const wxString& application);

// The help PDF: "<parent of the program's folder>/help/<language>.pdf" when the language
// is not "en" and that file exists, else ".../help/en.pdf" when it exists, else nothing.
using FileExists = std::function<bool(const std::filesystem::path&)>;
std::optional<std::filesystem::path> FindHelpDocument(const std::filesystem::path& executable, const wxString& language,
                                                      const FileExists& exists);

// Menu text of an extra program: its title in `language`, else in "en", else the name
// of the file it starts (x64 before x86).
wxString ExtraProgramTitle(const shell::ExtraProgram& program, const wxString& language);

}  // namespace lumavist::mainframe
