#include "update/url_policy.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <strings.h>

namespace lumavist::update {
namespace {

struct UrlPart {
  std::string scheme;
  std::string host;
};

struct CurluDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

bool Parse(std::string_view url, UrlPart& out) {
  std::unique_ptr<CURLU, CurluDeleter> u(curl_url());
  if (!u) return false;
  const std::string text(url);
  if (text.find('\0') != std::string::npos) return false;
  // No default scheme: an address must say what it is.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  const bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                  curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (ok) {
    out.scheme = scheme;
    out.host = host;
  }
  curl_free(scheme);
  curl_free(host);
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
