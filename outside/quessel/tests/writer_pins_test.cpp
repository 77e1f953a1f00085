// The writers' bytes, pinned: every format and pixel kind, with and without the capture
// facts and the measurement blob, gives exactly the file it gave when these digests
// were taken. A change of one byte in any writer fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

// Builds small bitmaps in memory, saves each through Quessel_Save into a temporary directory,
// reads the file back and compares a 64-bit hash of its bytes with a stored value. The picture
// makers start from MakeDib and alter the header, palette or pixels; a table row names the maker,
// the size, the format and the options of one save. The inputs are computed without clock or
// random state, so a changed digest points at the bytes written. A second test needs no digest: it
// checks a BMP file field by field against the bitmap it came from.
std::uint64_t Fnv1a(const Bytes& bytes) {
  // This is the 64-bit FNV offset basis, so an empty file would hash to this very value.
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The exclusive or comes before the multiplication, which makes this the 1a variant; swapping
  // the two would change the digests. The product wraps modulo 2 to the 64, as unsigned arithmetic
  // defines.
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// A 32-bit (blue, green, red, spare) picture of MakeDib(24)'s pixels.
Bytes Dib32(std::int32_t width, std::int32_t height) {
  const Bytes src = MakeDib(24, width, height);
  // Source rows are padded to a multiple of 4 bytes: width 37 gives 111 bytes of pixels and a
  // stride of 112. Rows of 4-byte pixels need no fill, so the target stride is simply width times
  // 4.
  const std::size_t srcStride = (std::size_t(width) * 3 + 3) / 4 * 4;
  Bytes b(40 + std::size_t(width) * 4 * static_cast<std::size_t>(height), 0);
  std::memcpy(b.data(), src.data(), 40);
  // Offset 14 is the low byte of the header's 16-bit bit count; the high byte is already 0,
  // because the copied count was 24.
  b[14] = 32;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* s = src.data() + 40 + srcStride * static_cast<std::size_t>(y) + x * 3;
      std::uint8_t* d = b.data() + 40 + std::size_t(width) * 4 * static_cast<std::size_t>(y) + x * 4;
      std::memcpy(d, s, 3);
      // The spare byte is deliberately not zero, so a writer that let it into the file would show.
      // In the table each bgrx row carries the same digest as the 24-bit colour row with the same
      // settings.
      d[3] = 0x5A;
    }
  }
  return b;
}

// An 8-bit picture whose palette is coloured (each entry's channels differ).
Bytes ColourPalette8(std::int32_t width, std::int32_t height) {
  Bytes b = MakeDib(8, width, height);
  for (int i = 0; i < 256; ++i) {
    // The palette starts right after the 40-byte header, four bytes an entry in the order blue,
    // green, red, spare. Entry 100 becomes blue 100, green 155 and red 188 (700 modulo 256). The
    // pixel indices stay as MakeDib made them.
    b[40 + i * 4] = static_cast<std::uint8_t>(i);
    b[41 + i * 4] = static_cast<std::uint8_t>(255 - i);
    b[42 + i * 4] = static_cast<std::uint8_t>(i * 7);
  }
  return b;
}

// A 24-bit picture of smooth ramps with grain, so each of PNG's filters has work to do.
Bytes Grainy24(std::int32_t width, std::int32_t height) {
  Bytes b = MakeDib(24, width, height);
  const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
  // A fixed seed gives the same grain on each run; the digests of the grainy rows depend on it and
  // on the constants of the generator below.
  std::uint32_t seed = 99;
  for (std::int32_t y = 0; y < height; ++y) {
    // x counts bytes, not pixels, so one channel rises by 6 from pixel to pixel before the grain.
    // The fill bytes at the row's end are skipped and use up no step of the generator.
    for (std::int32_t x = 0; x < width * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top three bits of the seed add a grain of 0 to 7. The sum wraps at 256: at x 182, y 39
      // the ramp is 364 + 117 = 481, stored as 225 plus grain.
      b[40 + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(x * 2 + y * 3 + static_cast<int>(seed >> 29));
    }
  }
  return b;
}

enum class Source { Grey8, Bgr24, Grey16, Bgr48, Bgrx32, Palette8, Grainy };

Bytes Picture(Source s, std::int32_t w, std::int32_t h) {
  // There is no default case, so a compiler that checks switches over enumerations can report a
  // source added without a picture.
  switch (s) {
    case Source::Grey8: return MakeDib(8, w, h);
    case Source::Bgr24: return MakeDib(24, w, h);
    case Source::Grey16: return MakeDib(16, w, h);
    case Source::Bgr48: return MakeDib(48, w, h);
    case Source::Bgrx32: return Dib32(w, h);
    case Source::Palette8: return ColourPalette8(w, h);
    case Source::Grainy: return Grainy24(w, h);
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

// The table fills this aggregate by position, so a field moved or inserted here shifts the meaning
// of the values in the rows.
struct Pin {
  // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
  // underscores.
  const char* label;
  std::uint32_t id;
  Source source;
  std::int32_t width, height;
  std::uint32_t word;
  std::uint8_t switchByte;
  bool facts;  // capture facts, a print resolution and a measurement blob
  std::uint64_t digest;
};

class WriterPins : public ::testing::TestWithParam<Pin> {};

TEST_P(WriterPins, BytesAsPinned) {
  const Pin& c = GetParam();
  // Not const, because the facts branch writes a resolution into the header.
  Bytes dib = Picture(c.source, c.width, c.height);
  // The zero in the middle means that only blobSize, 9, tells the blob's full length; reading it
  // as text would stop after four bytes.
  const std::uint8_t blob[] = {'m', 'e', 'a', 's', 0, 1, 2, 3, 0xFE};
  // Value initialisation clears the whole record, so options a row does not set are the same in
  // each run.
  QuesselOptions o{};
  o.formatId = c.id;
  o.optionWord = c.word;
  o.optionBytes[0] = c.switchByte;
  if (c.facts) {
    const std::int32_t dpi = 300;
    // Offsets 24 and 28 are the header's horizontal and vertical resolution fields. The library
    // takes the number there as dots per inch, as the BMP test below shows with 254 becoming
    // 10,000 pixels per metre.
    std::memcpy(dib.data() + 24, &dpi, 4);
    std::memcpy(dib.data() + 28, &dpi, 4);
    o.exposureNumerator = 1;
    o.exposureDenominator = 250;
    o.latitude = static_cast<std::uint32_t>(48856614);
    o.longitude = static_cast<std::uint32_t>(2352222);
    std::snprintf(o.dateTimeOriginal, sizeof o.dateTimeOriginal, "2024-05-06T07:08:09");
    std::snprintf(o.model, sizeof o.model, "Model 7");
    std::snprintf(o.serialNumber, sizeof o.serialNumber, "SN-0042");
    std::snprintf(o.copyright, sizeof o.copyright, "Copyright holder");
    std::snprintf(o.observer, sizeof o.observer, "Observer");
    std::snprintf(o.comment, sizeof o.comment, "A comment");
    std::snprintf(o.description, sizeof o.description, "A description");
    // For these three formats the row's facts go in without the blob, so bmp_palette and
    // dng_grey16_facts pin files saved without one.
    if (c.id != kQuesselBmp && c.id != kQuesselWebp && c.id != kQuesselDng) {
      // The field is a pointer to non-const bytes, hence the cast. The array lives until the test
      // ends, well past the save.
      o.blob = const_cast<std::uint8_t*>(blob);
      o.blobSize = sizeof blob;
    }
  }
  testsupport::TempDir dir("quessel-pins");
  const auto path = dir / "pinned.out";
  ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o));
  const std::string text = testsupport::ReadFile(path);
  // Copied into unsigned bytes before hashing: a plain char of 0xFE may be negative, and widening
  // it would set the upper bits of the hash's operand.
  const Bytes file(text.begin(), text.end());
  // On a mismatch the message prints the digest found as a literal in the table's own form, for
  // use when a change of the bytes is intended.
  EXPECT_EQ(Fnv1a(file), c.digest) << c.label << ": 0x" << std::hex << Fnv1a(file) << "ull, size " << std::dec
                                   << file.size();
}

// Option words: JPEG the quality; PNG the level plus one; TIFF 0 none, 1 LZW, 2 Deflate;
// WebP the quality with the switch byte 1 for lossy.
INSTANTIATE_TEST_SUITE_P(
    EveryWriter, WriterPins,
    ::testing::Values(
        Pin{"bmp_grey", kQuesselBmp, Source::Grey8, 37, 23, 0, 0, false, 0x5152672aa66b397eull},
        Pin{"bmp_colour", kQuesselBmp, Source::Bgr24, 37, 23, 0, 0, false, 0xa4793bbb6b886fbfull},
        Pin{"bmp_bgrx", kQuesselBmp, Source::Bgrx32, 37, 23, 0, 0, false, 0xa4793bbb6b886fbfull},
        Pin{"bmp_palette", kQuesselBmp, Source::Palette8, 37, 23, 0, 0, true, 0x7bad731a52144cc7ull},
        Pin{"jpeg_q90_colour", kQuesselJpeg, Source::Bgr24, 37, 23, 90, 0, false, 0x242d8b1fcb185a9aull},
        Pin{"jpeg_q75_colour", kQuesselJpeg, Source::Bgr24, 37, 23, 75, 0, false, 0xceee58ff23dc4944ull},
        Pin{"jpeg_q90_grey", kQuesselJpeg, Source::Grey8, 37, 23, 90, 0, false, 0xcd45ec8b1eed4e94ull},
        Pin{"jpeg_q90_bgrx", kQuesselJpeg, Source::Bgrx32, 37, 23, 90, 0, false, 0x242d8b1fcb185a9aull},
        Pin{"jpeg_q90_palette", kQuesselJpeg, Source::Palette8, 37, 23, 90, 0, false, 0xf4db95e5a8b5b98cull},
        Pin{"jpeg_q95_facts", kQuesselJpeg, Source::Bgr24, 37, 23, 95, 0, true, 0x3f42ae2646e2b92cull},
        Pin{"png_l6_grey", kQuesselPng, Source::Grey8, 37, 23, 7, 0, false, 0xfd1489222d11d8bbull},
        Pin{"png_l6_colour", kQuesselPng, Source::Bgr24, 37, 23, 7, 0, false, 0x24adad317a15d0c9ull},
        Pin{"png_l6_grey16", kQuesselPng, Source::Grey16, 37, 23, 7, 0, false, 0x7b518cd7096fed4aull},
        Pin{"png_l6_colour48", kQuesselPng, Source::Bgr48, 37, 23, 7, 0, false, 0x98bcec98652d1637ull},
        Pin{"png_l6_bgrx", kQuesselPng, Source::Bgrx32, 37, 23, 7, 0, false, 0x24adad317a15d0c9ull},
        Pin{"png_l6_palette", kQuesselPng, Source::Palette8, 37, 23, 7, 0, false, 0x55bbc3e4dda8d5d0ull},
        Pin{"png_l0_colour", kQuesselPng, Source::Bgr24, 37, 23, 1, 0, false, 0xbd8f1ad1ab9b4919ull},
        Pin{"png_l9_colour", kQuesselPng, Source::Bgr24, 37, 23, 10, 0, false, 0xcf685fc276b3c1dull},
        Pin{"png_l6_facts", kQuesselPng, Source::Bgr24, 37, 23, 7, 0, true, 0xa4e6e8c736f2d9b1ull},
        Pin{"png_l6_grainy", kQuesselPng, Source::Grainy, 61, 40, 7, 0, false, 0x62b6fa5f5db7d9a8ull},
        Pin{"png_l1_grainy", kQuesselPng, Source::Grainy, 61, 40, 2, 0, false, 0x80a10bad3f0dfbf8ull},
        Pin{"png_l9_grainy", kQuesselPng, Source::Grainy, 61, 40, 10, 0, false, 0x7cef14ec75a506b4ull},
        Pin{"jpeg_q90_grainy", kQuesselJpeg, Source::Grainy, 61, 40, 90, 0, false, 0x71af50278c6ba8d1ull},
        Pin{"tiff_lzw_grainy", kQuesselTiff, Source::Grainy, 61, 40, 1, 0, false, 0x5557265f823bd9a6ull},
        Pin{"webp_lossless_grainy", kQuesselWebp, Source::Grainy, 61, 40, 90, 0, false, 0xccfe4e6c821e9ee2ull},
        Pin{"tiff_grey", kQuesselTiff, Source::Grey8, 37, 23, 0, 0, false, 0x790a30ae808ed298ull},
        Pin{"tiff_colour", kQuesselTiff, Source::Bgr24, 37, 23, 0, 0, false, 0xdea35306cf77f0dbull},
        Pin{"tiff_grey16", kQuesselTiff, Source::Grey16, 37, 23, 0, 0, false, 0x2390e217820ac82eull},
        Pin{"tiff_colour48", kQuesselTiff, Source::Bgr48, 37, 23, 0, 0, false, 0xc573e6529d9a5458ull},
        Pin{"tiff_bgrx", kQuesselTiff, Source::Bgrx32, 37, 23, 0, 0, false, 0xdea35306cf77f0dbull},
        Pin{"tiff_palette", kQuesselTiff, Source::Palette8, 37, 23, 0, 0, false, 0x226b3c076683a70full},
        Pin{"tiff_colour_strips", kQuesselTiff, Source::Bgr24, 100, 200, 0, 0, false, 0x25a6489e4f71c756ull},
        Pin{"tiff_colour_wide", kQuesselTiff, Source::Bgr24, 3000, 5, 0, 0, false, 0xd337ad522aa644feull},
        Pin{"tiff_lzw_colour", kQuesselTiff, Source::Bgr24, 100, 200, 1, 0, false, 0x3c35e1825001ef5eull},
        Pin{"tiff_deflate_colour48", kQuesselTiff, Source::Bgr48, 37, 23, 2, 0, false, 0x3249ca8a81eb009dull},
        Pin{"tiff_facts", kQuesselTiff, Source::Bgr24, 37, 23, 0, 0, true, 0xecc0afb9ffed8692ull},
        Pin{"webp_lossless_colour", kQuesselWebp, Source::Bgr24, 37, 23, 90, 0, false, 0xb75dc74086e85be5ull},
        Pin{"webp_lossy_colour", kQuesselWebp, Source::Bgr24, 37, 23, 80, 1, false, 0x4e28389c3ee82fb5ull},
        Pin{"webp_lossless_grey", kQuesselWebp, Source::Grey8, 37, 23, 90, 0, false, 0x6935e1300624bd44ull},
        Pin{"webp_lossy_grey", kQuesselWebp, Source::Grey8, 37, 23, 80, 1, false, 0x9bfd61506e9d4953ull},
        Pin{"webp_lossless_bgrx", kQuesselWebp, Source::Bgrx32, 37, 23, 90, 0, false, 0xb75dc74086e85be5ull},
        Pin{"webp_lossy_bgrx", kQuesselWebp, Source::Bgrx32, 37, 23, 80, 1, false, 0x4e28389c3ee82fb5ull},
        Pin{"webp_lossless_palette", kQuesselWebp, Source::Palette8, 37, 23, 90, 0, false, 0x4555609403790353ull},
        Pin{"webp_lossy_palette", kQuesselWebp, Source::Palette8, 37, 23, 80, 1, false, 0x697dbffd0e511c43ull},
        Pin{"webp_lossy_grainy", kQuesselWebp, Source::Grainy, 61, 40, 75, 1, false, 0x93c3cfb3465255e8ull},
        Pin{"dng_colour", kQuesselDng, Source::Bgr24, 37, 23, 0, 0, false, 0x7c16e830e8774bb4ull},
        Pin{"dng_grey16_facts", kQuesselDng, Source::Grey16, 37, 23, 0, 0, true, 0xc1a5a446511bbdeull}),
    [](const auto& info) { return std::string(info.param.label); });

// Rows without fill bytes leave the picture as one run: the file is the 14-byte file
// header, the 40-byte info header (resolution in pixels per metre), the grey palette for
// 8 bits, then exactly the picture's stored rows.
TEST(WriterPins, BmpOfRowsWithoutFillIsTheStoredRows) {
  // At width 36 a row takes 36 or 108 bytes, both multiples of 4, so neither depth needs fill.
  for (const std::uint16_t bits : {8, 24}) {
    Bytes dib = MakeDib(bits, 36, 5);
    const std::int32_t dpi = 254;  // 10,000 pixels per metre
    std::memcpy(dib.data() + 24, &dpi, 4);
    std::memcpy(dib.data() + 28, &dpi, 4);
    testsupport::TempDir dir("quessel-bmp");
    const auto path = dir / "rows.bmp";
    QuesselOptions o{};
    o.formatId = kQuesselBmp;
    ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o));
    const std::string file = testsupport::ReadFile(path);
    // The expected sizes are 54 + 1024 + 180 = 1258 bytes at 8 bits and 54 + 0 + 540 = 594 at 24.
    const std::size_t palette = bits == 8 ? 1024 : 0, pixels = std::size_t{36} * (bits / 8) * 5;
    // An assertion rather than an expectation, since the reads below rely on the file having this
    // length.
    ASSERT_EQ(file.size(), 54 + palette + pixels) << bits;
    // Copies the four bytes because the header fields sit at offsets such as 2 and 10, which are
    // not aligned for a 32-bit read.
    const auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      std::memcpy(&v, file.data() + at, 4);
      return v;
    };
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), file.size());
    // Where the pixels start: 1078 with a palette, 54 without.
    EXPECT_EQ(u32(10), 54 + palette);
    EXPECT_EQ(u32(18), 36u);
    // A positive height marks rows stored bottom-up, the order in which the bitmap holds them.
    EXPECT_EQ(u32(22), 5u);
    EXPECT_EQ(u32(34), pixels);
    EXPECT_EQ(u32(38), 10000u);
    EXPECT_EQ(u32(42), 10000u);
    // The bitmap in memory has no 14-byte file header, so its pixels start at 40 + palette,
    // against 54 + palette in the file.
    EXPECT_EQ(file.compare(54 + palette, pixels, reinterpret_cast<const char*>(dib.data()) + 40 + palette, pixels), 0)
        << bits;
  }
}

}  // namespace
}  // namespace quessel::test
