// Cameras of the camera library, loaded by the file name of the start record, with the
// library's simulated USB cameras (a colour and a mono one), a filter wheel and a camera of
// the simulated GenTL producer: listed with their model (the wheel only in factory mode),
// streamed by push callback, and busy in a second session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/dynlib.h"
#include "platform/registry.h"
#include "record/record_file.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "vondra/icam.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

namespace ravek::testing {
namespace {

// A GenTL camera's id begins with '^', the camera of a PCIe frame grabber's with '|'.
bool IsGrabber(const RavekDeviceEntry& e) { return e.id[0] == u'^' || e.id[0] == u'|'; }

// The library's USB camera of the list that is (or is not) mono.
const RavekDeviceEntry* LibraryCamera(const RavekDeviceEntry* list, bool mono) {
  for (const RavekDeviceEntry* e = list; e->id; ++e) {
    if (e->kind != RAVEK_KIND_CAMERA_LIBRARY || !e->model || IsGrabber(*e)) continue;
    const bool isMono = (static_cast<const VondraModel*>(e->model)->flags & VONDRA_FLAG_MONO) != 0;
    if (isMono == mono) return e;
  }
  return nullptr;
}

class CameraLibraryTest : public EngineTest {
 protected:
  void SetUp() override {
    const std::string path = RAVEK_TEST_CAMERA_LIBRARY;
    cameraLibrary_ = std::u16string(path.begin(), path.end());
    EngineTest::SetUp();
  }
  // The library reads the variable when it first looks for devices, once a process: every
  // test here sees both cameras.
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb/fps=30,usb-mono/fps=30,usb-filterwheel,gentl,pcie"};

  // A camera of a GenTL producer or a frame grabber (ids beginning with `kind`) is listed
  // with its model and streams its simulated ramp.
  void ListedAndStreamingTheRamp(char16_t kind, const std::u16string& model, const std::u16string& expectedId);

  // A started session on the library's (mono) camera, capturing in `format`, once `frames`
  // frames have arrived; null when any step fails.
  RavekCapture* StartLibraryCamera(bool mono, std::size_t frames, std::int32_t format = RAVEK_CAPTURE_RGB24) {
    RavekDeviceEntry* list = ravek_enum_device();
    const RavekDeviceEntry* camera = LibraryCamera(list, mono);
    RavekCapture* capture = camera ? ravek_device(frame_, view_, -1, camera) : nullptr;
    ravek_free_dsvi(list);
    if (!capture) return nullptr;
    if (ravek_put_capture(capture, format) != S_OK || ravek_start(capture, 4, 3, 0) != S_OK || !PumpUntil([&] { return NewFrames() >= frames; })) {
      ravek_free(capture);
      return nullptr;
    }
    return capture;
  }
  // The simulated sensor answers exposure time x gain: with auto exposure off at the
  // model's default time and gain (and frames made since) its samples are the scene's.
  // Frames made before the change can still be on their way (two wait in the device, more
  // in the library's and the engine's queues), so a few are not enough on a slow machine.
  bool AtDefaultExposure(RavekCapture* capture) {
    auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(capture, nullptr));
    std::uint32_t lo = 0, hi = 0, time = 0;
    std::uint16_t gainLo = 0, gainHi = 0, gain = 0;
    if (!cam || FAILED(cam->put_AutoExpoEnable(0)) || FAILED(cam->get_ExpTimeRange(&lo, &hi, &time)) ||
        FAILED(cam->get_ExpoAGainRange(&gainLo, &gainHi, &gain)) || FAILED(cam->put_ExpoTime(time)) ||
        FAILED(cam->put_ExpoAGain(gain)))
      return false;
    const std::size_t seen = NewFrames();
    return PumpUntil([&] { return NewFrames() >= seen + 10; });
  }
};

TEST_F(CameraLibraryTest, ListsStreamsAndHandsOutTheCameraObject) {
  RavekDeviceEntry* list = ravek_enum_device();
  const RavekDeviceEntry* camera = LibraryCamera(list, false);
  ASSERT_NE(nullptr, camera);
  EXPECT_NE(nullptr, camera->model);
  EXPECT_FALSE(std::u16string(camera->name).empty());
  RavekCapture* capture = ravek_device(frame_, view_, -1, camera);
  RavekCapture* second = ravek_device(frame_, view_, -1, camera);
  ravek_free_dsvi(list);
  ASSERT_NE(nullptr, capture);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(nullptr, ravek_get_interface(capture, nullptr));  // nothing open yet

  ASSERT_EQ(S_OK, ravek_start(capture, 4, 3, 0));
  EXPECT_NE(nullptr, ravek_get_interface(capture, nullptr));
  int dummy = 0;
  EXPECT_EQ(nullptr, ravek_get_interface(capture, &dummy));  // device interfaces are not the camera's
  EXPECT_EQ(RAVEK_E_BUSY, ravek_start(second, 4, 3, 0));
  ravek_free(second);

  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture, &w, &h));
  RavekCapability* caps = nullptr;
  const std::int32_t n = ravek_get_capability(capture, &caps);
  ASSERT_GT(n, 0);
  EXPECT_EQ(w, caps[0].width);
  EXPECT_EQ(h, caps[0].height);
  ravek_free_capability(caps);

  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 3; }));
  const std::size_t row = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
  std::vector<std::uint8_t> dib(40 + row * static_cast<std::size_t>(h));
  RavekGrabInfo info{};
  ASSERT_EQ(1, ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * h), RAVEK_CAPTURE_RGB24, 0, 0,
                          0, 0, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(w), info.width);
  EXPECT_NE(0u, info.flag & RAVEK_GRAB_TIMESTAMP);
  ravek_free(capture);
  EXPECT_EQ(0, Hook().inside.load());
  const int calls = Hook().calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls, Hook().calls.load());
  EXPECT_EQ(static_cast<std::size_t>(calls), NewFrames());
}

// A raw still is the sensor's mosaic as the camera read it out, bottom row first, handed on
// the right way up: the simulated colour camera shows colour bars (white, yellow, cyan,
// green, magenta, red, blue, black at level 191) over the top three quarters and red, green
// and blue ramps below, through its GBRG mosaic that starts at the first row read out (the
// picture's bottom row).
TEST_F(CameraLibraryTest, RawStillsAreTheSensorsMosaicTheRightWayUp) {
  RavekCapture* capture = StartLibraryCamera(false, 1);
  ASSERT_NE(nullptr, capture);
  ASSERT_TRUE(AtDefaultExposure(capture));
  // The simulated camera has no still resolutions: the raw still has the preview's size.
  EXPECT_FALSE(ravek_has_still(capture));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture, &w, &h));

  ASSERT_NE(0, ravek_grab_still(capture, 1, 2));
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgStillReady) >= 1; }));
  EXPECT_EQ(2, ViewMessages(kMsgStillReady)[0].lParam);
  const std::size_t row = (static_cast<std::size_t>(w) * 8 + 31) / 32 * 4;
  std::vector<std::uint8_t> dib(40 + row * static_cast<std::size_t>(h));
  RavekGrabInfo info{};
  ASSERT_EQ(1, ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * h), RAVEK_CAPTURE_RAW, 1, 0,
                          0, 0, 0));
  std::int32_t bw, bh;
  std::uint16_t bits;
  std::memcpy(&bw, dib.data() + 4, 4);
  std::memcpy(&bh, dib.data() + 8, 4);
  std::memcpy(&bits, dib.data() + 14, 2);
  EXPECT_EQ(w, bw);
  EXPECT_EQ(h, bh);
  ASSERT_EQ(8, bits);  // the simulated colour camera reads out 8 bits
  // Bottom-up DIB rows: DIB row d is the picture's row h - 1 - d, the d-th row read out.
  // GBRG from the first row read out: even rows G B, odd rows R G.
  const auto sample = [&](std::int32_t x, std::int32_t d) {
    return dib[40 + row * static_cast<std::size_t>(d) + static_cast<std::size_t>(x)];
  };
  // Each sample is the sensor's answer to its bar: the scene colour through the inverse of
  // the model's colour matrix (its raw colours are paler than the scene's; the library's
  // matrix makes them the scene's again).
  struct Bar {
    std::int32_t index;
    int red, green, blue;
  };
  const Bar bars[] = {{0, 191, 191, 191}, {1, 177, 169, 98}, {2, 80, 161, 170}, {3, 66, 139, 78},
                      {4, 125, 52, 113},  {5, 111, 30, 21},  {6, 14, 22, 93},   {7, 0, 0, 0}};
  for (const Bar& bar : bars) {
    const std::int32_t x0 = (bar.index * w / 8 + 2) & ~1;  // an even column well inside the bar
    // The picture's top rows and its middle.
    for (std::int32_t d0 : {(h - 2) & ~1, h / 2 & ~1}) {
      SCOPED_TRACE(::testing::Message() << "bar " << bar.index << " DIB row " << d0);
      EXPECT_EQ(bar.green, sample(x0, d0));
      EXPECT_EQ(bar.blue, sample(x0 + 1, d0));
      EXPECT_EQ(bar.red, sample(x0, d0 + 1));
      EXPECT_EQ(bar.green, sample(x0 + 1, d0 + 1));
    }
  }
  // The picture's bottom rows: at 3/10 of the width the red ramp, seen mostly by the red
  // samples (0.58 of it), less by the green (0.16) and blue (0.11) ones.
  const std::int32_t xr = (w * 3 / 10) & ~1;
  const int ramp = xr * 255 / (w - 1);
  EXPECT_NEAR(sample(xr, 1), 0.581 * ramp, 1.0);
  EXPECT_NEAR(sample(xr, 0), 0.157 * ramp, 1.0);
  EXPECT_NEAR(sample(xr + 1, 0), 0.107 * ramp, 1.0);
  EXPECT_NEAR(sample(xr + 1, 1), 0.157 * ramp, 1.0);
  // The processed still is still there as a picture of its own.
  EXPECT_EQ(0, ravek_grab(capture, dib.data(), &info, 16, RAVEK_CAPTURE_RGB24, 1, 0, 0, 0, 0));
  ravek_free(capture);
}

// The live picture is the right way up: the simulated colour camera's bars fill its top
// three quarters and the ramps its bottom quarter. At 3/10 of the width the top is the cyan
// bar and the bottom the red ramp; at 6/10 the magenta bar above the green ramp.
TEST_F(CameraLibraryTest, LivePictureShowsTheBarsAtTheTopAndTheRampsAtTheBottom) {
  RavekCapture* capture = StartLibraryCamera(false, 2);
  ASSERT_NE(nullptr, capture);
  ASSERT_TRUE(AtDefaultExposure(capture));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture, &w, &h));
  const std::size_t row = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
  std::vector<std::uint8_t> dib(40 + row * static_cast<std::size_t>(h));
  RavekGrabInfo info{};
  ASSERT_EQ(1, ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * h), RAVEK_CAPTURE_RGB24, 0, 0,
                          0, 0, 0));
  struct Rgb {
    int r, g, b;
  };
  // Picture row y (from the top) is DIB row h - 1 - y; samples in B, G, R order.
  const auto at = [&](std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = dib.data() + 40 + row * static_cast<std::size_t>(h - 1 - y) + 3 * static_cast<std::size_t>(x);
    return Rgb{p[2], p[1], p[0]};
  };
  // Through the library's default white balance and colour matrix, the middle of every bar
  // is the scene's colour: white, yellow, cyan, green, magenta, red, blue, black at 191.
  constexpr int kBars[8] = {7, 6, 3, 2, 5, 4, 1, 0};  // bit 2 red, bit 1 green, bit 0 blue
  for (int b = 0; b < 8; ++b) {
    const Rgb c = at(w * (2 * b + 1) / 16, h / 3);
    SCOPED_TRACE(::testing::Message() << "bar " << b << ": " << c.r << " " << c.g << " " << c.b);
    EXPECT_NEAR(c.r, kBars[b] & 4 ? 191 : 0, 6);
    EXPECT_NEAR(c.g, kBars[b] & 2 ? 191 : 0, 6);
    EXPECT_NEAR(c.b, kBars[b] & 1 ? 191 : 0, 6);
  }
  for (std::int32_t y : {h / 16, h / 8}) {
    SCOPED_TRACE(::testing::Message() << "top row " << y);
    const Rgb cyan = at(w * 3 / 10, y);
    EXPECT_GT(cyan.g, cyan.r + 80);
    EXPECT_GT(cyan.b, cyan.r + 80);
    const Rgb magenta = at(w * 6 / 10, y);
    EXPECT_GT(magenta.r, magenta.g + 80);
    EXPECT_GT(magenta.b, magenta.g + 80);
  }
  for (std::int32_t y : {h - h / 16, h - h / 8}) {
    SCOPED_TRACE(::testing::Message() << "bottom row " << y);
    const Rgb red = at(w * 3 / 10, y);
    EXPECT_GT(red.r, red.g + 40);
    EXPECT_GT(red.r, red.b + 40);
    const Rgb green = at(w * 6 / 10, y);
    EXPECT_GT(green.g, green.r + 80);
    EXPECT_GT(green.g, green.b + 80);
  }
  ravek_free(capture);
}

// An accessory of the camera library is no live source: the device list holds it only in
// factory mode, for service staff.
TEST_F(CameraLibraryTest, AccessoriesAreListedOnlyInFactoryMode) {
  struct Listed {
    int cameras = 0, wheels = 0;
  };
  const auto listed = [] {
    Listed n;
    RavekDeviceEntry* list = ravek_enum_device();
    for (const RavekDeviceEntry* e = list; e->id; ++e) {
      if (e->kind != RAVEK_KIND_CAMERA_LIBRARY || !e->model || IsGrabber(*e)) continue;
      ++((static_cast<const VondraModel*>(e->model)->flags & VONDRA_FLAG_FILTER_WHEEL) ? n.wheels : n.cameras);
    }
    ravek_free_dsvi(list);
    return n;
  };
  Listed n = listed();
  EXPECT_EQ(2, n.cameras);
  EXPECT_EQ(0, n.wheels);
  ASSERT_EQ(S_OK, ravek_factorymode(1));
  n = listed();
  EXPECT_EQ(2, n.cameras);
  EXPECT_EQ(1, n.wheels);
  ASSERT_EQ(S_OK, ravek_factorymode(0));
  EXPECT_EQ(0, listed().wheels);
}

// The library looks for GenTL producers when the engine loads it; the simulated producer's
// camera is listed after its first scan (a few seconds) with its model, and streams the
// producer's moving ramp (sample x + row + frame number) as a grey picture. The producer's
// first row is the picture's bottom row, as a USB sensor's first row read out is.
void CameraLibraryTest::ListedAndStreamingTheRamp(char16_t kind, const std::u16string& model,
                                                  const std::u16string& expectedId) {
  std::u16string id;
  const auto listed = [&] {
    RavekDeviceEntry* list = ravek_enum_device();
    for (const RavekDeviceEntry* e = list; e->id; ++e)
      if (e->kind == RAVEK_KIND_CAMERA_LIBRARY && e->id[0] == kind && e->model) {
        id = e->id;
        EXPECT_EQ(model, std::u16string(static_cast<const VondraModel*>(e->model)->name));
        break;
      }
    ravek_free_dsvi(list);
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !id.empty();
  };
  ASSERT_TRUE(PumpUntil(listed));
  EXPECT_EQ(expectedId, id);
  const RavekDeviceEntry entry{id.c_str(), model.c_str(), RAVEK_KIND_CAMERA_LIBRARY, 0, {nullptr}};
  RavekCapture* capture = ravek_device(frame_, view_, -1, &entry);
  ASSERT_NE(nullptr, capture);
  ASSERT_EQ(S_OK, ravek_put_capture(capture, RAVEK_CAPTURE_RGB24));
  ASSERT_EQ(S_OK, ravek_start(capture, 4, 3, 0));
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= 3; }));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture, &w, &h));
  EXPECT_EQ(320, w);  // the simulated sensor
  EXPECT_EQ(240, h);
  const std::size_t row = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
  std::vector<std::uint8_t> dib(40 + row * static_cast<std::size_t>(h));
  RavekGrabInfo info{};
  ASSERT_EQ(1, ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * h), RAVEK_CAPTURE_RGB24, 0, 0,
                          0, 0, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(w), info.width);
  // Away from the engine's drawing near the edges and the centre: grey, and the ramp of
  // one frame number. The bitmap's rows run bottom-up: its first row is the producer's.
  const std::uint8_t frame = static_cast<std::uint8_t>(dib[40 + 3 * 16] - 16);
  for (std::int32_t y : {1, h / 4, 3 * h / 4, h - 2}) {
    const std::uint8_t* r = dib.data() + 40 + row * static_cast<std::size_t>(y);
    for (std::int32_t x = 16; x < w - 16; ++x) {
      ASSERT_EQ(r[3 * x], r[3 * x + 1]) << x << "," << y;
      ASSERT_EQ(r[3 * x], r[3 * x + 2]) << x << "," << y;
      ASSERT_EQ(r[3 * x], static_cast<std::uint8_t>(x + y + frame)) << x << "," << y;
    }
  }
  ravek_free(capture);
  // Closed: it opens again.
  capture = ravek_device(frame_, view_, -1, &entry);
  ASSERT_NE(nullptr, capture);
  EXPECT_EQ(S_OK, ravek_start(capture, 4, 3, 0));
  ravek_free(capture);
}

TEST_F(CameraLibraryTest, TheSimulatedGenTLCameraIsListedAndStreamsItsRamp) {
  ListedAndStreamingTheRamp(u'^', u"SimCam", u"^0^DEV0");
}

// The cameras behind PCIe frame grabbers are looked for when the engine loads the library
// too; the simulated board's camera streams the same ramp through its stream file.
TEST_F(CameraLibraryTest, TheSimulatedFrameGrabbersCameraIsListedAndStreamsItsRamp) {
  ListedAndStreamingTheRamp(u'|', u"SimGrabberCam", u"|10ee&9038&00071172&00#4&1a2b3c00&0&0000");
}

TEST_F(CameraLibraryTest, AnIdTheLibraryDoesNotListGivesNoSession) {
  const RavekDeviceEntry entry{u"no-such-camera", u"x", RAVEK_KIND_CAMERA_LIBRARY, 0, {nullptr}};
  EXPECT_EQ(nullptr, ravek_device(frame_, view_, -1, &entry));
}

// The simulated mono sensor shows the colour bars in grey: eight bars of 191-level colours
// (white, yellow, cyan, green, magenta, red, blue, black) as their luminance, over the
// bottom quarter's ramps. The grey level of picture column x in the bars.
std::uint8_t MonoBarLevel(std::int32_t x, std::int32_t w) {
  static constexpr std::uint8_t kBars[8] = {7, 6, 3, 2, 5, 4, 1, 0};  // red 4, green 2, blue 1
  const std::uint8_t mask = kBars[std::min<std::int32_t>(7, x * 8 / w)];
  const std::uint32_t r = mask & 4 ? 191 : 0, g = mask & 2 ? 191 : 0, b = mask & 1 ? 191 : 0;
  return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}

// The library pushes the mono camera's pictures with one 8-bit sample a pixel, a third of
// what a colour picture takes: the picture is grey, of the camera's size, and shows the
// simulator's scene at the model's default exposure.
TEST_F(CameraLibraryTest, MonoCameraStreamsGreyPicturesOfTheScene) {
  RavekCapture* capture = StartLibraryCamera(true, 2);
  ASSERT_NE(nullptr, capture);
  ASSERT_TRUE(AtDefaultExposure(capture));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture, &w, &h));
  const std::size_t row = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
  std::vector<std::uint8_t> dib(40 + row * static_cast<std::size_t>(h));
  RavekGrabInfo info{};
  ASSERT_EQ(1, ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * h), RAVEK_CAPTURE_RGB24, 0, 0,
                          0, 0, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(w), info.width);
  EXPECT_EQ(1360, w);  // the simulated mono camera's sensor
  EXPECT_EQ(1024, h);
  // Away from the engine's drawing near the edges and the centre the picture is grey and
  // shows the bars.
  for (std::int32_t y : {1, h / 4, 5 * h / 8}) {
    const std::uint8_t* r = dib.data() + 40 + row * static_cast<std::size_t>(h - 1 - y);
    for (std::int32_t x = 16; x < w - 16; ++x) {
      ASSERT_EQ(r[3 * x], r[3 * x + 1]) << x << "," << y;
      ASSERT_EQ(r[3 * x], r[3 * x + 2]) << x << "," << y;
      ASSERT_EQ(r[3 * x], MonoBarLevel(x, w)) << x << "," << y;
    }
  }
  ravek_free(capture);
}

// Capturing in RGB48 has the library deliver the mono camera's 14-bit samples as 16-bit
// grey, an output format the library refuses once the camera streams: the session reports
// 16 bits a pixel, and its deep grab holds the scene's samples at full 16-bit scale, whose
// top 8 bits are the 8-bit picture.
TEST_F(CameraLibraryTest, MonoCameraStreamsSixteenBitGreyWhenCapturingDeep) {
  RavekCapture* capture = StartLibraryCamera(true, 2, RAVEK_CAPTURE_RGB48);
  ASSERT_NE(nullptr, capture);
  ASSERT_TRUE(AtDefaultExposure(capture));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture, &w, &h));
  RavekCapability* caps = nullptr;
  ASSERT_EQ(1, ravek_get_capability(capture, &caps));
  EXPECT_EQ(16, caps[0].bitCount);
  ravek_free_capability(caps);
  // The library the engine loaded, asked directly what it delivers.
  const platform::DynamicLibrary library(RAVEK_TEST_CAMERA_LIBRARY);
  const auto getOption = library.Function<decltype(&Vondra_get_Option)>("Vondra_get_Option");
  ASSERT_NE(nullptr, getOption);
  auto* camera = static_cast<HVondra>(ravek_get_interface(capture, nullptr));
  ASSERT_NE(nullptr, camera);
  int output = -1;
  ASSERT_EQ(S_OK, getOption(camera, VONDRA_OPTION_RGB, &output));
  EXPECT_EQ(4, output);  // one 16-bit grey sample a pixel

  // Both grabs of one frame.
  ASSERT_EQ(S_OK, ravek_put_state(capture, RAVEK_STATE_FROZEN));
  const std::size_t row = (static_cast<std::size_t>(w) * 48 + 31) / 32 * 4;
  std::vector<std::uint8_t> deep(40 + row * static_cast<std::size_t>(h));
  RavekGrabInfo info{};
  ASSERT_EQ(1, ravek_grab(capture, deep.data(), &info, static_cast<std::uint32_t>(row * h), RAVEK_CAPTURE_RGB48, 0,
                          0, 0, 0, 0));
  std::uint16_t bits = 0;
  std::memcpy(&bits, deep.data() + 14, 2);
  EXPECT_EQ(48, bits);
  const std::size_t row8 = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
  std::vector<std::uint8_t> picture(40 + row8 * static_cast<std::size_t>(h));
  ASSERT_EQ(1, ravek_grab(capture, picture.data(), &info, static_cast<std::uint32_t>(row8 * h), RAVEK_CAPTURE_RGB24,
                          0, 0, 0, 0, 0));
  const auto sample = [&](std::int32_t x, std::int32_t y, int c) {
    std::uint16_t v;
    std::memcpy(&v, deep.data() + 40 + row * static_cast<std::size_t>(h - 1 - y) + 6 * static_cast<std::size_t>(x) + 2 * c,
                2);
    return v;
  };
  // A level as the sensor's 14-bit sample (the level times 257 kept to 14 bits), then at
  // full 16-bit scale.
  const auto fullScale = [](std::uint32_t level) {
    const std::uint32_t v = level * 257 >> 2;
    return static_cast<std::uint16_t>(v << 2 | v >> 12);
  };
  // Away from the engine's drawing near the edges and the centre of the 8-bit picture.
  for (std::int32_t y : {1, h / 4, 5 * h / 8}) {
    SCOPED_TRACE(::testing::Message() << "row " << y);
    for (std::int32_t x = 16; x < w - 16; ++x) {
      const std::uint16_t expected = fullScale(MonoBarLevel(x, w));
      for (int c = 0; c < 3; ++c) ASSERT_EQ(expected, sample(x, y, c)) << x << "," << c;
      const std::uint8_t* p = picture.data() + 40 + row8 * static_cast<std::size_t>(h - 1 - y) + 3 * static_cast<std::size_t>(x);
      ASSERT_EQ(expected >> 8, p[0]) << x;  // the top 8 of the 14 bits
    }
  }
  ravek_free(capture);
}

// Without a deep capture format the mono camera streams 8-bit grey, as the engine reports;
// choosing RGB48 while it streams restarts its stream in 16-bit grey, and back.
TEST_F(CameraLibraryTest, MonoCameraFollowsTheCaptureFormatWhileStreaming) {
  RavekCapture* capture = StartLibraryCamera(true, 1);
  ASSERT_NE(nullptr, capture);
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(ravek_video_size(capture, &w, &h));
  const auto reportedBits = [&] {
    RavekCapability* caps = nullptr;
    const std::int32_t n = ravek_get_capability(capture, &caps);
    const std::int32_t bits = n == 1 ? caps[0].bitCount : -1;
    ravek_free_capability(caps);
    return bits;
  };
  const std::size_t row = (static_cast<std::size_t>(w) * 48 + 31) / 32 * 4;
  std::vector<std::uint8_t> dib(40 + row * static_cast<std::size_t>(h));
  RavekGrabInfo info{};
  const auto grabDeep = [&] {
    return ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * h), RAVEK_CAPTURE_RGB48, 0, 0, 0,
                      0, 0);
  };
  EXPECT_EQ(8, reportedBits());
  EXPECT_EQ(0, grabDeep());  // no deep data

  ASSERT_EQ(S_OK, ravek_put_capture(capture, RAVEK_CAPTURE_RGB48));
  EXPECT_EQ(16, reportedBits());
  std::size_t seen = NewFrames();
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= seen + 2; }));
  EXPECT_EQ(1, grabDeep());
  // The restart is not an end of the stream.
  for (const Message& m : ViewMessages(kMsgCameraEvent))
    EXPECT_NE(static_cast<WPARAM>(std::intptr_t{RAVEK_EVENT_STREAM_ENDED}), m.wParam);
  EXPECT_EQ(RAVEK_STATE_RUNNING, ravek_get_state(capture));

  ASSERT_EQ(S_OK, ravek_put_capture(capture, RAVEK_CAPTURE_RAW));
  EXPECT_EQ(8, reportedBits());
  seen = NewFrames();
  ASSERT_TRUE(PumpUntil([&] { return NewFrames() >= seen + 2; }));
  EXPECT_EQ(0, grabDeep());
  ravek_free(capture);
}

// A new preview resolution or output format restarts the stream; a still asked for just
// before still comes, as the raw still it was asked as, and the next still is not mistaken
// for it. The camera may take it before the restart stops the stream (at the old size) or
// after (at the new one).
TEST_F(CameraLibraryTest, StillsAskedForBeforeARestartStillCome) {
  struct Case {
    const char* name;
    bool mono;
    std::function<HRESULT(RavekCapture*)> restart;
  } cases[] = {
      {"resolution", false, [](RavekCapture* c) { return ravek_put_esize(c, 1, 0); }},
      {"output format", true, [](RavekCapture* c) { return ravek_put_capture(c, RAVEK_CAPTURE_RGB48); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RavekCapture* capture = StartLibraryCamera(c.mono, 1);
    ASSERT_NE(nullptr, capture);
    std::int32_t w0 = 0, h0 = 0;
    ASSERT_TRUE(ravek_video_size(capture, &w0, &h0));
    const std::size_t stillsBefore = Count(kMsgStillReady);
    ASSERT_NE(0, ravek_grab_still(capture, 1, 2));  // raw, for a quick save
    ASSERT_EQ(S_OK, c.restart(capture));
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(ravek_video_size(capture, &w, &h));
    ASSERT_TRUE(PumpUntil([&] { return Count(kMsgStillReady) >= stillsBefore + 1; }));
    // The raw still: the mosaic at the picture's size, one sample a pixel (room for 16 bits).
    const std::size_t row = (static_cast<std::size_t>(std::max(w, w0)) * 16 + 31) / 32 * 4;
    const std::size_t rows = static_cast<std::size_t>(std::max(h, h0));
    std::vector<std::uint8_t> dib(40 + row * rows);
    RavekGrabInfo info{};
    ASSERT_EQ(1, ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * rows), RAVEK_CAPTURE_RAW, 1,
                            0, 0, 0, 0));
    std::int32_t bw = 0, bh = 0;
    std::memcpy(&bw, dib.data() + 4, 4);
    std::memcpy(&bh, dib.data() + 8, 4);
    EXPECT_TRUE((bw == w && bh == h) || (bw == w0 && bh == h0)) << bw << " x " << bh;
    // Nothing else was waiting: a still asked for now is the one that comes next.
    ASSERT_NE(0, ravek_grab_still(capture, 1, 3));
    ASSERT_TRUE(PumpUntil([&] { return Count(kMsgStillReady) >= stillsBefore + 2; }));
    EXPECT_EQ(3, ViewMessages(kMsgStillReady).back().lParam);
    EXPECT_EQ(1, ravek_grab(capture, dib.data(), &info, static_cast<std::uint32_t>(row * rows), RAVEK_CAPTURE_RAW, 1,
                            0, 0, 0, 0));
    std::memcpy(&bw, dib.data() + 4, 4);
    std::memcpy(&bh, dib.data() + 8, 4);
    EXPECT_EQ(w, bw);  // asked for after the restart: the new size
    EXPECT_EQ(h, bh);
    EXPECT_EQ(RAVEK_STATE_RUNNING, ravek_get_state(capture));
    ravek_free(capture);
  }
}

// The engine opens a camera with the library's per-camera store in the user's settings, so
// what the camera keeps outlives the session: a preset saved through the camera object is
// there at the camera's next open, and the store is a key of the user's registry.
TEST_F(CameraLibraryTest, APresetSavedInOneSessionIsThereInTheNext) {
  const auto presetsOf = [](RavekCapture* capture) -> vondra::IPreset* {
    auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(capture, nullptr));
    void* p = nullptr;
    return cam && SUCCEEDED(cam->QueryInterface(vondra::IID_IPreset, &p)) ? static_cast<vondra::IPreset*>(p) : nullptr;
  };
  RavekCapture* capture = StartLibraryCamera(false, 1);
  ASSERT_NE(nullptr, capture);
  vondra::IPreset* presets = presetsOf(capture);
  ASSERT_NE(nullptr, presets);
  ASSERT_EQ(0, presets->preset_Count());  // a profile of its own: nothing kept yet
  ASSERT_EQ(0, presets->preset_Save(u"evening", 0, 0));
  ravek_free(capture);

  capture = StartLibraryCamera(false, 1);
  ASSERT_NE(nullptr, capture);
  presets = presetsOf(capture);
  ASSERT_NE(nullptr, presets);
  ASSERT_EQ(1, presets->preset_Count());
  std::vector<std::uint8_t> record(520);
  ASSERT_EQ(S_OK, presets->preset_Get(0, record.data()));
  EXPECT_EQ(u"evening", std::u16string(reinterpret_cast<const char16_t*>(record.data())));
  ravek_free(capture);

  const std::string cameras = "Software\\MERIVO\\capi";
  const std::vector<std::string> keys = platform::RegistryStore::SubKeys(platform::RegRoot::CurrentUser, cameras);
  ASSERT_EQ(1u, keys.size());
  EXPECT_TRUE(platform::RegistryStore::GetBinary(platform::RegRoot::CurrentUser, cameras + "\\" + keys[0], "pgt"));
}

// A timed recording of the library's camera ends at its limit by the pictures' times. The
// library gives its pictures no time, so the engine stamps each one as it comes.
TEST_F(CameraLibraryTest, ATimedRecordingEndsAtItsLimit) {
  RavekCapture* capture = StartLibraryCamera(false, 1);
  ASSERT_NE(nullptr, capture);
  testsupport::TempDir dir("camlib-record");
  const std::string path = (dir / "timed.ser").string();
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(S_OK, ravek_capture_astro(capture, std::u16string(path.begin(), path.end()).c_str(), 2, 0));
  ASSERT_TRUE(PumpUntil([&] { return Count(kMsgCaptureState) >= 1; }, std::chrono::seconds(15)))
      << "still recording long after its two seconds";
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(elapsed, std::chrono::seconds(2)) << "a timed recording never ends before its limit";
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_EQ(S_OK, static_cast<HRESULT>(ViewMessages(kMsgCaptureState)[0].lParam));
  EXPECT_FALSE(ravek_fcapturing(capture));
  // Read in one piece: two seconds of full-size frames, read a byte at a time, took over a minute
  // in the unoptimised test build on a loaded machine.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in) << path;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) << path;
  ASSERT_GE(bytes.size(), record::kSerHeaderBytes);
  std::int32_t frames = 0;
  std::memcpy(&frames, bytes.data() + record::kSerFrameCountAt, 4);
  ASSERT_GT(frames, 1);
  EXPECT_EQ(frames, ravek_get_framecount(capture));
  // The times of the first and last picture: less than the limit apart, the last one close
  // to it (the camera makes 30 a second; a busy machine, and more so a sanitized build, hands
  // them on less evenly).
  std::int64_t first = 0, last = 0;
  std::memcpy(&first, bytes.data() + bytes.size() - 8 * static_cast<std::size_t>(frames), 8);
  std::memcpy(&last, bytes.data() + bytes.size() - 8, 8);
  EXPECT_LT(last - first, 2 * 10'000'000LL);
  const std::int64_t slack = std::min<std::int64_t>(5'000'000LL * testsupport::kDeadlineFactor, 15'000'000LL);
  EXPECT_GT(last - first, 2 * 10'000'000LL - slack);
  ravek_free(capture);
}

}  // namespace
}  // namespace ravek::testing
