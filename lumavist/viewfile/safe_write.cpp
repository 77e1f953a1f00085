#include "viewfile/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

bool ReplaceFile(const std::filesystem::path& target, const TempFileFiller& fill, std::string& error) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // ".name.XXXXXX.ext": hidden while it is written, and its extension still names the format.
  const std::string extension = target.extension().string();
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
  close(fd);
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
