// Replacing a file without ever losing the old one: the new content is written to a
// fresh file beside the target (same folder, so the rename cannot cross file systems),
// flushed to the disk, and then renamed over the target in one step. Any failure on the
// way removes the new file and leaves the target as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace lumavist::viewfile {

// Fills the file at `temp` (it exists, empty); false with `error` set on failure.
using TempFileFiller = std::function<bool(const std::filesystem::path& temp, std::string& error)>;

// False with `error` set when the target could not be replaced; the target is then
// untouched. A new file takes the permissions a plain create would give it; a replaced
// file keeps its own.
// Temporary files of the same target left by a killed save, untouched for
// kStaleTempSeconds and locked by no writer, are removed first.
bool ReplaceFile(const std::filesystem::path& target, const TempFileFiller& fill, std::string& error);

inline constexpr long kStaleTempSeconds = 120;

}  // namespace lumavist::viewfile
