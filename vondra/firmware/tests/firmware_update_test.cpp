// The firmware update end to end on simulated USB cameras: what each kind of package
// writes into the camera's flash chips or FPGA, what a refused package leaves untouched,
// the progress reports, the retry, and an update cut by the camera leaving the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "api/library.h"
#include "firmware/firmware_package.h"
#include "firmware/flash_update.h"
#include "fpga_image_builder.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "sim/sim_fpga_port.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_bus.h"
#include "testsupport/temp_dir.h"
#include "vondra/vondra.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace firmware_update_test {
namespace {

constexpr std::uint8_t kOld = 0x5A;  // what the flash chips hold before an update

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 31 + seed + (i >> 8));
  return d;
}

sim::Fault ControlFault(sim::FaultKind kind, sim::FaultTarget target, std::uint8_t request, std::uint32_t skip,
                        std::uint32_t times) {
  sim::Fault f;
  f.kind = kind;
  f.target = target;
  f.request = request;
  f.skip = skip;
  f.times = times;
  return f;
}

struct Progress {
  std::vector<int> values;
  static void Record(int percent, void* ctx) { static_cast<Progress*>(ctx)->values.push_back(percent); }
};

// A package's images laid out one after the other behind the header.
struct PackageParts {
  std::string extraHeader;  // lines before the section lines
  std::string model = "VD1300C";
  std::vector<std::uint8_t> firmware;
  std::vector<std::uint8_t> fpga;
  std::vector<std::uint8_t> sensor;
  PackageParts& Header(std::string lines) { extraHeader = std::move(lines); return *this; }
  PackageParts& Model(std::string name) { model = std::move(name); return *this; }
  PackageParts& Firmware(std::vector<std::uint8_t> image) { firmware = std::move(image); return *this; }
  PackageParts& Fpga(std::vector<std::uint8_t> image) { fpga = std::move(image); return *this; }
  PackageParts& Sensor(std::vector<std::uint8_t> image) { sensor = std::move(image); return *this; }
};

std::vector<std::uint8_t> BuildPackage(const PackageParts& parts) {
  std::string header = parts.extraHeader + "MODEL " + parts.model + "\n";
  std::vector<std::uint8_t> data;
  auto place = [&](const std::vector<std::uint8_t>& image, const std::string& line) {
    if (image.empty()) return;
    header += line + " " + std::to_string(data.size()) + " " + std::to_string(image.size()) + "\n";
    data.insert(data.end(), image.begin(), image.end());
  };
  place(parts.firmware, "FIRMWARE 3.2.1.0");
  place(parts.fpga, "FPGA 2.4");
  place(parts.sensor, "SENSOR");
  return BuildPackageFile(header, data);
}

class FirmwareUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = ProcessLibrary().SimulatedUsb().Attach(*sim::UsbPersona("usb"));
    ASSERT_NE(device_, nullptr);
    for (int chip = 0; chip < 2; ++chip) device_->SetFlash(chip, std::vector<std::uint8_t>(chipBytes(), kOld));
  }
  void TearDown() override { ProcessLibrary().SimulatedUsb().DetachAll(); }
  std::size_t chipBytes() const { return device_->GetPersona().flashChipSize; }

  std::u16string WritePackage(const std::vector<std::uint8_t>& bytes, const std::string& name = "p.fw") {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return platform::Utf8ToUtf16(path.string());
  }
  HRESULT Update(const std::u16string& file) {
    progress_.values.clear();
    return Vondra_Update(device_->Path().c_str(), file.c_str(), &Progress::Record, &progress_);
  }
  std::size_t FlashWrites() const { return device_->Log(0x31).size() + device_->Log(0xA0).size(); }
  // Chip `chip` holds `image` at 0, erased bytes up to the end of its 64 KiB blocks and
  // the old contents after them.
  void ExpectChipHolds(int chip, const std::vector<std::uint8_t>& image) const {
    const auto flash = device_->Flash(chip);
    ASSERT_TRUE(std::equal(image.begin(), image.end(), flash.begin())) << "chip " << chip;
    const std::size_t erasedEnd = (image.size() + 0xFFFF) / 0x10000 * 0x10000;
    EXPECT_TRUE(std::all_of(flash.begin() + image.size(), flash.begin() + erasedEnd, [](auto b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(flash.begin() + erasedEnd, flash.end(), [](auto b) { return b == kOld; }));
  }
  void ExpectChipUntouched(int chip) const {
    const auto flash = device_->Flash(chip);
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](auto b) { return b == kOld; })) << "chip " << chip;
  }
  void ExpectProgressRule() const {
    ASSERT_FALSE(progress_.values.empty());
    EXPECT_TRUE(std::is_sorted(progress_.values.begin(), progress_.values.end()));
    EXPECT_LE(*std::max_element(progress_.values.begin(), progress_.values.end()), 100);
    EXPECT_GE(progress_.values.front(), 0);
  }

  platform::VirtualClock clock_;
  platform::ScopedClock scoped_{clock_};
  testsupport::TempDir dir_;
  std::shared_ptr<sim::SimUsbDevice> device_;
  Progress progress_;
};

TEST_F(FirmwareUpdate, FirmwareImageRewritesExactlyItsBlocksOfTheFirmwareChip) {
  // Not a whole number of 4 KiB blocks, and longer than one 64 KiB erase unit.
  const auto firmware = Pattern(70000, 1);
  ASSERT_EQ(Update(WritePackage(BuildPackage(PackageParts().Firmware(firmware)))), S_OK);
  ExpectChipHolds(0, firmware);
  ExpectChipUntouched(1);
  EXPECT_EQ(device_->DeviceResetCount(), 1u);  // the camera restarts into the new firmware
  EXPECT_EQ(device_->ReloadCount(), 0u);
  // No sensor image: 10 is the first report; the last one is full.
  ExpectProgressRule();
  EXPECT_EQ(progress_.values.front(), 10);
  EXPECT_EQ(progress_.values.back(), 100);
  // Blocks of 4096 bytes at offsets counted in 256-byte units.
  const auto writes = device_->Log(0x31);
  ASSERT_EQ(writes.size(), 18u);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].length, 4096);
    EXPECT_EQ(writes[i].index, i * 16);
  }
  // The last block is padded with the erased value behind the data.
  EXPECT_TRUE(std::all_of(writes.back().data.begin() + (70000 - 17 * 4096), writes.back().data.end(),
                          [](auto b) { return b == 0xFF; }));
}

TEST_F(FirmwareUpdate, FpgaImageThroughItsFlashChipIsReloaded) {
  const auto fpga = Pattern(9000, 2);
  ASSERT_EQ(Update(WritePackage(BuildPackage(PackageParts().Fpga(fpga)))), S_OK);
  ExpectChipHolds(1, fpga);
  ExpectChipUntouched(0);
  EXPECT_EQ(device_->ReloadCount(), 1u);
  EXPECT_EQ(device_->DeviceResetCount(), 0u);  // no firmware written: no reset
  ExpectProgressRule();
}

TEST_F(FirmwareUpdate, FpgaImageThroughTheProgrammingPort) {
  const auto image = testing_fpga::BuildFpgaImage();
  ASSERT_EQ(Update(WritePackage(BuildPackage(PackageParts().Header("MPFSPI 1\n").Fpga(image)))), S_OK);
  std::vector<std::uint8_t> programmed;
  std::uint32_t leaves = 0;
  device_->WithFpga([&](sim::SimFpgaPort& port) {
    programmed = port.Programmed();
    leaves = port.leaves;
  });
  EXPECT_EQ(programmed, testing_fpga::ProgrammingData({}));
  EXPECT_EQ(leaves, 1u);
  ExpectChipUntouched(0);
  ExpectChipUntouched(1);
  EXPECT_EQ(FlashWrites(), device_->Log(0x31).size());
}

TEST_F(FirmwareUpdate, FirmwareThroughTheFirmwareStore) {
  const auto firmware = Pattern(1000, 3);
  ASSERT_EQ(Update(WritePackage(BuildPackage(PackageParts().Header("IIC 1\n").Firmware(firmware)))), S_OK);
  // 64-byte chunks, read back the same way; the flash chips are not touched.
  EXPECT_EQ(device_->Log(0x29).size(), 16u);
  ExpectChipUntouched(0);
  ExpectChipUntouched(1);
  ExpectProgressRule();
}

TEST_F(FirmwareUpdate, RefusedPackagesWriteNothing) {
  const auto firmware = Pattern(5000, 4);
  auto digestBroken = BuildPackage(PackageParts().Firmware(firmware));
  digestBroken[2000] ^= 0x01;
  struct Row {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  const std::vector<Row> rows = {
      {"digest", digestBroken},
      {"length past the body", BuildPackageFile("MODEL VD1300C\nFIRMWARE 3.2.1.0 0 5001", firmware)},
      {"model", BuildPackage(PackageParts().Model("VD1300M").Firmware(firmware))},
      {"hardware above", BuildPackage(PackageParts().Header("HARDWARE 1.3 2.0\n").Firmware(firmware))},
      {"hardware below", BuildPackage(PackageParts().Header("HARDWARE 0.1 1.1\n").Firmware(firmware))},
      {"too short", std::vector<std::uint8_t>(1040, 0)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Update(WritePackage(row.file)), E_INVALIDARG) << row.what;
    EXPECT_EQ(FlashWrites(), 0u) << row.what;
    EXPECT_TRUE(device_->Log(0x33).empty()) << row.what;
    EXPECT_EQ(device_->DeviceResetCount(), 0u) << row.what;
  }
  EXPECT_EQ(Vondra_Update(device_->Path().c_str(), u"/nonexistent/p.fw", nullptr, nullptr), E_INVALIDARG);
  ExpectChipUntouched(0);
  ExpectChipUntouched(1);
  // A range that holds the camera's version (1.2) is accepted.
  EXPECT_EQ(Update(WritePackage(BuildPackage(PackageParts().Header("HARDWARE 1.0 1.2\n").Firmware(firmware)))), S_OK);
  ExpectChipHolds(0, firmware);
}

TEST_F(FirmwareUpdate, AModelListWithTheWildcardFitsAnyCamera) {
  const auto firmware = Pattern(300, 5);
  EXPECT_EQ(Update(WritePackage(BuildPackage(PackageParts().Model("*").Firmware(firmware)))), S_OK);
  ExpectChipHolds(0, firmware);
}

TEST_F(FirmwareUpdate, SensorDataHasNoAreaOnAUsbCameraAndIsNotWrittenElsewhere) {
  // The camera's flash requests reach the selected chip only: sensor data would land in
  // the firmware chip. The update reports the refusal and writes nothing.
  const HRESULT hr = Update(WritePackage(BuildPackage(PackageParts().Firmware(Pattern(100, 6)).Sensor(Pattern(200, 7)))));
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(FlashWrites(), 0u);
  ExpectChipUntouched(0);
  ExpectChipUntouched(1);
}

TEST_F(FirmwareUpdate, AReloadThatCannotBeAskedForIsAFailure) {
  // With the SPI flag the FPGA image is written without read-back and then reloaded by
  // the named value, which a USB camera does not have.
  const auto fpga = Pattern(5000, 8);
  const HRESULT hr = Update(WritePackage(BuildPackage(PackageParts().Header("SPI 1\n").Fpga(fpga))));
  EXPECT_EQ(hr, E_NOTIMPL);
  // Two attempts, each writing without reading the chip back.
  EXPECT_EQ(device_->Log(0x31).size(), 4u);
  for (const auto& r : device_->Log(0x32)) EXPECT_LE(r.length, 17) << "no flash read-back";
  EXPECT_EQ(device_->ReloadCount(), 0u);
}

TEST_F(FirmwareUpdate, ACameraThatCannotBeOpenedReportsItsOpenResult) {
  device_->InjectFault(ControlFault(sim::FaultKind::Busy, sim::FaultTarget::Open, 0, 0, 0));
  const HRESULT hr = Update(WritePackage(BuildPackage(PackageParts().Firmware(Pattern(100, 9)))));
  EXPECT_LT(hr, 0);
  EXPECT_NE(hr, E_INVALIDARG);
  EXPECT_EQ(FlashWrites(), 0u);
}

TEST_F(FirmwareUpdate, AnUpdateCutByTheCameraLeavingTheBusIsReportedAndCanBeRepeated) {
  const auto firmware = Pattern(20000, 10);
  // The package names the camera and the boot loader that stands in for it.
  const std::u16string file = WritePackage(BuildPackage(PackageParts().Model("VD1300C FwUpdater").Firmware(firmware)));
  const std::u16string cameraPath = device_->Path();
  // The camera leaves the bus at its third block.
  device_->InjectFault(ControlFault(sim::FaultKind::Gone, sim::FaultTarget::Control, 0x31, 2, 1));
  const HRESULT cut = Update(file);
  EXPECT_LT(cut, 0);
  EXPECT_EQ(device_->DeviceResetCount(), 0u);
  // Plugged in again with half a firmware, it starts its boot loader, which holds the
  // camera's flash: the first blocks, the rest erased, the other chip as it was.
  device_ = ProcessLibrary().SimulatedUsb().PlugAgain(device_);
  EXPECT_EQ(device_->GetPersona().vendorId, 0x04B4);
  EXPECT_EQ(device_->GetPersona().productId, 0x00E1);
  const auto half = device_->Flash(0);
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.begin() + 2 * 4096, half.begin()));
  EXPECT_EQ(half[2 * 4096], 0xFF);
  ExpectChipUntouched(1);

  // The second update, on the boot loader, runs through: its block writes go by the boot
  // loader's own request, and the reset starts the camera with the new firmware.
  ASSERT_EQ(Update(file), S_OK);
  ExpectProgressRule();
  EXPECT_FALSE(device_->Log(0xA0).empty());
  const auto camera = ProcessLibrary().SimulatedUsb().Find(cameraPath);
  ASSERT_NE(camera, nullptr);
  device_ = camera;
  ExpectChipHolds(0, firmware);
  ExpectChipUntouched(1);
  // A camera plugged in again after a complete update starts its firmware.
  device_ = ProcessLibrary().SimulatedUsb().PlugAgain(device_);
  EXPECT_EQ(device_->Path(), cameraPath);
}

TEST_F(FirmwareUpdate, ASecondAttemptStartsAgainFromZero) {
  const auto firmware = Pattern(5000, 11);
  // One block write is refused, and its retry too: the attempt ends, the second goes through.
  device_->InjectFault(ControlFault(sim::FaultKind::Unsupported, sim::FaultTarget::Control, 0x31, 1, 2));
  ASSERT_EQ(Update(WritePackage(BuildPackage(PackageParts().Firmware(firmware)))), S_OK);
  ExpectChipHolds(0, firmware);
  const auto& v = progress_.values;
  const auto drop = std::adjacent_find(v.begin(), v.end(), [](int a, int b) { return b < a; });
  ASSERT_NE(drop, v.end());
  EXPECT_EQ(*(drop + 1), 10);  // the second attempt's first report
  EXPECT_TRUE(std::is_sorted(drop + 1, v.end()));
  EXPECT_GE(clock_.SleptMs(), 5000u);
}

TEST(FirmwareModelMatch, SpacesAndUsbSuffixesAreIgnoredOnTheCameraSide) {
  FirmwarePackage p;
  p.models = {"VD1300C"};
  EXPECT_TRUE(MatchPackageModel("VD 1300C(USB3.0)", p));
  EXPECT_TRUE(MatchPackageModel("VD1300C (USB2.0)", p));
  EXPECT_FALSE(MatchPackageModel("vd1300c", p));
  EXPECT_FALSE(MatchPackageModel("VD1300CX", p));
  p.models = {};
  EXPECT_FALSE(MatchPackageModel("VD1300C", p));
  p.models = {"VD9", "*"};
  EXPECT_TRUE(MatchPackageModel("anything", p));
}

}  // namespace
}  // namespace firmware_update_test
}  // namespace vondra
