/*
 * Opens files by path while refusing folders, pipes and devices, and reads them whole into a
 * caller's buffer up to a byte limit. The open step checks the descriptor it already holds, so the
 * file that was checked is the one later read. Functions report failure as an errno value, with 0
 * for success, which can then be turned into a sentence for the user.
 */
#include "platform/regular_file.h"

#include "platform/heap_tuning.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

}  // namespace

int OpenRegularFile(const std::filesystem::path& path, int& error) {
  int fd;
  do {
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before the type check
    // could reject it.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
    CloseKeepingErrno(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Only the one flag is dropped, so that callers get a descriptor with ordinary blocking reads.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    CloseKeepingErrno(fd);
    return -1;
  }
  error = 0;
  return fd;
}

std::FILE* OpenRegularFileStream(const std::filesystem::path& path, int& error) {
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor, and fclose closes it; on failure it must be closed
  // here.
  std::FILE* stream = ::fdopen(fd, "rb");
  if (!stream) {
    error = errno;
    CloseKeepingErrno(fd);
  }
  return stream;
}

namespace {

// The bytes go straight into the caller's kind of buffer: a text reader gets a string
// without a copy.
template <class Bytes>
int ReadInto(const std::filesystem::path& path, std::size_t maxBytes, Bytes& out) {
  out.clear();
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return error;
  // Closes the descriptor on every return, and also when a resize throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) return EFBIG;
  // One byte more than the file holds shows whether it grew since; a grown file is read on
  // to its end or past the bound.
  out.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got > maxBytes) {
        out.clear();
        return EFBIG;
      }
      // The extra byte lets an overlong file be noticed; at SIZE_MAX adding one would wrap to 0. A
      // file reporting size 0 but holding data fills its 1-byte buffer, which then grows to 65537
      // if the limit allows.
      const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
      out.resize(std::min(limit, got + std::max<std::size_t>(got, 65536)));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int readError = errno;
      out.clear();
      return readError;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Trims the unused tail: a 10-byte file gets an 11-byte buffer, reads 10, then reads 0 and ends
  // at 10.
  out.resize(got);
  return 0;
}

}  // namespace

int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  return ReadInto(path, maxBytes, out);
}

int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out) {
  return ReadInto(path, maxBytes, out);
}

void ByteBlock::clear() {
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
}

void ByteBlock::resize(std::size_t size) {
  if (size == size_) return;
  if (size == 0) return clear();
  auto* grown = static_cast<std::uint8_t*>(std::realloc(bytes_, size));
  // A failed realloc leaves the old block intact and still owned by bytes_.
  if (!grown) throw std::bad_alloc();
  if (size > size_) AdviseHugePages(grown, size);
  bytes_ = grown;
  size_ = size;
}

int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, ByteBlock& out) {
  try {
    return ReadInto(path, maxBytes, out);
  } catch (const std::bad_alloc&) {
    // Frees whatever was read before memory ran out, so a failure leaves the block empty.
    out.clear();
    return ENOMEM;
  }
}

std::string RegularFileErrorText(int error) {
  switch (error) {
    case 0: return {};
    case EISDIR: return "It is a folder, not a file.";
    case EINVAL: return "It is not a regular file (a pipe or a device, say).";
    case EFBIG: return "The file is larger than this program reads.";
    default: return std::string("The file cannot be opened: ") + std::strerror(error) + ".";
  }
}

}  // namespace platform
