/*
 * Puts new contents on disk so that readers of a path meet either the old file or a complete new
 * one. Both classes write to a temporary file in the same folder, sync its data, rename it over
 * the path and then sync the folder so that the rename itself lasts. AtomicFileWriter gathers
 * writes in one buffer and publishes at Commit, keeping a failure in error_ so that a caller may
 * check once at the end. RecordLog publishes with its first record and after that syncs each
 * further record in place.
 */
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "/var/a.txt" gives "/var".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolderOf(const std::string& path) {
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // Some file systems cannot fsync a folder (EINVAL); the data itself is already on disk.
    ::fsync(dir);
    ::close(dir);
  }
}

// A new file beside `path` for a writer that renames it into place: its descriptor (-1
// with errno set), the name in `temp`.
int CreateTempBeside(const std::string& path, mode_t mode, std::string& temp) {
  temp = path + ".tmp.XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    temp.clear();
    return -1;
  }
  // The mask can be read only by setting it, so it is put back at once. mkostemp creates the file
  // with mode 0600; mode 0666 under mask 022 becomes 0644 here.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, mode & ~mask) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    temp.clear();
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path, mode_t mode) : path_(std::move(path)) {
  fd_ = CreateTempBeside(path_, mode, temp_);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  // Not zeroed: only bytes written are ever flushed.
  buffer_.reset(new std::uint8_t[kBufferBytes]);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFileWriter::PutAll(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  // The furthest byte written, so rewriting an earlier part does not shrink the size.
  size_ = std::max(size_, offset);
  return true;
}

bool AtomicFileWriter::Flush() {
  if (buffered_ == 0) return error_ == 0;
  const bool ok = PutAll(buffer_.get(), buffered_, bufferAt_);
  // The bytes leave the buffer even when the write failed; error_ then makes each later Flush and
  // Write fail.
  bufferAt_ += buffered_;
  buffered_ = 0;
  return ok;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (error_ != 0 || fd_ < 0) return false;
  if (size == 0) return true;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The buffer holds one run of bytes: a write elsewhere sends it out first.
  if (buffered_ != 0 && at_ != bufferAt_ + buffered_ && !Flush()) return false;
  if (buffered_ == 0) bufferAt_ = at_;
  if (buffered_ + size > kBufferBytes) {
    // After this flush bufferAt_ equals at_, so a small block starts a new run there.
    if (!Flush()) return false;
    if (size >= kBufferBytes) {  // large blocks go straight out
      if (!PutAll(bytes, size, at_)) return false;
      at_ += size;
      bufferAt_ = at_;
      return true;
    }
  }
  std::memcpy(buffer_.get() + buffered_, bytes, size);
  buffered_ += size;
  at_ += size;
  return true;
}

// Buffered bytes count too: with 100 bytes on disk and 20 buffered from offset 90, the size is
// 110.
std::uint64_t AtomicFileWriter::Size() const { return std::max(size_, bufferAt_ + buffered_); }

std::size_t AtomicFileWriter::Read(void* data, std::size_t size) {
  // Buffered bytes must reach the file first, or pread would miss them.
  if (fd_ < 0 || !Flush()) return 0;
  std::size_t done = 0;
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (done < size) {
    const ssize_t n = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(at_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  at_ += done;
  return done;
}

int AtomicFileWriter::Commit(const std::function<void()>& beforeRename) {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  // Data goes to disk before the rename; the other way round, a crash could leave the new name on
  // an incomplete file.
  if (Flush() && ::fsync(fd_) != 0) error_ = errno;
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && beforeRename) beforeRename();
  if (error_ == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) error_ = errno;
  if (error_ != 0) return error_;  // the destructor removes the temporary file
  committed_ = true;
  SyncFolderOf(path_);
  return 0;
}

int ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode,
                          const std::function<void()>& beforeRename) {
  AtomicFileWriter file(path, mode);
  // The result can be ignored, as a failed write stays in error_ and Commit returns it.
  file.Write(bytes.data(), bytes.size());
  return file.Commit(beforeRename);
}

int RecordLog::Open(const std::string& path, mode_t mode) {
  Close();
  fd_ = CreateTempBeside(path, mode, temp_);
  if (fd_ < 0) return errno;
  path_ = path;
  size_ = 0;
  return 0;
}

int RecordLog::Fail(int error) {
  // What was on disk before this record stays; a torn record would spoil every later one.
  if (::ftruncate(fd_, size_) != 0 && error == 0) error = errno;
  Close();
  return error;
}

int RecordLog::Append(std::string_view record) {
  if (fd_ < 0) return EBADF;
  const char* data = record.data();
  std::size_t left = record.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd_) != 0) return Fail(errno);
  size_ += static_cast<off_t>(record.size());
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    SyncFolderOf(path_);
  }
  return 0;
}

void RecordLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // temp_ is set only until the first record is in place, so a log without a record leaves no
  // file.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace platform
