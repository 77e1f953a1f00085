/*
 * Checks the scrambled splash file from its bytes to its pixels. A file is a header of
 * kSplashHeaderSize bytes followed by a bitmap scrambled with a stream that depends on that
 * header, so the header must be known before the rest can be read. Decoding unscrambles the
 * bitmap, checks its fields against the data at hand and returns it without its 14-byte file
 * header; DibToRgb then turns that into rows of RGB. The refusal cases build their files by hand,
 * because the encoder turns down bad pictures itself.
 */
#include "splash_picture.h"

#include <gtest/gtest.h>

#include "bmp.h"
#include "temp_dir.h"

namespace {

using namespace lumavist::shell;
using shell_test::BmpShape;
using shell_test::MakeBmp;

// Fixed bytes that differ from one another, so a wrong header index shows in the result. Byte 20,
// for example, is 20 * 37 + 11 = 751, which is 239 modulo 256.
std::array<std::uint8_t, kSplashHeaderSize> Header() {
  std::array<std::uint8_t, kSplashHeaderSize> h{};
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = std::uint8_t(i * 37 + 11);
  return h;
}

std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& bmp) {
  // Built by hand so refused pictures can be packed too.
  const auto h = Header();
  std::vector<std::uint8_t> file(kSplashHeaderSize + bmp.size());
  std::copy(h.begin(), h.end(), file.begin());
  std::copy(bmp.begin(), bmp.end(), file.begin() + kSplashHeaderSize);
  ScrambleSplash(std::span(file).subspan(kSplashHeaderSize), h);
  return file;
}

TEST(SplashPicture, ScramblingFormula) {
  // plain[i] = (K[i % 64] + H[i % 28] + (i >> 8) + i) ^ s[i], modulo 256, at indices where
  // each term wraps: 0, 27/28 (header), 63/64 (key), 255/256 (i >> 8), 300.
  const auto h = Header();
  // Zero data makes the output equal to the stream itself, so each byte can be compared with the
  // formula.
  std::vector<std::uint8_t> data(400, 0);
  ScrambleSplash(data, h);
  for (std::size_t i : {0u, 27u, 28u, 63u, 64u, 255u, 256u, 300u, 399u}) {
    const std::uint8_t expected = std::uint8_t(SplashKeyTable[i % 64] + h[i % 28] + (i >> 8) + i);
    EXPECT_EQ(data[i], expected) << i;
  }
  // The stream is combined by exclusive or, so a second pass with the same header restores the
  // input; one function serves both directions.
  ScrambleSplash(data, h);
  EXPECT_EQ(data, std::vector<std::uint8_t>(400, 0));
}

TEST(SplashPicture, AcceptedPicturesGiveThePackedDib) {
  for (const BmpShape shape : {BmpShape{5, 3, 24}, BmpShape{4, -2, 32}, BmpShape{3, 3, 16}, BmpShape{2, 2, 24, 0, 2}}) {
    const auto bmp = MakeBmp(shape);
    const auto dib = DecodeSplashFile(Pack(bmp));
    ASSERT_TRUE(dib) << shape.bits << " bits";
    // The first 14 bytes are the bitmap file header, which the decoded picture does not carry.
    EXPECT_EQ(*dib, std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end()));
  }
}

TEST(SplashPicture, Refusals) {
  const auto good = MakeBmp({});
  // Changes a copy of a good picture before scrambling, so each case differs from an accepted file
  // in one respect and its refusal can be traced to that.
  auto with = [&](auto change) {
    auto b = good;
    change(b);
    return Pack(b);
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"27 bytes", std::vector<std::uint8_t>(27, 0)},
      {"exactly the header", std::vector<std::uint8_t>(28, 0)},
      {"not BM", with([](auto& b) { b[1] = 'A'; })},
      {"size field one more", with([](auto& b) { shell_test::Put32(b, 2, std::uint32_t(b.size() + 1)); })},
      {"size field one less", with([](auto& b) { shell_test::Put32(b, 2, std::uint32_t(b.size() - 1)); })},
      {"reserved 1", with([](auto& b) { b[6] = 1; })},
      {"reserved 2", with([](auto& b) { b[9] = 1; })},
      {"info header 108", with([](auto& b) { shell_test::Put32(b, 14, 108); })},
      {"8 bits", Pack(MakeBmp({4, 3, 8}))},
      {"bitfields", Pack(MakeBmp({4, 3, 32, 3}))},
      {"17 bits", with([](auto& b) { shell_test::Put16(b, 28, 17); })},
      {"two planes", with([](auto& b) { shell_test::Put16(b, 26, 2); })},
      {"zero width", with([](auto& b) { shell_test::Put32(b, 18, 0); })},
      {"negative width", with([](auto& b) { shell_test::Put32(b, 18, std::uint32_t(-4)); })},
      {"zero height", with([](auto& b) { shell_test::Put32(b, 22, 0); })},
      // Sizes the pixels cannot cover: drawing would read past the data.
      {"one row too many", with([](auto& b) { shell_test::Put32(b, 22, 4); })},
      {"wider than the data", with([](auto& b) { shell_test::Put32(b, 18, 5); })},
      {"huge height", with([](auto& b) { shell_test::Put32(b, 22, 0x7fffffff); })},
      {"most negative height", with([](auto& b) { shell_test::Put32(b, 22, 0x80000000u); })},
      {"palette past the end", with([](auto& b) { shell_test::Put32(b, 46, 200); })},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeSplashFile(c.file)) << c.name;
  // The encoder refuses the same kind of picture, so an unreadable file is not written in the
  // first place.
  EXPECT_FALSE(EncodeSplashFile(MakeBmp({4, 3, 8}), Header()));
}

TEST(SplashPicture, DecodedPixelsAreTopDownRgb) {
  for (const BmpShape shape : {BmpShape{3, 2, 24}, BmpShape{3, -2, 32}, BmpShape{3, 2, 16}}) {
    const auto bmp = MakeBmp(shape);
    const auto image = DibToRgb(std::span(bmp).subspan(14));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 3);
    // A negative height in the bitmap means rows stored from the top; the decoded height is
    // positive either way.
    ASSERT_EQ(image->height, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        // Rows are packed without padding, unlike those of a bitmap: pixel (2, 1) starts at (1 * 3
        // + 2) * 3 = 15.
        const std::uint8_t* p = image->rgb.data() + (y * 3 + x) * 3;
        // 16-bit pixels keep five bits a channel.
        const int tolerance = shape.bits == 16 ? 7 : 0;
        EXPECT_NEAR(p[0], x * 40, tolerance) << shape.bits << " " << x << "," << y;
        EXPECT_NEAR(p[1], y * 60, tolerance);
        EXPECT_NEAR(p[2], 200, tolerance);
      }
    }
  }
}

TEST(SplashPicture, LoadFromFile) {
  shell_test::TempDir dir;
  const auto path = dir.path() / "lumavist.dis";
  EXPECT_FALSE(LoadSplashPicture(path));  // no file: no splash
  const auto bmp = MakeBmp({6, 4, 24});
  const auto file = EncodeSplashFile(bmp, Header());
  ASSERT_TRUE(file);
  shell_test::WriteFile(path, *file);
  const auto dib = LoadSplashPicture(path);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->size(), bmp.size() - 14);
  // One byte short, so the bitmap no longer has the length its size field states.
  shell_test::WriteFile(path, std::vector<std::uint8_t>(file->begin(), file->end() - 1));
  EXPECT_FALSE(LoadSplashPicture(path));
}

}  // namespace
