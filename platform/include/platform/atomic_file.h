// Replacing a file without ever leaving it half written: the bytes go to a temporary file
// beside it, which is flushed to disk and then renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// A file that replaces `path` only when Commit succeeds. Writes go to a temporary file
// beside it through a fixed buffer, so a writer can stream a large file without holding
// it; a writer that fills in a header last may seek back, and read what it wrote.
// Destroyed without a successful Commit, it removes the temporary file.
class AtomicFileWriter {
 public:
  // `mode`: permission bits before the umask.
  explicit AtomicFileWriter(std::string path, mode_t mode = 0644);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The errno of the first failure (creating, writing, reading), 0 while all went well.
  int Error() const { return error_; }
  // Writes at the position, which moves past the bytes; false once anything failed.
  bool Write(const void* data, std::size_t size);
  // Moves the position (past the end leaves a hole that reads as zeros).
  void Seek(std::uint64_t offset) { at_ = offset; }
  std::uint64_t Position() const { return at_; }
  std::uint64_t Size() const;
  // Reads up to `size` bytes at the position and moves past them; the count read.
  std::size_t Read(void* data, std::size_t size);
  // Flushes the file to disk and renames it over the target. 0 or the errno of the
  // first failing step; on failure the old file is untouched and the temporary one is
  // gone. `beforeRename`, when set, runs after the temporary file is complete and before
  // it replaces the old one (tests stop there).
  int Commit(const std::function<void()>& beforeRename = {});

  static constexpr std::size_t kBufferBytes = 256 * 1024;

 private:
  bool Flush();
  bool PutAll(const std::uint8_t* data, std::size_t size, std::uint64_t offset);

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
  std::uint64_t at_ = 0;
  std::uint64_t size_ = 0;  // bytes on disk (the buffer may reach further)
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferAt_ = 0;  // file offset of buffer_[0]
  std::size_t buffered_ = 0;
};

// Writes `bytes` as the whole content of `path` with permission bits `mode` (before the
// umask). Returns 0 or the errno of the first failing step; on failure the old file is
// untouched and no temporary file is left behind. `beforeRename` as in Commit.
int ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode = 0644,
                          const std::function<void()>& beforeRename = {});

// A log kept while something runs, one whole record at a time: the file on disk always ends
// with a whole record. The first record goes to a temporary file beside the target, which
// replaces an older file of the name only once that record is on disk; later records are
// appended and flushed each. A record that cannot be written whole (a full disk) is cut
// off again and ends the log, leaving the records before it.
class RecordLog {
 public:
  RecordLog() = default;
  ~RecordLog() { Close(); }
  RecordLog(const RecordLog&) = delete;
  RecordLog& operator=(const RecordLog&) = delete;

  // Starts a log that will replace `path` (permission bits `mode` before the umask). 0 or
  // the errno of the failure; a log already open is closed first.
  int Open(const std::string& path, mode_t mode = 0644);
  // Appends `record` and flushes it to disk. 0, or the errno of the failure; the log is
  // then closed, its file holding the records before this one.
  int Append(std::string_view record);
  // Ends the log. A log without a record leaves the older file as it was.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  int Fail(int error);

  std::string path_;
  std::string temp_;  // empty once the log replaced the target
  int fd_ = -1;
  off_t size_ = 0;
};

}  // namespace platform
