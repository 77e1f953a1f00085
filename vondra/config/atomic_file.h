// Replacing a settings file without ever leaving it half written: the new text goes to a
// temporary file beside it, which is flushed to disk and then renamed over the old one.
#pragma once

#include <string>
#include <string_view>

namespace vondra {

// Writes `text` as the whole content of `path`. On failure the old file (if any) is
// untouched, no temporary file is left behind, and the cause is returned; empty on success.
// An existing file keeps its permission bits; a new one gets the process's default.
std::string ReplaceFileContent(const std::string& path, std::string_view text);

}  // namespace vondra
