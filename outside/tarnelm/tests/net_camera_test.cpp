// Network cameras through the library as the program loads it, on the test network
// camera (a real server on the loopback address): the record and parameters come from the
// camera, changes reach it, values it changes by itself come back as notices while it
// streams, and a cut connection ends the stream with its reason. Over HTTP and RTSP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "tarnelm/tarnelm.h"
#include "test_network_camera.h"
#include "video_maker.h"

namespace {

using ravek::testing::TestNetworkCamera;

// What the callbacks saw, from the library's threads.
struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  int frames = 0;
  std::int32_t width = 0, height = 0;
  std::vector<int> levels;  // the grey level of each picture (frame i is flat at FrameLevel(i))
  std::vector<std::pair<std::int32_t, std::int32_t>> events;

  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return pred(*this); });
  }
  static void OnFrame(void* context, const std::uint8_t* bgr, std::int32_t w, std::int32_t h, std::int32_t,
                      std::uint64_t) {
    auto* self = static_cast<Received*>(context);
    std::lock_guard lock(self->mutex);
    ++self->frames;
    self->width = w;
    self->height = h;
    self->levels.push_back(bgr[static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h / 2)]);
    self->changed.notify_all();
  }
  static void OnEvent(void* context, std::int32_t id, std::int32_t value) {
    auto* self = static_cast<Received*>(context);
    std::lock_guard lock(self->mutex);
    self->events.emplace_back(id, value);
    self->changed.notify_all();
  }
};

// An MPEG transport stream of flat grey frames at a size.
std::vector<std::uint8_t> MakeStream(int width, int height, int frames) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("tarnelm_net_" + std::to_string(::getpid()) + "_" + std::to_string(width) + ".ts");
  ravek::testing::VideoSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frames = frames;
  std::string error;
  EXPECT_TRUE(ravek::testing::MakeVideo(path.string(), spec, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

class NetCameraTest : public ::testing::TestWithParam<bool> {
 protected:
  template <typename Fn>
  Fn Bind(const char* name) {
    auto fn = lib_.Function<Fn>((std::string("Tarnelm_") + name).c_str());
    EXPECT_NE(nullptr, fn) << name;
    return fn;
  }
  void SetUp() override {
    ASSERT_TRUE(lib_.IsLoaded()) << lib_.Error();
    open_ = Bind<decltype(&Tarnelm_Open)>("Open");
    stop_ = Bind<decltype(&Tarnelm_Stop)>("Stop");
    get_ = Bind<decltype(&Tarnelm_get_Para)>("get_Para");
    put_ = Bind<decltype(&Tarnelm_put_Para)>("put_Para");
    device_ = Bind<decltype(&Tarnelm_get_Device)>("get_Device");
    start_ = Bind<decltype(&Tarnelm_StartStream)>("StartStream");
    stopStream_ = Bind<decltype(&Tarnelm_StopStream)>("StopStream");
    capSize_ = Bind<decltype(&Tarnelm_get_CapSize)>("get_CapSize");
    negative_ = Bind<decltype(&Tarnelm_put_Negative)>("put_Negative");
    hflip_ = Bind<decltype(&Tarnelm_put_HFlip)>("put_HFlip");
    size_ = Bind<decltype(&Tarnelm_get_Size)>("get_Size");
    sizeById_ = Bind<decltype(&Tarnelm_get_Size_ById)>("get_Size_ById");
    putSize_ = Bind<decltype(&Tarnelm_put_Size)>("put_Size");

    // A 96 × 64 video of 200 frames served over 8 seconds.
    const auto path = std::filesystem::temp_directory_path() / ("tarnelm_net_" + std::to_string(::getpid()) + ".ts");
    ravek::testing::VideoSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = 200;
    std::string error;
    ASSERT_TRUE(ravek::testing::MakeVideo(path.string(), spec, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    camera_ = std::make_unique<TestNetworkCamera>(std::move(bytes), std::chrono::seconds(8));
    ASSERT_TRUE(camera_->Start(&error)) << error;
  }
  void TearDown() override {
    if (handle_) stop_(handle_);
    camera_.reset();
  }
  std::u16string Address() const { return platform::Utf8ToUtf16(GetParam() ? camera_->RtspUrl() : camera_->Url()); }

  platform::DynamicLibrary lib_{TARNELM_LIBRARY};
  decltype(&Tarnelm_Open) open_ = nullptr;
  decltype(&Tarnelm_Stop) stop_ = nullptr;
  decltype(&Tarnelm_get_Para) get_ = nullptr;
  decltype(&Tarnelm_put_Para) put_ = nullptr;
  decltype(&Tarnelm_get_Device) device_ = nullptr;
  decltype(&Tarnelm_StartStream) start_ = nullptr;
  decltype(&Tarnelm_StopStream) stopStream_ = nullptr;
  decltype(&Tarnelm_get_CapSize) capSize_ = nullptr;
  decltype(&Tarnelm_put_Negative) negative_ = nullptr;
  decltype(&Tarnelm_put_HFlip) hflip_ = nullptr;
  decltype(&Tarnelm_get_Size) size_ = nullptr;
  decltype(&Tarnelm_get_Size_ById) sizeById_ = nullptr;
  decltype(&Tarnelm_put_Size) putSize_ = nullptr;
  std::unique_ptr<TestNetworkCamera> camera_;
  void* handle_ = nullptr;
};

TEST_P(NetCameraTest, RecordAndParametersComeFromTheCamera) {
  handle_ = open_(Address().c_str());
  ASSERT_NE(nullptr, handle_);
  TarnelmDeviceInfo info;
  ASSERT_EQ(&info, device_(&info, handle_));
  EXPECT_EQ(TestNetworkCamera::kFlags, info.flags);
  EXPECT_EQ(Address(), std::u16string(info.address));
  EXPECT_EQ(0, info.parameters[TARNELM_PARA_EXPOSURE].unsupported);
  EXPECT_EQ(100, info.parameters[TARNELM_PARA_EXPOSURE].minimum);
  EXPECT_EQ(1000000, info.parameters[TARNELM_PARA_EXPOSURE].maximum);
  EXPECT_EQ(10000, info.parameters[TARNELM_PARA_EXPOSURE].defaultValue);
  EXPECT_NE(0, info.parameters[TARNELM_PARA_AE_TARGET].unsupported);
  EXPECT_NE(0, info.parameters[27].unsupported);

  std::int32_t v = 0;
  EXPECT_EQ(S_OK, get_(handle_, TARNELM_PARA_GAIN, &v));
  EXPECT_EQ(100, v);
  // A change goes to the camera; one it refuses or lacks changes nothing there.
  EXPECT_EQ(S_OK, put_(handle_, TARNELM_PARA_EXPOSURE, 5000));
  EXPECT_EQ(5000, camera_->ParameterValue(TARNELM_PARA_EXPOSURE));
  EXPECT_EQ(S_OK, get_(handle_, TARNELM_PARA_EXPOSURE, &v));
  EXPECT_EQ(5000, v);
  EXPECT_EQ(E_INVALIDARG, put_(handle_, TARNELM_PARA_EXPOSURE, 99));
  EXPECT_EQ(E_NOTIMPL, put_(handle_, TARNELM_PARA_AE_TARGET, 100));
  EXPECT_EQ(E_NOTIMPL, get_(handle_, TARNELM_PARA_AE_TARGET, &v));
  EXPECT_EQ(5000, camera_->ParameterValue(TARNELM_PARA_EXPOSURE));
  EXPECT_EQ(S_OK, hflip_(handle_, 1));
  EXPECT_EQ(1, camera_->ParameterValue(TARNELM_PARA_HFLIP));
  // Before a picture the capture size is not known.
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(E_PENDING, capSize_(handle_, &w, &h));
}

// The codec list is the camera's, found through its record; parameter 24 picks an entry.
TEST_P(NetCameraTest, CodecListOfTheCameraOfARecord) {
  const auto getCodec = Bind<decltype(&Tarnelm_get_Codec)>("get_Codec");
  ASSERT_NE(getCodec, nullptr);
  // The stream it serves is MPEG-4 video ("FMP4"); it offers MJPEG as well.
  camera_->SetCodecs({"FMP4", "MJPG"});
  handle_ = open_(Address().c_str());
  ASSERT_NE(nullptr, handle_);
  TarnelmDeviceInfo info;
  ASSERT_EQ(&info, device_(&info, handle_));
  EXPECT_EQ(0, info.parameters[24].unsupported);
  EXPECT_EQ(1, info.parameters[24].maximum);
  std::uint32_t codes[kTarnelmMaxCodecs] = {};
  ASSERT_EQ(2, getCodec(&info, codes));
  EXPECT_EQ(codes[0], 0x34504D46u);  // "FMP4", first character in the low byte
  EXPECT_EQ(codes[1], 0x47504A4Du);  // "MJPG"
  EXPECT_EQ(codes[2], 0u);
  EXPECT_EQ(S_OK, put_(handle_, 24, 1));
  EXPECT_EQ(1, camera_->ParameterValue(24));
  EXPECT_EQ(E_INVALIDARG, put_(handle_, 24, 2));  // no third entry

  // The stream it streams is decoded as ever.
  std::atomic<int> frames{0};
  const auto frame = [](void* context, const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::uint64_t) {
    ++*static_cast<std::atomic<int>*>(context);
  };
  ASSERT_EQ(S_OK, start_(handle_, frame, nullptr, &frames));
  for (int i = 0; i < 2000 && frames < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(frames, 3);
  EXPECT_EQ(S_OK, stopStream_(handle_));

  // A record of no open camera, one whose address fills its field, and null arguments: none.
  TarnelmDeviceInfo other = info;
  other.address[0] = u'x';
  EXPECT_EQ(0, getCodec(&other, codes));
  std::fill(std::begin(other.address), std::end(other.address), u'a');
  EXPECT_EQ(0, getCodec(&other, codes));
  EXPECT_EQ(0, getCodec(nullptr, codes));
  EXPECT_EQ(0, getCodec(&info, nullptr));
  // The simulated camera (a webcam) offers no choice; a stopped camera is not found.
  void* sim = open_(u"sim:codec");
  ASSERT_NE(sim, nullptr);
  TarnelmDeviceInfo simInfo;
  ASSERT_EQ(&simInfo, device_(&simInfo, sim));
  EXPECT_EQ(0, getCodec(&simInfo, codes));
  stop_(sim);
  stop_(handle_);
  handle_ = nullptr;
  EXPECT_EQ(0, getCodec(&info, codes));
}

TEST_P(NetCameraTest, StreamsReportsChangesThenTheLostConnection) {
  handle_ = open_(Address().c_str());
  ASSERT_NE(nullptr, handle_);
  Received got;
  ASSERT_EQ(S_OK, start_(handle_, &Received::OnFrame, &Received::OnEvent, &got));
  EXPECT_EQ(E_UNEXPECTED, start_(handle_, &Received::OnFrame, &Received::OnEvent, &got));
  ASSERT_TRUE(got.WaitFor([](Received& r) { return r.frames >= 5; }));
  {
    std::lock_guard lock(got.mutex);
    EXPECT_EQ(96, got.width);
    EXPECT_EQ(64, got.height);
  }
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(S_OK, capSize_(handle_, &w, &h));
  EXPECT_EQ(96, w);
  EXPECT_EQ(64, h);

  // The camera's auto exposure moves the exposure: a notice with the new value, once.
  camera_->SetParameter(TARNELM_PARA_EXPOSURE, 20000);
  ASSERT_TRUE(got.WaitFor([](Received& r) { return !r.events.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // a few more polls
  {
    std::lock_guard lock(got.mutex);
    ASSERT_EQ(1u, got.events.size());
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>{TARNELM_PARA_EXPOSURE, 20000}), got.events[0]);
  }
  std::int32_t v = 0;
  EXPECT_EQ(S_OK, get_(handle_, TARNELM_PARA_EXPOSURE, &v));
  EXPECT_EQ(20000, v);
  // Our own change is no notice.
  EXPECT_EQ(S_OK, put_(handle_, TARNELM_PARA_GAIN, 400));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  {
    std::lock_guard lock(got.mutex);
    EXPECT_EQ(1u, got.events.size());
  }

  // The negative applies to the pictures handed on: two frames after it is switched on,
  // the level is the inverse of one a few frames on from the last plain one. (Switched
  // while the level is low, so that an inverted level cannot pass for a plain one.)
  ASSERT_TRUE(got.WaitFor([](Received& r) { return r.levels.back() >= 20 && r.levels.back() <= 110; }));
  std::size_t k = 0;
  int plain = 0;
  {
    std::lock_guard lock(got.mutex);
    k = got.levels.size();
    plain = got.levels.back();
  }
  ASSERT_EQ(S_OK, negative_(handle_, 1));
  ASSERT_TRUE(got.WaitFor([&](Received& r) { return r.levels.size() >= k + 2; }));
  {
    std::lock_guard lock(got.mutex);
    const int inverted = got.levels[k + 1];
    EXPECT_LE(std::abs(255 - inverted - plain), 24) << plain << " then " << inverted;
  }
  ASSERT_EQ(S_OK, negative_(handle_, 0));

  camera_->CutConnection();
  ASSERT_TRUE(got.WaitFor([](Received& r) { return r.events.size() >= 2; }));
  {
    std::lock_guard lock(got.mutex);
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>{TARNELM_EVENT_ENDED, static_cast<std::int32_t>(TARNELM_E_UNREACHABLE)}),
              got.events.back());
  }
  EXPECT_EQ(S_OK, stopStream_(handle_));
  // Started again, it connects again.
  Received again;
  ASSERT_EQ(S_OK, start_(handle_, &Received::OnFrame, &Received::OnEvent, &again));
  ASSERT_TRUE(again.WaitFor([](Received& r) { return r.frames >= 3; }));
  EXPECT_EQ(S_OK, stopStream_(handle_));
  EXPECT_EQ(2, camera_->Served());
}

TEST_P(NetCameraTest, ACameraWithoutParametersStillStreams) {
  camera_->SetParameterChannel(false);
  handle_ = open_(Address().c_str());
  ASSERT_NE(nullptr, handle_);
  TarnelmDeviceInfo info;
  ASSERT_EQ(&info, device_(&info, handle_));
  for (const TarnelmParameter& p : info.parameters) EXPECT_NE(0, p.unsupported);
  std::int32_t v = 0;
  EXPECT_EQ(E_NOTIMPL, get_(handle_, TARNELM_PARA_EXPOSURE, &v));
  EXPECT_EQ(E_NOTIMPL, put_(handle_, TARNELM_PARA_EXPOSURE, 5000));
  Received got;
  ASSERT_EQ(S_OK, start_(handle_, &Received::OnFrame, &Received::OnEvent, &got));
  ASSERT_TRUE(got.WaitFor([](Received& r) { return r.frames >= 3; }));
  const int asked = camera_->ParameterRequests();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(asked, camera_->ParameterRequests());  // nothing to poll
  EXPECT_EQ(S_OK, stop_(handle_));
  handle_ = nullptr;
}

TEST_P(NetCameraTest, AStreamNobodyServesIsUnreachable) {
  std::string url = GetParam() ? camera_->RtspUrl() : camera_->Url();
  url.insert(url.rfind('/') + 1, "other-");
  handle_ = open_(platform::Utf8ToUtf16(url).c_str());
  ASSERT_NE(nullptr, handle_);  // the camera answers for its parameters
  Received got;
  EXPECT_EQ(TARNELM_E_UNREACHABLE, start_(handle_, &Received::OnFrame, &Received::OnEvent, &got));
  EXPECT_EQ(0, camera_->Served());
}

// A camera that lists no sizes has one, its capture size. A camera that streams at two
// lists them; choosing the other while it streams goes on streaming at that size to the
// same callbacks, with no end reported; a size it lacks is refused.
TEST_P(NetCameraTest, SizesAreListedAndChosenWhileStreaming) {
  handle_ = open_(Address().c_str());
  ASSERT_NE(nullptr, handle_);
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(E_INVALIDARG, sizeById_(handle_, 1, &w, &h));
  EXPECT_EQ(E_INVALIDARG, putSize_(handle_, 1));
  EXPECT_EQ(S_OK, putSize_(handle_, 0));
  EXPECT_EQ(E_PENDING, size_(handle_, &w, &h));  // nothing streamed yet
  EXPECT_EQ(S_OK, stop_(handle_));
  handle_ = nullptr;

  TestNetworkCamera two({{96, 64, MakeStream(96, 64, 200)}, {48, 32, MakeStream(48, 32, 200)}},
                        std::chrono::seconds(8));
  std::string error;
  ASSERT_TRUE(two.Start(&error)) << error;
  handle_ = open_(platform::Utf8ToUtf16(GetParam() ? two.RtspUrl() : two.Url()).c_str());
  ASSERT_NE(nullptr, handle_);
  struct Case {
    std::int32_t index;
    HRESULT hr;
    std::int32_t width, height;
  } cases[] = {{0, S_OK, 96, 64}, {1, S_OK, 48, 32}, {2, E_INVALIDARG, 0, 0}, {-1, E_INVALIDARG, 0, 0}};
  for (const Case& c : cases) {
    w = h = 0;
    EXPECT_EQ(c.hr, sizeById_(handle_, c.index, &w, &h)) << c.index;
    EXPECT_EQ(c.width, w) << c.index;
    EXPECT_EQ(c.height, h) << c.index;
  }
  EXPECT_EQ(E_POINTER, sizeById_(handle_, 0, nullptr, &h));
  ASSERT_EQ(S_OK, size_(handle_, &w, &h));
  EXPECT_EQ(96, w);

  Received got;
  ASSERT_EQ(S_OK, start_(handle_, &Received::OnFrame, &Received::OnEvent, &got));
  ASSERT_TRUE(got.WaitFor([](Received& r) { return r.frames >= 3 && r.width == 96; }));
  ASSERT_EQ(S_OK, putSize_(handle_, 1));
  EXPECT_EQ(1, two.SizeIndex());
  ASSERT_EQ(S_OK, size_(handle_, &w, &h));
  EXPECT_EQ(48, w);
  EXPECT_EQ(32, h);
  int atSwitch = 0;
  {
    std::lock_guard lock(got.mutex);
    atSwitch = got.frames;
  }
  ASSERT_TRUE(got.WaitFor([&](Received& r) { return r.frames >= atSwitch + 3 && r.width == 48 && r.height == 32; }));
  EXPECT_EQ(2, two.Served());  // a new connection at the new size
  EXPECT_EQ(E_INVALIDARG, putSize_(handle_, 2));
  EXPECT_EQ(1, two.SizeIndex());
  EXPECT_EQ(S_OK, putSize_(handle_, 1));  // the size it streams at already: nothing to do
  EXPECT_EQ(2, two.Served());
  {
    std::lock_guard lock(got.mutex);
    EXPECT_TRUE(got.events.empty());  // the switch is no end of the stream
  }
  EXPECT_EQ(S_OK, stopStream_(handle_));
  EXPECT_EQ(S_OK, stop_(handle_));
  handle_ = nullptr;
}

// A still is the next picture of the stream as an uncompressed bitmap (bottom-up rows of
// blue, green, red padded to 4 bytes), handed once with the caller's context and purpose;
// one at a time, only while streaming, and none after the stream stopped.
TEST_P(NetCameraTest, AStillIsTheNextStreamedPictureAsABitmap) {
  const auto capture = Bind<decltype(&Tarnelm_Capture)>("Capture");
  ASSERT_NE(capture, nullptr);
  // A detailed picture, so the row order shows (98 wide: rows need fill bytes).
  TestNetworkCamera textured({{98, 64, [] {
                                 const auto path = std::filesystem::temp_directory_path() /
                                                   ("tarnelm_still_" + std::to_string(::getpid()) + ".ts");
                                 ravek::testing::VideoSpec spec;
                                 spec.width = 98;
                                 spec.height = 64;
                                 spec.frames = 200;
                                 spec.textured = true;
                                 std::string error;
                                 EXPECT_TRUE(ravek::testing::MakeVideo(path.string(), spec, &error)) << error;
                                 std::ifstream in(path, std::ios::binary);
                                 std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
                                 std::filesystem::remove(path);
                                 return bytes;
                               }()}},
                             std::chrono::seconds(8));
  std::string error;
  ASSERT_TRUE(textured.Start(&error)) << error;
  handle_ = open_(platform::Utf8ToUtf16(GetParam() ? textured.RtspUrl() : textured.Url()).c_str());
  ASSERT_NE(nullptr, handle_);

  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    int stills = 0;
    void* context = nullptr;
    std::int32_t purpose = -1;
    std::vector<std::uint8_t> header, data, frameAfter;  // the picture streamed with the still
    std::int32_t frameStride = 0;
    bool wantFrame = false;
  } seen;
  const auto onStill = [](void* context, const void* data, std::uint64_t length, const void* header,
                          std::int32_t purpose) -> std::int32_t {
    auto* self = static_cast<Seen*>(context);
    std::lock_guard lock(self->mutex);
    ++self->stills;
    self->context = context;
    self->purpose = purpose;
    const auto* h = static_cast<const std::uint8_t*>(header);
    self->header.assign(h, h + 40);
    const auto* d = static_cast<const std::uint8_t*>(data);
    self->data.assign(d, d + length);
    self->wantFrame = true;
    self->changed.notify_all();
    return 1;
  };
  const auto onFrame = [](void* context, const std::uint8_t* bgr, std::int32_t, std::int32_t height,
                          std::int32_t stride, std::uint64_t) {
    auto* self = static_cast<Seen*>(context);
    std::lock_guard lock(self->mutex);
    if (!self->wantFrame) return;
    self->wantFrame = false;
    self->frameAfter.assign(bgr, bgr + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    self->frameStride = stride;
    self->changed.notify_all();
  };

  EXPECT_EQ(E_UNEXPECTED, capture(handle_, &seen, onStill, 2));  // not streaming
  ASSERT_EQ(S_OK, start_(handle_, onFrame, nullptr, &seen));
  EXPECT_EQ(E_POINTER, capture(handle_, &seen, nullptr, 2));
  // Asked twice at once: the second waits for nothing, it is refused.
  HRESULT first = S_OK, second = S_OK;
  {
    std::lock_guard lock(seen.mutex);  // holds the still back until both were asked
    first = capture(handle_, &seen, onStill, 3);
    second = capture(handle_, &seen, onStill, 1);
  }
  EXPECT_EQ(S_OK, first);
  EXPECT_EQ(E_PENDING, second);
  {
    std::unique_lock lock(seen.mutex);
    ASSERT_TRUE(seen.changed.wait_for(lock, std::chrono::seconds(20), [&] { return !seen.frameAfter.empty(); }));
    EXPECT_EQ(1, seen.stills);
    EXPECT_EQ(&seen, seen.context);
    EXPECT_EQ(3, seen.purpose);
    const auto u32 = [&](std::size_t at) {
      std::uint32_t v;
      std::memcpy(&v, seen.header.data() + at, 4);
      return v;
    };
    const auto u16 = [&](std::size_t at) {
      std::uint16_t v;
      std::memcpy(&v, seen.header.data() + at, 2);
      return v;
    };
    EXPECT_EQ(40u, u32(0));
    EXPECT_EQ(98u, u32(4));
    EXPECT_EQ(64u, u32(8));  // positive: bottom-up
    EXPECT_EQ(1, u16(12));
    EXPECT_EQ(24, u16(14));
    EXPECT_EQ(0u, u32(16));  // uncompressed
    const std::size_t row = 296;  // 98 × 3 = 294, padded to 4
    EXPECT_EQ(row * 64, u32(20));
    ASSERT_EQ(row * 64, seen.data.size());
    int differing = 0;
    for (int y = 0; y < 64; ++y)
      differing += std::memcmp(seen.data.data() + row * static_cast<std::size_t>(63 - y),
                               seen.frameAfter.data() + static_cast<std::size_t>(seen.frameStride) * static_cast<std::size_t>(y),
                               98 * 3) != 0;
    EXPECT_EQ(0, differing);
    // The picture is detailed: the rows differ, so their order was checked.
    EXPECT_NE(0, std::memcmp(seen.data.data(), seen.data.data() + row * 32, 98 * 3));
  }
  // Another still may be asked for once the first arrived.
  EXPECT_EQ(S_OK, capture(handle_, &seen, onStill, 0));
  {
    std::unique_lock lock(seen.mutex);
    ASSERT_TRUE(seen.changed.wait_for(lock, std::chrono::seconds(20), [&] { return seen.stills == 2; }));
    EXPECT_EQ(0, seen.purpose);
  }
  // A still outstanding when the stream stops never arrives.
  EXPECT_EQ(S_OK, stopStream_(handle_));
  EXPECT_EQ(E_UNEXPECTED, capture(handle_, &seen, onStill, 2));
  {
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(2, seen.stills);
  }
  EXPECT_EQ(E_INVALIDARG, capture(reinterpret_cast<void*>(0x10), &seen, onStill, 0));
  EXPECT_EQ(S_OK, stop_(handle_));
  handle_ = nullptr;
}

// The simulated camera streams nothing: it takes no stills either.
TEST(NetCameraStill, TheSimulatedCameraTakesNoStill) {
  platform::DynamicLibrary lib{TARNELM_LIBRARY};
  ASSERT_TRUE(lib.IsLoaded());
  const auto open = lib.Function<decltype(&Tarnelm_Open)>("Tarnelm_Open");
  const auto capture = lib.Function<decltype(&Tarnelm_Capture)>("Tarnelm_Capture");
  const auto stop = lib.Function<decltype(&Tarnelm_Stop)>("Tarnelm_Stop");
  ASSERT_TRUE(open && capture && stop);
  void* sim = open(u"sim:still");
  ASSERT_NE(nullptr, sim);
  const auto never = [](void*, const void*, std::uint64_t, const void*, std::int32_t) -> std::int32_t { return 0; };
  EXPECT_EQ(E_NOTIMPL, capture(sim, nullptr, never, 0));
  EXPECT_EQ(E_POINTER, capture(nullptr, nullptr, never, 0));
  EXPECT_EQ(S_OK, stop(sim));
}

INSTANTIATE_TEST_SUITE_P(Protocols, NetCameraTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rtsp" : "Http"; });

}  // namespace
