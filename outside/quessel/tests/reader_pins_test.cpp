// The readers' bytes, pinned: every format and pixel kind, odd sizes, opened from a file
// on disk, gives exactly the block it gave when these digests were taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <tiffio.h>

#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/jpeg_writer.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

// FNV-1a in 64 bits: each byte is xored in before the multiply, and the unsigned product wraps
// modulo 2^64. A size of 0 gives back the starting constant. The digests in both tables below rest
// on these two constants and this order, so a change here breaks them together.
std::uint64_t Fnv1a(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

// One round trip: a made DIB of this depth and size is saved in format `id`, reopened, and the
// whole returned block hashed. Lossless formats are expected to agree, so 24 bits at 37x23 has one
// digest for BMP, PNG, TIFF and WebP.
struct ReadPin {
  std::uint32_t id;
  std::uint16_t bits;
  std::int32_t width, height;
  std::uint32_t optionWord;  // TIFF: 1 LZW
  // Changes the block for 8-bit pictures: the 8-bit BMP and TIFF rows come in pairs, and the true
  // and false digests differ.
  bool keepMono;
  std::uint64_t digest;
};

class ReaderPins : public ::testing::TestWithParam<ReadPin> {};

TEST_P(ReaderPins, BlockAsPinned) {
  const ReadPin& pin = GetParam();
  testsupport::TempDir dir("quessel-reader-pins");
  const auto path = dir / "picture";
  {
    // The inner scope ends the DIB and the save options before the read, so the open below has
    // only the file to go by.
    const Bytes dib = MakeDib(pin.bits, pin.width, pin.height);
    QuesselOptions o{};
    o.formatId = pin.id;
    o.optionWord = pin.optionWord;
    // The WebP row carries the same digest as the 24-bit BMP row, so the save has to bring back
    // identical pixels; this byte is set for that format alone, and the others keep their initial
    // value.
    o.optionBytes[0] = pin.id == kQuesselWebp ? 0 : o.optionBytes[0];
    ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o));
  }
  // Fresh options for reading: only `keepMono` is set, and nothing chosen for the save carries
  // over.
  QuesselOptions back{};
  back.keepMono = pin.keepMono ? 1 : 0;
  void* block = Quessel_Open(path.c_str(), &back);
  ASSERT_NE(block, nullptr);
  // The size is asked of the block itself, so this and the hash must both come before the free.
  const std::size_t size = Quessel_BlockSize(block);
  const std::uint64_t digest = Fnv1a(static_cast<const std::uint8_t*>(block), size);
  Quessel_Free(block);
  // A mismatch prints the new digest in hex, in the form the table takes, and the block size,
  // which tells a changed layout from changed pixels.
  EXPECT_EQ(digest, pin.digest) << "0x" << std::hex << digest << std::dec << " " << size << " bytes";
}

// Width 37 makes rows that need padding: 111 bytes of 24-bit pixels fill a 112-byte BMP row. JPEG
// rows have digests of their own because the format is lossy, except 1x1, which comes back equal
// to the BMP one.
INSTANTIATE_TEST_SUITE_P(
    EveryReader, ReaderPins,
    ::testing::Values(
        ReadPin{kQuesselBmp, 8, 37, 23, 0, true, 0x38d7666ac2a641b6ull}, ReadPin{kQuesselBmp, 8, 37, 23, 0, false, 0xca0358881a064d97ull},
        ReadPin{kQuesselBmp, 24, 37, 23, 0, true, 0xc941bf7b400d034cull}, ReadPin{kQuesselBmp, 24, 1, 1, 0, true, 0x9497faa8fda28a21ull},
        ReadPin{kQuesselBmp, 24, 641, 3, 0, true, 0x58e0c7c0f5bba76aull}, ReadPin{kQuesselJpeg, 8, 37, 23, 0, true, 0x2874a3a0be4d9b93ull},
        ReadPin{kQuesselJpeg, 24, 37, 23, 0, true, 0x121be73f0c322ebaull}, ReadPin{kQuesselJpeg, 24, 641, 3, 0, true, 0xa8afac2d9bfc51b4ull},
        ReadPin{kQuesselJpeg, 24, 1, 1, 0, true, 0x9497faa8fda28a21ull}, ReadPin{kQuesselPng, 8, 37, 23, 0, true, 0x38d7666ac2a641b6ull},
        ReadPin{kQuesselPng, 16, 37, 23, 0, true, 0x2bfb36b64024cb81ull}, ReadPin{kQuesselPng, 24, 37, 23, 0, true, 0xc941bf7b400d034cull},
        ReadPin{kQuesselPng, 48, 37, 23, 0, true, 0x5a18b90df84cd5b8ull}, ReadPin{kQuesselTiff, 8, 37, 23, 0, true, 0x38d7666ac2a641b6ull},
        ReadPin{kQuesselTiff, 8, 37, 23, 0, false, 0xca0358881a064d97ull}, ReadPin{kQuesselTiff, 16, 37, 23, 0, true, 0x2bfb36b64024cb81ull},
        ReadPin{kQuesselTiff, 24, 37, 23, 0, true, 0xc941bf7b400d034cull}, ReadPin{kQuesselTiff, 48, 37, 23, 0, true, 0x5a18b90df84cd5b8ull},
        ReadPin{kQuesselTiff, 24, 641, 3, 1, true, 0x58e0c7c0f5bba76aull}, ReadPin{kQuesselTiff, 48, 1, 1, 1, true, 0x42179e14f50c1d8bull},
        ReadPin{kQuesselWebp, 24, 37, 23, 0, true, 0xc941bf7b400d034cull}),
    [](const auto& info) {
      const ReadPin& p = info.param;
      // The index leads because googletest needs unique names: the first two rows differ only in
      // `keepMono`, which the name leaves out, and would otherwise collide. Only letters, digits
      // and underscores may appear here.
      return std::to_string(info.index) + "_" + std::to_string(p.id) + "_" + std::to_string(p.bits) + "_" +
             std::to_string(p.width) + "x" + std::to_string(p.height);
    });


// Files made outside the library's writers: every row order, palette, depth, sample
// layout and compression the readers take, each opened from disk. A digest of 0 means the
// open is refused (with a reason), which is pinned too.
struct MadePin {
  // Becomes the googletest case name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // A function rather than the bytes, so a file is built when its test runs and not while the
  // table is being set up; each test that uses the row builds it anew.
  std::function<Bytes()> make;
  bool keepMono;
  std::uint64_t digest;
  // Last and defaulted so that rows can leave it out; just the two JPEG preview rows set it.
  bool preview = false;
};

// Low byte first whatever the host's byte order, as BMP wants; bits above the sixteenth are
// dropped.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x11223344 is stored as 44 33 22 11.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A BMP file: `bitCount` bits, `palette` entries (blue, green, red, spare), rows top-down
// when `topDown`; the padding bytes of each row are 0xA5, which no reader may keep.
Bytes MakeBmp(std::int32_t width, std::int32_t height, std::uint16_t bitCount, bool topDown,
              const std::vector<std::uint32_t>& palette, std::uint32_t compression = 0) {
  // Rows are padded to whole 32-bit words: 37 pixels of 24 bits are 888 bits, (888 + 31) / 32 = 28
  // words, 112 bytes. The same width takes 40 bytes at 8 bits, 20 at 4 and 8 at 1.
  const std::uint32_t stride = (std::uint32_t{bitCount} * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
  // 54 is the 14-byte file header plus the 40-byte info header; the pixels start right after the
  // palette, four bytes an entry.
  const std::uint32_t offBits = 54 + static_cast<std::uint32_t>(palette.size()) * 4;
  Bytes b;
  // Stored low byte first, this gives the letters BM that open a BMP file.
  Put16(b, 0x4D42);
  Put32(b, offBits + stride * static_cast<std::uint32_t>(height));
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  // BMP marks top-down rows by a negative height: 23 becomes -23, stored as 0xFFFFFFE9. The sizes
  // written above and below use the positive height.
  Put32(b, static_cast<std::uint32_t>(topDown ? -height : height));
  Put16(b, 1);
  Put16(b, bitCount);
  Put32(b, compression);
  Put32(b, stride * static_cast<std::uint32_t>(height));
  // Horizontal, then vertical pixels per metre; the two differ, so they are not interchangeable.
  Put32(b, 2835);
  Put32(b, 3937);
  Put32(b, static_cast<std::uint32_t>(palette.size()));
  Put32(b, 0);
  for (const std::uint32_t entry : palette) Put32(b, entry);
  // Bytes of a row that hold pixels, rounded up: 111 of 112 at 24 bits, 19 of 20 at 4 bits, 5 of 8
  // at 1 bit. Spare bits inside the last of these bytes come from the pattern, not from the 0xA5
  // filler.
  const std::uint32_t used = (std::uint32_t{bitCount} * static_cast<std::uint32_t>(width) + 7) / 8;
  // Without a palette 256 stands in, which keeps the remainders below from dividing by zero and
  // leaves an 8-bit value as it is.
  const std::uint32_t entries = palette.empty() ? 256 : static_cast<std::uint32_t>(palette.size());
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::uint32_t i = 0; i < stride; ++i) {
      // Depends on both column and row, so shifted or flipped rows give another digest. Byte 3 of
      // row 2 is 21 + 26 + 6 % 5 = 48. `y` counts rows as stored, so the same bytes show upside
      // down when `topDown` changes.
      std::uint8_t v = static_cast<std::uint8_t>(i * 7 + static_cast<std::uint32_t>(y) * 13 + (i * y) % 5);
      // Keeps indexes inside a short palette, since an index past its end is refused: with 17
      // entries 48 becomes 14.
      if (bitCount == 8) v = static_cast<std::uint8_t>(v % entries);
      // Each half byte is an index of its own and is reduced separately: 0xB7 with 3 entries gives
      // 11 % 3 = 2 and 7 % 3 = 1, so 0x21. With 16 entries any half byte is already valid.
      if (bitCount == 4 && entries < 16) v = static_cast<std::uint8_t>((v >> 4) % entries << 4 | (v & 15) % entries);
      b.push_back(i < used ? v : 0xA5);
    }
  }
  return b;
}

// Evenly spaced greys from 0 to 255, rounded down; needs at least two entries, as it divides by
// `entries - 1`. With 256 entry i is simply i, with 16 the step is 17, and with 17 entry 1 is 15
// and the last still 255.
std::vector<std::uint32_t> GreyRamp(std::uint32_t entries) {
  std::vector<std::uint32_t> p;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t g = i * 255 / (entries - 1);
    p.push_back(g | g << 8 | g << 16);
  }
  return p;
}
// Takes a copy, so the caller's palette stays as it was. On a 256-step ramp index 0 becomes white
// and 255 black: still all grey, but an index is no longer its own grey value.
std::vector<std::uint32_t> Reversed(std::vector<std::uint32_t> palette) {
  std::reverse(palette.begin(), palette.end());
  return palette;
}
// Entries with unequal channels, so a swap of red and blue would show. Entry 1 is 0xFE5B25, which
// `Put32` stores as blue 0x25, green 0x5B, red 0xFE; entry 0 is pure red.
std::vector<std::uint32_t> Colours(std::uint32_t entries) {
  std::vector<std::uint32_t> p;
  for (std::uint32_t i = 0; i < entries; ++i) p.push_back(((i * 37) & 0xFF) | ((i * 91) & 0xFF) << 8 | ((255 - i) & 0xFF) << 16);
  return p;
}

// What `MakeTiff` is to write. The defaults describe a plain 8-bit RGB picture in strips, and a
// table row changes only what it is about.
struct TiffShape {
  std::uint32_t width = 37, height = 23;
  std::uint16_t spp = 3, bps = 8, photometric = PHOTOMETRIC_RGB, planar = PLANARCONFIG_CONTIG;
  std::uint16_t compression = COMPRESSION_NONE;
  // 5 does not divide 23, so the default picture has five strips and the last holds only three
  // rows.
  std::uint32_t rowsPerStrip = 5;  // 0: tiles of 16 x 16
  bool bigEndian = false;
  // Works as a flag: any value but 0 declares exactly one alpha sample. `spp` must already count
  // it, so RGB with alpha has 4 and grey with alpha 2.
  std::uint16_t extraSamples = 0;
};

// A TIFF file written with libtiff itself.
Bytes MakeTiff(const TiffShape& s) {
  testsupport::TempDir dir("quessel-made-tiff");
  const auto path = dir / "made.tif";
  // The mode fixes the file's byte order whatever the host's. libtiff swaps 16-bit samples on the
  // way as needed, which is why the two rgb16 rows share one digest.
  TIFF* tif = TIFFOpen(path.c_str(), s.bigEndian ? "wb" : "wl");
  // An empty result stands for failure; the tests assert that the file is not empty before opening
  // it.
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bps);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  if (s.extraSamples) {
    const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  // A fixed seed and a generator written out here give the same bytes on each run and platform. It
  // restarts for each file, so strips of 5 rows, one strip of 23 and big-endian order all hold the
  // same RGB picture and share a digest.
  std::uint32_t seed = 99;
  const auto next = [&seed] {
    // Wraps modulo 2^32; the top byte is taken because the low bits of such a generator repeat
    // after short periods.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed >> 24);
  };
  // Interleaved samples need one pass over the rows; separate planes need one pass per sample,
  // with `c` naming the plane.
  const std::uint16_t chunks = s.planar == PLANARCONFIG_CONTIG ? 1 : s.spp;
  if (s.rowsPerStrip) {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    // libtiff works this out from the tags, so they must be set first: 111 bytes for interleaved
    // 8-bit RGB, 37 for a single plane of it, 5 for one-bit pixels.
    Bytes line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint16_t c = 0; c < chunks; ++c) {
      for (std::uint32_t y = 0; y < s.height; ++y) {
        for (auto& v : line) v = next();
        if (TIFFWriteScanline(tif, line.data(), y, c) < 0) return {};
      }
    }
  } else {
    // TIFF wants tile sides in multiples of 16. A 37x23 picture takes 3 x 2 tiles, and those at
    // the right and bottom reach past its edge and hold noise there too.
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    Bytes tile(static_cast<std::size_t>(TIFFTileSize(tif)));
    for (std::uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
      // Noise is laid down tile by tile, so the same seed gives another picture than the strips
      // do, and the tiled rows have their own digests.
      for (auto& v : tile) v = next();
      if (TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) return {};
    }
  }
  // Closing writes the pending data and the directory, so the file must not be read back before
  // this.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A JPEG file written with libjpeg-turbo: grey or colour, progressive when asked, of
// quality 75 (colour then keeps half its colour resolution).
Bytes MakeJpeg(bool grey, bool progressive, int width = 37, int height = 23) {
  Bytes row(static_cast<std::size_t>(width) * (grey ? 1 : 3));
  const testsupport::JpegLayout layout{.width = width,
                                       .height = height,
                                       .components = grey ? 1 : 3,
                                       .colourSpace = grey ? JCS_GRAYSCALE : JCS_RGB,
                                       .progressive = progressive};
  // One row buffer serves the whole picture: each call overwrites it and returns the same pointer,
  // so a row is good only until the next is asked for.
  return testsupport::EncodeJpeg(layout, [&row](int y) {
    // Sums wrap at 256. In colour, `i % 3` is the channel, setting red, green and blue 70 apart;
    // in grey it makes a three-column ripple. Byte 4 of row 2 is 20 + 18 + 70 = 108.
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<std::uint8_t>(i * 5 + static_cast<std::size_t>(y) * 9 + (i % 3) * 70);
    return row.data();
  });
}

// Cuts the end off a copy. The `min` matters because `resize` would otherwise lengthen a short
// file with zeros.
Bytes Truncated(Bytes b, std::size_t keep) {
  b.resize(std::min(b.size(), keep));
  return b;
}

// The stream closes on return, so the bytes are flushed before the caller opens the path it gets
// back.
std::filesystem::path WrittenTo(const std::filesystem::path& path, const Bytes& file) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

// Both tests below run for each row, so a file is opened from disk, into a caller's block from
// disk, and into one from memory, all against the one digest.
class MadeFilePins : public ::testing::TestWithParam<MadePin> {};

TEST_P(MadeFilePins, BlockAsPinned) {
  const MadePin& pin = GetParam();
  const Bytes file = pin.make();
  // Without this a builder that failed could pass for a refused file in the rows whose digest is
  // 0.
  ASSERT_FALSE(file.empty());
  testsupport::TempDir dir("quessel-made-pins");
  const auto path = WrittenTo(dir / "picture", file);
  QuesselOptions back{};
  back.keepMono = pin.keepMono ? 1 : 0;
  back.preview = pin.preview ? 1 : 0;
  void* block = Quessel_Open(path.c_str(), &back);
  if (pin.digest == 0) {
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(back.errorText[0], u'\0') << "a refused file says why";
    // Null when the refusal went as expected; if a block did come back, the check above has failed
    // and this still releases it.
    Quessel_Free(block);
    return;
  }
  ASSERT_NE(block, nullptr);
  const std::size_t size = Quessel_BlockSize(block);
  const std::uint64_t digest = Fnv1a(static_cast<const std::uint8_t*>(block), size);
  Quessel_Free(block);
  EXPECT_EQ(digest, pin.digest) << "0x" << std::hex << digest << std::dec << " " << size << " bytes";
}

// The caller's block: asked for once, filled with the same bytes, and the caller's to free
// whether the open succeeds or fails (a leak or a double free shows under the sanitizers).
struct CallerBlock {
  void* block = nullptr;
  std::size_t bytes = 0;
  int asked = 0;
  // Static, to fit the plain function pointer the library takes; the object travels as `context`,
  // so that must point to a live `CallerBlock`.
  static void* Allocate(std::size_t bytes, void* context) {
    auto* self = static_cast<CallerBlock*>(context);
    ++self->asked;
    self->bytes = bytes;
    self->block = std::malloc(bytes);
    // A byte the reader leaves unwritten stays 0xCD and enters the digest, so the whole block, row
    // padding included, has to be filled.
    std::memset(self->block, 0xCD, bytes);  // what was there before is never kept
    return self->block;
  }
  // Pairs with the `malloc` above and does nothing when no block was asked for. The tests must not
  // pass this memory to `Quessel_Free`.
  ~CallerBlock() { std::free(block); }
};

TEST_P(MadeFilePins, IntoTheCallersBlockAsPinned) {
  const MadePin& pin = GetParam();
  const Bytes file = pin.make();
  ASSERT_FALSE(file.empty());
  testsupport::TempDir dir("quessel-made-pins");
  const auto path = WrittenTo(dir / "picture", file);
  for (const bool fromMemory : {false, true}) {
    QuesselOptions back{};
    back.keepMono = pin.keepMono ? 1 : 0;
    back.preview = pin.preview ? 1 : 0;
    // Declared inside the loop, so each pass starts with a count of 0 and frees its own block at
    // the end, also on `continue`.
    CallerBlock caller;
    void* block = fromMemory ? Quessel_OpenMemoryTo(file.data(), file.size(), &back, &CallerBlock::Allocate, &caller)
                             : Quessel_OpenTo(path.c_str(), &back, &CallerBlock::Allocate, &caller);
    // Not exactly one: a file may be refused before any memory is asked for.
    EXPECT_LE(caller.asked, 1);
    if (pin.digest == 0) {
      EXPECT_EQ(block, nullptr);
      EXPECT_NE(back.errorText[0], u'\0') << "a refused file says why";
      // Not a return, so a refused file is also tried from memory.
      continue;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block, caller.block);
    // Hashes as many bytes as were asked for, so asking for too many or too few shows as a wrong
    // digest.
    const std::uint64_t digest = Fnv1a(static_cast<const std::uint8_t*>(block), caller.bytes);
    EXPECT_EQ(digest, pin.digest) << "0x" << std::hex << digest << std::dec << " " << caller.bytes << " bytes";
  }
}

TEST(QuesselOpenTo, AnAllocatorWithoutMemoryGivesTheReason) {
  const Bytes file = MakeBmp(37, 23, 24, false, {});
  QuesselOptions o{};
  // Captures nothing, which lets it convert to the function pointer the call takes.
  const auto none = [](std::size_t, void*) -> void* { return nullptr; };
  // The same file opens in the bmp24_bottom_up row, so the failure here comes from the allocator
  // alone.
  EXPECT_EQ(Quessel_OpenMemoryTo(file.data(), file.size(), &o, none, nullptr), nullptr);
  EXPECT_EQ(std::u16string(o.errorText), u"Not enough memory for the picture.");
}

TiffShape Tiff(std::uint16_t spp, std::uint16_t bps, std::uint16_t photometric) {
  TiffShape s;
  s.spp = spp;
  s.bps = bps;
  s.photometric = photometric;
  return s;
}
// Works on its own copy and returns it, so a table row can alter a shape within a single
// expression.
TiffShape With(TiffShape s, const std::function<void(TiffShape&)>& change) {
  change(s);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    MadeFiles, MadeFilePins,
    ::testing::Values(
        MadePin{"bmp24_bottom_up", [] { return MakeBmp(37, 23, 24, false, {}); }, true, 0x59da6f9ffadc15f0ull},
        MadePin{"bmp24_top_down", [] { return MakeBmp(37, 23, 24, true, {}); }, true, 0x64ea1225f8365858ull},
        MadePin{"bmp24_even_width", [] { return MakeBmp(40, 7, 24, false, {}); }, true, 0xc6210d2960fd00d2ull},
        MadePin{"bmp32", [] { return MakeBmp(37, 23, 32, false, {}); }, true, 0x9c885c275aa130adull},
        MadePin{"bmp32_bitfields_top_down", [] { return MakeBmp(37, 23, 32, true, {}, 3); }, true, 0x26ab868729680849ull},
        MadePin{"bmp8_grey_ramp", [] { return MakeBmp(37, 23, 8, false, GreyRamp(256)); }, true, 0x26bab691c2d34019ull},
        MadePin{"bmp8_grey_ramp_as_colour", [] { return MakeBmp(37, 23, 8, false, GreyRamp(256)); }, false, 0xf00747207c1c33b6ull},
        MadePin{"bmp8_grey_short_palette", [] { return MakeBmp(37, 23, 8, true, GreyRamp(17)); }, true, 0xe9b6d3b491a54762ull},
        // Grey files read straight into the block: the ramp top-down, a grey palette that is no ramp.
        MadePin{"bmp8_grey_ramp_top_down", [] { return MakeBmp(37, 23, 8, true, GreyRamp(256)); }, true, 0xd4f0adfc2ce661d5ull},
        MadePin{"bmp8_grey_reversed", [] { return MakeBmp(37, 23, 8, false, Reversed(GreyRamp(256))); }, true, 0xcf251986341ccc6aull},
        MadePin{"bmp8_grey_reversed_as_colour", [] { return MakeBmp(37, 23, 8, false, Reversed(GreyRamp(256))); }, false, 0x6cd7aa0843975a5full},
        MadePin{"bmp24_top_down_even_width", [] { return MakeBmp(40, 7, 24, true, {}); }, true, 0xf259004885637612ull},
        MadePin{"bmp8_colour_palette", [] { return MakeBmp(37, 23, 8, false, Colours(256)); }, true, 0x35d295359173394dull},
        MadePin{"bmp8_colour_short_palette_top_down", [] { return MakeBmp(37, 23, 8, true, Colours(40)); }, true, 0xc037456abcc86ae1ull},
        MadePin{"bmp4_colour", [] { return MakeBmp(37, 23, 4, false, Colours(16)); }, true, 0xc90b52279a2e3a4aull},
        MadePin{"bmp4_grey", [] { return MakeBmp(37, 23, 4, true, GreyRamp(16)); }, true, 0x9d356d6cee815916ull},
        MadePin{"bmp1", [] { return MakeBmp(37, 23, 1, false, {0x000000u, 0xFFFFFFu}); }, true, 0x93297602fea2971ull},
        MadePin{"bmp1_colour", [] { return MakeBmp(37, 23, 1, false, {0x102030u, 0xC08040u}); }, true, 0xb7c2ff99160ce3b4ull},
        MadePin{"bmp8_four_colours", [] { return MakeBmp(37, 23, 8, false, Colours(4)); }, true, 0xe76be2d95fe40d1ull},
        MadePin{"bmp8_index_past_palette",
                [] {
                  Bytes b = MakeBmp(37, 23, 8, false, Colours(4));
                  // Past the 54 header bytes and 4 x 4 palette bytes, 40 is one whole padded row,
                  // so this is the first pixel of the second stored row. Index 200 with four
                  // entries must be refused; in a padding byte it would not be a pixel at all.
                  b[54 + 16 + 40] = 200;
                  return b;
                },
                true, 0},
        MadePin{"bmp24_truncated", [] { return Truncated(MakeBmp(37, 23, 24, false, {}), 54 + 112 * 10); }, true, 0},
        MadePin{"bmp16_refused", [] { return MakeBmp(37, 23, 16, false, {}); }, true, 0},
        MadePin{"tiff_rgb8_strips", [] { return MakeTiff(Tiff(3, 8, PHOTOMETRIC_RGB)); }, true, 0x964ab4de020cb0aaull},
        MadePin{"tiff_rgb8_one_strip", [] { return MakeTiff(With(Tiff(3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.rowsPerStrip = 23; })); }, true, 0x964ab4de020cb0aaull},
        MadePin{"tiff_rgb8_big_endian", [] { return MakeTiff(With(Tiff(3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.bigEndian = true; })); }, true, 0x964ab4de020cb0aaull},
        MadePin{"tiff_rgba8", [] { return MakeTiff(With(Tiff(4, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.extraSamples = 1; })); }, true, 0x8e77110e21c45073ull},
        MadePin{"tiff_rgb16", [] { return MakeTiff(Tiff(3, 16, PHOTOMETRIC_RGB)); }, true, 0xdae8886f64fe201dull},
        MadePin{"tiff_rgb16_big_endian", [] { return MakeTiff(With(Tiff(3, 16, PHOTOMETRIC_RGB), [](TiffShape& s) { s.bigEndian = true; })); }, true, 0xdae8886f64fe201dull},
        MadePin{"tiff_rgba16_lzw", [] { return MakeTiff(With(Tiff(4, 16, PHOTOMETRIC_RGB), [](TiffShape& s) { s.extraSamples = 1; s.compression = COMPRESSION_LZW; })); }, true, 0x1552b0dd36bf061ull},
        MadePin{"tiff_grey8", [] { return MakeTiff(Tiff(1, 8, PHOTOMETRIC_MINISBLACK)); }, true, 0x4161a36ff8e81e6eull},
        MadePin{"tiff_grey8_as_colour", [] { return MakeTiff(Tiff(1, 8, PHOTOMETRIC_MINISBLACK)); }, false, 0xe806749f59e8e9afull},
        MadePin{"tiff_grey_alpha8", [] { return MakeTiff(With(Tiff(2, 8, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.extraSamples = 1; })); }, true, 0xc540f1740318c849ull},
        MadePin{"tiff_grey16", [] { return MakeTiff(Tiff(1, 16, PHOTOMETRIC_MINISBLACK)); }, true, 0xa8655d907b65e33full},
        MadePin{"tiff_grey16_big_endian_deflate", [] { return MakeTiff(With(Tiff(1, 16, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.bigEndian = true; s.compression = COMPRESSION_ADOBE_DEFLATE; })); }, false, 0xa8655d907b65e33full},
        MadePin{"tiff_rgb8_tiles", [] { return MakeTiff(With(Tiff(3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.rowsPerStrip = 0; })); }, true, 0xdf87b9c9ce6299fcull},
        MadePin{"tiff_grey16_tiles", [] { return MakeTiff(With(Tiff(1, 16, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.rowsPerStrip = 0; })); }, true, 0xe1f1ec3baac84916ull},
        MadePin{"tiff_rgb8_planes", [] { return MakeTiff(With(Tiff(3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.planar = PLANARCONFIG_SEPARATE; })); }, true, 0xdef81b8c242d15f2ull},
        MadePin{"tiff_min_is_white", [] { return MakeTiff(Tiff(1, 8, PHOTOMETRIC_MINISWHITE)); }, true, 0x177d76f1c3f7a2c2ull},
        MadePin{"tiff_bilevel", [] { return MakeTiff(Tiff(1, 1, PHOTOMETRIC_MINISBLACK)); }, true, 0x70a975e5748e0232ull},
        MadePin{"tiff_truncated", [] { return Truncated(MakeTiff(Tiff(3, 8, PHOTOMETRIC_RGB)), 1200); }, true, 0},
        MadePin{"jpeg_grey", [] { return MakeJpeg(true, false); }, true, 0x98af2af1d627d3f8ull},
        MadePin{"jpeg_grey_as_colour", [] { return MakeJpeg(true, false); }, false, 0x8ee3df50aebdfed1ull},
        MadePin{"jpeg_colour_420", [] { return MakeJpeg(false, false); }, true, 0x6afb42f557dd3deull},
        MadePin{"jpeg_colour_progressive", [] { return MakeJpeg(false, true); }, true, 0x6afb42f557dd3deull},
        MadePin{"jpeg_grey_progressive", [] { return MakeJpeg(true, true); }, false, 0x8ee3df50aebdfed1ull},
        MadePin{"jpeg_colour_preview", [] { return MakeJpeg(false, false, 97, 61); }, true, 0x24bd48b55e1a30efull, true},
        MadePin{"jpeg_grey_preview", [] { return MakeJpeg(true, false, 97, 61); }, true, 0x284ff61d657dda90ull, true},
        MadePin{"jpeg_truncated", [] { return Truncated(MakeJpeg(false, false, 97, 61), 700); }, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quessel::test
