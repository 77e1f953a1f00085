/*
 * Keeps a process-wide set of claimed keys behind one mutex: Take inserts a key, and the claim's
 * destructor erases it so that it can be taken again.
 */
#include "core/device_claim.h"

#include <mutex>
#include <set>

namespace ravek {
namespace {
std::mutex g_mutex;
std::set<std::string>& Claimed() {
  static std::set<std::string> claimed;
  return claimed;
}
}  // namespace

std::unique_ptr<DeviceClaim> DeviceClaim::Take(const std::string& key) {
  std::lock_guard lock(g_mutex);
  if (!Claimed().insert(key).second) return nullptr;
  return std::unique_ptr<DeviceClaim>(new DeviceClaim(key));
}

DeviceClaim::~DeviceClaim() {
  std::lock_guard lock(g_mutex);
  Claimed().erase(key_);
}

}  // namespace ravek
