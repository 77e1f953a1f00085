/*
 * Runs blocking libcurl transfers, either whole into a string or appended to a file. Both entry
 * points need the module loaded and the address accepted by the policy before an Easy sets up the
 * handle. The write callbacks judge status and length on the first piece of the body and refuse by
 * returning 0, leaving the reason in their sink, which callers prefer to libcurl's own text.
 * DownloadFile repeats this per attempt and takes the size of the file on disk as the place to
 * resume.
 */
#include "update/http_transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace lumavist::update {
namespace {

// Reads go in pieces of 32 KiB.
constexpr long kPieceSize = 32 * 1024;
// Give up on a peer that cannot be reached in this time, or that sends less than one byte
// a second for a minute: the check runs in the background and must end by itself.
constexpr long kConnectTimeoutS = 30;
constexpr long kLowSpeedTimeS = 60;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// One configured easy handle with the headers it points to.
class Easy {
 public:
  // The options are held by reference and must outlive this object. The address is copied because
  // a string_view need not end in a zero byte, which CURLOPT_URL requires.
  Easy(std::string_view url, const TransferOptions& options) : options_(options), url_(url) {
    c_ = EnsureCurlInitialised();
    if (!c_) return;
    const LcuCalls* c = c_;
    handle_ = c->easy_init();
    if (!handle_) return;
    headers_ = c->slist_append(nullptr, "Cache-Control: no-cache");
    headers_ = c->slist_append(headers_, "Pragma: no-cache");
    c->easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    c->easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(handle_, CURLOPT_USERAGENT, options_.user_agent.c_str());
    c->easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    c->easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, AllowedProtocols(options_.policy));
    c->easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols(options_.policy));
    // Redirects are not followed, so a 3xx answer shows up as a plain status and is refused; the
    // address that passed the policy check is the only one requested.
    c->easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
    c->easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    c->easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c->easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeS);
    c->easy_setopt(handle_, CURLOPT_BUFFERSIZE, kPieceSize);
    // libcurl calls the progress function only when this option is 0, and cancelling depends on
    // that function.
    c->easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    c->easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Easy::OnProgress);
    c->easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  }
  ~Easy() {
    // libcurl does not copy the header list, so the handle that points to it is cleaned up first.
    // When no handle was made the list is null, which slist_free_all accepts.
    if (handle_) c_->easy_cleanup(handle_);
    if (c_) c_->slist_free_all(headers_);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;

  CURL* get() const { return handle_; }
  // The module's calls; set whenever get() is.
  const LcuCalls& calls() const { return *c_; }
  long ResponseCode() const {
    long code = 0;
    c_->easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  // -1 when the response gave no length.
  curl_off_t ContentLength() const {
    curl_off_t length = -1;
    c_->easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
  }
  bool Cancelled() const { return options_.cancel && options_.cancel->load(); }

 private:
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result makes libcurl abort the transfer.
    return static_cast<Easy*>(self)->Cancelled() ? 1 : 0;
  }

  const TransferOptions& options_;
  std::string url_;
  const LcuCalls* c_ = nullptr;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

struct MemorySink {
  Easy* easy;
  std::size_t max_bytes;
  std::string body;
  curl_off_t expected = -1;
  bool started = false;
  std::string refusal;
};

std::size_t WriteToMemory(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<MemorySink*>(user);
  const std::size_t n = size * count;
  // By the first piece of the body the headers have arrived, so status and length can be judged
  // before anything is stored.
  if (!sink->started) {
    sink->started = true;
    const long code = sink->easy->ResponseCode();
    sink->expected = sink->easy->ContentLength();
    // The length is tested for being positive before the cast to unsigned, where -1 would turn
    // into a huge number. With max_bytes 1000, a length of 1000 passes and 1001 is refused.
    if (code != 200) sink->refusal = "status " + std::to_string(code);
    else if (sink->expected <= 0) sink->refusal = "no content length";
    else if (static_cast<std::uint64_t>(sink->expected) > sink->max_bytes) sink->refusal = "content length too large";
    if (!sink->refusal.empty()) return 0;
    sink->body.reserve(static_cast<std::size_t>(sink->expected));
  }
  // With 10 bytes announced and 8 held, a piece of 3 would make 11 and is refused, so the body
  // cannot outgrow the space reserved for it.
  if (sink->body.size() + n > static_cast<std::size_t>(sink->expected)) {
    sink->refusal = "more data than announced";
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

struct FileSink {
  Easy* easy;
  std::FILE* file;
  bool resuming;
  bool started = false;
  long code = 0;
  std::uint64_t written = 0;
  std::string refusal;
};

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const std::size_t n = size * count;
  if (!sink->started) {
    sink->started = true;
    sink->code = sink->easy->ResponseCode();
    // The file is open for appending, so a resumed transfer needs 206, the missing rest. A 200
    // would send the resource from its start and put it behind the bytes already there.
    const long wanted = sink->resuming ? 206 : 200;
    if (sink->code != wanted) sink->refusal = "status " + std::to_string(sink->code);
    else if (sink->easy->ContentLength() <= 0) sink->refusal = "no content length";
    if (!sink->refusal.empty()) return 0;
  }
  if (n == 0) return 0;
  if (std::fwrite(data, 1, n, sink->file) != n) {
    sink->refusal = "file write failed";
    return 0;
  }
  sink->written += n;
  return n;
}

// These results mean a connection that broke or stalled, where another attempt may get further. A
// refusal by a write callback ends as a write error, which is not among them.
bool Transient(CURLcode code) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
      return true;
    default:
      return false;
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, FileCloser> OpenForAppend(const std::filesystem::path& path) {
  // O_APPEND puts each write at the end of the file, which is what makes resuming work; the
  // owner-only mode applies just when the file is created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "ab");
  if (!f) ::close(fd);
  return std::unique_ptr<std::FILE, FileCloser>(f);
}

}  // namespace

const LcuCalls* EnsureCurlInitialised() { return Curl(); }

std::optional<std::string> FetchWhole(std::string_view url, std::size_t max_bytes, const TransferOptions& options,
                                      std::string* error) {
  // Without libcurl no address can be checked either: the missing module is the reason.
  if (!EnsureCurlInitialised()) {
    SetError(error, CurlModuleError());
    return std::nullopt;
  }
  if (!UrlAllowed(options.policy, url)) {
    SetError(error, "address not allowed");
    return std::nullopt;
  }
  Easy easy(url, options);
  if (!easy.get()) {
    SetError(error, EnsureCurlInitialised() ? "no transfer handle" : CurlModuleError());
    return std::nullopt;
  }
  const LcuCalls* c = &easy.calls();
  MemorySink sink{&easy, max_bytes, {}, -1, false, {}};
  c->easy_setopt(easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  c->easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &WriteToMemory);
  c->easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode result = c->easy_perform(easy.get());
  if (result != CURLE_OK) {
    // When a callback refuses, libcurl reports a mere write error, so the sink's reason says more.
    SetError(error, sink.refusal.empty() ? c->easy_strerror(result) : sink.refusal);
    return std::nullopt;
  }
  // A response without a body never reached the write callback: check it here.
  const long code = easy.ResponseCode();
  const curl_off_t length = easy.ContentLength();
  if (code != 200 || length <= 0 || static_cast<curl_off_t>(sink.body.size()) != length) {
    SetError(error, code != 200 ? "status " + std::to_string(code) : "no content");
    return std::nullopt;
  }
  return std::move(sink.body);
}

bool DownloadFile(std::string_view url, const std::filesystem::path& path, const TransferOptions& options,
                  std::string* error) {
  // Failures leave through here and delete the file, including bytes kept from an earlier run,
  // even if no transfer was started.
  auto fail = [&](std::string why) {
    SetError(error, std::move(why));
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return false;
  };
  if (!EnsureCurlInitialised()) return fail(CurlModuleError());
  if (!UrlAllowed(options.policy, url)) return fail("address not allowed");

  bool restarted = false;
  // Reported only when max_attempts is below 1 and the loop never runs.
  std::string last_error = "no transfer";
  for (int attempt = 0; attempt < options.max_attempts; ++attempt) {
    std::error_code ec;
    // Read anew on each attempt, so bytes gained before a break count: if 1000 bytes are on disk,
    // the next request starts at byte 1000.
    const auto existing = std::filesystem::exists(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (ec) return fail("cannot read the partial file");
    auto file = OpenForAppend(path);
    if (!file) return fail("cannot open the file");

    Easy easy(url, options);
    if (!easy.get()) return fail(EnsureCurlInitialised() ? "no transfer handle" : CurlModuleError());
    const LcuCalls* c = &easy.calls();
    FileSink sink{&easy, file.get(), existing > 0, false, 0, 0, {}};
    if (existing > 0) c->easy_setopt(easy.get(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(existing));
    c->easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
    c->easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode result = c->easy_perform(easy.get());
    // fwrite may only have filled the buffer, so a full disk can first show up here; a failed
    // flush rules out success. Closing the file next lets the following round see its true size.
    const bool flushed = std::fflush(file.get()) == 0;
    file.reset();
    const long code = easy.ResponseCode();

    if (result == CURLE_OK && flushed) {
      if (code == (existing > 0 ? 206 : 200) && easy.ContentLength() > 0 && sink.written > 0) return true;
    }
    last_error = !sink.refusal.empty() ? sink.refusal
                 : result != CURLE_OK ? c->easy_strerror(result)
                                      : "status " + std::to_string(code);
    if (easy.Cancelled()) break;

    // The server cannot continue the partial file (it ignored the range, or the range
    // lies past its end): start over once from byte 0; the digest decides in the end.
    const bool cannot_resume = existing > 0 && (result == CURLE_RANGE_ERROR || code == 416 || code == 200);
    if (cannot_resume && !restarted) {
      restarted = true;
      std::filesystem::resize_file(path, 0, ec);
      if (ec) break;
      // Cancels the loop's increment. Since restarted allows this once, max_attempts 3 means at
      // most 4 transfers and the loop still ends.
      --attempt;  // the fresh start does not use up a retry
      continue;
    }
    if (!Transient(result)) break;
  }
  return fail(last_error);
}

}  // namespace lumavist::update
