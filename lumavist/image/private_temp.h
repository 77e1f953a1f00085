// The program's temporary folders. "<$TMPDIR or /tmp>/lumavist-<uid>" is the user's own
// folder (mode 0700, used only when it is a real folder of this user that nobody else can
// enter, so no other user can plant or read a file there). Inside it:
//   instance-<pid>-XXXXXX  one per running instance, made on first use with an unguessable
//                          name; removed at that instance's exit, or by a later start once
//                          the process is gone. Several instances (the astronomy edition
//                          allows them) never share or remove each other's files.
//   exports                files handed to desktop programs (workbooks, HTML pages). Exit
//                          leaves them, as the program that shows them may still hold them;
//                          a later start prunes the old ones.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumavist::image {

// How long a handed-out file is kept before a start removes it.
inline constexpr std::chrono::hours kExportKeepTime{24 * 7};

// The user's folder, made when missing; nullopt when it cannot be made or is not safe.
std::optional<std::filesystem::path> UserTempFolder();

// This instance's folder, made when missing; nullopt when it cannot be made or is not safe.
std::optional<std::filesystem::path> PrivateTempFolder();

// This instance's folder under the current root when this process made one; nothing is made.
std::optional<std::filesystem::path> MadePrivateTempFolder();

// The exports folder, made when missing; nullopt when it cannot be made or is not safe.
std::optional<std::filesystem::path> ExportsFolder();

// A new file "<prefix>XXXXXX<suffix>" in the exports folder holding `content` (mode 0600);
// nullopt when it could not be made or written whole (nothing is left behind then).
std::optional<std::filesystem::path> CreateExportFile(const std::string& prefix, const std::string& suffix,
                                                      std::string_view content = {});

// Start-up tidying: the instance folders of processes that no longer run, and exported
// files older than `keep` (by modification time, against `now`). Returns how many entries
// went.
int TidyTemporaryFolders(std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                         std::chrono::hours keep = kExportKeepTime);

// The process id an instance folder's name carries; nullopt for any other name.
std::optional<int> InstanceFolderPid(const std::string& name);

// A new file "<prefix>XXXXXX<suffix>" in the private folder, open for reading and
// writing; removed when the object goes.
class TempFile {
 public:
  static std::optional<TempFile> Create(const std::string& prefix, const std::string& suffix);
  TempFile(TempFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Writes all of `size` bytes; false on a write error.
  bool WriteAll(const void* data, std::size_t size);

 private:
  TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace lumavist::image
