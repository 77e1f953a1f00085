// Replacing a file without ever leaving it half written: the bytes go to a temporary file
// beside it, which is flushed to disk and then renamed over the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <sys/types.h>

namespace platform {

// Writes `bytes` as the whole content of `path` with permission bits `mode` (before the
// umask). Returns 0 or the errno of the first failing step; on failure the old file is
// untouched and no temporary file is left behind. `beforeRename`, when set, runs after
// the temporary file is complete and before it replaces the old one (tests stop there).
int ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode = 0644,
                          const std::function<void()>& beforeRename = {});

}  // namespace platform
