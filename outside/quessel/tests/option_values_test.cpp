// The option values of the formats: what each value means, its bytes per format, and
// that the writers follow it (quality, level, compression, lossy switch).
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "option_values.h"
#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

TEST(OptionValues, WordsAndSwitchDecoded) {
  const struct {
    std::uint32_t word;
    std::uint8_t switchByte;
    int jpeg, png;
    TiffCompression tiff;
    bool lossy;
  } cases[] = {
      {0, 0, 90, 6, TiffCompression::None, false},     {1, 0, 1, 0, TiffCompression::Lzw, false},
      {2, 1, 2, 1, TiffCompression::Deflate, true},    {10, 0, 10, 9, TiffCompression::None, false},
      {11, 2, 11, 6, TiffCompression::None, false},    {100, 1, 100, 6, TiffCompression::None, true},
      {101, 0, 90, 6, TiffCompression::None, false},   {0xFFFFFFFF, 0, 90, 6, TiffCompression::None, false},
  };
  for (const auto& c : cases) {
    const FormatSettings s = DecodeFormatSettings(c.word, c.switchByte);
    EXPECT_EQ(s.jpegQuality, c.jpeg) << c.word;
    EXPECT_EQ(s.webpQuality, c.jpeg) << c.word;
    EXPECT_EQ(s.pngLevel, c.png) << c.word;
    EXPECT_EQ(s.tiff, c.tiff) << c.word;
    EXPECT_EQ(s.webpLossy, c.lossy) << c.word;
  }
}

TEST(OptionValues, BytesPerFormatArePinned) {
  IoptValue12 base{};
  for (int i = 0; i < 12; ++i) base.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  FormatSettings s;
  s.jpegQuality = 75;
  s.pngLevel = 9;
  s.tiff = TiffCompression::Deflate;
  s.webpLossy = true;
  s.webpQuality = 300 / 4;
  const struct {
    std::uint32_t id;
    std::uint8_t first5[5];
  } cases[] = {
      {kQuesselJpeg, {75, 0, 0, 0, 0xA4}},
      {kQuesselPng, {10, 0, 0, 0, 0xA4}},
      {kQuesselTiff, {2, 0, 0, 0, 0xA4}},
      {kQuesselWebp, {75, 0, 0, 0, 1}},
      {kQuesselBmp, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4}},  // no settings: the value as it was
  };
  for (const auto& c : cases) {
    const IoptValue12 v = EncodeFormatSettings(c.id, s, base);
    EXPECT_EQ(std::memcmp(v.bytes, c.first5, 5), 0) << c.id;
    EXPECT_EQ(std::memcmp(v.bytes + 5, base.bytes + 5, 7), 0) << c.id;  // the rest is kept
    if (HasFormatSettings(c.id)) {
      const FormatSettings back = DecodeFormatSettings(v);
      EXPECT_EQ(EncodeFormatSettings(c.id, back, base).bytes[0], v.bytes[0]) << c.id;
    }
  }
  EXPECT_TRUE(iopt_bDlg(kQuesselJpeg) && iopt_bDlg(kQuesselPng) && iopt_bDlg(kQuesselTiff) && iopt_bDlg(kQuesselWebp));
  EXPECT_FALSE(iopt_bDlg(kQuesselBmp));
  EXPECT_FALSE(iopt_bDlg(0));
}

std::string Saved(const std::filesystem::path& path, std::uint32_t id, std::uint32_t word, std::uint8_t lossy) {
  const Bytes dib = MakeDib(24, 64, 48);
  QuesselOptions o{};
  o.formatId = id;
  o.optionWord = word;
  o.optionBytes[0] = lossy;
  if (!Quessel_Save(path.c_str(), dib.data(), &o)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(OptionValues, WritersFollowTheValue) {
  testsupport::TempDir dir("quessel-options");
  EXPECT_LT(Saved(dir / "q10.jpg", kQuesselJpeg, 10, 0).size(), Saved(dir / "q100.jpg", kQuesselJpeg, 100, 0).size());
  EXPECT_LT(Saved(dir / "l9.png", kQuesselPng, 10, 0).size(), Saved(dir / "l0.png", kQuesselPng, 1, 0).size());
  EXPECT_NE(Saved(dir / "lossy.webp", kQuesselWebp, 80, 1).find("VP8 "), std::string::npos);
  EXPECT_NE(Saved(dir / "lossless.webp", kQuesselWebp, 80, 0).find("VP8L"), std::string::npos);
  for (const auto& [word, tag] : {std::pair{0u, COMPRESSION_NONE}, {1u, COMPRESSION_LZW}, {2u, COMPRESSION_ADOBE_DEFLATE}}) {
    const auto path = dir / ("c" + std::to_string(word) + ".tif");
    ASSERT_FALSE(Saved(path, kQuesselTiff, word, 0).empty());
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, tag) << word;
    TIFFClose(tif);
  }
}

}  // namespace
}  // namespace quessel::test
