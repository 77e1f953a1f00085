// The simulator's feature records: a pixel-format list with the device's own HDR format,
// three choices, three conversion gains, and a heater whose level reaches the device.
#include <array>
#include <cmath>
#include <cstring>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/tests/usb_test_support.h"
#include "models/camera_model.h"
#include "lens/lens_controller.h"
#include "sim/sim_lens_camera.h"
#include "sim/sim_models.h"
#include "sim/sim_usb_device.h"
#include "testsupport/wait.h"
#include "vondra/options.h"

namespace vondra {
namespace {

namespace mf = model_flag;

class SimFeatureModels : public test::UsbSimTest {
 protected:
  ~SimFeatureModels() override {
    if (cam_) cam_->close();
  }
  BaseImpl* Open(const char* persona) {
    dev_ = Attach(persona);
    cam_ = OpenInternal(dev_->Path().c_str());
    return cam_;
  }
  int Option(unsigned option) {
    int v = -1;
    EXPECT_EQ(cam_->get_Option(option, &v), S_OK) << option;
    return v;
  }
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(SimFeatureModels, RecordsCarryTheirFlags) {
  struct Case {
    const char* persona;
    std::uint16_t productId;
    std::uint64_t flags;
    std::uint64_t absent;
  };
  const Case cases[] = {
      {"usb-formats", sim::kFormatListProductId,
       mf::kRaw8 | mf::kRaw10 | mf::kRaw12 | mf::kRaw16 | mf::kRgb888 | mf::kConversionGain,
       mf::kConversionGainHdr | mf::kConversionGain3 | mf::kMono},
      {"usb-threeformat", sim::kThreeFormatProductId,
       mf::kRaw8 | mf::kRaw12 | mf::kConversionGain | mf::kConversionGain3, mf::kRaw16 | mf::kConversionGainHdr},
      {"usb-mono-heat", sim::kHeatedMonoProductId,
       mf::kMono | mf::kHeater | mf::kTecTarget | mf::kConversionGain | mf::kConversionGainHdr, mf::kConversionGain3},
      {"usb-mono-shutter", sim::kShutterMonoProductId, mf::kMono | mf::kTecTarget | mf::kFan,
       mf::kTecOnOff | mf::kHeater},
      {"usb-lens", sim::kLensProductId, mf::kAutoFocus | mf::kEvents, mf::kMono | mf::kFocusMotor},
      {"usb-focus", sim::kFocusMotorProductId, mf::kFocusMotor, mf::kMono | mf::kAutoFocus},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(sim::UsbPersona(c.persona).has_value()) << c.persona;
    const CameraModel* m = ModelTable().FindByProductId(c.productId);
    ASSERT_NE(m, nullptr) << c.persona;
    EXPECT_EQ(m->flags & c.flags, c.flags) << c.persona;
    EXPECT_EQ(m->flags & c.absent, 0u) << c.persona;
    EXPECT_NE(ModelTable().FactoryOf(m), nullptr) << c.persona;
  }
  // The records they copy keep their families' device classes; the simulator's stand on the
  // stand-in class, as the plain stand-in camera does.
  const ModelFactory standIn = ModelTable().FactoryOf(ModelTable().FindByProductId(sim::kStandInColourProductId));
  EXPECT_EQ(ModelTable().FactoryOf(ModelTable().FindByProductId(sim::kSelfTriggerProductId)), standIn);
  EXPECT_EQ(ModelTable().FactoryOf(ModelTable().FindByProductId(0x6130)), &ImplCmosCam12::Create);
  EXPECT_EQ(ModelTable().FactoryOf(ModelTable().FindByProductId(0x6510)), &ImplCmosCam16::Create);
}

TEST_F(SimFeatureModels, DeviceAddsItsHdrFormatAndTheCameraTakesIt) {
  ASSERT_NE(Open("usb-formats"), nullptr);
  std::uint32_t count = 0, code = 0;
  ASSERT_EQ(cam_->get_DeviceListValue(-1, &count), S_OK);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(cam_->get_DeviceListValue(0, &code), S_OK);
  EXPECT_EQ(code, sim::kOwnHdrPixelFormat);
  EXPECT_EQ(cam_->get_DeviceListValue(1, &code), E_INVALIDARG);
  EXPECT_EQ(Option(VONDRA_OPTION_PIXEL_FORMAT), 0);
  for (int format : {2, 17, 8, 4, 0}) {
    EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, format), S_OK) << format;
    EXPECT_EQ(Option(VONDRA_OPTION_PIXEL_FORMAT), format);
  }
  // Not one of the camera's formats.
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, 3), E_NOTIMPL);
  // Two conversion gains only.
  for (int cg : {0, 1}) {
    EXPECT_GE(cam_->putAccessoryOption(VONDRA_OPTION_CG, cg), 0) << cg;
    EXPECT_EQ(Option(VONDRA_OPTION_CG), cg);
  }
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_CG, 2), E_INVALIDARG);
}

TEST_F(SimFeatureModels, ThreeConversionGains) {
  ASSERT_NE(Open("usb-threeformat"), nullptr);
  for (int cg : {2, 0, 1}) {
    EXPECT_GE(cam_->putAccessoryOption(VONDRA_OPTION_CG, cg), 0) << cg;
    EXPECT_EQ(Option(VONDRA_OPTION_CG), cg);
  }
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_CG, 3), E_INVALIDARG);
}

TEST_F(SimFeatureModels, HeaterLevelReachesTheDevice) {
  ASSERT_NE(Open("usb-mono-heat"), nullptr);
  EXPECT_EQ(Option(VONDRA_OPTION_HEATER_MAX), 4);
  for (int level : {3, 0, 4}) {
    EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_HEAT, level), S_OK) << level;
    EXPECT_EQ(Option(VONDRA_OPTION_HEAT), level);
    EXPECT_EQ(dev_->Register16(sim::kHeaterLevelRegister), level);
  }
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_HEAT, 5), E_INVALIDARG);
  EXPECT_EQ(dev_->Register16(sim::kHeaterLevelRegister), 4) << "a refused level reaches nothing";
}

// The focus-motor record carries the motor's end stops and position; the position option
// moves the motor within them and refuses a position beyond them without a move.
TEST_F(SimFeatureModels, FocusMotorReportsItsRangeAndStaysWithinIt) {
  ASSERT_NE(Open("usb-focus"), nullptr);
  VondraFocusMotor motor;
  std::memset(&motor, 0xA5, sizeof motor);
  ASSERT_EQ(cam_->get_FocusMotor(&motor), S_OK);
  EXPECT_EQ(motor.highest, 3900);
  EXPECT_EQ(motor.lowest, 100);
  EXPECT_EQ(motor.position, 2000);
  for (std::int32_t r : motor.reserved) EXPECT_EQ(r, 0);
  EXPECT_EQ(cam_->get_FocusMotor(nullptr), E_POINTER);
  EXPECT_EQ(Option(VONDRA_OPTION_FOCUSPOS), 2000);

  struct Move {
    int to;
    HRESULT result;
    int at;
  } moves[] = {{100, S_OK, 100}, {3900, S_OK, 3900}, {3901, E_INVALIDARG, 3900}, {99, E_INVALIDARG, 3900},
               {-1, E_INVALIDARG, 3900}, {1234, S_OK, 1234}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.to);
    EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_FOCUSPOS, m.to), m.result);
    EXPECT_EQ(Option(VONDRA_OPTION_FOCUSPOS), m.at);
    EXPECT_EQ(dev_->Register16(sim::kFocusPositionRegister), m.at);
  }
  ASSERT_EQ(cam_->get_FocusMotor(&motor), S_OK);
  EXPECT_EQ(motor.position, 1234);
}

TEST_F(SimFeatureModels, CamerasWithoutAFocusMotorHaveNoFocusMotorRecord) {
  ASSERT_NE(Open("usb-lens"), nullptr);
  VondraFocusMotor motor{};
  EXPECT_EQ(cam_->get_FocusMotor(&motor), E_NOTIMPL);
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_FOCUSPOS, 10), E_NOTIMPL);
}

struct ImageEvents {
  std::mutex m;
  int images = 0;
  static void Event(unsigned code, void* ctx) {
    auto* e = static_cast<ImageEvents*>(ctx);
    std::lock_guard<std::mutex> lock(e->m);
    if (code == VONDRA_EVENT_IMAGE) ++e->images;
  }
  int Images() {
    std::lock_guard<std::mutex> lock(m);
    return images;
  }
};

// The mono camera as a user first meets it: 14-bit frames under auto exposure. Its picture
// answers the exposure, so the search settles on a picture that is not burnt out, with the
// exposure time above its minimum.
TEST_F(SimFeatureModels, MonoCameraSettlesAutoExposureOnAnUnsaturatedPicture) {
  ASSERT_NE(Open("usb-mono"), nullptr);
  EXPECT_EQ(Option(VONDRA_OPTION_PIXEL_FORMAT), 3) << "RAW14";
  ASSERT_EQ(cam_->put_AutoExpoEnable(1), S_OK);
  ImageEvents events;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                        nullptr, 0),
            S_OK);
  int w = 0, h = 0;
  ASSERT_GE(cam_->get_Size(&w, &h), 0);
  const std::size_t pitch = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> image(pitch * h);
  std::uint32_t minimum = 0, maximum = 0, standard = 0, time = 0;
  ASSERT_EQ(cam_->get_ExpTimeRange(&minimum, &maximum, &standard), S_OK);
  const auto saturated = [&] {
    std::size_t n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += image[pitch * y + x] == 255;
    return static_cast<double>(n) / (static_cast<double>(w) * h);
  };
  // Pictures until the newest one is mostly below full scale (the search needs frames to get there).
  int pulled = 0;
  testsupport::WaitUntil([&] {
    clock_.Advance(20);
    bool got = false;
    while (cam_->pull_image_wait(0, image.data(), 8, 0, nullptr) == S_OK) got = true, ++pulled;
    return got && pulled >= 10 && saturated() < 0.02;
  });
  ASSERT_GT(pulled, 0);
  EXPECT_LT(saturated(), 0.02) << pulled << " pictures";
  double mean = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mean += image[pitch * y + x];
  mean /= static_cast<double>(w) * h;
  EXPECT_GT(mean, 30.0);
  ASSERT_EQ(cam_->get_ExpoTime(&time), S_OK);
  EXPECT_GT(time, minimum) << "auto exposure at its minimum";
  cam_->stop();
}

// The mechanical shutter: the option exists only on the shutter camera, its value reaches
// the device once the camera streams, and frames taken behind it are dark.
TEST_F(SimFeatureModels, MechanicalShutterReachesTheDeviceAndDarkensTheFrames) {
  ASSERT_NE(Open("usb-mono-heat"), nullptr);
  EXPECT_EQ(cam_->get_Option(VONDRA_OPTION_MECHANICAL_SHUTTER, nullptr), E_NOTIMPL);
  cam_->close();
  cam_ = nullptr;
  ASSERT_NE(Open("usb-mono-shutter"), nullptr);
  EXPECT_NE(cam_->get_Option(VONDRA_OPTION_MECHANICAL_SHUTTER, nullptr), E_NOTIMPL);
  EXPECT_EQ(Option(VONDRA_OPTION_MECHANICAL_SHUTTER), 0);
  dev_->SetSensorScene(sim::SensorScene{});
  ASSERT_EQ(cam_->put_AutoExpoEnable(0), S_OK);
  const HRESULT curve = cam_->putAccessoryOption(VONDRA_OPTION_CURVE, 0);
  ASSERT_TRUE(SUCCEEDED(curve) || curve == E_INVALIDARG);
  ImageEvents events;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                        nullptr, 0),
            S_OK);
  int w = 0, h = 0;
  ASSERT_GE(cam_->get_Size(&w, &h), 0);
  const std::size_t pitch = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> image(pitch * h);
  // Pictures come until the centre of the newest 8-bit one meets `level`: frames taken
  // before a change may still wait in the queue, so the first pulled after it proves nothing.
  const auto settles = [&](const std::function<bool(int)>& level) {
    return testsupport::WaitUntil([&] {
      clock_.Advance(20);
      bool pulled = false;
      while (cam_->pull_image_wait(0, image.data(), 8, 0, nullptr) == S_OK) pulled = true;
      return pulled && level(static_cast<int>(image[pitch * (h / 2) + w / 2]));
    });
  };
  const auto light = [](int v) { return v > 150; };
  const auto dark = [](int v) { return v < 20; };
  EXPECT_TRUE(settles(light)) << "the open shutter lets the light in";
  for (const int closed : {1, 0, 1}) {
    EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_MECHANICAL_SHUTTER, closed), S_OK);
    EXPECT_EQ(dev_->Register16(sim::kShutterRegister), closed);
    EXPECT_EQ(Option(VONDRA_OPTION_MECHANICAL_SHUTTER), closed);
    if (closed) EXPECT_TRUE(settles(dark)) << "behind the shutter only the dark signal";
    else EXPECT_TRUE(settles(light));
  }
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_MECHANICAL_SHUTTER, 1), S_FALSE) << "unchanged";
  cam_->stop();
}


// Every format a simulated camera advertises, chosen while it streams: frames keep coming,
// in the new format, and the picture keeps the scene's levels (a deep format read as 8-bit
// would be dark, an 8-bit one read as deep would be garbage).
struct FormatCase {
  const char* persona;
  std::vector<int> formats;  // in the order they are chosen, from the model's default
  bool mono;
};

class SimFormatSwitch : public SimFeatureModels, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SimFormatSwitch, EveryAdvertisedFormatKeepsFramesFlowingWithTheScenesLevels) {
  for (const FormatCase& c : {GetParam()}) {
    SCOPED_TRACE(c.persona);
    dev_ = Attach(c.persona);
    sim::SensorScene field;
    field.vignetting = 0;
    field.darkPattern = 0;
    if (c.mono) dev_->SetSensorScene(field);
    cam_ = OpenInternal(dev_->Path().c_str());
    ASSERT_NE(cam_, nullptr);
    // No auto exposure and no tone curve, so the output shows the levels as they came.
    ASSERT_EQ(cam_->put_AutoExpoEnable(0), S_OK);
    const HRESULT curve = cam_->putAccessoryOption(VONDRA_OPTION_CURVE, 0);
    ASSERT_TRUE(SUCCEEDED(curve) || curve == E_INVALIDARG);
    ImageEvents events;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                          nullptr, 0),
              S_OK);
    // usb-mono-heat: 1360 x 1024, the colour cameras 1280 x 1024.
    const std::uint32_t w = 1280, h = 1024;
    const std::uint32_t width = c.mono ? 1360 : w;
    const int bits = c.mono ? 8 : 24;
    const std::uint32_t channels = bits / 8;
    const std::size_t pitch = (std::size_t{width} * channels + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> out(pitch * h);
    for (const int format : c.formats) {
      SCOPED_TRACE(format);
      const HRESULT put = cam_->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, format);
      ASSERT_TRUE(put == S_OK || (put == S_FALSE && format == c.formats.front())) << std::hex << put;
      ASSERT_EQ(Option(VONDRA_OPTION_PIXEL_FORMAT), format);
      // Frames of the new format reach the host: two images pulled after the switch. The
      // host pulls as it goes: without pulls the stream holds once the back queue is full.
      VondraFrameInfo info{};
      int pulled = 0;
      ASSERT_TRUE(testsupport::WaitUntil([&] {
        clock_.Advance(20);
        while (cam_->pull_image_wait(0, out.data(), bits, 0, &info) == S_OK) ++pulled;
        return pulled >= 2;
      })) << pulled << " pulled, " << events.Images() << " images";
      ASSERT_EQ(info.v4.width, width);
      if (c.mono) {
        // The evenly lit field without vignetting: light plus dark signal at every pixel.
        const int want = static_cast<int>(field.light + field.dark);
        for (const std::uint32_t y : {1u, h / 2, h - 2})
          for (const std::uint32_t x : {1u, width / 2, width - 2})
            EXPECT_NEAR(out[pitch * y + x], want, 2) << x << "," << y;
        continue;
      }
      // Rows are bottom-up: the top of the picture (the bars) is at the end. At each bar's
      // centre the scene's colour, B, G, R.
      const std::uint32_t row = h - 1 - h / 8;
      for (std::uint32_t bar = 0; bar < 8; ++bar) {
        const std::uint32_t x = (2 * bar + 1) * w / 16;
        const std::array<std::uint8_t, 3> rgb = sim::ColourBarsRgb(x, h / 8, w, h);
        const std::uint8_t* px = out.data() + pitch * row + std::size_t{x} * channels;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[2 - c], rgb[c], 4) << "channel " << c << " of bar " << bar;
      }
    }
    cam_->close();
    cam_ = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SimFormatSwitch,
                         ::testing::Values(FormatCase{"usb-formats", {0, 1, 2, 4, 8, 17, 0}, false},
                                           FormatCase{"usb-threeformat", {0, 2, 17, 0}, false},
                                           FormatCase{"usb-mono-heat", {0, 3}, true},
                                           FormatCase{"usb-yuvpacked", {0, 6, 11, 7, 12, 19, 0}, false}),
                         [](const ::testing::TestParamInfo<FormatCase>& i) {
                           const std::string p = i.param.persona;
                           return std::string(p == "usb-formats"       ? "Formats"
                                              : p == "usb-threeformat" ? "ThreeFormat"
                                              : p == "usb-yuvpacked"   ? "YuvPacked"
                                                                       : "MonoHeat");
                         });

}  // namespace
}  // namespace vondra

namespace vondra {
namespace {

// A user closing one camera and opening another, over and over in one process: every
// camera opened gets frames, whichever model came before it, and keeps getting them.
TEST_F(SimFeatureModels, CamerasOpenedOneAfterAnotherAllGetFrames) {
  const char* const order[] = {"usb-formats", "usb-threeformat", "usb-mono-heat", "usb-threeformat", "usb-formats"};
  std::vector<std::uint8_t> out(std::size_t{1360} * 1024 * 3);
  for (int round = 0; round < 6; ++round) {
    for (const char* persona : order) {
      SCOPED_TRACE(testing::Message() << persona << " round " << round);
      auto dev = Attach(persona);
      BaseImpl* cam = OpenInternal(dev->Path().c_str());
      ASSERT_NE(cam, nullptr);
      ImageEvents events;
      ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                           nullptr, 0),
                S_OK);
      // More images than the back queue holds, so the stream must keep going past it.
      int pulled = 0;
      const bool flowing = testsupport::WaitUntil(
          [&] {
            clock_.Advance(20);
            while (cam->pull_image_wait(0, out.data(), 24, 0, nullptr) == S_OK) ++pulled;
            return pulled >= 8;
          },
          std::chrono::seconds(10));
      cam->close();
      ASSERT_TRUE(flowing) << pulled << " pulled, " << events.Images() << " images";
      bus_.Detach(dev);
    }
  }
}

// The cause of a stream that seemed to stop after another camera: at the default real-time
// mode 0 the images wait for their pull, so a host that never pulls sees exactly as many
// image events as the back queue holds; one pull lets the next image through.
TEST_F(SimFeatureModels, UnpulledImagesHoldTheStreamAtTheBackQueueLength) {
  for (const char* persona : {"usb-formats", "usb-threeformat"}) {
    SCOPED_TRACE(persona);
    auto dev = Attach(persona);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    int backQueue = 0;
    ASSERT_EQ(cam->get_Option(VONDRA_OPTION_BACKEND_DEQUE_LENGTH, &backQueue), S_OK);
    ASSERT_EQ(backQueue, 3);
    ImageEvents events;
    ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                         nullptr, 0),
              S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      clock_.Advance(20);
      return events.Images() >= backQueue;
    }));
    // Time goes on; nothing more reaches the host until it pulls.
    for (int i = 0; i < 100; ++i) {
      clock_.Advance(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(events.Images(), backQueue);
    std::vector<std::uint8_t> out(std::size_t{1280} * 1024 * 3);
    ASSERT_EQ(cam->pull_image_wait(0, out.data(), 24, 0, nullptr), S_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      clock_.Advance(20);
      return events.Images() == backQueue + 1;
    }));
    cam->close();
    bus_.Detach(dev);
  }
}

}  // namespace
}  // namespace vondra

namespace vondra {
namespace {

// The 20-megapixel camera: its record offers the full size first, with RAW12; opened, it
// streams full-size frames in RAW8 and RAW12 whose pictures show the colour bars through
// the whole pipeline.
TEST_F(SimFeatureModels, TwentyMegapixelCameraStreamsFullSizeColourFrames) {
  ASSERT_TRUE(sim::UsbPersona("usb-20mp").has_value());
  const CameraModel* m = ModelTable().FindByProductId(sim::kLargeSensorProductId);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->maxWidth, 5472u);
  EXPECT_EQ(m->maxHeight, 3648u);
  EXPECT_EQ(m->resolutions[0].width, 5472u);
  EXPECT_EQ(m->resolutions[2].height, 1216u);
  EXPECT_EQ(m->flags & (mf::kRaw8 | mf::kRaw12), mf::kRaw8 | mf::kRaw12);
  EXPECT_GE(m->frameBufferBytes, 5472u * 3648u * 2u);

  ASSERT_NE(Open("usb-20mp"), nullptr);
  ASSERT_EQ(cam_->put_AutoExpoEnable(0), S_OK);
  const HRESULT curve = cam_->putAccessoryOption(VONDRA_OPTION_CURVE, 0);
  ASSERT_TRUE(SUCCEEDED(curve) || curve == E_INVALIDARG);
  ImageEvents events;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                        nullptr, 0),
            S_OK);
  const std::uint32_t w = 5472, h = 3648;
  const std::size_t pitch = std::size_t{w} * 3;
  std::vector<std::uint8_t> out(pitch * h);
  for (const int format : {0, 2}) {  // RAW8, RAW12
    SCOPED_TRACE(format);
    const HRESULT put = cam_->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, format);
    ASSERT_TRUE(put == S_OK || (put == S_FALSE && format == 0)) << std::hex << put;
    VondraFrameInfo info{};
    int pulled = 0;
    // Two images after the switch: the first may have been taken before it.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
          clock_.Advance(200);
          while (cam_->pull_image_wait(0, out.data(), 24, 0, &info) == S_OK) ++pulled;
          return pulled >= 2;
        },
        std::chrono::seconds(60)))
        << pulled << " pulled, " << events.Images() << " images";
    ASSERT_EQ(info.v4.width, w);
    ASSERT_EQ(info.v4.height, h);
    // Rows are bottom-up; at each bar's centre the scene's colour, B, G, R.
    const std::uint32_t row = h - 1 - h / 8;
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
      const std::uint32_t x = (2 * bar + 1) * w / 16;
      const std::array<std::uint8_t, 3> rgb = sim::ColourBarsRgb(x, h / 8, w, h);
      const std::uint8_t* px = out.data() + pitch * row + std::size_t{x} * 3;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[2 - c], rgb[c], 4) << "channel " << c << " of bar " << bar;
    }
  }
}

}  // namespace
}  // namespace vondra

namespace vondra {
namespace {

// The trigger camera with I/O lines has an exposure sequencer: the sequencer options reach
// its entries (read back from the device), and with the sequencer on, the frames of one
// trigger run take the steps' exposures in turn: each pulled picture is the picture a
// single trigger gives at that step's exposure, and they brighten with it.
TEST_F(SimFeatureModels, TheSequencerGivesTriggeredFramesTheStepsExposures) {
  ASSERT_NE(Open("usb-trigger"), nullptr);
  EXPECT_EQ(cam_->get_Option(VONDRA_OPTION_SEQUENCER_ONOFF, nullptr), E_NOTIMPL) << "no sequencer without I/O lines";
  cam_->close();
  cam_ = nullptr;
  ASSERT_NE(Open("usb-trigger-io"), nullptr);
  EXPECT_EQ(Option(VONDRA_OPTION_SEQUENCER_ONOFF), 0);
  const std::uint32_t base = cam_->Model()->expoDefault;
  const std::uint32_t exposures[] = {base / 4, base / 2, base};
  ASSERT_EQ(cam_->put_AutoExpoEnable(0), S_OK);
  const HRESULT curve = cam_->putAccessoryOption(VONDRA_OPTION_CURVE, 0);
  ASSERT_TRUE(SUCCEEDED(curve) || curve == E_INVALIDARG);
  ImageEvents events;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                        nullptr, 0),
            S_OK);
  ASSERT_EQ(cam_->put_ExpoTime(exposures[0]), S_OK);
  ASSERT_TRUE(SUCCEEDED(cam_->putAccessoryOption(VONDRA_OPTION_TRIGGER, 1)));
  const std::uint32_t w = 1280, h = 1024;
  const std::size_t pitch = std::size_t{w} * 3;
  std::vector<std::uint8_t> out(pitch * h);
  // Frames of video mode still on their way are let through first.
  int stray = 0;
  for (int quiet = 0; quiet < 50;) {
    clock_.Advance(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (cam_->pull_image_wait(0, out.data(), 24, 0, nullptr) == S_OK) ++stray, quiet = 0;
    else ++quiet;
  }
  // Green at the white bar's centre (rows bottom-up) and at a level of the green ramp.
  const auto levels = [&] {
    const std::uint8_t* white = out.data() + pitch * (h - 1 - h / 8) + std::size_t{w / 16} * 3;
    const std::uint8_t* ramp = out.data() + pitch * (h / 8) + std::size_t{w / 3} * 3;
    return std::array<int, 2>{white[1], ramp[1]};
  };
  const auto pullOne = [&] {
    return testsupport::WaitUntil([&] {
      clock_.Advance(20);
      return cam_->pull_image_wait(0, out.data(), 24, 0, nullptr) == S_OK;
    });
  };
  // One trigger at each exposure: the pictures the steps must give.
  std::vector<std::array<int, 2>> want;
  for (const std::uint32_t us : exposures) {
    ASSERT_EQ(cam_->put_ExpoTime(us), S_OK);
    ASSERT_EQ(cam_->trigger(1), S_OK);
    ASSERT_TRUE(pullOne()) << us;
    want.push_back(levels());
  }
  for (std::size_t i = 1; i < want.size(); ++i) EXPECT_GT(want[i][0], want[i - 1][0] + 20) << i;

  // Step 0 is the camera's exposure; steps 1 and 2 are programmed.
  ASSERT_EQ(cam_->put_ExpoTime(exposures[0]), S_OK);
  ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_SEQUENCER_ONOFF, 1), S_OK);
  ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_SEQUENCER_NUMBER, 3), S_OK);
  for (std::uint32_t i = 1; i < 3; ++i)
    ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_SEQUENCER_EXPOTIME + i, static_cast<int>(exposures[i])), S_OK);
  EXPECT_EQ(Option(VONDRA_OPTION_SEQUENCER_ONOFF), 1);
  EXPECT_EQ(Option(VONDRA_OPTION_SEQUENCER_NUMBER), 3);
  EXPECT_EQ(Option(VONDRA_OPTION_SEQUENCER_EXPOTIME + 2), static_cast<int>(base));
  EXPECT_EQ(dev_->Register16(sim::kSequencerModeRegister), 1);
  EXPECT_EQ(dev_->Register16(sim::kSequencerCountRegister), 2);
  EXPECT_EQ(dev_->SequencerEntry(1).timeUs, exposures[1]);
  EXPECT_EQ(dev_->SequencerEntry(2).timeUs, exposures[2]);
  ASSERT_EQ(cam_->trigger(6), S_OK);
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(pullOne()) << "frame " << k << ", " << events.Images() << " images";
    const std::array<int, 2> got = levels();
    for (int p = 0; p < 2; ++p) EXPECT_NEAR(got[p], want[k % 3][p], 2) << "frame " << k << " point " << p;
  }
  EXPECT_EQ(dev_->SequencerFrameEntries(), (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2}));
  // Off again: a trigger gives the camera's own exposure.
  ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_SEQUENCER_ONOFF, 0), S_OK);
  ASSERT_EQ(cam_->trigger(2), S_OK);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(pullOne());
    EXPECT_NEAR(levels()[0], want[0][0], 2) << k;
  }
  cam_->stop();
}

// The picture's sharpness: the mean square difference of same-colour neighbours along a row.
double Sharpness(const std::vector<std::uint8_t>& image, int w, int h, std::size_t pitch) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x + 2 < w; ++x) {
      const double d = double(image[pitch * y + x + 2]) - image[pitch * y + x];
      sum += d * d;
    }
  return sum / (double(w - 2) * h);
}

TEST_F(SimFeatureModels, LensBlurGrowsWithTheDistanceFromBestFocus) {
  const struct {
    std::int32_t distance;
    int radius;
  } cases[] = {{0, 0}, {39, 0}, {-39, 0}, {40, 1}, {-85, 2}, {960, 24}, {5000, 24}};
  for (const auto& c : cases) EXPECT_EQ(sim::LensBlurRadius(c.distance), c.radius) << c.distance;
  EXPECT_DOUBLE_EQ(sim::LensFocusMeasure(0), 4500.0);
  EXPECT_LT(sim::LensFocusMeasure(1200), 501.0);
  // A step edge spreads over the box, same-colour samples only: the odd samples keep theirs.
  std::vector<std::uint8_t> row = {0, 7, 0, 7, 0, 7, 200, 9, 200, 9, 200, 9};
  sim::FrameSamples f{row.data(), row.size(), 12, 1, 1};
  sim::BlurSamples(f, 1);
  EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 7, 0, 7, 67, 8, 133, 8, 200, 9, 200, 9}));
}

// The camera with a lens port, through the camera object as a program drives it: the lens
// is identified and calibrated, a focus far from the best blurs the picture, and a one-shot
// auto focus brings back the sharpness of the best focus.
TEST_F(SimFeatureModels, TheLensCameraFocusesItsBlurredPicture) {
  ASSERT_NE(Open("usb-lens"), nullptr);
  EXPECT_NE(cam_->get_Option(VONDRA_OPTION_AFMODE, nullptr), E_NOTIMPL);
  ImageEvents events;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::Event, nullptr, &events,
                        nullptr, 0),
            S_OK);
  int w = 0, h = 0;
  ASSERT_GE(cam_->get_Size(&w, &h), 0);
  const std::size_t pitch = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> image(pitch * h);
  const auto state = [&] {
    VondraAfState s{};
    EXPECT_EQ(cam_->get_AFState(&s), S_OK);
    return s;
  };
  const auto info = [&] {
    VondraLensInfo i{};
    EXPECT_EQ(cam_->get_LensInfo(&i), S_OK);
    LensInfoRecord r;
    std::memcpy(&r, i.bytes, sizeof r);
    return r;
  };
  // Frames until `done` holds and the pictures have stopped changing (frames made before
  // still wait in the pipeline); the sharpness of the newest.
  const auto settled = [&](const std::function<bool()>& done) {
    int steady = 0, after = 0;
    double last = -1;
    const bool ok = testsupport::WaitUntil([&] {
      clock_.Advance(20);
      bool pulled = false;
      while (cam_->pull_image_wait(0, image.data(), 8, 0, nullptr) == S_OK) pulled = true, ++after;
      if (!done()) after = 0;
      if (!pulled || after < 8) return false;
      const double now = Sharpness(image, w, h, pitch);
      steady = std::abs(now - last) <= 0.01 * now ? steady + 1 : 0;
      last = now;
      return steady >= 3;
    });
    EXPECT_TRUE(ok);
    return last;
  };
  ASSERT_EQ(cam_->put_AFMode(af::kIdentify, 0, 0, 0), S_OK);
  settled([&] { return state().ready && state().mode == af::kManual; });
  ASSERT_EQ(info().highEnd, 3000);
  ASSERT_NE(info().lensName, nullptr);

  ASSERT_EQ(cam_->put_AFFMPos(sim::kLensBestFocus), S_OK);
  const double best = settled([&] { return info().position == sim::kLensBestFocus; });
  ASSERT_EQ(cam_->put_AFFMPos(300), S_OK);
  const double blurred = settled([&] { return info().position == 300; });
  EXPECT_LT(blurred, best * 0.5) << "far from the best focus the picture blurs";

  ASSERT_EQ(cam_->put_AFMode(af::kOneShot, 0, 0, 0), S_OK);
  const double focused = settled([&] {
    const VondraAfState s = state();
    return s.mode == af::kManual && s.result != 0 && s.result != af::kRunning;
  });
  EXPECT_EQ(state().result, af::kFocused);
  EXPECT_LE(std::abs(info().position - sim::kLensBestFocus), 40);
  EXPECT_GE(focused, best * 0.95);
  cam_->stop();
}

}  // namespace
}  // namespace vondra
