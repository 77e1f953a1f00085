// A GenTL camera end to end against the simulated producer: open, features, acquisition
// into the camera object's buffers and out through its pull delivery, events, errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "api/library.h"
#include "camera/base_impl.h"
#include "gentl/cti_impl.h"
#include "gentl/tests/sim_gentl.h"
#include "testsupport/wait.h"
#include "vondra/vondra.h"
#include "vondra/options.h"

namespace vondra {
namespace {

using gentl_test::SimGenTL;

struct Events {
  std::mutex m;
  std::vector<unsigned> codes;
  static void Event(unsigned code, void* ctx) {
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> g(e->m);
    e->codes.push_back(code);
  }
  int Count(unsigned code) {
    std::lock_guard<std::mutex> g(m);
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
};

class CtiCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Loaded());
    sim_.Set("devices.IF0", "DEV0,DEV1");
    manager_ = std::make_unique<CtiManager>(std::vector<std::filesystem::path>{VONDRA_SIM_GENTL}, HotPlugCallable{},
                                            false);
    manager_->init();
    ASSERT_TRUE(manager_->scan());
  }
  void TearDown() override {
    for (BaseImpl* c : cams_) c->close();
    manager_.reset();
  }
  BaseImpl* Open(const char16_t* id) {
    BaseImpl* c = OpenCtiCamera(*manager_, id, u"", ProcessLibrary());
    if (c) cams_.push_back(c);
    return c;
  }
  HRESULT StartPull(BaseImpl* c) {
    return c->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Events::Event, nullptr, &events_, nullptr,
                    0);
  }
  void Close(BaseImpl* c) {
    c->close();
    cams_.erase(std::find(cams_.begin(), cams_.end(), c));
  }

  SimGenTL sim_;
  std::unique_ptr<CtiManager> manager_;
  std::vector<BaseImpl*> cams_;
  Events events_;
};

TEST_F(CtiCameraTest, OpensSetsFeaturesStreamsTheRampAndCloses) {
  BaseImpl* cam = Open(u"^0^DEV0");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(sim_.Query("exclusive.DEV0"), 1);
  std::int16_t temperature = 0;
  EXPECT_EQ(cam->get_Temperature(&temperature), S_OK);
  EXPECT_EQ(temperature, 235);

  ASSERT_EQ(cam->putAccessoryOption(VONDRA_OPTION_RAW, 1), S_OK);
  ASSERT_EQ(StartPull(cam), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return events_.Count(VONDRA_EVENT_IMAGE) >= 3; }));
  std::vector<std::uint8_t> image(320 * 240);
  VondraFrameInfo info{};
  ASSERT_EQ(cam->pull_image_wait(1000, image.data(), 8, 0, &info), S_OK);
  EXPECT_EQ(info.v4.width, 320u);
  EXPECT_EQ(info.v4.height, 240u);
  // The producer's ramp: x + y + frame number, in 8 bits.
  const std::uint8_t frame = image[0];
  int wrong = 0;
  for (std::uint32_t y = 0; y < 240; ++y)
    for (std::uint32_t x = 0; x < 320; ++x)
      if (image[y * 320 + x] != static_cast<std::uint8_t>(x + y + frame)) ++wrong;
  EXPECT_EQ(wrong, 0);
  // Exposure and gain reach the camera's registers while it streams.
  EXPECT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_PRECISE_FRAMERATE, 100), S_OK);  // within 1..200
  EXPECT_TRUE(testsupport::WaitUntil([&] { return sim_.Query("reg32.DEV0.144") == 100; }));
  EXPECT_EQ(cam->put_ExpoTime(5000), S_OK);
  std::uint32_t expo = 0;
  cam->get_ExpoTime(&expo);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return sim_.Query("reg32.DEV0.118") == 5000; }))
      << expo << " " << sim_.Query("reg32.DEV0.118");
  EXPECT_EQ(cam->put_ExpoAGain(200), S_OK);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return (sim_.Query("reg32.DEV0.11C") & 0xFFFF) == 200; }));
  // Buffers keep cycling: more frames arrive than there are buffers.
  const bool cycling = testsupport::WaitUntil([&] {
    cam->pull_image_wait(0, image.data(), 8, 0, &info);
    return events_.Count(VONDRA_EVENT_IMAGE) >= 40;
  });
  EXPECT_TRUE(cycling) << events_.Count(VONDRA_EVENT_IMAGE) << " images, queued " << sim_.Query("queued.DEV0");
  EXPECT_EQ(sim_.Query("streams"), 1);
  cam->stop();
  EXPECT_EQ(sim_.Query("streams"), 0);
  Close(cam);
  EXPECT_EQ(sim_.Query("exclusive.DEV0"), 0);
}

TEST_F(CtiCameraTest, ASecondCameraOfTheInterfaceIsBusyUntilTheFirstCloses) {
  BaseImpl* first = Open(u"^0^DEV0");
  ASSERT_NE(first, nullptr);
  const auto before = std::chrono::steady_clock::now();
  BaseImpl* second = Open(u"^0^DEV1");
  ASSERT_NE(second, nullptr);  // the object exists; its open failed and stays recorded
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2900));
  EXPECT_EQ(StartPull(second), E_DEVICEBUSY);
  Close(second);
  EXPECT_EQ(manager_->find("^0^DEV0")->iface->open.Count(), 0);  // still held by the first
  Close(first);
  EXPECT_EQ(manager_->find("^0^DEV0")->iface->open.Count(), 1);
  EXPECT_EQ(Open(u"^0"), nullptr);
  EXPECT_EQ(Open(u"^0^NOPE"), nullptr);
}

// A throw on the acquisition thread (here from the producer) ends the stream with the error
// event once; the process goes on and the camera stops and closes as usual.
TEST_F(CtiCameraTest, AThrowOnTheAcquisitionThreadEndsTheStreamWithTheErrorEvent) {
  BaseImpl* cam = Open(u"^0^DEV0");
  ASSERT_NE(cam, nullptr);
  sim_.Set("event_throw", "1");
  ASSERT_EQ(StartPull(cam), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return events_.Count(VONDRA_EVENT_ERROR) >= 1; }));
  EXPECT_EQ(events_.Count(VONDRA_EVENT_ERROR), 1);
  sim_.Set("event_throw", "0");
  cam->stop();
  Close(cam);
}

TEST_F(CtiCameraTest, AnEventErrorRaisesDisconnectOnceAndAFailedAnnounceFailsTheStart) {
  BaseImpl* cam = Open(u"^0^DEV0");
  ASSERT_NE(cam, nullptr);
  auto* device = dynamic_cast<CtiImpl*>(cam);
  ASSERT_NE(device, nullptr);
  sim_.Set("event_error", "-1010");
  ASSERT_EQ(StartPull(cam), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return events_.Count(0x81) >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(events_.Count(0x81), 1);
  cam->stop();
  // With the extended event callback the event comes with its (empty) payload.
  struct Ext {
    std::mutex m;
    std::vector<std::pair<unsigned, unsigned>> events;  // code, length
    bool payload = false;
    static void Event(unsigned code, const void* data, unsigned length, void* ctx) {
      auto* e = static_cast<Ext*>(ctx);
      std::lock_guard<std::mutex> g(e->m);
      e->events.emplace_back(code, length);
      e->payload = e->payload || data != nullptr;
    }
    int Count(unsigned code) {
      std::lock_guard<std::mutex> g(m);
      return static_cast<int>(std::count_if(events.begin(), events.end(), [&](auto& p) { return p.first == code; }));
    }
  } ext;
  ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Ext::Event, &ext, nullptr, 0),
            S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return ext.Count(0x81) >= 1; }));
  cam->stop();
  {
    std::lock_guard<std::mutex> g(ext.m);
    for (const auto& [code, length] : ext.events) {
      if (code == 0x81) {
        EXPECT_EQ(length, 0u);
      }
    }
    EXPECT_FALSE(ext.payload);
  }
  sim_.Set("event_error", "0");

  // The third of eight buffers is refused: the start fails, no thread runs, and the stop
  // closes the stream with the two buffers it had queued.
  std::vector<FrontBuffer> buffers(8);
  std::vector<std::vector<std::uint8_t>> blocks(8, std::vector<std::uint8_t>(320 * 240));
  for (std::size_t i = 0; i < 8; ++i) {
    buffers[i].base = buffers[i].data = blocks[i].data();
    buffers[i].blockSize = static_cast<std::uint32_t>(blocks[i].size());
  }
  sim_.Set("fail_announce", "3");
  EXPECT_EQ(StartPull(cam), E_OUTOFMEMORY);  // the camera object's start reports it
  EXPECT_EQ(sim_.Query("streams"), 0);
  sim_.Set("fail_announce", "3");
  EXPECT_EQ(device->Stream(buffers.data(), 8), E_OUTOFMEMORY);
  EXPECT_EQ(sim_.Query("queued.DEV0"), 2);
  EXPECT_EQ(device->Stream(buffers.data(), 8), E_OUTOFMEMORY);  // the failure is kept until a stop
  EXPECT_EQ(device->Stream(nullptr, 0), 0);
  EXPECT_EQ(sim_.Query("streams"), 0);
}

TEST_F(CtiCameraTest, FeatureWritersRefuseWhatTheDescriptionDoesNotAllow) {
  BaseImpl* cam = Open(u"^0^DEV0");
  ASSERT_NE(cam, nullptr);
  auto* device = dynamic_cast<CtiImpl*>(cam);
  EXPECT_EQ(device->TLWriteBool("Gain", true), E_INVALIDARG);  // an Integer
  EXPECT_EQ(device->TLWriteBool("TriggerMode", true), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.138"), 1);
  EXPECT_EQ(device->TLWriteEnum("PixelFormat", "Mono16"), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.120"), 0x01100007);
  EXPECT_EQ(device->TLWriteEnum("PixelFormat", "Mono12"), E_INVALIDARG);
  EXPECT_EQ(device->TLWriteCommand("Gain"), E_INVALIDARG);
  EXPECT_EQ(device->TLWriteCommand("DeviceReset"), E_NOTIMPL);
  EXPECT_EQ(device->TLWriteIntegral("Fan", 1, 16), E_NOTIMPL);
  sim_.Set("write_error", "-1010");
  EXPECT_EQ(device->SetExpoTime(3000), E_DEVICENOTANSWERING);
  sim_.Set("write_error", "0");
  sim_.Set("write_short", "1");
  EXPECT_EQ(device->TLWriteIntegral("ExposureTime", 3000, 32), E_LENGTHMISMATCH);
  sim_.Set("write_short", "0");
  // Byte blocks, the user name and the named queries.
  EXPECT_EQ(device->IspSetWB(1, 2, -3), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.160"), 1);
  EXPECT_EQ(sim_.Query("reg32.DEV0.168"), 0xFFFFFFFD);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(device->IspSetMatrix(identity), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.170") & 0xFFFF, 1023);
  EXPECT_EQ(device->IspSetBB(1, 2, 3), E_NOTIMPL);  // not in the description
  EXPECT_EQ(device->QueryByName("cti", nullptr), 1);
  EXPECT_EQ(device->QueryByName("revision", nullptr), S_OK);
  EXPECT_EQ(device->QueryByName("serial", nullptr), E_NOTIMPL);
  EXPECT_EQ(device->QueryByName("ctipath", nullptr), E_NOTIMPL);
  EXPECT_EQ(device->QueryByName("hwversion", nullptr), E_POINTER);
  // The identity texts of the description, through the camera object's version interface.
  char text[64];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(cam->get_HwVersion(text), S_OK);
  EXPECT_STREQ(text, "HW1");
  EXPECT_EQ(cam->get_ProductionDate(text), S_OK);
  EXPECT_STREQ(text, "20260101");
  EXPECT_EQ(cam->get_FpgaVersion(text), S_OK);
  EXPECT_STREQ(text, "1.2.03040506");  // the description's text as shown
  EXPECT_EQ(device->PutByName("names", "x", 1), E_NOTIMPL);
  EXPECT_EQ(device->PutByName("name", "lab-3", 5), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.70"), 0x2D62616C);  // "lab-"
  EXPECT_EQ(device->SetConversionGain(1), E_NOTIMPL);  // the model has no conversion gain
  EXPECT_EQ(device->SetSharpen(250, 0, 0), S_OK);       // level 500 is the maximum, 100
  EXPECT_EQ(sim_.Query("reg32.DEV0.190"), 50);
  EXPECT_EQ(device->GetCaps() & 0x8, 0x8u);             // the description has Sharpen
  EXPECT_EQ(device->SetExposurePostDelay(5), E_NOTIMPL);  // no delay capability
  EXPECT_EQ(device->SetReadoutMode(1), E_NOTIMPL);
  // Window alignment to the offset increments (4 across, 2 down) and the minimum size.
  const RoiRect r = device->AlignRoi(RoiRect{3, 5, 101, 99});
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 104);
  EXPECT_EQ(r.bottom, 100);
  const RoiRect full = device->AlignRoi(RoiRect{});
  EXPECT_EQ(full.right, 320);
  EXPECT_EQ(full.bottom, 240);
}

// I/O codes pick their feature and its offset (line x IOInc, 0 for global features, the
// software trigger's own delay for line 4); unknown codes, absent features and a missing
// result pointer are refused.
TEST_F(CtiCameraTest, IoCodesReachTheirFeatureAtTheLinesOffset) {
  BaseImpl* cam = Open(u"^0^DEV0");
  ASSERT_NE(cam, nullptr);
  auto* device = dynamic_cast<CtiImpl*>(cam);
  struct Case {
    unsigned line, code;
    int value;
    HRESULT result;
    const char* reg;  // the register that holds the value afterwards, or null
  } cases[] = {
      {2, 14, 3, S_OK, "reg32.DEV0.208"},     // TriggerSource of line 2
      {0, 14, 5, S_OK, "reg32.DEV0.200"},     // of line 0
      {1, 16, 70, S_OK, "reg32.DEV0.214"},    // TriggerDelay of line 1
      {4, 16, 9, S_OK, "reg32.DEV0.220"},     // line 4: SoftwareTriggerDelay at its own address
      {3, 18, 5, S_OK, "reg32.DEV0.150"},     // BurstCounter is global
      {0, 23, 1, E_INVALIDARG, nullptr},      // no such code
      {0, 2, 1, E_INVALIDARG, nullptr},       // SupportedMode cannot be written
      {0, 60, 1, E_INVALIDARG, nullptr},      // nor InputState
      {0, 32, 1, E_NOTIMPL, nullptr},         // OutputMode: not in the description
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << c.line << " code " << c.code);
    EXPECT_EQ(device->IoControl(c.line, c.code, c.value, nullptr), c.result);
    if (c.reg) {
      EXPECT_EQ(sim_.Query(c.reg) & 0xFFFF, c.value);
    }
  }
  int v = -1;
  EXPECT_EQ(device->IoControl(2, 13, 0, &v), S_OK);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(device->IoControl(2, 13, 0, nullptr), E_POINTER);
  EXPECT_EQ(device->SetLineType(0x104), S_OK);  // the low byte, on line 0
  EXPECT_EQ(sim_.Query("reg32.DEV0.200"), 4);
  // Through the camera object: the input state of line 1, and the lines it has.
  v = -1;
  EXPECT_EQ(cam->IoControl(1, 59, 0, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cam->IoControl(3, 14, 2, nullptr), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.20C"), 2);
  EXPECT_EQ(cam->IoControl(5, 14, 2, nullptr), E_INVALIDARG);  // four lines
}

// The external trigger with the software trigger always enabled, low noise, and several
// regions reach their features when the camera starts and while it streams.
TEST_F(CtiCameraTest, TriggerMixLowNoiseAndRegionStripsReachTheCamera) {
  BaseImpl* cam = Open(u"^0^DEV0");
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(cam->putAccessoryOption(VONDRA_OPTION_TRIGGER, 3), S_OK);  // external + software
  // Two strips side by side: two columns over one row.
  const std::uint32_t x[] = {16, 160}, y[] = {10, 10}, w[] = {64, 96}, h[] = {40, 40};
  ASSERT_EQ(cam->put_RoiN(x, y, w, h, 2), S_OK);
  ASSERT_EQ(StartPull(cam), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.138"), 1);  // TriggerMode
  EXPECT_EQ(sim_.Query("reg32.DEV0.244"), 1);  // SoftwareTriggerAlwaysEnable
  struct Reg {
    const char* reg;
    long long value;
  } grid[] = {{"reg32.DEV0.300", 2},   {"reg32.DEV0.304", 1},  {"reg32.DEV0.310", 16},
              {"reg32.DEV0.314", 64},  {"reg32.DEV0.318", 160}, {"reg32.DEV0.31C", 96},
              {"reg32.DEV0.340", 190}, {"reg32.DEV0.344", 40},  {"reg32.DEV0.348", 0}};
  // (The row offset is the camera object's: 240 - 10 - 40 on this bottom-up sensor, as for one region.)
  for (const Reg& r : grid) EXPECT_EQ(sim_.Query(r.reg), r.value) << r.reg;

  EXPECT_EQ(sim_.Query("reg32.DEV0.240"), 0);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_LOW_NOISE, 1), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.240"), 1);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_LOW_NOISE, 0), S_OK);
  EXPECT_EQ(sim_.Query("reg32.DEV0.240"), 0);
  ASSERT_EQ(cam->putAccessoryOption(VONDRA_OPTION_TRIGGER, 1), S_OK);  // software only
  EXPECT_EQ(sim_.Query("reg32.DEV0.244"), 0);
  EXPECT_EQ(sim_.Query("reg32.DEV0.138"), 1);
  cam->stop();
}

TEST_F(CtiCameraTest, ACameraStillOpenWhenTheBackEndStopsKeepsItsProducer) {
  BaseImpl* cam = Open(u"^0^DEV0");
  ASSERT_NE(cam, nullptr);
  manager_.reset();  // the library's end while the host still holds the camera
  std::int16_t temperature = 0;
  EXPECT_EQ(cam->get_Temperature(&temperature), S_OK);
  EXPECT_EQ(temperature, 235);
  Close(cam);
  EXPECT_EQ(sim_.Query("exclusive.DEV0"), 0);
}

TEST(ClTapConfigurationName, TapsAndBitsPickTheConfiguration) {
  EXPECT_EQ(ClTapConfigurationName(0x12000000, 8), "BASE_2T8");
  EXPECT_EQ(ClTapConfigurationName(0x52000000, 12), "DECA_10T12");
  EXPECT_EQ(ClTapConfigurationName(0x14000000, 8), "MEDIUM_4T8");
  EXPECT_EQ(ClTapConfigurationName(0x24000000, 8), "FULL_8T8");   // 64 bits a clock: not above 64
  EXPECT_EQ(ClTapConfigurationName(0x23000000, 8), "MEDIUM_6T8");  // 48: not above 48
  EXPECT_EQ(ClTapConfigurationName(0x11000000, 16), "BASE_1T16");
}

TEST(PfncPixelFormatName, Table) {
  EXPECT_STREQ(PfncPixelFormatName(0, 4), "Mono8");
  EXPECT_STREQ(PfncPixelFormatName(19, 2), "BayerBG10Packed");
  EXPECT_EQ(PfncPixelFormatName(13, 0), nullptr);
  EXPECT_STREQ(PfncPixelFormatName(16, 3), "HDR11HL");
  EXPECT_EQ(PfncPixelFormatName(5, 1), nullptr);
  EXPECT_EQ(PfncPixelFormatName(0, 7), nullptr);
  EXPECT_EQ(PfncPixelFormatName(25, 0), nullptr);
  EXPECT_STREQ(PfncPixelFormatName(12, 1), "BayerRG12Packed");
}

}  // namespace
}  // namespace vondra
