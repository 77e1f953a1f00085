// The GigE back end as the library uses it, against simulated cameras on loopback
// (VONDRA_SIMULATE=gige...): start, enumeration with the GigE id forms, open, streaming
// through the stream engine into the camera object's pull delivery, resends under packet
// loss, events, storage, and the id checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "api/gige_backend.h"
#include "base/log.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "gige/gige_device.h"
#include "gige/gige_manager.h"
#include "gige/gige_stream.h"
#include <algorithm>
#include "sim/sim_gige_camera.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

using namespace std::chrono_literals;

template <class F>
bool WaitFor(F&& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// One back end per process: started once with two simulated cameras, one of them lossy.
class GigeBackend : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VONDRA_SIMULATE",
           "gige/size=320x240/fps=50,gige/size=320x240/fps=0/loss=10/reorder/duplicate,gige/size=320x240/fps=50/controls",
           1);
    firstInit = gige_init({});
    secondInit = gige_init([] { ++hotPlugs; });
    thirdInit = gige_init([] {});
  }
  static void TearDownTestSuite() { gige_fini(); }
  static std::vector<DeviceEntry> Listed() {
    std::vector<DeviceEntry> list;
    WaitFor([&] {
      list.clear();
      GigeEnumCameras(list);
      return list.size() >= 3;
    });
    return list;
  }
  static inline int firstInit = -1, secondInit = -1, thirdInit = -1;
  static inline std::atomic<int> hotPlugs{0};
};

TEST_F(GigeBackend, StartsListsAndAnswersAddresses) {
  EXPECT_EQ(firstInit, 0);
  EXPECT_EQ(secondInit, 0);  // a late callback is installed
  EXPECT_EQ(thirdInit, 1);   // a second one is not
  EXPECT_TRUE(GigeStarted());
  const auto list = Listed();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::u16string(list[0].id), u"~GS0001");
  EXPECT_EQ(std::u16string(list[1].id), u"~GS0002");
  EXPECT_EQ(std::u16string(list[2].id), u"~GS0003");
  EXPECT_NE(list[0].model, nullptr);
  char address[64] = {};
  EXPECT_EQ(GigeGetAddress(u"~GS0001", address), 0);
  EXPECT_EQ(std::string(address).rfind("127.0.", 0), 0u);
  EXPECT_EQ(GigeGetAddress(u"sn:none", address), E_INVALIDARG);
  EXPECT_EQ(new_gcam(u"sn:none", u""), nullptr);
}

struct Opened {
  explicit Opened(const char16_t* id) : cam(new_gcam(id, u"")) {}
  ~Opened() {
    if (cam) cam->close();
  }
  BaseImpl* cam;
};

void IgnoreEvent(unsigned, void*) {}

// Pull delivery: the image event wakes the puller.
void PullFrames(BaseImpl* cam, int count, std::uint32_t width, std::uint32_t height) {
  ASSERT_EQ(cam->putAccessoryOption(VONDRA_OPTION_RAW, 1), S_OK);
  ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &IgnoreEvent, nullptr, nullptr, nullptr, 0),
            S_OK);
  std::vector<std::uint8_t> image(std::size_t{width} * height);
  std::uint32_t lastSeq = 0;
  for (int i = 0; i < count; ++i) {
    VondraFrameInfo info{};
    ASSERT_EQ(cam->pull_image_wait(3000, image.data(), 8, 0, &info), S_OK) << i;
    ASSERT_EQ(info.v4.width, width);
    ASSERT_TRUE(info.v4.flag & 0x1);  // the trailer's frame counter
    const std::uint32_t fno = info.v4.seq;
    EXPECT_GT(fno, lastSeq);  // in order
    lastSeq = fno;
    for (std::uint32_t y : {0u, height / 2, height - 1})
      for (std::uint32_t x : {0u, width / 3, width - 1})
        ASSERT_EQ(image[std::size_t{y} * width + x], sim::SimGigeCamera::PixelOf(fno, x, y)) << x << "," << y;
  }
  cam->stop();
}

TEST_F(GigeBackend, OpensAndStreamsThroughTheCameraObject) {
  Listed();
  Opened g(u"~GS0001");
  ASSERT_NE(g.cam, nullptr);
  // A second opener gets an object whose open was refused as busy; closing it leaves the
  // first one's session alone.
  BaseImpl* second = new_gcam(u"~GS0001", u"");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->OpenResult(), E_DEVICEBUSY);
  second->close();
  PullFrames(g.cam, 10, 320, 240);
  auto* device = dynamic_cast<gige::GImpl*>(g.cam->Device());
  ASSERT_NE(device, nullptr);
  std::uint8_t stat[56] = {};
  EXPECT_EQ(device->QueryByNameSized("stat", stat, sizeof stat), 56);
  EXPECT_GE(gige::Get32(stat + 24), 10u);  // total frames
}

// The way a host opens and streams a camera: the exported open with a parameter list, and
// push delivery of finished RGB images.
TEST_F(GigeBackend, HostOpensWithParametersAndStreamsByPush) {
  Listed();
  HVondra h = Vondra_Open(u"~GS0001;wb=temptint;ae=true;registry");
  ASSERT_NE(h, nullptr);
  struct Pushed {
    std::atomic<int> frames{0};
    std::atomic<std::uint32_t> width{0};
    std::atomic<int> endingEvents{0};
  } pushed;
  ASSERT_TRUE(SUCCEEDED(Vondra_put_Option(h, VONDRA_OPTION_RGB, 0)));
  const HRESULT hr = Vondra_StartPushModeV4(
      h,
      [](const void*, const VondraFrameInfo* info, int, void* ctx) {
        auto* p = static_cast<Pushed*>(ctx);
        p->width = info->v4.width;
        ++p->frames;
      },
      &pushed,
      [](unsigned event, void* ctx) {
        if (event == VONDRA_EVENT_ERROR || event == VONDRA_EVENT_DISCONNECTED) ++static_cast<Pushed*>(ctx)->endingEvents;
      },
      &pushed);
  ASSERT_EQ(hr, S_OK);
  EXPECT_TRUE(WaitFor([&] { return pushed.frames.load() >= 5; }));
  std::this_thread::sleep_for(2000ms);  // past the stall check
  EXPECT_EQ(pushed.endingEvents.load(), 0);
  EXPECT_EQ(pushed.width.load(), 320u);
  Vondra_Stop(h);
  Vondra_Close(h);
}

// The serial number a host reads is the one the camera reported in its discovery reply.
TEST_F(GigeBackend, SerialNumberReadsBackThroughTheCInterface) {
  Listed();
  for (const char16_t* id : {u"~GS0001", u"sn:GS0003"}) {
    HVondra h = Vondra_Open(id);
    ASSERT_NE(h, nullptr);
    char serial[32];
    std::memset(serial, 'x', sizeof serial - 1);
    serial[sizeof serial - 1] = '\0';
    EXPECT_EQ(Vondra_get_SerialNumber(h, serial), S_OK);
    EXPECT_STREQ(serial, id[0] == u'~' ? "GS0001" : "GS0003");
    Vondra_Close(h);
  }
}

TEST_F(GigeBackend, LossyReorderingCameraDeliversEveryFrameAfterResends) {
  Listed();
  Opened g(u"sn:GS0002");
  ASSERT_NE(g.cam, nullptr);
  PullFrames(g.cam, 20, 320, 240);
  auto* device = dynamic_cast<gige::GImpl*>(g.cam->Device());
  ASSERT_NE(device, nullptr);
  std::uint8_t stat[56] = {};
  ASSERT_EQ(device->QueryByNameSized("stat", stat, sizeof stat), 56);
  EXPECT_GT(gige::Get32(stat + 40), 0u);  // duplicates counted and dropped
}

TEST_F(GigeBackend, StorageAndIoLinesRoundTrip) {
  Listed();
  Opened g(u"~GS0001");
  ASSERT_NE(g.cam, nullptr);
  auto* d = dynamic_cast<gige::GImpl*>(g.cam->Device());
  ASSERT_NE(d, nullptr);
  // The stream waits for an older frame within 1 % of complete, unless the host says otherwise.
  EXPECT_EQ(d->EffectiveWaitPercent(), 1u);
  // EEPROM: 2,500 bytes in three blocks, read back; the last address reads 1 byte; the size is refused.
  std::vector<std::uint8_t> data(2500);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(d->WriteEEPROM(100, data.data(), 2500), 2500);
  std::vector<std::uint8_t> back(2500);
  EXPECT_EQ(d->ReadEEPROM(100, back.data(), 2500), 2500);
  EXPECT_EQ(back, data);
  std::uint8_t one = 0;
  EXPECT_EQ(d->ReadEEPROM(8191, &one, 16), 1);
  EXPECT_EQ(d->ReadEEPROM(8192, &one, 1), E_INVALIDARG);
  // A camera that answers a block short fails the read; nothing past its reply is copied.
  sim::SimGigeCamera* camera = GigeSimulatedCamera(0);
  ASSERT_NE(camera, nullptr);
  camera->SetShortEepromReads(64);
  std::vector<std::uint8_t> shortBack(100, 0xEE);
  EXPECT_EQ(d->ReadEEPROM(100, shortBack.data(), 100), E_LENGTHMISMATCH);
  EXPECT_EQ(shortBack, std::vector<std::uint8_t>(100, 0xEE));
  camera->SetShortEepromReads(0);
  // The colour matrix goes out as 16-bit values in steps of 1/1023, truncated toward zero.
  const double matrix[9] = {1.0, -0.5, 0.25, 0.0, 2.0, -1.0, 0.001, 0.1, -0.1};
  ASSERT_EQ(d->IspSetMatrix(matrix), S_OK);
  std::vector<std::int16_t> sent;
  for (const auto& r : camera->Requests())
    if (r.para == 50 && r.data.size() >= 18) {
      sent.clear();
      for (int i = 0; i < 9; ++i) sent.push_back(static_cast<std::int16_t>(r.data[2 * i] | r.data[2 * i + 1] << 8));
    }
  EXPECT_EQ(sent, (std::vector<std::int16_t>{1023, -511, 255, 0, 2046, -1023, 1, 102, -102}));
  // Flash zone 2: write a page, read it back, erase it.
  std::vector<std::uint8_t> page(1024, 0x3C), got(1024);
  EXPECT_EQ(d->RwcFlash((2u << 24) | 5, 1024, 1024, page.data()), 0);
  EXPECT_EQ(d->RwcFlash((2u << 24) | 4, 1024, 1024, got.data()), 1024);
  EXPECT_EQ(got, page);
  EXPECT_EQ(d->RwcFlash((2u << 24) | 4, 100, 1024, got.data()), E_INVALIDARG);  // unaligned
  EXPECT_EQ(d->RwcFlash((2u << 24) | 6, 0, 0x10000, nullptr), 0);
  EXPECT_EQ(d->RwcFlash((2u << 24) | 4, 1024, 1024, got.data()), 1024);
  EXPECT_EQ(got, std::vector<std::uint8_t>(1024, 0xFF));
  EXPECT_EQ(d->RwcFlash(84, 0, 0, nullptr), 3000);
  EXPECT_EQ(d->RwcFlash((9u << 24) | 0, 0, 0, nullptr), E_INVALIDARG);
  // Defect table from flash zone 1: a length word, then the table.
  std::vector<std::uint8_t> defect(1024, 0);
  gige::Put32(defect.data(), 12);
  for (int i = 4; i < 12; ++i) defect[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(d->RwcFlash((1u << 24) | 5, 0, 1024, defect.data()), 0);
  std::vector<std::uint8_t> table;
  EXPECT_EQ(d->ReadDefectTable(table), 12u);
  EXPECT_EQ(table[11], 11);
  // I/O lines: type 24 on line 2 writes 0x2063; type 23 is not a type.
  EXPECT_EQ(d->IoControl(2, 24, 5, nullptr), 0);
  EXPECT_EQ(d->IoControl(2, 23, 5, nullptr), E_INVALIDARG);
  EXPECT_EQ(d->IoControl(1, 26, 9, nullptr), 0);
  std::int32_t v = 0;
  EXPECT_EQ(d->IoControl(1, 25, 0, &v), 0);
  EXPECT_EQ(v, 9);
  // UART loopback; texts; named values.
  const std::uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(d->WriteUART(hello, 5), 0);
  std::uint8_t rx[16] = {};
  EXPECT_EQ(d->ReadUART(rx, sizeof rx), 5);
  EXPECT_EQ(0, std::memcmp(rx, hello, 5));
  // Nothing received: an empty reply (under UBSan, a copy from its null data once failed).
  EXPECT_EQ(d->ReadUART(rx, sizeof rx), 0);
  char date[16] = {};
  EXPECT_EQ(d->QueryByNameSized("productiondate", date, sizeof date), 0);
  EXPECT_STREQ(date, "20260101");
  EXPECT_EQ(d->PutByName("vendor", "abcdef", 6), E_INVALIDARG);
  EXPECT_EQ(d->SetOverclock(4), E_INVALIDARG);  // parameter 63's max is 3
  EXPECT_EQ(d->SetOverclock(3), 0);
}

// The camera with the device-class controls, set the way a host sets them on a running
// camera (options and I/O control), checked against what the simulated camera holds.
TEST_F(GigeBackend, DeviceControlsReachTheCamera) {
  Listed();
  sim::SimGigeCamera* camera = GigeSimulatedCamera(2);
  ASSERT_NE(camera, nullptr);
  HVondra h = Vondra_Open(u"~GS0003");
  ASSERT_NE(h, nullptr);
  struct Seen {
    std::atomic<int> frames{0}, gpsFrames{0};
    std::atomic<std::int32_t> longitude{0}, latitude{0}, altitude{0};
    std::atomic<std::uint16_t> satellites{0};
  } seen;
  ASSERT_EQ(Vondra_put_Option(h, VONDRA_OPTION_RAW, 1), S_OK);
  ASSERT_EQ(Vondra_StartPushModeV4(
                h,
                [](const void*, const VondraFrameInfo* info, int, void* ctx) {
                  auto* s = static_cast<Seen*>(ctx);
                  if (info->v4.flag & 0x40) {
                    s->longitude = info->v4.longitude;
                    s->latitude = info->v4.latitude;
                    s->altitude = info->v4.altitude;
                    s->satellites = info->v4.satellites;
                    ++s->gpsFrames;
                  }
                  ++s->frames;
                },
                &seen, [](unsigned, void*) {}, nullptr),
            S_OK);
  ASSERT_TRUE(WaitFor([&] { return seen.frames.load() >= 2; }));
  // The GPS record in the trailer: 13 deg 30' E, 52 deg 15' N, 123.4 m, 8 satellites.
  EXPECT_EQ(seen.gpsFrames.load(), seen.frames.load());
  EXPECT_EQ(seen.longitude.load(), 13500000);
  EXPECT_EQ(seen.latitude.load(), 52250000);
  EXPECT_EQ(seen.altitude.load(), 123400);
  EXPECT_EQ(seen.satellites.load(), 8);

  int v = 0;
  EXPECT_EQ(Vondra_get_Option(h, VONDRA_OPTION_LIGHTSOURCE, &v), S_OK);
  EXPECT_EQ(v, 40);  // the camera's default, not half the range
  struct Case {
    unsigned option;
    int value;
    std::uint32_t command;
    std::uint32_t held;  // value0 the camera keeps
  };
  const Case cases[] = {
      {VONDRA_OPTION_TEC, 0, 4125, 0},
      {VONDRA_OPTION_TECTARGET, -150, 4126, static_cast<std::uint32_t>(-150)},
      {VONDRA_OPTION_TEC_VOLTAGE_MAX, 100, 4127, 100},
      {VONDRA_OPTION_FAN, 2, 4124, 2},
      {VONDRA_OPTION_HEAT, 7, 32, 7},
      {VONDRA_OPTION_CG, 2, 19, 2},
      {VONDRA_OPTION_BLACKLEVEL, 20, 18, 20},
      {VONDRA_OPTION_LOW_NOISE, 1, 22, 1},
      {VONDRA_OPTION_LIGHTSOURCE, 80, 33, 80},
      {VONDRA_OPTION_HDR_THRESHOLD, 3000, 56, 3000},
      {VONDRA_OPTION_HDR_KB, (200 << 16) | 5, 54, 200},
      {VONDRA_OPTION_LANE, 0, 90, 2},  // lane index 0 is the camera's 2-lane mode
      {VONDRA_OPTION_SEQUENCER_ONOFF, 1, 8276, 1},
      {VONDRA_OPTION_SEQUENCER_NUMBER, 3, 8277, 3},
      {VONDRA_OPTION_EXPOSURE_POST_DELAY, 600, 0x2050, 600},
      {VONDRA_OPTION_EXPOSURE_PRE_DELAY, 500, 0x2051, 500},
      {VONDRA_OPTION_LINE_POST_DELAY, 800, 0x2052, 800},
      {VONDRA_OPTION_LINE_PRE_DELAY, 700, 0x2053, 700},
      {VONDRA_OPTION_BANDWIDTH, 50, 0x1010, 50},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SUCCEEDED(Vondra_put_Option(h, c.option, c.value))) << std::hex << c.option;
    EXPECT_EQ(camera->Param(c.command), c.held) << std::hex << c.option;
  }
  EXPECT_EQ(camera->Param(55), 5u);  // the HDR b after k
  EXPECT_EQ(Vondra_get_Option(h, VONDRA_OPTION_SEQUENCER_ONOFF, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_SEQUENCER_EXPOTIME | 2, 5000), S_OK);
  EXPECT_EQ(camera->Values(8278), (std::array<std::uint32_t, 4>{2, 5000, 0, 0}));
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_SEQUENCER_EXPOGAIN | 1, 300), S_OK);
  EXPECT_EQ(camera->Values(8279), (std::array<std::uint32_t, 4>{1, 300, 0, 0}));
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_HDR_GAIN, (400 << 16) | 300), S_OK);
  EXPECT_EQ(camera->Values(74), (std::array<std::uint32_t, 4>{400, 300, 0, 0}));
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_CG, 3), E_INVALIDARG);
  // Software and external trigger together keep the camera's software trigger always enabled.
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_TRIGGER, 3), S_OK);
  EXPECT_EQ(camera->Param(0x2028), 2u);
  EXPECT_EQ(camera->IoValue(0x2075, 0), 1u);
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_TRIGGER, 1), S_OK);
  EXPECT_EQ(camera->Param(0x2028), 1u);
  EXPECT_EQ(camera->IoValue(0x2075, 0), 0u);
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_TRIGGER, 0), S_OK);
  // The cooler's voltage is a value the camera notifies.
  camera->SendNotify(4127, 80);
  EXPECT_TRUE(WaitFor([&] { return Vondra_get_Option(h, VONDRA_OPTION_TEC_VOLTAGE, &v) == S_OK && v == 80; }));
  // The sensor's temperature is one too, sent by the camera itself: with the cooler off (above)
  // the room's; with the cooler on, its target (-15.0 degrees, above).
  std::int16_t tenths = 0;
  EXPECT_TRUE(WaitFor([&] {
    return Vondra_get_Temperature(h, &tenths) == S_OK && tenths == sim::SimGigeCamera::kRoomTenths;
  })) << tenths;
  ASSERT_EQ(Vondra_put_Option(h, VONDRA_OPTION_TEC, 1), S_OK);
  EXPECT_TRUE(WaitFor([&] { return Vondra_get_Temperature(h, &tenths) == S_OK && tenths == -150; })) << tenths;

  // Precise frame rate: 72 MHz clock, 240 + 20 lines of 100 clocks, the line time
  // stretched by the bandwidth share; the minimum from 65,535 lines of 100 clocks.
  struct Rate {
    int bandwidth, overclock, max;
  };
  for (const Rate& r : {Rate{50, 0, 72000000 / (260 * 200)}, Rate{100, 0, 72000000 / (260 * 100)},
                        Rate{100, 2, 90000000 / (260 * 100)}}) {
    EXPECT_TRUE(SUCCEEDED(Vondra_put_Option(h, VONDRA_OPTION_BANDWIDTH, r.bandwidth)));
    EXPECT_TRUE(SUCCEEDED(Vondra_put_Option(h, VONDRA_OPTION_OVERCLOCK, r.overclock)));
    EXPECT_EQ(Vondra_get_Option(h, VONDRA_OPTION_PRECISE_FRAMERATE_MAX, &v), S_OK);
    EXPECT_EQ(v, r.max) << r.bandwidth << " " << r.overclock;
  }
  EXPECT_EQ(Vondra_get_Option(h, VONDRA_OPTION_PRECISE_FRAMERATE_MIN, &v), S_OK);
  EXPECT_EQ(v, 90000000 / (100 * 65535) + 1);
  EXPECT_EQ(Vondra_put_Option(h, VONDRA_OPTION_PRECISE_FRAMERATE, 1000), S_OK);
  EXPECT_EQ(camera->Values(0x1011), (std::array<std::uint32_t, 4>{1000, 100, 0, 0}));

  // I/O lines through the camera object: a setting of one line and one of the whole camera.
  EXPECT_EQ(Vondra_IoControl(h, 1, 12, 1500, nullptr), S_OK);
  EXPECT_EQ(camera->IoValue(0x205d, 1), 1500u);
  EXPECT_EQ(Vondra_IoControl(h, 1, 11, 0, &v), S_OK);
  EXPECT_EQ(v, 1500);
  EXPECT_EQ(Vondra_IoControl(h, 1, 10, 3, nullptr), S_OK);
  EXPECT_EQ(camera->IoValue(0x205c, 0), 3u);
  EXPECT_EQ(Vondra_IoControl(h, 0, 9, 0, &v), S_OK);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(Vondra_IoControl(h, 2, 12, 1, nullptr), E_INVALIDARG);  // two lines
  Vondra_Stop(h);
  Vondra_Close(h);
}

// With verbose tracing every delivered frame logs one line of what its trailer held: the
// position record, the counter and time stamp, or with GigE debugging the camera's debug
// counters (here the last image bytes of the simulated frame).
TEST_F(GigeBackend, VerboseTracingLogsEachFrameFromItsTrailer) {
  Listed();
  const sim::SimGigeCamera* plainCamera = GigeSimulatedCamera(0);
  const sim::SimGigeCamera* gpsCamera = GigeSimulatedCamera(2);
  ASSERT_TRUE(plainCamera && gpsCamera);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vondra-gige-onframe-" + std::to_string(::getpid()) + ".log");
  ASSERT_EQ(ProcessLog().SetFile(path.u16string().c_str()), S_OK);
  const std::uint32_t traceBefore = TraceFlags.load();
  struct Run {
    const char16_t* id;
    std::uint32_t trace;
  };
  for (const Run& run : {Run{u"~GS0003", kTraceVerbose}, Run{u"~GS0001", kTraceVerbose},
                         Run{u"~GS0001", kTraceVerbose | kTraceGige}}) {
    Opened g(run.id);
    ASSERT_NE(g.cam, nullptr);
    TraceFlags.store(run.trace);
    PullFrames(g.cam, 3, 320, 240);
    TraceFlags.store(traceBefore);
  }
  ProcessLog().CloseForTests();
  std::ifstream in(path);
  std::string line;
  int gps = 0, plain = 0, debug = 0;
  const std::uint32_t image = 320 * 240;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("onframe: ");
    if (at == std::string::npos) continue;
    const char* text = line.c_str() + at + 9;
    unsigned len = 0, seq = 0;
    unsigned long long ts = 0, d[3] = {};
    char start[48] = {}, end[48] = {};
    double longitude = 0, latitude = 0, altitude = 0;
    unsigned short satellites = 0;
    if (std::sscanf(text, "len = %u, seq = %u, ts = %llu, utcstart = %47[^,], utcend = %47[^,], longitude = %lf, "
                          "latitude = %lf, altitude = %lf, satellite = %hu",
                    &len, &seq, &ts, start, end, &longitude, &latitude, &altitude, &satellites) == 9) {
      ++gps;
      EXPECT_EQ(len, image + gpsCamera->Record().extraBytes) << line;
      char second[3];
      std::snprintf(second, sizeof second, "%02u", seq % 60);
      EXPECT_EQ(std::string(start), std::string("20260116T12:30:").append(second).append(".000.000.000")) << line;
      EXPECT_EQ(std::string(end), std::string(start)) << line;
      EXPECT_NE(line.find("longitude = 13.500000, latitude = 52.250000, altitude = 123.400, satellite = 8"),
                std::string::npos)
          << line;
    } else if (std::sscanf(text, "len = %u, seq = %u, ts = %llu, debug = %llu, %llu, %llu", &len, &seq, &ts, &d[0],
                           &d[1], &d[2]) == 6) {
      ++debug;
      ASSERT_EQ(len, image + plainCamera->Record().extraBytes) << line;
      for (std::uint32_t i = 0; i < 3; ++i) {
        unsigned long long want = 0;
        for (std::uint32_t k = 0; k < 8; ++k) {
          const std::uint32_t byte = len - 32 - 8 * i + k;  // inside the image: its last row
          want |= static_cast<unsigned long long>(sim::SimGigeCamera::PixelOf(seq, byte % 320, byte / 320)) << (8 * k);
        }
        EXPECT_EQ(d[i], want) << i << ": " << line;
      }
    } else if (std::sscanf(text, "len = %u, seq = %u, ts = %llu", &len, &seq, &ts) == 3) {
      ++plain;
      EXPECT_EQ(len, image + plainCamera->Record().extraBytes) << line;
      EXPECT_GT(seq, 0u) << line;
      EXPECT_GT(ts, 0u) << line;
    } else {
      ADD_FAILURE() << "unexpected frame line: " << line;
    }
  }
  std::filesystem::remove(path);
  EXPECT_GE(gps, 3);
  EXPECT_GE(plain, 3);
  EXPECT_GE(debug, 3);
}

struct SeenEvents {
  std::mutex lock;
  std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> events;
  static void Ext(unsigned code, const void* data, unsigned length, void* ctx) {
    auto* s = static_cast<SeenEvents*>(ctx);
    std::lock_guard<std::mutex> l(s->lock);
    const auto* p = static_cast<const std::uint8_t*>(data);
    s->events.push_back({code, std::vector<std::uint8_t>(p, p + (p ? length : 0))});
  }
  bool Has(unsigned code) {
    std::lock_guard<std::mutex> l(lock);
    return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.first == code; });
  }
};

TEST_F(GigeBackend, DeviceEventsReachTheCameraObjectWithPayload) {
  Listed();
  Opened g(u"~GS0001");
  ASSERT_NE(g.cam, nullptr);
  sim::SimGigeCamera* camera = GigeSimulatedCamera(0);
  ASSERT_NE(camera, nullptr);
  SeenEvents seen;
  ASSERT_EQ(g.cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &SeenEvents::Ext, &seen, nullptr, 0),
            S_OK);
  camera->SendEvent(0x1234, {9, 8, 7});
  ASSERT_TRUE(WaitFor([&] { return seen.Has(0x1234); }));
  {
    std::lock_guard<std::mutex> l(seen.lock);
    for (const auto& e : seen.events) {
      if (e.first == 0x1234) {
        EXPECT_EQ(e.second, (std::vector<std::uint8_t>{9, 8, 7}));
      }
    }
  }
  // A camera that stops sending mid-stream: the engine's stall check reports it gone.
  camera->SetGone(true);
  EXPECT_TRUE(WaitFor([&] { return seen.Has(0x81); }, 6000ms));
  camera->SetGone(false);
  g.cam->stop();
}

TEST_F(GigeBackend, IdRecordsOfACameraThatIsNotOpen) {
  Listed();
  std::uint8_t ip[49] = {};
  EXPECT_EQ(GigeReadId("~GS0001", "ip", 49, ip), 49);
  EXPECT_EQ(ip[4], 127);  // host order: the top byte last
  EXPECT_EQ(gige::Get32(ip + 33), 0u);  // no second address
  std::uint8_t mac[6] = {};
  EXPECT_EQ(GigeReadId("~GS0001", "mac", 6, mac), 6);
  EXPECT_EQ(mac[0], 0x02);
  EXPECT_EQ(GigeReadId("~nothing", "mac", 6, mac), E_INVALIDARG);
  EXPECT_EQ(GigeReadId("~GS0001", "ip", 48, ip), E_INVALIDARG);
  EXPECT_EQ(GigeReadId("~GS0001", "ip", 49, nullptr), E_POINTER);
  // Writing the IP record goes to the camera by MAC on the adapter's manager channel.
  sim::SimGigeCamera* camera = GigeSimulatedCamera(1);
  ASSERT_NE(camera, nullptr);
  std::uint8_t record[49] = {};
  record[0] = 1;
  gige::Put32(record + 1, 0xC0A8010Au);
  gige::Put32(record + 33, 0xC0A80101u);
  EXPECT_EQ(GigeWriteId("~GS0002", "ip", 49, record), 0);
  EXPECT_EQ(camera->CountPara(gige::code::kSetIpConfig), 1u);
  EXPECT_EQ(GigeWriteId("~GS0002", "ip", 48, record), E_INVALIDARG);
}

}  // namespace
}  // namespace vondra
