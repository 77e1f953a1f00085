#include "image/tft_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "image_fixtures.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::image {
namespace {

using imagetest::Bytes;

const Bytes kBlob = [] {
  Bytes b(40, 0);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xB0 + i);
  return b;
}();

// The library's open: a 2 x 1 24-bit block; fails for payloads starting with 'X'.
PackedDib FakeJpegLibrary(const std::filesystem::path& path, const QuesselOptions&) {
  if (testsupport::ReadFile(path).rfind("X", 0) == 0) return {};
  Bytes block = imagetest::InfoHeader(2, 1, 24);
  block.insert(block.end(), {1, 2, 3, 4, 5, 6, 0, 0});
  return PackedDib::CopyOf(block.data(), block.size());
}

Bytes Kind1(const Bytes& bitmap, const Bytes& afterBitmap) { return imagetest::Bz2(imagetest::Concat(bitmap, afterBitmap)); }
Bytes Length(std::uint32_t n) {
  Bytes b(4);
  imagetest::Put32(b, 0, n);
  return b;
}

class TftFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"tft"};
  testsupport::ScopedEnv tmp{"TMPDIR", dir.path().string()};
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
  EXPECT_EQ(std::memcmp(k0.image.data() + 40, bitmap.data() + 54, bitmap.size() - 54), 0);

  const TftReadResult k1 = Read(Kind1(bitmap, imagetest::Concat(Length(40), kBlob)));
  ASSERT_TRUE(k1.ok) << k1.message;
  EXPECT_EQ(k1.kind, TftKind::Compressed);
  EXPECT_EQ(k1.blob, kBlob);
  EXPECT_EQ(k1.image.size(), k0.image.size());
  EXPECT_EQ(std::memcmp(k1.image.data(), k0.image.data(), k0.image.size()), 0);

  Bytes jpeg = imagetest::WrappedJpegHeader(5);
  jpeg.insert(jpeg.end(), {'J', 'P', 'E', 'G', '!'});
  const TftReadResult k2 = Read(imagetest::Concat(jpeg, kBlob));
  ASSERT_TRUE(k2.ok) << k2.message;
  EXPECT_EQ(k2.kind, TftKind::Jpeg);
  EXPECT_EQ(k2.blob, kBlob);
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
    EXPECT_TRUE(r.blob.empty());
  }
}

TEST_F(TftFiles, EveryMessageFromAMinimalFixture) {
  const Bytes good = imagetest::PlainBmp(3, 2, 24);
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
  imagetest::Put32(sizeCountsBlob, 2, static_cast<std::uint32_t>(sizeCountsBlob.size()));
  // An 8-bit bitmap stored with a palette of 16 entries (and a size field to match).
  Bytes shortPalette = imagetest::PlainBmp(4, 1, 8);
  shortPalette.erase(shortPalette.begin() + 54 + 64, shortPalette.begin() + 54 + 1024);
  imagetest::Put32(shortPalette, 2, static_cast<std::uint32_t>(shortPalette.size()));
  imagetest::Put32(shortPalette, 14 + 32, 16);
  Bytes bz2NotBm = imagetest::Bz2(Bytes(60, 'Z'));

  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
    TftKind kind;
  };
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
         Bytes b = imagetest::WrappedJpegHeader(2);
         b.insert(b.end(), {'X', 'X'});
         return b;
       }(),
       "", TftKind::Jpeg},
      {"JPEG shorter than its length", imagetest::Concat(imagetest::WrappedJpegHeader(100), Bytes(10, 1)), "",
       TftKind::Jpeg},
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
  EXPECT_EQ(missing.message, "Error code: 2");
  EXPECT_EQ(ReadTftBz2File(dir / "missing.tft").message, std::strerror(ENOENT));
  // A writer holding the file keeps the reader out.
  testsupport::WriteFile(dir / "held.tft", imagetest::AsString(imagetest::PlainBmp(2, 2, 24)));
  const int fd = open((dir / "held.tft").c_str(), O_RDWR);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(ReadTftFile(dir / "held.tft", FakeJpegLibrary).message, "Error code: " + std::to_string(EWOULDBLOCK));
  close(fd);
  EXPECT_TRUE(ReadTftFile(dir / "held.tft", FakeJpegLibrary).ok);
}

}  // namespace
}  // namespace lumavist::image
