/*
 * Changes the process-wide trace word without a lock. LogSetLevel swaps only the level bits and
 * PutPrivateFlag the bits it is given; both use atomic read-modify-write, so a concurrent change
 * to other bits survives.
 */
#include "base/trace.h"

#include "platform/wintypes.h"

namespace vondra {

std::atomic<std::uint32_t> TraceFlags{0};

std::int32_t LogSetLevel(int level) {
  std::uint32_t want = 0;
  switch (level) {
    case 0:
      // fetch_and returns the word from before the clearing, so the test tells whether a level bit
      // was on.
      if ((TraceFlags.fetch_and(~kTraceLevelBits) & kTraceLevelBits) == 0) return S_FALSE;
      return S_OK;
    case 1: want = kTraceError; break;
    case 2: want = kTraceDebug; break;
    case 3:
    case 4: want = kTraceVerbose; break;
    default: return E_INVALIDARG;
  }
  std::uint32_t old = TraceFlags.load(std::memory_order_relaxed);
  for (;;) {
    if ((old & kTraceLevelBits) == want) return S_FALSE;
    const std::uint32_t next = (old & ~kTraceLevelBits) | want;
    if (TraceFlags.compare_exchange_weak(old, next, std::memory_order_relaxed)) return S_OK;
  }
}

void PutPrivateFlag(std::uint32_t set, std::uint32_t clear) {
  std::uint32_t old = TraceFlags.load(std::memory_order_relaxed);
  // A failed exchange reloads old, so the new word is built afresh. Set wins over clear: 0x8300
  // with set 0x100 and clear 0x300 becomes 0x8100.
  while (!TraceFlags.compare_exchange_weak(old, set | (old & ~clear), std::memory_order_relaxed)) {
  }
}

}  // namespace vondra

extern "C" int DllputPrivateFlag(unsigned int set, unsigned int clear) {
  vondra::PutPrivateFlag(set, clear);
  return 0;
}

extern "C" unsigned int DllgetPrivateFlag(void) { return vondra::TraceWord(); }
