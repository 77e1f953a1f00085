// The CMOS families 12, 15 and 16 against their register-level simulated cameras: the
// register sequences of the start, exposure, gain, speed, window and bin/skip changes, the
// deferred speed change of family 15, the default tone tables, and streams whose brightness
// follows the exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/tests/usb_test_support.h"
#include "sensors/tests/frame_means.h"
#include "sensors/tests/sensor_requests.h"
#include "sensors/tests/window_family_fixture.h"
#include "sim/sim_cmos_window_sensor.h"
#include "sim/sim_usb_device.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using test::Join;
using test::Ops;
using test::OpsOf;
using test::Table;

// Family 12 writes with request 0x13 and sends its speed as request 0x0A (C: index, value).
Ops Ops12(const std::vector<sim::RequestRecord>& log) {
  Ops out;
  for (const auto& r : log) {
    if (r.request == 0x13) out.push_back({'S', r.plainIndex, r.plainValue});
    if (r.request == 0x0A) out.push_back({'C', r.plainIndex, r.plainValue});
    if (r.request == 0x01) out.push_back({'L', r.plainValue, 0});
  }
  return out;
}

using WindowFamilyTest = test::WindowFamilyTest;

// ---- family 12 --------------------------------------------------------------------------------

TEST_F(WindowFamilyTest, Family12GainCodesPerChannel) {
  auto* impl = Open<ImplCmosCam12>("usb-cmos12", 0x6130);
  CCmosCam12& cam = *impl;
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {100, "F0:0 2B:2C 2C:3E 2D:3C 2E:2C"},   // 44, q(141) = 62, q(138) = 60
      {300, "F0:0 2B:C2 2C:DD 2D:DB 2E:C2"},   // 128 + y / 2 above 127
      {1000, "F0:0 2B:1EE 2C:2C 2D:2C 2E:1EE"},  // 384 + y / 4; past 511 the code is 44
      {0, "F0:0 2B:2C 2C:2C 2D:2C 2E:2C"},
  };
  for (const auto& [gain, writes] : cases) {
    dev_->ClearLog();
    ASSERT_EQ(cam.SetExpoGain(gain), S_OK);
    EXPECT_THAT(Ops12(dev_->Log()), ElementsAreArray(Table('S', writes))) << gain;
  }
}

TEST_F(WindowFamilyTest, Family12ExposureCountsLinesOfTheFirmwaresLineTimeAndSaturates) {
  auto* impl = Open<ImplCmosCam12>("usb-cmos12", 0x6130);
  CCmosCam12& cam = *impl;
  PlBase& control = *impl;
  struct Case {
    std::uint16_t speed;
    std::uint32_t us;
    std::string_view writes;
  };
  const Case cases[] = {
      {0, 0, "F0:0 09:0"},
      {0, 44000, "F0:0 09:13B"},          // 315 lines of 3,352 clocks at 24 a microsecond
      {0, 2000000, "F0:0 09:37F0"},       // 14,320
      {1, 44000, "F0:0 09:276"},          // 630 lines of 1,676 clocks
      {0, 0xFFFFFFFF, "F0:0 09:FFFF"},    // saturates instead of wrapping to its low 16 bits
  };
  for (const Case& c : cases) {
    control.speed = c.speed;
    dev_->ClearLog();
    ASSERT_EQ(cam.SetExpoTime(c.us), S_OK);
    EXPECT_THAT(Ops12(dev_->Log()), ElementsAreArray(Table('S', c.writes))) << c.us;
  }
  for (const std::uint32_t level : {0u, 1u, 2u}) {
    dev_->ClearLog();
    ASSERT_EQ(cam.SetStreamSpeed(level), S_OK);
    EXPECT_THAT(Ops12(dev_->Log()), ElementsAreArray(Table('C', level ? "3:0" : "2:0"))) << level;
  }
}

TEST_F(WindowFamilyTest, Family12StartWritesItsTableTheWindowTheSpeedAndStreams) {
  const Ops start = Table('S',
                          "F0:0 0D:9 0D:29 0D:8 30:400 5F:0 F0:1 06:10 3A:600 9B:1602 4C:1 4D:1 F0:0 C8:9F0B");
  struct Case {
    std::uint8_t resolution;
    std::string_view window;
    std::uint32_t width, height;
  };
  const Case cases[] = {{0, "F0:0 01:8 03:400 04:500 20:0 05:184", 1280, 1024},
                        {1, "F0:0 01:8 03:400 04:500 20:C 05:404", 640, 512},
                        {2, "F0:0 01:8 03:400 04:500 20:30 05:544", 320, 256}};
  for (const Case& c : cases) {
    auto* impl = Open<ImplCmosCam12>("usb-cmos12", 0x6130);
    PlBase& control = *impl;
    ASSERT_EQ(impl->put_ExpoTime(44000), S_OK);
    control.speed = 0;
    control.started = true;
    dev_->ClearLog();
    const std::uint64_t slept = clock_.SleptMs();
    ASSERT_EQ(static_cast<CCmosCam12&>(*impl).ModelStart({c.resolution, 0, 0, 0, 100}), S_OK);
    EXPECT_THAT(Ops12(dev_->Log()), ElementsAreArray(Join({start, Table('S', c.window), Table('C', "2:0"),
                                                            Table('S', "F0:0 09:13B"), Table('L', "3:0")})));
    EXPECT_EQ(clock_.SleptMs() - slept, 600u) << "50, 50 and 100 ms in the table, 400 ms before streaming";
    const auto shape = dev_->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, c.width);
    EXPECT_EQ(shape->height, c.height);
    dev_->ClearLog();
    static_cast<CCmosCam12&>(*impl).ModelStop();
    EXPECT_THAT(Ops12(dev_->Log()), ElementsAreArray(Table('S', "F0:0 0D:1")));
    Close();
  }
}

// The tone tables go to the control layer and into the 8-bit pipeline.
TEST_F(WindowFamilyTest, DefaultToneTablesReachThePipeline) {
  struct Case {
    const char* persona;
    std::uint16_t pid;
    std::span<const std::uint8_t, 256> table;
    std::uint8_t at9, at64, at200;
  };
  const Case cases[] = {{"usb-cmos12", 0x6130, cmos12::ToneTable(), 5, 64, 197},
                        {"usb-cmos15", 0x6310, cmos15::ToneTable(), 8, 67, 200},
                        {"usb-cmos16", 0x6510, cmos16::ToneTable(), 7, 66, 199}};
  for (const Case& c : cases) {
    BaseImpl* cam = nullptr;
    if (c.pid == 0x6130) cam = Open<ImplCmosCam12>(c.persona, c.pid);
    if (c.pid == 0x6310) cam = Open<ImplCmosCam15>(c.persona, c.pid);
    if (c.pid == 0x6510) cam = Open<ImplCmosCam16>(c.persona, c.pid);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(c.table[0], 0) << c.persona;
    EXPECT_EQ(c.table[9], c.at9) << c.persona;
    EXPECT_EQ(c.table[64], c.at64) << c.persona;
    EXPECT_EQ(c.table[200], c.at200) << c.persona;
    EXPECT_EQ(c.table[255], 255) << c.persona;
    const PlBase* control = ControlOf(cam);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->defaultTone8, c.table.data()) << c.persona;
    if (control->pipe8) {
      EXPECT_EQ(control->pipe8->hostLut, c.table.data()) << c.persona;
    }
    Close();
  }
}

// ---- family 15 --------------------------------------------------------------------------------

TEST_F(WindowFamilyTest, Family15StartWritesTheWindowWithTheLevelsTimingAndTheExposure) {
  auto* impl = Open<ImplCmosCam15>("usb-cmos15", 0x6310);
  PlBase& control = *impl;
  ASSERT_EQ(impl->put_ExpoTime(1000), S_OK);
  control.speed = 0;
  control.started = true;
  dev_->ClearLog();
  ASSERT_EQ(static_cast<CCmosCam15&>(*impl).ModelStart({0, 0, 0, 0, 100}), S_OK);
  // Level 0 at the full 2,048 columns: 4 x max(647, 899 + 369 + 2,048) = 13,264 clocks a
  // line, so 1,000 us is (48,000 + 6,632) / 13,264 = 4 lines.
  EXPECT_THAT(OpsOf(dev_->Log()),
              ElementsAreArray(Join({Table('S', "0A:8000 0D:1 0D:0 01:15 02:21 20:0 1E:8040 4E:30 49:0"),
                                     Table('S', "01:14 02:20 03:5FF 04:7FF 22:0 23:0 0A:8002 05:383 06:64"),
                                     Table('S', "09:4")})));
  const auto shape = dev_->CurrentSensorShape();
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(shape->width, 2048u);
  EXPECT_EQ(shape->height, 1536u);
  dev_->ClearLog();
  static_cast<CCmosCam15&>(*impl).ModelStop();
  EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', "0D:1")));
}

TEST_F(WindowFamilyTest, Family15ExposureAndGainConversions) {
  auto* impl = Open<ImplCmosCam15>("usb-cmos15", 0x6310);
  CCmosCam15& cam = *impl;
  cam.CurrentResolution = 0;
  cam.HorizontalBlanking = 899;
  cam.WindowWidth = 2048;
  struct Expo {
    std::uint16_t level;
    std::uint32_t us;
    std::string_view writes;
  };
  const Expo expos[] = {{0, 1000, "09:4"},   {1, 1000, "09:7"},       {3, 1000, "09:E"},
                        {0, 0, "09:0"},      {0, 0xFFFFFFFF, "09:FFFF"}};  // saturates, never wraps
  for (const Expo& e : expos) {
    dev_->ClearLog();
    ASSERT_EQ(cam.ExposureAt(e.us, e.level), S_OK);
    EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', e.writes))) << e.level << " " << e.us;
  }
  const std::pair<std::uint16_t, std::uint16_t> gains[] = {
      {100, 271}, {500, 357}, {420, 319}, {430, 352}, {0, 271}, {900, 271}};
  for (const auto& [gain, code] : gains) {
    dev_->ClearLog();
    ASSERT_EQ(cam.SetExpoGain(gain), S_OK);
    EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Ops{{'S', 0x2B, code}, {'S', 0x2C, code}, {'S', 0x2D, code},
                                                          {'S', 0x2E, code}}))
        << gain;
  }
}

TEST_F(WindowFamilyTest, Family15SpeedWaitsForTheWindowRewrite) {
  auto* impl = Open<ImplCmosCam15>("usb-cmos15", 0x6310);
  PlBase& control = *impl;
  Cam& device = *impl;
  ASSERT_EQ(impl->put_ExpoTime(1000), S_OK);
  control.speed = 0;
  control.started = true;
  ASSERT_EQ(static_cast<CCmosCam15&>(*impl).ModelStart({0, 0, 0, 0, 100}), S_OK);
  ASSERT_FALSE(device.Region().pending);

  dev_->ClearLog();
  EXPECT_EQ(control.SetSpeed(control.speed, false), S_FALSE) << "the same level without force";
  EXPECT_THAT(dev_->Log(), IsEmpty());
  EXPECT_FALSE(device.Region().pending);

  EXPECT_EQ(control.SetSpeed(3, false), S_OK);
  EXPECT_THAT(dev_->Log(), IsEmpty()) << "a new level only asks for the window rewrite";
  EXPECT_TRUE(device.Region().pending);
  EXPECT_EQ(control.speed, 3);

  device.WriteRegion();
  // Level 3: divider 0x8000, blanking 1,299 / 200; max(647, 1,299 + 369 + 2,048) = 3,716 a line.
  EXPECT_THAT(OpsOf(dev_->Log()),
              ElementsAreArray(Table('S', "01:14 02:20 03:5FF 04:7FF 22:0 23:0 0A:8000 05:513 06:C8 09:D")));
  EXPECT_FALSE(device.Region().pending);
  dev_->ClearLog();
  EXPECT_EQ(control.SetSpeed(3, true), S_OK) << "forced";
  EXPECT_TRUE(device.Region().pending);
  EXPECT_THAT(dev_->Log(), IsEmpty());
}

TEST_F(WindowFamilyTest, Family15RegionStepsAndWindowWrites) {
  auto* impl = Open<ImplCmosCam15>("usb-cmos15", 0x6310);
  CCmosCam15& cam = *impl;
  PlBase& control = *impl;
  struct Align {
    std::uint8_t resolution;
    RoiRect in, out;
  };
  const Align aligns[] = {{0, {5, 3, 101, 11}, {5, 2, 101, 12}},
                          {1, {5, 3, 101, 11}, {4, 2, 102, 12}},
                          {2, {5, 3, 100, 11}, {0, 2, 102, 12}},
                          {2, {600, 0, 680, 510}, {600, 0, 678, 510}}};  // not past the sensor's 680 columns
  for (const Align& a : aligns) {
    control.resolution = a.resolution;
    EXPECT_EQ(cam.AlignRoi(a.in), a.out) << int(a.resolution);
  }
  ASSERT_EQ(impl->put_ExpoTime(1000), S_OK);
  control.speed = 0;
  control.started = true;
  cam.CurrentResolution = 1;
  dev_->ClearLog();
  cam.WriteRoi({4, 2, 102, 12});
  // 98 columns at factor 2: 4 x max(1,305, 349 + 695 + 98) = 5,220 a line: 9 lines.
  EXPECT_THAT(OpsOf(dev_->Log()),
              ElementsAreArray(Table('S', "01:18 02:28 03:13 04:C3 22:11 23:11 0A:8002 05:15D 06:96 09:9")));
  EXPECT_EQ(cam.WindowWidth, 98u);

  // A still at resolution 2: the full area at the slowest timing, the exposure at level 0.
  control.speed = 4;
  dev_->ClearLog();
  cam.ModelStill(2, true, false);
  EXPECT_THAT(OpsOf(dev_->Log()),
              ElementsAreArray(Table('S', "01:16 02:24 03:5F9 04:7F7 22:22 23:22 0A:8002 05:15D 06:96 09:6 0B:1")));
  dev_->ClearLog();
  cam.ModelStill(1, false, false);
  EXPECT_THAT(dev_->Log(), IsEmpty());
  EXPECT_TRUE(static_cast<Cam&>(*impl).Region().pending) << "the streaming window comes back with a rewrite";
}

// ---- family 16 --------------------------------------------------------------------------------

TEST_F(WindowFamilyTest, Family16GainSpeedAndExposure) {
  auto* impl = Open<ImplCmosCam16>("usb-cmos16", 0x6510);
  CCmosCam16& cam = *impl;
  const std::pair<std::uint16_t, std::string_view> gains[] = {
      {100, "2B:10C 2C:110 2D:111 2E:10C"},  // 268, code(141) = 272, code(142) = 273
      {300, "2B:124 2C:132 2D:133 2E:124"},
      {50, "2B:10C 2C:108 2D:108 2E:10C"},   // below 8 the code is 12
  };
  for (const auto& [gain, writes] : gains) {
    dev_->ClearLog();
    ASSERT_EQ(cam.SetExpoGain(gain), S_OK);
    EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', writes))) << gain;
  }
  struct Speed {
    std::uint8_t resolution;
    std::uint32_t level;
    std::string_view writes;
  };
  const Speed speeds[] = {{0, 0, "10:51 11:1801 12:17 10:53"}, {0, 2, "10:51 11:1001 12:B 10:53"},
                          {0, 6, "10:51 11:1401 12:7 10:53"},  {1, 0, "10:51 11:1C01 12:17 10:53"},
                          {2, 5, "10:51 11:1E01 12:B 10:53"}};
  for (const Speed& s : speeds) {
    cam.CurrentResolution = s.resolution;
    dev_->ClearLog();
    const std::uint64_t slept = clock_.SleptMs();
    ASSERT_EQ(cam.SetStreamSpeed(s.level), S_OK);
    EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', s.writes))) << s.level;
    EXPECT_EQ(clock_.SleptMs() - slept, 30u);
  }
  // Resolution 0: blanking 468 and 2,592 columns make 3,528 clocks a line.
  cam.CurrentResolution = 0;
  cam.HorizontalBlanking = 468;
  cam.WindowWidth = 2592;
  const std::pair<std::uint16_t, std::string_view> expos[] = {{0, "08:0 09:22"}, {6, "08:0 09:55"}};  // 12, 30 MHz
  for (const auto& [level, writes] : expos) {
    dev_->ClearLog();
    ASSERT_EQ(cam.ExposureAt(10000, level), S_OK);
    EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', writes))) << level;
  }
}

TEST_F(WindowFamilyTest, Family16StartModeAndBinSkipSwitch) {
  auto* impl = Open<ImplCmosCam16>("usb-cmos16", 0x6510);
  CCmosCam16& cam = *impl;
  PlBase& control = *impl;
  ASSERT_EQ(impl->put_ExpoTime(10000), S_OK);
  control.binSkipMode = 0;  // binning
  control.speed = 0;
  control.useModelWbGains = true;
  control.started = true;
  dev_->ClearLog();
  ASSERT_EQ(cam.ModelStart({1, 0, 0, 0, 100}), S_OK);
  // Binning at resolution 1: read mode 0x11, blanking 1,860; 2 x 1,860 + 1,280 = 5,000
  // clocks a line at 14 MHz: 28 lines for 10 ms.
  EXPECT_THAT(OpsOf(dev_->Log()),
              ElementsAreArray(Join({Table('S', "0D:1 0D:0 10:51 11:1001 12:3 10:53 49:0"),
                                     Table('S', "01:42 02:20 03:77F 04:9FF 22:11 23:11 05:744"),
                                     Table('S', "10:51 11:1C01 12:17 10:53 08:0 09:1C")})));
  EXPECT_DOUBLE_EQ(control.colorMatrix[0], 2.05365) << "the 0x6510 product's own matrix";
  EXPECT_DOUBLE_EQ(control.colorMatrix[8], 2.4448);
  EXPECT_FALSE(control.useModelWbGains) << "its white balance starts from unity gains";
  const auto shape = dev_->CurrentSensorShape();
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(shape->width, 1280u);
  EXPECT_EQ(shape->height, 960u);

  // Binning to skipping: read mode 1, blanking 640, the exposure again (2,560 a line: 55 lines).
  dev_->ClearLog();
  ASSERT_EQ(cam.SetBinSkipMode(1), S_OK);
  EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', "22:1 23:1 05:280 08:0 09:37")));

  // A region at resolution 2, skipping: factor 4, column step 8.
  control.binSkipMode = 1;
  control.resolution = 2;
  EXPECT_EQ(cam.AlignRoi({9, 3, 87, 11}), (RoiRect{8, 2, 88, 12}));
  cam.CurrentResolution = 2;
  dev_->ClearLog();
  cam.WriteRoi({8, 2, 88, 12});
  // 80 columns, blanking 500: 1,080 clocks a line at 14 MHz (level 0): 130 lines.
  EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', "01:4A 02:40 03:27 04:13F 22:3 23:3 05:1F4 08:0 09:82")));
  dev_->ClearLog();
  cam.ModelStop();
  EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', "0D:1 0D:0")));
}

// ---- streams ----------------------------------------------------------------------------------

// Each family's record opens with the family's own class (through the model table, as the
// library opens a camera), and its stream brightens with the exposure.
TEST_F(WindowFamilyTest, StreamsFollowTheExposure) {
  struct Case {
    const char* persona;
    bool (*ownClass)(BaseImpl*);
  };
  const Case cases[] = {
      {"usb-cmos12", [](BaseImpl* c) { return dynamic_cast<ImplCmosCam12*>(c) != nullptr; }},
      {"usb-cmos15", [](BaseImpl* c) { return dynamic_cast<ImplCmosCam15*>(c) != nullptr; }},
      {"usb-cmos16", [](BaseImpl* c) { return dynamic_cast<ImplCmosCam16*>(c) != nullptr; }},
  };
  for (const Case& c : cases) {
    Close();
    dev_ = Attach(c.persona);
    BaseImpl* cam = OpenInternal(dev_->Path().c_str());
    cam_ = cam;
    ASSERT_NE(cam, nullptr) << c.persona;
    EXPECT_TRUE(c.ownClass(cam)) << c.persona;
    EXPECT_EQ(cam->OpenResult(), S_OK) << c.persona;
    ExpectBrightnessFollowsExposure(cam, 4000);
    Close();
  }
}

// The frames a camera object hands over, in order: whether each is a still, its width and
// its mean sample.
class HandedFrames {
 public:
  struct Frame {
    bool still = false;
    std::int32_t width = 0;
    double mean = 0;
  };
  static void V1(const void* image, const VondraImageHeader* header, int still, void* ctx) {
    if (!image || !header) return;
    auto* self = static_cast<HandedFrames*>(ctx);
    const auto* s = static_cast<const std::uint8_t*>(image);
    const std::size_t n = static_cast<std::size_t>(header->width) * static_cast<std::size_t>(std::abs(header->height));
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += s[i];
    std::lock_guard lock(self->m_);
    self->frames_.push_back({still != 0, header->width, n ? sum / static_cast<double>(n) : 0.0});
  }
  std::vector<Frame> Copy() {
    std::lock_guard lock(m_);
    return frames_;
  }

 private:
  std::mutex m_;
  std::vector<Frame> frames_;
};

// A frame the sensor makes while a still's mode is being written has the still's size but the
// live exposure lines, and one made on the way back the live size with the still's lines: both
// are dropped, so the still and the live frames after it are exposed as the live frames before
// them (the scene is the same at each size). Each family's simulated sensor makes two such frames
// on the way in and two on the way out, right after a write between its window and its exposure:
// the frame it was reading out and the next one, already integrating.
TEST_F(WindowFamilyTest, FramesMadeWhileAStillsModeIsWrittenAreDropped) {
  struct Case {
    const char* persona;
    std::uint16_t productId;
    std::uint16_t reg;  // written once on the way in and once on the way out, before the exposure
  };
  const Case cases[] = {
      {"usb-cmos15", 0x6310, 0x06},    // vertical blanking, with the window and the clock divider
      {"usb-cmos16", 0x6510, 0x12},    // the PLL divider, after the mode step
      {"usb-cmos18", 0x6801, 0x300C},  // the line length, after the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.persona);
    Close();
    dev_ = Attach(c.persona);
    BaseImpl* cam = OpenInternal(dev_->Path().c_str());
    cam_ = cam;
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->OpenResult(), S_OK);
    cam->Store()->rawOn = true;
    ASSERT_EQ(cam->put_eSize(1), S_OK);
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
    ASSERT_EQ(cam->put_ExpoTime(20000), S_OK);
    HandedFrames handed;
    ASSERT_EQ(cam->start(&HandedFrames::V1, nullptr, nullptr, nullptr, nullptr, &handed, nullptr, nullptr, nullptr,
                         nullptr, 0),
              S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return handed.Copy().size() >= 3; })) << "no live frames";
    const HandedFrames::Frame live = handed.Copy().back();
    for (const std::uint32_t nth : {1u, 1u, 2u, 2u}) dev_->MakeFrameAfterWrite(c.reg, nth);
    const std::size_t from = handed.Copy().size();
    ASSERT_EQ(cam->snap(0, 1, 0, nullptr), S_OK);
    constexpr std::size_t kAfter = 3;
    std::vector<HandedFrames::Frame> frames;
    std::size_t stillAt = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      frames = handed.Copy();
      for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].still) return stillAt = i, frames.size() >= i + 1 + kAfter;
      return false;
    })) << "no still and " << kAfter << " live frames after it";
    cam->stop();
    EXPECT_EQ(frames[stillAt].width, static_cast<std::int32_t>(cam->Model()->resolutions[0].width));
    EXPECT_NEAR(frames[stillAt].mean, live.mean, live.mean * 0.1) << "the still";
    for (std::size_t i = stillAt + 1; i <= stillAt + kAfter; ++i) {
      EXPECT_FALSE(frames[i].still);
      EXPECT_EQ(frames[i].width, live.width);
      EXPECT_NEAR(frames[i].mean, live.mean, live.mean * 0.1) << "live frame " << i - stillAt << " after the still";
    }
    Close();
  }
}

}  // namespace
}  // namespace vondra
