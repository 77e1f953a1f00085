/*
 * Keeps one log stream for the whole process behind a mutex and appends one formatted line per
 * call. Opening, closing, the open check and the final write each take the mutex themselves, while
 * the text is built between two of those steps with the mutex free. ostrel_log gets its text from
 * ostrel_log_line, so the layout is decided in one place.
 */
#include "core/ostrel_log.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/utf16.h"

namespace lumavist::core {
namespace {

// Messages are formatted into a 4,096-byte buffer: at most 4,095 bytes of text.
constexpr std::size_t kMaxMessage = 4095;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Built on first use, so logging also works from the constructors of other static objects.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<std::FILE, FileCloser>& LogFile() {
  static std::unique_ptr<std::FILE, FileCloser> file;
  return file;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a sequence.
void CutUtf8(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  // text[end] is the first byte to go. With limit 4095 and a two-byte character at 4094,
  // text[4095] is a continuation byte, so end steps back to 4094 and the whole character is
  // dropped.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

bool ostrel_log_open(const std::filesystem::path& path) {
  std::lock_guard lock(LogMutex());
  // Closed first, so any failure below leaves logging off rather than on the earlier file.
  LogFile().reset();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // "r+" refuses to create the file; the truncation then empties it like a fresh open.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return false;
  if (::ftruncate(::fileno(f), 0) != 0) {
    std::fclose(f);
    return false;
  }
  LogFile().reset(f);
  return true;
}

void ostrel_log_close() {
  std::lock_guard lock(LogMutex());
  LogFile().reset();
}

bool ostrel_log_is_open() {
  std::lock_guard lock(LogMutex());
  return LogFile() != nullptr;
}

std::string ostrel_log_line(std::chrono::system_clock::time_point when, std::uint32_t thread_id,
                            std::string_view source_file, int line, std::string_view message) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%y-%m-%d %H:%M:%S]", &local);

  std::string_view source = source_file;
  std::size_t cut = source.rfind('\\');
  // A slash counts only when there is no backslash; with neither, the name stays whole.
  if (cut == std::string_view::npos) cut = source.rfind('/');
  if (cut != std::string_view::npos) source.remove_prefix(cut + 1);

  std::string text(message);
  CutUtf8(text, kMaxMessage);
  return platform::Format("%s[%u] %.*s(%d): %s\r\n", stamp, thread_id, static_cast<int>(source.size()),
                          source.data(), line, text.c_str());
}

void ostrel_log(const char* source_file, int line, const char* format, ...) {
  // The check locks the mutex itself, and the mutex is not recursive, so it must come before the
  // lock below.
  if (!ostrel_log_is_open()) return;
  va_list args;
  va_start(args, format);
  std::string message = platform::VFormat(format, args);
  va_end(args);
  const std::string text = ostrel_log_line(platform::CurrentClock().Now(), static_cast<std::uint32_t>(::gettid()),
                                           source_file ? source_file : "", line, message);
  std::lock_guard lock(LogMutex());
  // Looked up again because another thread may have closed the log while the text was built.
  if (std::FILE* f = LogFile().get()) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
  }
}

}  // namespace lumavist::core
