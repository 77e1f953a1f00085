// DNG and TIFF files checked by readers that are not ours: exiftool (tags) and dcraw
// (raw samples and the Bayer pattern it decodes), both from Debian and installed by
// scripts/install-deps.sh.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/program_output.h"
#include "testsupport/temp_dir.h"

namespace {

using quessel::test::Bytes;

// Runs exiftool with JSON output (-j), raw numbers in place of its worded values (-n) and the
// group before each name (-G1), which gives keys such as "IFD0:WhiteLevel" that the tests look up.
nlohmann::json ExifTool(const std::filesystem::path& file) {
  const auto text = testsupport::RunForOutput({"exiftool", "-j", "-n", "-G1", file.string()}).text;
  // Parsing with exceptions off turns bad output into a discarded value. It is no array, so the
  // caller gets an empty object and each lookup falls back to its default.
  const auto all = nlohmann::json::parse(text, nullptr, false);
  return all.is_array() && !all.empty() ? all[0] : nlohmann::json::object();
}

// Packs four letters with the first in the lowest byte, so "RGGB" becomes 0x42474752 and letter i
// is read back by a shift of 8 * i, as ColourAt does. `n` must have at least four characters.
constexpr std::uint32_t Code(const char* n) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(n[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(n[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(n[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(n[3])) << 24;
}

// A raw sensor block: header, then bottom-up rows without fill. Sample of picture pixel
// (x, yTop) = Value(x, yTop), distinct and within `bits`.
std::uint32_t Value(int x, int yTop, int bits) { return static_cast<std::uint32_t>(yTop * 64 + x * 3 + 1) & ((1u << bits) - 1); }
// The block is a 40-byte bitmap header and the samples, one byte each up to 8 bits and two above:
// 24 x 23 at 12 bits takes 40 + 1104 = 1144 bytes.
Bytes RawBlock(std::uint32_t code, int width, int height, int bits) {
  const std::size_t sample = bits > 8 ? 2 : 1;
  Bytes b(40 + std::size_t(width) * height * sample, 0);
  const std::int32_t h[] = {40, width, height};
  std::memcpy(b.data(), h, sizeof h);
  // The rest of the header that matters: one plane at offset 12, the bit count at 14, and the
  // letter code at 16, where a bitmap header has its compression.
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bits);
  std::memcpy(b.data() + 16, &code, 4);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      // Row 0 in memory is the bottom of the picture, so the row number is mirrored to ask Value
      // for the sample counted from the top.
      const std::uint32_t v = Value(x, height - 1 - row, bits);
      std::memcpy(b.data() + 40 + (std::size_t(row) * width + x) * sample, &v, sample);
    }
  }
  return b;
}

// The colour (0 red, 1 green, 2 blue) of picture pixel (x, yTop): the code names the tile
// that starts the first row in memory, which is the picture's bottom row.
int ColourAt(std::uint32_t code, int x, int yTop, int height) {
  // Parity counts from the bottom row. For "RGGB" at height 24 the top row is memory row 23, odd,
  // and begins with the letters G B; at height 23 it is row 22, even, and begins with R G.
  const int row = height - 1 - yTop;
  const char c = static_cast<char>(code >> (8 * ((row % 2) * 2 + x % 2)) & 0xFF);
  return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

// dcraw's "-D -4" output: the raw samples unscaled as a 16-bit PGM, top row first.
std::vector<std::uint32_t> DcrawSamples(const std::filesystem::path& file, int& width, int& height) {
  // The -c switch sends the picture to standard output, so no file is left beside the DNG.
  const std::string pgm = testsupport::RunForOutput({"dcraw", "-D", "-4", "-c", file.string()}).text;
  int maxval = 0, used = 0;
  // The %n at the end records how many characters the header took and does not count as a
  // conversion, hence the 3.
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &used) != 3) return {};
  // One whitespace byte separates the maximum value from the binary samples.
  const std::size_t at = static_cast<std::size_t>(used) + 1;
  std::vector<std::uint32_t> out;
  for (std::size_t i = at; i + 1 < pgm.size() + 1 && out.size() < std::size_t(width) * height; i += 2) {
    // PGM samples are big-endian: the bytes 0x03 0xE8 give 1000. The casts keep bytes above 0x7F
    // from turning negative.
    out.push_back(static_cast<std::uint8_t>(pgm[i]) << 8 | static_cast<std::uint8_t>(pgm[i + 1]));
  }
  return out;
}

class DngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without the tools reports
    // skipped tests, not failures.
    if (!testsupport::OnPath("exiftool") || !testsupport::OnPath("dcraw"))
      GTEST_SKIP() << "exiftool or dcraw is missing (scripts/install-deps.sh installs them)";
  }
  testsupport::TempDir dir{"quessel_dng"};
};

TEST_F(DngFiles, BayerBlocksKeepSamplesPatternAndBitDepthOnEveryOrderAndHeightParity) {
  for (const char* name : {"RGGB", "GRBG", "GBRG", "BGGR"}) {
    // The two heights differ in parity, which changes the letter pair that the top row starts
    // with.
    for (const int height : {24, 23}) {  // dcraw reads nothing below 22 rows
      for (const int bits : {12, 8}) {
        SCOPED_TRACE(std::string(name) + " height " + std::to_string(height) + " bits " + std::to_string(bits));
        const int width = 24;
        const Bytes block = RawBlock(Code(name), width, height, bits);
        const auto file = dir / (std::string(name) + std::to_string(height) + "_" + std::to_string(bits) + ".dng");
        QuesselOptions o{};
        ASSERT_EQ(Quessel_Save(file.c_str(), block.data(), &o), 1);

        const nlohmann::json tags = ExifTool(file);
        EXPECT_EQ(tags.value("IFD0:PhotometricInterpretation", 0), 32803);
        // Samples of 12 bits are stored in 16-bit words, while the white level below stays at the
        // sensor's own maximum, 4095.
        EXPECT_EQ(tags.value("IFD0:BitsPerSample", 0), bits > 8 ? 16 : 8);
        EXPECT_EQ(tags.value("IFD0:WhiteLevel", 0), (1 << bits) - 1);
        EXPECT_EQ(tags.value("IFD0:DNGVersion", std::string()), "1 4 0 0");
        EXPECT_EQ(tags.value("IFD0:CFARepeatPatternDim", std::string()), "2 2");
        std::string pattern;
        // Lists the top-left 2 x 2 tile in reading order, i % 2 being the column and i / 2 the
        // row. "RGGB" at height 24 gives "1 2 0 1", at height 23 "0 1 1 2".
        for (int i = 0; i < 4; ++i) pattern += (i ? " " : "") + std::to_string(ColourAt(Code(name), i % 2, i / 2, height));
        EXPECT_EQ(tags.value("IFD0:CFAPattern2", std::string()), pattern);

        // dcraw's own reading of the pattern: the top-left tile as letters.
        const std::string info = testsupport::RunForOutput({"dcraw", "-i", "-v", file.string()}).text;
        std::string letters;
        for (int i = 0; i < 4; ++i) letters += "RGB"[ColourAt(Code(name), i % 2, i / 2, height)];
        // For "RGGB" at height 24 this looks for "GB/RG".
        EXPECT_NE(info.find("Filter pattern: " + letters.substr(0, 2) + "/" + letters.substr(2, 2)), std::string::npos)
            << info;

        int w = 0, h = 0;
        const std::vector<std::uint32_t> samples = DcrawSamples(file, w, h);
        // Size and sample count are settled first, as the loop below indexes `samples` without a
        // check.
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        ASSERT_EQ(samples.size(), std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) EXPECT_EQ(samples[std::size_t(y) * width + x], Value(x, y, bits)) << x << "," << y;
      }
    }
  }
}

TEST_F(DngFiles, MonoBlocksAndPicturesAreLinearRawAndPicturesReadBack) {
  const Bytes mono = RawBlock(Code("YYYY"), 6, 4, 10);
  QuesselOptions o{};
  ASSERT_EQ(Quessel_Save((dir / "mono.dng").c_str(), mono.data(), &o), 1);
  nlohmann::json tags = ExifTool(dir / "mono.dng");
  EXPECT_EQ(tags.value("IFD0:PhotometricInterpretation", 0), 34892);
  EXPECT_EQ(tags.value("IFD0:SamplesPerPixel", 0), 1);
  EXPECT_EQ(tags.value("IFD0:WhiteLevel", 0), 1023);
  // A mono block has no colour tile, so the pattern tag must be absent, not merely neutral.
  EXPECT_FALSE(tags.contains("IFD0:CFAPattern2"));

  for (const std::uint16_t bitCount : {24, 48}) {
    const Bytes dib = quessel::test::MakeDib(bitCount, 7, 5);
    const auto file = dir / ("picture" + std::to_string(bitCount) + ".dng");
    QuesselOptions save{};
    ASSERT_EQ(Quessel_Save(file.c_str(), dib.data(), &save), 1);
    tags = ExifTool(file);
    EXPECT_EQ(tags.value("IFD0:PhotometricInterpretation", 0), 34892);
    EXPECT_EQ(tags.value("IFD0:SamplesPerPixel", 0), 3);
    // With three samples exiftool gives the depths as one text, so the default is a string here,
    // where the single-sample files are read as a number.
    EXPECT_EQ(tags.value("IFD0:BitsPerSample", std::string()), bitCount == 24 ? "8 8 8" : "16 16 16");
    QuesselOptions open{};
    open.keepMono = 1;
    void* back = Quessel_Open(file.c_str(), &open);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(open.formatId, static_cast<std::uint32_t>(kQuesselTiff));  // read as the TIFF it is
    // Equal sizes are required before the comparisons below, which read as many bytes as `dib`
    // has.
    ASSERT_EQ(Quessel_BlockSize(back), dib.size());
    // The first 16 bytes hold the header size, width, height, planes and bit count. Bytes 16 to 39
    // are not compared; the pixel data from 40 on must match exactly.
    EXPECT_EQ(std::memcmp(back, dib.data() + 0, 16), 0);
    EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(back) + 40, dib.data() + 40, dib.size() - 40), 0);
    Quessel_Free(back);
  }
}

TEST_F(DngFiles, RawBlocksGoOnlyIntoDngAndCfaFilesAreRefusedOnOpen) {
  const Bytes block = RawBlock(Code("RGGB"), 4, 4, 12);
  QuesselOptions o{};
  // A refused save must leave an error text and no file behind.
  EXPECT_EQ(Quessel_Save((dir / "raw.png").c_str(), block.data(), &o), 0);
  EXPECT_NE(o.errorText[0], 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "raw.png"));
  o = {};
  // Quessel_CanSave is given no path, so the format has to be named in the record.
  o.formatId = kQuesselDng;
  EXPECT_EQ(Quessel_CanSave(block.data(), &o), 1);
  o.formatId = kQuesselTiff;
  EXPECT_EQ(Quessel_CanSave(block.data(), &o), 0);
  o = {};
  ASSERT_EQ(Quessel_Save((dir / "raw.dng").c_str(), block.data(), &o), 1);
  QuesselOptions open{};
  // The same file that saved without error is refused here, because its samples are still a colour
  // mosaic.
  EXPECT_EQ(Quessel_Open((dir / "raw.dng").c_str(), &open), nullptr);
  EXPECT_NE(open.errorText[0], 0);
}

// Every capture fact the metadata vocabulary gives an EXIF name, in a TIFF and a DNG file:
// read by exiftool, and read back into the option record on open.
TEST_F(DngFiles, TiffAndDngCarryEveryCaptureFact) {
  QuesselOptions o{};
  o.exposureNumerator = 1;
  o.exposureDenominator = 250;
  // Positions are signed millionths of a degree held in unsigned fields: -8541694 wraps to
  // 4286425602 and is cast back to a signed value when compared.
  o.latitude = static_cast<std::uint32_t>(47208333);
  o.longitude = static_cast<std::uint32_t>(-8541694);
  // With 1 here the saved file must carry a 32-character unique id, and opening it sets the field
  // to 1 again.
  o.imageId = 1;
  std::strcpy(o.dateTimeOriginal, "2025-03-03T21:04:05");
  // One second later than the original date, so that swapped dates would show.
  std::strcpy(o.dateTimeDigitized, "2025-03-03T21:04:06");
  std::strcpy(o.model, "Cam 9000");
  std::strcpy(o.serialNumber, "SN-0042");
  std::strcpy(o.copyright, "Lab (c) 2025");
  std::strcpy(o.observer, "A. Observer");
  std::strcpy(o.comment, "gr\xC3\xBCn filter");
  std::strcpy(o.description, "M42 test");
  const Bytes dib = quessel::test::MakeDib(24, 5, 3);
  const Bytes raw = RawBlock(Code("GRBG"), 4, 4, 12);
  for (const auto& [name, picture] : {std::pair{"facts.tif", &dib}, std::pair{"facts.dng", &raw}}) {
    SCOPED_TRACE(name);
    // Each save gets its own copy, which keeps `o` unchanged as the reference for the values read
    // back.
    QuesselOptions save = o;
    ASSERT_EQ(Quessel_Save((dir / name).c_str(), picture->data(), &save), 1);
    const nlohmann::json t = ExifTool(dir / name);
    EXPECT_EQ(t.value("IFD0:Model", std::string()), "Cam 9000");
    EXPECT_EQ(t.value("IFD0:Artist", std::string()), "A. Observer");
    EXPECT_EQ(t.value("IFD0:Copyright", std::string()), "Lab (c) 2025");
    EXPECT_EQ(t.value("IFD0:ImageDescription", std::string()), "M42 test");
    // This allows only a few units in the last place, so the file needs the fraction 1/250 itself;
    // libtiff's float rationals are why the writer puts it back exactly.
    EXPECT_DOUBLE_EQ(t.value("ExifIFD:ExposureTime", 0.0), 0.004);
    EXPECT_EQ(t.value("ExifIFD:DateTimeOriginal", std::string()), "2025:03:03 21:04:05");
    // CreateDate is exiftool's name for the EXIF tag DateTimeDigitized.
    EXPECT_EQ(t.value("ExifIFD:CreateDate", std::string()), "2025:03:03 21:04:06");
    EXPECT_EQ(t.value("ExifIFD:UserComment", std::string()), "gr\xC3\xBCn filter");
    EXPECT_EQ(t.value("ExifIFD:ImageUniqueID", std::string()).size(), 32u);
    EXPECT_EQ(t.value("ExifIFD:SerialNumber", std::string()), "SN-0042");
    EXPECT_NEAR(t.value("GPS:GPSLatitude", 0.0), 47.208333, 1e-6);
    EXPECT_EQ(t.value("GPS:GPSLatitudeRef", std::string()), "N");
    // EXIF coordinates have no sign. The value is positive and the reference letter below carries
    // the west.
    EXPECT_NEAR(t.value("GPS:GPSLongitude", 0.0), 8.541694, 1e-6);
    EXPECT_EQ(t.value("GPS:GPSLongitudeRef", std::string()), "W");
  }
  QuesselOptions back{};
  // Only the TIFF is opened again, since the DNG holds Bayer data and opening such a file is
  // refused.
  void* image = Quessel_Open((dir / "facts.tif").c_str(), &back);
  ASSERT_NE(image, nullptr);
  Quessel_Free(image);
  // Cross-multiplying accepts an equal fraction in other terms, such as 2/500 for 1/250.
  EXPECT_EQ(back.exposureNumerator * 250, back.exposureDenominator);
  EXPECT_EQ(static_cast<std::int32_t>(back.latitude), 47208333);
  EXPECT_EQ(static_cast<std::int32_t>(back.longitude), -8541694);
  EXPECT_EQ(back.imageId, 1);
  EXPECT_STREQ(back.dateTimeOriginal, o.dateTimeOriginal);
  EXPECT_STREQ(back.dateTimeDigitized, o.dateTimeDigitized);
  // The pairs hold pointers to the records' character arrays, so the texts are compared, not the
  // addresses.
  for (const auto& [a, b] : {std::pair{back.model, o.model}, std::pair{back.serialNumber, o.serialNumber},
                             std::pair{back.copyright, o.copyright}, std::pair{back.observer, o.observer},
                             std::pair{back.comment, o.comment}, std::pair{back.description, o.description}})
    EXPECT_STREQ(a, b);
}

}  // namespace
