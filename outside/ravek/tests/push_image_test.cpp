// Pictures the camera library pushes in each of its output formats, made into the
// engine's planes: row padding, bottom-up order, byte order and sample depth.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "camlib/push_image.h"

namespace ravek::camlib {
namespace {

// Feeds byte images laid out as the library delivers them to ConvertPushImage and checks the
// planes it leaves in a Frame. Small fixed pictures come first, built by Delivered, with Le16
// supplying the two-byte samples, and their expected bytes are written out by hand. The last test
// uses random images instead and takes its expected planes from ReferenceConvert, which walks the
// samples one at a time. Delivered rows are bottom-up and padded, while the resulting planes are
// top-down and packed, so both the order and the padding are tested along the way.
TEST(PushImage, RowsArePaddedToFourBytes) {
  // Widths of 3 and 5 force padding where the pixel size allows it: five Rgb24 pixels take 15
  // bytes and become 16, three Rgb48 pixels take 18 and become 20. Three Rgb64 pixels already fill
  // 24.
  static constexpr struct {
    PushKind kind;
    std::int32_t width;
    std::size_t bytes;
  } kCases[] = {{PushKind::Grey8, 3, 4},   {PushKind::Grey8, 4, 4},  {PushKind::Grey16, 3, 8},
                {PushKind::Rgb24, 3, 12},  {PushKind::Rgb24, 5, 16}, {PushKind::Rgb32, 3, 12},
                {PushKind::Rgb48, 3, 20},  {PushKind::Rgb64, 3, 24}};
  for (const auto& c : kCases) EXPECT_EQ(c.bytes, PushRowBytes(c.kind, c.width)) << static_cast<int>(c.kind);
}

TEST(PushImage, OnlyTheLibrarysSixFormatsAreTaken) {
  // The enumerators carry the library's own numbers, so renumbering PushKind breaks this mapping.
  for (int v = 0; v <= 5; ++v) EXPECT_EQ(v, static_cast<int>(*PushKindOf(v)));
  // The nearest values outside the range on either side give an empty result.
  EXPECT_FALSE(PushKindOf(-1));
  EXPECT_FALSE(PushKindOf(6));
}

// One delivered picture of 3x2 pixels, the top row last, rows padded to 4 bytes.
std::vector<std::uint8_t> Delivered(PushKind kind, const std::vector<std::vector<std::uint8_t>>& topDownPixels) {
  // The width is fixed at 3, so each row passed in must hold no more than three pixels' bytes; a
  // longer one would run past its pitch.
  const std::size_t pitch = PushRowBytes(kind, 3);
  // Padding keeps the 0xEE fill, so a conversion that reads it as pixels gives wrong bytes. A
  // 3-pixel Rgb24 row has 9 bytes of samples and 3 of fill.
  std::vector<std::uint8_t> image(pitch * topDownPixels.size(), 0xEE);
  for (std::size_t y = 0; y < topDownPixels.size(); ++y)
    std::memcpy(image.data() + pitch * (topDownPixels.size() - 1 - y), topDownPixels[y].data(), topDownPixels[y].size());
  return image;
}

TEST(PushImage, EightBitFormats) {
  struct Case {
    PushKind kind;
    // True when blue is delivered first. With false, the pixel {1, 2, 3} must come out as {3, 2,
    // 1}.
    bool bgr;
    std::vector<std::vector<std::uint8_t>> rows;  // delivered, top-down
    PixelKind picture;
    std::vector<std::uint8_t> expected;           // picture, top-down, packed
  };
  // The 99 in the Rgb32 rows is the fourth byte of each pixel and must not reach the picture.
  const Case kCases[] = {
      {PushKind::Grey8, true, {{1, 2, 3}, {4, 5, 6}}, PixelKind::Grey8, {1, 2, 3, 4, 5, 6}},
      {PushKind::Rgb24, true, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, PixelKind::Bgr24,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {PushKind::Rgb24, false, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, PixelKind::Bgr24,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}},
      {PushKind::Rgb32, true, {{1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99}, {10, 11, 12, 99, 13, 14, 15, 99, 16, 17, 18, 99}},
       PixelKind::Bgr24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const std::vector<std::uint8_t> image = Delivered(c.kind, c.rows);
    Frame frame;
    ConvertPushImage(image.data(), 3, 2, PushFormat{c.kind, c.bgr, 8}, frame);
    EXPECT_EQ(c.picture, frame.picture.kind);
    EXPECT_EQ(3, frame.picture.width);
    EXPECT_EQ(2, frame.picture.height);
    EXPECT_EQ(c.expected, frame.picture.pixels);
    // Samples of 8 bits fit the picture whole, so no deep plane is made.
    EXPECT_EQ(nullptr, frame.deep);
  }
}

// Copies samples in the machine's own byte order, which is low byte first on a little-endian host.
std::vector<std::uint8_t> Le16(const std::vector<std::uint16_t>& samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

TEST(PushImage, SixteenBitFormatsKeepADeepPlaneAtFullScale) {
  // 12-bit samples in the low bits; a stray bit above them is not the sample's.
  {
    // 0x1ABC has bit 12 set, just above the 12-bit depth, and must be read as 0x0ABC.
    const std::vector<std::uint8_t> image =
        Delivered(PushKind::Grey16, {Le16({0x0FFF, 0x0800, 0x0010}), Le16({0x0000, 0x1ABC, 0x0123})});
    Frame frame;
    ConvertPushImage(image.data(), 3, 2, PushFormat{PushKind::Grey16, true, 12}, frame);
    EXPECT_EQ(PixelKind::Grey8, frame.picture.kind);
    // The 8-bit picture keeps the top 8 of the 12 bits: 0x0ABC >> 4 is 0xAB.
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0x80, 0x01, 0x00, 0xAB, 0x12}), frame.picture.pixels);
    ASSERT_NE(nullptr, frame.deep);
    EXPECT_EQ(PixelKind::Grey16, frame.deep->kind);
    // Shifting up by 4 alone would leave full scale at 0xFFF0, so the top bits are repeated in the
    // gap: 0x0ABC gives 0xABC0 | 0xA = 0xABCA, and 0x0FFF gives 0xFFFF.
    EXPECT_EQ(Le16({0xFFFF, 0x8008, 0x0100, 0x0000, 0xABCA, 0x1231}), frame.deep->pixels);
  }
  // Full 16-bit colour, red first and with a fourth sample: blue first, three samples.
  {
    const std::vector<std::uint8_t> image = Delivered(
        PushKind::Rgb64, {Le16({0x1111, 0x2222, 0x3333, 0xFFFF, 0x4444, 0x5555, 0x6666, 0xFFFF, 0x7777, 0x8888, 0x9999, 0xFFFF}),
                          Le16({0xAAAA, 0xBBBB, 0xCCCC, 0xFFFF, 0xDDDD, 0xEEEE, 0x0102, 0xFFFF, 0, 1, 2, 0xFFFF})});
    Frame frame;
    // At depth 16 the deep samples keep their value and only change order, while the picture takes
    // the high byte: 0x0102 becomes 0x01.
    ConvertPushImage(image.data(), 3, 2, PushFormat{PushKind::Rgb64, false, 16}, frame);
    EXPECT_EQ(PixelKind::Bgr24, frame.picture.kind);
    EXPECT_EQ((std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA, 0x01,
                                         0xEE, 0xDD, 0, 0, 0}),
              frame.picture.pixels);
    ASSERT_NE(nullptr, frame.deep);
    EXPECT_EQ(PixelKind::Bgr48, frame.deep->kind);
    EXPECT_EQ(Le16({0x3333, 0x2222, 0x1111, 0x6666, 0x5555, 0x4444, 0x9999, 0x8888, 0x7777, 0xCCCC, 0xBBBB, 0xAAAA,
                    0x0102, 0xEEEE, 0xDDDD, 2, 1, 0}),
              frame.deep->pixels);
  }
  // 48-bit rows are padded: 3 pixels take 18 bytes and 20 are delivered.
  {
    const std::vector<std::uint8_t> image =
        Delivered(PushKind::Rgb48, {Le16({0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800, 0x900}),
                                    Le16({0xA00, 0xB00, 0xC00, 0xD00, 0xE00, 0xF00, 0, 0x10, 0x20})});
    Frame frame;
    // Blue already comes first, so order is kept. At 12 bits 0x100 becomes 0x10; the second row is
    // right only if the 2 padding bytes are skipped.
    ConvertPushImage(image.data(), 3, 2, PushFormat{PushKind::Rgb48, true, 12}, frame);
    EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0,
                                         0xE0, 0xF0, 0, 1, 2}),
              frame.picture.pixels);
  }
}

// The conversion as it was first written, sample by sample into fresh planes: the bytes
// the faster one must give.
void ReferenceConvert(const std::uint8_t* image, std::int32_t width, std::int32_t height, const PushFormat& format,
                      Frame& frame) {
  const PushKind kind = format.kind;
  const bool grey = kind == PushKind::Grey8 || kind == PushKind::Grey16;
  const bool wide = kind == PushKind::Rgb48 || kind == PushKind::Grey16 || kind == PushKind::Rgb64;
  const int channels = grey ? 1 : 3;
  const int sampleBytes = wide ? 2 : 1;
  // The step comes from the format's full pixel size, so the fourth sample of Rgb32 and Rgb64 is
  // passed over although only three channels are read.
  const std::size_t pixelBytes = PushBits(kind) / 8;
  const std::size_t pitch = PushRowBytes(kind, width);
  frame.picture = Plane(grey ? PixelKind::Grey8 : PixelKind::Bgr24, width, height);
  std::shared_ptr<Plane> deep;
  if (wide) deep = std::make_shared<Plane>(grey ? PixelKind::Grey16 : PixelKind::Bgr48, width, height);
  // Depths outside 9 to 16 count as 16, so a depth of 8 on a two-byte format uses the whole
  // sample. This also keeps the shifts below from going negative.
  const std::uint32_t depth = format.depth < 9 || format.depth > 16 ? 16 : format.depth;
  // Maps each output channel, blue first, to its position in the delivered pixel; red-first input
  // gives {2, 1, 0}.
  const int order[3] = {format.bgr ? 0 : 2, 1, format.bgr ? 2 : 0};
  for (std::int32_t y = 0; y < height; ++y) {
    // Output row 0 reads the last delivered row, which turns the picture upright.
    const std::uint8_t* src = image + pitch * static_cast<std::size_t>(height - 1 - y);
    std::uint8_t* out = frame.picture.Row(y);
    std::uint8_t* out16 = deep ? deep->Row(y) : nullptr;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* px = src + pixelBytes * static_cast<std::size_t>(x);
      for (int c = 0; c < channels; ++c) {
        const std::uint8_t* s = px + static_cast<std::size_t>(grey ? 0 : order[c]) * sampleBytes;
        const std::size_t i = static_cast<std::size_t>(x) * channels + c;
        if (!wide) {
          out[i] = *s;
          continue;
        }
        std::uint16_t raw;
        std::memcpy(&raw, s, 2);
        // Clears stray bits above the depth before shifting, or they would spill into both
        // results.
        const std::uint32_t v = raw & ((1u << depth) - 1u);
        out[i] = static_cast<std::uint8_t>(v >> (depth - 8));
        // Fills the low bits with the sample's own top bits so that full scale stays full scale.
        // At depth 10, 0x3FF gives 0xFFC0 | 0x3F = 0xFFFF; at depth 16 both shifts leave the value
        // as it was.
        const auto full = static_cast<std::uint16_t>((v << (16 - depth)) | (v >> (2 * depth - 16)));
        std::memcpy(out16 + 2 * i, &full, 2);
      }
    }
  }
  // Assigned for 8-bit formats too, where it is null, so the frame ends up without a deep plane.
  frame.deep = std::move(deep);
}

// Every format, both byte orders and the depths a 16-bit format names, over sizes whose
// rows need padding or not, of random bytes (stray bits above the depth included): the
// same planes as the sample-by-sample conversion. Each picture is converted into a fresh
// frame and into frames that held another picture (of the same size, and larger) with a
// deep plane handed back, as recycled frames are: nothing of the old picture may show.
TEST(PushImage, ConversionGivesTheBytesOfTheSampleBySampleOne) {
  static constexpr PushKind kKinds[] = {PushKind::Rgb24, PushKind::Rgb48, PushKind::Rgb32,
                                        PushKind::Grey8, PushKind::Grey16, PushKind::Rgb64};
  // A width of 64 fills whole four-byte units in each format, while 127 and 333 need padding in
  // Grey8 and Rgb24.
  static constexpr struct {
    std::int32_t width, height;
  } kSizes[] = {{1, 1}, {3, 2}, {5, 7}, {64, 3}, {127, 9}, {333, 5}};
  // The fixed seed gives repeated runs of the same build the same images, so a failure can be
  // reproduced.
  std::mt19937 random(112);
  std::uniform_int_distribution<int> byte(0, 255);
  for (PushKind kind : kKinds) {
    // Picks out the two-byte formats: 16 bits is Grey16, 48 and up are Rgb48 and Rgb64. It has to
    // agree with the wide test in ReferenceConvert.
    const bool wide = PushBits(kind) == 16 || PushBits(kind) >= 48;
    // Depth 8 is included for wide formats to exercise the fallback to 16 bits.
    const std::vector<std::uint32_t> depths = wide ? std::vector<std::uint32_t>{8, 9, 10, 12, 14, 16}
                                                   : std::vector<std::uint32_t>{8};
    for (const auto& size : kSizes) {
      for (bool bgr : {true, false}) {
        for (std::uint32_t depth : depths) {
          SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << ", " << size.width << "x"
                                            << size.height << (bgr ? " bgr" : " rgb") << ", depth " << depth);
          // Covers whole padded rows, so padding bytes are random as well and would show if they
          // leaked into a plane.
          std::vector<std::uint8_t> image(PushRowBytes(kind, size.width) * static_cast<std::size_t>(size.height));
          for (auto& b : image) b = static_cast<std::uint8_t>(byte(random));
          const PushFormat format{kind, bgr, depth};
          Frame expected;
          ReferenceConvert(image.data(), size.width, size.height, format, expected);

          const auto expectSame = [&](const Frame& got) {
            EXPECT_EQ(expected.picture.kind, got.picture.kind);
            EXPECT_EQ(expected.picture.width, got.picture.width);
            EXPECT_EQ(expected.picture.height, got.picture.height);
            EXPECT_EQ(expected.picture.pixels, got.picture.pixels);
            // Stops before a null deep plane is dereferenced. The assertion returns from the
            // lambda only, so the loops carry on with the next case.
            ASSERT_EQ(expected.deep != nullptr, got.deep != nullptr);
            if (expected.deep) {
              EXPECT_EQ(expected.deep->kind, got.deep->kind);
              EXPECT_EQ(expected.deep->width, got.deep->width);
              EXPECT_EQ(expected.deep->pixels, got.deep->pixels);
            }
          };
          Frame fresh;
          ConvertPushImage(image.data(), size.width, size.height, format, fresh);
          expectSame(fresh);
          // Recycled frames: one of the same size, one that held a larger picture.
          for (std::int32_t grow : {0, 1}) {
            Frame recycled;
            // With grow at 1 the old plane is one pixel wider and higher, so it must be cut down
            // to the new size, not merely overwritten.
            recycled.picture = Plane(expected.picture.kind, size.width + grow, size.height + grow);
            for (auto& b : recycled.picture.pixels) b = static_cast<std::uint8_t>(byte(random));
            // Stays null for 8-bit formats, which covers recycling a frame with no deep plane to
            // hand back.
            std::shared_ptr<Plane> oldDeep;
            if (expected.deep) {
              oldDeep = std::make_shared<Plane>(expected.deep->kind, size.width + grow, size.height + grow);
              for (auto& b : oldDeep->pixels) b = static_cast<std::uint8_t>(byte(random));
            }
            ConvertPushImage(image.data(), size.width, size.height, format, recycled, oldDeep);
            expectSame(recycled);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ravek::camlib
