// The parameter text read from network cameras: replies of both protocols, their sizes
// and bodies, and the parameter lists, each malformed form refused.
#include <gtest/gtest.h>

#include "control_channel.h"
#include "param_text.h"

namespace tarnelm {
namespace {

TEST(ParamText, RepliesOfBothProtocols) {
  struct Case {
    std::string data;
    std::string protocol;
    ParseStatus status;
    int code = 0;
    std::string body;
  };
  const std::string bigBody(kMaxBodyBytes + 1, 'x');
  const Case cases[] = {
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 5\r\n\r\nhello", "RTSP/1.0", ParseStatus::Complete, 200, "hello"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1", ParseStatus::Complete, 404, ""},
      {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.1", ParseStatus::Complete, 200, ""},      // no length: no body
      {"HTTP/1.1 200\r\ncontent-LENGTH:  2 \r\n\r\nab", "HTTP/1.1", ParseStatus::Complete, 200, "ab"},
      {"RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhel", "RTSP/1.0", ParseStatus::Incomplete, 0, ""},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\n", "RTSP/1.0", ParseStatus::Incomplete, 0, ""},
      {"HTTP/1.1 200 OK\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},              // the other protocol
      {"RTSP/1.0 2x0 OK\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"RTSP/1.0 099 OK\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"RTSP/1.0 2000 OK\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"RTSP/1.0 200 OK\r\nNoColon\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"RTSP/1.0 200 OK\r\n: empty name\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"RTSP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"RTSP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", "RTSP/1.0", ParseStatus::Malformed, 0, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n" + bigBody, "HTTP/1.1",
       ParseStatus::Malformed, 0, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1", ParseStatus::Malformed, 0, ""},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(kMaxHeaderBytes, 'a'), "HTTP/1.1", ParseStatus::Malformed, 0, ""},  // no end
  };
  for (const Case& c : cases) {
    Reply reply;
    std::size_t consumed = 0;
    ASSERT_EQ(c.status, ParseReply(c.data, c.protocol, &reply, &consumed)) << c.data.substr(0, 80);
    if (c.status != ParseStatus::Complete) continue;
    EXPECT_EQ(c.code, reply.status) << c.data;
    EXPECT_EQ(c.body, reply.body) << c.data;
    EXPECT_EQ(c.data.size(), consumed) << c.data;
  }
  // Names are kept in lower case; what follows a reply is not part of it.
  Reply reply;
  std::size_t consumed = 0;
  const std::string two = "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\nRTSP/1.0 200 OK\r\n\r\n";
  ASSERT_EQ(ParseStatus::Complete, ParseReply(two, "RTSP/1.0", &reply, &consumed));
  EXPECT_EQ(two.find("RTSP", 1), consumed);
  ASSERT_NE(nullptr, reply.Header("cseq"));
  EXPECT_EQ("7", *reply.Header("cseq"));
}

TEST(ParamText, ParameterLists) {
  const auto list = ParseParamList("flags: 0x8010\r\n1: 10000 100 1000000 10000\r\n\r\n2: -5 -10 10 0\n");
  ASSERT_TRUE(list);
  EXPECT_EQ(0x8010u, list->flags);
  ASSERT_EQ(2u, list->parameters.size());
  EXPECT_EQ(1u, list->parameters[0].id);
  EXPECT_EQ(10000, list->parameters[0].value);
  EXPECT_EQ(100, list->parameters[0].minimum);
  EXPECT_EQ(1000000, list->parameters[0].maximum);
  EXPECT_EQ(-5, list->parameters[1].value);
  EXPECT_EQ(-10, list->parameters[1].minimum);
  ASSERT_TRUE(ParseParamList(""));
  EXPECT_TRUE(ParseParamList("")->parameters.empty());

  for (const char* bad : {
           "1: 5 0 10",            // a field short
           "1: 5 0 10 0 9",        // one too many
           "64: 0 0 1 0",          // no such id
           "-1: 0 0 1 0",
           "1: 11 0 10 0",         // value out of range
           "1: 5 0 10 11",         // default out of range
           "1: 5 10 0 5",          // minimum above maximum
           "1: 5 0 10 0\n1: 6 0 10 0",  // twice
           "1: 5 0 1e3 0",
           "1: +-5 -10 10 0",
           "1: 5 0 99999999999 0",  // beyond 32 bits
           "flags: 1\nflags: 2",
           "flags: -1",
           "no colon here",
           "codecs:",                    // no code
           "codecs: H26",                // three characters
           "codecs: H2645",              // five
           "codecs: MJPG\ncodecs: H264",  // twice
           "codecs: M\x01PG",            // not printable
           "codecs: M\xC3\xA9G",          // not ASCII
       })
    EXPECT_FALSE(ParseParamList(bad)) << bad;
  EXPECT_EQ("37: -1\r\n", FormatParamChange(37, -1));
}

// The sizes a camera streams at: "sizes: <chosen index> <w>x<h> ...".
TEST(ParamText, SizeLists) {
  const auto list = ParseParamList("flags: 16\r\nsizes: 1 1920x1080 1280x720 640x480\r\n1: 5 0 10 0\r\n");
  ASSERT_TRUE(list);
  EXPECT_EQ(1, list->sizeIndex);
  const std::vector<StreamSize> expected = {{1920, 1080}, {1280, 720}, {640, 480}};
  EXPECT_EQ(expected, list->sizes);
  EXPECT_EQ(1u, list->parameters.size());
  // Without the line: no sizes, none chosen.
  EXPECT_TRUE(ParseParamList("1: 5 0 10 0")->sizes.empty());
  EXPECT_EQ(-1, ParseParamList("1: 5 0 10 0")->sizeIndex);
  // Sixteen sizes are the most.
  std::string sixteen = "sizes: 15", seventeen;
  for (int i = 0; i < 16; ++i) sixteen += " " + std::to_string(100 + i) + "x100";
  seventeen = sixteen + " 99x99";
  EXPECT_EQ(16u, ParseParamList(sixteen)->sizes.size());

  for (const std::string& bad : {
           std::string("sizes: 0"),                 // no size
           std::string("sizes: 1 640x480"),         // the chosen one is not listed
           std::string("sizes: -1 640x480"),
           std::string("sizes: 0 640x480\nsizes: 0 640x480"),
           std::string("sizes: 0 640*480"),
           std::string("sizes: 0 640x"),
           std::string("sizes: 0 0x480"),
           std::string("sizes: 0 640x65536"),
           std::string("sizes: 0 640x-480"),
           std::string("sizes: x 640x480"),
           seventeen,
       })
    EXPECT_FALSE(ParseParamList(bad)) << bad;
  EXPECT_EQ("size: 2\r\n", FormatSizeChange(2));
}

// Codes keep the camera's order, the first character in the low byte; at most 64 of them.
TEST(ParamText, CodecLists) {
  const auto list = ParseParamList("codecs: MJPG H264\ttest\r\n24: 1 0 2 0\r\n");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->codecs, (std::vector<std::uint32_t>{0x47504A4Du, 0x34363248u, 0x74736574u}));
  EXPECT_TRUE(ParseParamList("1: 5 0 10 0")->codecs.empty());
  std::string many = "codecs:";
  for (int i = 0; i < 64; ++i) many += " C" + std::to_string(10 + i) + "X";
  ASSERT_TRUE(ParseParamList(many));
  EXPECT_EQ(ParseParamList(many)->codecs.size(), 64u);
  EXPECT_FALSE(ParseParamList(many + " ABCD"));
}

TEST(ParamText, CameraAddresses) {
  const auto rtsp = ParseCameraAddress("rtsp://user:secret@cam.local:8554/stream/1");
  ASSERT_TRUE(rtsp);
  EXPECT_TRUE(rtsp->rtsp);
  EXPECT_EQ("cam.local", rtsp->host);
  EXPECT_EQ(8554, rtsp->port);
  EXPECT_EQ("/stream/1", rtsp->path);
  const auto http = ParseCameraAddress("http://10.0.0.7");
  ASSERT_TRUE(http);
  EXPECT_FALSE(http->rtsp);
  EXPECT_EQ(80, http->port);
  EXPECT_EQ("/", http->path);
  EXPECT_EQ(554, ParseCameraAddress("rtsp://10.0.0.7/live")->port);
  for (const char* bad : {"file:///etc/passwd", "https://cam/live", "rtsp://", "rtsp://:554/live", "rtsp://cam:0/",
                          "rtsp://cam:65536/", "rtsp://cam:12a/", "http://cam/a b", "http://cam/a\r\nX: y",
                          "http://ca_m/", "sim:one"})
    EXPECT_FALSE(ParseCameraAddress(bad)) << bad;
}

}  // namespace
}  // namespace tarnelm
