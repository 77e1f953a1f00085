// The process-wide trace word of the camera library and the tests that gate log lines.
//
// A line belongs to a class; its writer tests the class before anything is formatted
// (the VONDRA_LOG_* macros of api/log.h do that). LogPrintf itself never tests.
#pragma once

#include <atomic>
#include <cstdint>

namespace vondra {

// Bits of TraceFlags.
inline constexpr std::uint32_t kTraceError = 0x100;
inline constexpr std::uint32_t kTraceDebug = 0x200;
inline constexpr std::uint32_t kTraceDefect = 0x400;
inline constexpr std::uint32_t kTraceGige = 0x800;
inline constexpr std::uint32_t kTraceLut = 0x1000;
inline constexpr std::uint32_t kTraceIpp = 0x2000;
inline constexpr std::uint32_t kTraceSimd = 0x4000;
inline constexpr std::uint32_t kTraceVerbose = 0x8000;
inline constexpr std::uint32_t kTraceRequest = 0x10000;
inline constexpr std::uint32_t kTraceLocalTime = 0x20000;
inline constexpr std::uint32_t kTraceSkipChecks = 0x80000;
inline constexpr std::uint32_t kTracePrivatePipeline = 0x100000;

// The three level bits and the class masks built from them.
inline constexpr std::uint32_t kTraceLevelBits = kTraceError | kTraceDebug | kTraceVerbose;  // 0x8300
inline constexpr std::uint32_t kTraceErrorClass = 0x8300;
inline constexpr std::uint32_t kTraceDebugClass = 0x8200;
inline constexpr std::uint32_t kTraceVerboseClass = 0x8000;

// 0 at load. Read on every log test from every thread; relaxed atomics keep that a
// plain load while making concurrent writes (host calls, configuration) well defined.
extern std::atomic<std::uint32_t> TraceFlags;

inline std::uint32_t TraceWord() { return TraceFlags.load(std::memory_order_relaxed); }
inline bool TraceErrorOn() { return (TraceWord() & kTraceErrorClass) != 0; }
inline bool TraceDebugOn() { return (TraceWord() & kTraceDebugClass) != 0; }
inline bool TraceVerboseOn() { return (TraceWord() & kTraceVerboseClass) != 0; }
// Request tracing: the request bit, then the debug class.
inline bool TraceRequestOn() {
  const std::uint32_t w = TraceWord();
  return (w & kTraceRequest) != 0 && (w & kTraceDebugClass) != 0;
}

// Log-level selection as the exported level call does it (0 none, 1 error, 2 debug,
// 3 and 4 verbose): S_OK when changed, S_FALSE when already so, E_INVALIDARG otherwise.
std::int32_t LogSetLevel(int level);

// The private flag pair: the word becomes set | (word & ~clear).
void PutPrivateFlag(std::uint32_t set, std::uint32_t clear);

}  // namespace vondra

// Private exports bound by name by host programs.
extern "C" {
int DllputPrivateFlag(unsigned int set, unsigned int clear);
unsigned int DllgetPrivateFlag(void);
}
