#include "viewfile/safe_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace lumavist::viewfile {
namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

mode_t CreateMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool SyncFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool TempLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Temporary files of earlier saves of this target that a killed program left behind: hidden
// files of the picture's size the user never sees. One still being written is locked by its
// writer, or has been written to lately (a filler may have replaced the locked file).
void RemoveStaleTemps(const std::filesystem::path& folder, const std::string& stem, const std::string& extension) {
  const std::string prefix = "." + stem + ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + 6, std::string::npos, extension) != 0 ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                     name.begin() + static_cast<std::ptrdiff_t>(prefix.size() + 6), TempLetter)) {
      continue;
    }
    const int fd = open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool old = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::time(nullptr) - st.st_mtime > kStaleTempSeconds;
    if (old && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(it->path().c_str());
    close(fd);
  }
}

}  // namespace

bool ReplaceFile(const std::filesystem::path& target, const TempFileFiller& fill, std::string& error) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // ".name.XXXXXX.ext": hidden while it is written, and its extension still names the format.
  const std::string extension = target.extension().string();
  RemoveStaleTemps(folder, target.stem().string(), extension);
  std::string pattern = (folder / ("." + target.stem().string() + ".XXXXXX")).string() + extension;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText("The file cannot be created");
    return false;
  }
  const std::filesystem::path temp(name.data());
  struct stat old {};
  const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : CreateMode();
  fchmod(fd, mode);
  // Held while the file is written: a save of the same target elsewhere leaves it alone.
  flock(fd, LOCK_EX);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  auto discard = [&temp] {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  };
  if (!fill(temp, error)) {
    if (error.empty()) error = "The file cannot be written.";
    discard();
    return false;
  }
  // A filler may have replaced the file rather than written into it.
  chmod(temp.c_str(), mode);
  if (!SyncFile(temp)) {
    error = ErrnoText("The file cannot be written");
    discard();
    return false;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    error = ErrnoText("The file cannot be replaced");
    discard();
    return false;
  }
  return true;
}

}  // namespace lumavist::viewfile
