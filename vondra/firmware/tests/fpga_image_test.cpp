// FPGA image checks and programming runs against the simulated camera's programming port:
// the CRC, the image check and its bound, the device id tests, the actions, the progress
// and exactly which blocks reach the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/fpga_image.h"
#include "fpga_image_builder.h"
#include "platform/clock.h"
#include "sim/sim_fpga_port.h"

namespace vondra {
namespace {

using testing_fpga::BuildFpgaImage;
using testing_fpga::DirectPort;
using testing_fpga::ImageSpec;
using testing_fpga::ProgrammingData;

struct Progress {
  std::vector<int> values;
  static void Record(int percent, void* ctx) { static_cast<Progress*>(ctx)->values.push_back(percent); }
};

class FpgaRun : public ::testing::Test {
 protected:
  platform::VirtualClock clock_;
  platform::ScopedClock scoped_{clock_};
  DirectPort port_;
  Progress progress_;
  FpgaRunResult Run(std::uint32_t action, const std::vector<std::uint8_t>& image) {
    return ProgramFpgaImage(port_, action, image, &Progress::Record, &progress_);
  }
};

TEST(FpgaImage, CrcIsTheReflectedPolynomialWithZeroStart) {
  const std::string check = "123456789";
  EXPECT_EQ(FpgaCrc16(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0x2189);
  EXPECT_EQ(FpgaCrc16({}), 0);
}

TEST(FpgaImage, CheckNeedsKnownTagCrcAndALengthInsideTheBytes) {
  for (const char* tag : {"Acte", "Desi", "G4M-", "G5M-", "RTG4"}) {
    ImageSpec spec;
    spec.tag = tag;
    EXPECT_TRUE(FpgaImageValid(BuildFpgaImage(spec))) << tag;
  }
  ImageSpec unknown;
  unknown.tag = "desi";
  EXPECT_FALSE(FpgaImageValid(BuildFpgaImage(unknown)));

  const auto good = BuildFpgaImage();
  for (std::size_t at : {std::size_t{30}, std::size_t{100}, good.size() - 3, good.size() - 1}) {
    auto bad = good;
    bad[at] ^= 0x10;
    EXPECT_FALSE(FpgaImageValid(bad)) << at;
  }
  // The image's own length reaching past the bytes at hand is refused, even with bytes
  // behind it whose CRC would match.
  auto longer = good;
  longer.resize(good.size() + 64, 0);
  testing_fpga::PutLe(longer, kFpgaLengthAt, static_cast<std::uint32_t>(longer.size()), 4);
  testing_fpga::PutLe(longer, longer.size() - 2, FpgaCrc16(std::span(longer).first(longer.size() - 2)), 2);
  EXPECT_TRUE(FpgaImageValid(longer));
  EXPECT_FALSE(FpgaImageValid(std::span(longer).first(longer.size() - 1)));
  EXPECT_FALSE(FpgaImageValid(std::span(good).first(40)));
  auto zeroLength = good;
  testing_fpga::PutLe(zeroLength, kFpgaLengthAt, 0, 4);
  EXPECT_FALSE(FpgaImageValid(zeroLength));
}

TEST_F(FpgaRun, ProgramsEveryBlockOfTheDataSectionWithProgressPerComponent) {
  const auto image = BuildFpgaImage();
  const FpgaRunResult r = Run(4, image);
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(port_.sim.Programmed(), ProgrammingData(ImageSpec{}));
  // Component 1 has 3 blocks, component 2 has 2: f * 99 / n, reported when it changes.
  EXPECT_EQ(progress_.values, (std::vector<int>{33, 66, 99, 49, 99}));
  EXPECT_EQ(port_.sim.enters, 1u);
  EXPECT_EQ(port_.sim.leaves, 1u);
  EXPECT_FALSE(port_.sim.Entered());
  // id read, state, enable, the erase-or-program command with its data byte, blocks, release.
  const auto c = port_.Commands();
  ASSERT_GE(c.size(), 6u);
  EXPECT_EQ((std::vector<std::uint8_t>(c.begin(), c.begin() + 5)), (std::vector<std::uint8_t>{0x0F, 0xB8, 0xF2, 0x0B, 0xAE}));
  EXPECT_EQ(port_.sim.shifts[4].data, std::vector<std::uint8_t>{1});
  EXPECT_EQ((std::vector<std::uint8_t>(c.end() - 3, c.end())), (std::vector<std::uint8_t>{0x0C, 0x23, 0x23}));
  // The enable step carries 0x01 and 0x29 in its 32 bits.
  EXPECT_EQ(port_.sim.shifts[3].data, (std::vector<std::uint8_t>{0x01, 0, 0, 0x29}));
}

TEST_F(FpgaRun, ActionsChooseSectionAndModeByte) {
  struct Row {
    std::uint32_t action;
    std::uint8_t section;
    std::uint8_t modeByte;
  };
  for (const Row& row : {Row{3, 9, 1}, Row{4, 8, 1}, Row{5, 8, 2}, Row{6, 8, 0}}) {
    DirectPort port;
    ImageSpec spec;
    spec.dataSection = row.section;
    const FpgaRunResult r = ProgramFpgaImage(port, row.action, BuildFpgaImage(spec), nullptr, nullptr);
    EXPECT_EQ(r.hr, S_OK) << row.action;
    EXPECT_EQ(port.sim.Programmed(), ProgrammingData(spec)) << row.action;
    ASSERT_GT(port.sim.shifts.size(), 4u);
    EXPECT_EQ(port.sim.shifts[4].command, 0xAE);
    EXPECT_EQ(port.sim.shifts[4].data, std::vector<std::uint8_t>{row.modeByte}) << row.action;
  }
}

TEST_F(FpgaRun, OneChangedByteFailsTheImageCheckAfterTheIdRead) {
  auto image = BuildFpgaImage();
  image[150] ^= 1;
  const FpgaRunResult r = Run(4, image);
  EXPECT_EQ(r.hr, E_FAIL);
  EXPECT_EQ(r.error, fpga_error::kImageCheck);
  EXPECT_EQ(port_.Commands(), std::vector<std::uint8_t>{0x0F});
  EXPECT_EQ(port_.sim.leaves, 1u);
}

TEST_F(FpgaRun, ActionsOutsideOneToSevenAreRefusedButThePortIsEnteredAndLeft) {
  for (std::uint32_t action : {0u, 8u}) {
    DirectPort port;
    const FpgaRunResult r = ProgramFpgaImage(port, action, BuildFpgaImage(), nullptr, nullptr);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, fpga_error::kBadAction);
    EXPECT_EQ(port.sim.enters, 1u);
    EXPECT_EQ(port.sim.leaves, 1u);
    EXPECT_TRUE(port.sim.Programmed().empty());
  }
}

TEST_F(FpgaRun, ADeviceWhoseIdDoesNotMatchGetsNoProgrammingCommand) {
  struct Row {
    std::uint32_t deviceId;
    std::uint32_t expected;
    std::uint32_t mask;
  };
  for (const Row& row : {Row{0x0F8101CE, 0x0F8101CE, 0xFFFFFFFF},    // low 12 bits
                         Row{0x0F8201CF, 0x0F8201CF, 0xFFFFFFFF},    // the family bits
                         Row{0x1F8101CF, 0x0F8101CF, 0xFFFFFFFF}}) { // the image's own id and mask
    DirectPort port;
    port.sim.deviceId = row.deviceId;
    ImageSpec spec;
    spec.expectedId = row.expected;
    spec.idMask = row.mask;
    const FpgaRunResult r = ProgramFpgaImage(port, 4, BuildFpgaImage(spec), nullptr, nullptr);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, fpga_error::kIdMismatch) << std::hex << row.deviceId;
    for (std::uint8_t c : {0xAE, 0xEE, 0x0B}) EXPECT_FALSE(port.Sent(c)) << std::hex << row.deviceId;
    EXPECT_EQ(port.sim.leaves, 1u);
  }
}

TEST_F(FpgaRun, KeySectionEnableFailureAndBadStatus) {
  // State byte 7 bit 1 asks for section 6, which goes with command 0xA8.
  port_.sim.state[7] = 0x02;
  ASSERT_EQ(Run(4, BuildFpgaImage()).hr, S_OK);
  bool keySent = false;
  for (const auto& s : port_.sim.shifts)
    if (s.command == 0xA8) keySent = s.data.size() == 16 && s.data[0] == 0xA0 && s.data[15] == 0xAF;
  EXPECT_TRUE(keySent);

  DirectPort refused;
  refused.sim.enableAnswer = 1;
  const FpgaRunResult r = ProgramFpgaImage(refused, 4, BuildFpgaImage(), nullptr, nullptr);
  EXPECT_EQ(r.error, fpga_error::kEnable);
  EXPECT_FALSE(refused.Sent(0xEE));

  DirectPort bad;
  bad.sim.status_ = 0x99;
  EXPECT_EQ(ProgramFpgaImage(bad, 4, BuildFpgaImage(), nullptr, nullptr).error, fpga_error::kPortStatus);
  EXPECT_EQ(bad.sim.leaves, 1u);
}

TEST_F(FpgaRun, BlockCountsPastTheImageEndTheRun) {
  // The image carries 3 + 2 blocks, but its component table claims 2^22 - 1 for the second.
  const ImageSpec real;
  auto image = BuildFpgaImage(real);
  const std::uint64_t bits = 3ull | (0x3FFFFFull << 22);
  for (int i = 0; i < 8; ++i) image[testing_fpga::kComponentTableAt + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  testing_fpga::PutLe(image, image.size() - 2, FpgaCrc16(std::span(image).first(image.size() - 2)), 2);
  const FpgaRunResult r = Run(4, image);
  EXPECT_EQ(r.hr, E_FAIL);
  EXPECT_EQ(r.error, fpga_error::kProgramA45);
  // Only blocks that start inside the image went out: the data, and the one block that
  // starts on the image's last bytes (its CRC).
  const auto sent = port_.sim.Programmed();
  const auto data = ProgrammingData(real);
  ASSERT_EQ(sent.size(), data.size() + kFpgaBlockBytes);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), sent.begin()));
  EXPECT_EQ(port_.sim.leaves, 1u);
}

TEST_F(FpgaRun, VerifyActionReadsTheDeviceAnswer) {
  EXPECT_EQ(Run(7, BuildFpgaImage()).hr, S_OK);
  EXPECT_TRUE(port_.sim.Programmed().empty());
  DirectPort locked;
  locked.sim.state[1] = 0x04;
  EXPECT_EQ(ProgramFpgaImage(locked, 7, BuildFpgaImage(), nullptr, nullptr).error, fpga_error::kVerifyA7);
}

}  // namespace
}  // namespace vondra
