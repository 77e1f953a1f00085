// Data files delivered beside the program and named after it (<program>.exml, .dis, ...).
#pragma once

#include <filesystem>
#include <string_view>

namespace lumavist::shell {

// Builds the path of the file named like the program (its extension replaced by
// `extension`, e.g. ".exml"): in the folder above the program's folder when the file
// exists there, else in the program's folder. True when the file exists. `path` is left
// empty when the program's own file name cannot be read (empty `executable`).
bool GetProgramFilePath(std::filesystem::path& path, std::string_view extension,
                        const std::filesystem::path& executable);
// The same for the running program.
bool GetProgramFilePath(std::filesystem::path& path, std::string_view extension);

}  // namespace lumavist::shell
