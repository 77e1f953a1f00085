// Opening and reading files that must be regular files. The open never blocks: a FIFO or a
// device chosen in a file's place would otherwise hold the reader until something writes
// to it. Such a file is refused once open, before anything is read or allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A descriptor open for reading (close-on-exec, blocking reads), or -1 with `error` set:
// the open's errno, EISDIR for a folder, EINVAL for anything else that is not a regular
// file.
int OpenRegularFile(const std::filesystem::path& path, int& error);

// The same as a stdio stream opened "rb"; null with `error` set.
std::FILE* OpenRegularFileStream(const std::filesystem::path& path, int& error);

struct StreamCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueStream = std::unique_ptr<std::FILE, StreamCloser>;

// The whole of a regular file of at most `maxBytes` bytes: 0 with `out` filled, or an
// errno (OpenRegularFile's, EFBIG above the bound, the read's). The size is checked before
// anything is allocated; a file that grows while it is read is refused the same way.
int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::vector<std::uint8_t>& out);

// Bytes in a malloc'd block that is not zero-filled when it grows and has huge-page advice:
// a picture file of tens of megabytes read at once costs no pass of zeroes and few page faults.
class ByteBlock {
 public:
  ByteBlock() = default;
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;
  ~ByteBlock() { clear(); }
  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  void clear();
  // New bytes are left as they come; throws std::bad_alloc when memory runs out.
  void resize(std::size_t size);

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};
int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, ByteBlock& out);
int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out);

// Why a file could not be opened or read by the functions above, as a sentence: a folder
// and a pipe or device are named as such, EFBIG as too large, anything else by the system.
std::string RegularFileErrorText(int error);

}  // namespace platform
