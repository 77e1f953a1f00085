#include "mainframe/extra_programs.h"

#include <unistd.h>

#include <algorithm>

#include <wx/utils.h>

namespace lumavist::mainframe {

std::optional<std::filesystem::path> ExtraProgramPath(const std::vector<shell::ExtraProgram>& extras,
                                                      std::size_t index, const std::filesystem::path& executable) {
  if (index >= extras.size() || executable.empty() || !executable.has_parent_path()) return std::nullopt;
  const shell::ExtraProgram& record = extras[index];
  std::string relative = (record.x64.empty() ? record.x86 : record.x64).utf8_string();
  if (relative.empty()) return std::nullopt;
  // The edition file may name the file with backslashes; it stays below the base folder
  // as written (a leading separator does not make it absolute).
  std::replace(relative.begin(), relative.end(), '\\', '/');
  relative.erase(0, relative.find_first_not_of('/'));
  if (relative.empty()) return std::nullopt;
  return executable.parent_path().parent_path() / relative;
}

void OpenExtraProgram(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0) {
    const std::string path = file.string();
    const char* argv[] = {path.c_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
    return;
  }
  wxLaunchDefaultApplication(wxString::FromUTF8(file.string()));
}

}  // namespace lumavist::mainframe
