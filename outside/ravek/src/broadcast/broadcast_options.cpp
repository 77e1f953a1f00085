/*
 * Reads and writes the remembered broadcast address, port and source in the current user's
 * registry store. Loading starts from the defaults and replaces a field only when its stored value
 * passes the checks, so one bad value does not spoil the others. Saving checks all three fields
 * before it writes.
 */
#include "broadcast/broadcast_options.h"

#include <utility>
#include <vector>

#include "media/ffmpeg_source.h"
#include "platform/registry.h"

namespace ravek::broadcast {

using platform::RegistryStore;
using platform::RegRoot;
using platform::RegValue;

namespace {

constexpr std::size_t kMaxText = 2047;

// The cast to unsigned keeps UTF-8 bytes of 0x80 and up from comparing as negative where char is
// signed, and so from being refused as control characters.
bool PlainText(const std::string& text) {
  if (text.size() > kMaxText) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

BroadcastOptions LoadBroadcastOptions(const std::string& key) {
  BroadcastOptions o;
  if (key.empty()) return o;
  if (const auto address = RegistryStore::GetString(RegRoot::CurrentUser, key, kValueBroadcastAddress);
      address && PlainText(*address))
    o.address = *address;
  // The range is checked on the unsigned value, so a stored 0xFFFFFFFF is refused before the cast
  // could turn it into -1.
  if (const auto port = RegistryStore::GetDword(RegRoot::CurrentUser, key, kValueBroadcastPort);
      port && *port >= 1 && *port <= 65535)
    o.port = static_cast<std::int32_t>(*port);
  if (const auto source = RegistryStore::GetString(RegRoot::CurrentUser, key, kValueBroadcastSource);
      source && PlainText(*source) && media::IsStreamAddress(*source))
    o.source = *source;
  return o;
}

HRESULT SaveBroadcastOptions(const std::string& key, const BroadcastOptions& o) {
  if (key.empty()) return E_UNEXPECTED;
  if (!PlainText(o.address) || o.port < 1 || o.port > 65535 || !PlainText(o.source)) return E_INVALIDARG;
  const std::vector<std::pair<std::string, RegValue>> values = {
      {kValueBroadcastAddress, RegValue::String(o.address)},
      {kValueBroadcastPort, RegValue::Dword(static_cast<std::uint32_t>(o.port))},
      {kValueBroadcastSource, RegValue::String(o.source)},
  };
  const auto status = RegistryStore::SetValues(RegRoot::CurrentUser, key, values);
  return status == 0 ? S_OK : HRESULT_FROM_WIN32(status);
}

}  // namespace ravek::broadcast
