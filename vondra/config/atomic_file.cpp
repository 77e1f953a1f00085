/*
 * Settles the real target and its permission bits first, then writes, syncs, closes and renames a
 * temporary file in that order. Errors up to the rename come back as text naming the step and the
 * system's reason; what happens to the directory sync afterwards is not reported.
 */
#include "config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vondra {

namespace {

namespace fs = std::filesystem;

std::string Cause(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  // Without a readable "Umask:" line a new file gets 0666 & ~022 = 0644.
  return 022;
}

}  // namespace

std::string ReplaceFileContent(const std::string& path, std::string_view text) {
  if (path.empty()) return "empty path";
  fs::path target(path);
  std::error_code ec;
  // Through a link the file it names is replaced, not the link.
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return "cannot resolve link: " + ec.message();
  }
  if (fs::is_directory(target, ec)) return "is a directory";

  mode_t mode = 0666 & ~CurrentUmask();
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The same directory means the same file system, which rename needs. For "cam.ini" the template
  // is ".cam.ini.XXXXXX"; mkostemp fills in the X's in place, so `temp` then holds the real name
  // for unlink and rename.
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Cause("cannot create a temporary file", errno);

  auto fail = [&](const char* what) {
    // Saved first, because close and unlink may overwrite errno.
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return Cause(what, err);
  };
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write failed");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkostemp creates the file with mode 0600, and fchmod does not apply the umask, so `mode` must
  // already have it taken off.
  if (::fchmod(fd, mode) != 0) return fail("cannot set permissions");
  if (::fsync(fd) != 0) return fail("fsync failed");
  // `fail` is not used from here on: it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Cause("close failed", err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Cause("rename failed", err);
  }
  // Make the rename itself durable.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

}  // namespace vondra
