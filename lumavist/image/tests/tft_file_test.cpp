/*
 * Exercises the reader and writer of TFT files: byte fixtures built in memory go through the
 * reader, and written files are checked both as raw bytes and by reading them back. Three layouts
 * are covered: a plain bitmap followed by a blob, one bzip2 stream of bitmap, length and blob, and
 * a marked JPEG followed by a blob. Reader tests swap the JPEG library for a fake opener, so they
 * need no real JPEG data; the round-trip test uses the library itself. The fixture gives each test
 * its own directory, and the helpers build layouts the reader should accept or refuse.
 */
#include "image/tft_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <bzlib.h>

#include <cstring>

#include "image_fixtures.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::image {
namespace {

using imagetest::Bytes;

// Holds 0xB0 up to 0xD7, 40 different values, so a blob read from an offset one byte out cannot
// compare equal.
const Bytes kBlob = [] {
  Bytes b(40, 0);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xB0 + i);
  return b;
}();

// The library's open: a 2 x 1 24-bit block; fails for payloads starting with 'X', with its
// reason.
PackedDib FakeJpegLibrary(const std::filesystem::path& path, QuesselOptions& options) {
  if (testsupport::ReadFile(path).rfind("X", 0) == 0) {
    // The count of 16 is the 15 characters of the text plus its terminator; readers of errorText
    // stop at that zero.
    std::char_traits<char16_t>::copy(options.errorText, u"Not a JPEG file", 16);
    return {};
  }
  Bytes block = imagetest::InfoHeader(2, 1, 24);
  // Two 24-bit pixels take 6 bytes, and the two zeros pad the row to the multiple of 4 that a
  // bitmap row needs.
  block.insert(block.end(), {1, 2, 3, 4, 5, 6, 0, 0});
  return PackedDib::CopyOf(block.data(), block.size());
}

// Bitmap and tail share a single stream, because the reader goes on in the same stream for the
// length and the blob.
Bytes Kind1(const Bytes& bitmap, const Bytes& afterBitmap) { return imagetest::Bz2(imagetest::Concat(bitmap, afterBitmap)); }
Bytes Length(std::uint32_t n) {
  Bytes b(4);
  imagetest::Put32(b, 0, n);
  return b;
}

class TftFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"tft"};
  // Must stay below dir: members are built in declaration order and this initializer uses
  // dir.path().
  testsupport::ScopedEnv tmp{"TMPDIR", dir.path().string()};
  // Each call overwrites the same in.tft, so a test can keep earlier results but not the earlier
  // file.
  TftReadResult Read(const Bytes& bytes) {
    testsupport::WriteFile(dir / "in.tft", imagetest::AsString(bytes));
    return ReadTftFile(dir / "in.tft", FakeJpegLibrary);
  }
};

TEST_F(TftFiles, EachKindReadsItsImageAndBlob) {
  const Bytes bitmap = imagetest::PlainBmp(3, 2, 8);
  const TftReadResult k0 = Read(imagetest::Concat(bitmap, kBlob));
  ASSERT_TRUE(k0.ok) << k0.message;
  EXPECT_EQ(k0.kind, TftKind::Bitmap);
  EXPECT_EQ(k0.blob, kBlob);
  // The block in memory has no 14-byte file header, so its byte 40 matches byte 54 of the file.
  // The info header is left out of the comparison because the reader rewrites biSizeImage in it.
  EXPECT_EQ(std::memcmp(k0.image.data() + 40, bitmap.data() + 54, bitmap.size() - 54), 0);

  // Only this kind stores a blob length. The plain kind takes whatever follows the rows, and the
  // JPEG kind whatever follows the JPEG.
  const TftReadResult k1 = Read(Kind1(bitmap, imagetest::Concat(Length(40), kBlob)));
  ASSERT_TRUE(k1.ok) << k1.message;
  EXPECT_EQ(k1.kind, TftKind::Compressed);
  EXPECT_EQ(k1.blob, kBlob);
  EXPECT_EQ(k1.image.size(), k0.image.size());
  // Here the info headers can be compared too, since both paths set biSizeImage by the same
  // calculation.
  EXPECT_EQ(std::memcmp(k1.image.data(), k0.image.data(), k0.image.size()), 0);

  // The length 5 has to equal the bytes appended next: the reader looks for the blob at 14 + 5 =
  // 19.
  Bytes jpeg = imagetest::WrappedJpegHeader(5);
  jpeg.insert(jpeg.end(), {'J', 'P', 'E', 'G', '!'});
  const TftReadResult k2 = Read(imagetest::Concat(jpeg, kBlob));
  ASSERT_TRUE(k2.ok) << k2.message;
  EXPECT_EQ(k2.kind, TftKind::Jpeg);
  EXPECT_EQ(k2.blob, kBlob);
  // The width comes from the fake opener's 2 x 1 block, which shows that the image was produced by
  // the callback.
  EXPECT_EQ(k2.image.Header().biWidth, 2);
}

TEST_F(TftFiles, BlobsThatAreMissingOrUnreadableLeaveTheImageOpen) {
  const Bytes bitmap = imagetest::PlainBmp(2, 2, 24);
  // Kind 0 without a blob: the image with no blob bytes (the measurement set reports that).
  const TftReadResult plain = Read(bitmap);
  EXPECT_TRUE(plain.ok);
  EXPECT_TRUE(plain.blob.empty());
  // Kind 1 ending right after the bitmap, with N = 0, with a short blob, and with an N
  // beyond the limit: all open without measurements and without a message.
  for (const Bytes& tail : {Bytes{}, Length(0), imagetest::Concat(Length(41), kBlob), Length(0xFFFFFFFF)}) {
    const TftReadResult r = Read(Kind1(bitmap, tail));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.message.empty());
    // A length of 41 with 40 bytes behind it drops the blob completely; the part that is there is
    // not returned.
    EXPECT_TRUE(r.blob.empty());
  }
}

TEST_F(TftFiles, EveryMessageFromAMinimalFixture) {
  const Bytes good = imagetest::PlainBmp(3, 2, 24);
  // Patches one info header field in a copy, leaving good untouched. Offsets count from the info
  // header, so info(14, 16, true) writes the bit count at file byte 28. Fields of 16 bits need
  // word set, or the write would spill into the field after them.
  auto info = [&](std::size_t at, std::uint32_t value, bool word = false, Bytes file = {}) {
    if (file.empty()) file = good;
    if (word) {
      imagetest::Put16(file, 14 + at, static_cast<std::uint16_t>(value));
    } else {
      imagetest::Put32(file, 14 + at, value);
    }
    return file;
  };
  Bytes sizeCountsBlob = imagetest::Concat(good, kBlob);
  // The bitmap is 54 + 2 rows of 12 = 78 bytes, but the field now says 118. The reader wants
  // exactly 78, even though the file really is 118 bytes long.
  imagetest::Put32(sizeCountsBlob, 2, static_cast<std::uint32_t>(sizeCountsBlob.size()));
  // An 8-bit bitmap stored with a palette of 16 entries (and a size field to match).
  Bytes shortPalette = imagetest::PlainBmp(4, 1, 8);
  // Removes entries 16 to 255, which is 960 bytes, leaving 122. The reader counts all 256 entries
  // whatever the header says and so expects 1,082.
  shortPalette.erase(shortPalette.begin() + 54 + 64, shortPalette.begin() + 54 + 1024);
  imagetest::Put32(shortPalette, 2, static_cast<std::uint32_t>(shortPalette.size()));
  imagetest::Put32(shortPalette, 14 + 32, 16);
  // Sixty bytes are enough to fill the 14-byte file header, so the failure comes from its contents
  // and not from a short read.
  Bytes bz2NotBm = imagetest::Bz2(Bytes(60, 'Z'));

  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
    // Failed reads report a kind as well: the layout the reader had settled on when it gave up.
    TftKind kind;
  };
  // The reader stops at its first failed check, in the order header fields, bit count, sizes, file
  // length, so a case must pass the checks before the one it aims at. Cut files stop one byte
  // short, such as 13 of 14 or 53 of 54, to pin the boundary. Input that is neither a plain bitmap
  // nor marked as JPEG is handed to the bzip2 reader, hence its Compressed kind.
  const Case cases[] = {
      {"13 bytes", Bytes(good.begin(), good.begin() + 13), "Failed to read file", TftKind::Bitmap},
      {"info header cut", Bytes(good.begin(), good.begin() + 53), "Failed to read file", TftKind::Bitmap},
      {"header size 12", info(0, 12), "Bad BITMAPINFOHEADER", TftKind::Bitmap},
      {"two planes", info(12, 2, true), "Bad BITMAPINFOHEADER", TftKind::Bitmap},
      {"compressed", info(16, 1), "Bad BITMAPINFOHEADER", TftKind::Bitmap},
      {"16-bit", info(14, 16, true), "BitCount not supported", TftKind::Bitmap},
      {"32-bit", info(14, 32, true), "BitCount not supported", TftKind::Bitmap},
      {"size field counts the blob", sizeCountsBlob, "Invalid file size", TftKind::Bitmap},
      {"short palette", shortPalette, "Invalid file size", TftKind::Bitmap},
      {"huge dimensions", info(8, 0x40000000, false, info(4, 0x40000000)), "Invalid file size", TftKind::Bitmap},
      {"rows cut", Bytes(good.begin(), good.end() - 1), "Failed to read file", TftKind::Bitmap},
      {"neither BM nor pjpj nor bzip2", Bytes(64, 'Q'), "Failed to read file", TftKind::Compressed},
      {"BM with a reserved word set", info(0, 40, false, [&] {
         Bytes b = good;
         // Byte 6 is a reserved word of the file header. With it set the file is no longer classed
         // as a plain bitmap, despite its BM, and the bzip2 reader then finds no stream in it.
         imagetest::Put16(b, 6, 9);
         return b;
       }()),
       "Failed to read file", TftKind::Compressed},
      {"bzip2 not holding a BMP", bz2NotBm, "Bad syntax", TftKind::Compressed},
      {"bzip2 bitmap with a bad header", Kind1(info(12, 3, true), {}), "Bad BITMAPINFOHEADER", TftKind::Compressed},
      {"bzip2 bitmap of 32 bits", Kind1(info(14, 32, true), {}), "BitCount not supported", TftKind::Compressed},
      {"bzip2 bitmap with a short palette", Kind1(shortPalette, {}), "Invalid file size", TftKind::Compressed},
      {"bzip2 bitmap cut", Kind1(Bytes(good.begin(), good.end() - 1), {}), "Failed to read file", TftKind::Compressed},
      {"JPEG the library cannot read", [] {
         // The length agrees with the two bytes that follow, so the refusal comes from the opener,
         // whose text must reach the message unchanged.
         Bytes b = imagetest::WrappedJpegHeader(2);
         b.insert(b.end(), {'X', 'X'});
         return b;
       }(),
       "Not a JPEG file", TftKind::Jpeg},
      {"JPEG shorter than its length", imagetest::Concat(imagetest::WrappedJpegHeader(100), Bytes(10, 1)),
       "The file is truncated: its JPEG data ends early.", TftKind::Jpeg},
      {"JPEG of no length", imagetest::Concat(imagetest::WrappedJpegHeader(0), Bytes(10, 1)),
       "The file holds no JPEG data.", TftKind::Jpeg},
  };
  for (const Case& c : cases) {
    const TftReadResult r = Read(c.bytes);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_FALSE(r.image) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.kind, c.kind) << c.name;
  }
}

TEST_F(TftFiles, FilesThatCannotBeOpened) {
  const TftReadResult missing = ReadTftFile(dir / "missing.tft", FakeJpegLibrary);
  // ENOENT is 2 on Linux. This reader gives open errors as a number, except for folders and other
  // files that are not regular.
  EXPECT_EQ(missing.message, "Error code: 2");
  EXPECT_EQ(ReadTftBz2File(dir / "missing.tft").message, std::strerror(ENOENT));
  // A writer holding the file keeps the reader out.
  testsupport::WriteFile(dir / "held.tft", imagetest::AsString(imagetest::PlainBmp(2, 2, 24)));
  const int fd = open((dir / "held.tft").c_str(), O_RDWR);
  // A flock lock belongs to the open file description, so this one conflicts with the reader's own
  // open even within one process. The reader asks without waiting, so it fails at once instead of
  // hanging the test.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(ReadTftFile(dir / "held.tft", FakeJpegLibrary).message, "Error code: " + std::to_string(EWOULDBLOCK));
  // Closing the only descriptor releases the lock, which lets the next read succeed.
  close(fd);
  EXPECT_TRUE(ReadTftFile(dir / "held.tft", FakeJpegLibrary).ok);
}


// ---- Writing ----

// A small scene whose pixel values differ by position and channel.
PackedDib Scene(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  PackedDib image = imagetest::MakeImage(w, h, bits);
  BitmapInfoHeader header = image.Header();
  header.biXPelsPerMeter = 3780;
  header.biYPelsPerMeter = 3780;
  image.SetHeader(header);
  const std::size_t stride = image.Stride();
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = image.Pixels() + y * stride;
    // Fills the padding as well, so whole rows can be compared. Values wrap at 256: row 1, byte 2
    // gives 53 + 34 + 5 = 92.
    for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(y * 53 + i * 17 + 5);
  }
  if (bits <= 8) {
    for (std::uint32_t i = 0; i < PaletteBytes(bits) / 4; ++i) {
      // Entries wrap as well: entry 100 gets 44, 155 and 188. The fourth byte is left as it was.
      image.Palette()[4 * i] = static_cast<std::uint8_t>(i * 3);
      image.Palette()[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
      image.Palette()[4 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
  }
  return image;
}

PackedDib OpenThroughLibrary(const std::filesystem::path& path, const QuesselOptions& options) {
  // The library takes a pointer it may write through, while the caller's options are const. Error
  // text stays in the copy, so a failed open shows only as an empty image.
  QuesselOptions copy = options;
  void* block = Quessel_Open(path.c_str(), &copy);
  if (!block) return {};
  // The image has to be taken before the block is freed.
  PackedDib image = CopyLibraryImage(static_cast<const std::uint8_t*>(block), Quessel_BlockSize(block));
  Quessel_Free(block);
  return image;
}

Bytes Bunzip(const Bytes& packed) {
  // Output above 1 MiB does not fit and gives an empty result. The size variable carries the
  // capacity in and the unpacked length out.
  Bytes out(1 << 20);
  unsigned int size = static_cast<unsigned int>(out.size());
  if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(packed.data())),
                                 static_cast<unsigned int>(packed.size()), 0, 0) != BZ_OK)
    return {};
  out.resize(size);
  return out;
}

TEST_F(TftFiles, PlainKindIsTheBitmapThenTheBlobByteForByte) {
  const PackedDib image = Scene(3, 2, 8);
  std::string error;
  ASSERT_TRUE(WriteTftFile(dir / "out.tft", image, TftKind::Bitmap, 100, kBlob, error)) << error;
  const std::string raw = testsupport::ReadFile(dir / "out.tft");
  const Bytes file(raw.begin(), raw.end());
  // 54 header bytes, 1,024 palette bytes, two rows of 4 bytes, then the blob.
  ASSERT_EQ(file.size(), 54u + 1024 + 8 + kBlob.size());
  const Bytes head(file.begin(), file.begin() + 14);
  // The size field leaves out the 40 blob bytes, as the reader requires.
  EXPECT_EQ(head, (Bytes{'B', 'M', 0x3E, 0x04, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0}));  // size 1,086, rows at 1,078
  const Bytes info(file.begin() + 14, file.begin() + 54);
  Bytes expectedInfo = imagetest::InfoHeader(3, 2, 8);
  imagetest::Put32(expectedInfo, 20, 8);      // biSizeImage
  imagetest::Put32(expectedInfo, 24, 3780);   // pixels per metre kept
  imagetest::Put32(expectedInfo, 28, 3780);
  // Stops at byte 32, so the two colour count fields at the end of the header are not compared.
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 32), Bytes(expectedInfo.begin(), expectedInfo.begin() + 32));
  EXPECT_EQ(std::memcmp(file.data() + 54, image.data() + 40, 1024 + 8), 0);
  EXPECT_EQ(Bytes(file.end() - kBlob.size(), file.end()), kBlob);
}

TEST_F(TftFiles, CompressedKindIsOneStreamOfBitmapLengthAndBlob) {
  const PackedDib image = Scene(5, 3, 24);
  const Bytes bitmap = TftBitmapPart(image);
  ASSERT_EQ(bitmap.size(), 54u + 16 * 3);
  // An empty blob still gets its length field, written as four zero bytes.
  for (const Bytes& blob : {kBlob, Bytes{}}) {
    std::string error;
    ASSERT_TRUE(WriteTftFile(dir / "out.tft", image, TftKind::Compressed, 100, blob, error)) << error;
    const std::string raw = testsupport::ReadFile(dir / "out.tft");
    // The digit 9 is the bzip2 block size the writer asks for.
    EXPECT_EQ(raw.rfind("BZh9", 0), 0u);
    const Bytes plain = Bunzip(Bytes(raw.begin(), raw.end()));
    EXPECT_EQ(plain, imagetest::Concat(imagetest::Concat(bitmap, Length(static_cast<std::uint32_t>(blob.size()))), blob));
  }
}

TEST_F(TftFiles, JpegKindWrapsTheLibrarysJpegBeforeTheBlob) {
  const PackedDib image = Scene(16, 8, 24);
  std::string error;
  ASSERT_TRUE(WriteTftFile(dir / "out.tft", image, TftKind::Jpeg, 95, kBlob, error)) << error;
  const std::string raw = testsupport::ReadFile(dir / "out.tft");
  // Checked with ASSERT because the unsigned subtraction below would wrap on a shorter file. The
  // 14 is ten marker bytes plus a four-byte length.
  ASSERT_GT(raw.size(), 14 + kBlob.size());
  EXPECT_EQ(raw.substr(0, 10), "pjpjpjpjpj");
  std::uint32_t length = 0;
  std::memcpy(&length, raw.data() + 10, 4);
  EXPECT_EQ(length, raw.size() - 14 - kBlob.size());
  EXPECT_EQ(raw.substr(14, 2), "\xFF\xD8");                      // a JPEG starts there
  EXPECT_EQ(raw.substr(14 + length - 2, 2), "\xFF\xD9");         // and ends right before the blob
  // Quality follows the request: a lower one gives fewer bytes.
  ASSERT_TRUE(WriteTftFile(dir / "low.tft", image, TftKind::Jpeg, 10, kBlob, error)) << error;
  EXPECT_LT(testsupport::ReadFile(dir / "low.tft").size(), raw.size());
}

TEST_F(TftFiles, WrittenFilesReadBackThroughTheReader) {
  struct Case {
    std::uint16_t bits;
    TftKind kind;
    // Depth expected after writing: 32, 36 and 48 bits are reduced to 24, and 12 and 16 bits to 8,
    // while the others are kept.
    std::uint16_t storedBits;
  };
  const Case cases[] = {
      {1, TftKind::Bitmap, 1},      {4, TftKind::Compressed, 4}, {8, TftKind::Bitmap, 8},
      {24, TftKind::Compressed, 24}, {32, TftKind::Bitmap, 24},   {48, TftKind::Compressed, 24},
      {36, TftKind::Bitmap, 24},    {12, TftKind::Bitmap, 8},     {16, TftKind::Compressed, 8},
      {24, TftKind::Jpeg, 24},      {48, TftKind::Jpeg, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, kind " << static_cast<int>(c.kind));
    const PackedDib image = Scene(7, 5, c.bits);
    std::string error;
    ASSERT_TRUE(WriteTftFile(dir / "rt.tft", image, c.kind, 100, kBlob, error)) << error;
    const TftReadResult back = ReadTftFile(dir / "rt.tft", OpenThroughLibrary);
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(back.kind, c.kind);
    EXPECT_EQ(back.blob, kBlob);
    const BitmapInfoHeader h = back.image.Header();
    EXPECT_EQ(h.biWidth, 7);
    EXPECT_EQ(h.biHeight, 5);
    EXPECT_EQ(h.biBitCount, c.storedBits);
    // The stored pixels by the rule of each depth (JPEG within its loss).
    for (std::int32_t y = 0; y < 5; ++y) {
      for (std::int32_t x = 0; x < 7; ++x) {
        // The strides can differ between the two images: 7 pixels take 28 bytes at 32 bits but 21,
        // padded to 24, at 24 bits.
        const std::uint8_t* in = image.Pixels() + y * image.Stride();
        const std::uint8_t* out = back.image.Pixels() + y * back.image.Stride();
        for (int ch = 0; ch < (c.storedBits == 24 ? 3 : 1); ++ch) {
          int want = 0, got = 0;
          switch (c.bits) {
            // The leftmost pixel is the highest bit: x = 2 is found by shifting down 5.
            case 1: want = (in[x / 8] >> (7 - x % 8)) & 1, got = (out[x / 8] >> (7 - x % 8)) & 1; break;
            // Even pixels sit in the upper half of the byte, odd ones in the lower.
            case 4: want = (in[x / 2] >> (x % 2 ? 0 : 4)) & 15, got = (out[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
            case 8: want = in[x], got = out[x]; break;
            case 24: want = in[3 * x + ch], got = out[3 * x + ch]; break;
            case 32: want = in[4 * x + ch], got = out[3 * x + ch]; break;
            case 12:
            case 16: {
              const int sample = in[2 * x] | in[2 * x + 1] << 8;
              // Scene fills whole bytes, so a 12-bit sample can exceed its range and the mask
              // wraps it. In row 0, x = 1 holds 0x3827: as 12 bits it becomes 0x382 and then 0x82,
              // as 16 bits 0x38.
              want = (sample >> (c.bits - 8)) & 0xFF, got = out[x];
              break;
            }
            default: {  // deep colour: the sample shifted down to 8 bits (wrapping like the reduction)
              const int sample = in[6 * x + 2 * ch] | in[6 * x + 2 * ch + 1] << 8;
              // Three samples share the depth, so 36 bits means 12 each and a shift of 4, and 48
              // bits means 16 each and a shift of 8.
              want = (sample >> (c.bits / 3 - 8)) & 0xFF, got = out[3 * x + ch];
              break;
            }
          }
          if (c.kind == TftKind::Jpeg) {
            EXPECT_NEAR(got, want, 40) << x << "," << y;
          } else {
            EXPECT_EQ(got, want) << x << "," << y << " channel " << ch;
          }
        }
      }
    }
    // Images of 12 and 16 bits are left out: their 8-bit form gets its palette from the reduction,
    // so the source has none to compare.
    if (c.bits <= 8 && c.kind != TftKind::Jpeg) {
      EXPECT_EQ(std::memcmp(back.image.Palette(), image.Palette(), PaletteBytes(c.bits)), 0);
    }
  }
}

TEST_F(TftFiles, WritingRefusesWhatItCannotStoreAndReportsFileErrors) {
  std::string error;
  PackedDib bayer = Scene(4, 4, 8);
  BitmapInfoHeader h = bayer.Header();
  // The depth of 8 alone would be accepted; it is the compression code that makes the writer
  // refuse.
  h.biCompression = 0x47425247;  // a raw sensor code
  bayer.SetHeader(h);
  EXPECT_FALSE(WriteTftFile(dir / "raw.tft", bayer, TftKind::Bitmap, 100, kBlob, error));
  EXPECT_FALSE(error.empty());
  // The picture is checked before the output is opened, so a refusal creates no file.
  EXPECT_FALSE(std::filesystem::exists(dir / "raw.tft"));
  error.clear();
  // The writer does not create folders, so opening the output fails and the system's text is
  // passed on.
  EXPECT_FALSE(WriteTftFile(dir / "no-such-folder" / "x.tft", Scene(2, 2, 24), TftKind::Bitmap, 100, kBlob, error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

}  // namespace
}  // namespace lumavist::image
