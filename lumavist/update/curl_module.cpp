/*
 * Fills one static table with the addresses of libcurl's functions and exports it through a single
 * unmangled C symbol, so one lookup gives access to all of them.
 */
#include "update/curl_module.h"

#include <curl/curl.h>

extern "C" {

__attribute__((visibility("default"))) const LcuCalls* lcu_calls(unsigned version) {
  static const LcuCalls calls{kLcuVersion,
                              &::curl_global_init,
                              &::curl_easy_init,
                              &::curl_easy_setopt,
                              &::curl_easy_perform,
                              &::curl_easy_cleanup,
                              &::curl_easy_getinfo,
                              &::curl_easy_strerror,
                              &::curl_slist_append,
                              &::curl_slist_free_all,
                              &::curl_multi_init,
                              &::curl_multi_add_handle,
                              &::curl_multi_remove_handle,
                              &::curl_multi_cleanup,
                              &::curl_url,
                              &::curl_url_cleanup,
                              &::curl_url_set,
                              &::curl_url_get,
                              &::curl_free};
  // Members are found by their position in the struct, so a caller built with another layout would
  // call through the wrong pointers; a different version number therefore gets null.
  return version == kLcuVersion ? &calls : nullptr;
}
}
