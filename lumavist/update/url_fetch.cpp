#include "update/url_fetch.h"

#include <curl/curl.h>

#include "platform/debug_output.h"
#include "update/http_transfer.h"
#include "update/url_policy.h"

namespace lumavist::update {
namespace {

struct FetchState {
  UrlFetchJob* job;
  int last_percent = -1;
  // Set when a step on this thread threw: the transfer ends with it (an exception must not
  // cross libcurl nor leave the thread).
  std::int32_t failure = kFetchOk;
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<FetchState*>(user);
  if (!data || size == 0 || count == 0) return size * count;
  const std::size_t n = size * count;
  UrlFetchJob& job = *state->job;
  if (n > job.max_bytes || job.data.size() > job.max_bytes - n) return 0;  // over the cap: the transfer fails
  try {
    job.data.insert(job.data.end(), reinterpret_cast<const std::uint8_t*>(data),
                    reinterpret_cast<const std::uint8_t*>(data) + n);
  } catch (...) {
    state->failure = kFetchOutOfMemory;
    return 0;
  }
  return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* state = static_cast<FetchState*>(user);
  UrlFetchJob& job = *state->job;
  if (job.cancel.load() != 0) return 1;
  if (total > 0) {
    const int percent = static_cast<int>(now * 100 / total);
    // libcurl calls this many times a second; the window hears of changes only.
    if (percent != state->last_percent) {
      state->last_percent = percent;
      try {
        if (job.progress) job.progress(percent);
      } catch (...) {
        state->failure = kFetchFailed;
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

void RunUrlFetch(UrlFetchJob& job) {
  EnsureCurlInitialised();
  job.data.clear();
  CURL* easy = curl_easy_init();
  if (!easy) {
    job.result = kFetchNoHandle;
  } else {
    FetchState state{&job};
    curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // An error page is no picture: an HTTP error status fails the transfer.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl supports
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols(UrlPolicy::WebOnly));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols(UrlPolicy::WebOnly));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.max_bytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    job.result = static_cast<std::int32_t>(curl_easy_perform(easy));
    if (state.failure != kFetchOk) job.result = state.failure;
    curl_easy_cleanup(easy);
  }
  if (job.result != kFetchOk) std::vector<std::uint8_t>().swap(job.data);
  try {
    if (job.finished) job.finished();
  } catch (const std::exception& e) {
    platform::OutputDebugString(std::string("URL fetch: the end could not be told: ") + e.what() + "\n");
  } catch (...) {
    platform::OutputDebugString("URL fetch: the end could not be told\n");
  }
}

std::string FetchErrorText(std::int32_t result) {
  if (result == kFetchFailed) return "The transfer failed inside the program.";
  return curl_easy_strerror(static_cast<CURLcode>(result));
}

}  // namespace lumavist::update
