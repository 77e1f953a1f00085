// Family 23 (family 22's sensor behind the FPGA with I/O lines) against its register-level
// simulated camera: the FPGA id and version at open, the start, the sixteen-entry exposure
// list and its long-exposure mode, burst counts, transfer pacing, the I/O lines through the
// exported interface, and frames made only on an external trigger edge.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/front_buffer.h"
#include "device/tests/usb_test_support.h"
#include "frame_means.h"
#include "sim/sim_cmos_sensor.h"
#include "testsupport/wait.h"
#include "vondra/vondra.h"

namespace vondra {
namespace cmos23_family_test {

using P = std::pair<std::uint16_t, std::uint16_t>;
using Pairs = std::vector<P>;
using cmos22::Sensor;

constexpr std::uint16_t kProductId = 0x13DE;

// The 16-bit register writes of a log in order: masked single writes and the tagged
// entries of bulk hardware lists; `lists` receives each bulk list on its own.
Pairs Writes16(const std::vector<sim::RequestRecord>& log, std::vector<Pairs>* lists = nullptr) {
  // A register written twice appears twice here, in the order sent, so a test can check the
  // sequence with Contains or just the final value with Last.
  Pairs out;
  for (const auto& r : log) {
    if (r.request == 0x0B) out.emplace_back(r.plainIndex, r.plainValue);
    if (r.request != 0x22 || r.IsIn()) continue;
    Pairs list;
    // Joins two bytes with the low one first. An entry is three such words, tag, register and
    // value: the bytes BA 02 01 10 01 EE give {0x1001, 0xEE01}.
    const auto le = [&](std::size_t i) { return static_cast<std::uint16_t>(r.data[i] | r.data[i + 1] << 8); };
    // The bound keeps le(i + 4) inside the data, since it reads up to byte i + 5. A tail shorter
    // than six bytes is left out.
    for (std::size_t i = 0; i + 6 <= r.data.size(); i += 6) {
      // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
      // be used in a function that returns Pairs.
      EXPECT_EQ(le(i), 0x02BA);
      list.emplace_back(le(i + 2), le(i + 4));
    }
    out.insert(out.end(), list.begin(), list.end());
    if (lists) lists->push_back(list);
  }
  return out;
}
// Empty when the register was never written, which a test can tell apart from a written 0.
std::optional<std::uint16_t> Last(const Pairs& all, std::uint16_t reg) {
  std::optional<std::uint16_t> v;
  for (const P& p : all)
    if (p.first == reg) v = p.second;
  return v;
}
// The run must appear unbroken and in order. It may span single writes and bulk lists, since
// Writes16 joins both into one sequence.
bool Contains(const Pairs& all, const Pairs& run) {
  return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

class Cmos23Test : public test::UsbSimTest {
 protected:
  Cmos23Test() { TraceFlags.store(0); }

  // The cast is unchecked, so the persona must be one whose model is a CmosFpgaSensor, as
  // "usb-cmos23" is here.
  static sim::CmosFpgaSensor& Sensor23(const sim::Persona& p) {
    return static_cast<sim::CmosFpgaSensor&>(*p.sensorModel);
  }
  // Opens the camera class directly, without the camera object that would normally own it, and
  // returns it with an empty request log, so that a test sees just the requests of its own calls.
  std::unique_ptr<CSonyCmosCam23> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    auto cam = std::make_unique<CSonyCmosCam23>(ProcessLibrary().Host(), ModelFor(kProductId), nullptr,
                                                dev->Path().c_str());
    // The camera gets pointers to the fixture's own fields. They outlive any camera a test holds,
    // and a change to them reaches the camera after it is open.
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    // ModelOpen is called directly here, so the helper also sets the open result by hand.
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }

  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = kFormatRaw8;
};

TEST_F(Cmos23Test, OpenChecksTheFpgaIdAt0xFF00AndKeepsItsVersion) {
  {
    sim::Persona p = Persona("usb-cmos23");
    Sensor23(p).spec.fpgaVersion = 0x0405;
    // The id comes late, after some reads, so the open succeeds only if it keeps asking.
    Sensor23(p).fpgaIdAfterReads = 3;
    auto dev = Attach(p);
    auto cam = Opened(dev);
    std::uint32_t version = 0;
    ASSERT_EQ(cam->GetFpgaVersion(&version), S_OK);
    EXPECT_EQ(version, 0x0405u);
  }
  sim::Persona silent = Persona("usb-cmos23");
  Sensor23(silent).fpgaIdAfterReads = sim::CmosFpgaSensor::kNever;
  auto dev = Attach(silent);
  // Built by hand because Opened expects S_OK, while this open has to fail.
  CSonyCmosCam23 cam(ProcessLibrary().Host(), ModelFor(kProductId), nullptr, dev->Path().c_str());
  EXPECT_EQ(cam.ModelOpen(), kDeviceNotAnswering);
}

TEST_F(Cmos23Test, StartSendsTheInitialListTheModeTableAndTheWindowInBulk) {
  auto dev = Attach("usb-cmos23");
  auto cam = Opened(dev);
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  std::vector<Pairs> lists;
  const Pairs w = Writes16(dev->Log(), &lists);
  // Stops the test before lists[0] to lists[2] are indexed if the start sent fewer bulk lists.
  ASSERT_GE(lists.size(), 3u);
  EXPECT_EQ(lists[0], (Pairs{{0x1001, 0xEE01}, Sensor(0x00, 0x04), Sensor(0x03, 0x10), Sensor(0x07, 0x01),
                             Sensor(0x51, 0x08), {0x1001, 0x1300}, {0x1F04, 0xEE}}));
  EXPECT_EQ(lists[1], cmos22::ModeTable(0, false, false));
  // The sizes go out with a margin of 40, split into bytes: 4168 + 40 = 4208 = 0x1070 gives 0x70
  // and 0x10, and 6224 + 40 = 6264 = 0x1878 gives 0xDD78 and 0xDE18. Register 0x0800 takes the
  // width in units of four pixels, 1556.
  EXPECT_EQ(lists[2], (Pairs{Sensor(0xA7, 0x01), {0x1001, 0xD804}, Sensor(0x08, 25), Sensor(0x09, 0),
                             Sensor(0x0A, (4168 + 40) & 0xFF), Sensor(0x0B, (4168 + 40) >> 8), Sensor(0xA8, 0),
                             Sensor(0xA9, 0), {0x1001, 0xDD00 + ((6224 + 40) & 0xFF)},
                             {0x1001, 0xDE00 + ((6224 + 40) >> 8)}, {0x0800, 6224 / 4}, {0x0900, 4168}, {0x0A00, 6},
                             {0x0B00, 45}}));
  // Between them the single writes: high-bit flag, readout index, ADC mode.
  const Pairs singles = {{0x0200, 0}, {0x0400, 0}, {0x1F02, 1}};
  // Collected again from the log because Writes16 mixes the bulk entries in. Comparing the whole
  // list also catches an extra single write.
  Pairs got;
  for (const auto& r : dev->Log())
    if (r.request == 0x0B) got.emplace_back(r.plainIndex, r.plainValue);
  EXPECT_EQ(got, singles);
  EXPECT_FALSE(Last(w, 0xEE00).has_value()) << "the stream is armed by PrepareStream";
}

TEST_F(Cmos23Test, ExposureGoesOutAsTheSixteenEntryList) {
  auto dev = Attach("usb-cmos23");
  auto cam = Opened(dev);
  // No start has run, so the test sets the window height and the line length that the expected
  // numbers below are worked out from.
  cam->WindowHeight = 4168;
  cam->LineLength = 1200;
  ASSERT_EQ(cam->SetExpoTime(10000), S_OK);
  std::vector<Pairs> lists;
  Writes16(dev->Log(), &lists);
  ASSERT_EQ(lists.size(), 2u);
  // Coarse mode: 600 lines, frame 4224, shutter 1812, D = 3624 lines.
  EXPECT_EQ(lists[0], (Pairs{{0x1F0A, 0}, {0x1F0B, 4224}, Sensor(0x18, 0x14), Sensor(0x19, 0x07)}));
  // q is 4224 - 1800 = 2424, so its high word is 0.
  const std::uint32_t q = 4224 - 2'160'000 / 1200;
  // Line counts become time by line length times 0.694...: w is about 3,020,000 and c is
  // 3,546,666, which splits into the words 54 and 7,722.
  const auto w = static_cast<std::uint32_t>(3624.0 * 1200 * 0.6944444444444444);
  const auto c = static_cast<std::uint32_t>((4168 + 88) * 1200 * 0.6944444444444444);
  // Fifty counts per microsecond make 500,000, sent as the three words 0, 7 and 41,248.
  const std::uint64_t t = 10000 * 50;
  EXPECT_EQ(lists[1], (Pairs{{0x0500, 0}, {0x0600, 4224}, {0x1F06, q >> 16}, {0x1F07, q & 0xFFFF},
                             {0xEC05, t >> 32}, {0xEC06, (t >> 16) & 0xFFFF}, {0xEC10, t & 0xFFFF},
                             {0xEC30, w >> 16}, {0xEC31, w & 0xFFFF}, {0xEC24, 0}, {0xEC0C, c >> 16},
                             {0xEC25, c & 0xFFFF}, {0xEC62, 0}, {0xEC63, 601}, {0xEC66, 4168 + 56}, {0x1F0C, 0}}));
}

TEST_F(Cmos23Test, OldFpgaSendsOnlyTheShutterPairBeforeTheList) {
  sim::Persona p = Persona("usb-cmos23");
  Sensor23(p).spec.fpgaVersion = 0x0405;
  auto dev = Attach(p);
  auto cam = Opened(dev);
  cam->WindowHeight = 4168;
  ASSERT_EQ(cam->SetExpoTime(10000), S_OK);
  std::vector<Pairs> lists;
  Writes16(dev->Log(), &lists);
  ASSERT_EQ(lists.size(), 2u);
  // The same shutter 1812 as on the newer FPGA, but without the 0x1F0A and 0x1F0B entries that
  // carry the frame length there. The sixteen-entry list still follows.
  EXPECT_EQ(lists[0], (Pairs{Sensor(0x18, 0x14), Sensor(0x19, 0x07)}));
  EXPECT_EQ(lists[1].size(), 16u);
}

TEST_F(Cmos23Test, LongExposureModeStartsAtExactlyFiveSecondsInTriggerMode) {
  auto dev = Attach("usb-cmos23");
  auto cam = Opened(dev);
  cam->WindowHeight = 4168;
  cam->KeepTriggerMode(1);
  // A burst is stored before the mode changes, because entering or leaving long exposure has to
  // send the count again in the form that mode uses.
  ASSERT_EQ(cam->SetBurstCount(3), S_OK);
  dev->ClearLog();
  ASSERT_EQ(cam->SetExpoTime(5'000'000), S_OK);
  Pairs w = Writes16(dev->Log());
  EXPECT_EQ(cam->LongExposure, 1);
  EXPECT_EQ(cam->ShortExposureSeen, 1);
  EXPECT_TRUE(Contains(w, {Sensor(0x03, 0x11), {0xEC69, 1}, {0x1F03, 1}, {0xEC0E, 0}, {0xEC03, 5}}))
      << "enter list, then the burst of 3 as 2 x 3 - 1";
  EXPECT_EQ(Last(w, 0x1F0C), std::optional<std::uint16_t>(1));
  dev->ClearLog();
  // One microsecond under the boundary leaves the mode: the enter list is undone in another order,
  // and the burst goes back to plain 3.
  ASSERT_EQ(cam->SetExpoTime(4'999'999), S_OK);
  w = Writes16(dev->Log());
  EXPECT_EQ(cam->LongExposure, 0);
  EXPECT_TRUE(Contains(w, {{0x1F03, 0}, Sensor(0x03, 0x10), {0xEC69, 0}, {0x1001, 0xEE01}, {0xEC0E, 0}, {0xEC03, 3}}));
  // In video mode the boundary means nothing.
  cam->KeepTriggerMode(0);
  ASSERT_EQ(cam->SetExpoTime(6'000'000), S_OK);
  EXPECT_EQ(cam->LongExposure, 0);
}

TEST_F(Cmos23Test, BurstCountZeroIsRefusedAndStoresNothing) {
  auto dev = Attach("usb-cmos23");
  auto cam = Opened(dev);
  // A valid count comes first, so the test can show that the refused zero leaves both the stored 7
  // and the registers alone.
  ASSERT_EQ(cam->SetBurstCount(7), S_OK);
  dev->ClearLog();
  EXPECT_EQ(cam->SetBurstCount(0), E_INVALIDARG);
  EXPECT_EQ(cam->BurstCount, 7u);
  EXPECT_TRUE(Writes16(dev->Log()).empty());
  EXPECT_EQ(cmos23::ProgrammedBurst(3, true), 5u);
  EXPECT_EQ(cmos23::ProgrammedBurst(3, false), 3u);
}

TEST_F(Cmos23Test, TransferPacingAndBlocksOfTheFullFrame) {
  const cmos23::TransferProgram t = cmos23::Transfer(6224, 4168, false, false);
  // The image is 6224 x 4168 = 25,941,632 bytes, and the transfer counts 4,096 more. The pacing
  // entries below carry this total in two words: 395 x 65,536 + 59,008.
  EXPECT_EQ(t.bytes, 25'945'728u);
  EXPECT_EQ(t.frameInterval, 18);
  EXPECT_EQ(t.pacing[0], P(0xB600, 18));
  EXPECT_EQ(t.pacing[1], P(0xB800, 59'008));
  EXPECT_EQ(t.pacing[2], P(0xBA00, 395));
  EXPECT_EQ(t.geometry, (Pairs{{0x5A00, 44}, {0x5C00, 25'333}, {0x5E00, 0}}));
  EXPECT_EQ(cmos23::Transfer(6224, 4168, false, true).pacing[0], P(0xB600, 0)) << "real-time: no pacing";
}

// ---------------------------------------------------------------- through the camera object

struct Counter {
  // Atomic because the test polls the count while the camera is still delivering frames through
  // V1.
  std::atomic<int> frames{0};
  static void V1(const void* image, const VondraImageHeader* header, int, void* ctx) {
    // A call without an image or without a header is not counted as a frame.
    if (image && header) ++static_cast<Counter*>(ctx)->frames;
  }
};

TEST_F(Cmos23Test, IoLineModesAndLevelsAreWrittenAndReadBackThroughTheExportedInterface) {
  auto dev = Attach("usb-cmos23");
  HVondra h = Vondra_Open(dev->Path().c_str());
  ASSERT_NE(h, nullptr);
  struct Case {
    unsigned line, set, get;
    int value;
    std::uint16_t reg;
  };
  const Case cases[] = {
      {0, 14, 13, 2, 0xEC01},   // trigger source: line 2
      {0, 18, 17, 4, 0xEC03},   // burst count
      {0, 10, 9, 1, 0xEC02},    // trigger edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(Vondra_IoControl(h, c.line, c.set, c.value, nullptr), S_OK);
    EXPECT_EQ(dev->Register16(c.reg), c.value);
    // None of the cases uses -1, so a read that leaves the variable untouched cannot pass.
    int back = -1;
    ASSERT_EQ(Vondra_IoControl(h, c.line, c.get, 0, &back), S_OK);
    EXPECT_EQ(back, c.value);
  }
  EXPECT_EQ(dev->Register16(0xEC0E), 0) << "the burst count's high word goes out too";
  EXPECT_EQ(Vondra_IoControl(h, 0, 18, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(dev->Register16(0xEC03), 4) << "a refused count writes nothing";
  Vondra_Close(h);
}

TEST_F(Cmos23Test, InTriggerModeAFrameComesOnlyOnAnEdgeOfTheSelectedInputLine) {
  auto dev = Attach("usb-cmos23");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(dynamic_cast<ImplSonyCmosCam23*>(cam), nullptr);
  // The frames are taken raw, and size 2 with a 2 ms exposure keeps each one small and quick.
  cam->Store()->rawOn = true;
  ASSERT_EQ(cam->put_eSize(2), S_OK);
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(2000), S_OK);
  ASSERT_EQ(cam->putAccessoryOption(11, 1), S_OK);  // trigger mode
  Counter counter;
  ASSERT_EQ(cam->start(&Counter::V1, nullptr, nullptr, nullptr, nullptr, &counter, nullptr, nullptr, nullptr, nullptr, 0),
            S_OK);
  ASSERT_EQ(cam->IoControl(0, 14, 0, nullptr), S_OK);  // trigger source: input line 0
  EXPECT_EQ(dev->Register16(0xEC00), 1) << "triggering on";
  // The frame asked for comes when the line says so: a line source sends no pulse.
  ASSERT_EQ(cam->trigger(1), S_OK);
  EXPECT_EQ(dev->Register16(0xEC03), 1);
  // The absence of a frame cannot be waited for, so a fixed pause, long against the 2 ms exposure,
  // gives a wrong frame time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(counter.frames.load(), 0) << "no frame without an edge";
  dev->PulseInputLine(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(counter.frames.load(), 0) << "an edge on another line";
  dev->PulseInputLine(0);
  // Here a frame is due, so the test polls and goes on as soon as it comes. The pause after it
  // would show a second frame from the same edge.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return counter.frames.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(counter.frames.load(), 1) << "one frame for one edge";
  // The callback's context is the local counter, so the camera is closed before the counter goes
  // out of scope.
  cam->close();
}

TEST_F(Cmos23Test, InVideoModeTheCameraStreamsAndItsBrightnessFollowsTheExposure) {
  auto dev = Attach("usb-cmos23");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  cam->Store()->rawOn = true;
  ASSERT_EQ(cam->put_eSize(2), S_OK);
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  // With automatic exposure off and the gain fixed, the exposure time is the one setting that
  // changes between the two measurements.
  ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(4000), S_OK);
  FrameMeans<std::uint8_t> means;
  ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &means, nullptr, nullptr,
                       nullptr, nullptr, 0),
            S_OK);
  const double once = means.Settled(1);
  ASSERT_GT(once, 0.0);
  ASSERT_EQ(cam->put_ExpoTime(8000), S_OK);
  // The earlier mean is passed in so the new one can be told from it. Twice the exposure must give
  // twice the brightness, within 0.05.
  EXPECT_NEAR(means.Settled(1, once) / once, 2.0, 0.05);
  // The register holds the width divided by four: 516 stands for the 2,064 columns of size 2.
  EXPECT_EQ(dev->Register16(0x0800) * 4u, 2064u);
  cam->close();
}

}  // namespace cmos23_family_test
}  // namespace vondra
