// What the broadcast dialogs remember under the engine's profile key: the address and port
// the last broadcast was served on, and the last broadcast opened.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"
#include "ravek/ravek.h"

namespace ravek::broadcast {

struct BroadcastOptions {
  std::string address;  // empty: every interface
  std::int32_t port = RAVEK_BROADCAST_DEFAULT_PORT;
  // The last one opened.
  std::string source = std::string("http://127.0.0.1:").append(std::to_string(RAVEK_BROADCAST_DEFAULT_PORT)).append("/");
};

inline constexpr const char* kValueBroadcastAddress = "BroadcastAddress";
inline constexpr const char* kValueBroadcastPort = "BroadcastPort";
inline constexpr const char* kValueBroadcastSource = "BroadcastSource";

// Stored values, each out-of-range one read as its default; defaults without a key.
BroadcastOptions LoadBroadcastOptions(const std::string& key);
HRESULT SaveBroadcastOptions(const std::string& key, const BroadcastOptions& options);

}  // namespace ravek::broadcast
