// HTTP transfers of the update component over libcurl: a whole small resource into
// memory, and a file download that resumes where an earlier or broken transfer stopped.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/curl_module.h"
#include "update/url_policy.h"

namespace lumavist::update {

// The libcurl module with curl_global_init done, loaded the first time any fetch runs in the
// process; null when it cannot be loaded (CurlModuleError says why).
const LcuCalls* EnsureCurlInitialised();

struct TransferOptions {
  UrlPolicy policy = UrlPolicy::SecureUpdates;
  std::string user_agent = "vnupdate";
  // When set, the transfer ends at its next progress call (shutdown).
  const std::atomic<bool>* cancel = nullptr;
  // Downloads: transfers tried in all, resuming after a connection that broke mid-body.
  int max_attempts = 3;
};

// Status 200 with a Content-Length of 1..max_bytes, and exactly that many bytes received.
// Anything else (refused address, other status, unknown or oversized length, a body cut
// short) gives nullopt; `error` (optional) receives the reason.
std::optional<std::string> FetchWhole(std::string_view url, std::size_t max_bytes, const TransferOptions& options,
                                      std::string* error = nullptr);

// Appends the resource to `path`. A file that already holds L bytes is continued with a
// range request from byte L (answer 206); a server that cannot continue it (200 to the
// range, or 416) gets one fresh transfer from byte 0. A connection that breaks mid-body is
// resumed the same way, up to max_attempts transfers. Every response must carry a non-zero
// Content-Length. On failure the file is removed. New files are created owner-only.
bool DownloadFile(std::string_view url, const std::filesystem::path& path, const TransferOptions& options,
                  std::string* error = nullptr);

}  // namespace lumavist::update
