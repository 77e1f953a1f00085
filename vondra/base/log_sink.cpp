/*
 * Finds or creates the log file, keeps its stream in a LogSink, and stamps and writes each line to
 * it, or to the debugger output while no file is open. Opening is serialized by a mutex, while
 * writers only load the atomic stream pointer. The free functions format text and pass it to the
 * one process sink; the typed calls also test the trace word, which opening a file changes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "base/log.h"
#include "platform/utf16.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/utf16.h"

namespace vondra {

namespace {

// The order here fixes the order in which candidates of equal length are tried: for two letters
// ag, al, ga, gl, la, lg.
constexpr std::string_view kLetters = "agl";

// Builds the sequences of `count` letters by choosing each remaining letter in turn, in
// the order of "agl", and recursing on the others.
void TryLetters(std::string_view remaining, std::string& chosen, std::size_t count, std::vector<std::string>& out) {
  if (chosen.size() == count) {
    out.push_back(chosen);
    return;
  }
  for (std::size_t i = 0; i < remaining.size(); ++i) {
    std::string rest(remaining);
    rest.erase(i, 1);
    chosen.push_back(remaining[i]);
    TryLetters(rest, chosen, count, out);
    chosen.pop_back();
  }
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Bytes that a line's prefix and newline can take beyond the text.
constexpr std::size_t kPrefixRoom = 64;

}  // namespace

// For "/x/libvondra.so.1" the name starts at 3 and ".so" is found at 9 within it, so the first 12
// characters remain. A ".so" followed by anything but a dot or the end is skipped: "a.sort.so"
// gives "a.sort".
std::string LibraryStem(const std::string& libraryPath) {
  const std::size_t slash = libraryPath.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name(libraryPath.c_str() + nameAt, libraryPath.size() - nameAt);
  // "libx.so" and "libx.so.<version>": the stem ends before ".so".
  for (std::size_t at = name.find(".so"); at != std::string_view::npos; at = name.find(".so", at + 1)) {
    if (at > 0 && (at + 3 == name.size() || name[at + 3] == '.')) return libraryPath.substr(0, nameAt + at);
  }
  const std::size_t dot = name.rfind('.');
  // A name without a dot, or with only a leading one, has no suffix to drop and is returned whole.
  if (dot == std::string_view::npos || dot == 0) return libraryPath;
  return libraryPath.substr(0, nameAt + dot);
}

std::vector<std::string> LogCandidateLetters() {
  std::vector<std::string> out;
  std::string chosen;
  for (std::size_t count = 0; count <= kLetters.size(); ++count) TryLetters(kLetters, chosen, count, out);
  return out;
}

LogSink::~LogSink() {
  // The process log stays open until the process ends; the C runtime flushes and closes
  // it. A sink of a test is closed with it.
  if (this != &ProcessLog()) CloseForTests();
}

// The caller holds openMutex_. The path is set before the release store, so a thread that sees the
// file through HasFile also sees its path.
bool LogSink::Adopt(FILE* f, const std::string& path) {
  path_ = path;
  file_.store(f, std::memory_order_release);
  return true;
}

bool LogSink::OpenCandidate(const std::string& stem, std::string_view letters) {
  std::lock_guard lock(openMutex_);
  // The mutex is not recursive, so the public calls lock it and TryCandidate does not. Testing
  // HasFile under the lock keeps two threads from both opening a log.
  return !HasFile() && TryCandidate(stem, letters);
}

bool LogSink::TryCandidate(const std::string& stem, std::string_view letters) {
  const std::string path = stem + "." + std::string(letters) + "log";
  // Both open modes would create a missing file, so this test is what keeps logging off until the
  // user makes one. For stem "/x/libvondra", letters "ag" mean "/x/libvondra.aglog" and no letters
  // "/x/libvondra.log".
  if (!Exists(path)) return false;
  const bool append = letters.find('a') != std::string_view::npos;
  FILE* f = std::fopen(path.c_str(), append ? "ae" : "we");
  if (!f) return false;
  Adopt(f, path);
  std::uint32_t set = kTraceVerbose;
  if (letters.find('g') != std::string_view::npos) set |= kTraceRequest;
  if (letters.find('l') != std::string_view::npos) set |= kTraceLocalTime;
  std::uint32_t old = TraceFlags.load(std::memory_order_relaxed);
  // Replaces the bits of the mask and keeps the rest of the word. A failed exchange reloads old,
  // so a change made by another thread meanwhile is not lost.
  while (!TraceFlags.compare_exchange_weak(old, (old & ~0x30300u) | set, std::memory_order_relaxed)) {
  }
  startMs_.store(platform::GetTickCount(), std::memory_order_relaxed);
  return true;
}

bool LogSink::OpenAuto(const std::string& libraryPath) {
  std::lock_guard lock(openMutex_);
  if (HasFile() || libraryPath.empty()) return false;
  const std::string stem = LibraryStem(libraryPath);
  for (const std::string& letters : LogCandidateLetters()) {
    // A candidate that exists but does not open does not end the search.
    if (TryCandidate(stem, letters)) return true;
  }
  return false;
}

HRESULT LogSink::SetFile(const char16_t* path) {
  std::lock_guard lock(openMutex_);
  // This comes before the path test, so a null path also answers E_UNEXPECTED while a log is open.
  if (HasFile()) return E_UNEXPECTED;
  if (!path || !*path) return E_INVALIDARG;
  const std::string narrow = platform::Utf16ToUtf8(path);
  FILE* f = std::fopen(narrow.c_str(), "we");
  if (!f) {
    switch (errno) {
      case ENOENT:
      case EEXIST:
      case EINVAL: return E_INVALIDARG;
      case EACCES: return E_ACCESSDENIED;
      default: return E_FAIL;
    }
  }
  Adopt(f, narrow);
  // Only the stamp style changes; the level bits stay as they were. With local-time stamps no
  // start tick is needed.
  TraceFlags.fetch_or(kTraceLocalTime, std::memory_order_relaxed);
  return S_OK;
}

void LogSink::CloseForTests() {
  std::lock_guard lock(openMutex_);
  if (FILE* f = file_.exchange(nullptr)) std::fclose(f);
  path_.clear();
}

void LogSink::Write(std::string_view text) {
  if (FILE* f = file_.load(std::memory_order_acquire)) {
    WriteFileLine(f, text);
  } else {
    WriteDebugLine(text);
  }
}

void LogSink::WriteFileLine(FILE* f, std::string_view text) {
  char line[kLogLineBytes + kPrefixRoom];
  const unsigned tid = static_cast<unsigned>(::gettid());
  std::size_t n;
  if (TraceWord() & kTraceLocalTime) {
    const auto now = platform::CurrentClock().Now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The remainder is negative for a clock before the epoch, hence the correction below: -1
    // becomes 999.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    n = platform::FormatIntoF(line, "[%02d%02d %02d:%02d:%02d.%03d][%u]", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms), tid);
  } else {
    // Unsigned subtraction stays right when the tick counter wraps between the two readings. An
    // elapsed 3725042 ms prints as 01:02:05.042.
    const std::uint32_t elapsed = platform::GetTickCount() - startMs_.load(std::memory_order_relaxed);
    n = platform::FormatIntoF(line, "[%02u:%02u:%02u.%03u][%u]", elapsed / 3600000u, elapsed / 60000u % 60u,
                    elapsed / 1000u % 60u, elapsed % 1000u, tid);
  }
  // Two bytes stay free beyond prefix and text, one of them for the newline. A 25-byte prefix
  // leaves 2112 - 25 - 2 = 2085 bytes, so a formatted text of at most 2047 fits whole and only
  // longer finished texts are cut.
  const std::size_t room = sizeof line - n - 2;
  const std::size_t take = text.size() <= room ? text.size() : platform::Utf8CutLength(text.data(), room);
  std::memcpy(line + n, text.data(), take);
  n += take;
  line[n++] = '\n';
  // One write per line; the stream's own lock keeps lines of several threads apart.
  std::fwrite(line, 1, n, f);
  // Flushing each line keeps it in the file even if the process dies right after.
  std::fflush(f);
}

void LogSink::WriteDebugLine(std::string_view text) {
  if (!platform::DebugOutputEnabled()) return;
  char line[kLogLineBytes + kPrefixRoom];
  const std::uint32_t tick = platform::GetTickCount();
  // These stamps show the raw tick count, not the time since a log was opened.
  std::size_t n = platform::FormatIntoF(line, "#:[%u:%02u:%02u.%03u][%u]", tick / 3600000u, tick / 60000u % 60u,
                              tick / 1000u % 60u, tick % 1000u, static_cast<unsigned>(::gettid()));
  const std::size_t room = sizeof line - n - 2;
  const std::size_t take = text.size() <= room ? text.size() : platform::Utf8CutLength(text.data(), room);
  std::memcpy(line + n, text.data(), take);
  n += take;
  line[n++] = '\n';
  platform::OutputDebugString(std::string_view(line, n));
}

LogSink& ProcessLog() {
  // Never destroyed: camera threads may still log while the process exits.
  static LogSink* const sink = new LogSink;
  return *sink;
}

void LogVPrintf(const char* fmt, va_list args) {
  // Nowhere to go: skip the formatting too.
  if (!ProcessLog().HasFile() && !platform::DebugOutputEnabled()) return;
  char text[kLogLineBytes];
  const std::size_t n = platform::FormatInto(text, fmt, args);
  ProcessLog().Write(std::string_view(text, n));
}

void LogPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LogVPrintf(fmt, args);
  va_end(args);
}

void LogWrite(const char* text) {
  if (text) ProcessLog().Write(text);
}

namespace {
// Type 0 skips only the class test; the callers still need a file or debugger output to write to.
bool TypeOn(int type) {
  switch (type) {
    case 0: return true;
    case 1: return TraceErrorOn();
    case 2: return TraceDebugOn();
    default: return TraceVerboseOn();
  }
}
}  // namespace

int LogTyped(int type, const char* fmt, va_list args) {
  if (!fmt || !TypeOn(type)) return 0;
  if (!ProcessLog().HasFile() && !platform::DebugOutputEnabled()) return 0;
  char text[kLogLineBytes];
  const std::size_t n = platform::FormatInto(text, fmt, args);
  ProcessLog().Write(std::string_view(text, n));
  // Counts the text alone, without stamp and newline.
  return static_cast<int>(n);
}

int LogTypedStr(int type, const char* text) {
  if (!text || !TypeOn(type)) return 0;
  if (!ProcessLog().HasFile() && !platform::DebugOutputEnabled()) return 0;
  const std::string_view s(text);
  ProcessLog().Write(s);
  // The count is capped at 2047: a text of 3000 bytes reports 2047.
  return static_cast<int>(s.size() < kLogLineBytes ? s.size() : kLogLineBytes - 1);
}

HRESULT LogSetFile(const char16_t* path) { return ProcessLog().SetFile(path); }

}  // namespace vondra
