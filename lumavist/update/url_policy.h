// Which addresses the program may fetch from.
#pragma once

#include <string>
#include <string_view>

namespace lumavist::update {

// Kinds of address a fetch may use.
enum class UrlPolicy {
  // Updates: HTTPS only, certificates checked. Plain HTTP only to a loopback address,
  // where the traffic never leaves the machine (local mirrors and tests).
  SecureUpdates,
  // Images opened from a web address: HTTP or HTTPS, nothing else (no file:, ftp:, ...).
  WebOnly,
};

// Whether `url` may be fetched under `policy`. The address is parsed as libcurl parses it,
// so what is checked is what would be fetched.
bool UrlAllowed(UrlPolicy policy, std::string_view url);

// The libcurl protocol list (CURLOPT_PROTOCOLS_STR) for `policy`.
const char* AllowedProtocols(UrlPolicy policy);

// Whether `host` (as libcurl reports it: "127.0.0.1", "[::1]", "localhost") is a loopback host.
bool IsLoopbackHost(std::string_view host);

}  // namespace lumavist::update
