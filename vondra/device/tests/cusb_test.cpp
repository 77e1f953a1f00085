// The USB device class against the simulated camera: the open handshake of both
// protocols, the scrambled register traffic, register and bulk tables, the error
// mapping under injected faults, the self check on the virtual clock, the event pipe
// and the handle table's sharing rules as devices use them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "api/library.h"
#include "base/log.h"
#include "device/cusb.h"
#include "device/scrambler.h"
#include "device/usb_handle_table.h"
#include "device/usb_path.h"
#include "platform/utf16.h"
#include "usb_test_support.h"

namespace vondra {
namespace {

using test::Req;
using test::Requests;
using ::testing::ElementsAre;

// Joins a CUsb to a simulated device through its path, so a test can drive one side and inspect
// the other. Cameras are handed the address of resolution_, so they should not outlive the
// fixture.
class CUsbTest : public test::UsbSimTest {
 protected:
  std::unique_ptr<CUsb> Camera(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model,
                               Implcfg* cfg = nullptr) {
    // The device is built but not opened. The 4 is the number of transfer slots, which the open
    // tests walk through SlotCount.
    return std::make_unique<CUsb>(ProcessLibrary().Host(), &resolution_, 1, model, cfg, dev->Path().c_str(), 4, 0);
  }
  // Opens as the model classes do: the handshake, then the open result stored.
  std::unique_ptr<CUsb> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model,
                               Implcfg* cfg = nullptr) {
    auto cam = Camera(dev, model, cfg);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A
    // failed open is reported and the test goes on.
    EXPECT_EQ(cam->bOpenUSB(true, false), S_OK);
    // bOpenUSB does not store its own result. Without this line CloseUSB would take the device for
    // unopened and send no close request.
    cam->OpenState = S_OK;
    return cam;
  }
  const CameraModel* colour_ = ModelFor(0x6130);
  std::uint8_t resolution_ = 0;
};

// ---------------------------------------------------------------- open and close

TEST_F(CUsbTest, NewProtocolOpenSendsSelfCheckThenNewOpenAndClosesWithNewClose) {
  auto dev = Attach("usb");
  ASSERT_NE(colour_, nullptr);
  auto cam = Camera(dev, colour_);
  ASSERT_EQ(cam->bOpenUSB(true, false), S_OK);
  EXPECT_EQ(cam->Revision, 0x0100);
  EXPECT_TRUE(cam->IsNewProtocol());
  EXPECT_EQ(cam->VendorId, 0x0547);
  EXPECT_EQ(cam->ProductId, sim::kStandInColourProductId);
  EXPECT_EQ(cam->KernelMode, 0);
  EXPECT_EQ(dev->LinkWord(), cam->LinkWord);
  // Req lists request, direction (true for a read), value and index. The self check has to come
  // first: it hands the device the link word, in the value field, from which both sides derive the
  // register mask.
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x16, true, cam->LinkWord, 0}, Req{0x87, false, 0, 0}));
  for (std::uint32_t i = 0; i < cam->SlotCount; ++i) {
    ASSERT_NE(cam->SlotBuffers[i], nullptr);
    // The slot buffers are promised on 256-byte boundaries, so the address must leave no
    // remainder.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cam->SlotBuffers[i]) % 256, 0u);
    EXPECT_NE(cam->SlotEvents[i], nullptr);
  }
  EXPECT_EQ(cam->PipeEvent, nullptr);  // the model has no event pipe

  cam->OpenState = S_OK;
  EXPECT_TRUE(cam->IsOpen());
  // Drops the open traffic, so the exact match below sees what the close sends and nothing else.
  dev->ClearLog();
  cam->CloseUSB();
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x88, false, 0, 0}));
  EXPECT_FALSE(dev->NewProtocolOpen());
  EXPECT_FALSE(cam->IsOpen());
  EXPECT_EQ(cam->SlotBuffers[0], nullptr);
  // CloseUSB keeps the handle; DelHandle lets the device go.
  EXPECT_TRUE(dev->IsOpen());
  cam->DelHandle();
  EXPECT_FALSE(dev->IsOpen());
}

struct LegacyCase {
  std::uint16_t bcd;
  bool finiIn;  // 0x17 reads two bytes on revisions up to 4
};

class LegacyProtocolTest : public CUsbTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyProtocolTest, OpenSendsModesOneZeroOneAndCloseSendsZeroThenFini) {
  sim::Persona p = Persona("usb");
  p.bcdDevice = GetParam().bcd;
  auto dev = Attach(p);
  auto cam = Opened(dev, colour_);
  EXPECT_FALSE(cam->IsNewProtocol());
  // After the same self check, the older protocol sends request 0x01 three times with the values
  // 1, 0, 1 at index 15, where the newer one sends a single 0x87.
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x16, true, cam->LinkWord, 0}, Req{0x01, false, 1, 15},
                                                Req{0x01, false, 0, 15}, Req{0x01, false, 1, 15}));
  dev->ClearLog();
  cam->CloseUSB();
  const auto log = dev->Log();
  // Fatal on purpose: the lines below index both entries.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(Requests(log)[0], (Req{0x01, false, 0, 15}));
  EXPECT_EQ(log[1].request, 0x17);
  EXPECT_EQ(log[1].IsIn(), GetParam().finiIn);
  EXPECT_EQ(log[1].length, GetParam().finiIn ? 2 : 0);
}

// 0x0005 and 0x0004 sit on either side of the point where request 0x17 turns from a write without
// data into a two-byte read; the outer two show that the rule holds further away.
INSTANTIATE_TEST_SUITE_P(Revisions, LegacyProtocolTest,
                         ::testing::Values(LegacyCase{0x0090, false}, LegacyCase{0x0005, false},
                                           LegacyCase{0x0004, true}, LegacyCase{0x0001, true}));

TEST_F(CUsbTest, UsbThreeTwoModelFlagsForceTheNewProtocolOnAnOldRevision) {
  sim::Persona p = Persona("usb");
  p.bcdDevice = 0x0090;
  auto dev = Attach(p);
  // The flag is set on a copy, so the model that other tests look up stays as it is. The copy is
  // declared before the camera and so outlives it.
  CameraModel usb32 = *colour_;
  usb32.flags |= model_flag::kUsb32;
  auto cam = Opened(dev, &usb32);
  EXPECT_TRUE(cam->IsNewProtocol());
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x16, true, cam->LinkWord, 0}, Req{0x87, false, 0, 0}));
}

TEST_F(CUsbTest, LegacyInitIsSkippedWhenNotAsked) {
  sim::Persona p = Persona("usb");
  p.bcdDevice = 0x0090;
  auto dev = Attach(p);
  auto cam = Camera(dev, colour_);
  // The first argument governs the 0x01 sequence alone; the self check still runs, since register
  // traffic depends on the link word.
  ASSERT_EQ(cam->bOpenUSB(false, false), S_OK);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x16, true, cam->LinkWord, 0}));
}

TEST_F(CUsbTest, CloseWithoutAStoredOpenResultSendsNoCloseButFreesTheSlots) {
  auto dev = Attach("usb");
  auto cam = Camera(dev, colour_);
  ASSERT_EQ(cam->bOpenUSB(true, false), S_OK);
  dev->ClearLog();
  cam->CloseUSB();  // OpenState is still E_UNEXPECTED
  // Sending the close request depends on the stored open result, while freeing the slots does not.
  // An open that was given up halfway therefore leaks no buffers or events.
  EXPECT_TRUE(dev->Log().empty());
  EXPECT_EQ(cam->SlotBuffers[0], nullptr);
  EXPECT_EQ(cam->SlotEvents[0], nullptr);
  // The same object opens again.
  EXPECT_EQ(cam->bOpenUSB(true, false), S_OK);
  EXPECT_NE(cam->SlotBuffers[0], nullptr);
}

// Records the cooler calls that the close of a cooled camera makes.
class CooledCam : public CUsb {
 public:
  using CUsb::CUsb;
  // The overrides record the call and send nothing to the device, so the request log of the test
  // below holds the close request alone.
  HRESULT SetTec(bool on) override {
    calls.push_back(on ? "tec on" : "tec off");
    return S_OK;
  }
  HRESULT SetFan(std::uint32_t level) override {
    calls.push_back("fan " + std::to_string(level));
    return S_OK;
  }
  std::vector<std::string> calls;
};

TEST_F(CUsbTest, CooledCameraCloseStopsTecAndFanWaitsThenClosesOrLeavesTheFanRunning) {
  const CameraModel* cooled = ModelFor(0x101A);
  ASSERT_NE(cooled, nullptr);
  ASSERT_TRUE(cooled->flags & model_flag::kFan);
  ASSERT_TRUE(cooled->flags & model_flag::kTecOnOff);
  // One pass for each setting of fanOffAtClose, with a fresh device and a fresh copy of the model,
  // so neither pass sees the other's state.
  for (std::uint8_t fanOff : {1, 0}) {
    CameraModel model = *cooled;
    model.fanOffAtClose = fanOff;
    auto dev = Attach("usb-mono");
    // Built directly and not through Camera(), which makes a plain CUsb and would bypass the
    // recording overrides.
    CooledCam cam(ProcessLibrary().Host(), &resolution_, 1, &model, nullptr, dev->Path().c_str(), 4, 0);
    ASSERT_EQ(cam.bOpenUSB(true, false), S_OK);
    cam.OpenState = S_OK;
    dev->ClearLog();
    // Taken from the virtual clock, the same time base as the ticks in the request log, so the
    // difference below is exact and costs no real waiting.
    const std::uint64_t before = clock_.TickCount64();
    cam.CloseUSB();
    if (fanOff)
      EXPECT_THAT(cam.calls, ElementsAre("tec off", "fan 0"));
    else
      EXPECT_THAT(cam.calls, ElementsAre("tec off"));  // "fan remain"
    const auto log = dev->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request, 0x88);
    EXPECT_GE(log[0].tick - before, 50u);  // the cooler settles before the close request
  }
}

TEST_F(CUsbTest, BootLoaderOpensWithoutSelfCheckSlotsOrCloseRequests) {
  auto dev = Attach("usb-bootloader");
  const CameraModel* updater = ModelFor(0x00E1);
  ASSERT_NE(updater, nullptr);
  auto cam = Camera(dev, updater);
  ASSERT_EQ(cam->bOpenUSB(true, false), S_OK);
  EXPECT_TRUE(dev->Log().empty());
  EXPECT_EQ(cam->SlotEvents[0], nullptr);
  EXPECT_EQ(cam->SlotBuffers[0], nullptr);
  // A successful open result is stored here, yet the close stays silent. So it is not a missing
  // result that holds the requests back for this device.
  cam->OpenState = S_OK;
  cam->CloseUSB();
  EXPECT_TRUE(dev->Log().empty());
}

// ---------------------------------------------------------------- scrambled registers

TEST_F(CUsbTest, RegisterWritesAndReadsRoundTripThroughTheScrambler) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  // Computed here from the link word and compared with the device's own value, which shows that
  // both ends agree before a masked register is touched.
  const std::uint16_t w = ScramblerWord(cam->LinkWord);
  ASSERT_EQ(dev->ScramblerWord(), w);
  dev->ClearLog();

  ASSERT_EQ(cam->WriteReg(0x1234, 0xBEEF), S_OK);
  // The plain address and value arrive in the simulated register, so the device has undone the
  // mask that the log entry below still shows.
  EXPECT_EQ(dev->Register16(0x1234), 0xBEEF);
  auto log = dev->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].request, 0x0B);
  EXPECT_FALSE(log[0].IsIn());
  EXPECT_EQ(log[0].index, 0x1234 ^ w);  // on the wire: masked
  EXPECT_EQ(log[0].value, 0xBEEF ^ w);

  dev->ClearLog();
  std::uint16_t v = 0;
  ASSERT_EQ(cam->ReadReg(0x1234, &v), S_OK);
  EXPECT_EQ(v, 0xBEEF);
  log = dev->Log();
  ASSERT_EQ(log.size(), 2u);  // read twice, the second answer counts
  for (const auto& r : log) {
    EXPECT_EQ(r.request, 0x0A);
    // A read has no data to send, so its value field is a masked zero: 0 ^ w = w.
    EXPECT_EQ(r.value, w);
    EXPECT_EQ(r.index, 0x1234 ^ w);
  }
  // The two reads lie one tick of the virtual clock apart.
  EXPECT_EQ(log[1].tick - log[0].tick, 1u);

  // 32-bit hardware registers: high half with 0x0D, low half with 0x0E, both masked.
  dev->ClearLog();
  ASSERT_EQ(cam->WriteHwReg(0x2600, 0x12345678), S_OK);
  EXPECT_EQ(dev->Register32(0x2600), 0x12345678u);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x0D, false, 0x1234, 0x2600}, Req{0x0E, false, 0x5678, 0x2600}));
}

TEST_F(CUsbTest, HardwareReadsDataPortEepromAndBulkTablesGoUnmasked) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  // Guards the test itself: with a zero word, masked and unmasked traffic would look the same and
  // the checks below would prove nothing.
  ASSERT_NE(cam->ScramblerWord(), 0);
  dev->SetRegister16(0x4321, 0x0A0B);
  dev->ClearLog();

  std::uint16_t fpga = 0;
  ASSERT_EQ(cam->bReadFPGA(0x4321, &fpga), S_OK);
  EXPECT_EQ(fpga, 0x0A0B);
  const std::vector<std::uint8_t> eeprom = {1, 2, 3, 4};
  ASSERT_EQ(cam->WriteEEPROM(0x0100, eeprom.data(), 4), 4);
  const std::uint16_t pairs[2] = {0x5000, 0x7777};
  // The length is in bytes, so 4 covers a single pair of address and value.
  ASSERT_EQ(cam->bWriteRegBulk(4, pairs), S_OK);

  const auto log = dev->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].index, 0x4321);
  EXPECT_EQ(log[1].request, 0xEE);
  EXPECT_EQ(log[1].value, 0x0100);
  // The words go out low byte first: address 0x5000 as 00 50, then the value 0x7777.
  EXPECT_THAT(log[2].data, ElementsAre(0x00, 0x50, 0x77, 0x77));
  EXPECT_EQ(dev->Register16(0x5000), 0x7777);
  // Four bytes were written from 0x0100 on, so offset 0x102 holds the third one, 3.
  EXPECT_EQ(dev->Eeprom()[0x102], 3);
}

TEST_F(CUsbTest, RequestTracingKeepsTheLinkWordZero) {
  // Must be set before the open, because the open is where the link word is chosen and sent.
  TraceFlags.fetch_or(kTraceRequest);
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  EXPECT_EQ(cam->LinkWord, 0);
  EXPECT_EQ(dev->Log()[0].value, 0);
  dev->ClearLog();
  ASSERT_EQ(cam->WriteReg(0x0010, 0x0001), S_OK);
  // A zero link word does not switch masking off. ScramblerWord(0) is 0x6060, so address 0x0010
  // travels as 0x6070, which anyone reading a trace can undo with that constant.
  EXPECT_EQ(dev->Log()[0].index, 0x0010 ^ ScramblerWord(0));
  EXPECT_EQ(dev->Register16(0x0010), 1);
}

TEST_F(CUsbTest, LegacyDevicesReadAStatusByteForEveryWrite) {
  sim::Persona p = Persona("usb");
  p.bcdDevice = 0x0090;
  auto legacy = Attach(p);
  auto cam = Opened(legacy, colour_);
  legacy->ClearLog();
  ASSERT_EQ(cam->WriteReg(0x0020, 5), S_OK);
  ASSERT_EQ(cam->WriteHwReg(0x0030, 0x00010002), S_OK);
  ASSERT_EQ(cam->VenReset(), S_OK);
  // On this revision a write is sent as a one-byte read, so that the device can answer with its
  // status. The direction bit therefore does not tell a write from a read.
  for (const auto& r : legacy->Log()) {
    EXPECT_TRUE(r.IsIn()) << int(r.request);
    EXPECT_EQ(r.length, 1) << int(r.request);
  }
  // One request for WriteReg, two for the halves of WriteHwReg and one for VenReset.
  EXPECT_EQ(legacy->Log().size(), 4u);
  EXPECT_EQ(legacy->Register16(0x0020), 5);
  EXPECT_EQ(legacy->Register32(0x0030), 0x00010002u);
  EXPECT_EQ(cam->Pause(true), S_FALSE);  // legacy devices cannot pause
  // The count is still 4, so Pause was turned down without asking the device.
  EXPECT_EQ(legacy->Log().size(), 4u);

  // The contrast: on the newer revision the same register write goes out as a true write with no
  // data stage.
  auto modern = Attach("usb");
  auto cam2 = Opened(modern, colour_);
  modern->ClearLog();
  ASSERT_EQ(cam2->WriteReg(0x0020, 5), S_OK);
  EXPECT_FALSE(modern->Log()[0].IsIn());
  EXPECT_EQ(modern->Log()[0].length, 0);
}

// ---------------------------------------------------------------- tables

TEST_F(CUsbTest, RegisterTablesSleepOnWaitPairsAndStopAtTheFirstFailure) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  dev->ClearLog();

  // The address 0xFFFF marks a wait, and its partner is the time in milliseconds. The count passed
  // along is in words, not pairs, so this table has length 2.
  const std::uint16_t waitOnly[2] = {0xFFFF, 50};
  std::uint64_t before = clock_.SleptMs();
  ASSERT_EQ(cam->WriteRegTable(waitOnly, 2), S_OK);
  EXPECT_EQ(clock_.SleptMs() - before, 50u);
  EXPECT_TRUE(dev->Log().empty());

  const std::uint16_t table[6] = {0x0010, 1, 0xFFFF, 20, 0x0011, 2};
  ASSERT_EQ(cam->WriteRegTable(table, 6), S_OK);
  auto log = dev->Log();
  ASSERT_EQ(log.size(), 2u);
  // The wait falls between the two writes around it, so table order is also time order. The wait
  // pair itself makes no request.
  EXPECT_EQ(log[1].tick - log[0].tick, 20u);
  EXPECT_EQ(dev->Register16(0x0011), 2);

  dev->ClearLog();
  // The skip of 1 lets the first write through and fails the second. A register write like this
  // has no data stage and is not sent again, which is why two entries are expected.
  dev->InjectFault({sim::FaultKind::Stall, sim::FaultTarget::Control, 0x0B, false, 0, /*skip*/ 1});
  const std::uint16_t three[6] = {0x0020, 1, 0x0021, 2, 0x0022, 3};
  EXPECT_EQ(cam->WriteRegTable(three, 6), E_DEVICENOTANSWERING);
  EXPECT_EQ(dev->Log().size(), 2u);  // the third pair is not sent
  EXPECT_EQ(dev->Register16(0x0022), 0);

  // The 32-bit tables use the same wait marker. Two real entries, each sent as two halves, make
  // the four requests counted below.
  const std::uint32_t hw[6] = {0x2600, 0xAABBCCDD, 0xFFFF, 10, 0x2700, 7};
  dev->ClearLog();
  before = clock_.SleptMs();
  ASSERT_EQ(cam->WriteHwRegTable(hw, 6), S_OK);
  EXPECT_EQ(clock_.SleptMs() - before, 10u);
  EXPECT_EQ(dev->Log().size(), 4u);
  EXPECT_EQ(dev->Register32(0x2600), 0xAABBCCDDu);
  EXPECT_EQ(dev->Register32(0x2700), 7u);
}

TEST_F(CUsbTest, BulkTablesAreCutIntoPiecesAndAnEmptyTableSendsNothing) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  dev->ClearLog();

  // 2050 words are 4100 bytes, enough to cover the 4097 sent below. That length is one byte more
  // than a full piece, so the second piece holds a single byte.
  std::vector<std::uint16_t> pairs(2050);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    // Pair k gets address 0x6000 + k and the value 2k, so any register that is written tells which
    // pair it came from.
    pairs[i] = static_cast<std::uint16_t>(0x6000 + i / 2);
    pairs[i + 1] = static_cast<std::uint16_t>(i);
  }
  ASSERT_EQ(cam->bWriteRegBulk(4097, pairs.data()), S_OK);
  auto log = dev->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].length, 4096);
  EXPECT_EQ(log[1].length, 1);
  EXPECT_EQ(log[0].request, 0xDA);
  EXPECT_EQ(log[0].value, 0);
  EXPECT_EQ(log[0].index, 0);
  // The first piece holds 1024 pairs. The last of them is pair 1023, with the value 2046, so it
  // arrived whole at the very end of the piece.
  EXPECT_EQ(dev->Register16(0x6000 + 1023), 2046);

  dev->ClearLog();
  EXPECT_EQ(cam->bWriteRegBulk(0, pairs.data()), S_OK);
  EXPECT_EQ(cam->bWriteSonyI2CBulk(0, pairs.data()), S_OK);
  EXPECT_TRUE(dev->Log().empty());

  // Hardware triples go in pieces of 4,092 bytes, a whole number of 6-byte entries.
  std::vector<std::uint16_t> triples(3 * 1400);
  // An entry is an address, a high word and a low word. Entry i puts 0x00010000 + i into register
  // 0x100 + i.
  for (std::size_t i = 0; i < 1400; ++i) {
    triples[3 * i] = static_cast<std::uint16_t>(0x100 + i);
    triples[3 * i + 1] = 0x0001;
    triples[3 * i + 2] = static_cast<std::uint16_t>(i);
  }
  // The vector counts words and the call wants bytes: 4200 words are 8400 bytes.
  ASSERT_EQ(cam->bWriteHwBulk(static_cast<std::uint32_t>(triples.size() * 2), triples.data()), S_OK);
  log = dev->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].length, 4092);
  EXPECT_EQ(log[1].length, 4092);
  // 4092 bytes are 682 entries, so the two full pieces carry 1364 and the remaining 216 bytes
  // carry the last 36. No entry is split between requests.
  EXPECT_EQ(log[2].length, 8400 - 2 * 4092);
  EXPECT_EQ(dev->Register32(0x100 + 1399), 0x00010000u + 1399);

  // The first failing piece ends the write.
  dev->ClearLog();
  dev->InjectFault({sim::FaultKind::Stall, sim::FaultTarget::Control, 0xDB, false, 0, 0, 0});
  EXPECT_EQ(cam->bWriteSonyI2CBulk(4096, pairs.data()), E_DEVICENOTANSWERING);
  EXPECT_EQ(dev->Log().size(), 2u);  // the failed piece and its one retry
}

// ---------------------------------------------------------------- errors

struct FaultCase {
  // Becomes the suffix of the test name through the generator at the end, so names must be unique
  // and hold nothing but letters and digits.
  const char* name;
  sim::FaultKind kind;
  HRESULT expected;
};

class FaultMappingTest : public CUsbTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultMappingTest, InjectedFaultsMapToTheirResults) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  // Every attempt fails, the retry of a request with data included.
  dev->InjectFault({GetParam().kind, sim::FaultTarget::Control, 0x0B, false, 0, 0, /*times*/ 0});
  dev->InjectFault({GetParam().kind, sim::FaultTarget::Control, 0x0A, false, 0, 0, /*times*/ 0});
  // The write has no data stage and the read does, so the pair covers both ways a request can
  // fail, and both must report the same result.
  EXPECT_EQ(cam->WriteReg(0x0100, 1), GetParam().expected);
  std::uint16_t v = 0;
  EXPECT_EQ(cam->ReadReg(0x0100, &v), GetParam().expected);
}

// The low 16 bits of these results are Win32 codes. Three kinds of fault share 0x1F, which is
// ERROR_GEN_FAILURE, so a caller cannot tell a stall from an unplugged device by the result alone;
// IsDeviceGone exists for that question.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMappingTest,
    ::testing::Values(FaultCase{"Timeout", sim::FaultKind::Timeout, MakeHresult(0x8007001Fu)},
                      FaultCase{"Stall", sim::FaultKind::Stall, MakeHresult(0x8007001Fu)},
                      FaultCase{"Gone", sim::FaultKind::Gone, MakeHresult(0x8007001Fu)},
                      FaultCase{"Unsupported", sim::FaultKind::Unsupported, MakeHresult(0x80070001u)},
                      FaultCase{"Cancelled", sim::FaultKind::Cancelled, MakeHresult(0x800703E3u)},
                      FaultCase{"AccessDenied", sim::FaultKind::Busy, MakeHresult(0x80070005u)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CUsbTest, OpenFailuresMapToBusyNotFoundAndFail) {
  auto dev = Attach("usb");
  struct Case {
    std::u16string path;
    HRESULT expected;
  };
  const std::vector<Case> cases = {
      {u"", E_FAIL},
      {u"\\\\?\\usb#vid_0000&pid_6130#sim0", MakeHresult(0x80070002u)},  // ids must be non-zero
      {u"\\\\?\\usb#nothing", MakeHresult(0x80070002u)},
      {u"not-an-id", MakeHresult(0x80070002u)},
      {u"7-6130", MakeHresult(0x80070002u)},  // no eighth device of that product
      {u"\\\\?\\usb#vid_0547&pid_6130#sim999", MakeHresult(0x80070002u)},
  };
  // Each case gets its own object, so a handle left by one path could not hide behind the next.
  for (const Case& c : cases) {
    CUsb cam(ProcessLibrary().Host(), &resolution_, 1, colour_, nullptr, c.path.c_str(), 4, 0);
    EXPECT_EQ(cam.bOpenUSB(true, false), c.expected) << platform::Utf16ToUtf8(c.path);
    EXPECT_EQ(cam.Handle, nullptr);
  }
  // A busy device at open has its own result, E_DEVICEBUSY, while the same fault on a control
  // request is reported as access denied in the table above.
  dev->InjectFault({sim::FaultKind::Busy, sim::FaultTarget::Open});
  auto busy = Camera(dev, colour_);
  EXPECT_EQ(busy->bOpenUSB(true, false), E_DEVICEBUSY);
  // Counts over the whole test so far: neither the bad paths nor the busy open may leave an entry
  // in the shared handle table.
  EXPECT_EQ(ProcessLibrary().UsbHandles().Size(), 0u);

  // Requests on a device that is not open.
  CUsb closed(ProcessLibrary().Host(), &resolution_, 1, colour_, nullptr, dev->Path().c_str(), 4, 0);
  // An object without a handle answers E_UNEXPECTED. The read below gets the same result although
  // its buffer is null and its length 0.
  EXPECT_EQ(closed.WriteReg(1, 1), E_UNEXPECTED);
  EXPECT_EQ(closed.ReadPipe(2, nullptr, 0, nullptr), E_UNEXPECTED);
}

TEST_F(CUsbTest, TimeoutRaisesTheDeviceEventOnlyForGodOpensAndRaisingRequests) {
  auto dev = Attach("usb");
  auto god = Store(u"god=1");
  ASSERT_TRUE(god->god);
  auto plain = Store();
  // Both passes use the same device, which works because the camera is destroyed at the end of a
  // pass. A second one opened beside it would be refused as busy.
  for (Implcfg* cfg : {god.get(), plain.get()}) {
    auto cam = Opened(dev, colour_, cfg);
    std::vector<std::uint32_t> events;
    cam->EventCallback = [&](std::uint32_t e) { events.push_back(e); };
    // With the flag set the fault is not tied to one request number, and with the final 0 it does
    // not wear off. The register write and the EEPROM read below both run into it.
    dev->InjectFault({sim::FaultKind::Timeout, sim::FaultTarget::Control, 0, true, 0, 0, 0});
    EXPECT_EQ(cam->WriteReg(1, 1), E_DEVICENOTANSWERING);
    std::uint8_t b[4];
    EXPECT_EQ(cam->ReadEEPROM(0, b, 4), E_DEVICENOTANSWERING);  // EEPROM requests never raise it
    // The fault would otherwise still be in force when the next pass opens the device, and would
    // fail its self check.
    dev->ClearFaults();
    // Two requests timed out, but the god store expects one event: the register write raises it
    // and the EEPROM read does not. Its value is the failure's HRESULT.
    if (cfg == god.get())
      EXPECT_THAT(events, ElementsAre(0x8007001Fu));
    else
      EXPECT_TRUE(events.empty());
  }
}

TEST_F(CUsbTest, AFailedReadRetriedOnceHandsBackTheRealData) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  dev->SetRegister16(0x0040, 0x1357);
  dev->ClearLog();
  dev->InjectFault({sim::FaultKind::Timeout, sim::FaultTarget::Control, 0x0A});
  std::uint16_t v = 0;
  ASSERT_EQ(cam->ReadReg(0x0040, &v), S_OK);
  EXPECT_EQ(v, 0x1357);
  // The failed attempt, its retry and the second of the two reads that ReadReg makes.
  EXPECT_EQ(dev->Log(0x0A).size(), 3u);

  // A short answer is not taken for a value.
  dev->InjectFault({sim::FaultKind::ShortRead, sim::FaultTarget::Control, 0x0A, false, 0, 1, 1, 1});
  // The fault skips one request, so the first read is whole and the second is cut short. The
  // second is the answer that counts, so the call fails and does not fall back on the first.
  EXPECT_EQ(cam->ReadReg(0x0040, &v), E_FAIL);
}

TEST_F(CUsbTest, DeviceGoneIsSeenAfterAGeneralFailure) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  // While the device is still attached, a general failure alone is not enough to call it gone.
  EXPECT_FALSE(cam->IsDeviceGone(ERROR_GEN_FAILURE));
  bus_.Detach(dev);
  EXPECT_EQ(cam->WriteReg(1, 1), E_DEVICENOTANSWERING);
  // The device has been detached by now, but a timeout code does not lead to that finding. The
  // general failure on the next line does.
  EXPECT_FALSE(cam->IsDeviceGone(ERROR_SEM_TIMEOUT));
  EXPECT_TRUE(cam->IsDeviceGone(ERROR_GEN_FAILURE));
  EXPECT_TRUE(cam->IsDeviceGone(0));  // stays set until the next NewHandle
}

// ---------------------------------------------------------------- self check

TEST_F(CUsbTest, SelfCheckPollsEvery200MsForUpToTwoSeconds) {
  struct Case {
    std::uint32_t notReady;
    HRESULT expected;
    std::size_t polls;
  };
  // notReady is the number of polls the device turns away. With 9 the tenth poll succeeds; with 10
  // the tenth is refused too and the open gives up, so these two cases pin the limit from both
  // sides.
  for (const Case& c : {Case{0, S_OK, 1}, Case{3, S_OK, 4}, Case{9, S_OK, 10}, Case{10, E_ACCESSDENIED, 10},
                        Case{0xFFFFFFFFu, E_ACCESSDENIED, 10}}) {
    sim::Persona p = Persona("usb");
    p.selfCheckPolls = c.notReady;
    auto dev = Attach(p);
    auto cam = Camera(dev, colour_);
    const std::uint64_t start = clock_.TickCount64();
    EXPECT_EQ(cam->bOpenUSB(true, false), c.expected) << c.notReady;
    EXPECT_EQ(dev->Log(0x16).size(), c.polls) << c.notReady;
    const std::uint64_t elapsed = clock_.TickCount64() - start;
    if (c.expected == S_OK) {
      // Waits lie between polls, so four polls cost 3 * 200 = 600 ms. The open takes another 10 ms
      // on top.
      EXPECT_EQ(elapsed, 200 * (c.polls - 1) + 10);
      EXPECT_TRUE(dev->NewProtocolOpen());
    } else {
      // Ten waits and not nine: the check also waits after the tenth refusal before it gives up.
      EXPECT_EQ(elapsed, 2000u);
      EXPECT_FALSE(dev->NewProtocolOpen());
      EXPECT_NE(cam->Handle, nullptr);  // the caller destroys the device
    }
  }
}

TEST_F(CUsbTest, SelfCheckReturnsATransportFailureAtOnce) {
  auto dev = Attach("usb");
  dev->InjectFault({sim::FaultKind::Stall, sim::FaultTarget::Control, 0x16, false, 0, 0, 0});
  auto cam = Camera(dev, colour_);
  const std::uint64_t start = clock_.TickCount64();
  EXPECT_EQ(cam->bOpenUSB(true, false), E_DEVICENOTANSWERING);
  // The virtual clock has not moved, so a transport failure is not treated as "not ready" and gets
  // no 200 ms wait.
  EXPECT_EQ(clock_.TickCount64(), start);
  EXPECT_TRUE(dev->Log(0x87).empty());
}

// ---------------------------------------------------------------- handle sharing

TEST_F(CUsbTest, HandleSharingFollowsTheTableRules) {
  auto dev = Attach("usb");
  const char16_t* path = dev->Path().c_str();
  auto first = Camera(dev, colour_);
  ASSERT_EQ(first->NewHandle(), S_OK);
  auto second = Camera(dev, colour_);
  // Two holders that are both non-shared exclude each other.
  EXPECT_EQ(second->NewHandle(), E_DEVICEBUSY);

  CUsb temporary(ProcessLibrary().Host(), nullptr, path);  // no model: held shared
  EXPECT_EQ(temporary.Shared, 1);
  ASSERT_EQ(temporary.NewHandle(), S_OK);
  // The table's key is the device path, a # and the device class text. The lookups below must
  // build it in the same way to find the entry.
  const std::u16string key = dev->Path() + u"#" + std::u16string(kUsbDeviceClassText);
  // A shared holder may join a non-shared one. It gets the same handle and raises the count, so
  // the device itself is opened once.
  EXPECT_EQ(ProcessLibrary().UsbHandles().Lookup(key)->refCount, 2);
  EXPECT_EQ(temporary.Handle, first->Handle);

  first->DelHandle();  // the non-shared holder leaves; the shared one stays
  EXPECT_EQ(ProcessLibrary().UsbHandles().Lookup(key)->refCount, 1);
  EXPECT_TRUE(dev->IsOpen());
  // The non-shared place is free again, so the object that was refused before can now join the
  // shared holder that stayed.
  EXPECT_EQ(second->NewHandle(), S_OK);
  EXPECT_EQ(ProcessLibrary().UsbHandles().Lookup(key)->refCount, 2);

  second->DelHandle();
  temporary.DelHandle();
  // The entry disappears with its last holder, and that is what closes the device.
  EXPECT_FALSE(ProcessLibrary().UsbHandles().Lookup(key).has_value());
  EXPECT_FALSE(dev->IsOpen());
}

TEST_F(CUsbTest, KernelDriverIdsStandForTheNthDeviceOfTheirProduct) {
  auto a = Attach("usb");
  auto mono = Attach("usb-mono");
  auto b = Attach("usb");
  // The id is a zero-based position, a dash and the product id in hex. Position 1 means the second
  // device of product 6172, so the mono camera attached in between is not counted and the match is
  // b.
  CUsb second(ProcessLibrary().Host(), &resolution_, 1, colour_, nullptr, u"1-6172", 4, 0);
  ASSERT_EQ(second.NewHandle(), S_OK);
  EXPECT_TRUE(b->IsOpen());
  EXPECT_FALSE(a->IsOpen());
  EXPECT_EQ(second.VendorId, 0x0547);  // from the descriptor
  EXPECT_EQ(second.ProductId, sim::kStandInColourProductId);
  EXPECT_EQ(second.KernelMode, 0);
  // Position 0 of another product. The hex digits may be in lower case.
  CUsb ccd(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x101A), nullptr, u"0-101a", 4, 0);
  ASSERT_EQ(ccd.NewHandle(), S_OK);
  EXPECT_TRUE(mono->IsOpen());
}

// ---------------------------------------------------------------- pipes

TEST_F(CUsbTest, ReadPipeReturnsAMessageOrAbortsOnTheAbortEvent) {
  sim::Persona p = Persona("usb");
  // Set before Attach, so that the simulated device has the endpoint from the start.
  p.eventEndpoint = 2;
  auto dev = Attach(p);
  auto cam = Opened(dev, colour_);
  // Manual reset matters: the event stays set after it has woken a reader, which the second abort
  // check relies on, until Reset is called.
  platform::Event stop(platform::Event::Kind::Manual);
  std::uint8_t buf[256] = {};

  dev->QueueEvent({1, 0x10, 0x20, 0x30, 0x40});
  // A result above zero is the number of bytes received, here the five queued ones and not the
  // size of the buffer.
  EXPECT_EQ(cam->ReadPipe(2, buf, sizeof(buf), &stop), 5);
  EXPECT_EQ(buf[0], 1);

  // A pending read ends when the abort event is set, and the pipe is aborted.
  HRESULT result = S_OK;
  std::thread reader([&] { result = cam->ReadPipe(2, buf, sizeof(buf), &stop); });
  while (dev->PendingReads(2) == 0) std::this_thread::yield();
  // Set only after the loop above has seen the read pending, so this tests the abort of a read in
  // flight and not one refused at the start.
  stop.Set();
  // The thread writes result through a reference, so it must be joined before the value is
  // checked.
  reader.join();
  EXPECT_EQ(result, E_UNEXPECTED);
  // The aborted read must be off the device as well, or it could later write into buf or swallow
  // the next message.
  EXPECT_EQ(dev->PendingReads(2), 0u);

  // Set before the read completes: the same.
  EXPECT_EQ(cam->ReadPipe(2, buf, sizeof(buf), &stop), E_UNEXPECTED);
  stop.Reset();

  // FeedPipe wakes a pending read with a message the host ignores.
  std::thread fed([&] { result = cam->ReadPipe(2, buf, sizeof(buf), &stop); });
  while (dev->PendingReads(2) == 0) std::this_thread::yield();
  ASSERT_EQ(cam->FeedPipe(7), S_OK);
  fed.join();
  // The wake-up message has three bytes and starts with 0xFF, so the reader returns normally,
  // without the abort event.
  EXPECT_EQ(result, 3);
  EXPECT_EQ(buf[0], 0xFF);

  // Here the fault hits the submission of the read on endpoint 2 and not a control request. The
  // same kind of fault gives E_INVALIDARG on this path, where a control request gives 0x80070001.
  dev->InjectFault({sim::FaultKind::Unsupported, sim::FaultTarget::SubmitRead, 0, false, 2});
  EXPECT_EQ(cam->ReadPipe(2, buf, sizeof(buf), &stop), E_INVALIDARG);
}

TEST_F(CUsbTest, WritePipeSendsBulkOut) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  const std::uint8_t data[3] = {9, 8, 7};
  // As with reads, the result is the number of bytes moved.
  EXPECT_EQ(cam->WritePipe(2, data, 3), 3);
  EXPECT_THAT(dev->BulkOut(), ElementsAre(9, 8, 7));
}

// ---------------------------------------------------------------- construction

TEST(ScaledBlockSizeTest, ScalingNeverYieldsZeroAndOneHundredKeepsTheSizeExactly) {
  struct Case {
    std::uint32_t block, percent;
    bool usb30;
    std::uint32_t expected;
  };
  // A scaled size is rounded up to a multiple of 1024 for USB 3.0 and of 512 otherwise. 10 % of
  // 0x40000 is 26214.4, which becomes 52 * 512 = 26624; 10 % of 1024 is about 102, which becomes
  // 512. At 100 % even the odd size 4097 is kept.
  for (const Case& c : {Case{4096, 10, true, 1024}, Case{2048, 10, true, 1024}, Case{1024, 10, false, 512},
                        Case{4097, 100, false, 4097}, Case{0x40000, 50, false, 0x20000},
                        Case{0x40000, 10, false, 26624}, Case{0x80000, 1000, true, 0x500000},
                        Case{0x40000, 99, false, 259584}})
    EXPECT_EQ(ScaledBlockSize(c.block, c.percent, c.usb30), c.expected) << c.block << " " << c.percent;
}

TEST_F(CUsbTest, ConstructionTakesBlockSizeSharingAndCapsFromTheModel) {
  auto cfg = Store(u"usbblocksize=10");
  ASSERT_EQ(cfg->usbBlockPercent, 10u);
  // Nothing is opened here, so the path need not name an attached device. The 30 slots asked for
  // are more than allowed and are cut to kMaxSlots.
  CUsb cam(ProcessLibrary().Host(), &resolution_, 1, colour_, cfg.get(), u"\\\\?\\usb#vid_0547&pid_6130#x", 30, 0);
  EXPECT_EQ(cam.BlockSize, 26624u);  // 10 % of 0x40000, rounded up to 512
  EXPECT_EQ(cam.SlotCount, kMaxSlots);
  EXPECT_EQ(cam.ErrorBudget, 27);
  EXPECT_EQ(cam.Shared, 0);
  EXPECT_EQ(cam.OpenState, E_UNEXPECTED);
  EXPECT_EQ(cam.GetCaps(), 0u);
  // The capabilities follow the firmware level. A value read before the level is known can differ
  // from one read after the open.
  cam.FirmwareLevel = 56;
  EXPECT_EQ(cam.GetCaps(), device_cap::kIspRectangles);
  CameraModel hwDefect = *colour_;
  // On this copy the model flag by itself brings the capability, with no firmware level set.
  hwDefect.flags |= model_flag::kConversionGain3;
  CUsb withDefect(ProcessLibrary().Host(), &resolution_, 1, &hwDefect, nullptr, u"x", 4, 0);
  EXPECT_EQ(withDefect.GetCaps(), device_cap::kHwDefect);

  const CameraModel* wheel = ModelFor(0xBF10);
  ASSERT_NE(wheel, nullptr);
  // Having a model does not by itself make a device non-shared: this one, built with 0 where the
  // cameras pass 1 and with no slots, is shared.
  CUsb accessory(ProcessLibrary().Host(), &resolution_, 0, wheel, nullptr, u"x", 0, 0);
  EXPECT_EQ(accessory.Shared, 1);
}

TEST_F(CUsbTest, DeviceSettingsUseTheirRequests) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  dev->ClearLog();
  ASSERT_EQ(cam->SetLEDState(1, 2, 500), S_OK);
  ASSERT_EQ(cam->Pause(true), S_OK);
  ASSERT_EQ(cam->SetHeartbeat(0x1234), S_OK);
  std::uint16_t hb = 0;
  ASSERT_EQ(cam->GetHeartbeat(&hb), S_OK);
  EXPECT_EQ(hb, 0x1234);
  ASSERT_EQ(cam->SetHwEvent(3, 1), S_OK);
  EXPECT_EQ(cam->GetHwEvent(3), 1);
  // Event 4 was not touched, so a 0 here shows that setting event 3 did not spill over to it.
  EXPECT_EQ(cam->GetHwEvent(4), 0);
  ASSERT_EQ(cam->SetSequencerNumber(5), S_OK);
  ASSERT_EQ(cam->ST4PlusGuide(2, 95), S_OK);
  EXPECT_EQ(cam->ST4PlusGuide(5, 10), E_INVALIDARG);
  // The sequencer number 5 is stored as 4, so the register holds one less than the number passed
  // in.
  EXPECT_EQ(dev->Register16(0xEC51), 4);
  EXPECT_EQ(dev->HwEvent(3), 1);
  EXPECT_TRUE(dev->Paused());
  ASSERT_EQ(dev->LedLog().size(), 1u);
  EXPECT_EQ(dev->LedLog()[0].led, 1);
  EXPECT_EQ(dev->LedLog()[0].state, 2);
  EXPECT_EQ(dev->LedLog()[0].period, 500);
  // One entry although ST4PlusGuide was called twice: the refused direction 5 did not reach the
  // device.
  ASSERT_EQ(dev->St4Log().size(), 1u);
  EXPECT_EQ(dev->St4Log()[0].direction, 2);
  EXPECT_EQ(dev->St4Log()[0].durationMs, 95u);
  const auto st4 = dev->Log(0x84);
  ASSERT_EQ(st4.size(), 1u);
  // On the wire the command is encoded, value 3 and index 5, and the device turns it back into
  // direction 2 and 95 ms. Checking both ends pins the encoding and not just a matching pair of
  // mistakes.
  EXPECT_EQ(st4[0].value, 3);
  EXPECT_EQ(st4[0].index, 5);
  EXPECT_EQ(cam->GetEEPROMSize(), 32768);
}

TEST_F(CUsbTest, IspGammaGoesInBlocksOf1024EntriesWithTheirIndexes) {
  auto dev = Attach("usb-isp");
  auto cam = Opened(dev, ModelFor(0x132B));
  std::vector<std::uint16_t> gamma(65536);
  for (std::size_t i = 0; i < gamma.size(); ++i) gamma[i] = static_cast<std::uint16_t>(i);
  dev->ClearLog();
  ASSERT_EQ(cam->IspSetGamma(gamma.data(), 12), S_OK);
  std::vector<std::uint16_t> indexes;
  for (const auto& r : dev->Log(0xD9)) {
    indexes.push_back(r.index);
    EXPECT_EQ(r.length, 2048);
  }
  // 12 bits mean 4096 entries, so four blocks of 1024 two-byte entries. Their indexes lie 0x200
  // apart.
  EXPECT_THAT(indexes, ElementsAre(0x2200, 0x2400, 0x2600, 0x2800));
  EXPECT_EQ(dev->Table(0x2400)[0], 0x00);  // entry 1024, little-endian
  EXPECT_EQ(dev->Table(0x2400)[1], 0x04);
  dev->ClearLog();
  ASSERT_EQ(cam->IspSetGamma(gamma.data(), 16), S_OK);
  EXPECT_EQ(dev->Log(0xD9).size(), 64u);
  // 16 bits mean 65536 entries in 64 blocks. The last index is the base plus 63, so the blocks are
  // numbered one by one here and not in steps of 0x200.
  EXPECT_EQ(dev->Log(0xD9)[63].index, 0x2200 + 63);

  const double matrix[9] = {1.5, -0.5, 0, 0, 1, 0, -0.25, 0.25, 1};
  ASSERT_EQ(cam->IspSetMatrix(matrix), S_OK);
  // Coefficients are scaled by 1023 and cut towards zero: 1.5 gives 1534.5 and so 1534, -0.5 gives
  // -511 and -0.25 gives -255. The registers lie 0x200 apart in matrix order, so entry 6 is at
  // 0x6C00.
  EXPECT_EQ(dev->Register16(0x6000), 1534);
  EXPECT_EQ(static_cast<std::int16_t>(dev->Register16(0x6200)), -511);
  EXPECT_EQ(static_cast<std::int16_t>(dev->Register16(0x6C00)), -255);
}

TEST_F(CUsbTest, AlignRoiWidensToEvenCoordinatesOnHardwareRoiModels) {
  CameraModel roi = *colour_;
  roi.flags |= model_flag::kRoiHardware;
  CUsb with(ProcessLibrary().Host(), &resolution_, 1, &roi, nullptr, u"x", 4, 0);
  // Left and top go down to an even number, right and bottom go up, so the aligned region still
  // covers the one that was asked for.
  EXPECT_EQ(with.AlignRoi({3, 5, 101, 201}), (RoiRect{2, 4, 102, 202}));
  CUsb without(ProcessLibrary().Host(), &resolution_, 1, colour_, nullptr, u"x", 4, 0);
  // Without the flag the answer is the all-zero rectangle, which elsewhere stands for no region,
  // and not the input handed back.
  EXPECT_EQ(without.AlignRoi({3, 5, 101, 201}), RoiRect{});
}

TEST_F(CUsbTest, DefectBlockReadsTheLengthThenTheWholeBlock) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  std::vector<std::uint8_t> block(5000 + 32, 0x5A);
  // The length is stored low byte first: 0x1388 is 5000. It does not count the other 32 bytes, so
  // the whole block is 5032 bytes long.
  block[0] = 0x88;  // L = 5000
  block[1] = 0x13;
  block[2] = block[3] = 0;
  block[4] = '2';
  dev->SetDataPort(0, block);
  std::vector<std::uint8_t> table;
  EXPECT_EQ(cam->ReadDefectTable(table), 5032u);
  EXPECT_EQ(table, block);
  dev->SetDataPort(0, {0, 0, 0x50, 0});  // L beyond 4 MiB
  // A length that is out of range yields 0, so no read of that size is attempted on the strength
  // of a damaged header.
  EXPECT_EQ(cam->ReadDefectTable(table), 0u);

  const std::vector<std::uint8_t> data(5000, 0x11);
  EXPECT_EQ(cam->WriteDefect(5000, data.data()), 5000);
  // 5000 bytes do not fit into one request and go out in two. Reading them back below shows that
  // the pieces were joined at the right offset.
  EXPECT_EQ(dev->Log(0x21).size(), 2u);
  std::vector<std::uint8_t> back(5000);
  EXPECT_EQ(cam->ReadDefect(5000, back.data()), 5000);
  EXPECT_EQ(back, data);
}

TEST_F(CUsbTest, EepromTransfersGoInPiecesOf4096) {
  auto dev = Attach("usb");
  auto cam = Opened(dev, colour_);
  std::vector<std::uint8_t> buf(10000);
  dev->ClearLog();
  EXPECT_EQ(cam->ReadEEPROM(0x1000, buf.data(), 10000), 10000);
  const auto log = dev->Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].value, 0x1000);
  // The address moves on by the 4096 bytes of the piece before it. 10000 bytes therefore make two
  // full pieces and a last one of 1808.
  EXPECT_EQ(log[1].value, 0x2000);
  EXPECT_EQ(log[2].value, 0x3000);
  EXPECT_EQ(log[2].length, 1808);
  // Asking for nothing is a success with 0 bytes, while a null buffer with a length is an error.
  EXPECT_EQ(cam->ReadEEPROM(0, buf.data(), 0), 0);
  EXPECT_EQ(cam->ReadEEPROM(0, nullptr, 4), E_POINTER);
}

}  // namespace
}  // namespace vondra
