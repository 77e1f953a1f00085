// Fetching an image or file from a web address into memory before it is opened.
//
// The caller fills a UrlFetchJob, runs the fetch on a worker thread (the progress dialog
// does this), joins the thread, and then owns the bytes. Only http and https addresses are
// fetched, and the body is capped so a hostile server cannot exhaust memory: it goes to an
// unnamed temporary file as it arrives, never past the cap, and into memory only whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lumavist::update {

// libcurl's results the caller tells apart.
inline constexpr std::int32_t kFetchOk = 0;                   // CURLE_OK
inline constexpr std::int32_t kFetchNoHandle = 2;             // CURLE_FAILED_INIT
inline constexpr std::int32_t kFetchCancelled = 42;           // CURLE_ABORTED_BY_CALLBACK: shown to nobody
inline constexpr std::int32_t kFetchWriteRefused = 23;        // CURLE_WRITE_ERROR: body over the cap
inline constexpr std::int32_t kFetchTooLarge = 63;            // CURLE_FILESIZE_EXCEEDED: announced over the cap
inline constexpr std::int32_t kFetchOutOfMemory = 27;        // CURLE_OUT_OF_MEMORY: the body did not fit in memory
inline constexpr std::int32_t kFetchFailed = -1;             // a step of the program's own threw (no libcurl code)
// Larger than any image the program opens from a web address.
inline constexpr std::size_t kDefaultMaxFetchBytes = std::size_t{1} << 30;

struct UrlFetchJob {
  // Received bytes; empty when nothing arrived (or the fetch failed).
  std::vector<std::uint8_t> data;
  // The worker, started by whoever runs the fetch and joined by the caller.
  std::thread thread;
  std::string url;
  // Non-zero ends the transfer at its next progress call.
  std::atomic<std::int32_t> cancel{0};
  // The libcurl result of the transfer (kFetchNoHandle when no handle could be made).
  std::int32_t result = kFetchOk;
  std::size_t max_bytes = kDefaultMaxFetchBytes;
  // Where the body waits until it is whole; empty: the system's temporary folder.
  std::filesystem::path spool_folder;
  // A failure other than a cancel in plain words (set with `result`); empty otherwise.
  std::string error;

  // Called on the worker: percent 0..100 when it changes (only while the total is
  // known), then `finished` once at the end. Either may be empty.
  std::function<void(int percent)> progress;
  std::function<void()> finished;
};

// The worker: transfers job.url into job.data and sets job.result and job.error; failures
// leave no data and no file.
void RunUrlFetch(UrlFetchJob& job);

// libcurl's text for a result.
std::string FetchErrorText(std::int32_t result);

}  // namespace lumavist::update
