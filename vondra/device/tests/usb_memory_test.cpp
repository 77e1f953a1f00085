// The device memories against the simulated camera: EEPROM transfers and their 16-bit
// address limit, the user-name record's layout and refusals, the serial number behind
// the data-port block, the accessories' configuration block, flash access by bank and
// firmware writes into memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstring>
#include <string>

#include "api/library.h"
#include "device/cusb.h"
#include "device/eeprom_cfg.h"
#include "usb_test_support.h"

namespace vondra {
namespace {

using test::Req;
using test::Requests;
using ::testing::ElementsAre;

class MemoryTest : public test::UsbSimTest {
 protected:
  std::unique_ptr<CUsb> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model = nullptr) {
    auto cam = std::make_unique<CUsb>(ProcessLibrary().Host(), &resolution_, 1, model ? model : ModelFor(0x6130), nullptr,
                                      dev->Path().c_str(), 2, 0);
    EXPECT_EQ(cam->bOpenUSB(true, false), S_OK);
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }
  static std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  std::uint8_t resolution_ = 0;
};

// ---------------------------------------------------------------- EEPROM

TEST_F(MemoryTest, EepromTransfersNeverReachPastTheSixteenBitAddress) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  std::vector<std::uint8_t> buf(0x2000, 0xAB);
  struct Case {
    std::uint32_t address, length;
  };
  // Each would wrap round onto address 0, where the name record lives.
  for (const Case c : {Case{0xF000, 0x1001}, Case{0xFFFF, 2}, Case{0x10000, 1}, Case{0x80000000u, 4}}) {
    EXPECT_EQ(cam->ReadEEPROM(c.address, buf.data(), c.length), E_INVALIDARG) << c.address;
    EXPECT_EQ(cam->WriteEEPROM(c.address, buf.data(), c.length), E_INVALIDARG) << c.address;
  }
  EXPECT_TRUE(dev->Log().empty());
  // Up to the last address is fine.
  EXPECT_EQ(cam->ReadEEPROM(0xF000, buf.data(), 0x1000), 0x1000);
  EXPECT_EQ(cam->WriteEEPROM(0xFFFF, buf.data(), 1), 1);
  EXPECT_EQ(dev->Log().back().value, 0xFFFF);
}

TEST_F(MemoryTest, AShortEepromPieceEndsTheReadWithTheBytesThatCame) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  std::vector<std::uint8_t> buf(10000);
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0xEF, .shortBy = 100});
  EXPECT_EQ(cam->ReadEEPROM(0x1000, buf.data(), 10000), 4096 - 100);
  EXPECT_EQ(dev->Log(0xEF).size(), 1u);  // no later piece lands after a gap

  // A failing piece returns its failure even though earlier pieces arrived.
  dev->ClearLog();
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0xEF, .skip = 1, .times = 2});
  EXPECT_EQ(cam->ReadEEPROM(0x1000, buf.data(), 10000), E_DEVICENOTANSWERING);
  EXPECT_EQ(cam->GetEEPROMSize(), 32768);
}

// ---------------------------------------------------------------- name record

TEST_F(MemoryTest, NameRecordLayoutRoundTrip) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  const std::string name(63, 'n');
  ASSERT_EQ(cam->WriteName(name.c_str()), S_OK);
  // One write of the whole record, one read back.
  const auto log = dev->Log();
  ASSERT_EQ(log.size(), 3u);  // the configuration-block check, the write, the read-back
  EXPECT_EQ(log[1].request, 0xEE);
  EXPECT_EQ(log[1].length, 72);
  EXPECT_EQ(log[2].request, 0xEF);
  EXPECT_EQ(log[2].length, 72);

  std::vector<std::uint8_t> expected = Bytes("$NAMEV1$" + name);
  expected.resize(72, 0);
  const auto eeprom = dev->Eeprom();
  EXPECT_EQ(std::vector<std::uint8_t>(eeprom.begin(), eeprom.begin() + 72), expected);

  char out[64] = {};
  EXPECT_EQ(cam->ReadName(out), S_OK);
  EXPECT_EQ(std::string(out), name);
  EXPECT_EQ(cam->QueryByName("name", out), S_OK);
  EXPECT_EQ(cam->PutByName("name", "scope 2", 0), S_OK);
  EXPECT_EQ(cam->ReadName(out), S_OK);
  EXPECT_STREQ(out, "scope 2");
}

TEST_F(MemoryTest, NameRecordRefusals) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  char out[64] = {};

  const std::string tooLong(64, 'x');
  EXPECT_EQ(cam->WriteName(tooLong.c_str()), E_INVALIDARG);
  EXPECT_TRUE(dev->Log().empty());

  dev->SetEeprom(0, Bytes("FOREIGN!"));
  EXPECT_EQ(cam->ReadName(out), E_UNEXPECTED);

  std::vector<std::uint8_t> empty = Bytes("$NAMEV1$");
  empty.resize(72, 0);
  dev->SetEeprom(0, empty);
  EXPECT_EQ(cam->ReadName(out), S_FALSE);
  EXPECT_EQ(out[0], 0);

  // A record whose name fills all 64 bytes is handed out terminated.
  std::vector<std::uint8_t> full = Bytes("$NAMEV1$" + std::string(64, 'f'));
  dev->SetEeprom(0, full);
  EXPECT_EQ(cam->ReadName(out), S_OK);
  EXPECT_EQ(std::strlen(out), 63u);

  // The EEPROM answered short: there is no record.
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0xEF, .shortBy = 1});
  EXPECT_EQ(cam->ReadName(out), E_NOTIMPL);
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0xEF, .times = 2});
  EXPECT_EQ(cam->ReadName(out), E_DEVICENOTANSWERING);
}

TEST_F(MemoryTest, NameWriteThatDoesNotVerifyIsADataError) {
  // An EEPROM of 40 bytes keeps only part of the 72-byte record (it aliases past its end).
  sim::Persona p = Persona("usb");
  p.eepromSize = 40;
  auto dev = Attach(p);
  auto cam = Opened(dev);
  EXPECT_EQ(cam->WriteName("a name that does not fit"), E_DATAERROR);

  // A read-back that comes short verifies nothing: also a data error, never success.
  bus_.DetachAll();
  auto dev2 = Attach("usb");
  auto cam2 = Opened(dev2);
  dev2->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0xEF, .skip = 1, .shortBy = 8});
  EXPECT_EQ(cam2->WriteName("scope"), E_DATAERROR);
}

TEST_F(MemoryTest, NameWriteLeavesAnAccessoryConfigurationBlockAlone) {
  auto dev = Attach("usb-filterwheel");
  CUsb wheel(ProcessLibrary().Host(), nullptr, dev->Path().c_str());
  ASSERT_EQ(wheel.NewHandle(), S_OK);
  const std::uint8_t slots[4] = {5, 0, 0, 0};
  ASSERT_EQ(SaveEEPROMCfg(wheel, 1, slots, 4, 192), S_OK);
  const auto before = dev->Eeprom();
  EXPECT_EQ(wheel.WriteName("wheel"), E_ACCESSDENIED);
  EXPECT_EQ(dev->Eeprom(), before);
  char out[64];
  EXPECT_EQ(wheel.ReadName(out), E_UNEXPECTED);
}

TEST_F(MemoryTest, QueryNameUsesATemporarySharedDevice) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  ASSERT_EQ(cam->WriteName("left scope"), S_OK);
  char out[64] = {};
  // The camera holds the device; the query shares it.
  EXPECT_EQ(CUsb::QueryName(ProcessLibrary().Host(), dev->Path().c_str(), out), S_OK);
  EXPECT_STREQ(out, "left scope");
  EXPECT_TRUE(dev->IsOpen());
  EXPECT_EQ(CUsb::QueryName(ProcessLibrary().Host(), u"\\\\?\\usb#vid_0547&pid_6130#nowhere", out), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CUsb::QueryName(ProcessLibrary().Host(), u"\\\\?\\garbage", out), E_FILENOTFOUND);
}

// ---------------------------------------------------------------- serial number

std::vector<std::uint8_t> SerialBlock(std::uint32_t l, const std::string& serial, char version = '2') {
  std::vector<std::uint8_t> b(l + 32, 0x33);
  b[0] = static_cast<std::uint8_t>(l);
  b[1] = static_cast<std::uint8_t>(l >> 8);
  b[2] = static_cast<std::uint8_t>(l >> 16);
  b[3] = static_cast<std::uint8_t>(l >> 24);
  b[4] = static_cast<std::uint8_t>(version);
  std::memcpy(b.data() + l, serial.data(), serial.size());
  return b;
}

TEST_F(MemoryTest, SerialNumberIsTheRecordBehindTheBlock) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  char out[32];
  dev->SetDataPort(0, SerialBlock(5000, std::string("VD12345678", 11)));
  ASSERT_EQ(cam->ReadSerialNumber(out), S_OK);
  EXPECT_STREQ(out, "VD12345678");

  // The long form needs no terminator; the copy gets one even though byte 31 is not 0.
  const std::string longForm = "AB2405171230590123456789ABCDEFG";
  ASSERT_EQ(longForm.size(), 31u);
  dev->SetDataPort(0, SerialBlock(5000, longForm + "\x7F"));
  ASSERT_EQ(cam->ReadSerialNumber(out), S_OK);
  EXPECT_EQ(std::string(out), longForm);
}

TEST_F(MemoryTest, SerialNumberRefusals) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  char out[32];
  dev->SetDataPort(0, SerialBlock(8, std::string("VD12345678", 11)));
  EXPECT_EQ(cam->ReadSerialNumber(out), E_FAIL);  // L below 9
  dev->SetDataPort(0, SerialBlock(5000, std::string("VD12345678", 11), '3'));
  EXPECT_EQ(cam->ReadSerialNumber(out), E_FAIL);  // container version
  dev->SetDataPort(0, SerialBlock(5000, std::string("VD1X345678", 11)));
  EXPECT_EQ(cam->ReadSerialNumber(out), E_FAIL);  // not three two-digit numbers
  dev->SetDataPort(0, {0, 0, 0, 0});
  EXPECT_EQ(cam->ReadSerialNumber(out), E_FAIL);  // L of 0
  dev->SetDataPort(0, {0x01, 0x00, 0x40, 0x00});
  EXPECT_EQ(cam->ReadSerialNumber(out), E_FAIL);  // L above 4 MiB

  dev->SetDataPort(0, SerialBlock(5000, std::string("VD12345678", 11)));
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0x20, .skip = 1, .shortBy = 1});
  EXPECT_EQ(cam->ReadSerialNumber(out), E_FAIL);  // a short piece
}

TEST_F(MemoryTest, SerialNumberPastTheFourMiBCapIsNotRead) {
  auto dev = Attach("usb");
  auto cam = Opened(dev);
  // L = 0x3FFFF0: the block is read capped at 4 MiB, so the record at L is not whole.
  std::vector<std::uint8_t> head = {0xF0, 0xFF, 0x3F, 0x00, '2'};
  dev->SetDataPort(0, head);
  char out[32];
  EXPECT_EQ(cam->ReadSerialNumber(out), E_FAIL);
  EXPECT_EQ(dev->Log(0x20).size(), 1u + 0x400000 / 4096);
}

// ---------------------------------------------------------------- configuration block

TEST_F(MemoryTest, ConfigurationBlockLayoutRoundTrip) {
  auto dev = Attach("usb-aaf");
  CUsb adapter(ProcessLibrary().Host(), nullptr, dev->Path().c_str());
  ASSERT_EQ(adapter.NewHandle(), S_OK);
  std::vector<std::uint8_t> params(32);
  for (std::size_t i = 0; i < params.size(); ++i) params[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(SaveEEPROMCfg(adapter, 2, params.data(), 32, 128), S_OK);

  const auto eeprom = dev->Eeprom();
  EXPECT_EQ(eeprom[0], 'X');
  EXPECT_EQ(eeprom[1], 'W');
  EXPECT_EQ(eeprom[2], 2);
  const unsigned n = eeprom[3] | (eeprom[4] << 8);
  ASSERT_GE(n, 1u);
  ASSERT_LE(n, 123u);
  // The body is one bzip2 stream of the data.
  char plain[128];
  unsigned produced = sizeof(plain);
  ASSERT_EQ(BZ2_bzBuffToBuffDecompress(plain, &produced, reinterpret_cast<char*>(const_cast<std::uint8_t*>(&eeprom[5])),
                                       n, 0, 0),
            BZ_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(plain, plain + produced), params);

  const EepromCfg back = LoadEEPROMCfg(adapter);
  EXPECT_EQ(back.version, 2);
  EXPECT_EQ(back.bytes, params);
}

TEST_F(MemoryTest, ConfigurationBlockRefusals) {
  auto dev = Attach("usb-aaf");
  CUsb adapter(ProcessLibrary().Host(), nullptr, dev->Path().c_str());
  ASSERT_EQ(adapter.NewHandle(), S_OK);
  const std::uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_EQ(SaveEEPROMCfg(adapter, 1, data, 4, 192), S_OK);
  const auto good = dev->Eeprom();
  auto expectEmpty = [&](const char* why) {
    const EepromCfg cfg = LoadEEPROMCfg(adapter);
    EXPECT_EQ(cfg.version, 0) << why;
    EXPECT_TRUE(cfg.bytes.empty()) << why;
    dev->SetEeprom(0, good);
  };
  dev->SetEeprom(0, {'X', 'V'});
  expectEmpty("magic");
  dev->SetEeprom(3, {124, 0});
  expectEmpty("length 124");
  dev->SetEeprom(3, {0, 0});
  expectEmpty("length 0");
  dev->SetEeprom(8, {0x00, 0x00, 0x00});
  expectEmpty("damaged stream");
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0xEF, .skip = 1, .shortBy = 1});
  expectEmpty("truncated body");
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .request = 0xEF, .shortBy = 1});
  expectEmpty("truncated header");
  EXPECT_EQ(LoadEEPROMCfg(adapter).bytes, std::vector<std::uint8_t>(data, data + 4));

  // Refused before anything is written: too much data, or no room for the block.
  std::vector<std::uint8_t> big(129, 1);
  EXPECT_EQ(SaveEEPROMCfg(adapter, 1, big.data(), 129, 192), E_INVALIDARG);
  std::vector<std::uint8_t> noise(128);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 151 + 7);
  EXPECT_EQ(SaveEEPROMCfg(adapter, 1, noise.data(), 128, 40), E_FAIL);
  EXPECT_EQ(SaveEEPROMCfg(adapter, 1, data, 4, 5), E_INVALIDARG);
  EXPECT_EQ(dev->Eeprom(), good);
  // A short write is no success.
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0xEE, .times = 2});
  EXPECT_EQ(SaveEEPROMCfg(adapter, 1, data, 4, 192), E_DEVICENOTANSWERING);
}

// ---------------------------------------------------------------- flash

// A device with one 1 MiB flash bank mapped at 0x40000 of chip 0 (the model's own
// mapping, as the model classes provide).
class FlashCam : public CUsb {
 public:
  using CUsb::CUsb;
  std::uint32_t GetFlashSize(std::uint8_t bank) override { return bank == 0 ? 0x100000 : bank == 1 ? 0x10000 : 0; }
  std::uint32_t MapFlashAddress(std::uint8_t bank, std::uint32_t offset) override {
    return bank == 0 ? 0x40000 + offset : 0xFFFFFFFFu;
  }
};

TEST_F(MemoryTest, FlashQueriesAndFixedAnswers) {
  auto dev = Attach("usb");
  FlashCam cam(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x6130), nullptr, dev->Path().c_str(), 2, 0);
  ASSERT_EQ(cam.bOpenUSB(true, false), S_OK);
  dev->ClearLog();
  EXPECT_EQ(cam.RwcFlash(0x00000000, 0, 0, nullptr), 0x100000);
  EXPECT_EQ(cam.RwcFlash(0x01000000, 0, 0, nullptr), 0x10000);
  EXPECT_EQ(cam.RwcFlash(1, 0, 0, nullptr), 0x10000);
  EXPECT_EQ(cam.RwcFlash(2, 0, 0, nullptr), 0x400);
  EXPECT_EQ(cam.RwcFlash(84, 0, 0, nullptr), 3000);
  EXPECT_EQ(cam.RwcFlash(7, 0, 0, nullptr), E_INVALIDARG);
  EXPECT_TRUE(dev->Log().empty());
  // The plain device class has no flash of its own.
  CUsb plain(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x6130), nullptr, dev->Path().c_str(), 2, 0);
  EXPECT_EQ(plain.RwcFlash(0, 0, 0, nullptr), 0);
}

TEST_F(MemoryTest, FlashReadAndWriteTakeOneWholeBlockInsideTheBank) {
  auto dev = Attach("usb");
  FlashCam cam(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x6130), nullptr, dev->Path().c_str(), 2, 0);
  ASSERT_EQ(cam.bOpenUSB(true, false), S_OK);
  std::vector<std::uint8_t> block(1024);
  struct Bad {
    std::uint32_t code, offset, length;
    bool buffer;
  };
  for (const Bad b : {Bad{4, 0, 512, true}, Bad{4, 0x200, 1024, true}, Bad{5, 0, 2048, true},
                      Bad{5, 0x100000, 1024, true}, Bad{5, 0xFFC00, 1024, false},
                      Bad{0x01000005, 0, 1024, true},     // unmapped bank
                      Bad{0x02000004, 0, 1024, true}}) {  // bank without flash
    EXPECT_EQ(cam.RwcFlash(b.code, b.offset, b.length, b.buffer ? block.data() : nullptr), E_INVALIDARG)
        << b.code << " " << b.offset << " " << b.length;
  }
  dev->ClearLog();
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  ASSERT_EQ(cam.RwcFlash(5, 0xFFC00, 1024, block.data()), S_OK);  // the last block of the bank
  const auto flash = dev->Flash(0);
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 0x13FC00, flash.begin() + 0x140000), block);
  EXPECT_EQ(dev->Register16(0x3300), 0xFC00);
  EXPECT_EQ(dev->Register16(0x3500), 0x0013);
  // The data block itself goes unmasked.
  EXPECT_EQ(dev->Log(0xD9).at(0).index, 0x3700);
}

TEST_F(MemoryTest, FlashEraseAndBusy) {
  auto dev = Attach("usb");
  FlashCam cam(ProcessLibrary().Host(), &resolution_, 1, ModelFor(0x6130), nullptr, dev->Path().c_str(), 2, 0);
  ASSERT_EQ(cam.bOpenUSB(true, false), S_OK);
  std::vector<std::uint8_t> zeros(1024, 0);
  dev->SetFlashBusyPolls(2);  // a register read goes out twice; both answer busy
  ASSERT_EQ(cam.RwcFlash(5, 0x10000, 1024, zeros.data()), S_OK);
  EXPECT_EQ(cam.RwcFlash(3, 0, 0, nullptr), E_PENDING);
  EXPECT_EQ(cam.RwcFlash(3, 0, 0, nullptr), 0);
  EXPECT_EQ(dev->Flash(0)[0x50000], 0);

  EXPECT_EQ(cam.RwcFlash(6, 0x8000, 0x10000, nullptr), E_INVALIDARG);   // not on a 64 KiB boundary
  EXPECT_EQ(cam.RwcFlash(6, 0xF0000, 0x20000, nullptr), E_INVALIDARG);  // past the bank
  dev->ClearLog();
  ASSERT_EQ(cam.RwcFlash(6, 0x10000, 0x10000, nullptr), S_OK);
  ASSERT_EQ(dev->Log().size(), 1u);
  EXPECT_EQ(dev->Log()[0].request, 0xDA);
  EXPECT_EQ(dev->Log()[0].length, 20);
  EXPECT_EQ(dev->Flash(0)[0x50000], 0xFF);
}

// ---------------------------------------------------------------- firmware memory

TEST_F(MemoryTest, WriteMemTargetsTheBootLoaderOrTheCamera) {
  auto boot = Attach("usb-bootloader");
  CUsb loader(ProcessLibrary().Host(), nullptr, boot->Path().c_str());
  ASSERT_EQ(loader.NewHandle(), S_OK);
  const std::uint8_t code[16] = {1, 2, 3};
  ASSERT_EQ(loader.WriteMem(code, 16, 0x1234), S_OK);
  EXPECT_THAT(Requests(boot->Log()), ElementsAre(Req{0xA0, false, 0x9234, 0x1000}));
  EXPECT_EQ(loader.WriteMem(code, 16, 0xF0000000u), E_INVALIDARG);  // would wrap past 32 bits

  auto dev = Attach("usb");
  auto cam = Opened(dev);
  ASSERT_EQ(cam->WriteMem(code, 16, 0x0200), S_OK);
  EXPECT_THAT(Requests(dev->Log()), ElementsAre(Req{0x31, false, 0, 0x0200}));
  EXPECT_EQ(cam->WriteMem(code, 16, 0x10000), E_INVALIDARG);  // the index holds 16 bits
  EXPECT_EQ(cam->WriteMem(nullptr, 16, 0), E_POINTER);
}

}  // namespace
}  // namespace vondra
