// The firmware package file: the digest over the encoded body, the size floor, the header
// keywords and their token rules, and the sections that must lie inside the body.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/firmware_package.h"
#include "platform/md5.h"
#include "testsupport/temp_dir.h"

namespace vondra {
namespace {

// Section data: 600 bytes counting up, so every image has bytes of its own.
std::vector<std::uint8_t> Data(std::size_t n = 600) {
  std::vector<std::uint8_t> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return d;
}

bool Accepts(const std::string& header, FirmwarePackage* out = nullptr, std::size_t dataBytes = 600) {
  FirmwarePackage p;
  const bool ok = p.LoadBytes(BuildPackageFile(header, Data(dataBytes)));
  if (out) *out = std::move(p);
  return ok;
}

TEST(FirmwarePackage, FileLayoutDigestAndEncoding) {
  const std::string header = "MODEL VD1300C\nFIRMWARE 1.2.3.4 16 100\nSENSOR 200 8";
  const std::vector<std::uint8_t> file = BuildPackageFile(header, Data());
  ASSERT_EQ(file.size(), 16u + 1024u + 600u);
  // The digest is the MD5 of every byte after it, the body as stored (encoded).
  const platform::MD5Digest digest = platform::Md5Of(std::span(file).subspan(16));
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), file.begin()));
  // The stored body is not the plain text, and decoding it in place gives it back.
  std::vector<std::uint8_t> body(file.begin() + 16, file.end());
  EXPECT_NE(std::string(body.begin(), body.begin() + 5), "MODEL");
  DecodePackageBody(body);
  EXPECT_EQ(std::string(body.begin(), body.begin() + static_cast<long>(header.size())), header);
  EXPECT_EQ(body[header.size()], 0);
  EXPECT_EQ(body[1024], Data()[0]);

  FirmwarePackage p;
  ASSERT_TRUE(p.LoadBytes(file));
  EXPECT_EQ(p.models, std::vector<std::string>{"VD1300C"});
  EXPECT_EQ(p.firmwareVersion, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(p.firmware, (PackageSection{16, 100, true}));
  EXPECT_EQ(p.sensor, (PackageSection{200, 8, true}));
  EXPECT_FALSE(p.fpga.present);
  const auto image = p.Image(p.firmware);
  ASSERT_EQ(image.size(), 100u);
  EXPECT_EQ(image[0], Data()[16]);
  EXPECT_EQ(image[99], Data()[115]);

  // One changed byte anywhere after the digest fails the check.
  for (std::size_t at : {std::size_t{16}, std::size_t{500}, file.size() - 1}) {
    std::vector<std::uint8_t> bad = file;
    bad[at] ^= 0x01;
    EXPECT_FALSE(p.LoadBytes(bad)) << at;
  }
}

TEST(FirmwarePackage, SizeFloor) {
  // 1,040 bytes are refused whatever they hold, 1,041 with a good digest go on.
  std::vector<std::uint8_t> file = BuildPackageFile("MODEL *\nSENSOR 0 0", {});
  ASSERT_EQ(file.size(), 1040u);
  FirmwarePackage p;
  EXPECT_FALSE(p.LoadBytes(file));
  file = BuildPackageFile("MODEL *\nSENSOR 0 1", Data(1));
  ASSERT_EQ(file.size(), 1041u);
  EXPECT_TRUE(p.LoadBytes(file));
  EXPECT_FALSE(p.LoadBytes({}));
}

TEST(FirmwarePackage, HeaderGrammar) {
  struct Case {
    const char* header;
    bool accepted;
  };
  const Case cases[] = {
      {"MODEL *\nFIRMWARE 1.2.3.4 0 10", true},
      // A colon and a space after the keyword make an empty token: five tokens.
      {"MODEL *\nFIRMWARE: 1.2.3.4 0 10", false},
      {"MODEL:*\nFIRMWARE:1.2.3.4:0:10", true},
      {"MODEL *\nfirmware 1.2.3 0 10", true},
      {"MODEL *", false},                       // one line
      {"MODEL *\n", false},                     // one section
      {"MODEL *\nMODEL x", true},               // two section lines
      {"MODEL\nFIRMWARE 1.2.3.4 0 10", false},  // MODEL without a name stops at once
      {"MODEL *\nFIRMWARE 1.2 0 10", false},    // a two-part version does not read
      {"MODEL *\nFPGA 3 0 10", false},          // an FPGA version must be two numbers
      {"MODEL *\nFPGA 3.1x 0 10", false},       // ... read to the end of the token
      {"MODEL *\nFPGA 3.1 0 10", true},
      {"MODEL *\nSENSOR 0 10\r", false},        // a CR stays in the last token
      {"MODEL *\nSENSOR 0x10 10", false},
      {"MODEL *\nSENSOR -1 10", false},
      {"MODEL *\nSENSOR 4294967296 10", false},
      {"MODEL *\nSENSOR  10", true},            // an empty token reads as 0
      {"MODEL *\nSENSOR 590 10", true},         // ends exactly at the end of the body
      {"MODEL *\nSENSOR 591 10", false},        // one byte past it
      {"MODEL *\nSENSOR 4294967295 4294967295", false},  // would wrap in 32 bits
      {"MODEL *\nUNKNOWN 1 2 3\n\nSENSOR 0 1", true},    // other keywords and empty lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(Accepts(c.header), c.accepted);
  }
  FirmwarePackage p;
  ASSERT_TRUE(Accepts("MODEL *\nfirmware 7.8.9 0 10", &p));
  EXPECT_EQ(p.firmwareVersion, (std::array<std::uint32_t, 4>{7, 8, 9, 0}));
}

TEST(FirmwarePackage, AStoppedLineLeavesWhatCameBefore) {
  // The firmware section reaches past the body: the parse stops there, but the model and
  // sensor lines before it stand and the package has no firmware image.
  FirmwarePackage p;
  ASSERT_TRUE(Accepts("MODEL A B\nSENSOR 0 4\nFIRMWARE 1.0.0.0 0 5000\nFPGA 1.1 0 4", &p));
  EXPECT_FALSE(p.firmware.present);
  EXPECT_EQ(p.firmwareVersion, (std::array<std::uint32_t, 4>{}));
  EXPECT_FALSE(p.fpga.present);  // after the stop
  EXPECT_EQ(p.models, (std::vector<std::string>{"A", "B"}));
  // Later lines of a keyword overwrite; MODEL lines add.
  ASSERT_TRUE(Accepts("MODEL A\nSENSOR 0 4\nSENSOR 8 2\nMODEL C", &p));
  EXPECT_EQ(p.sensor, (PackageSection{8, 2, true}));
  EXPECT_EQ(p.models, (std::vector<std::string>{"A", "C"}));
}

TEST(FirmwarePackage, FlagsAndHardwareRange) {
  struct Case {
    const char* line;
    bool set;
  };
  const Case gige[] = {{"GIGE 1", true}, {"gige:1", true}, {"GIGE 01", false}, {"GIGE yes", false},
                       {"GIGE 1\r", false}, {"GIGE 0", false}};
  for (const Case& c : gige) {
    SCOPED_TRACE(c.line);
    FirmwarePackage p;
    ASSERT_TRUE(Accepts(std::string(c.line) + "\nMODEL *\nSENSOR 0 1", &p));
    EXPECT_EQ(p.gige, c.set);
  }
  FirmwarePackage p;
  ASSERT_TRUE(Accepts("MPFSPI 1\nSPI 1\nIIC 1\nHARDWARE 1.2 3.40\nMODEL *\nSENSOR 0 1", &p));
  EXPECT_TRUE(p.mpfspi);
  EXPECT_TRUE(p.spi);
  EXPECT_TRUE(p.iic);
  EXPECT_FALSE(p.gige);
  EXPECT_EQ(p.hardwareMin, (std::array<std::uint32_t, 2>{1, 2}));
  EXPECT_EQ(p.hardwareMax, (std::array<std::uint32_t, 2>{3, 40}));
  // A range token that does not read leaves its values; too few tokens stop the parse.
  ASSERT_TRUE(Accepts("HARDWARE 1.2 3.4\nHARDWARE x 5.6\nMODEL *\nSENSOR 0 1", &p));
  EXPECT_EQ(p.hardwareMin, (std::array<std::uint32_t, 2>{1, 2}));
  EXPECT_EQ(p.hardwareMax, (std::array<std::uint32_t, 2>{5, 6}));
  EXPECT_FALSE(Accepts("HARDWARE 1.2\nMODEL *\nSENSOR 0 1"));
  EXPECT_FALSE(Accepts("SPI\nMODEL *\nSENSOR 0 1"));
}

TEST(FirmwarePackage, LoadFromAFile) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "pkg.bin";
  const std::vector<std::uint8_t> file = BuildPackageFile("MODEL *\nSENSOR 0 3", Data(10));
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  FirmwarePackage p;
  EXPECT_TRUE(p.Load(path));
  EXPECT_EQ(p.Image(p.sensor).size(), 3u);
  EXPECT_FALSE(p.Load(dir.path() / "missing.bin"));
  EXPECT_TRUE(p.body.empty());
  EXPECT_TRUE(p.models.empty());
}

// Only a regular file up to the largest package is read: a FIFO once blocked the update for
// ever and /dev/zero was read until memory ran out. Each answers at once, reading nothing.
TEST(FirmwarePackage, LoadReadsOnlyRegularFilesOfBoundedSize) {
  testsupport::TempDir dir;
  const auto fifo = dir.path() / "pkg.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = dir.path() / "huge.bin";
  std::ofstream(huge, std::ios::binary).put('x');
  std::filesystem::resize_file(huge, kPackageMaximumBytes + 1);  // sparse
  struct Case {
    std::filesystem::path path;
    int error;
  };
  const Case cases[] = {
      {dir.path() / "missing.bin", ENOENT}, {fifo, EINVAL}, {"/dev/zero", EINVAL}, {dir.path(), EISDIR},
      {huge, EFBIG},
  };
  for (const Case& c : cases) {
    FirmwarePackage p;
    int error = -1;
    EXPECT_FALSE(p.Load(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // A file that only its contents refuse reads as no error.
  const auto bad = dir.path() / "bad.bin";
  std::ofstream(bad, std::ios::binary) << std::string(2000, 'x');
  FirmwarePackage p;
  int error = -1;
  EXPECT_FALSE(p.Load(bad, &error));
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace vondra
