/*
 * Builds a per-user folder tree under the temporary root, hands out files inside it and clears
 * what dead processes left. Requests go from the user folder to an instance or exports folder, and
 * each folder is checked for type, owner and mode before use. The one shared state is a
 * mutex-guarded map from user folder to this process's instance folder, so repeated requests get
 * the same folder. Folder names carry the pid, which lets a later tidy-up tell abandoned folders
 * from live ones.
 */
#include "image/private_temp.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

namespace lumavist::image {
namespace {

constexpr std::string_view kInstancePrefix = "instance-";
constexpr const char* kExportsName = "exports";

// A real folder (lstat: a planted symlink is refused, not followed) of this user that
// nobody else can enter.
bool IsPrivateFolder(const std::filesystem::path& folder) {
  // Mode 0700 passes; 0750 leaves 0050 after the mask and is refused.
  struct stat st {};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

std::optional<std::filesystem::path> MakePrivateFolder(const std::filesystem::path& folder) {
  // EEXIST is normal after an earlier run. The check that follows decides whether the existing
  // folder is usable; its mode is never repaired here.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsPrivateFolder(folder)) return std::nullopt;
  return folder;
}

// Signal 0 delivers nothing and only tests for existence. EPERM means the process exists but may
// not be signalled, so it counts as running.
bool ProcessRuns(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// The instance folders this process made, by user folder (tests move TMPDIR about). A
// child made by fork has its own pid and so makes its own.
struct InstanceFolders {
  std::mutex mutex;
  std::map<std::filesystem::path, std::filesystem::path> byRoot;
};
InstanceFolders& Instances() {
  static InstanceFolders folders;
  return folders;
}

// The caller holds the mutex. An entry made before a fork, or whose folder has gone or changed
// mode, is dropped from the map, while the disk is left alone.
std::optional<std::filesystem::path> OwnFolderLocked(InstanceFolders& folders, const std::filesystem::path& root) {
  const auto it = folders.byRoot.find(root);
  if (it == folders.byRoot.end()) return std::nullopt;
  if (InstanceFolderPid(it->second.filename().string()) != getpid() || !IsPrivateFolder(it->second)) {
    folders.byRoot.erase(it);
    return std::nullopt;
  }
  return it->second;
}

bool WriteWhole(int fd, std::string_view content) {
  // A write may take only part of the content, so the loop resumes at `done`; an interrupted call
  // is repeated.
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::filesystem::path UserTempFolderPath() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. User 1000 then gets /tmp/lumavist-1000.
  const std::filesystem::path root = tmp && *tmp ? tmp : "/tmp";
  return root / ("lumavist-" + std::to_string(getuid()));
}

}  // namespace

std::optional<std::filesystem::path> UserTempFolder() { return MakePrivateFolder(UserTempFolderPath()); }

std::optional<int> InstanceFolderPid(const std::string& name) {
  if (name.rfind(kInstancePrefix, 0) != 0) return std::nullopt;
  const char* first = name.data() + kInstancePrefix.size();
  const char* last = name.data() + name.size();
  int pid = 0;
  const auto [end, ec] = std::from_chars(first, last, pid);
  // "instance-4711-aB3xYz" gives 4711. "instance-4711" has no dash after the number and
  // "instance--5-x" parses as -5, so both are refused, as is a number too large for int. Only
  // positive pids may pass, because kill treats 0 and negative values as process groups.
  if (ec != std::errc() || end == first || end == last || *end != '-' || pid <= 0) return std::nullopt;
  return pid;
}

std::optional<std::filesystem::path> PrivateTempFolder() {
  const auto user = UserTempFolder();
  if (!user) return std::nullopt;
  InstanceFolders& folders = Instances();
  // Held over both lookup and creation, so two threads asking at once cannot make two folders.
  std::lock_guard lock(folders.mutex);
  if (auto own = OwnFolderLocked(folders, *user)) return own;
  // mkdtemp makes the folder 0700 under a name nobody can guess.
  std::string pattern = (*user / (std::string(kInstancePrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
  // Replaces the X's inside `pattern`, which afterwards holds the real path.
  if (!mkdtemp(pattern.data())) return std::nullopt;
  const std::filesystem::path folder(pattern);
  if (!IsPrivateFolder(folder)) return std::nullopt;
  folders.byRoot[*user] = folder;
  return folder;
}

std::optional<std::filesystem::path> MadePrivateTempFolder() {
  InstanceFolders& folders = Instances();
  std::lock_guard lock(folders.mutex);
  // Takes the bare path instead of UserTempFolder, which would create the folder.
  return OwnFolderLocked(folders, UserTempFolderPath());
}

std::optional<std::filesystem::path> ExportsFolder() {
  const auto user = UserTempFolder();
  if (!user) return std::nullopt;
  return MakePrivateFolder(*user / kExportsName);
}

std::optional<std::filesystem::path> CreateExportFile(const std::string& prefix, const std::string& suffix,
                                                      std::string_view content) {
  const auto folder = ExportsFolder();
  if (!folder) return std::nullopt;
  std::string path = (*folder / (prefix + "XXXXXX" + suffix)).string();
  // The suffix length tells mkostemps where the six X's end; they must stand directly before the
  // suffix.
  const int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const bool written = WriteWhole(fd, content);
  // The close comes first in the test so the descriptor is released even after a failed write. A
  // close error also counts as a failed write.
  if (close(fd) != 0 || !written) {
    unlink(path.c_str());
    return std::nullopt;
  }
  return std::filesystem::path(path);
}

int TidyTemporaryFolders(std::chrono::system_clock::time_point now, std::chrono::hours keep) {
  const auto user = UserTempFolder();
  if (!user) return 0;
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(*user, ec)) {
    const std::optional<int> pid = InstanceFolderPid(entry.path().filename().string());
    // Only real folders of this user: whatever else sits under such a name is left alone.
    if (!pid || *pid == getpid() || ProcessRuns(*pid) || !IsPrivateFolder(entry.path())) continue;
    std::error_code removeError;
    std::filesystem::remove_all(entry.path(), removeError);
    if (!removeError) ++removed;
  }
  const std::filesystem::path exports = *user / kExportsName;
  if (!IsPrivateFolder(exports)) return removed;
  // A file dated exactly at this limit is kept; only strictly older ones go.
  const auto oldest = now - keep;
  for (const auto& entry : std::filesystem::directory_iterator(exports, ec)) {
    struct stat st {};
    // Reads a symlink's own time, not its target's; remove_all likewise deletes just the link.
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    if (std::chrono::system_clock::from_time_t(st.st_mtime) >= oldest) continue;
    std::error_code removeError;
    std::filesystem::remove_all(entry.path(), removeError);
    if (!removeError) ++removed;
  }
  return removed;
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
  // A moved-from object holds -1 and skips this, so the file is removed once, by its last holder.
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

bool TempFile::WriteAll(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Writes at the descriptor's current position, so successive calls append. After a failure, the
  // bytes already written stay in the file.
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
