/*
 * TempPathBeside picks a name, WriteFileAtomically fills that file and CommitTempFile renames it
 * over the target. TempFileGuard answers for the temporary file until Commit, which passes that
 * duty to CommitTempFile.
 */
#include "saving/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <system_error>

namespace lumavist::saving {

std::filesystem::path TempPathBeside(const std::filesystem::path& target, bool keepExtension) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (;;) {
    char name[40];
    std::snprintf(name, sizeof name, ".save-%016llx", static_cast<unsigned long long>(random()));
    std::string ext = keepExtension ? target.extension().string() : ".tmp";
    if (ext.find_first_of("()[]") != std::string::npos) ext = ".tmp";
    std::filesystem::path candidate = folder / (name + ext);
    std::error_code ec;
    // The name is free only at this moment, so a caller still has to create it exclusively, as
    // WriteFileAtomically does.
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

bool CommitTempFile(const std::filesystem::path& temp, const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (!ec) return true;
  // Another file system: copy beside the target first, so the target changes in one step.
  if (ec == std::errc::cross_device_link) {
    const std::filesystem::path near = TempPathBeside(target);
    if (std::filesystem::copy_file(temp, near, ec) && !ec) {
      std::filesystem::rename(near, target, ec);
      if (!ec) {
        std::filesystem::remove(temp, ec);
        return true;
      }
    }
    // Reached when the copy or the second rename failed: a partial copy must not stay beside the
    // target.
    std::filesystem::remove(near, ec);
  }
  std::filesystem::remove(temp, ec);
  return false;
}

TempFileGuard::~TempFileGuard() {
  if (done_) return;
  std::error_code ec;
  std::filesystem::remove(temp_, ec);
}

bool TempFileGuard::Commit(const std::filesystem::path& target) {
  // Set before the move, since CommitTempFile removes the temporary file itself when it fails.
  done_ = true;
  return CommitTempFile(temp_, target);
}

bool WriteFileAtomically(const std::filesystem::path& target, const std::function<bool(std::FILE*)>& body) {
  const std::filesystem::path temp = TempPathBeside(target);
  // O_EXCL: never write through a name someone else just created.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  TempFileGuard guard(temp);
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return false;
  }
  bool ok = body(file);
  // Each call stands left of `&& ok`, so the file is flushed, synced and closed even after `body`
  // failed. fflush comes before fsync, which covers only what has left the stdio buffer.
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(::fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok && guard.Commit(target);
}

}  // namespace lumavist::saving
