/*
 * Writes debug lines to standard error while a switch is on. The first query settles the switch
 * from an environment variable unless SetDebugOutputEnabled did so earlier, and a mutex keeps
 * lines from different threads apart even when a line takes several writes.
 */
#include "platform/debug_output.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {
std::atomic<int>& Switch() {
  // -1: not decided yet, read from the environment on first use.
  static std::atomic<int> on{-1};
  return on;
}
}  // namespace

bool DebugOutputEnabled() {
  int v = Switch().load(std::memory_order_relaxed);
  if (v < 0) {
    const char* env = std::getenv("VONDRA_DEBUG_OUTPUT");
    // Unset, empty and "0" mean off; "1" or "yes" means on.
    v = (env && *env && std::strcmp(env, "0") != 0) ? 1 : 0;
    Switch().store(v);
  }
  return v == 1;
}

void SetDebugOutputEnabled(bool on) { Switch().store(on ? 1 : 0); }

void OutputDebugString(std::string_view line) {
  if (!DebugOutputEnabled() || line.empty()) return;
  static std::mutex m;
  std::lock_guard lock(m);
  std::size_t off = 0;
  while (off < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + off, line.size() - off);
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace platform
