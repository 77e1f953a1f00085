#include "update/url_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "testsupport/first_use.h"
#include "update/curl_module_loader.h"

namespace lumavist::update {
namespace {

using testing_http::LoopbackHttpServer;
using testing_http::Route;

std::string Body(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + (i >> 8));
  return s;
}

// A loopback port that nothing listens on.
std::uint16_t ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t size = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  return ntohs(addr.sin_port);
}

struct Fetch {
  UrlFetchJob job;
  std::vector<int> percents;
  int finished = 0;
  explicit Fetch(std::string url) {
    job.url = std::move(url);
    job.progress = [this](int p) { percents.push_back(p); };
    job.finished = [this] { ++finished; };
  }
  void run() {
    job.thread = std::thread([this] { RunUrlFetch(job); });
    job.thread.join();
  }
};

// Threads making their first fetch at the same moment: the module is loaded and libcurl set up
// once, and every thread gets the program's one table; with the module missing, every thread
// gets the one sentence naming it.
TEST(CurlModuleFirstUse, ThreadsAskingAtOnceGetOneAnswer) {
  testsupport::ExpectOneAnswerEach(CurlModule(), TheCurlModule().Calls(), CurlModule("lumavist_no_such_curl.dll"),
                                   "Fetching from a web address needs the module liblumavist_no_such_curl.so, ");
}

TEST(UrlFetch, WholeBodyArrivesWithProgressReportedOnChangesOnly) {
  LoopbackHttpServer server;
  const std::string body = Body(300'000);
  server.set("/img.tif", Route{200, body});
  Fetch f(server.url("/img.tif"));
  f.run();
  EXPECT_EQ(f.job.result, kFetchOk);
  EXPECT_EQ(std::string(f.job.data.begin(), f.job.data.end()), body);
  EXPECT_EQ(f.finished, 1);
  ASSERT_FALSE(f.percents.empty());
  EXPECT_EQ(f.percents.back(), 100);
  for (std::size_t i = 1; i < f.percents.size(); ++i) EXPECT_NE(f.percents[i], f.percents[i - 1]);
}

TEST(UrlFetch, EmptyBodyLeavesNoData) {
  LoopbackHttpServer server;
  server.set("/empty", Route{200, ""});
  Fetch f(server.url("/empty"));
  f.run();
  EXPECT_EQ(f.job.result, kFetchOk);
  EXPECT_TRUE(f.job.data.empty());
  EXPECT_EQ(f.job.data.capacity(), 0u);
}

TEST(UrlFetch, CancelEndsTheTransferWithResult42AndNoData) {
  LoopbackHttpServer server;
  Route held{200, Body(400'000)};
  held.hold_after = 32 * 1024;
  server.set("/big", held);
  Fetch f(server.url("/big"));
  // Cancel as soon as some bytes have arrived; the server holds the rest back.
  f.job.progress = [&](int p) {
    if (p > 0) f.job.cancel = 1;
  };
  f.run();
  server.release();
  EXPECT_EQ(f.job.result, kFetchCancelled);
  EXPECT_TRUE(f.job.data.empty());
  EXPECT_EQ(f.finished, 1);
}

// The window's progress or end notification throwing (a post that cannot be queued) ends the
// transfer with kFetchFailed and its text; nothing leaves the worker thread.
TEST(UrlFetch, ANotificationThatThrowsEndsTheFetchWithAFailure) {
  LoopbackHttpServer server;
  server.set("/img.tif", Route{200, Body(300'000)});
  Fetch f(server.url("/img.tif"));
  f.job.progress = [](int) { throw std::runtime_error("cannot post"); };
  f.job.finished = [&] {
    ++f.finished;
    throw 7;
  };
  f.run();
  EXPECT_EQ(f.job.result, kFetchFailed);
  EXPECT_TRUE(f.job.data.empty());
  EXPECT_EQ(f.finished, 1);
  EXPECT_EQ(FetchErrorText(f.job.result), "The transfer failed inside the program.");
}

TEST(UrlFetch, FailuresCarryLibcurlsResultAndText) {
  LoopbackHttpServer server;
  Route big{200, Body(5'000)};
  server.set("/big", big);
  Route unsized = big;
  unsized.send_length = false;
  server.set("/unsized", unsized);

  struct Case {
    std::string url;
    std::size_t cap;
    std::int32_t result;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", kDefaultMaxFetchBytes, 7},  // couldn't connect
      {"file:///etc/hostname", kDefaultMaxFetchBytes, 1},                                    // unsupported protocol
      {"ftp://127.0.0.1/x", kDefaultMaxFetchBytes, 1},
      {server.url("/big"), 1'000, kFetchTooLarge},        // announced size over the cap
      {server.url("/unsized"), 1'000, kFetchWriteRefused},  // the body itself grows past the cap
  };
  for (const Case& c : cases) {
    Fetch f(c.url);
    f.job.max_bytes = c.cap;
    f.run();
    EXPECT_EQ(f.job.result, c.result) << c.url;
    EXPECT_TRUE(f.job.data.empty()) << c.url;
    EXPECT_FALSE(FetchErrorText(f.job.result).empty());
    EXPECT_FALSE(f.job.error.empty()) << c.url;
  }
  EXPECT_EQ(FetchErrorText(7), "Couldn't connect to server");
}

// The process's resident memory now and at its peak since ResetPeak, from /proc.
std::size_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
  return 0;
}
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// A stream without a length once grew in memory, doubling, to twice the cap before the
// cap failed it. It now waits in a temporary file that never passes the cap: memory stays
// flat, nothing is left in the folder, and the message names the cap.
TEST(UrlFetch, StreamWithoutLengthStaysBoundedUnderTheCap) {
  LoopbackHttpServer server;
  constexpr std::size_t kPiece = 64 * 1024, kCap = std::size_t{64} << 20;
  Route stream{200, Body(kPiece)};
  stream.chunked = true;
  stream.repeat = 4096;  // 256 MiB
  server.set("/stream", stream);
  Route under = stream;
  under.repeat = 48;  // 3 MiB
  server.set("/under", under);
  char pattern[] = "/tmp/lumavist-fetch-test-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::filesystem::path folder = pattern;

  ASSERT_TRUE(ResetPeak()) << "the peak of resident memory cannot be reset here";
  const std::size_t before = StatusBytes("VmRSS:");
  Fetch over(server.url("/stream"));
  over.job.max_bytes = kCap;
  over.job.spool_folder = folder;
  over.run();
  const std::size_t peak = StatusBytes("VmHWM:");
  EXPECT_EQ(over.job.result, kFetchWriteRefused);
  EXPECT_TRUE(over.job.data.empty());
  EXPECT_LT(peak, before + kCap / 8) << "resident memory grew from " << before << " to " << peak << " bytes";
  EXPECT_NE(over.job.error.find("is larger than 64 MiB, the most this program fetches from a web address"),
            std::string::npos)
      << over.job.error;
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  Fetch whole(server.url("/under"));
  whole.job.max_bytes = kCap;
  whole.job.spool_folder = folder;
  whole.run();
  EXPECT_EQ(whole.job.result, kFetchOk) << whole.job.error;
  EXPECT_TRUE(whole.job.error.empty());
  std::string expected;
  for (int i = 0; i < 48; ++i) expected += stream.body;
  EXPECT_TRUE(std::string(whole.job.data.begin(), whole.job.data.end()) == expected);
  EXPECT_EQ(whole.job.data.capacity(), expected.size());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

// A folder the body cannot wait in is said so, not shown as a network failure.
TEST(UrlFetch, SpoolFolderThatCannotTakeTheBodyIsNamed) {
  LoopbackHttpServer server;
  server.set("/img", Route{200, Body(1000)});
  Fetch f(server.url("/img"));
  f.job.spool_folder = "/nonexistent-folder-of-the-test";
  f.run();
  EXPECT_NE(f.job.result, kFetchOk);
  EXPECT_TRUE(f.job.data.empty());
  EXPECT_NE(f.job.error.find("could not be kept in the temporary folder /nonexistent-folder-of-the-test"),
            std::string::npos)
      << f.job.error;
  EXPECT_EQ(f.finished, 1);
}

}  // namespace
}  // namespace lumavist::update
