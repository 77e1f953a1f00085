#include "image/packed_dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "image_fixtures.h"

namespace lumavist::image {
namespace {

std::uint16_t Sample16(const PackedDib& d, std::size_t row, std::size_t byteInRow) {
  std::uint16_t v;
  std::memcpy(&v, d.Pixels() + row * d.Stride() + byteInRow, 2);
  return v;
}
void SetSample16(PackedDib& d, std::size_t row, std::size_t byteInRow, std::uint16_t v) {
  std::memcpy(d.Pixels() + row * d.Stride() + byteInRow, &v, 2);
}

TEST(PackedDibLayout, RowSizesPalettesAndBlockSizes) {
  struct Case {
    std::uint16_t bits;
    std::int32_t w;
    std::size_t stride, palette;
  };
  const Case cases[] = {{1, 9, 4, 8},    {4, 9, 8, 64},   {8, 5, 8, 1024}, {12, 3, 8, 0},  {16, 2, 4, 0},
                        {24, 5, 16, 0},  {32, 3, 12, 0},  {30, 3, 20, 0},  {33, 1, 8, 0},  {36, 2, 12, 0},
                        {42, 5, 32, 0},  {48, 1, 8, 0}};
  for (const Case& c : cases) {
    const PackedDib d = imagetest::MakeImage(c.w, 3, c.bits);
    ASSERT_TRUE(d) << c.bits;
    EXPECT_EQ(d.Stride(), c.stride) << c.bits;
    EXPECT_EQ(d.size(), 40 + c.palette + 3 * c.stride) << c.bits;
    EXPECT_EQ(d.Header().biSizeImage, 3 * c.stride) << c.bits;
    EXPECT_EQ(d.Pixels() - d.data(), static_cast<std::ptrdiff_t>(40 + c.palette)) << c.bits;
    EXPECT_EQ(IsDeepColorDib(d), c.bits == 30 || c.bits == 33 || c.bits == 36 || c.bits == 42 || c.bits == 48);
  }
  // 8-bit images carry the identity grey palette.
  const PackedDib grey = imagetest::MakeImage(2, 2, 8);
  EXPECT_EQ(grey.Palette()[4 * 200], 200);
  EXPECT_EQ(grey.Palette()[4 * 200 + 2], 200);
  EXPECT_EQ(grey.Palette()[4 * 200 + 3], 0);
}

TEST(PackedDibLayout, HeadersThatCannotBeImagesAreRefused) {
  for (const auto& [w, h, bits] : std::vector<std::tuple<int, int, int>>{
           {0, 1, 24}, {1, 0, 24}, {-1, 1, 24}, {1, 1, 2}, {1, 1, 17}, {1, 1, 40}, {0x7FFFFFFF, 0x7FFFFFFF, 24}}) {
    EXPECT_FALSE(imagetest::MakeImage(w, h, static_cast<std::uint16_t>(bits))) << w << "x" << h << "x" << bits;
  }
  // A block shorter than its header says is not a valid image.
  PackedDib d = imagetest::MakeImage(4, 4, 24);
  PackedDib cut = PackedDib::CopyOf(d.data(), d.size() - 1);
  EXPECT_FALSE(IsValidPackedDib(cut));
  EXPECT_FALSE(Dib24To32Flipped(cut));
}

TEST(PackedDibConversions, DeepColourTo24ShiftsByEveryCodeWithoutClamping) {
  struct Case {
    std::uint16_t bits;
    unsigned shift;
  };
  for (const Case c : {Case{30, 2}, Case{33, 3}, Case{36, 4}, Case{42, 6}, Case{48, 8}}) {
    PackedDib d = imagetest::MakeImage(2, 2, c.bits);
    d.SetHeader([&] {
      auto h = d.Header();
      h.biXPelsPerMeter = 3780;
      h.biClrUsed = 7;
      return h;
    }());
    const unsigned top = (1u << (c.bits / 3)) - 1;  // the largest value of its significant bits
    SetSample16(d, 0, 0, static_cast<std::uint16_t>(top));        // blue
    SetSample16(d, 0, 2, static_cast<std::uint16_t>(top / 2));    // green
    SetSample16(d, 0, 4, static_cast<std::uint16_t>(1u << c.shift));  // red
    // Second pixel of the top row: a value above the significant bits wraps.
    SetSample16(d, 1, 6, static_cast<std::uint16_t>((top + 1) << 0 | (1u << c.shift)));
    const PackedDib out = Dib48To24(&d);
    ASSERT_TRUE(out) << c.bits;
    EXPECT_EQ(out.Header().biBitCount, 24);
    EXPECT_EQ(out.Header().biSizeImage, 2 * 8u);
    EXPECT_EQ(out.Header().biXPelsPerMeter, 3780);
    EXPECT_EQ(out.Header().biClrUsed, 7u);
    EXPECT_EQ(out.Pixels()[0], 255) << c.bits;
    EXPECT_EQ(out.Pixels()[1], (top / 2) >> c.shift) << c.bits;
    EXPECT_EQ(out.Pixels()[2], 1) << c.bits;
    EXPECT_EQ(out.Pixels()[out.Stride() + 3], static_cast<std::uint8_t>(((top + 1) | (1u << c.shift)) >> c.shift))
        << c.bits;
  }
  EXPECT_FALSE(Dib48To24(nullptr));
  const PackedDib plain = imagetest::MakeImage(2, 2, 24);
  EXPECT_FALSE(Dib48To24(&plain));
}

TEST(PackedDibConversions, ARecycledBlockOfTheRightSizeIsRefilledNotReplaced) {
  PackedDib deep = imagetest::MakeImage(3, 2, 48);
  SetSample16(deep, 0, 0, 0x1200);
  PackedDib shown = Dib48To24(&deep);
  ASSERT_TRUE(shown);
  const std::uint8_t* block = shown.data();
  shown.Pixels()[1] = 0x77;  // stale content the refill must overwrite
  SetSample16(deep, 0, 0, 0x3400);
  PackedDib again = Dib48To24(&deep, &shown);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.data(), block) << "same size: the block is taken over";
  EXPECT_FALSE(shown);
  EXPECT_EQ(again.Pixels()[0], 0x34);
  EXPECT_EQ(again.Pixels()[1], 0);

  // Another size gets a new block and leaves the offered one alone.
  PackedDib wider = imagetest::MakeImage(5, 2, 48);
  PackedDib other = Dib48To24(&wider, &again);
  ASSERT_TRUE(other);
  EXPECT_NE(other.data(), block);
  EXPECT_TRUE(again);
  EXPECT_EQ(other.Header().biWidth, 5);
}

// A block another owner shares is not taken over: the new frame gets a block of its own and
// the sharing owners keep theirs, bytes and sharing as they were.
TEST(PackedDibConversions, ASharedRecycledBlockIsLeftToItsOwners) {
  PackedDib deep = imagetest::MakeImage(3, 2, 48);
  SetSample16(deep, 0, 0, 0x1200);
  PackedDib shown = Dib48To24(&deep);
  ASSERT_TRUE(shown);
  const PackedDib kept = shown.Share();
  ASSERT_TRUE(shown.IsShared());
  const std::vector<std::uint8_t> before(kept.data(), kept.data() + kept.size());
  SetSample16(deep, 0, 0, 0x3400);
  PackedDib again = Dib48To24(&deep, &shown);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again.SharesWith(kept));
  EXPECT_EQ(again.Pixels()[0], 0x34);
  ASSERT_TRUE(shown) << "the offered block was taken from its owner";
  EXPECT_TRUE(shown.SharesWith(kept));
  EXPECT_EQ(std::vector<std::uint8_t>(kept.data(), kept.data() + kept.size()), before);
}

// Shares are made on one thread and dropped on others while that thread writes through its
// own owner: every block is freed once, by its last owner, and no owner sees another's write.
TEST(PackedDibSharing, OwnersDroppedOnOtherThreadsKeepTheirBytesAndFreeOnce) {
  constexpr std::size_t kBytes = 1 << 16;
  constexpr int kRounds = 200, kSharers = 3;
  PackedDib mine = PackedDib::Allocate(kBytes);
  ASSERT_TRUE(mine);
  for (int round = 0; round < kRounds; ++round) {
    const auto mark = static_cast<std::uint8_t>(round);
    std::memset(mine.data(), mark, kBytes);
    std::vector<PackedDib> shares;
    for (int s = 0; s < kSharers; ++s) shares.push_back(std::as_const(mine).Share());
    std::vector<int> changed(kSharers, 0);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSharers; ++s) {
      threads.emplace_back([&, s, share = std::move(shares[static_cast<std::size_t>(s)])]() mutable {
        for (std::size_t at = 0; at < kBytes; at += 512) changed[static_cast<std::size_t>(s)] += share.data()[at] != mark;
        if (s % 2 == 0) share = PackedDib();  // dropped here, or with the thread's lambda
      });
    }
    // A write while others may still hold the block: a block of this owner's own.
    mine.data()[0] = static_cast<std::uint8_t>(mark + 1);
    for (std::thread& t : threads) t.join();
    for (int s = 0; s < kSharers; ++s) ASSERT_EQ(changed[static_cast<std::size_t>(s)], 0) << "round " << round;
    EXPECT_FALSE(mine.IsShared());
    EXPECT_EQ(mine.data()[0], static_cast<std::uint8_t>(mark + 1));
  }
}

TEST(PackedDibConversions, GreyTo8TakesTheTopEightSignificantBits) {
  for (std::uint16_t bits = 9; bits <= 16; ++bits) {
    PackedDib d = imagetest::MakeImage(3, 1, bits);
    SetSample16(d, 0, 0, static_cast<std::uint16_t>((1u << bits) - 1));
    SetSample16(d, 0, 2, static_cast<std::uint16_t>(0xAB << (bits - 8)));
    const PackedDib out = DibToGray8(&d);
    ASSERT_TRUE(out);
    EXPECT_EQ(out.Header().biBitCount, 8);
    EXPECT_EQ(out.Header().biSizeImage, 4u);
    EXPECT_EQ(out.Pixels()[0], 255);
    EXPECT_EQ(out.Pixels()[1], 0xAB);
    EXPECT_EQ(out.Palette()[4 * 17 + 1], 17);
  }
  // The example of a 12-bit image: shift 4.
  PackedDib d12 = imagetest::MakeImage(1, 1, 12);
  SetSample16(d12, 0, 0, 0x0123);
  EXPECT_EQ(DibToGray8(&d12).Pixels()[0], 0x12);
  EXPECT_FALSE(DibToGray8(nullptr));
}

TEST(PackedDibConversions, PaletteTo32ReadsNibblesHighFirstAndBitsFromTheTop) {
  // 1 bit, width 9: the ninth pixel is bit 7 of the second byte of its row.
  PackedDib one = imagetest::MakeImage(9, 2, 1);
  std::memcpy(one.Palette(), "\x10\x20\x30\x00\xA1\xB2\xC3\x00", 8);
  one.Pixels()[0] = 0b01000000;  // pixel 1 of the bottom row
  one.Pixels()[1] = 0b10000000;  // pixel 8
  PackedDib four = imagetest::MakeImage(3, 1, 4);
  for (int i = 0; i < 16; ++i) four.Palette()[4 * i] = static_cast<std::uint8_t>(i * 16 + 1);
  four.Pixels()[0] = 0x5A;
  four.Pixels()[1] = 0xC0;
  PackedDib eight = imagetest::MakeImage(2, 2, 8);
  eight.Pixels()[0] = 77;
  eight.Pixels()[4] = 99;  // top row

  const PackedDib o1 = DibTo32(one, false);
  ASSERT_TRUE(o1);
  EXPECT_EQ(o1.Header().biSizeImage, 9u * 4 * 2);
  const std::uint8_t* r = o1.Pixels();
  EXPECT_EQ(r[0], 0x10);           // pixel 0: entry 0
  EXPECT_EQ(r[4 + 2], 0xC3);       // pixel 1: entry 1
  EXPECT_EQ(r[4 * 7], 0x10);       // pixel 7: entry 0
  EXPECT_EQ(r[4 * 8 + 1], 0xB2);   // pixel 8: bit 7 of byte 1
  EXPECT_EQ(r[4 * 8 + 3], 0);

  const PackedDib o4 = DibTo32(four, false);
  EXPECT_EQ(o4.Pixels()[0], 5 * 16 + 1);   // high nibble first
  EXPECT_EQ(o4.Pixels()[4], 10 * 16 + 1);
  EXPECT_EQ(o4.Pixels()[8], 12 * 16 + 1);

  const PackedDib kept = DibTo32(eight, false), flipped = DibTo32(eight, true);
  EXPECT_EQ(kept.Pixels()[0], 77);
  EXPECT_EQ(kept.Pixels()[kept.Stride()], 99);
  EXPECT_EQ(flipped.Pixels()[0], 99);
  EXPECT_EQ(flipped.Pixels()[flipped.Stride() + 1], 77);
  // Non-palette input gives nothing instead of an unfilled image.
  EXPECT_FALSE(DibTo32(imagetest::MakeImage(2, 2, 24), false));
}

TEST(PackedDibConversions, Rows24And32ReorderAndRepack) {
  PackedDib d24 = imagetest::MakeImage(2, 3, 24);
  for (std::size_t i = 0; i < d24.Stride() * 3; ++i) d24.Pixels()[i] = static_cast<std::uint8_t>(i + 1);
  const PackedDib f32 = Dib24To32Flipped(d24);
  ASSERT_TRUE(f32);
  // Output row 2 comes from input row 0, with a zero fourth byte.
  const std::uint8_t* top = f32.Pixels() + 2 * f32.Stride();
  EXPECT_EQ(std::vector<std::uint8_t>(top, top + 8), (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
  const PackedDib back = Dib32To24(f32);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.Header().biBitCount, 24);
  EXPECT_EQ(std::vector<std::uint8_t>(back.Pixels() + 2 * 8, back.Pixels() + 2 * 8 + 6),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  const PackedDib again = Dib32Flipped(f32);
  EXPECT_EQ(again.Pixels()[0], 1);
  EXPECT_EQ(std::memcmp(again.data(), f32.data(), 40), 0);

  PackedDib flip = PackedDib::CopyOf(d24.data(), d24.size());
  ASSERT_TRUE(DibFlipRows(flip));
  EXPECT_EQ(flip.Pixels()[0], d24.Pixels()[2 * d24.Stride()]);
  EXPECT_EQ(flip.Pixels()[d24.Stride()], d24.Pixels()[d24.Stride()]);
  PackedDib pal = imagetest::MakeImage(2, 2, 8);
  EXPECT_FALSE(DibFlipRows(pal));
  EXPECT_FALSE(Dib32To24(d24));
}

TEST(PackedDibCrop, StoresTheRectangleTopDown) {
  PackedDib d = imagetest::MakeImage(3, 4, 24);
  // Pixel (x, row-from-top t) has blue 10 * t + x.
  for (int t = 0; t < 4; ++t) {
    for (int x = 0; x < 3; ++x) d.Pixels()[(3 - t) * d.Stride() + 3 * x] = static_cast<std::uint8_t>(10 * t + x);
  }
  const PackedDib whole = DibCropTo32(d, {0, 0, 3, 4});
  ASSERT_TRUE(whole);
  const BitmapInfoHeader h = whole.Header();
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 4);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biSizeImage, 48u);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(whole.Pixels()[t * 12 + 4], 10 * t + 1) << t;
  const PackedDib part = DibCropTo32(d, {1, 2, 3, 4});
  ASSERT_TRUE(part);
  EXPECT_EQ(part.Pixels()[0], 21);
  EXPECT_EQ(part.Pixels()[8 + 4], 32);
  EXPECT_EQ(part.Pixels()[3], 0);
  // Palette images go through their palette.
  PackedDib p = imagetest::MakeImage(2, 2, 8);
  p.Pixels()[4] = 9;  // top-left
  EXPECT_EQ(DibCropTo32(p, {0, 0, 1, 1}).Pixels()[1], 9);
  // Rectangles outside the image are refused rather than read past it.
  for (const PixelRect& r : {PixelRect{-1, 0, 2, 2}, PixelRect{0, 0, 4, 4}, PixelRect{0, 3, 3, 5},
                             PixelRect{2, 0, 2, 1}, PixelRect{0, 2, 1, 1}}) {
    EXPECT_FALSE(DibCropTo32(d, r)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  EXPECT_FALSE(DibCropTo32(imagetest::MakeImage(2, 2, 16), {0, 0, 1, 1}));
}

// A 3 x 3 mask whose centre and corners are set.
std::vector<std::uint8_t> CrossMask() {
  std::vector<std::uint8_t> m(3 * 12, 0);
  for (const auto& [r, c] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{0, 2}, std::pair{2, 0}}) {
    m[r * 12 + 3 * c + (r + c) % 3] = 255;  // any one byte at 255 counts
  }
  m[1 * 12 + 0] = 254;  // not 255: not set
  return m;
}

TEST(PackedDibMasks, MaskOverEveryEdgeOnlyTouchesPixelsInside) {
  const auto mask = CrossMask();
  struct Case {
    int x, y;
  };
  // Hanging over the left, right, bottom and top edges and all four corners.
  for (const Case c : {Case{-1, 1}, Case{3, 1}, Case{1, -1}, Case{1, 3}, Case{-2, -2}, Case{3, 3}, Case{-1, 3},
                       Case{3, -1}, Case{1, 1}}) {
    PackedDib d = imagetest::MakeImage(5, 5, 24);
    DrawMaskIntoDib24(d.Pixels(), mask.data(), 8, 3, 3, 5, 5, c.x, c.y, Rgb(0x11, 0x22, 0x33), 0, false);
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 5; ++col) {
        const int r = row - c.y, k = col - c.x;
        const bool set = r >= 0 && r < 3 && k >= 0 && k < 3 && (r == k || r + k == 2);
        const std::uint8_t* p = d.Pixels() + row * d.Stride() + 3 * col;
        EXPECT_EQ(p[0], set ? 0x33 : 0) << c.x << "," << c.y << " at " << col << "," << row;
        EXPECT_EQ(p[2], set ? 0x11 : 0);
      }
    }
  }
}

TEST(PackedDibMasks, XorAndDeepScaling) {
  const auto mask = CrossMask();
  PackedDib d = imagetest::MakeImage(3, 3, 24);
  std::memset(d.Pixels(), 0xF0, d.Stride() * 3);
  DrawMaskIntoDib24(d.Pixels(), mask.data(), 8, 3, 3, 3, 3, 0, 0, Rgb(0xFF, 0x0F, 0x00), 0, true);
  EXPECT_EQ(d.Pixels()[0], 0xF0);      // blue ^ 0
  EXPECT_EQ(d.Pixels()[1], 0xFF);      // green ^ 0x0F
  EXPECT_EQ(d.Pixels()[2], 0x0F);      // red ^ 0xFF
  EXPECT_EQ(d.Pixels()[3], 0xF0);      // not in the mask

  PackedDib deep = imagetest::MakeImage(3, 3, 36);
  DrawMaskIntoDeepDib(deep.Pixels(), mask.data(), 12, 3, 3, 3, 3, 0, 0, Rgb(0x80, 0x01, 0xFF), 0, false);
  EXPECT_EQ(Sample16(deep, 0, 0), 0xFF0);  // x 2^4
  EXPECT_EQ(Sample16(deep, 0, 2), 0x010);
  EXPECT_EQ(Sample16(deep, 0, 4), 0x800);
  EXPECT_EQ(Sample16(deep, 1, 6 + 4), 0x800);  // centre
  EXPECT_EQ(Sample16(deep, 1, 0), 0);
}

TEST(PackedDibLibraryCopy, ShortPalettesArePaddedToTheFullCount) {
  // An 8-bit library image with 3 palette entries (biClrUsed 3): rows follow at 40 + 12.
  imagetest::Bytes block = imagetest::InfoHeader(2, 1, 8);
  imagetest::Put32(block, 32, 3);
  for (int i = 0; i < 3; ++i) block.insert(block.end(), {static_cast<std::uint8_t>(i + 1), 0, 0, 0});
  block.insert(block.end(), {2, 1, 0, 0});
  const PackedDib d = CopyLibraryImage(block.data(), block.size());
  ASSERT_TRUE(d);
  EXPECT_EQ(d.size(), 40u + 1024 + 4);
  EXPECT_EQ(d.Palette()[8], 3);
  EXPECT_EQ(d.Palette()[12], 0);  // padding entry
  EXPECT_EQ(d.Pixels()[0], 2);
  EXPECT_EQ(d.Pixels()[1], 1);
  EXPECT_EQ(DibTo32(d, false).Pixels()[0], 3);
  // A block shorter than its header says gives nothing.
  EXPECT_FALSE(CopyLibraryImage(block.data(), block.size() - 1));
  imagetest::Put32(block, 32, 0xFFFFFFF0u);
  EXPECT_FALSE(CopyLibraryImage(block.data(), block.size()));
}


TEST(PackedDibCopyPixelsOver, CopiesPaletteAndRowsOnlyBetweenLikeImages) {
  const auto make = [](std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint8_t fill) {
    BitmapInfoHeader hd{};
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biBitCount = bits;
    PackedDib d = NewPackedDib(hd);
    std::memset(d.Pixels(), fill, d.Stride() * static_cast<std::size_t>(h));
    return d;
  };
  // 8 bits: a false-colour palette must come along, and the rows must land after it.
  PackedDib shown = make(5, 3, 8, 1);
  PackedDib result = make(5, 3, 8, 200);
  result.Palette()[4 * 200 + 2] = 255;  // entry 200 red
  result.Palette()[4 * 200 + 0] = 0;
  result.Palette()[4 * 200 + 1] = 0;
  BitmapInfoHeader rh = result.Header();
  rh.biXPelsPerMeter = 1234;
  result.SetHeader(rh);
  ASSERT_TRUE(CopyPixelsOver(shown, result));
  EXPECT_EQ(0, std::memcmp(shown.Palette(), result.Palette(), 1024));
  EXPECT_EQ(shown.Palette()[4 * 200 + 2], 255);
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t x = 0; x < 5; ++x) EXPECT_EQ(shown.Pixels()[row * shown.Stride() + x], 200);
  EXPECT_EQ(shown.Header().biXPelsPerMeter, 1234);

  // Deep colour copies its 48-bit rows; any other width, height or bit count changes nothing.
  PackedDib deepShown = make(3, 2, 36, 0), deepResult = make(3, 2, 36, 0xAB);
  ASSERT_TRUE(CopyPixelsOver(deepShown, deepResult));
  EXPECT_EQ(deepShown.Pixels()[deepShown.Stride() + 17], 0xAB);
  struct Case {
    std::int32_t w, h;
    std::uint16_t bits;
  } refused[] = {{6, 3, 8}, {5, 4, 8}, {5, 3, 24}};
  for (const Case& c : refused) {
    PackedDib target = make(5, 3, 8, 7), other = make(c.w, c.h, c.bits, 9);
    EXPECT_FALSE(CopyPixelsOver(target, other)) << c.w << "x" << c.h << "x" << c.bits;
    EXPECT_EQ(target.Pixels()[0], 7);
  }
  // A block shorter than its header says is refused, both ways.
  PackedDib cut = PackedDib::CopyOf(result.data(), result.size() - 1);
  EXPECT_FALSE(CopyPixelsOver(shown, cut));
  EXPECT_FALSE(CopyPixelsOver(cut, result));
}

}  // namespace
}  // namespace lumavist::image
