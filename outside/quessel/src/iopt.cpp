// The per-format option store: one 12-byte binary value per format id under the
// profile key the program names at start-up.
#include <cstring>
#include <mutex>
#include <string>

#include "platform/registry.h"
#include "option_values.h"
#include "quessel/quessel.h"

namespace {

// Held across the store calls as well as the key's changes, so iopt_fini cannot clear the key in
// the middle of a read or write.
std::mutex g_mutex;
std::string g_key;  // empty before iopt_init and after iopt_fini

std::string ValueName(std::uint32_t id) { return "Format" + std::to_string(id); }

}  // namespace

extern "C" {

void iopt_init(void*, const char* company, const char* application) {
  std::lock_guard lock(g_mutex);
  // A null name leaves an empty part between the backslashes. The fixed parts keep the key
  // non-empty after this, so an empty key can stand for "not initialised".
  g_key = std::string("Software\\") + (company ? company : "") + "\\" + (application ? application : "") +
          "\\quessel";
}

void iopt_fini() {
  std::lock_guard lock(g_mutex);
  g_key.clear();
}

void iopt_get_default(IoptValue12* out, std::uint32_t id) {
  if (!out) return;
  // Zeroed first: without a key, a stored value or the exact 12 bytes, the caller gets zeros,
  // which DecodeFormatSettings turns into the default settings.
  std::memset(out->bytes, 0, sizeof out->bytes);
  std::lock_guard lock(g_mutex);
  if (g_key.empty()) return;
  const auto stored = platform::RegistryStore::GetBinary(platform::RegRoot::CurrentUser, g_key, ValueName(id));
  if (stored && stored->size() == sizeof out->bytes) std::memcpy(out->bytes, stored->data(), stored->size());
}

int iopt_set_default(const IoptValue12* value, std::uint32_t id) {
  if (!value) return 0;
  std::lock_guard lock(g_mutex);
  if (g_key.empty()) return 0;
  std::vector<std::uint8_t> bytes(value->bytes, value->bytes + sizeof value->bytes);
  // The store reports success as zero, this interface as 1.
  return platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, g_key, ValueName(id),
                                           platform::RegValue::Binary(std::move(bytes))) == 0
             ? 1
             : 0;
}

int iopt_bDlg(std::uint32_t id) { return quessel::HasFormatSettings(id) ? 1 : 0; }

}  // extern "C"
