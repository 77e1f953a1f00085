// Network cameras (kind 2) on the test network camera, a real HTTP and RTSP server on the
// loopback address, through the network-camera library: the session streams from it,
// hands the library's camera to the program, posts the camera's parameter notices, and
// reports when the camera loses its connection; addresses that are not network
// addresses are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine_fixture.h"
#include "netcam/tarnelm_source.h"
#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "tarnelm/tarnelm.h"
#include "test_network_camera.h"
#include "video_maker.h"

namespace ravek::testing {
namespace {

class NetworkCameraTest : public EngineTest {
 protected:
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    camera_.reset();
    EngineTest::TearDown();
  }
  // A 96 × 64 MPEG-4 stream of 8 seconds in an MPEG transport stream, served over 8 s.
  void StartCamera() {
    const auto path = std::filesystem::temp_directory_path() / ("ravek_netcam_" + std::to_string(::getpid()) + ".ts");
    VideoSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = 200;
    std::string error;
    ASSERT_TRUE(MakeVideo(path.string(), spec, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    ASSERT_GT(bytes.size(), 10000u);
    camera_ = std::make_unique<TestNetworkCamera>(std::move(bytes), std::chrono::seconds(8));
    ASSERT_TRUE(camera_->Start(&error)) << error;
  }
  RavekCapture* OpenCamera(const std::u16string& address) {
    address_ = address;
    const RavekDeviceEntry entry{address_.c_str(), u"Test network camera", RAVEK_KIND_NETWORK_CAMERA, 0, {nullptr}};
    return ravek_device(frame_, view_, -1, &entry);
  }

  std::unique_ptr<TestNetworkCamera> camera_;
  std::u16string address_;
  RavekCapture* capture_ = nullptr;
};

TEST_F(NetworkCameraTest, StreamsThenReportsTheLostConnection) {
  StartCamera();
  capture_ = OpenCamera(platform::Utf8ToUtf16(camera_->Url()));
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 4, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 5; }));
  EXPECT_EQ(1, camera_->Served());
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(96, w);
  EXPECT_EQ(64, h);
  EXPECT_TRUE(ravek_fpreviewing(capture_));
  EXPECT_EQ(0, ravek_get_seek(capture_));  // a live camera cannot be sought

  // Frames are grey levels that name their index: they come in order.
  std::vector<std::uint8_t> dib(40 + 96 * 3 * 64);
  RavekGrabInfo info{};
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 96 * 3 * 64, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  const int first = FrameOfLevel(dib[40 + 96 * 3 * 32]);
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 15; }));
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 96 * 3 * 64, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  EXPECT_GT(FrameOfLevel(dib[40 + 96 * 3 * 32]), first);

  // The program reaches the camera's parameters through the library's camera, which the
  // engine hands out; what the camera changes by itself comes as a camera event carrying
  // the parameter id and the value.
  void* camera = ravek_get_interface(capture_, nullptr);
  ASSERT_NE(nullptr, camera);
  platform::DynamicLibrary library(RAVEK_TEST_NETWORK_LIBRARY);
  auto getPara = library.Function<decltype(&Tarnelm_get_Para)>("Tarnelm_get_Para");
  auto putPara = library.Function<decltype(&Tarnelm_put_Para)>("Tarnelm_put_Para");
  ASSERT_TRUE(getPara && putPara);
  ASSERT_EQ(S_OK, putPara(camera, TARNELM_PARA_GAIN, 800));
  EXPECT_EQ(800, camera_->ParameterValue(TARNELM_PARA_GAIN));
  camera_->SetParameter(TARNELM_PARA_EXPOSURE, 33000);
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgCameraEvent) >= 1; }));
  {
    const auto notices = ViewMessages(kMsgCameraEvent);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(static_cast<WPARAM>(TARNELM_PARA_EXPOSURE), notices[0].wParam);
    EXPECT_EQ(33000, notices[0].lParam);
    std::int32_t exposure = 0;
    EXPECT_EQ(S_OK, getPara(camera, TARNELM_PARA_EXPOSURE, &exposure));
    EXPECT_EQ(33000, exposure);
  }
  viewMessages_.erase(std::remove_if(viewMessages_.begin(), viewMessages_.end(),
                                     [](const Message& m) { return m.msg == kMsgCameraEvent; }),
                      viewMessages_.end());

  camera_->CutConnection();
  // The ended stream: its camera event, then the device status that says so.
  ASSERT_TRUE(PumpUntil([&] {
    const auto s = ViewMessages(kMsgDeviceStatus);
    return Count(kMsgCameraEvent) >= 1 && !s.empty() && (s.back().wParam & RAVEK_STATUS_ENDED);
  }));
  const auto events = ViewMessages(kMsgCameraEvent);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(static_cast<WPARAM>(static_cast<std::intptr_t>(RAVEK_EVENT_STREAM_ENDED)), events[0].wParam);
  EXPECT_EQ(RAVEK_E_UNREACHABLE, static_cast<HRESULT>(events[0].lParam));
  const auto status = ViewMessages(kMsgDeviceStatus);
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(RAVEK_STATUS_STREAMING, status.front().wParam);
  EXPECT_TRUE(status.back().wParam & RAVEK_STATUS_ENDED);
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(capture_));
  EXPECT_FALSE(ravek_fpreviewing(capture_));

  // The camera is back: a new start connects again.
  const std::size_t before = NewFrames();
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 4, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= before + 3; }));
  EXPECT_EQ(2, camera_->Served());
  ravek_stop(capture_, 0);
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(capture_));
}

// The same camera over RTSP: RTP packets of the transport stream interleaved on the RTSP
// connection (the client first asks for UDP and is told to use TCP).
TEST_F(NetworkCameraTest, StreamsOverRtspThenReportsTheLostConnection) {
  StartCamera();
  capture_ = OpenCamera(platform::Utf8ToUtf16(camera_->RtspUrl()));
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 4, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 5; }));
  EXPECT_EQ(1, camera_->Served());
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(96, w);
  EXPECT_EQ(64, h);
  std::vector<std::uint8_t> dib(40 + 96 * 3 * 64);
  RavekGrabInfo info{};
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 96 * 3 * 64, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  const int first = FrameOfLevel(dib[40 + 96 * 3 * 32]);
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 15; }));
  ASSERT_NE(0, ravek_grab(capture_, dib.data(), &info, 96 * 3 * 64, RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
  EXPECT_GT(FrameOfLevel(dib[40 + 96 * 3 * 32]), first);

  camera_->CutConnection();
  ASSERT_TRUE(PumpUntil([&] {
    const auto s = ViewMessages(kMsgDeviceStatus);
    return Count(kMsgCameraEvent) >= 1 && !s.empty() && (s.back().wParam & RAVEK_STATUS_ENDED);
  }));
  const auto events = ViewMessages(kMsgCameraEvent);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(static_cast<WPARAM>(static_cast<std::intptr_t>(RAVEK_EVENT_STREAM_ENDED)), events[0].wParam);
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(capture_));

  // An address the camera does not serve is unreachable.
  ravek_free(capture_);
  std::string other = camera_->RtspUrl();
  other.replace(other.find("/live"), 5, "/other");
  capture_ = OpenCamera(platform::Utf8ToUtf16(other));
  ASSERT_NE(nullptr, capture_);
  EXPECT_EQ(RAVEK_E_UNREACHABLE, ravek_start(capture_, 4, 4, 0));
}

TEST_F(NetworkCameraTest, AddressesOtherThanNetworkOnesAreRefused) {
  const auto local = std::filesystem::temp_directory_path() / "ravek_netcam_local.ts";
  for (const std::u16string& address : {platform::Utf8ToUtf16(local.string()), std::u16string(u"file:///etc/hostname"),
                                        std::u16string(u"rtsp://"), std::u16string()}) {
    EXPECT_EQ(nullptr, OpenCamera(address)) << platform::Utf16ToUtf8(address);
  }
}

TEST_F(NetworkCameraTest, ACameraNobodyServesIsUnreachable) {
  StartCamera();
  // The camera's server answers only its stream's path.
  std::string url = camera_->Url();
  url.replace(url.find("live.ts"), 7, "other.ts");
  capture_ = OpenCamera(platform::Utf8ToUtf16(url));
  ASSERT_NE(nullptr, capture_);
  EXPECT_EQ(RAVEK_E_UNREACHABLE, ravek_start(capture_, 4, 4, 0));
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(capture_));
  EXPECT_EQ(0, camera_->Served());
}

TEST(NetworkCameraList, EntriesNeedANameAndACameraAddress) {
  const auto listed = netcam::ParseCameraList(
      " Bench = rtsp://10.0.0.5/live ;=rtsp://nameless/x;Door=http://10.0.0.6:8080/cam;File=/tmp/video.ts;"
      "Bare=rtsp://;Sim=sim:one;noequals;;Lab=http://h/p");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& c : listed) got.emplace_back(platform::Utf16ToUtf8(c.name), platform::Utf16ToUtf8(c.address));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Bench", "rtsp://10.0.0.5/live"}, {"Door", "http://10.0.0.6:8080/cam"}, {"Lab", "http://h/p"}};
  EXPECT_EQ(got, expected);
}

// Lists the environment's network cameras while it lives.
class ListedNetworkCameras : public EngineTest {
 protected:
  explicit ListedNetworkCameras(bool ask) {
    networkCameras_ = ask;
    setenv("RAVEK_NETWORK_CAMERAS", "Bench=rtsp://127.0.0.1:9/live;Broken=ftp://x", 1);
  }
  ~ListedNetworkCameras() override { unsetenv("RAVEK_NETWORK_CAMERAS"); }
  std::vector<std::pair<std::string, std::string>> NetworkEntries() {
    std::vector<std::pair<std::string, std::string>> out;
    RavekDeviceEntry* list = ravek_enum_device();
    for (const RavekDeviceEntry* e = list; e && e->id; ++e)
      if (e->kind == RAVEK_KIND_NETWORK_CAMERA) out.emplace_back(platform::Utf16ToUtf8(e->name), platform::Utf16ToUtf8(e->id));
    ravek_free_dsvi(list);
    return out;
  }
};
class NetworkCamerasAsked : public ListedNetworkCameras {
 protected:
  NetworkCamerasAsked() : ListedNetworkCameras(true) {}
};
class NetworkCamerasNotAsked : public ListedNetworkCameras {
 protected:
  NetworkCamerasNotAsked() : ListedNetworkCameras(false) {}
};

TEST_F(NetworkCamerasAsked, TheDeviceListNamesThemByTheirAddresses) {
  if (networkLibrary_.empty()) GTEST_SKIP() << "built without the network-camera library";
  const std::vector<std::pair<std::string, std::string>> expected = {{"Bench", "rtsp://127.0.0.1:9/live"}};
  EXPECT_EQ(NetworkEntries(), expected);
}

TEST_F(NetworkCamerasNotAsked, TheDeviceListHasNone) { EXPECT_TRUE(NetworkEntries().empty()); }

}  // namespace
}  // namespace ravek::testing
