// Capture sessions on the simulated UVC camera: the life of a session, its messages and
// hook, failures, freeze, stills and grabs, sizes, binning, region of interest, codec
// and a camera that is unplugged while it streams.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"
#include "sim_device.h"
#include "testsupport/wait.h"
#include "controls/family_properties.h"
#include "sim/sim_uvc.h"

namespace ravek::testing {
namespace {

class SessionTest : public EngineTest {
 protected:
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    EngineTest::TearDown();
  }

  // Attaches a device and opens a session on it through the device list.
  RavekCapture* Open(sim::SimUvcConfig config) {
    const std::string id = sim::Attach(std::move(config));
    lastId_ = std::u16string(id.begin(), id.end());
    RavekDeviceEntry* list = ravek_enum_device();
    RavekCapture* capture = nullptr;
    for (RavekDeviceEntry* e = list; e->id; ++e) {
      if (std::u16string(e->id) == std::u16string(id.begin(), id.end())) {
        EXPECT_EQ(RAVEK_KIND_UVC, e->kind);
        capture = ravek_device(frame_, view_, -1, e);
      }
    }
    ravek_free_dsvi(list);
    return capture;
  }
  static sim::SimUvcConfig Small(std::uint32_t fps = 200) {
    sim::SimUvcConfig c;
    c.sizes = {{64, 48}, {96, 64}};
    c.fps = fps;
    return c;
  }
  bool WaitFrames(std::size_t n) {
    return PumpUntil([&] { return NewFrames() >= n; });
  }
  // The picture of the newest frame as a bottom-up RGB24 DIB.
  std::vector<std::uint8_t> GrabRgb24(RavekCapture* c, std::int32_t w, std::int32_t h, bool still = false,
                                      std::int32_t format = RAVEK_CAPTURE_RGB24) {
    const int bits = format == RAVEK_CAPTURE_RGB48 ? 48 : format == RAVEK_CAPTURE_RAW ? 8 : 24;
    const std::size_t row = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
    std::vector<std::uint8_t> buffer(40 + row * static_cast<std::size_t>(h));
    RavekGrabInfo info{};
    if (!ravek_grab(c, buffer.data(), &info, static_cast<std::uint32_t>(row * h), format, still ? 1 : 0, 0, 0, 0, 0))
      return {};
    return buffer;
  }

  RavekCapture* capture_ = nullptr;
  std::u16string lastId_;
};

TEST_F(SessionTest, DeviceListEndsAtANullIdAndNamesTheSimulatedCamera) {
  sim::SimUvcConfig c = Small();
  c.name = "Bench Camera";
  const std::string id = sim::Attach(c);
  RavekDeviceEntry* list = ravek_enum_device();
  int found = 0;
  RavekDeviceEntry* e = list;
  for (; e->id; ++e) {
    if (std::u16string(e->id) == std::u16string(id.begin(), id.end())) {
      ++found;
      EXPECT_EQ(std::u16string(u"Bench Camera"), e->name);
      EXPECT_EQ(0, e->family);
    }
  }
  EXPECT_EQ(nullptr, e->name);
  EXPECT_EQ(1, found);
  ravek_free_dsvi(list);
  EXPECT_TRUE(PumpUntil([&] {
    for (const auto& m : mainMessages_)
      if (m.msg == kMsgDeviceList) return true;
    return false;
  }));
}

// A program that does not look for video-class cameras gets none listed, simulated or not.
class EngineWithoutUvc : public SessionTest {
 protected:
  EngineWithoutUvc() { uvc_ = false; }
};

TEST_F(EngineWithoutUvc, ListsNoVideoClassCamera) {
  const std::string id = sim::Attach(Small());
  RavekDeviceEntry* list = ravek_enum_device();
  for (const RavekDeviceEntry* e = list; e->id; ++e) {
    EXPECT_NE(RAVEK_KIND_UVC, e->kind);
    EXPECT_NE(std::u16string(e->id), std::u16string(id.begin(), id.end()));
  }
  ravek_free_dsvi(list);
}

TEST_F(SessionTest, FramesReachHookAndViewAndNothingRunsAfterStopOrFree) {
  capture_ = Open(Small(100));
  ASSERT_NE(nullptr, capture_);
  Hook().sleepMs = 15;  // the hook is still inside when stop is asked
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  EXPECT_EQ(RAVEK_STATE_RUNNING, ravek_get_state(capture_));
  EXPECT_TRUE(ravek_fpreviewing(capture_));
  ASSERT_TRUE(WaitFrames(5));
  ravek_stop(capture_, 0);
  EXPECT_EQ(0, Hook().inside.load());
  const int calls = Hook().calls.load();
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(capture_));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(calls, Hook().calls.load());
  EXPECT_EQ(static_cast<std::size_t>(calls), NewFrames());

  // Started again, then freed while the hook sleeps.
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(WaitFrames(static_cast<std::size_t>(calls) + 3));
  ravek_free(capture_);
  capture_ = nullptr;
  EXPECT_EQ(0, Hook().inside.load());
  const int after = Hook().calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(after, Hook().calls.load());
  EXPECT_EQ(static_cast<std::size_t>(after), NewFrames());
  const auto status = ViewMessages(kMsgDeviceStatus);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(RAVEK_STATUS_STREAMING, status.front().wParam);
}

TEST_F(SessionTest, StartFailuresNameTheirCause) {
  capture_ = Open(Small());
  ASSERT_NE(nullptr, capture_);
  EXPECT_EQ(E_INVALIDARG, ravek_start(capture_, 1, 3, 0));
  EXPECT_EQ(E_INVALIDARG, ravek_start(capture_, 4, 1025, 0));
  EXPECT_EQ(E_NOTIMPL, ravek_start(capture_, 4, 3, 1));  // no trigger on a UVC camera
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));

  // The same camera in a second session is busy, as is one another program holds.
  const RavekDeviceEntry same{lastId_.c_str(), u"cam", RAVEK_KIND_UVC, 0, {nullptr}};
  RavekCapture* second = ravek_device(frame_, view_, -1, &same);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(RAVEK_E_BUSY, ravek_start(second, 4, 3, 0));
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(second));
  ravek_free(second);

  sim::SimUvcConfig held = Small();
  held.busy = true;
  RavekCapture* third = Open(held);
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(RAVEK_E_BUSY, ravek_start(third, 4, 3, 0));
  ravek_free(third);

  // An entry of a device that is not there gives no session, nor does an unknown kind.
  const RavekDeviceEntry unknown{u"sim-uvc:999", u"Nobody", RAVEK_KIND_UVC, 0, {nullptr}};
  EXPECT_EQ(nullptr, ravek_device(frame_, view_, -1, &unknown));
  const RavekDeviceEntry node{u"/dev/video../../dev/null", u"x", RAVEK_KIND_UVC, 0, {nullptr}};
  EXPECT_EQ(nullptr, ravek_device(frame_, view_, -1, &node));
  const RavekDeviceEntry broadcast{u"anything", u"x", RAVEK_KIND_BROADCAST, 0, {nullptr}};
  EXPECT_EQ(nullptr, ravek_device(frame_, view_, -1, &broadcast));
  EXPECT_EQ(nullptr, ravek_device(frame_, view_, -1, nullptr));
  // Calls with a freed or made-up handle answer a failure.
  EXPECT_EQ(E_INVALIDARG, ravek_start(reinterpret_cast<RavekCapture*>(&held), 4, 3, 0));
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(nullptr));
}

TEST_F(SessionTest, UnpluggedBetweenOpenAndStartIsGone) {
  const std::string id = sim::Attach(Small());
  const std::u16string wide(id.begin(), id.end());
  const RavekDeviceEntry entry{wide.c_str(), u"cam", RAVEK_KIND_UVC, 0, {nullptr}};
  capture_ = ravek_device(frame_, view_, -1, &entry);
  ASSERT_NE(nullptr, capture_);
  sim::Detach(id);
  EXPECT_EQ(RAVEK_E_DEVICE_GONE, ravek_start(capture_, 4, 3, 0));
}

TEST_F(SessionTest, FreezeHoldsThePictureAndResumeGoesOn) {
  capture_ = Open(Small(200));
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(WaitFrames(3));
  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  EXPECT_EQ(RAVEK_STATE_FROZEN, ravek_get_state(capture_));
  EXPECT_TRUE(ravek_fsource(capture_));
  const auto frozenAt = NewFrames();
  const int hookAt = Hook().calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(frozenAt, NewFrames());
  EXPECT_EQ(hookAt, Hook().calls.load());
  char16_t frames[64] = {}, rate[64] = {};
  ASSERT_EQ(S_OK, ravek_get_property(capture_, frames, rate));
  EXPECT_EQ(std::u16string::npos, std::u16string(frames).find(u", 0 held"));  // frames came in while frozen
  EXPECT_NE(std::u16string::npos, std::u16string(rate).find(u" fps"));
  // Grabs still see the frozen picture.
  EXPECT_TRUE(ravek_can_grab(capture_, RAVEK_CAPTURE_RGB24));

  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_RUNNING));
  EXPECT_EQ(RAVEK_STATE_RUNNING, ravek_get_state(capture_));
  EXPECT_TRUE(WaitFrames(frozenAt + 3));
  EXPECT_EQ(E_INVALIDARG, ravek_put_state(capture_, 7));

  // Frozen while a frame is still on its way to the host: that frame is the held one, shown
  // and announced before the freeze returns, and nothing comes after it.
  Hook().sleepMs = 40;
  ASSERT_TRUE(PumpUntil([] { return Hook().inside.load() > 0; })) << "no frame reached the hook";
  ASSERT_EQ(S_OK, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  EXPECT_EQ(0, Hook().inside.load());
  const auto heldAt = NewFrames();
  const int heldHook = Hook().calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(heldAt, NewFrames());
  EXPECT_EQ(heldHook, Hook().calls.load());
}

// The scene value at (x, y) of a picture taken from a bottom-up DIB.
const std::uint8_t* DibPixel(const std::vector<std::uint8_t>& dib, std::int32_t w, std::int32_t h, std::int32_t x,
                             std::int32_t y, int bytes) {
  const std::size_t row = (static_cast<std::size_t>(w) * bytes * 8 + 31) / 32 * 4;
  return dib.data() + 40 + row * static_cast<std::size_t>(h - 1 - y) + static_cast<std::size_t>(x) * bytes;
}

TEST_F(SessionTest, StillsComeFromTheNextFrameInEveryCaptureFormat) {
  sim::SimUvcConfig c = Small();
  c.bayer = true;
  c.deep = true;
  capture_ = Open(c);
  ASSERT_NE(nullptr, capture_);
  EXPECT_FALSE(ravek_can_grab_still(capture_));  // not started
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(WaitFrames(1));
  EXPECT_FALSE(ravek_has_still(capture_));
  std::int32_t sw = 0, sh = 0;
  ASSERT_TRUE(ravek_still_size(capture_, &sw, &sh));
  EXPECT_EQ(64, sw);
  EXPECT_EQ(48, sh);
  ASSERT_TRUE(ravek_can_grab_still(capture_));
  ASSERT_EQ(1, ravek_grab_still(capture_, 0, 2));
  EXPECT_FALSE(ravek_can_grab_still(capture_));  // one at a time
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgStillReady) == 1; }));
  EXPECT_EQ(2, ViewMessages(kMsgStillReady)[0].lParam);
  EXPECT_EQ(0, ravek_grab_still(capture_, 0, 4));  // purposes are 0 to 3

  for (std::int32_t format : {RAVEK_CAPTURE_RGB24, RAVEK_CAPTURE_RGB48, RAVEK_CAPTURE_RAW}) {
    EXPECT_TRUE(ravek_can_grab(capture_, format));
    const auto dib = GrabRgb24(capture_, 64, 48, true, format);
    ASSERT_FALSE(dib.empty()) << format;
    for (std::int32_t y : {20, 21, 47})
      for (std::int32_t x : {0, 1, 63}) {
        std::uint8_t scene[3];
        sim::SceneBgr(x, y, scene);
        if (format == RAVEK_CAPTURE_RGB24) {
          EXPECT_EQ(0, std::memcmp(scene, DibPixel(dib, 64, 48, x, y, 3), 3));
        } else if (format == RAVEK_CAPTURE_RGB48) {
          const std::uint8_t* p = DibPixel(dib, 64, 48, x, y, 6);
          for (int ch = 0; ch < 3; ++ch) {
            std::uint16_t v;
            std::memcpy(&v, p + 2 * ch, 2);
            EXPECT_EQ(scene[ch] * 257, v);
          }
        } else {
          // RGGB: red on even rows and columns, blue on odd ones, green between.
          const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
          EXPECT_EQ(scene[channel], *DibPixel(dib, 64, 48, x, y, 1)) << x << "," << y;
        }
      }
  }
  // A buffer for a smaller picture is refused rather than overrun.
  EXPECT_TRUE(GrabRgb24(capture_, 32, 48, true).empty());
}

TEST_F(SessionTest, CamerasWithAStillPathDeliverTheirOwnStillSize) {
  sim::SimUvcConfig c = Small();
  c.stillSizes = {{128, 96}, {160, 120}};
  capture_ = Open(c);
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  EXPECT_TRUE(ravek_has_still(capture_));
  RavekCapability* list = nullptr;
  ASSERT_EQ(2, ravek_get_still_capability(capture_, &list));
  EXPECT_EQ(160, list[1].width);
  ravek_free_capability(list);
  ASSERT_EQ(S_OK, ravek_put_esize(capture_, 1, 1));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_still_size(capture_, &w, &h));
  EXPECT_EQ(160, w);
  EXPECT_EQ(120, h);
  EXPECT_EQ(0, ravek_grab_still(capture_, 1, 0));  // this camera has no raw still
  ASSERT_EQ(1, ravek_grab_still(capture_, 0, 3));
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgStillReady) == 1; }));
  EXPECT_EQ(3, ViewMessages(kMsgStillReady)[0].lParam);
  EXPECT_FALSE(GrabRgb24(capture_, 160, 120, true).empty());
}

TEST_F(SessionTest, CapabilitiesSizesAndSizeChanges) {
  capture_ = Open(Small());
  ASSERT_NE(nullptr, capture_);
  RavekCapability* list = nullptr;
  ASSERT_EQ(2, ravek_get_capability(capture_, &list));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(64, list[0].width);
  EXPECT_EQ(48, list[0].height);
  EXPECT_EQ(96, list[1].width);
  EXPECT_EQ(50'000, list[0].minFrameInterval);  // 200 frames a second
  ravek_free_capability(list);
  EXPECT_EQ(0, ravek_get_still_capability(capture_, &list));
  EXPECT_EQ(nullptr, list);

  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(WaitFrames(1));
  EXPECT_EQ(0u, Count(kMsgSizeChanged));
  ASSERT_EQ(S_OK, ravek_put_esize(capture_, 1, 0));
  EXPECT_EQ(E_INVALIDARG, ravek_put_esize(capture_, 2, 0));
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgSizeChanged) == 1; }));
  EXPECT_EQ(96u, ViewMessages(kMsgSizeChanged)[0].wParam);
  EXPECT_EQ(64, ViewMessages(kMsgSizeChanged)[0].lParam);
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(96, w);

  // Engine binning: frames half the size, and the size message says so.
  EXPECT_EQ(E_INVALIDARG, ravek_put_bin(capture_, 0, 1));
  EXPECT_EQ(E_INVALIDARG, ravek_put_bin(capture_, 9, 1));
  ASSERT_EQ(S_OK, ravek_put_bin(capture_, 2, 2));
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgSizeChanged) == 2; }));
  EXPECT_EQ(48u, ViewMessages(kMsgSizeChanged)[1].wParam);
  EXPECT_EQ(32, ViewMessages(kMsgSizeChanged)[1].lParam);
  EXPECT_FALSE(GrabRgb24(capture_, 48, 32).empty());
  EXPECT_EQ(E_INVALIDARG, ravek_put_size(capture_, 0, 10));
  EXPECT_EQ(S_OK, ravek_put_size(capture_, 96, 64));
}

TEST_F(SessionTest, RegionOfInterestCropsTheCameraPicture) {
  capture_ = Open(Small());
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  EXPECT_EQ(E_INVALIDARG, ravek_put_roi(capture_, 40, 0, 32, 16));  // beyond the picture
  ASSERT_EQ(S_OK, ravek_put_roi(capture_, 8, 20, 32, 16));
  std::int32_t x, y, w, h;
  ASSERT_EQ(S_OK, ravek_get_roi(capture_, &x, &y, &w, &h));
  EXPECT_EQ(8, x);
  EXPECT_EQ(20, y);
  EXPECT_EQ(32, w);
  EXPECT_EQ(16, h);
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgSizeChanged) >= 1; }));
  ASSERT_TRUE(WaitFrames(NewFrames() + 1));
  const auto dib = GrabRgb24(capture_, 32, 16);
  ASSERT_FALSE(dib.empty());
  std::uint8_t scene[3];
  sim::SceneBgr(8 + 5, 20 + 3, scene);
  EXPECT_EQ(0, std::memcmp(scene, DibPixel(dib, 32, 16, 5, 3, 3), 3));
  ASSERT_EQ(S_OK, ravek_put_roi(capture_, 0, 0, 0, 0));
  ASSERT_EQ(S_OK, ravek_get_roi(capture_, &x, &y, &w, &h));
  EXPECT_EQ(0, w);
}

// A device with two pixel formats lists every size of each, the code at byte 16 of the
// records; a codec is chosen by its four-character code and keeps the size, a size record
// brings its own code, and a code the device lacks is refused with the stream unchanged.
TEST_F(SessionTest, PixelFormatsAreChosenByTheirCodeAndTheEngineReportsTheStreamsCode) {
  sim::SimUvcConfig c = Small();
  c.codecs = {sim::kCodeYuy2, sim::kCodeMjpg};
  capture_ = Open(c);
  ASSERT_NE(nullptr, capture_);
  RavekCapability* records = nullptr;
  ASSERT_EQ(4, ravek_get_capability(capture_, &records));
  const std::uint32_t codes[4] = {sim::kCodeYuy2, sim::kCodeYuy2, sim::kCodeMjpg, sim::kCodeMjpg};
  const std::int32_t widths[4] = {64, 96, 64, 96};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t code;
    std::memcpy(&code, reinterpret_cast<const unsigned char*>(&records[i]) + 16, 4);
    EXPECT_EQ(codes[i], code) << i;
    EXPECT_EQ(widths[i], records[i].width) << i;
  }
  ravek_free_capability(records);
  EXPECT_EQ(sim::kCodeYuy2, ravek_get_fourcc(capture_));  // the first is the start

  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_EQ(S_OK, ravek_put_esize(capture_, 1, 0));  // 96 x 64 of YUY2
  ASSERT_EQ(S_OK, ravek_put_codec(capture_, static_cast<std::int32_t>(sim::kCodeMjpg)));
  EXPECT_EQ(sim::kCodeMjpg, ravek_get_fourcc(capture_));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(96, w);  // the size stays
  for (const std::int32_t bad : {0, 1, 2, static_cast<std::int32_t>(sim::kCodeY800)})
    EXPECT_EQ(E_INVALIDARG, ravek_put_codec(capture_, bad)) << bad;
  EXPECT_EQ(sim::kCodeMjpg, ravek_get_fourcc(capture_));
  ASSERT_EQ(S_OK, ravek_put_esize(capture_, 0, 0));  // 64 x 48 of YUY2
  EXPECT_EQ(sim::kCodeYuy2, ravek_get_fourcc(capture_));
  ASSERT_TRUE(ravek_video_size(capture_, &w, &h));
  EXPECT_EQ(64, w);
  EXPECT_EQ(E_INVALIDARG, ravek_put_esize(capture_, 4, 0));
  // The drawing's interpolation: automatic (-1) to Lanczos (4); others are refused.
  for (const std::int32_t mode : {-1, 0, 4}) EXPECT_EQ(S_OK, ravek_put_interp(capture_, mode)) << mode;
  for (const std::int32_t mode : {-2, 5}) EXPECT_EQ(E_INVALIDARG, ravek_put_interp(capture_, mode)) << mode;
  EXPECT_EQ(E_INVALIDARG, ravek_put_interp(nullptr, 0));
  EXPECT_EQ(0u, ravek_get_fourcc(nullptr));
}

// The YUY2 stream is exact; the MJPG stream carries its colour at half the horizontal
// resolution, so its pixels come close to the scene but not all exactly.
TEST_F(SessionTest, TheMjpgCodecGoesThroughTheDeviceConversion) {
  sim::SimUvcConfig c = Small();
  c.codecs = {sim::kCodeYuy2, sim::kCodeMjpg};
  capture_ = Open(c);
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(WaitFrames(1));
  auto dib = GrabRgb24(capture_, 64, 48);
  ASSERT_FALSE(dib.empty());
  for (std::int32_t x = 0; x < 64; x += 7) {
    std::uint8_t scene[3];
    sim::SceneBgr(x, 30, scene);
    EXPECT_EQ(0, std::memcmp(scene, DibPixel(dib, 64, 48, x, 30, 3), 3)) << x;
  }
  ASSERT_EQ(S_OK, ravek_put_codec(capture_, static_cast<std::int32_t>(sim::kCodeMjpg)));
  ASSERT_TRUE(WaitFrames(NewFrames() + 2));
  dib = GrabRgb24(capture_, 64, 48);
  ASSERT_FALSE(dib.empty());
  int close = 0, same = 0, total = 0;
  for (std::int32_t x = 0; x < 64; x += 2) {  // pairs share their colour samples
    std::uint8_t scene[3];
    sim::SceneBgr(x, 30, scene);
    const std::uint8_t* p = DibPixel(dib, 64, 48, x, 30, 3);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(scene[ch], p[ch], 12) << x;
      close += std::abs(scene[ch] - p[ch]) <= 3 ? 1 : 0;
      same += scene[ch] == p[ch] ? 1 : 0;
      ++total;
    }
  }
  EXPECT_GT(close, 32);
  EXPECT_LT(same, total);
}

// A mono camera offers Y800 only.
TEST_F(SessionTest, AMonoCameraHasItsOneGreyCode) {
  sim::SimUvcConfig c = Small();
  c.grey = true;
  capture_ = Open(c);
  ASSERT_NE(nullptr, capture_);
  EXPECT_EQ(sim::kCodeY800, ravek_get_fourcc(capture_));
  EXPECT_EQ(E_INVALIDARG, ravek_put_codec(capture_, static_cast<std::int32_t>(sim::kCodeYuy2)));
  EXPECT_EQ(S_OK, ravek_put_codec(capture_, static_cast<std::int32_t>(sim::kCodeY800)));
}

TEST_F(SessionTest, ACameraUnpluggedMidStreamEndsTheStreamWithoutACrash) {
  sim::SimUvcConfig c = Small();
  c.goneAfter = 6;
  capture_ = Open(c);
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  // The end is posted from the source's thread, the frames from the delivery thread: the
  // two can reach the queue in either order.
  ASSERT_TRUE(PumpUntil([&] {
    const auto status = ViewMessages(kMsgDeviceStatus);
    return Count(kMsgCameraEvent) >= 1 && NewFrames() >= 6 && !status.empty() &&
           status.back().wParam == (RAVEK_STATUS_ENDED | RAVEK_STATUS_DEVICE_GONE);
  }));
  const auto events = ViewMessages(kMsgCameraEvent);
  EXPECT_EQ(static_cast<WPARAM>(-1), events[0].wParam);
  EXPECT_EQ(RAVEK_E_DEVICE_GONE, static_cast<HRESULT>(events[0].lParam));
  EXPECT_EQ(6u, NewFrames());
  EXPECT_EQ(RAVEK_STATE_IDLE, ravek_get_state(capture_));
  EXPECT_FALSE(ravek_fpreviewing(capture_));
  EXPECT_FALSE(ravek_fsource(capture_));
  EXPECT_EQ(0, ravek_grab_still(capture_, 0, 0));
  EXPECT_EQ(E_UNEXPECTED, ravek_put_state(capture_, RAVEK_STATE_FROZEN));
  const auto status = ViewMessages(kMsgDeviceStatus);
  EXPECT_EQ(RAVEK_STATUS_ENDED | RAVEK_STATUS_DEVICE_GONE, status.back().wParam);
  // The device left the list; starting again finds it gone.
  EXPECT_EQ(RAVEK_E_DEVICE_GONE, ravek_start(capture_, 4, 3, 0));
  ravek_stop(capture_, 0);
}

TEST_F(SessionTest, PostsToAViewThatIsGoneAreDropped) {
  int late = 0;
  platform::MessageQueue other;
  platform::HWND shortLived = other.Register([&](UINT, WPARAM, LPARAM) { ++late; });
  capture_ = OpenSimCamera(frame_, shortLived, Small());
  ASSERT_NE(nullptr, capture_);
  ASSERT_EQ(S_OK, ravek_start(capture_, 4, 3, 0));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Hook().calls.load() >= 2; }));
  other.Unregister(shortLived);  // the view closed; messages already queued go nowhere
  const int hooks = Hook().calls.load();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Hook().calls.load() >= hooks + 3; }));
  other.Pump();
  EXPECT_EQ(0, late);
}

TEST(SimulateSetting, UvcEntriesAndTheirOptions) {
  std::vector<std::string> problems;
  const auto list = sim::ParseSimulate(
      "usb:2, uvc/fps=30/size=320x240/size=160x120/still=640x480/bayer/deep, uvc:2/grey/bayer/gone=5/busy, uvc/bogus, "
      "uvc:17, uvc/codec=MJPG/codec=RGB, uvc/codec=MJ",
      &problems);
  ASSERT_EQ(4u, list.size());
  EXPECT_TRUE(list[0].codecs.empty());  // the device's default
  EXPECT_EQ((std::vector<std::uint32_t>{sim::kCodeMjpg, sim::kCodeRgb}), list[3].codecs);
  EXPECT_EQ(30u, list[0].fps);
  ASSERT_EQ(2u, list[0].sizes.size());
  EXPECT_EQ((Size{160, 120}), list[0].sizes[1]);
  ASSERT_EQ(1u, list[0].stillSizes.size());
  EXPECT_TRUE(list[0].bayer && list[0].deep);
  EXPECT_TRUE(list[1].grey);
  EXPECT_FALSE(list[1].bayer);  // a mono sensor has no mosaic
  EXPECT_EQ(5u, list[1].goneAfter);
  EXPECT_TRUE(list[2].busy);
  EXPECT_EQ(3u, problems.size());
  EXPECT_EQ(0, list[0].family);
  EXPECT_EQ(11, list[0].hisLevel);
}

// A his camera of a chosen level: the level it reports and the focus-zone grid it keeps.
TEST(SimulateSetting, HisCameraOfALevel) {
  std::vector<std::string> problems;
  const auto list = sim::ParseSimulate("uvc/his=80", &problems);
  ASSERT_EQ(1u, list.size());
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(kFamilyHis, list[0].family);
  EXPECT_EQ(80, list[0].hisLevel);
  for (const std::int32_t level : {11, 40, 80}) {
    FamilyProperties his(kFamilyHis);
    his.SetHisLevel(level);
    std::int32_t v = 0, lo = 0, hi = 0, def = 0;
    ASSERT_EQ(S_OK, his.Get(20, &v));
    EXPECT_EQ(level, v);
    EXPECT_EQ(E_ACCESSDENIED, his.Put(20, 1));  // still the camera's own
    ASSERT_EQ(S_OK, his.Range(35, &lo, &hi, &def));
    EXPECT_EQ(8 | 6 << 8, hi);
  }
}

}  // namespace
}  // namespace ravek::testing
