// The per-user temporary folder and unpredictable temporary files in it. The folder is
// "<$TMPDIR or /tmp>/lumavist-<uid>", made with mode 0700 and used only when it is a real
// folder of this user that nobody else can enter, so no other user can plant or read a
// file there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumavist::image {

// The folder, made when missing; nullopt when it cannot be made or is not safe to use.
std::optional<std::filesystem::path> PrivateTempFolder();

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
