#include "update/url_policy.h"

#include <arpa/inet.h>

#include <memory>
#include <strings.h>

#include "update/curl_module.h"

namespace lumavist::update {
namespace {

struct UrlPart {
  std::string scheme;
  std::string host;
};

struct CurluDeleter {
  const LcuCalls* c;
  void operator()(CURLU* u) const { c->url_cleanup(u); }
};

// Without the libcurl module no address can be checked, and none is allowed.
bool Parse(std::string_view url, UrlPart& out) {
  const LcuCalls* c = Curl();
  if (!c) return false;
  std::unique_ptr<CURLU, CurluDeleter> u(c->url(), CurluDeleter{c});
  if (!u) return false;
  const std::string text(url);
  if (text.find('\0') != std::string::npos) return false;
  // No default scheme: an address must say what it is.
  if (c->url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  const bool ok = c->url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                  c->url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) {
    out.scheme = scheme;
    out.host = host;
  }
  c->free(scheme);
  c->free(host);
  return ok && !out.host.empty();
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  if (host.size() == 9 && strncasecmp(host.data(), "localhost", 9) == 0) return true;
  if (host == "[::1]") return true;
  in_addr v4{};
  const std::string text(host);
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

bool UrlAllowed(UrlPolicy policy, std::string_view url) {
  UrlPart part;
  if (!Parse(url, part)) return false;
  if (part.scheme == "https") return true;
  if (part.scheme != "http") return false;
  return policy == UrlPolicy::WebOnly || IsLoopbackHost(part.host);
}

const char* AllowedProtocols(UrlPolicy policy) {
  // Loopback HTTP for updates is decided per address by UrlAllowed; the list only keeps
  // libcurl from ever speaking anything else.
  (void)policy;
  return "http,https";
}

}  // namespace lumavist::update
