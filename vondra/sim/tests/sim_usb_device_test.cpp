// The simulated camera as a device on the wire: frame blocks with their zero-length
// end, reads waiting for frames, aborts, injected bulk faults, the flash memory and the
// event pipe, plus the VONDRA_SIMULATE syntax and the personas it attaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>

#include "device/front_buffer.h"
#include "kernels/unpack_raw.h"
#include "pipeline/still_input.h"
#include "sim/wire_encode.h"
#include "device/usb_path.h"
#include "models/model_table.h"
#include "platform/clock.h"
#include "sim/sensor_exposure.h"
#include "sim/sensor_scene.h"
#include "sim/sim_models.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_bus.h"
#include "sim/sim_usb_transport.h"
#include "config/simulate_setting.h"

namespace vondra::sim {
namespace {

using ::testing::ElementsAre;

struct Read {
  explicit Read(std::uint32_t size) : buffer(size), event(platform::Event::Kind::Manual) { ov.event = &event; }
  std::vector<std::uint8_t> buffer;
  platform::Event event;
  UsbOverlapped ov;
  bool Done() const { return ov.done.load(); }
};

class SimDeviceTest : public ::testing::Test {
 protected:
  std::shared_ptr<SimUsbDevice> Open(Persona p) {
    auto dev = bus_.Attach(p);
    std::shared_ptr<UsbTransport> t;
    EXPECT_EQ(bus_.Open(dev->Path(), t), 0u);
    transports_.push_back(t);
    return dev;
  }
  static DWORD Out(SimUsbDevice& d, std::uint8_t req, std::uint16_t value = 0, std::uint16_t index = 0,
                   std::vector<std::uint8_t> data = {}) {
    std::uint32_t n = 0;
    return d.Control({kUsbVendorOut, req, value, index, static_cast<std::uint16_t>(data.size())}, data.data(), n);
  }
  static std::vector<std::uint8_t> In(SimUsbDevice& d, std::uint8_t req, std::uint16_t length,
                                      std::uint16_t value = 0, std::uint16_t index = 0, DWORD* err = nullptr) {
    std::vector<std::uint8_t> data(length);
    std::uint32_t n = 0;
    const DWORD e = d.Control({kUsbVendorIn, req, value, index, length}, data.data(), n);
    if (err) *err = e;
    data.resize(n);
    return data;
  }
  Persona Small(std::uint32_t frameBytes) {
    Persona p = *UsbPersona("usb");
    p.frameBytes = frameBytes;
    p.scene = Persona::Scene::Counter;  // frames carry their number, to follow them
    return p;
  }

  platform::VirtualClock clock_;
  platform::ScopedClock scoped_{clock_};
  SimUsbBus bus_;
  std::vector<std::shared_ptr<UsbTransport>> transports_;
};

TEST_F(SimDeviceTest, FrameBlocksEndWithAZeroLengthReadWhenTheFrameFillsTheLastBlock) {
  auto dev = Open(Small(3 * 1024));
  Read r1(1024), r2(1024), r3(1024), zlp(1024), next(1024);
  for (Read* r : {&r1, &r2, &r3, &zlp, &next}) dev->SubmitRead(0x81, r->buffer.data(), 1024, r->ov);
  EXPECT_FALSE(r1.Done());  // nothing is sent before streaming starts
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  for (Read* r : {&r1, &r2, &r3, &zlp, &next}) ASSERT_TRUE(r->Done());
  EXPECT_EQ(r1.ov.bytes, 1024u);
  EXPECT_EQ(r3.ov.bytes, 1024u);
  EXPECT_EQ(zlp.ov.bytes, 0u);
  EXPECT_EQ(next.ov.bytes, 1024u);  // the next frame starts in a fresh read
  EXPECT_EQ(next.buffer[0], 1);     // frame counter
  EXPECT_EQ(dev->FramesSent(), 1u);
}

TEST_F(SimDeviceTest, AFrameThatEndsInsideABlockEndsWithAShortRead) {
  auto dev = Open(Small(2500));
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  std::vector<std::uint32_t> sizes;
  for (int i = 0; i < 4; ++i) {
    Read r(1024);
    EXPECT_EQ(dev->SubmitRead(0x81, r.buffer.data(), 1024, r.ov), 0u);  // data was ready
    sizes.push_back(r.ov.bytes);
  }
  EXPECT_THAT(sizes, ElementsAre(1024, 1024, 452, 1024));
}

TEST_F(SimDeviceTest, AbortStopAndCloseEndPendingReads) {
  auto dev = Open(Small(0));
  dev->SetFrameSource(nullptr);
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  Read waiting(512);
  EXPECT_EQ(dev->SubmitRead(0x81, waiting.buffer.data(), 512, waiting.ov), ERROR_IO_PENDING);
  EXPECT_EQ(dev->PendingReads(0x81), 1u);
  ASSERT_EQ(dev->AbortPipe(0x81), 0u);
  ASSERT_TRUE(waiting.Done());
  EXPECT_EQ(waiting.ov.error, ERROR_OPERATION_ABORTED);

  // Queued frames go only to reads while streaming.
  Read r(512);
  dev->SubmitRead(0x81, r.buffer.data(), 512, r.ov);
  ASSERT_EQ(Out(*dev, 0x8B), 0u);
  dev->QueueFrame(std::vector<std::uint8_t>(100, 7));
  EXPECT_FALSE(r.Done());
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  ASSERT_TRUE(r.Done());
  EXPECT_EQ(r.ov.bytes, 100u);

  Read last(512);
  dev->SubmitRead(0x81, last.buffer.data(), 512, last.ov);
  transports_.clear();  // closing the device file
  ASSERT_TRUE(last.Done());
  EXPECT_EQ(last.ov.error, ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(dev->IsOpen());
}

TEST_F(SimDeviceTest, InjectedBulkFaults) {
  auto dev = Open(Small(4096));
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  auto read = [&](std::uint32_t size = 1024) {
    Read r(size);
    dev->SubmitRead(0x81, r.buffer.data(), size, r.ov);
    EXPECT_TRUE(r.Done());
    return std::pair<DWORD, std::uint32_t>(r.ov.error, r.ov.bytes);
  };
  dev->InjectFault({FaultKind::ShortRead, FaultTarget::BulkRead, 0, false, 0, 0, 1, 16});
  EXPECT_EQ(read(), (std::pair<DWORD, std::uint32_t>(0, 1008)));
  dev->InjectFault({FaultKind::Timeout, FaultTarget::BulkRead});
  EXPECT_EQ(read().first, ERROR_SEM_TIMEOUT);
  dev->InjectFault({FaultKind::Stall, FaultTarget::BulkRead});
  EXPECT_EQ(read().first, ERROR_GEN_FAILURE);
  EXPECT_EQ(read().first, ERROR_GEN_FAILURE);  // halted until the pipe is reset
  dev->InjectFault({FaultKind::Unsupported, FaultTarget::ResetPipe});
  EXPECT_EQ(dev->ResetPipe(0x81), 22u);
  EXPECT_EQ(dev->ResetPipe(0x81), 0u);
  EXPECT_EQ(read().first, 0u);

  // Gone in the middle of a frame: this and every later read fail, requests too.
  dev->InjectFault({FaultKind::Gone, FaultTarget::BulkRead, 0, false, 0, /*skip*/ 1});
  EXPECT_EQ(read().first, 0u);
  EXPECT_EQ(read().first, ERROR_GEN_FAILURE);
  EXPECT_TRUE(dev->IsGone());
  EXPECT_EQ(read().first, ERROR_GEN_FAILURE);
  DWORD err = 0;
  In(*dev, 0x10, 1, 0, 0, &err);
  EXPECT_EQ(err, ERROR_GEN_FAILURE);
}

TEST_F(SimDeviceTest, FramesArePacedOnTheClockWhenAPeriodIsSet) {
  Persona p = Small(64);
  p.framePeriodMs = 40;
  auto dev = Open(p);
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  Read r(64);
  dev->SubmitRead(0x81, r.buffer.data(), 64, r.ov);
  ASSERT_EQ(r.event.Wait(5000), platform::kWaitObject0);
  EXPECT_EQ(r.ov.bytes, 64u);
  EXPECT_GE(clock_.SleptMs(), 40u);
  ASSERT_EQ(Out(*dev, 0x8B), 0u);  // the producer stops with the stream
}

TEST_F(SimDeviceTest, FlashErasesToOnesAndWritesOnlyClearBits) {
  auto dev = Open(*UsbPersona("usb"));
  dev->SetFlashBusyPolls(2);
  ASSERT_EQ(Out(*dev, 0x35, 0, 1), 0u);  // the FPGA chip
  EXPECT_EQ(In(*dev, 0x33, 1, 0, 0).size(), 1u);
  EXPECT_THAT(In(*dev, 0x34, 1), ElementsAre(1));
  EXPECT_THAT(In(*dev, 0x34, 1), ElementsAre(1));
  EXPECT_THAT(In(*dev, 0x34, 1), ElementsAre(0));
  ASSERT_EQ(Out(*dev, 0x31, 0, 2, {0xF0, 0x0F}), 0u);  // offset 512
  ASSERT_EQ(Out(*dev, 0x31, 0, 2, {0x3C, 0xFF}), 0u);  // again without an erase
  EXPECT_THAT(In(*dev, 0x32, 2, 0, 2), ElementsAre(0x30, 0x0F));
  EXPECT_EQ(dev->Flash(1)[512], 0x30);
  EXPECT_EQ(dev->Flash(0)[512], 0xFF);  // the other chip is untouched
  DWORD err = 0;
  In(*dev, 0x33, 1, 0, 0x100, &err);  // past the chip
  EXPECT_EQ(err, ERROR_GEN_FAILURE);
}

// The memories are made on first use: the first request of each, through the USB path, finds
// them erased and sized as the persona says.
TEST_F(SimDeviceTest, FreshMemoriesReadErasedOnTheirFirstRequest) {
  Persona p = *UsbPersona("usb");
  p.dataPortSize = 0x2000;
  auto dev = Open(p);
  ASSERT_EQ(Out(*dev, 0x35, 0, 0), 0u);  // the firmware chip
  EXPECT_THAT(In(*dev, 0x32, 2, 0, 3), ElementsAre(0xFF, 0xFF));
  EXPECT_EQ(dev->Flash(1).size(), p.flashChipSize);
  EXPECT_THAT(In(*dev, 0x20, 2, 0x1FFE, 0), ElementsAre(0xFF, 0xFF));
  ASSERT_EQ(Out(*dev, 0x21, 0x10, 0, {7, 8}), 0u);
  EXPECT_THAT(In(*dev, 0x20, 2, 0x10, 0), ElementsAre(7, 8));
  EXPECT_EQ(dev->DataPort().size(), 0x2000u);
  DWORD err = 0;
  In(*dev, 0x20, 1, 0x2000, 0, &err);  // past the port
  EXPECT_EQ(err, ERROR_GEN_FAILURE);
}

TEST_F(SimDeviceTest, EepromWrapsAtSixteenBitsAndUnknownRequestsStall) {
  Persona p = *UsbPersona("usb");
  p.eepromSize = 0x10000;
  auto dev = Open(p);
  ASSERT_EQ(Out(*dev, 0xEE, 0xFFFE, 0, {1, 2, 3, 4}), 0u);
  EXPECT_EQ(dev->Eeprom()[0xFFFF], 2);
  EXPECT_EQ(dev->Eeprom()[0x0001], 4);
  EXPECT_THAT(In(*dev, 0x2B, 2), ElementsAre(0x00, 0x00));  // 64 KiB does not fit 16 bits
  DWORD err = 0;
  In(*dev, 0x7F, 4, 0, 0, &err);
  EXPECT_EQ(err, ERROR_GEN_FAILURE);
  EXPECT_EQ(dev->Log().back().result, ERROR_GEN_FAILURE);
}

TEST_F(SimDeviceTest, BootLoaderSwitchReplacesTheCameraOnTheBus) {
  auto dev = Open(*UsbPersona("usb"));
  ASSERT_EQ(Out(*dev, 0x83), 0u);
  EXPECT_TRUE(dev->IsGone());
  const auto list = bus_.Enumerate();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].vendorId, 0x04B4);
  EXPECT_EQ(list[0].productId, 0x00E1);
  // A guide pulse on the same code is not a switch.
  auto other = Open(*UsbPersona("usb"));
  ASSERT_EQ(Out(*other, 0x83, 2, 0), 0u);
  EXPECT_FALSE(other->IsGone());
  EXPECT_EQ(other->St4Log().at(0).durationMs, 60u);
}

TEST(SimUsbBusTest, AttachAndDetachAreHotPlugEvents) {
  SimUsbBus bus;
  int changes = 0;
  bus.SetHotplugCallback([&] { ++changes; });
  auto a = bus.Attach(*UsbPersona("usb"));
  auto b = bus.Attach(*UsbPersona("usb"));
  EXPECT_EQ(changes, 2);
  EXPECT_NE(a->Path(), b->Path());
  EXPECT_TRUE(bus.Owns(a->Path()));
  EXPECT_EQ(bus.Find(u"\\\\?\\USB#VID_0547&PID_6172#" + std::u16string(InstanceOf(a->Path()))), a);
  std::shared_ptr<UsbTransport> t;
  ASSERT_EQ(bus.Open(a->Path(), t), 0u);
  std::shared_ptr<UsbTransport> again;
  EXPECT_EQ(bus.Open(a->Path(), again), ERROR_ACCESS_DENIED);  // one open at a time
  bus.Detach(a);
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(t->IsGone());
  EXPECT_EQ(bus.Enumerate().size(), 1u);
  EXPECT_EQ(bus.Open(a->Path(), again), ERROR_FILE_NOT_FOUND);
  bus.SetHotplugCallback(nullptr);
  bus.DetachAll();
  EXPECT_EQ(changes, 3);
}

TEST(SimulateSpecTest, ParsesEntriesCountsAndOptions) {
  const SimulateSpec s = ParseSimulateSpec(" usb:2 , usb-mono/legacy/fw=40,,gige:3,usb:0,usb:x,:2 ");
  ASSERT_EQ(s.entries.size(), 3u);
  EXPECT_EQ(s.entries[0].kind, "usb");
  EXPECT_EQ(s.entries[0].count, 2u);
  EXPECT_EQ(s.entries[1].kind, "usb-mono");
  EXPECT_THAT(s.entries[1].options, ElementsAre("legacy", "fw=40"));
  EXPECT_EQ(s.entries[2].kind, "gige");
  EXPECT_EQ(s.entries[2].count, 3u);
  EXPECT_EQ(s.errors.size(), 3u);
  for (const char* none : {"", "0", "off", "None", "  no "}) EXPECT_TRUE(ParseSimulateSpec(none).entries.empty());
}

TEST(SimulateSpecTest, AttachesUsbPersonasWhoseModelsExist) {
  SimUsbBus bus;
  const auto problems = bus.AttachFromSpec("usb:2,usb-mono/legacy,gige,usb-nonesuch,usb/fps=abc");
  EXPECT_EQ(problems.size(), 2u);
  const auto list = bus.Enumerate();
  ASSERT_EQ(list.size(), 3u);
  // The default simulated camera is a colour model of the table.
  const CameraModel* colour = ModelTable().FindByProductId(list[0].productId);
  ASSERT_NE(colour, nullptr);
  EXPECT_NE(colour->bayer, BayerOrder::None);
  EXPECT_FALSE(colour->flags & model_flag::kAccessory);
  EXPECT_NE(list[0].path, list[1].path);
  EXPECT_EQ(bus.Devices()[2]->GetPersona().bcdDevice, 0x0090);
  for (const std::string& name : UsbPersonaNames()) {
    const Persona p = *UsbPersona(name);
    if (IsGuideAdapter(p.vendorId, p.productId)) continue;  // a HID device, not a camera model
    EXPECT_NE(ModelTable().FindByProductId(p.productId), nullptr) << name;
  }
}

// ---- frames of the chosen size -----------------------------------------------------------------

// A masked register write as the host sends it (request 0x0B, value and index masked).
DWORD WriteRegister(SimUsbDevice& d, std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = d.ScramblerWord();
  std::uint32_t n = 0;
  return d.Control({kUsbVendorOut, 0x0B, static_cast<std::uint16_t>(value ^ w), static_cast<std::uint16_t>(reg ^ w), 0},
                   nullptr, n);
}

// Reads one generated frame in 64 KiB blocks: its length.
std::uint64_t FrameLength(SimUsbDevice& d) {
  std::uint64_t total = 0;
  for (;;) {
    Read r(65536);
    if (d.SubmitRead(0x81, r.buffer.data(), 65536, r.ov) != 0u) return 0;
    total += r.ov.bytes;
    if (r.ov.bytes < 65536) return total;
  }
}

TEST_F(SimDeviceTest, GeneratedFramesTakeTheSizeOfTheReadoutWindow) {
  struct Case {
    const char* persona;
    std::uint16_t width, height;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"usb", 0, 0, 1280 * 1024},          // no window written: the first resolution
      {"usb", 640, 512, 640 * 512},        // a second resolution
      {"usb", 200, 100, 200 * 100},        // a region
      {"usb-binskip", 640, 480, 640 * 480},
      {"usb-mono-heat", 680, 512, 680 * 512 * 2 + 4},  // 16-bit samples and the CCD trailer
  };
  for (const Case& c : cases) {
    auto dev = Open(*UsbPersona(c.persona));
    if (c.width) {
      ASSERT_EQ(WriteRegister(*dev, 0x0108, c.width), 0u);
      ASSERT_EQ(WriteRegister(*dev, 0x010A, c.height), 0u);
    }
    ASSERT_EQ(Out(*dev, 0x8A), 0u);
    EXPECT_EQ(FrameLength(*dev), c.bytes) << c.persona << " " << c.width << "x" << c.height;
  }
}

TEST_F(SimDeviceTest, ANewWindowDropsTheFramesOfTheOldSize) {
  auto dev = Open(*UsbPersona("usb"));
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  Read first(4096);
  ASSERT_EQ(dev->SubmitRead(0x81, first.buffer.data(), 4096, first.ov), 0u);  // a full frame started
  ASSERT_EQ(WriteRegister(*dev, 0x0108, 320), 0u);
  ASSERT_EQ(WriteRegister(*dev, 0x010A, 240), 0u);
  EXPECT_EQ(FrameLength(*dev), 320u * 240u);
}

// The trigger camera: free-running until its trigger mode register holds 1; then a frame
// only for each trigger the count register asks for (0xFFFF without end, 0 stops).
TEST_F(SimDeviceTest, TheTriggerCameraMakesAFrameOnlyForATrigger) {
  auto dev = Open(*UsbPersona("usb-trigger"));
  ASSERT_EQ(WriteRegister(*dev, 0x0108, 16), 0u);
  ASSERT_EQ(WriteRegister(*dev, 0x010A, 8), 0u);
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  const auto waits = [&] {
    Read r(65536);
    const bool pending = dev->SubmitRead(0x81, r.buffer.data(), 65536, r.ov) != 0u && !r.Done();
    dev->AbortPipe(0x81);  // the waiting read must not take the next frame
    return pending;
  };
  EXPECT_EQ(FrameLength(*dev), 128u);  // video mode
  ASSERT_EQ(WriteRegister(*dev, 0x0116, 1), 0u);
  EXPECT_TRUE(waits());
  ASSERT_EQ(WriteRegister(*dev, 0x0118, 2), 0u);
  EXPECT_EQ(FrameLength(*dev), 128u);
  EXPECT_EQ(FrameLength(*dev), 128u);
  EXPECT_TRUE(waits());
  ASSERT_EQ(WriteRegister(*dev, 0x0118, 0xFFFF), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FrameLength(*dev), 128u) << i;
  ASSERT_EQ(WriteRegister(*dev, 0x0118, 0), 0u);
  EXPECT_TRUE(waits());
  ASSERT_EQ(WriteRegister(*dev, 0x0116, 0), 0u);
  EXPECT_EQ(FrameLength(*dev), 128u);
  // The plain camera ignores the registers.
  auto plain = Open(*UsbPersona("usb"));
  ASSERT_EQ(WriteRegister(*plain, 0x0108, 16), 0u);
  ASSERT_EQ(WriteRegister(*plain, 0x010A, 8), 0u);
  ASSERT_EQ(WriteRegister(*plain, 0x0116, 1), 0u);
  ASSERT_EQ(Out(*plain, 0x8A), 0u);
  EXPECT_EQ(FrameLength(*plain), 128u);
}

// ---- brightness follows exposure time x gain -------------------------------------------------------

// One generated frame, whole.
std::vector<std::uint8_t> ReadFrame(SimUsbDevice& d) {
  std::vector<std::uint8_t> frame;
  for (;;) {
    Read r(65536);
    if (d.SubmitRead(0x81, r.buffer.data(), 65536, r.ov) != 0u) return {};
    frame.insert(frame.end(), r.buffer.begin(), r.buffer.begin() + r.ov.bytes);
    if (r.ov.bytes < 65536) return frame;
  }
}

TEST(SensorExposure, SignalFollowsTimeTimesGainAndClipsAtFullScale) {
  const SensorExposure reference{44000, 100};
  struct Case {
    SensorExposure now;
    double scale;
  };
  const Case cases[] = {
      {{44000, 100}, 1.0}, {{0, 0}, 1.0},  {{88000, 100}, 2.0}, {{44000, 200}, 2.0},
      {{22000, 100}, 0.5}, {{0, 300}, 3.0}, {{88000, 0}, 2.0},  {{11000, 400}, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ExposureScale(c.now, reference), c.scale) << c.now.timeUs << " us, " << c.now.gainPercent << " %";
  EXPECT_DOUBLE_EQ(ExposureScale({88000, 100}, {}), 1.0);  // no reference: the scene as it is

  // 8-bit: rounded to the nearest level, clipped at 255; what follows the samples is kept.
  std::vector<std::uint8_t> eight{0, 1, 64, 100, 127, 128, 191, 255, 7, 9};
  ExposeSamples(eight, 1, 8, 2.0);
  EXPECT_EQ(eight, (std::vector<std::uint8_t>{0, 2, 128, 200, 254, 255, 255, 255, 7, 9}));
  std::vector<std::uint8_t> half{1, 3, 100, 191};
  ExposeSamples(half, 1, 4, 0.5);
  EXPECT_EQ(half, (std::vector<std::uint8_t>{1, 2, 50, 96}));  // halves round half away from zero
  // 16-bit little-endian: 0x4000 doubles to 0x8000, 0x9000 clips at 0xFFFF; the 4-byte trailer stays.
  std::vector<std::uint8_t> deep{0x00, 0x40, 0x00, 0x90, 0xAA, 0xBB, 0xCC, 0xDD};
  ExposeSamples(deep, 2, 2, 2.0);
  EXPECT_EQ(deep, (std::vector<std::uint8_t>{0x00, 0x80, 0xFF, 0xFF, 0xAA, 0xBB, 0xCC, 0xDD}));
  // Scale 1 leaves every byte alone.
  std::vector<std::uint8_t> same{3, 250, 17};
  ExposeSamples(same, 1, 3, 1.0);
  EXPECT_EQ(same, (std::vector<std::uint8_t>{3, 250, 17}));
}

TEST_F(SimDeviceTest, ColourScenesBrightnessFollowsTheExposureAndGainRegisters) {
  auto dev = Open(*UsbPersona("usb"));
  ASSERT_EQ(WriteRegister(*dev, 0x0108, 64), 0u);
  ASSERT_EQ(WriteRegister(*dev, 0x010A, 32), 0u);
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  const std::vector<std::uint8_t> untouched = ReadFrame(*dev);
  ASSERT_EQ(untouched.size(), 64u * 32u);
  const CameraModel* model = ModelTable().FindByProductId(0x6130);
  ASSERT_NE(model, nullptr);
  const auto set = [&](std::uint32_t us, std::uint16_t gain) {
    ASSERT_EQ(WriteRegister(*dev, 0x0110, static_cast<std::uint16_t>(us >> 16)), 0u);
    ASSERT_EQ(WriteRegister(*dev, 0x0112, static_cast<std::uint16_t>(us)), 0u);
    ASSERT_EQ(WriteRegister(*dev, 0x0114, gain), 0u);
  };
  // The model's default exposure and gain give exactly the scene (what colour checks compare).
  set(model->expoDefault, model->gainDefault);
  EXPECT_EQ(ReadFrame(*dev), untouched);
  // Twice the exposure time, or twice the gain: every level doubles within rounding, and
  // levels past half scale stop at 255.
  struct Case {
    std::uint32_t us;
    std::uint16_t gain;
    double scale;
  };
  const Case cases[] = {{model->expoDefault * 2, model->gainDefault, 2.0},
                        {model->expoDefault, static_cast<std::uint16_t>(model->gainDefault * 2), 2.0},
                        {model->expoDefault / 2, model->gainDefault, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    set(c.us, c.gain);
    const std::vector<std::uint8_t> f = ReadFrame(*dev);
    ASSERT_EQ(f.size(), untouched.size());
    int midGreyChecked = 0, clipped = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const double want = std::min(255.0, untouched[i] * c.scale);
      ASSERT_NEAR(f[i], want, 0.5 + 1e-9) << i;
      if (untouched[i] >= 96 && untouched[i] <= 127) ++midGreyChecked;
      if (want == 255.0 && f[i] == 255) ++clipped;
    }
    EXPECT_GT(midGreyChecked, 0);  // the ramp crosses mid-grey
    if (c.scale > 1) {
      EXPECT_GT(clipped, 0);
    }
  }
  // Frames are kept ready per exposure: back at the default, the scene comes back, frame
  // after frame, and not the last exposure's frame.
  set(model->expoDefault, model->gainDefault);
  EXPECT_EQ(ReadFrame(*dev), untouched);
  EXPECT_EQ(ReadFrame(*dev), untouched);
}

// The trigger camera's exposure sequencer: the entries the host writes are kept, and while
// it runs each triggered frame takes the next entry's exposure and gain (entry 0: the
// exposure registers), round and round; frames in video mode and with the sequencer off
// keep the registers' values. Writing the mode or the count begins again at entry 0.
TEST_F(SimDeviceTest, TriggeredFramesWalkThroughTheSequencersEntries) {
  auto dev = Open(*UsbPersona("usb-trigger-io"));
  const CameraModel* model = ModelTable().FindByProductId(kTriggerIoProductId);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(WriteRegister(*dev, 0x0108, 64), 0u);
  ASSERT_EQ(WriteRegister(*dev, 0x010A, 32), 0u);
  const std::uint32_t base = model->expoDefault;
  const auto put = [&](std::uint16_t reg, std::uint32_t v) {
    ASSERT_EQ(WriteRegister(*dev, reg, static_cast<std::uint16_t>(v)), 0u) << std::hex << reg;
  };
  // Entry 0: the camera's own exposure, a quarter of the default.
  put(0x0110, (base / 4) >> 16);
  put(0x0112, base / 4);
  put(0x0114, model->gainDefault);
  // Entries 1 and 2: half the default, and the default at twice the gain; entry 3 only a
  // gain (its time is entry 0's).
  const struct {
    std::uint16_t entry;
    std::uint32_t us;
    std::uint16_t gain;
  } entries[] = {{1, base / 2, 0}, {2, base, static_cast<std::uint16_t>(model->gainDefault * 2)},
                 {3, 0, static_cast<std::uint16_t>(model->gainDefault * 3)}};
  for (const auto& e : entries) {
    put(kSequencerEntryRegister, e.entry);
    if (e.us) {
      put(kSequencerExposureHighRegister, e.us >> 16);
      put(kSequencerExposureLowRegister, e.us);
    }
    if (e.gain) put(kSequencerGainRegister, e.gain);
  }
  put(kSequencerModeWriteRegister, 1);
  put(0xEC51, 3);  // four entries, as the host writes the count (less one)
  EXPECT_EQ(dev->SequencerEntry(1).timeUs, base / 2);
  EXPECT_EQ(dev->SequencerEntry(2).gainPercent, model->gainDefault * 2u);
  EXPECT_EQ(dev->SequencerEntry(3).timeUs, 0u);
  EXPECT_EQ(dev->SequencerEntry(0).timeUs, base / 4);
  EXPECT_EQ(dev->Register16(kSequencerModeRegister), 1);

  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  // Video mode: the registers' exposure for every frame, whatever the sequencer holds.
  const std::vector<std::uint8_t> quarter = ReadFrame(*dev);
  ASSERT_EQ(quarter.size(), 64u * 32u);
  EXPECT_EQ(ReadFrame(*dev), quarter);
  // The scene at the default exposure, for the levels each entry must give.
  put(0x0112, base);
  put(0x0110, base >> 16);
  const std::vector<std::uint8_t> scene = ReadFrame(*dev);
  put(0x0110, (base / 4) >> 16);
  put(0x0112, base / 4);
  const auto scaledBy = [&](const std::vector<std::uint8_t>& f, double scale) {
    if (f.size() != scene.size()) return false;
    for (std::size_t i = 0; i < f.size(); ++i)
      if (std::abs(f[i] - std::min(255.0, scene[i] * scale)) > 0.5 + 1e-9) return false;
    return true;
  };
  ASSERT_TRUE(scaledBy(quarter, 0.25));

  put(0x0116, 1);
  put(0x0118, 9);
  const double scales[] = {0.25, 0.5, 2.0, 0.75};  // entry 3: entry 0's time at three times the gain
  for (int k = 0; k < 9; ++k) EXPECT_TRUE(scaledBy(ReadFrame(*dev), scales[k % 4])) << "frame " << k;
  EXPECT_EQ(dev->SequencerFrameEntries(), (std::vector<std::uint32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
  // Writing the count again begins at entry 0; a smaller count wraps sooner.
  put(0xEC51, 1);
  put(0x0118, 3);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(scaledBy(ReadFrame(*dev), scales[k % 2])) << "frame " << k;
  // The sequencer off: triggered frames keep the registers' exposure.
  put(kSequencerModeWriteRegister, 0);
  put(0x0118, 2);
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(scaledBy(ReadFrame(*dev), 0.25)) << "frame " << k;
  EXPECT_EQ(dev->SequencerFrameEntries().size(), 12u);

  // The trigger camera without I/O lines has no sequencer: the same writes change nothing.
  auto plain = Open(*UsbPersona("usb-trigger"));
  ASSERT_EQ(WriteRegister(*plain, 0x0108, 64), 0u);
  ASSERT_EQ(WriteRegister(*plain, 0x010A, 32), 0u);
  for (const auto& [reg, v] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {kSequencerEntryRegister, 1}, {kSequencerExposureLowRegister, 1000}, {kSequencerModeWriteRegister, 1},
           {0xEC51, 1}, {0x0116, 1}, {0x0118, 2}})
    ASSERT_EQ(WriteRegister(*plain, reg, v), 0u);
  ASSERT_EQ(Out(*plain, 0x8A), 0u);
  const std::vector<std::uint8_t> first = ReadFrame(*plain);
  EXPECT_EQ(ReadFrame(*plain), first);
  EXPECT_TRUE(plain->SequencerFrameEntries().empty());
}

// ---- faults named in VONDRA_SIMULATE -------------------------------------------------------------

TEST(SimulateFaultOption, EachKindAndRateBecomesAFault) {
  struct Case {
    const char* option;
    FaultKind kind;
    FaultTarget target;
    std::uint32_t every, skip, times, shortBy;
  };
  const Case cases[] = {
      {"fault=timeout", FaultKind::Timeout, FaultTarget::BulkRead, 1, 0, 0, 0},
      {"fault=timeout:10", FaultKind::Timeout, FaultTarget::BulkRead, 10, 0, 0, 0},
      {"fault=stall:3", FaultKind::Stall, FaultTarget::BulkRead, 3, 0, 0, 0},
      {"fault=short:4", FaultKind::ShortRead, FaultTarget::BulkRead, 4, 0, 0, 512},
      {"fault=gone:7", FaultKind::Gone, FaultTarget::BulkRead, 1, 6, 1, 0},
      {"fault=busy:2", FaultKind::Busy, FaultTarget::Open, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Persona p = *UsbPersona("usb");
    std::string why;
    ASSERT_TRUE(ApplyPersonaOption(p, c.option, &why)) << c.option << ": " << why;
    ASSERT_EQ(p.faults.size(), 1u) << c.option;
    const Fault& f = p.faults[0];
    EXPECT_EQ(f.kind, c.kind) << c.option;
    EXPECT_EQ(f.target, c.target) << c.option;
    EXPECT_EQ(f.every, c.every) << c.option;
    EXPECT_EQ(f.skip, c.skip) << c.option;
    EXPECT_EQ(f.times, c.times) << c.option;
    EXPECT_EQ(f.shortBy, c.shortBy) << c.option;
  }
  for (const char* bad : {"fault=", "fault=melt", "fault=timeout:0", "fault=timeout:x", "fault=stall:"}) {
    Persona p = *UsbPersona("usb");
    EXPECT_FALSE(ApplyPersonaOption(p, bad, nullptr)) << bad;
  }
  SimUsbBus bus;
  EXPECT_TRUE(bus.AttachFromSpec("usb/fault=timeout:3/fault=busy:2").empty());
  EXPECT_EQ(bus.Devices().at(0)->GetPersona().faults.size(), 2u);
}

// The light option: three percentages of white, each 0 to 400; anything else is refused.
TEST(SimulateLightOption, ThreeChannelsInPercentOrRefused) {
  Persona p = *UsbPersona("usb");
  EXPECT_EQ(p.light, (std::array<std::uint16_t, 3>{100, 100, 100}));
  ASSERT_TRUE(ApplyPersonaOption(p, "light=130:100:70", nullptr));
  EXPECT_EQ(p.light, (std::array<std::uint16_t, 3>{130, 100, 70}));
  for (const char* bad : {"light=", "light=100:100", "light=1:2:3:4", "light=401:100:100", "light=a:1:1", "light=1::1"}) {
    Persona q = *UsbPersona("usb");
    EXPECT_FALSE(ApplyPersonaOption(q, bad, nullptr)) << bad;
  }
}

TEST_F(SimDeviceTest, ARatedFaultHitsOneReadInN) {
  Persona p = Small(1000);
  ASSERT_TRUE(ApplyPersonaOption(p, "fault=timeout:3", nullptr));
  auto dev = Open(p);
  ASSERT_EQ(Out(*dev, 0x8A), 0u);
  std::vector<DWORD> errors;
  for (int i = 0; i < 9; ++i) {
    Read r(4096);
    errors.push_back(dev->SubmitRead(0x81, r.buffer.data(), 4096, r.ov));
  }
  const DWORD t = ERROR_SEM_TIMEOUT;
  EXPECT_THAT(errors, ElementsAre(0u, 0u, t, 0u, 0u, t, 0u, 0u, t));
}

// ---- the request log -------------------------------------------------------------------------------

std::uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// A host that reads a value in a loop once grew by some 200 bytes a request: the log keeps only
// the last requests, and the environment's devices only a few.
TEST_F(SimDeviceTest, TheRequestLogIsBoundedOverALongRun) {
  SimUsbBus bus;
  ASSERT_TRUE(bus.AttachFromSpec("usb").empty());
  auto dev = bus.Devices().at(0);
  std::shared_ptr<UsbTransport> t;
  ASSERT_EQ(bus.Open(dev->Path(), t), 0u);
  EXPECT_EQ(dev->LogCapacity(), 256u);
  constexpr int kRequests = 300000;
  const auto run = [&](int count) {
    for (int i = 0; i < count; ++i) In(*dev, 0x1E, 16, static_cast<std::uint16_t>(i));
  };
  run(20000);  // the log is full and the allocator warm
  const std::uint64_t before = ResidentBytes();
  run(kRequests);
  const std::uint64_t after = ResidentBytes();
  const std::vector<RequestRecord> log = dev->Log();
  ASSERT_EQ(log.size(), 256u);
  EXPECT_EQ(log.back().value, static_cast<std::uint16_t>(kRequests - 1));  // the newest is kept
  EXPECT_EQ(log.front().value, static_cast<std::uint16_t>(kRequests - 256));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)before;
  (void)after;  // the sanitizers keep freed memory aside: resident size says nothing here
#else
  // Unbounded, the run would add some 60 MB.
  EXPECT_LT(after, before + (8u << 20)) << before << " -> " << after;
#endif

  // Devices a test attaches keep more, and a test may bound them itself.
  auto other = Open(*UsbPersona("usb"));
  EXPECT_EQ(other->LogCapacity(), SimUsbDevice::kDefaultLogCapacity);
  for (int i = 0; i < 10; ++i) In(*other, 0x1E, 16, static_cast<std::uint16_t>(i));
  other->SetLogCapacity(4);
  ASSERT_EQ(other->Log().size(), 4u);
  EXPECT_EQ(other->Log().front().value, 6);
}

// A colour sensor answers with the inverse of the model's colour processing: each mosaic
// sample, on every tile order, is the response row of its channel applied to the scene
// colour there; grey stays grey when the gains are equal, and a stronger gain gets a
// weaker sample.
TEST(ColourScene, TheSensorAnswersWithTheInverseOfTheModelsColourProcessing) {
  const double matrix[9] = {1.97787, -0.895394, -0.0824724, -0.411348, 1.77948, -0.368129,
                            -0.0926084, -1.29428, 2.38689};
  const std::int32_t equal[3] = {256, 256, 256};
  const SensorResponse r = SensorResponseOf(matrix, equal);
  // response x matrix is the identity.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += r[3 * i + k] * matrix[3 * k + j];
      EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-4) << i << "," << j;
    }
  // Yellow (191, 191, 0) is paler as the sensor sees it; grey is unchanged.
  EXPECT_EQ(RawSample(r, {191, 191, 0}, 0), 177);
  EXPECT_EQ(RawSample(r, {191, 191, 0}, 1), 169);
  EXPECT_EQ(RawSample(r, {191, 191, 0}, 2), 98);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(RawSample(r, {191, 191, 191}, c), 191);
  // A red gain twice the others: red samples of grey are half as strong.
  const std::int32_t warm[3] = {512, 256, 256};
  EXPECT_EQ(RawSample(SensorResponseOf(matrix, warm), {200, 200, 200}, 0), 100);
  EXPECT_EQ(RawSample(SensorResponseOf(matrix, warm), {200, 200, 200}, 1), 200);
  // No matrix: the identity.
  EXPECT_EQ(SensorResponseOf(nullptr, equal), kIdentityResponse);
  // Through the mosaic of every tile order: [order][row & 1][column & 1] -> channel.
  constexpr int kTiles[4][2][2] = {{{1, 2}, {0, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 0}, {2, 1}}};
  for (std::uint8_t order = 0; order < 4; ++order) {
    SCOPED_TRACE(int(order));
    const std::vector<std::uint8_t> f = ColourBarsFrame(16, 8, 1, order, 16 * 8, r);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) {
        const std::array<std::uint8_t, 3> scene = ColourBarsRgb(x, 7 - y, 16, 8);
        ASSERT_EQ(f[y * 16 + x], RawSample(r, scene, kTiles[order][y & 1][x & 1])) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace vondra::sim

namespace vondra::sim {
namespace {

// The colour scene through a GBRG mosaic (even delivered rows G B, odd rows R G), read out
// bottom row first: delivered row y shows scene row 7 - y, so the ramps of the scene's bottom
// quarter come first. Each bar lights only its own channels; 16-bit samples are the 8-bit
// value times 257, little-endian.
TEST(ColourScene, BarsThroughTheMosaicBottomRowFirstAndDeepSamples) {
  const std::vector<std::uint8_t> f = ColourBarsFrame(16, 8, 1, 0, 16 * 8);
  const auto at = [&](int x, int y) { return f[static_cast<std::size_t>(y) * 16 + x]; };
  // Bar 5 (red, columns 10-11): only the odd-row, even-column samples.
  EXPECT_EQ(at(10, 3), 191);
  EXPECT_EQ(at(10, 2), 0);
  EXPECT_EQ(at(11, 2), 0);
  // Bar 6 (blue, columns 12-13): only the even-row, odd-column samples.
  EXPECT_EQ(at(13, 2), 191);
  EXPECT_EQ(at(12, 3), 0);
  EXPECT_EQ(at(13, 6), 191);  // delivered row 6 is scene row 1, still a bar
  // Bar 3 (green, columns 6-7): both green samples.
  EXPECT_EQ(at(6, 2), 191);
  EXPECT_EQ(at(7, 3), 191);
  EXPECT_EQ(at(7, 2), 0);
  // The scene's bottom quarter: ramps of red, green and blue.
  EXPECT_EQ(ColourBarsRgb(15, 7, 16, 8), (std::array<std::uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(ColourBarsRgb(0, 7, 16, 8), (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(ColourBarsRgb(3, 0, 16, 8), (std::array<std::uint8_t, 3>{191, 191, 0}));  // the top: yellow bar
  // ...delivered first: row 0 (G B) holds the blue ramp's end, row 1 (R G) the red ramp.
  EXPECT_EQ(at(15, 0), 255);
  EXPECT_EQ(at(4, 1), 68);  // 4 * 255 / 15
  EXPECT_EQ(at(14, 1), 0);  // column 14 lies in the blue third
  const std::vector<std::uint8_t> deep = ColourBarsFrame(16, 8, 2, 0, 16 * 8 * 2 + 4);
  EXPECT_EQ(deep.size(), 16u * 8 * 2 + 4);
  EXPECT_EQ(deep[(3 * 16 + 10) * 2], 191);  // 191 * 257 = 0xBFBF
  EXPECT_EQ(deep[(3 * 16 + 10) * 2 + 1], 191);
}

}  // namespace
}  // namespace vondra::sim

namespace vondra::sim {
namespace {

// Frames in the format the host names are the size the host reads for that format (its
// frame-size rule), for every code, including a region whose pixel count is odd.
TEST(WireFormats, EveryFormatIsTheSizeTheHostReads) {
  for (std::uint8_t format = 0; format < 20; ++format) {
    for (const auto& [w, h] : {std::pair{1280u, 1024u}, std::pair{7u, 5u}}) {
      FrontBuffer frame;
      frame.pixelFormat = format;
      EXPECT_EQ(WireFrameBytes(format, std::uint64_t{w} * h), FrontBuffer::CalcBytes(frame, w, h))
          << int(format) << " " << w << "x" << h;
    }
  }
  EXPECT_EQ(WireFormatOf(8).sampleBytes, 3u);   // RGB888
  EXPECT_EQ(WireFormatOf(13).depth, 11u);       // RAW11
  EXPECT_EQ(WireFormatOf(17).depth, 16u);       // HDR12HL: 16 bits
  EXPECT_FALSE(WireFormatOf(5).drawn);          // YUV411: the counter pattern
  EXPECT_TRUE(WireFormatOf(11).encoded);        // UYVY: drawn, then encoded
  EXPECT_TRUE(WireFormatOf(7).encoded);         // YUV444 likewise
  EXPECT_EQ(WireFormatOf(7).sampleBytes, 3u);
}

// A level at a depth keeps its top 8 bits; a deep frame's samples stay below 2^depth; three
// bytes a pixel are blue, green, red without a mosaic.
TEST(WireFormats, LevelsAtTheirDepthAndColourPixels) {
  EXPECT_EQ(DeepSample(191, 8), 191);
  EXPECT_EQ(DeepSample(191, 10), 0x2FE);  // 191 * 257 = 0xBFBF
  EXPECT_EQ(DeepSample(191, 12), 0xBFB);
  EXPECT_EQ(DeepSample(255, 12), 0xFFF);
  EXPECT_EQ(DeepSample(191, 16), 0xBFBF);
  const std::vector<std::uint8_t> raw12 = ColourBarsFrame(16, 8, 2, 0, 16 * 8 * 2, kIdentityResponse, 12);
  for (std::size_t i = 0; i + 1 < raw12.size(); i += 2) ASSERT_LT(raw12[i] | (raw12[i + 1] << 8), 4096) << i;
  EXPECT_EQ(raw12[(3 * 16 + 10) * 2] | (raw12[(3 * 16 + 10) * 2 + 1] << 8), 0xBFB);  // the red bar's red sample
  const std::vector<std::uint8_t> bgr = ColourBarsFrame(16, 8, 3, 0xFF, 16 * 8 * 3);
  // Delivered row 2 shows scene row 5, a bar; column 3 is the yellow bar (red and green).
  const std::uint8_t* yellow = bgr.data() + (2 * 16 + 3) * 3;
  EXPECT_EQ(yellow[0], 0);
  EXPECT_EQ(yellow[1], 191);
  EXPECT_EQ(yellow[2], 191);
  // The field at a depth: its 8-bit levels scaled, the dark signal included.
  SensorScene field;
  field.vignetting = 0;
  field.darkPattern = 0;
  const std::vector<std::uint8_t> f14 = SceneFrame(field, 4, 2, 2, 16, 14);
  EXPECT_EQ(f14[0] | (f14[1] << 8), DeepSample(168, 14));
  const std::vector<std::uint8_t> plain = SceneFrame(field, 4, 2, 2, 16);
  EXPECT_EQ(plain[0] | (plain[1] << 8), 168);  // without a depth: the level as it is
}


// The encoded layouts: the host's own conversions give the drawn pixels back (within the
// rounding of its truncating tables), and the packed bytes are pinned.
TEST(WireFormats, YuvAndPackedLayoutsDecodeToWhatWasDrawn) {
  const std::vector<std::uint8_t> bgr = ColourBarsFrame(16, 8, 3, 0xFF, 16 * 8 * 3);
  for (const bool uyvy : {true, false}) {
    SCOPED_TRACE(uyvy ? "UYVY" : "VUYY");
    const std::vector<std::uint8_t> wire = EncodeYuv422(bgr.data(), 16 * 8, uyvy, 16 * 8 * 2);
    std::vector<std::uint8_t> back(16 * 8 * 3);
    (uyvy ? UyvyToRgb24 : VuyyToRgb24)(wire.data(), back.data(), 16, 8);
    // Both pixels of a group alike (a group shares its chroma): the pixels come back.
    int groups = 0;
    for (std::size_t g = 0; g < 16 * 8 / 2; ++g) {
      if (!std::equal(&bgr[6 * g], &bgr[6 * g + 3], &bgr[6 * g + 3])) continue;
      ++groups;
      for (std::size_t i = 6 * g; i < 6 * g + 6; ++i) ASSERT_NEAR(back[i], bgr[i], 3) << i;
    }
    EXPECT_GT(groups, 40);
  }
  // YUV444: every pixel its own chroma, so every pixel comes back, edges between bars
  // too, as far as YUV holds the colour at all (a ramp's fully saturated end, red 255 alone,
  // lies outside what the tables can give).
  {
    const std::vector<std::uint8_t> wire = EncodeYuv444(bgr.data(), 16 * 8, 16 * 8 * 3);
    std::vector<std::uint8_t> back(16 * 8 * 3);
    Yuv444ToRgb24(wire.data(), back.data(), 16, 8);
    int pixels = 0;
    for (std::size_t i = 0; i < back.size(); i += 3) {
      if (std::max({bgr[i], bgr[i + 1], bgr[i + 2]}) > 191) continue;
      ++pixels;
      for (std::size_t k = i; k < i + 3; ++k) ASSERT_NEAR(back[k], bgr[k], 3) << "YUV444 " << k;
    }
    EXPECT_GT(pixels, 16 * 6) << "every bar pixel and part of the ramps";
    // Rows of an odd width are padded to 4 bytes in the output, never in the wire.
    const std::uint8_t odd[9] = {0, 0, 191, 191, 191, 0, 0, 191, 0};  // red, cyan, green
    const std::vector<std::uint8_t> three = EncodeYuv444(odd, 3, 9);
    std::vector<std::uint8_t> rows(24, 0xEE);
    Yuv444ToRgb24(three.data(), rows.data(), 1, 3);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(rows[4 * r + k], odd[3 * r + k], 3) << r << " " << k;
      EXPECT_EQ(rows[4 * r + 3], 0xEE) << "padding untouched";
    }
  }
  // Grey 128 at full chroma balance: luma 126 (1.164 x 110 = 128), chroma 128.
  const std::uint8_t grey[6] = {128, 128, 128, 128, 128, 128};
  EXPECT_EQ(EncodeYuv422(grey, 2, true, 4), (std::vector<std::uint8_t>{128, 126, 128, 126}));
  EXPECT_EQ(EncodeYuv422(grey, 2, false, 4), (std::vector<std::uint8_t>{128, 128, 126, 126}));
  EXPECT_EQ(EncodeYuv444(grey, 1, 3), (std::vector<std::uint8_t>{128, 126, 128}));

  const std::uint16_t samples[8] = {0x3FF, 0x001, 0x2AA, 0x155, 0x0F0, 0x000, 0x200, 0x0AB};
  std::vector<std::uint8_t> le;
  for (const std::uint16_t v : samples) le.push_back(static_cast<std::uint8_t>(v)), le.push_back(static_cast<std::uint8_t>(v >> 8));
  // v = 0x3FF | 1 << 10 | 0x2AA << 20 | 0x155 << 30, big-endian in five bytes.
  EXPECT_EQ(PackRaw10(le.data(), 4, 5), (std::vector<std::uint8_t>{0x55, 0x6A, 0xA0, 0x07, 0xFF}));
  EXPECT_EQ(PackRaw12(le.data(), 2, 3), (std::vector<std::uint8_t>{0xFF, 0x13, 0x00}));
  for (const bool ten : {true, false}) {
    const std::uint32_t w = 8, h = 1;
    std::vector<std::uint8_t> buffer = ten ? PackRaw10(le.data(), 8, 16) : PackRaw12(le.data(), 8, 16);
    buffer.resize(w * h * 2);
    if (ten) kernels::UnpackRaw10Pack(buffer.data(), 0, w, h, false);
    else kernels::UnpackRaw12Pack(buffer.data(), 0, w, h, false);
    for (std::size_t i = 0; i < 8; ++i)
      EXPECT_EQ(buffer[2 * i] | buffer[2 * i + 1] << 8, samples[i]) << (ten ? "RAW10PACK " : "RAW12PACK ") << i;
  }
}

}  // namespace
}  // namespace vondra::sim
