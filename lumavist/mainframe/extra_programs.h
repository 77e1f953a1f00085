// The extra programs the edition file names (commands 30700-30709): where each one is,
// and starting it without a shell, so no file name can become a command.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "edition_file.h"

namespace lumavist::mainframe {

// The file of extra program `index`: its 64-bit path when set, else its 32-bit one,
// relative to the folder above the program's folder. Nothing for an index past the list,
// a record without a path, or an empty `executable`.
std::optional<std::filesystem::path> ExtraProgramPath(const std::vector<shell::ExtraProgram>& extras,
                                                      std::size_t index, const std::filesystem::path& executable);

// Starts a program file directly (an argument vector, no shell) and opens any other file
// with the desktop's default application. The outcome is not looked at.
void OpenExtraProgram(const std::filesystem::path& file);

}  // namespace lumavist::mainframe
