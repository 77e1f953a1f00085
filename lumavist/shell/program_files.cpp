/*
 * Finds a data file that shares the program's base name, trying two folders in a fixed order.
 */
#include "program_files.h"

#include <system_error>

#include "platform/dynlib.h"

namespace lumavist::shell {

bool GetProgramFilePath(std::filesystem::path& path, std::string_view extension,
                        const std::filesystem::path& executable) {
  path.clear();
  if (executable.empty() || !executable.has_filename()) return false;
  std::filesystem::path name = executable.filename();
  name.replace_extension(std::filesystem::path(extension));
  const std::filesystem::path folder = executable.parent_path();
  std::error_code ec;
  const std::filesystem::path above = folder.parent_path() / name;
  // For "/app" the folder "/" is its own parent, and for "bin/app" the parent is empty; both skip
  // this candidate. A file system error counts as not found instead of throwing.
  if (folder.has_parent_path() && folder.parent_path() != folder && std::filesystem::is_regular_file(above, ec)) {
    path = above;
    return true;
  }
  path = folder / name;
  return std::filesystem::is_regular_file(path, ec);
}

bool GetProgramFilePath(std::filesystem::path& path, std::string_view extension) {
  return GetProgramFilePath(path, extension, std::filesystem::path(platform::ExecutablePath()));
}

}  // namespace lumavist::shell
