// The database and reports as the program uses them so far: the database connection on
// message 1170 and the default report templates.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include <wx/string.h>

namespace lumavist::database {

// Connects the image database (message 1170 to the main frame). Until the database
// exists there is nothing to connect.
void ConnectDatabase();

// A template file name "@<hex>.<ext>": the hexadecimal digit pairs are the UTF-16LE bytes
// of the real name. Returns the decoded name with the same extension; nothing when a
// character is not a hexadecimal digit, the bytes do not form UTF-16 text, or the result
// is not a plain file name. Other names are returned unchanged.
std::optional<wxString> ReportTemplateTargetName(const wxString& fileName);

// Copies every file matching `pattern` ("*.docx" or "*.xlsx", without regard to case;
// not folders, not hidden files) from `sourceFolder` into `userFolder` (created when
// missing), under its decoded name, replacing files of the same name. Returns how many
// files were copied.
std::size_t CopyDefaultReportTemplates(const wxString& pattern, const std::filesystem::path& sourceFolder,
                                       const std::filesystem::path& userFolder);
// The source folder: "mso" in the folder above the program's folder.
std::filesystem::path ReportTemplateSourceFolder(const std::filesystem::path& executable);

// The office programs' auto-recover folders do not exist here: nothing to delete.
inline void DeleteOfficeReportFolder(bool /*word*/) {}

}  // namespace lumavist::database
