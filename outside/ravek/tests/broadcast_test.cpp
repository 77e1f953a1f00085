// Broadcasting the simulated UVC camera over loopback: an FFmpeg player decodes pictures
// of the camera's scene, broadcasts start and stop again, a taken port or a foreign address
// is refused, the server answers what it does not stream, and a broadcast opened as a
// source shows the scene in a second session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "api/handles.h"
#include "broadcast/http_request.h"
#include "engine_fixture.h"
#include "sim_device.h"
#include "loopback_port.h"
#include "platform/utf16.h"
#include "sim/sim_uvc.h"
#include "stream_reader.h"

namespace ravek::testing {
namespace {

using namespace std::chrono_literals;
using broadcast::JudgeRequest;
using broadcast::RequestVerdict;

// The address a player opens on 127.0.0.1:`port`.
std::string LoopbackUrl(std::int32_t port) {
  // The string is compared whole with what the engine reports in Url(), so the trailing slash
  // matters as much as the port.
  return std::string("http://127.0.0.1:").append(std::to_string(port)).append("/");
}

// A port free now.
std::int32_t FreePort() { return FreeLoopbackPort(); }

// What the server answers `request` (the first line of its reply).
std::string Exchange(std::int32_t port, std::string_view request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  // Limits each recv to five seconds: a server that accepts and stays silent ends the loop below
  // with an error instead of hanging the test.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // Stays empty when the connection is refused or the request cannot be sent whole; tests that
  // expect a closed port compare against exactly this empty string.
  std::string reply;
  // MSG_NOSIGNAL turns a connection the server has already closed into a failed send; without it
  // SIGPIPE would end the test process.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[256];
    // Reading stops at the first line end, because the reply to a stream request goes on with
    // pictures and would not finish by itself. A close, an error or the timeout also ends the
    // loop.
    for (ssize_t n; reply.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Without a line end find gives npos, and substr then returns what arrived unchanged, so a
  // cut-off reply shows up in the failure message.
  return reply.substr(0, reply.find("\r\n"));
}

// The scene's colour at (x, y) and a decoded one agree within what H.264 at 4:2:0 changes.
void ExpectSceneAt(const DecodedPicture& p, int x, int y) {
  // Both colours are in blue, green, red order, so channel 0 in a failure message is blue.
  std::uint8_t scene[3];
  sim::SceneBgr(x, y, scene);
  const std::uint8_t* got = p.At(x, y);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(scene[c], got[c], 12) << "channel " << c << " at " << x << "," << y;
}

TEST(BroadcastRequest, OnlyAGetOfTheStreamIsStreamed) {
  struct Case {
    const char* name;
    std::string_view bytes;
    RequestVerdict verdict;
  };
  // The binary case gives its length, 8, because it holds a zero byte: built from the bare
  // literal, the view would end there after three bytes.
  const Case cases[] = {
      {"root", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", RequestVerdict::Stream},
      {"file name", "GET /live.ts HTTP/1.0\r\n\r\n", RequestVerdict::Stream},
      {"query ignored", "GET /?t=1 HTTP/1.1\r\n\r\n", RequestVerdict::Stream},
      {"bare newlines", "GET / HTTP/1.0\n\n", RequestVerdict::Stream},
      {"head not ended", "GET / HTTP/1.1\r\nHost: x\r\n", RequestVerdict::Incomplete},
      {"nothing yet", "", RequestVerdict::Incomplete},
      {"other path", "GET /etc/passwd HTTP/1.1\r\n\r\n", RequestVerdict::NotFound},
      {"post", "POST / HTTP/1.1\r\n\r\n", RequestVerdict::MethodNotAllowed},
      {"lower-case method", "get / HTTP/1.1\r\n\r\n", RequestVerdict::Bad},
      {"no version", "GET /\r\n\r\n", RequestVerdict::Bad},
      {"other protocol", "GET / RTSP/1.0\r\n\r\n", RequestVerdict::Bad},
      {"relative target", "GET live.ts HTTP/1.1\r\n\r\n", RequestVerdict::Bad},
      {"control character", "GET /\x01 HTTP/1.1\r\n\r\n", RequestVerdict::Bad},
      {"binary", std::string_view("\x16\x03\x01\x00\r\n\r\n", 8), RequestVerdict::Bad},
  };
  for (const Case& c : cases) EXPECT_EQ(c.verdict, JudgeRequest(c.bytes)) << c.name;
  // A head that never ends is refused at the limit, not read on.
  const std::string endless = std::string("GET / HTTP/1.1\r\nX: ").append(broadcast::kMaxRequestHead, 'a');
  // The opening text is 19 bytes, so the whole is 19 past the limit and still has no blank line.
  EXPECT_EQ(RequestVerdict::Bad, JudgeRequest(endless));
  // The first 100 bytes of the same text are merely unfinished: it is the length that turns
  // waiting into refusal.
  EXPECT_EQ(RequestVerdict::Incomplete, JudgeRequest(std::string_view(endless).substr(0, 100)));
  // This head does end, but too late: limit - 2 letters and the 4 bytes of the blank line make
  // limit + 2, so the terminator straddles the limit.
  EXPECT_EQ(RequestVerdict::Bad, JudgeRequest(std::string(broadcast::kMaxRequestHead - 2, 'a').append("\r\n\r\n")));
}

// Tests store their sessions in capture_ and source_, which TearDown frees, so an ASSERT that
// leaves a test early leaks neither. Serve and Url work on capture_, which has to be opened first.
class BroadcastTest : public EngineTest {
 protected:
  void SetUp() override {
    // FFmpeg's log level is one setting for the whole process, so this silences the players'
    // decoders and the engine's use of the library alike.
    av_log_set_level(AV_LOG_QUIET);
    EngineTest::SetUp();
  }
  void TearDown() override {
    // The source plays what capture_ broadcasts, so it goes first; the simulated cameras are
    // detached only after the sessions using them are gone.
    if (source_) ravek_free(source_);
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    EngineTest::TearDown();
  }
  // The simulated camera streaming at `fps`.
  RavekCapture* OpenCamera(std::int32_t width, std::int32_t height, std::uint32_t fps) {
    sim::SimUvcConfig c;
    // A single size is offered, so the stream has exactly the size the test asked for and the
    // picture checks can rely on it.
    c.sizes = {{width, height}};
    c.fps = fps;
    RavekCapture* capture = OpenSimCamera(frame_, view_, c, u"Sim");
    EXPECT_NE(nullptr, capture);
    EXPECT_EQ(S_OK, ravek_start(capture, 4, 4, 0));
    // Serving needs a session with pictures and is refused with E_UNEXPECTED otherwise, so the
    // wait here lets tests call Serve straight away.
    EXPECT_TRUE(PumpUntil([&] { return ravek_fsource(capture) != 0; }));
    return capture;
  }
  HRESULT Serve(const char16_t* address, std::int32_t port) { return ravek_serve_broadcast(capture_, address, port); }
  std::string Url() {
    char16_t text[128];
    // A failed call becomes an empty string, which is how the tests see that no broadcast is
    // running.
    return ravek_broadcast_url(capture_, text, 128) ? platform::Utf16ToUtf8(text) : std::string();
  }
  // Pumps the engine's messages while a player reads: its thread needs none, the view's do.
  std::optional<DecodedPicture> Read(StreamReader& reader) { return reader.Next(10s); }

  RavekCapture* capture_ = nullptr;
  RavekCapture* source_ = nullptr;
};

TEST_F(BroadcastTest, AnFfmpegPlayerDecodesTheCamerasScene) {
  capture_ = OpenCamera(160, 120, 30);
  const std::int32_t port = FreePort();
  ASSERT_EQ(S_OK, Serve(u"127.0.0.1", port));
  EXPECT_TRUE(ravek_fbroadcasting(capture_));
  EXPECT_EQ(LoopbackUrl(port), Url());

  StreamReader reader;
  ASSERT_TRUE(reader.Open(Url()));
  EXPECT_EQ("h264", reader.codec());
  // Starts below zero so that a first picture stamped 0 still passes the strict comparison.
  std::int64_t lastPts = -1;
  for (int i = 0; i < 10; ++i) {
    const auto picture = Read(reader);
    // Has to be an ASSERT: the lines below dereference the optional, which is empty when no
    // picture came in time.
    ASSERT_TRUE(picture) << "picture " << i;
    ASSERT_EQ(160, picture->width);
    ASSERT_EQ(120, picture->height);
    // Below the moving block the scene stands still; two places far from any wrap.
    ExpectSceneAt(*picture, 20, 40);
    ExpectSceneAt(*picture, 100, 90);
    EXPECT_GT(picture->ptsMs, lastPts);
    lastPts = picture->ptsMs;
  }
  // Taken while the reader is still open, hence one player now as well as one served. Ten pictures
  // were decoded, so at least ten were encoded.
  const auto counts = FindSession(capture_)->LastBroadcast()->counts();
  EXPECT_EQ(1u, counts.playersServed);
  EXPECT_EQ(1u, counts.playersNow);
  EXPECT_GE(counts.encoded, 10u);
  EXPECT_GT(counts.bytesSent, 0u);
}

TEST_F(BroadcastTest, StartsAndStopsTwiceOnTheSamePort) {
  capture_ = OpenCamera(96, 64, 30);
  // Both rounds use this one port, so the second Serve succeeds only if the first broadcast gave
  // it up.
  const std::int32_t port = FreePort();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(S_OK, Serve(u"127.0.0.1", port));
    EXPECT_TRUE(ravek_fbroadcasting(capture_));
    // A different, free port is asked for, so the refusal can only come from the broadcast already
    // running, not from a port in use.
    EXPECT_EQ(E_UNEXPECTED, Serve(u"127.0.0.1", FreePort())) << "one broadcast a session";
    {
      StreamReader reader;
      ASSERT_TRUE(reader.Open(Url()));
      const auto picture = Read(reader);
      ASSERT_TRUE(picture);
      ExpectSceneAt(*picture, 30, 40);
      // Stopped with the player still connected. Pictures already on their way may still be
      // decoded, so the loop below drains the reader until it gives none.
      EXPECT_EQ(S_OK, ravek_stop_broadcast(capture_));
      // The player's stream ends with the broadcast.
      while (reader.Next(5s)) {
      }
    }
    EXPECT_FALSE(ravek_fbroadcasting(capture_));
    // Stopping with nothing running is no error: S_FALSE is a success code that tells the caller
    // there was nothing to do.
    EXPECT_EQ(S_FALSE, ravek_stop_broadcast(capture_));
    EXPECT_EQ("", Url());
    // The port is free again at once.
    EXPECT_EQ(std::string(), Exchange(port, "GET / HTTP/1.0\r\n\r\n"));
  }
  // The capture-state message told nothing: the program stopped it itself.
  EXPECT_EQ(0u, Count(kMsgCaptureState));
}

TEST_F(BroadcastTest, AnAddressThatCannotServeIsRefused) {
  capture_ = OpenCamera(96, 64, 30);
  // Lives to the end of the test, since its port must stay occupied while the first case is tried.
  const LoopbackPort taken(true);
  struct Case {
    const char* name;
    const char16_t* address;
    std::int32_t port;
    HRESULT result;
  };
  // The foreign address is from a block reserved for documentation, so no test machine should own
  // it. 65536 is one more than a 16-bit port can hold; 0 would leave the choice of port to the
  // system.
  const Case cases[] = {
      {"port taken", u"127.0.0.1", taken.port, RAVEK_E_ADDRESS_IN_USE},
      {"not this computer's", u"203.0.113.7", FreePort(), RAVEK_E_ADDRESS_INVALID},
      {"no port", u"127.0.0.1", 0, E_INVALIDARG},
      {"port too large", u"127.0.0.1", 65536, E_INVALIDARG},
      {"control character", u"127.0.0.1\n", FreePort(), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, Serve(c.address, c.port)) << c.name;
    // A refusal must leave the session idle; otherwise the next case would fail for a broadcast
    // already running, not for its own reason.
    EXPECT_FALSE(ravek_fbroadcasting(capture_)) << c.name;
  }
  EXPECT_EQ(E_INVALIDARG, ravek_serve_broadcast(nullptr, u"127.0.0.1", FreePort()));
  // A session without pictures has nothing to serve.
  ravek_stop(capture_, 0);
  // Address and port are good here, so the stopped session is the only reason left for the
  // refusal.
  EXPECT_EQ(E_UNEXPECTED, Serve(u"127.0.0.1", FreePort()));
}

TEST_F(BroadcastTest, WhatIsNotAStreamRequestGetsItsAnswer) {
  capture_ = OpenCamera(96, 64, 30);
  const std::int32_t port = FreePort();
  ASSERT_EQ(S_OK, Serve(nullptr, port));  // every interface
  // Listening on every interface has no single address to name, so the reported one is loopback,
  // which a player on this machine can open.
  EXPECT_EQ(LoopbackUrl(port), Url());
  // Exchange hangs up after the status line, so the server also loses a player in mid-stream here
  // and has to answer the requests that follow.
  EXPECT_EQ("HTTP/1.0 200 OK", Exchange(port, "GET /live.ts HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_EQ("HTTP/1.0 404 Not Found", Exchange(port, "GET /x HTTP/1.1\r\n\r\n"));
  EXPECT_EQ("HTTP/1.0 405 Method Not Allowed", Exchange(port, "DELETE / HTTP/1.1\r\n\r\n"));
  // The blank line completes the head, so this is judged at once as malformed rather than waited
  // on as incomplete.
  EXPECT_EQ("HTTP/1.0 400 Bad Request", Exchange(port, "hello\r\n\r\n"));
  // A head that never ends, read up to its limit.
  EXPECT_EQ("HTTP/1.0 400 Bad Request",
            Exchange(port, std::string("GET / HTTP/1.1\r\n").append(broadcast::kMaxRequestHead - 16, 'x')));
  EXPECT_TRUE(ravek_fbroadcasting(capture_)) << "bad requests do not end the broadcast";
  // The session's end ends the broadcast and lets the port go.
  ravek_stop(capture_, 0);
  EXPECT_FALSE(ravek_fbroadcasting(capture_));
  EXPECT_EQ(std::string(), Exchange(port, "GET / HTTP/1.0\r\n\r\n"));
}

TEST_F(BroadcastTest, ABroadcastOpenedAsASourceShowsTheScene) {
  capture_ = OpenCamera(160, 120, 30);
  const std::int32_t port = FreePort();
  ASSERT_EQ(S_OK, Serve(u"127.0.0.1", port));
  // Must outlive the entry below, which holds only pointers into this string.
  const std::u16string url = platform::Utf8ToUtf16(Url());
  const RavekDeviceEntry entry{url.c_str(), url.c_str(), RAVEK_KIND_BROADCAST, 0, {nullptr}};
  source_ = ravek_device(frame_, view_, -1, &entry);
  ASSERT_NE(nullptr, source_);
  ASSERT_EQ(S_OK, ravek_start(source_, 4, 4, 0));
  ASSERT_TRUE(PumpUntil([&] { return ravek_fsource(source_) != 0; }));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(source_, &w, &h));
  // The entry carries no size, so these numbers can only have come through the stream.
  EXPECT_EQ(160, w);
  EXPECT_EQ(120, h);
  const RavekPoint points[] = {{20, 40}, {100, 90}};
  // Three samples a point, in red, green, blue order: the second point's red is samples[3].
  std::uint16_t samples[6] = {};
  std::uint16_t maximum = 0;
  ASSERT_EQ(2, ravek_get_pixel(source_, points, 2, samples, &maximum, nullptr));
  for (int i = 0; i < 2; ++i) {
    std::uint8_t scene[3];
    sim::SceneBgr(points[i].x, points[i].y, scene);
    // The scene is in blue, green, red order and the samples the other way round, hence index 2
    // against offset 0. The samples are 16 bits wide but compare directly with the scene's 8-bit
    // levels.
    EXPECT_NEAR(scene[2], samples[i * 3], 12) << "red at " << i;
    EXPECT_NEAR(scene[1], samples[i * 3 + 1], 12) << "green at " << i;
    EXPECT_NEAR(scene[0], samples[i * 3 + 2], 12) << "blue at " << i;
  }
  // Stopping the broadcast ends the source's stream.
  EXPECT_EQ(S_OK, ravek_stop_broadcast(capture_));
  // The end of the stream reaches the second session some time after the stop returns, so it is
  // waited for while messages are pumped.
  EXPECT_TRUE(PumpUntil([&] { return !ravek_fpreviewing(source_); }));
}

TEST_F(BroadcastTest, OnlyNetworkProtocolsOpenAsBroadcastSources) {
  struct Case {
    const char16_t* address;
    bool opens;
  };
  // The scheme is matched without regard to case, and a scheme with no host is refused. The other
  // refused ones are local paths and FFmpeg protocols that read local files, descriptors or
  // further inputs.
  const Case cases[] = {
      {u"http://127.0.0.1:9/", true},   {u"HTTPS://example.org/live", true}, {u"rtsp://cam/1", true},
      {u"udp://239.0.0.1:1234", true},  {u"tcp://127.0.0.1:9", true},        {u"rtp://127.0.0.1:5004", true},
      {u"file:///etc/passwd", false},   {u"/etc/passwd", false},             {u"pipe:0", false},
      {u"concat:a|b", false},           {u"http://", false},                 {u"subfile,,start,0,end,9,,:x", false},
  };
  for (const Case& c : cases) {
    const RavekDeviceEntry entry{c.address, c.address, RAVEK_KIND_BROADCAST, 0, {nullptr}};
    // The session is never started, so nobody has to be listening at the accepted addresses.
    RavekCapture* capture = ravek_device(frame_, view_, -1, &entry);
    EXPECT_EQ(c.opens, capture != nullptr) << platform::Utf16ToUtf8(c.address);
    // Freed here rather than in TearDown, because each accepted address makes a session of its
    // own.
    if (capture) ravek_free(capture);
  }
}

}  // namespace
}  // namespace ravek::testing
