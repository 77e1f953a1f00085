/*
 * Downloads one web address on the calling thread into a nameless temporary file, then copies the
 * complete body into job.data. RunUrlFetch drives the transfer, and libcurl calls back into
 * OnWrite, which appends to the file under the size cap, and OnProgress, which reports percent and
 * ends the transfer on a cancel. The callbacks share one FetchState on RunUrlFetch's stack, where
 * they leave the reason for a failure, since libcurl only returns a code. After the transfer that
 * state and the code decide the result and the error text.
 */
#include "update/url_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/debug_output.h"
#include "update/http_transfer.h"
#include "update/url_policy.h"

namespace lumavist::update {
namespace {

struct FetchState {
  UrlFetchJob* job;
  int spool = -1;
  std::size_t written = 0;
  bool over_cap = false;
  int write_errno = 0;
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
  // Comparing with max_bytes - n avoids an overflowing sum, and the first test keeps that
  // subtraction from wrapping. With a cap of 1000 and 900 written, a block of 200 is refused
  // because 900 > 800. Returning 0 for a non-empty block makes libcurl fail the transfer.
  if (n > job.max_bytes || state->written > job.max_bytes - n) {  // over the cap: the transfer fails
    state->over_cap = true;
    return 0;
  }
  for (std::size_t done = 0; done < n;) {
    const ssize_t wrote = ::write(state->spool, data + done, n - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      state->write_errno = wrote < 0 ? errno : ENOSPC;
      return 0;
    }
    done += static_cast<std::size_t>(wrote);
  }
  state->written += n;
  return n;
}

// A file without a name in `folder`, gone with its descriptor: a killed fetch leaves
// nothing behind. -1 with errno set when none can be made.
int OpenSpool(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  // EOPNOTSUPP comes from a file system without O_TMPFILE, EISDIR from a kernel that does not know
  // the flag; other errors, such as a missing folder, go straight to the caller.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = (folder / "lumavist-fetch-XXXXXX").string();
  // mkostemp writes the real name over the X's in name, which is what unlink then needs.
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// Reads the spooled body back whole; false with errno set.
bool ReadSpool(int fd, std::size_t size, std::vector<std::uint8_t>& out) {
  out.resize(size);
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The file ended before size bytes, which pread reports without an errno, so one is set for
      // the caller's message.
      if (got == 0) errno = EIO;
      std::vector<std::uint8_t>().swap(out);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// "1 GiB", "64 MiB" or "1000 bytes".
std::string SizeText(std::size_t bytes) {
  // Only exact multiples use the larger unit, so no figure is rounded: 1.5 GiB comes out as "1536
  // MiB".
  if (bytes >= (std::size_t{1} << 30) && bytes % (std::size_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string OverCapText(const UrlFetchJob& job) {
  return "The file at " + job.url + " is larger than " + SizeText(job.max_bytes) +
         ", the most this program fetches from a web address. The download was stopped there and nothing was "
         "kept.";
}

std::string SpoolFailureText(const std::filesystem::path& folder, int error) {
  return "The download could not be kept in the temporary folder " + folder.string() + " (" +
         std::strerror(error) + "); nothing was kept.";
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* state = static_cast<FetchState*>(user);
  UrlFetchJob& job = *state->job;
  // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which is
  // kFetchCancelled.
  if (job.cancel.load() != 0) return 1;
  if (total > 0) {
    // last_percent starts at -1, so 0 is reported too; 512 of 2048 bytes gives 51200 / 2048 = 25.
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
  const LcuCalls* c = EnsureCurlInitialised();
  job.data.clear();
  job.error.clear();
  std::error_code ec;
  // If no temporary folder is found the path is empty, and OpenSpool then fails with an errno.
  const std::filesystem::path folder =
      job.spool_folder.empty() ? std::filesystem::temp_directory_path(ec) : job.spool_folder;
  FetchState state{&job};
  state.spool = OpenSpool(folder);
  CURL* easy = state.spool < 0 || !c ? nullptr : c->easy_init();
  if (state.spool < 0) {
    job.result = kFetchWriteRefused;
    job.error = SpoolFailureText(folder, errno);
  } else if (!c) {
    job.result = kFetchNoHandle;
    job.error = CurlModuleError();
  } else if (!easy) {
    job.result = kFetchNoHandle;
  } else {
    c->easy_setopt(easy, CURLOPT_URL, job.url.c_str());
    c->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // An error page is no picture: an HTTP error status fails the transfer.
    c->easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    c->easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl supports
    c->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols(UrlPolicy::WebOnly));
    c->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols(UrlPolicy::WebOnly));
    c->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.max_bytes));
    c->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite);
    c->easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    c->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    c->easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    job.result = static_cast<std::int32_t>(c->easy_perform(easy));
    // A throw in job.progress also aborts the transfer with libcurl's cancel code; state.failure
    // replaces it so the caller does not take a failure for a cancel.
    if (state.failure != kFetchOk) job.result = state.failure;
    c->easy_cleanup(easy);
    try {
      if (job.result == kFetchOk && !ReadSpool(state.spool, state.written, job.data)) {
        job.result = kFetchWriteRefused;
        state.write_errno = errno;
      }
    } catch (const std::bad_alloc&) {
      job.result = kFetchOutOfMemory;
    }
    // A full disk and a body over the cap both end as CURLE_WRITE_ERROR, so the fields left by
    // OnWrite pick the text. A cancel keeps the error empty.
    if (job.result == kFetchTooLarge || state.over_cap)
      job.error = OverCapText(job);
    else if (state.write_errno != 0)
      job.error = SpoolFailureText(folder, state.write_errno);
    else if (job.result != kFetchOk && job.result != kFetchCancelled)
      job.error = FetchErrorText(job.result);
  }
  if (job.result == kFetchNoHandle && job.error.empty()) job.error = FetchErrorText(job.result);
  if (state.spool >= 0) ::close(state.spool);
  // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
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
  const LcuCalls* c = Curl();
  return c ? c->easy_strerror(static_cast<CURLcode>(result)) : CurlModuleError();
}

}  // namespace lumavist::update
