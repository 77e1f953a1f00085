// The option values of the formats: what each value means, its bytes per format, and
// that the writers follow it (quality, level, compression, lossy switch).
#include <gtest/gtest.h>

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "option_values.h"
#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

// One stored word is decoded for all formats at once, so a row shows each format's reading of it.
// Word 10 is quality 10, PNG level 9 (levels are stored one higher) and no TIFF compression, as 1
// and 2 are the compressing choices there. A word outside a format's range gives its default: 101
// becomes quality 90, and 11 is still a quality but PNG level 1. The switch byte turns lossy on at
// 1; 0 and 2 leave it off.
TEST(OptionValues, WordsAndSwitchDecoded) {
  const struct {
    std::uint32_t word;
    std::uint8_t switchByte;
    int jpeg, png;
    TiffCompression tiff;
    bool lossy;
  } cases[] = {
      {0, 0, 90, 1, TiffCompression::None, false},     {1, 0, 1, 0, TiffCompression::Lzw, false},
      {2, 1, 2, 1, TiffCompression::Deflate, true},    {10, 0, 10, 9, TiffCompression::None, false},
      {11, 2, 11, 1, TiffCompression::None, false},    {100, 1, 100, 1, TiffCompression::None, true},
      {101, 0, 90, 1, TiffCompression::None, false},   {0xFFFFFFFF, 0, 90, 1, TiffCompression::None, false},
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

// The word is read byte by byte from the low end: level plus one, filter, strategy. 0x0507 has low
// byte 7 for level 6, then 5 for Paeth, then 0 for libpng's own strategy. A filter or strategy out
// of range discards the whole word, so 0x0607 loses its level 6 too and decodes as the fast
// settings.
TEST(OptionValues, PngWordCarriesLevelFilterAndStrategy) {
  const struct {
    std::uint32_t word;
    int level;
    PngFilter filter;
    PngStrategy strategy;
  } cases[] = {
      {0, 1, PngFilter::Sub, PngStrategy::RunLength},         // unset: the fast settings
      {7, 6, PngFilter::Adaptive, PngStrategy::Libpng},       // a level stored before the filter was offered
      {0x10202, 1, PngFilter::Sub, PngStrategy::RunLength},   // the fast settings chosen
      {0x0507, 6, PngFilter::Paeth, PngStrategy::Libpng},
      {0x10101, 0, PngFilter::None, PngStrategy::RunLength},
      {0x20007, 6, PngFilter::Adaptive, PngStrategy::Default},
      {0x0607, 1, PngFilter::Sub, PngStrategy::RunLength},    // no such filter: the fast settings
      {0x30007, 1, PngFilter::Sub, PngStrategy::RunLength},   // no such strategy: the fast settings
  };
  for (const auto& c : cases) {
    const FormatSettings s = DecodeFormatSettings(c.word, 0);
    EXPECT_EQ(s.pngLevel, c.level) << std::hex << c.word;
    EXPECT_EQ(s.pngFilter, c.filter) << std::hex << c.word;
    EXPECT_EQ(s.pngStrategy, c.strategy) << std::hex << c.word;
    // The two words with an unknown part decode to the fast settings and cannot come back as
    // themselves. Word 0 is not skipped: it too decodes to the fast settings, which encode in full
    // as 0x10202.
    if (c.word != 0x0607 && c.word != 0x30007) {
      const IoptValue12 v = EncodeFormatSettings(kQuesselPng, s, IoptValue12{});
      std::uint32_t word = 0;
      std::memcpy(&word, v.bytes, 4);
      EXPECT_EQ(word, c.word == 0 ? 0x10202u : c.word);
    }
  }
}

TEST(OptionValues, BytesPerFormatArePinned) {
  IoptValue12 base{};
  // Each byte gets its own value, 0xA0 to 0xAB, so a byte the encoder should have left alone shows
  // up when it is cleared, moved or overwritten.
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
      {kQuesselPng, {10, 2, 1, 0, 0xA4}},  // level 9, the sub filter, run-length matching
      {kQuesselTiff, {2, 0, 0, 0, 0xA4}},
      {kQuesselWebp, {75, 0, 0, 0, 1}},
      {kQuesselBmp, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4}},  // no settings: the value as it was
  };
  // Four bytes belong to the word, low byte first; WebP also uses the fifth as its lossy switch.
  // For the other formats the fifth must still be 0xA4 from the base value.
  for (const auto& c : cases) {
    const IoptValue12 v = EncodeFormatSettings(c.id, s, base);
    EXPECT_EQ(std::memcmp(v.bytes, c.first5, 5), 0) << c.id;
    EXPECT_EQ(std::memcmp(v.bytes + 5, base.bytes + 5, 7), 0) << c.id;  // the rest is kept
    if (HasFormatSettings(c.id)) {
      // Decoding and encoding again must give the same first byte, so a value does not drift when
      // it is loaded and stored repeatedly. BMP is left out because it has no settings to decode.
      const FormatSettings back = DecodeFormatSettings(v);
      EXPECT_EQ(EncodeFormatSettings(c.id, back, base).bytes[0], v.bytes[0]) << c.id;
    }
  }
  EXPECT_TRUE(iopt_bDlg(kQuesselJpeg) && iopt_bDlg(kQuesselPng) && iopt_bDlg(kQuesselTiff) && iopt_bDlg(kQuesselWebp));
  EXPECT_FALSE(iopt_bDlg(kQuesselBmp));
  EXPECT_FALSE(iopt_bDlg(0));
}

// Saves a fixed 64 x 48 colour picture with the given word and switch byte and returns the file's
// bytes, or an empty string if the save fails. ReadPngStream's callers rely on this size for their
// row length and row count.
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
  // The same picture is saved at both ends of a setting, so a difference in file size comes from
  // the setting. PNG word 10 is level 9 and word 1 is level 0.
  EXPECT_LT(Saved(dir / "q10.jpg", kQuesselJpeg, 10, 0).size(), Saved(dir / "q100.jpg", kQuesselJpeg, 100, 0).size());
  EXPECT_LT(Saved(dir / "l9.png", kQuesselPng, 10, 0).size(), Saved(dir / "l0.png", kQuesselPng, 1, 0).size());
  // The WebP chunk names tell the two encoders apart: "VP8 " with its trailing space is lossy,
  // "VP8L" lossless. The space matters, since "VP8" alone would match both.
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

// LZW and Deflate store differences to the left neighbour (predictor 2). The files read
// back sample for sample as the picture was, through libtiff and through the library,
// for every pixel kind and an odd width.
TEST(OptionValues, CompressedTiffUsesTheHorizontalPredictorAndReadsBackWhole) {
  testsupport::TempDir dir("quessel-predictor");
  for (const std::uint32_t word : {1u, 2u}) {
    for (const std::uint16_t bits : {8, 16, 24, 48}) {
      const std::int32_t width = 37, height = 23;
      const Bytes dib = MakeDib(bits, width, height);
      const auto path = dir / ("p" + std::to_string(word) + "_" + std::to_string(bits) + ".tif");
      QuesselOptions o{};
      o.formatId = kQuesselTiff;
      o.optionWord = word;
      ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o)) << word << " " << bits;
      // The picture's rows top-down in the file's order: grey, or red, green, blue.
      const std::size_t sample = bits == 16 || bits == 48 ? 2 : 1, channels = bits == 24 || bits == 48 ? 3 : 1;
      const std::size_t rowBytes = std::size_t(width) * channels * sample;
      // Rows of the packed image are padded to four bytes while TIFF rows are not: 37 colour
      // pixels take 111 bytes, held in 112. The 8-bit kind also has 256 palette entries of four
      // bytes before its pixels.
      const std::size_t stride = (rowBytes + 3) / 4 * 4, palette = bits == 8 ? 1024 : 0;
      std::vector<std::uint8_t> expected;
      // The packed image stores its bottom row first, so counting y down yields the rows in
      // top-down order.
      for (std::int32_t y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = dib.data() + 40 + palette + stride * static_cast<std::size_t>(y);
        for (std::int32_t x = 0; x < width; ++x) {
          for (std::size_t c = 0; c < channels; ++c) {
            // Blue comes first in memory and red first in the file, so channels 0, 1, 2 are taken
            // from 2, 1, 0. The bytes within a 16-bit sample keep their order.
            const std::size_t from = channels == 3 ? 2 - c : c;
            for (std::size_t k = 0; k < sample; ++k) expected.push_back(row[(x * channels + from) * sample + k]);
          }
        }
      }
      TIFF* tif = TIFFOpen(path.c_str(), "r");
      ASSERT_NE(tif, nullptr);
      std::uint16_t predictor = 0;
      // The defaulted getter reports predictor 1 (none) when the tag is absent, so a file without
      // the tag fails the comparison below with a clear value.
      TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
      EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL) << word << " " << bits;
      std::vector<std::uint8_t> read(expected.size());
      for (std::int32_t y = 0; y < height; ++y) {
        // libtiff undoes both the compression and the predictor here, so the rows can be compared
        // with the plain samples.
        ASSERT_GE(TIFFReadScanline(tif, read.data() + rowBytes * static_cast<std::size_t>(y), y, 0), 0);
      }
      TIFFClose(tif);
      EXPECT_EQ(read, expected) << "libtiff " << word << " " << bits;
      QuesselOptions back{};
      // Without this flag a grey file is opened as 24-bit colour and its size would not match the
      // original.
      back.keepMono = 1;
      void* block = Quessel_Open(path.c_str(), &back);
      ASSERT_NE(block, nullptr) << word << " " << bits;
      EXPECT_EQ(Quessel_BlockSize(block), dib.size());
      const Bytes again(static_cast<const std::uint8_t*>(block), static_cast<const std::uint8_t*>(block) + dib.size());
      Quessel_Free(block);
      // The 40 header bytes are left out; the palette, the pixels and the row padding must all
      // match.
      EXPECT_TRUE(std::equal(again.begin() + 40, again.end(), dib.begin() + 40)) << "library " << word << " " << bits;
    }
  }
}

// The zlib level bits of the image data and the filter of every row, read back from a file.
struct PngStream {
  // Stays -1 if the file has no usable image data; an empty filter list means the data did not
  // inflate to the expected size.
  int levelBits = -1;
  std::vector<int> filters;
};
PngStream ReadPngStream(const std::string& file, std::size_t rowBytes, std::size_t rows) {
  PngStream out;
  std::string idat;
  // The walk starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
  // data and a 4-byte checksum, hence the step of length + 12. The IDAT pieces are joined first
  // because one zlib stream may be split over several chunks.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(file.data() + at);
    const std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3];
    if (file.compare(at + 4, 4, "IDAT") == 0) idat.append(file, at + 8, length);
    at += length + 12;
  }
  if (idat.size() < 2) return out;
  out.levelBits = (static_cast<std::uint8_t>(idat[1]) >> 6) & 3;
  // Each row is stored with one filter byte in front: 64 colour pixels give 193 bytes a row, and
  // 48 rows give 9264. A different inflated size means the row positions used below would be
  // wrong.
  std::vector<std::uint8_t> raw((rowBytes + 1) * rows);
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())) !=
          Z_OK ||
      size != raw.size()) {
    return out;
  }
  for (std::size_t y = 0; y < rows; ++y) out.filters.push_back(raw[y * (rowBytes + 1)]);
  return out;
}

// The level reaches the zlib header (FLEVEL: 0 for levels 0 and 1, 2 for 6, 3 for 9) and
// a single filter reaches every row; the fast settings write larger files than level 9.
TEST(OptionValues, PngLevelAndFilterReachTheFile) {
  testsupport::TempDir dir("quessel-png");
  const struct {
    std::uint32_t word;
    int levelBits;
    int filter;  // -1: libpng's choice, not checked
  } cases[] = {
      {0, 0, 1}, {0x10202, 0, 1}, {0x0207, 2, 1}, {0x030A, 3, 2}, {0x0501, 0, 4}, {0x0101, 0, 0}, {7, 2, -1},
  };
  // The file's filter number is one below the word's second byte, where 0 stands for adaptive:
  // 0x030A stores 3 and writes filter 2, at level 9. For word 7 libpng picks the filter per row,
  // so just the row count and level bits are checked.
  for (const auto& c : cases) {
    const std::string file = Saved(dir / "level.png", kQuesselPng, c.word, 0);
    const PngStream stream = ReadPngStream(file, 64 * 3, 48);
    EXPECT_EQ(stream.levelBits, c.levelBits) << std::hex << c.word;
    ASSERT_EQ(stream.filters.size(), 48u) << std::hex << c.word;
    if (c.filter >= 0) {
      EXPECT_EQ(stream.filters, std::vector<int>(48, c.filter)) << std::hex << c.word;
    }
  }
  EXPECT_GT(Saved(dir / "fast.png", kQuesselPng, 0, 0).size(), Saved(dir / "best.png", kQuesselPng, 10, 0).size());
}

}  // namespace
}  // namespace quessel::test
