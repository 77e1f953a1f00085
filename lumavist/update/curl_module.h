// The face of the libcurl module (liblumavist_curl.so): the libcurl calls of the update
// component and the URL fetches, in a module of their own so the program starts without
// libcurl and the TLS, Kerberos and LDAP libraries it brings. Loaded with the first fetch,
// download or address check.
#pragma once

#include <curl/curl.h>

#include <string>

extern "C" {

// The face's version: a module built from other sources is refused.
inline constexpr unsigned kLcuVersion = 1;

// libcurl's own functions (the setopt and getinfo calls without the compiler's type checks).
struct LcuCalls {
  unsigned version;  // kLcuVersion of the module's build
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_free) free;
};

// The module's calls, or null when the caller asks for another version of the face.
const LcuCalls* lcu_calls(unsigned version);
}

namespace lumavist::update {

// The module's calls with curl_global_init done once, loading the module on the first call
// (from any thread); null when it cannot be loaded.
const LcuCalls* Curl();
// Why the module cannot be had, in words for the user (empty while it can).
std::string CurlModuleError();

}  // namespace lumavist::update
