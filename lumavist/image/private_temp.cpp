#include "image/private_temp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumavist::image {

std::optional<std::filesystem::path> PrivateTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path root = tmp && *tmp ? tmp : "/tmp";
  const std::filesystem::path folder = root / ("lumavist-" + std::to_string(getuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat: a symlink planted under the name is refused, not followed.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0077) != 0) {
    return std::nullopt;
  }
  return folder;
}

std::optional<TempFile> TempFile::Create(const std::string& prefix, const std::string& suffix) {
  const auto folder = PrivateTempFolder();
  if (!folder) return std::nullopt;
  std::string pattern = (*folder / (prefix + "XXXXXX" + suffix)).string();
  const int fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return TempFile(fd, pattern);
}

TempFile::~TempFile() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

bool TempFile::WriteAll(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace lumavist::image
