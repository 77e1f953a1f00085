// The library's log: a file beside the library that is used only when the user created
// it (or one the host names), else the debugger output.
//
// Every line starts with the name of the function that writes it and a colon. Writers
// test the line's class first; the VONDRA_LOG_* macros below do that and skip even the
// evaluation of the arguments when the class is off.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/trace.h"
#include "platform/wintypes.h"

namespace vondra {

// Size of a formatted line, terminator included; longer text is cut.
inline constexpr std::size_t kLogLineBytes = 2048;

// Stem of the library's ini and log files: the path without ".so" and any version
// suffix ("/x/libvondra.so.1" -> "/x/libvondra"); for other names everything from the
// last "." of the file name on is dropped.
std::string LibraryStem(const std::string& libraryPath);

// The letter sequences of the log-file candidates, in the order they are tried:
// none; a, g, l; the ordered pairs; the orderings of all three (16 in all).
std::vector<std::string> LogCandidateLetters();

// The sink. The process has one (ProcessLog); tests may build their own.
class LogSink {
 public:
  LogSink() = default;
  ~LogSink();
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // Looks for "<stem>.<letters>log" beside the library and takes the first candidate
  // that exists and opens: letters with "a" append, others empty the file. Sets the
  // trace word: level verbose, request tracing for "g", local-time stamps for "l".
  // Nothing happens when no candidate exists or a log is already open.
  bool OpenAuto(const std::string& libraryPath);
  // One candidate: true when the file existed, opened, and now serves as the log
  // (nothing happens while a log is open).
  bool OpenCandidate(const std::string& stem, std::string_view letters);
  // The host names a log file: it is created or emptied. E_UNEXPECTED while a log is open.
  HRESULT SetFile(const char16_t* path);

  bool HasFile() const { return file_.load(std::memory_order_acquire) != nullptr; }
  const std::string& FilePath() const { return path_; }

  // Writes one finished line (without its newline) to the file or the debugger output.
  void Write(std::string_view text);

  // The library never closes its log; tests do, to start afresh.
  void CloseForTests();

 private:
  bool TryCandidate(const std::string& stem, std::string_view letters);  // under openMutex_
  bool Adopt(FILE* f, const std::string& path);
  void WriteFileLine(FILE* f, std::string_view text);
  void WriteDebugLine(std::string_view text);

  std::atomic<FILE*> file_{nullptr};
  std::atomic<std::uint32_t> startMs_{0};
  std::mutex openMutex_;
  std::string path_;
};

LogSink& ProcessLog();

// Formats a line (printf conventions, see platform/utf16.h) and writes it. No class test.
void LogPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 0)));
void LogVPrintf(const char* fmt, va_list args);
// Writes a finished line.
void LogWrite(const char* text);

// The exported log calls: type 0 always writes, 1 the error class, 2 the debug class,
// any other type the verbose class. The result is the number of bytes written, 0 when
// nothing was written.
int LogTyped(int type, const char* fmt, va_list args);
int LogTypedStr(int type, const char* text);
// The exported "log to this file" call.
HRESULT LogSetFile(const char16_t* path);

}  // namespace vondra

#define VONDRA_LOG_IF_(test, ...)              \
  do {                                         \
    if (test) ::vondra::LogPrintf(__VA_ARGS__); \
  } while (0)
#define VONDRA_LOG_ERROR(...) VONDRA_LOG_IF_(::vondra::TraceErrorOn(), __VA_ARGS__)
#define VONDRA_LOG_DEBUG(...) VONDRA_LOG_IF_(::vondra::TraceDebugOn(), __VA_ARGS__)
#define VONDRA_LOG_VERBOSE(...) VONDRA_LOG_IF_(::vondra::TraceVerboseOn(), __VA_ARGS__)
#define VONDRA_LOG_REQUEST(...) VONDRA_LOG_IF_(::vondra::TraceRequestOn(), __VA_ARGS__)
