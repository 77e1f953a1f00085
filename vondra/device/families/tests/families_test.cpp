// The sensor families against the simulated camera: the CCD family's 32-bit hardware
// register sequences for cooling, fan and thermometer; the CMOS bridge's two-address
// register writes and reads; the family request codes; and the 2630 bridge's silent
// legacy modes, bulk-stop polling and challenge self check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/library.h"
#include "device/families/c2630.h"
#include "device/families/c2630_challenge.h"
#include "device/families/cmos.h"
#include "device/families/sony_ccd.h"
#include "device/families/sony_cmos.h"
#include "device/tests/usb_test_support.h"

namespace vondra {
namespace {

using test::Req;
using test::Requests;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using test::HwWrites;

// Fixture for the family tests. It adds a helper that opens a camera of a chosen family on a
// simulated device, and a reading of the time slept so far, so that tests can check both the
// requests sent and the waits between them.
class FamilyTest : public test::UsbSimTest {
 protected:
  // Builds the camera on the device's path and opens it directly through bOpenUSB, then stamps
  // OpenState itself. The log is cleared last, so a test sees only the requests it causes and none
  // from the open.
  template <class Family>
  std::unique_ptr<Family> Open(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model,
                               std::uint8_t c2630Mode = 0) {
    auto cam = std::make_unique<Family>(ProcessLibrary().Host(), &resolution_, 1, model, nullptr, dev->Path().c_str(), 2, c2630Mode);
    EXPECT_EQ(cam->bOpenUSB(true, false), S_OK);
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }
  // A running total in milliseconds; tests take the difference around a call to get that call's
  // own waits.
  std::uint64_t Slept() const { return clock_.SleptMs(); }
  std::uint8_t resolution_ = 0;
};

// ---------------------------------------------------------------- CSonyCcd

using P = std::pair<std::uint16_t, std::uint32_t>;

// Checks the whole write order for each level, not just the duty: 0xB000 is released first, then
// 0x2400 gets 1000, and the duty goes to 0x2300 last.
TEST_F(FamilyTest, CcdFanDutyFollowsTheLevelAndLevelZeroStopsTheFan) {
  auto dev = Attach("usb-mono");
  auto cam = Open<CSonyCcd>(dev, ModelFor(0x101A));
  struct Case {
    std::uint32_t level, duty;
  };
  // Level 4 is the first one past the listed duties and 7 lies well beyond it; both must fall
  // through to 100 %.
  for (const Case c : {Case{1, 20}, Case{2, 30}, Case{3, 35}, Case{4, 100}, Case{7, 100}}) {
    dev->ClearLog();
    const std::uint64_t before = Slept();
    ASSERT_EQ(cam->SetFan(c.level), S_OK);
    EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0xB000, 0}, P{0x2400, 1000}, P{0x2300, c.duty})) << c.level;
    EXPECT_EQ(Slept() - before, 30u);
  }
  dev->ClearLog();
  const std::uint64_t before = Slept();
  ASSERT_EQ(cam->SetFan(0), S_OK);
  EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0xE000, 0}, P{0xF000, 0}));
  EXPECT_EQ(Slept() - before, 20u);
}

// Covers switching on, switching off, the target's encoding and a failure in the middle of the
// switch-on table, each with a freshly cleared log.
TEST_F(FamilyTest, CcdCoolerSwitchesWithItsTableAndPower) {
  auto dev = Attach("usb-mono");
  auto cam = Open<CSonyCcd>(dev, ModelFor(0x101A));
  std::uint64_t before = Slept();
  ASSERT_EQ(cam->SetTec(true), S_OK);
  EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0xB000, 0}, P{0xD000, 0}, P{0xA000, 48}, P{0x2700, 1}));
  EXPECT_EQ(Slept() - before, 10u + 10 + 20 + 100);

  dev->ClearLog();
  before = Slept();
  ASSERT_EQ(cam->SetTec(false), S_OK);
  EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0x2700, 0}, P{0xF000, 0}));
  EXPECT_EQ(Slept() - before, 110u);

  dev->ClearLog();
  ASSERT_EQ(cam->SetTecTarget(-50), S_OK);
  // -50 tenths is 65536 - 50 = 65486, or 0xFFCE. The upper half of the 32-bit register must stay
  // 0, so a sign-extended 0xFFFFFFCE would fail here.
  EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0x2600, 0xFFCE}));
  EXPECT_EQ(dev->Register32(0x2600), 0xFFCEu);

  // A table stops at its first failure, and the failure is the answer.
  dev->ClearLog();
  // The first 0x0D request passes and the next one times out, so 0xB000 is the one write that
  // appears and the writes to 0xA000 and 0x2700 are not attempted.
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0D, .skip = 1});
  EXPECT_EQ(cam->SetTec(true), E_DEVICENOTANSWERING);
  EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0xB000, 0}));
}

// Each reading first writes 0 to its own register twice and then reads that register with request
// 0x0C. The second half of the test checks the value each method gives when the read fails.
TEST_F(FamilyTest, CcdReadingsLatchTwiceThenReadTheRegister) {
  auto dev = Attach("usb-mono");
  auto cam = Open<CSonyCcd>(dev, ModelFor(0x101A));
  EXPECT_FLOAT_EQ(cam->ReadTemperature(), -20.0f);
  EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0x6000, 0}, P{0x6000, 0}));
  EXPECT_EQ(dev->Log().back().request, 0x0C);
  EXPECT_EQ(dev->Log().back().index, 0x6000);

  dev->ClearLog();
  std::uint32_t volts = 0;
  EXPECT_EQ(cam->GetTecVoltage(&volts), S_OK);
  EXPECT_EQ(volts, 0x0C80u);
  EXPECT_THAT(HwWrites(dev->Log()), ElementsAre(P{0x8000, 0}, P{0x8000, 0}));

  std::uint32_t version = 0;
  EXPECT_EQ(cam->GetFpgaVersion(&version), S_OK);
  EXPECT_EQ(version, 0x0203u);
  // With this content in the version register the query must answer E_NOTIMPL instead of passing
  // on a number.
  dev->SetRegister32(0xFFF0, 0x99999999u);
  EXPECT_EQ(cam->GetFpgaVersion(&version), E_NOTIMPL);

  // Two 0x0C requests in a row time out, so a single repeated attempt cannot rescue the reading.
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0C, .times = 2});
  EXPECT_FLOAT_EQ(cam->ReadTemperature(), kNoTemperature);
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0C, .times = 2});
  EXPECT_EQ(cam->GetTecVoltage(&volts), E_DEVICENOTANSWERING);
  EXPECT_EQ(volts, 0xFFFFFFFFu);
}

// The device object outlives the camera, so its log can still be read after the camera's
// destructor has run the close.
TEST_F(FamilyTest, CcdCloseStopsCoolerAndFanThroughTheFamilyRegisters) {
  auto dev = Attach("usb-mono");
  {
    auto cam = Open<CSonyCcd>(dev, ModelFor(0x101A));
    cam->SetFan(2);
    dev->ClearLog();
  }
  // Destroying the device closes it with the family's sequences, not the defaults.
  const auto log = dev->Log();
  // The first pair of writes is the SetTec(false) sequence and the second pair the SetFan(0)
  // sequence, the same ones the tests above check alone. 0xF000 appears twice because both
  // sequences end with it.
  EXPECT_THAT(HwWrites(log), ElementsAre(P{0x2700, 0}, P{0xF000, 0}, P{0xE000, 0}, P{0xF000, 0}));
  EXPECT_EQ(log.back().request, 0x88);
  EXPECT_FALSE(dev->IsOpen());
}

// ---------------------------------------------------------------- CSonyCmos

TEST_F(FamilyTest, CmosBridgeWritesEachRegisterThroughItsTwoAddresses) {
  auto dev = Attach("usb");
  auto cam = Open<CSonyCmos>(dev, ModelFor(0x6130));
  // 0x3012 splits into low byte 0x12, giving 0x1000 + 0x12 = 0x1012, and high byte 0x30, giving
  // 0x1100 | 0x30 = 0x1130.
  ASSERT_EQ(cam->WriteSonyReg(0x3012, 0x1234), S_OK);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0B, false, 0x1234, 0x1012}, Req{0x0B, false, 0x1234, 0x1130}));
  // Both requests travel masked.
  EXPECT_EQ(dev->Log()[0].index, 0x1012 ^ dev->ScramblerWord());

  dev->ClearLog();
  // Six words make three pairs: two register writes with a 25 ms wait between them.
  const std::uint16_t table[] = {0x0100, 1, 0xFFFF, 25, 0x0200, 2};
  const std::uint64_t before = Slept();
  ASSERT_EQ(cam->WriteSonyRegTable(table, 6), S_OK);
  // Each register write costs two requests and the wait costs none, hence four.
  EXPECT_EQ(dev->Log().size(), 4u);
  EXPECT_EQ(Slept() - before, 25u);
  // Both registers have low byte 0x00 and so share bridge address 0x1000, where the later value 2
  // replaces the earlier 1.
  EXPECT_EQ(dev->Register16(0x1000), 2);  // 0x0200: low byte 0x00, high byte 0x02
  EXPECT_EQ(dev->Register16(0x1102), 2);
}

// A Sony CMOS bridge: register selections do not store.
sim::Persona BridgePersona(sim::Persona p) {
  // Without this the simulated device would store the zero that a selection carries, overwriting
  // the very register about to be read.
  p.bridgeReadSelect = true;
  return p;
}

// Reads the same register with and without selection, so the only difference in the log is the
// pair of 0x0B requests in front.
TEST_F(FamilyTest, CmosReadsSelectTheRegisterUnlessDirectReadIsSet) {
  auto dev = Attach(BridgePersona(Persona("usb")));
  auto cam = Open<CSonyCmos>(dev, ModelFor(0x6130));
  dev->SetRegister16(0x3A00, 0x0456);
  EXPECT_EQ(cam->ReadSonyReg(0x3A00), 0x0456u);
  // ReadSonyReg sends the two selections itself. The two 0x0A requests come from its single
  // VenReadReg call.
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0B, false, 0, 0x3A00}, Req{0x0B, false, 0, 0x3A00},
                                                Req{0x0A, true, 0, 0x3A00}, Req{0x0A, true, 0, 0x3A00}));

  const std::uint64_t before = Slept();
  ASSERT_EQ(cam->WriteRegSettled(1, 0x3F00), S_OK);
  EXPECT_EQ(cam->DirectRead, 1);
  // 20 ms before the request plus 100 ms after it.
  EXPECT_EQ(Slept() - before, 120u);
  dev->ClearLog();
  EXPECT_EQ(cam->ReadSonyReg(0x3A00), 0x0456u);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0A, true, 0, 0x3A00}, Req{0x0A, true, 0, 0x3A00}));

  // One VenReadReg call makes two 0x0A requests, so both have to time out for the read to fail.
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0A, .times = 2});
  EXPECT_EQ(cam->ReadSonyReg(0x3A00), 0xFFFFFFFFu);
}

TEST_F(FamilyTest, CmosFanOffClearsDirectReadAndRunsTheStopTable) {
  auto dev = Attach("usb");
  auto cam = Open<CSonyCmos>(dev, ModelFor(0x6130));
  // Set by hand so that the test can tell the two paths apart: switching the fan on must leave it
  // at 1, and switching it off must clear it.
  cam->DirectRead = 1;
  std::uint64_t before = Slept();
  ASSERT_EQ(cam->SetFan(1), S_OK);
  // The on path is a single write of 0 to 0xB000, split into 0x1000 and 0x11B0.
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0B, false, 0, 0x1000}, Req{0x0B, false, 0, 0x11B0}));
  EXPECT_EQ(Slept() - before, 20u);
  EXPECT_EQ(cam->DirectRead, 1);

  dev->ClearLog();
  before = Slept();
  ASSERT_EQ(cam->SetFan(0), S_OK);
  EXPECT_EQ(cam->DirectRead, 0);
  EXPECT_THAT(Requests(dev->Log()),
              ElementsAre(Req{0x0B, false, 0, 0x1000}, Req{0x0B, false, 0, 0x1127},    // 0x2700
                          Req{0x0B, false, 0, 0x1000}, Req{0x0B, false, 0, 0x11E0},    // 0xE000
                          Req{0x0B, false, 0, 0x1000}, Req{0x0B, false, 0, 0x11F0}));  // 0xF000
  // The first three waits are SetFan's own, and the last two come from the wait entries in its
  // stop table.
  EXPECT_EQ(Slept() - before, 20u + 20 + 100 + 20 + 20);
}

TEST_F(FamilyTest, CmosTecVoltageRegisterDependsOnTheProtocol) {
  // The two revisions lie on either side of 0x0100, where the expected register changes from
  // 0x7200 to 0x4600. Different contents in the two registers show which one was read.
  for (const std::uint16_t bcd : {std::uint16_t{0x0100}, std::uint16_t{0x0090}}) {
    sim::Persona p = BridgePersona(Persona("usb"));
    p.bcdDevice = bcd;
    auto dev = Attach(p);
    dev->SetRegister16(0x4600, 111);
    dev->SetRegister16(0x7200, 222);
    auto cam = Open<CSonyCmos>(dev, ModelFor(0x6130));
    std::uint32_t v = 0;
    ASSERT_EQ(cam->GetTecVoltage(&v), S_OK);
    EXPECT_EQ(v, bcd >= 0x100 ? 111u : 222u);
    // The camera closes while its device is still attached, and the bus is then emptied so that
    // the next round finds only its own device.
    cam.reset();
    bus_.DetachAll();
  }
}

// Puts junk in the high bytes of both thermometer registers to prove that the masks drop them
// before the raw value is put together.
TEST_F(FamilyTest, SensorTemperatureComesFromTheTwoThermometerRegisters) {
  auto dev = Attach("usb");
  auto cam = Open<CSonyCmos>(dev, ModelFor(0x6130));
  dev->SetRegister16(0x121E, 0xABF4);  // only the low bytes count: raw 0x01F4 = 500
  dev->SetRegister16(0x121F, 0xCD01);
  std::int16_t tenths = 0;
  ASSERT_EQ(cam->ReadSonyTemperature(&tenths), S_OK);
  EXPECT_EQ(tenths, 943);  // (246.312 - 500 x 0.304) x 10 = 943.12
  const auto writes = dev->Log(0x0B);
  // Two WriteSonyReg calls send two requests each, carrying the same value, so entries 0 and 2 are
  // the first requests of the two calls.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].plainValue, 0x1D01);
  EXPECT_EQ(writes[2].plainValue, 0x1D00);
  EXPECT_EQ(dev->Log(0x0A).size(), 4u);  // two reads of each register
}

// Two bytes as the board thermometer delivers them, and the temperature they must decode to.
struct BoardCase {
  std::uint8_t b0, b1;
  float celsius;
};

class BoardTemperatureTest : public FamilyTest, public ::testing::WithParamInterface<BoardCase> {};

// The first byte holds whole degrees as a signed number, and the top three bits of the second add
// eighths: 0x19, 0x20 is 25 + 1/8 = 25.125.
TEST_P(BoardTemperatureTest, ElevenBitTwosComplementInEighths) {
  auto dev = Attach("usb");
  auto cam = Open<CSonyCmos>(dev, ModelFor(0x6130));
  dev->SetBoardTemperature(GetParam().b0, GetParam().b1);
  EXPECT_FLOAT_EQ(cam->ReadTemperature(), GetParam().celsius);
}

// The last two cases are the ends of the 11-bit range: -1024 / 8 = -128 and 1023 / 8 = 127.875.
// 0xE7 is 231 - 256 = -25 and checks the sign.
INSTANTIATE_TEST_SUITE_P(Bytes, BoardTemperatureTest,
                         ::testing::Values(BoardCase{0x19, 0x00, 25.0f}, BoardCase{0xE7, 0x00, -25.0f},
                                           BoardCase{0x19, 0x20, 25.125f}, BoardCase{0x80, 0x00, -128.0f},
                                           BoardCase{0x7F, 0xE0, 127.875f}));

// Two kinds of failure must give the same marker: requests that time out, and a transfer that
// arrives one byte short.
TEST_F(FamilyTest, BoardTemperatureFailureReadsAsNoTemperature) {
  auto dev = Attach("usb");
  auto cam = Open<CSonyCmos>(dev, ModelFor(0x6130));
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x28, .times = 2});
  EXPECT_FLOAT_EQ(cam->ReadTemperature(), kNoTemperature);
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0x28, .shortBy = 1});
  EXPECT_FLOAT_EQ(cam->ReadTemperature(), kNoTemperature);
}

// ---------------------------------------------------------------- CCmos

class OtherCodes : public CCmos {
 public:
  using CCmos::CCmos;
  std::uint8_t WriteRequestCode() override { return 0xDC; }
};

// Checks that WriteReg asks the virtual WriteRequestCode for its request code, first with the
// family's own 0x0B and then with a subclass that answers 0xDC.
TEST_F(FamilyTest, CmosWritesUseTheFamilyWriteCode) {
  auto dev = Attach("usb");
  auto cam = Open<CCmos>(dev, ModelFor(0x6130));
  EXPECT_EQ(cam->ReadRequestCode(), 0x0A);
  ASSERT_EQ(cam->WriteReg(0x3000, 0x0042), S_OK);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0B, false, 0x0042, 0x3000}));

  auto other = std::make_unique<OtherCodes>(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x6130), nullptr, dev->Path().c_str(), 2, 0);
  // The second camera uses the same device path, so the first one is closed before it opens.
  cam.reset();
  ASSERT_EQ(other->bOpenUSB(true, false), S_OK);
  dev->ClearLog();
  other->WriteReg(0x3000, 0x0042);
  ASSERT_EQ(dev->Log().size(), 1u);
  EXPECT_EQ(dev->Log()[0].request, 0xDC);
  EXPECT_EQ(dev->Log()[0].index, 0x3000 ^ dev->ScramblerWord());
}

// ---------------------------------------------------------------- C2630

TEST_F(FamilyTest, BridgeOpensWithTheChallengeAndSendsNoLegacyModes) {
  sim::Persona p = Persona("usb-2630");
  p.bcdDevice = 0x0001;  // a legacy bridge: the open's legacy init (1, 0, 1) means nothing to it
  auto dev = Attach(p);
  C2630 cam(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x151B), nullptr, dev->Path().c_str(), 2, 1);
  ASSERT_EQ(cam.bOpenUSB(true, false), S_OK);
  const auto log = dev->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].request, 0x16);
  EXPECT_EQ(log[0].length, 4);
  EXPECT_EQ(log[0].value, cam.LinkWord);
  // The challenge word is taken from the logged request, so the expected answer is recomputed for
  // whatever word this open sent. Its two 16-bit halves travel low byte first.
  const C2630Answer expected = C2630ChallengeAnswer(log[0].index, cam.LinkWord);
  EXPECT_THAT(log[0].data, ElementsAre(expected.first & 0xFF, expected.first >> 8, expected.second & 0xFF,
                                       expected.second >> 8));
  EXPECT_EQ(log[1].request, 0x23);  // bOSVer
  EXPECT_TRUE(dev->LegacyModes().empty());
}

// The first half never gets the right answer and must give up with E_ACCESSDENIED. The second half
// shows that a device which is merely slow is still accepted.
TEST_F(FamilyTest, BridgeSelfCheckRefusesAWrongAnswerAfterTwoSeconds) {
  sim::Persona p = Persona("usb-2630");
  p.challengeSelfCheck = false;  // answers the plain status byte: not the bridge's answer
  auto dev = Attach(p);
  C2630 cam(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x151B), nullptr, dev->Path().c_str(), 2, 1);
  const std::uint64_t start = clock_.TickCount64();
  EXPECT_EQ(cam.bOpenUSB(true, false), E_ACCESSDENIED);
  EXPECT_GE(clock_.TickCount64() - start, 2000u);
  // The upper bound leaves 200 ms of slack for the last wait to overrun the two seconds.
  EXPECT_LE(clock_.TickCount64() - start, 2200u);
  EXPECT_EQ(dev->Log(0x16).size(), 10u);

  // Not ready for a while, then the right answer.
  bus_.DetachAll();
  sim::Persona slow = Persona("usb-2630");
  slow.selfCheckPolls = 3;
  auto dev2 = Attach(slow);
  C2630 cam2(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x151B), nullptr, dev2->Path().c_str(), 2, 1);
  EXPECT_EQ(cam2.bOpenUSB(true, false), S_OK);
  // Three polls that are not ready, then the one that succeeds.
  EXPECT_EQ(dev2->Log(0x16).size(), 4u);
}

TEST_F(FamilyTest, BridgeModesWaitOnOldRevisionsAndPollTheBulkStopOnNewOnes) {
  sim::Persona p = Persona("usb-2630");
  p.bcdDevice = 0x0002;
  auto dev = Attach(p);
  auto cam = Open<C2630>(dev, ModelFor(0x151B), 1);
  // Modes 1 and 0 answer S_FALSE, which still counts as success, and must send nothing.
  EXPECT_EQ(cam->bLegacyInit(1), S_FALSE);
  EXPECT_EQ(cam->bLegacyInit(0), S_FALSE);
  EXPECT_TRUE(dev->Log().empty());

  // Three polls find the bulk still running and the fourth finds it stopped, which makes four 0x37
  // requests after the mode request.
  dev->SetBulkStopPolls(3);
  ASSERT_EQ(cam->bLegacyInit(4), S_OK);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x01, false, 4, 15}, Req{0x37, true, 0, 0}, Req{0x37, true, 0, 0},
                                                Req{0x37, true, 0, 0}, Req{0x37, true, 0, 0}));
  dev->ClearLog();
  ASSERT_EQ(cam->bLegacyInit(3), S_OK);  // starts the stream; only mode 4 waits for the bulk to stop
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x01, false, 3, 15}));
  EXPECT_TRUE(dev->Streaming());

  // The bulk never reports a stop: at most 100 polls, 10 ms each.
  dev->ClearLog();
  // Far more than the poll limit, so the limit is what ends the loop: 100 x 10 ms = 1000 ms.
  dev->SetBulkStopPolls(1000);
  const std::uint64_t before = Slept();
  cam->bLegacyFini();
  EXPECT_EQ(dev->Log(0x17).size(), 1u);
  EXPECT_FALSE(dev->Log(0x17)[0].IsIn());
  EXPECT_EQ(dev->Log(0x37).size(), 100u);
  EXPECT_EQ(Slept() - before, 1000u);
  dev->SetBulkStopPolls(0);

  bus_.DetachAll();
  sim::Persona old = Persona("usb-2630");
  old.bcdDevice = 0x0001;
  auto dev2 = Attach(old);
  auto cam2 = Open<C2630>(dev2, ModelFor(0x151B), 1);
  struct Wait {
    std::uint8_t mode;
    std::uint64_t ms;
  };
  // An old revision gets a fixed wait per mode instead of polling, so no 0x37 request may show up
  // afterwards. Mode 5 has no wait.
  for (const Wait w : {Wait{2, 20}, Wait{3, 10}, Wait{4, 150}, Wait{5, 0}}) {
    const std::uint64_t t = Slept();
    ASSERT_EQ(cam2->bLegacyInit(w.mode), S_OK);
    EXPECT_EQ(Slept() - t, w.ms) << int(w.mode);
  }
  EXPECT_TRUE(dev2->Log(0x37).empty());
  const std::uint64_t t = Slept();
  ASSERT_EQ(cam2->Set2630Format(1920, 1080), S_OK);
  EXPECT_EQ(Slept() - t, 20u);
  EXPECT_THAT(Requests(dev2->Log(0x11)), ElementsAre(Req{0x11, false, 1920, 1080}));
}

// Lets the camera go out of scope without an explicit close. A base class destructor can no longer
// reach a derived override, so seeing the bridge's own request 0x17 shows that the close ran early
// enough.
TEST_F(FamilyTest, BridgeCloseRunsItsOwnFiniFromTheDestructor) {
  sim::Persona p = Persona("usb-2630");
  p.bcdDevice = 0x0001;  // legacy close: mode 0 (silent on the bridge), then fini
  auto dev = Attach(p);
  {
    auto cam = Open<C2630>(dev, ModelFor(0x151B), 1);
  }
  const auto log = dev->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].request, 0x17);
  EXPECT_FALSE(log[0].IsIn());  // the bridge's fini carries no status stage
}

}  // namespace
}  // namespace vondra
