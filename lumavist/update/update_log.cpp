/*
 * Sends numbered printf-style lines to the debugger output and, between open and close, to a log
 * file, with one mutex guarding the file handle so that threads can share the log.
 */
#include "update/update_log.h"

#include <unistd.h>

#include <cstdarg>
#include <string>

#include "platform/debug_output.h"
#include "platform/utf16.h"

namespace lumavist::update {

void UpdateLog::open(const std::filesystem::path& path) {
  std::lock_guard guard(lock_);
  file_.reset();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  // "r+" never creates the file; the truncation empties it for this run.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f && ::ftruncate(::fileno(f), 0) != 0) {
    std::fclose(f);
    f = nullptr;
  }
  file_.reset(f);
}

void UpdateLog::close() {
  std::lock_guard guard(lock_);
  file_.reset();
}

bool UpdateLog::is_open() const {
  std::lock_guard guard(lock_);
  return file_ != nullptr;
}

void UpdateLog::write(int site, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = platform::VFormat(format, args);
  va_end(args);
  if (message.size() > 4095) {
    // message[4095] is the first byte dropped; while it is a UTF-8 continuation byte the cut moves
    // back, so a three-byte character at 4094 to 4096 goes whole and 4,094 bytes stay.
    std::size_t end = 4095;
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
    message.resize(end);
  }
  const std::string line = platform::Format("(%d): %s\n", site, message.c_str());
  platform::OutputDebugString(line);
  std::lock_guard guard(lock_);
  if (file_) {
    std::fwrite(line.data(), 1, line.size(), file_.get());
    std::fflush(file_.get());
  }
}

}  // namespace lumavist::update
