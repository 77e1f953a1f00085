// Replacing a file without ever leaving it half written: the new content goes to a
// temporary file in the target's folder, which is renamed over the target only once
// every write succeeded. A failed or abandoned write removes the temporary file and
// leaves any older file of that name as it was.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>

namespace lumavist::saving {

// A fresh, not yet existing name in the folder of `target` (hidden, ".tmp" at the end, or
// the target's own extension when `keepExtension`), free of the characters some writers
// read as syntax.
std::filesystem::path TempPathBeside(const std::filesystem::path& target, bool keepExtension = false);

// Moves `temp` over `target` (rename, or copy and remove across file systems). False,
// with `temp` removed, when neither works.
bool CommitTempFile(const std::filesystem::path& temp, const std::filesystem::path& target);

// Removes the temporary file on scope exit unless it was committed.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::filesystem::path temp) : temp_(std::move(temp)) {}
  ~TempFileGuard();
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  const std::filesystem::path& Path() const { return temp_; }
  // CommitTempFile; the guard has nothing left to remove afterwards.
  bool Commit(const std::filesystem::path& target);

 private:
  std::filesystem::path temp_;
  bool done_ = false;
};

// Opens a temporary file beside `target` for binary writing, runs `body` on it, and
// replaces `target` only when the body returned true and the file closed cleanly.
bool WriteFileAtomically(const std::filesystem::path& target, const std::function<bool(std::FILE*)>& body);

}  // namespace lumavist::saving
