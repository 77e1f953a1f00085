// Still frames, the YUV 4:2:2 conversions and the grab-time static defect correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/frame_drivers.h"
#include "pipeline/pipeline.h"
#include "pipeline/still_input.h"
#include "pipeline/yuv_tables.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace still_input_test {
namespace {

using test::FakeServices;
using test::ParamsFixture;

// Builds a pipeline from the fixture's parameters with four fields replaced. T must fit the
// format: the tests pair 8-bit samples with formats 0, 6, 8, 9 and 11, and 16-bit samples with 2
// and 10. The pipeline goes on logging into `services` after construction, so `services` has to
// outlive it.
template <class T>
PipelinePtr<T> MakePipeline(FakeServices& services, const PipelineModel& model, std::uint8_t format,
                            std::uint32_t outputKind, std::int32_t w, std::int32_t h) {
  ParamsFixture f(model, &services, nullptr);
  f.params.pixelFormat = format;
  f.params.outputKind = outputKind;
  f.params.width = w;
  f.params.height = h;
  return PipelinePtr<T>(PL_New<T>(f.params));
}

// ---------------------------------------------------------------- YUV 4:2:2 conversions

TEST(YuvConversion, TablesTruncateSinglePrecisionProducts) {
  // The index is the raw luma byte, and the table has already taken off the offset of 16.
  // Conversion cuts towards zero, so a negative product moves up: -18.624 gives -18, where
  // rounding down would give -19.
  EXPECT_EQ(yuv::kY[0], -18);       // -16 x 1.164 = -18.624
  EXPECT_EQ(yuv::kY[81], 75);       // 65 x 1.164 = 75.66
  EXPECT_EQ(yuv::kY[235], 254);     // 219 x 1.164 = 254.916
  // The chroma tables are centred on 128, so index 0 stands for -128 and index 255 for +127. The
  // two ends are not mirror images: 127 x 1.596 = 202.69 gives 202 against -204 at the other end.
  EXPECT_EQ(yuv::kK1596[0], -204);  // -128 x 1.596 = -204.288
  EXPECT_EQ(yuv::kK1596[255], 202);
  EXPECT_EQ(yuv::kK391[0], -50);
  EXPECT_EQ(yuv::kK391[255], 49);
  EXPECT_EQ(yuv::kK813[0], -104);
  EXPECT_EQ(yuv::kK813[200], 58);
  EXPECT_EQ(yuv::kK2018[0], -258);
  EXPECT_EQ(yuv::kK2018[200], 145);  // 72 x 2.018f = 145.29599
  EXPECT_EQ(yuv::kK1596[128], 0);
}

using Converter = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t);

// One source group of four bytes carries two pixels that share their chroma, so a case lists four
// input bytes and the six output bytes of both pixels.
struct ConversionCase {
  const char* name;
  Converter convert;
  std::array<std::uint8_t, 4> group;
  std::array<std::uint8_t, 6> pixels;
};

TEST(YuvConversion, GroupsGiveHandComputedPixelsWithClamping) {
  // The three "mid" rows hold the same luma and chroma values, arranged as each layout orders
  // them, and so must give the same six bytes; the "clamp" rows do likewise. A converter that
  // swaps its two lumas or its two chromas fails its own row while the others pass.
  const ConversionCase cases[] = {
      // The worked example: neutral chroma, luma 16 and 235.
      {"UYVY black/white", UyvyToRgb24, {128, 16, 128, 235}, {0, 0, 0, 254, 254, 254}},
      // Cb 100, Cr 200, luma 81 and 128 in each layout: 75-44, 75+10-58, 75+145;
      // 130-44, 130+10-58, 130+145 clamped.
      {"UYVY mid", UyvyToRgb24, {100, 81, 200, 128}, {31, 27, 220, 86, 82, 255}},
      {"VUYY mid", VuyyToRgb24, {200, 100, 128, 81}, {31, 27, 220, 86, 82, 255}},
      {"YUYV mid", YuyvToRgb24, {81, 100, 128, 200}, {31, 27, 220, 86, 82, 255}},
      // Cb 255, Cr 0: 254+202 -> 255, 254-49+104 -> 255, 254-258 -> 0; then luma 16.
      {"UYVY clamp", UyvyToRgb24, {255, 235, 0, 16}, {255, 255, 0, 202, 55, 0}},
      {"VUYY clamp", VuyyToRgb24, {0, 255, 16, 235}, {255, 255, 0, 202, 55, 0}},
      {"YUYV clamp", YuyvToRgb24, {235, 255, 16, 0}, {255, 255, 0, 202, 55, 0}},
  };
  for (const ConversionCase& c : cases) {
    std::array<std::uint8_t, 8> out{};
    // The filler makes untouched bytes visible. Two pixels fill 6 bytes of an 8-byte row, so bytes
    // 6 and 7 must still hold 0xEE after the call.
    out.fill(0xEE);
    c.convert(c.group.data(), out.data(), 2, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 6),
              std::vector<std::uint8_t>(c.pixels.begin(), c.pixels.end()))
        << c.name;
    EXPECT_EQ(out[6], 0xEE) << c.name << ": row padding written";
    EXPECT_EQ(out[7], 0xEE) << c.name;
  }
}

TEST(YuvConversion, RowsArePaddedToFourBytesAndKeepTheirOrder) {
  // 2 x 2 pixels: rows of 6 bytes at a pitch of 8; the first source row stays first.
  const std::uint8_t source[8] = {128, 16, 128, 16, 128, 235, 128, 235};
  std::vector<std::uint8_t> out(16, 0xEE);
  // The source rows follow each other without padding, 4 bytes for 2 pixels, while output rows
  // start 8 bytes apart. Luma 16 in the first row gives 0 and luma 235 in the second gives 254, so
  // a vertically flipped result would show.
  UyvyToRgb24(source, out.data(), 2, 2);
  const std::vector<std::uint8_t> expected = {0,   0,   0,   0,   0,   0,   0xEE, 0xEE,
                                              254, 254, 254, 254, 254, 254, 0xEE, 0xEE};
  EXPECT_EQ(out, expected);
}

TEST(YuvConversion, OddPixelCountLeavesTheLastPixelAndEmptyFramesWriteNothing) {
  // 3 x 1: one group, two pixels; the third pixel and the padding stay.
  const std::uint8_t source[6] = {128, 16, 128, 235, 128, 235};
  // Three pixels need 9 bytes, padded to 12. Only 3 / 2 = 1 whole group is converted, so bytes 0
  // to 5 are written, while bytes 6 to 8 (the third pixel) and 9 to 11 (padding) keep the filler.
  std::vector<std::uint8_t> out(12, 0xEE);
  UyvyToRgb24(source, out.data(), 3, 1);
  const std::vector<std::uint8_t> expected = {0, 0, 0, 254, 254, 254, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(out, expected);
  // 1 x 1: no whole group.
  std::vector<std::uint8_t> one(4, 0xEE);
  // None of these three calls may write. The last one asks for 2 x 1 pixels, which would need an
  // 8-byte row while `one` has 4 bytes, so the null source has to be noticed before anything is
  // stored.
  VuyyToRgb24(source, one.data(), 1, 1);
  EXPECT_EQ(one, std::vector<std::uint8_t>(4, 0xEE));
  YuyvToRgb24(source, one.data(), 0, 5);
  YuyvToRgb24(nullptr, one.data(), 2, 1);
  EXPECT_EQ(one, std::vector<std::uint8_t>(4, 0xEE));
}

// The result is width x height x bytes per pixel: 307200 pixels times 1, 2 or 3 for the 8-bit
// count, and times 2 or 6 for the 16-bit one. At 65536 x 65536 and 6 bytes the product is 6 x
// 2^32, whose low 32 bits are all zero, so a wrapped result would look like an empty image.
TEST(ImageBytes, CountsBytesOfEachFormatFamily) {
  EXPECT_EQ(ImageBytes8(640, 480, 11), 614400u);  // UYVY
  EXPECT_EQ(ImageBytes8(640, 480, 8), 921600u);   // RGB888
  EXPECT_EQ(ImageBytes8(640, 480, 26), 614400u);  // the YUV family
  EXPECT_EQ(ImageBytes8(640, 480, 0), 307200u);
  EXPECT_EQ(ImageBytes16(640, 480, 2), 614400u);  // RAW12
  EXPECT_EQ(ImageBytes16(640, 480, 8), 1843200u);
  EXPECT_EQ(ImageBytes8(-1, 480, 0), 0u);
  // A size beyond 32 bits saturates, so an allocation by it fails instead of being short.
  EXPECT_EQ(ImageBytes16(65536, 65536, 8), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- static defects

DefectEntry Pixel(std::int16_t x, std::int16_t y, std::uint8_t kind = 0, std::array<std::int8_t, 4> dx = {},
                  std::array<std::int8_t, 4> dy = {}) {
  // Kind 0 leaves the choice of neighbours to the correction. For kinds 1 to 4 the kind is also
  // the number of listed neighbours, and dx[k], dy[k] are offsets from (x, y): kind 1 with dx {2,
  // 0, 0, 0} at (2, 8) reads (4, 8).
  DefectEntry e;
  e.x = x;
  e.y = y;
  e.kind = kind;
  for (int k = 0; k < 4; ++k) {
    e.dx[k] = dx[k];
    e.dy[k] = dy[k];
  }
  return e;
}

// Row segment (kind 6: columns first..last of `line`) or column segment (kind 7: rows
// first..last of column `line`).
DefectEntry Segment(std::uint8_t kind, std::int16_t first, std::int16_t last, std::int16_t line) {
  DefectEntry e;
  e.x = first;
  e.y = last;
  e.kind = kind;
  const auto v = static_cast<std::uint16_t>(line);
  e.dx[0] = static_cast<std::int8_t>(v & 0xFF);
  e.dx[1] = static_cast<std::int8_t>(v >> 8);
  return e;
}

// The table only points at the vector's storage, so `entries` has to stay alive and unchanged in
// size while the table is used. `idx` and `raw` select the slot in which the pipeline keeps the
// prepared entries.
DefectTable TableOf(const std::vector<DefectEntry>& entries, std::uint16_t idx = 0, std::uint8_t raw = 0) {
  DefectTable t;
  t.idx = idx;
  t.res = 0;
  t.raw = raw;
  t.count = static_cast<std::int32_t>(entries.size());
  t.entries = entries.data();
  return t;
}

// A frame whose samples differ irregularly, so a wrong neighbour or spacing shows.
template <class T>
struct Frame {
  // Inside the body `w` and `h` are the parameters, while At() and F() read the members. Those are
  // set by then, because members are initialised in declaration order, with `data` last.
  Frame(std::int32_t w, std::int32_t h, std::uint32_t base) : w(w), h(h), base(base), data(std::size_t(w) * h) {
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) At(x, y) = F(x, y);
  }
  // Gives the value a sample had at construction, whatever has been stored there since, so
  // expected results can be written from F while the frame holds hot pixels. With base 0, F(4, 2)
  // = 148 + 44 = 192 and F(4, 4) = 324 - 251 = 73.
  std::uint32_t F(std::int32_t x, std::int32_t y) const { return base + (x * 37 + y * y * 11) % 251; }
  T& At(std::int32_t x, std::int32_t y) { return data[std::size_t(y) * w + x]; }
  std::int32_t w, h;
  std::uint32_t base;
  std::vector<T> data;
};

template <class T>
class StaticDefects : public ::testing::Test {
 protected:
  // 8-bit frames use the byte range, 16-bit frames 12-bit samples.
  static constexpr std::uint32_t kBase = sizeof(T) == 1 ? 0 : 3000;
  static constexpr std::uint8_t kFormat = sizeof(T) == 1 ? 0 : 2;
  // Lies above anything F can give, which is at most base + 250 (250 or 3250). A defect left in
  // place, or a hot sample used as a neighbour, therefore changes the compared frame.
  static constexpr T kHot = sizeof(T) == 1 ? 255 : 4095;
  FakeServices services;
};
using SampleTypes = ::testing::Types<std::uint8_t, std::uint16_t>;
// Each TYPED_TEST below runs once for 8-bit and once for 16-bit samples. Members of the fixture
// need `this->` there, because the base class depends on the type parameter.
TYPED_TEST_SUITE(StaticDefects, SampleTypes);

// On a Bayer frame the nearest sample of the same colour is two columns or rows away, so the
// spacing is 2 wherever the table does not list offsets itself. None of the hot samples is a
// source for another entry, so the expected values do not depend on the order of correction.
TYPED_TEST(StaticDefects, EachKindOnABayerFrameTakesItsSameColourNeighbours) {
  using T = TypeParam;
  auto p = MakePipeline<T>(this->services, test::ColourModel(), this->kFormat, kOutputRgb24, 10, 10);
  ASSERT_TRUE(p);
  Frame<T> f(10, 10, this->kBase);
  auto F = [&](int x, int y) { return f.F(x, y); };
  const std::vector<DefectEntry> entries = {
      Pixel(4, 4),                                   // interior: four at distance 2
      Pixel(0, 0),                                   // corner: right and below
      Pixel(9, 9),                                   // corner: left and above
      Pixel(5, 0),                                   // top edge: left, right, below
      Pixel(0, 6),                                   // left edge: above, right, below
      Pixel(8, 6, 3, {-2, 0, 2, 0}, {0, -2, 0, 0}),  // third neighbour outside: the other two
      Pixel(2, 8, 1, {2, 0, 0, 0}, {0, 0, 0, 0}),    // one listed neighbour: copied
      Pixel(6, 2, 4, {-2, 2, 0, 1}, {0, 0, -2, 1}),  // four listed: sum / 4
      Pixel(1, 1, 9),                                // unknown kind: left alone
      Pixel(-1, 3), Pixel(10, 2), Pixel(3, 10, 2, {1, 0, 0, 0}, {-1, 0, 0, 0}),  // outside: dropped
      Segment(6, 8, 9, 0),                           // row 0: copies row 2
      Segment(6, 0, 1, 5),                           // interior row: mean of rows 3 and 7
      Segment(6, 2, 4, 9),                           // last row: the row two above
      Segment(7, 3, 5, 9),                           // last column: two columns left
      Segment(6, 5, 5, 7),                           // first = last: dropped
  };
  // (1, 1) and (5, 7) are made hot as well although nothing may repair them: the first belongs to
  // an unknown kind, the second to a segment whose first and last column are equal. They must come
  // out still hot.
  for (auto [x, y] : {std::pair{4, 4}, {0, 0}, {9, 9}, {5, 0}, {0, 6}, {8, 6}, {2, 8}, {6, 2}, {1, 1}, {8, 0},
                      {9, 0}, {0, 5}, {1, 5}, {2, 9}, {3, 9}, {4, 9}, {9, 3}, {9, 4}, {9, 5}, {5, 7}}) {
    f.At(x, y) = this->kHot;
  }
  // Copied after the hot samples are set, so a position without an assignment below is expected to
  // keep its present value, hot or not.
  Frame<T> expected = f;
  // With base 0 the four neighbours are 192, 42, 250 and 147; their sum 631 shifted by two gives
  // 157. With base 3000 the same pixel becomes 3157.
  expected.At(4, 4) = (F(4, 2) + F(4, 6) + F(2, 4) + F(6, 4)) >> 2;
  expected.At(0, 0) = (F(2, 0) + F(0, 2)) / 2;
  expected.At(9, 9) = (F(7, 9) + F(9, 7)) / 2;
  // A neighbour outside the frame is left out of the divisor too: 111 + 8 + 229 = 348, and 348 / 3
  // = 116. Dividing by four would darken the pixel to 87.
  expected.At(5, 0) = (F(3, 0) + F(7, 0) + F(5, 2)) / 3;
  expected.At(0, 6) = (F(0, 4) + F(2, 6) + F(0, 8)) / 3;
  expected.At(8, 6) = (F(6, 6) + F(8, 4)) / 2;
  expected.At(2, 8) = F(4, 8);
  expected.At(6, 2) = (F(4, 2) + F(8, 2) + F(6, 0) + F(7, 3)) / 4;
  for (int x = 8; x <= 9; ++x) expected.At(x, 0) = F(x, 2);
  // An interior row takes the mean of the rows two above and two below, column by column. For x =
  // 0 and base 0 these are 99 and 37, which give 68.
  for (int x = 0; x <= 1; ++x) expected.At(x, 5) = (F(x, 3) + F(x, 7)) >> 1;
  for (int x = 2; x <= 4; ++x) expected.At(x, 9) = F(x, 7);
  for (int y = 3; y <= 5; ++y) expected.At(9, y) = F(7, y);

  const DefectTable table = TableOf(entries);
  PL_CorrectDefects(*p, &table, 10, 10, f.data.data(), nullptr);
  EXPECT_EQ(f.data, expected.data);
}

// A mono sensor has no colour pattern, so the spacing drops to 1. With base 0, pixel (2, 2)
// becomes (85 + 173 + 81 + 155) >> 2 = 123. The last row copies the row directly above it, and
// column 0 copies column 1.
TYPED_TEST(StaticDefects, MonoSensorsUseTheDirectNeighbours) {
  using T = TypeParam;
  auto p = MakePipeline<T>(this->services, test::MonoModel(), this->kFormat, kOutputGrey8, 6, 5);
  ASSERT_TRUE(p);
  Frame<T> f(6, 5, this->kBase);
  auto F = [&](int x, int y) { return f.F(x, y); };
  const std::vector<DefectEntry> entries = {Pixel(2, 2), Pixel(5, 0), Segment(6, 1, 3, 4), Segment(7, 1, 2, 0)};
  f.At(2, 2) = f.At(5, 0) = this->kHot;
  for (int x = 1; x <= 3; ++x) f.At(x, 4) = this->kHot;
  for (int y = 1; y <= 2; ++y) f.At(0, y) = this->kHot;
  Frame<T> expected = f;
  expected.At(2, 2) = (F(2, 1) + F(2, 3) + F(1, 2) + F(3, 2)) >> 2;
  expected.At(5, 0) = (F(4, 0) + F(5, 1)) / 2;
  for (int x = 1; x <= 3; ++x) expected.At(x, 4) = F(x, 3);
  for (int y = 1; y <= 2; ++y) expected.At(0, y) = F(1, y);
  const DefectTable table = TableOf(entries);
  PL_CorrectDefects(*p, &table, 6, 5, f.data.data(), nullptr);
  EXPECT_EQ(f.data, expected.data);
}

TYPED_TEST(StaticDefects, CropShiftsEntriesAndPreparesOncePerCrop) {
  using T = TypeParam;
  // The test recognises preparation by its log lines, and these are asked for with the debug trace
  // flag, so the flag is set before the pipeline is made.
  this->services.flags |= kTraceDebug;
  auto p = MakePipeline<T>(this->services, test::ColourModel(), this->kFormat, kOutputRgb24, 16, 12);
  ASSERT_TRUE(p);
  // The frame holds only the crop (4, 2) - (12, 10) of the 16 x 12 sensor: 8 x 8.
  const Rect32 crop{4, 2, 12, 10};
  // Entries are in sensor coordinates and move by the crop's left and top edge: (8, 6) becomes (4,
  // 4), while x = 3 becomes -1 and x = 12 becomes 8, just past the last column. One pixel and one
  // clipped segment remain, which is the 2 in "CalDefect: ok, 2".
  const std::vector<DefectEntry> entries = {
      Pixel(8, 6),             // crop (4, 4): interior
      Pixel(3, 6),             // left of the crop: dropped
      Pixel(12, 5),            // right of it: dropped
      Segment(6, 2, 6, 3),     // row 3 -> row 1, columns -2..2 -> 0..2; row 1 < 2: the row below
  };
  const DefectTable table = TableOf(entries, 3, 1);
  // Each call makes a new frame of the crop's own size with the same hot samples, so the runs can
  // be compared. The size passed on is still that of the whole sensor, 16 x 12; the rectangle
  // tells which part the buffer holds.
  auto run = [&](const Rect32& rect) {
    Frame<T> f(rect.right - rect.left, rect.bottom - rect.top, this->kBase);
    f.At(4, 4) = this->kHot;
    for (int x = 0; x <= 2; ++x) f.At(x, 1) = this->kHot;
    PL_CorrectDefects(*p, &table, 16, 12, f.data.data(), &rect);
    return f;
  };
  Frame<T> first = run(crop);
  Frame<T> expected(8, 8, this->kBase);
  auto F = [&](int x, int y) { return expected.F(x, y); };
  expected.At(4, 4) = (F(4, 2) + F(4, 6) + F(2, 4) + F(6, 4)) >> 2;
  for (int x = 0; x <= 2; ++x) expected.At(x, 1) = F(x, 3);
  EXPECT_EQ(first.data, expected.data);
  EXPECT_TRUE(this->services.Logged("CalDefect: cnt = 4, res = 0, idx = 3, raw = 1, roi = [4, 2, 12, 10]"));
  EXPECT_TRUE(this->services.Logged("CalDefect: ok, 2"));

  // With the log emptied first, silence shows that the second run used the entries prepared by the
  // first, and the equal frame shows that they still work.
  this->services.ClearLines();
  EXPECT_EQ(run(crop).data, expected.data);
  EXPECT_TRUE(this->services.Lines().empty()) << "the same crop prepared again";

  // Another rectangle under the same idx and raw replaces the prepared entries. That is why
  // returning to the first crop afterwards logs a preparation again: the slot holds the result for
  // one crop at a time.
  run(Rect32{0, 0, 16, 12});
  EXPECT_TRUE(this->services.Logged("CalDefect: cnt = 4, res = 0, idx = 3, raw = 1, roi = [0, 0, 16, 12]"));
  this->services.ClearLines();
  EXPECT_EQ(run(crop).data, expected.data);
  EXPECT_TRUE(this->services.Logged("CalDefect: ok, 2"));
}

TYPED_TEST(StaticDefects, SwitchesLeaveTheFrame) {
  using T = TypeParam;
  const std::vector<DefectEntry> entries = {Pixel(2, 2)};
  const DefectTable table = TableOf(entries);
  Frame<T> f(6, 6, this->kBase);
  f.At(2, 2) = this->kHot;
  const std::vector<T> before = f.data;

  this->services.values.enableDefect = false;
  auto off = MakePipeline<T>(this->services, test::ColourModel(), this->kFormat, kOutputRgb24, 6, 6);
  PL_CorrectDefects(*off, &table, 6, 6, f.data.data(), nullptr);
  EXPECT_EQ(f.data, before) << "EnableDefect off";

  this->services.values.enableDefect = true;
  auto p = MakePipeline<T>(this->services, test::ColourModel(), this->kFormat, kOutputRgb24, 6, 6);
  // The temporary LockedSettings ends with this statement, so the settings are no longer held when
  // PL_CorrectDefects runs on the next line.
  LockedSettings{*p}->flags &= ~settings_flags::kStaticDefect;
  PL_CorrectDefects(*p, &table, 6, 6, f.data.data(), nullptr);
  EXPECT_EQ(f.data, before) << "static defect flag clear";

  // The counter-check: the same table and frame do change once the flag is back, so the two
  // unchanged results above come from the switches and not from a table without effect.
  LockedSettings{*p}->flags |= settings_flags::kStaticDefect;
  PL_CorrectDefects(*p, &table, 6, 6, f.data.data(), nullptr);
  EXPECT_NE(f.data, before);
}

TYPED_TEST(StaticDefects, HostileTablesNeverReachOutsideTheFrameOrCache) {
  using T = TypeParam;
  auto p = MakePipeline<T>(this->services, test::ColourModel(), this->kFormat, kOutputRgb24, 8, 8);
  // Offsets at both ends of the signed byte, a segment over the whole 16-bit range, and lines
  // before and behind the frame. A segment is cut to the frame, while one whose line lies outside
  // has nothing to correct.
  const std::vector<DefectEntry> entries = {
      Pixel(0, 0), Pixel(1, 0), Pixel(0, 0, 4, {-128, 127, -1, 1}, {-128, 127, -1, 1}),
      Segment(6, -32768, 32767, 0), Segment(7, -5, 40, 0), Segment(6, 0, 1, -3), Segment(7, 0, 1, 9),
  };
  // Tables whose slot lies outside the cache, or whose count lies.
  std::vector<T> frame(4, 7);
  // Four ways a table can be unusable, each on its own: idx 32, raw 2, a null entry pointer with a
  // positive count, and a negative count. Each call has to return with the 2 x 2 frame unchanged.
  DefectTable bad = TableOf(entries, 32, 0);
  PL_CorrectDefects(*p, &bad, 2, 2, frame.data(), nullptr);
  bad = TableOf(entries, 0, 2);
  PL_CorrectDefects(*p, &bad, 2, 2, frame.data(), nullptr);
  bad = TableOf(entries);
  bad.entries = nullptr;
  PL_CorrectDefects(*p, &bad, 2, 2, frame.data(), nullptr);
  bad = TableOf(entries, 1);
  bad.count = -5;
  PL_CorrectDefects(*p, &bad, 2, 2, frame.data(), nullptr);
  EXPECT_EQ(frame, std::vector<T>(4, 7));

  // Frames smaller than the spacing: exact-size buffers, every entry fitted or dropped.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 3}, std::pair{3, 3}}) {
    // The buffer holds exactly w x h samples. Any mean of nines is 9, so another value means a
    // sample from elsewhere or a divisor that does not match the neighbours found: 18 / 3 would
    // give 6. The four sizes share slot 2, so entries fitted to one size must not serve the next.
    std::vector<T> small(std::size_t(w) * h, 9);
    const DefectTable table = TableOf(entries, 2);
    PL_CorrectDefects(*p, &table, w, h, small.data(), nullptr);
    for (T v : small) EXPECT_EQ(v, 9) << w << " x " << h;  // every neighbour read holds 9
  }
  // An empty or inverted crop prepares nothing.
  std::vector<T> one(1, 5);
  const DefectTable table = TableOf(entries, 4);
  // Left and top lie beyond right and bottom, so width and height come out negative. The buffer
  // has a single sample, so there is no room for a correction based on the 8 x 8 size.
  const Rect32 inverted{6, 6, 2, 2};
  PL_CorrectDefects(*p, &table, 8, 8, one.data(), &inverted);
  EXPECT_EQ(one[0], 5);
}

TEST(StaticDefectsPacked, YuvFramesCorrectTheLumaOfInteriorPixels) {
  FakeServices services;
  // UYVY, 6 x 3 pixels (12 bytes a row); luma of pixel x at byte 2x + 1.
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 11, kOutputRgb24, 6, 3);
  ASSERT_TRUE(p);
  std::vector<std::uint8_t> frame(36);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(20 + (i * 7) % 90);
  // Returns a reference, so it serves both to set the hot lumas and to read neighbours. The
  // expected values are calculated before the correction runs, since `frame` is changed in place.
  auto L = [&](int x, int y) -> std::uint8_t& { return frame[std::size_t(y) * 12 + 2 * x + 1]; };
  L(1, 1) = 250;
  L(4, 1) = 250;
  std::vector<std::uint8_t> expected = frame;
  // In packed 4:2:2 data the position decides the neighbours. The odd pixel 1 takes (41 + 29) / 2
  // = 35 from above and below; the even pixel 4 also uses left and right: (83 + 71 + 63 + 91) / 4
  // = 77.
  expected[1 * 12 + 3] = static_cast<std::uint8_t>((L(1, 0) + L(1, 2)) / 2);  // odd x: above and below
  expected[1 * 12 + 9] = static_cast<std::uint8_t>((L(4, 0) + L(4, 2) + L(3, 1) + L(5, 1)) / 4);
  const std::vector<DefectEntry> entries = {
      Pixel(1, 1), Pixel(4, 1),
      Pixel(2, 1, 2, {1, -1, 0, 0}, {0, 0, 0, 0}),  // listed neighbours: not corrected in YUV
      Pixel(0, 1), Segment(6, 0, 5, 2),             // border pixel and segment: not corrected
  };
  const DefectTable table = TableOf(entries);
  PL_CorrectDefects(*p, &table, 6, 3, frame.data(), nullptr);
  EXPECT_EQ(frame, expected);

  // VUYY: groups V U Y1 Y0, the first pixel's luma last: pixel 3 at byte 6, pixel 4 at
  // byte 11, pixel 5 at byte 10 of its row.
  auto q = MakePipeline<std::uint8_t>(services, test::ColourModel(), 6, kOutputRgb24, 6, 3);
  std::vector<std::uint8_t> vuyy(36, 40);
  vuyy[12 + 6] = 250;
  vuyy[12 + 11] = 250;
  vuyy[0 + 6] = 60;
  vuyy[24 + 6] = 100;
  std::vector<std::uint8_t> want = vuyy;
  want[12 + 6] = 80;                      // odd: (60 + 100) / 2
  // The correction works in place, so pixel 4 sees its left neighbour already repaired: (40 + 40 +
  // 80 + 40) / 4 = 50. Had it read the hot value 250 there, the result would be 92.
  want[12 + 11] = (40 + 40 + 80 + 40) / 4;  // even: above, below, corrected left, right
  const std::vector<DefectEntry> vEntries = {Pixel(3, 1), Pixel(4, 1)};
  const DefectTable vTable = TableOf(vEntries);
  PL_CorrectDefects(*q, &vTable, 6, 3, vuyy.data(), nullptr);
  EXPECT_EQ(vuyy, want);
}

// RGB888 has all three colours at each pixel, so the neighbours are one pixel away although the
// sensor model is a colour one.
TEST(StaticDefectsPacked, Rgb888CorrectsEachByteFromTheSameByteOfItsNeighbours) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 8, kOutputRgb24, 4, 3);
  ASSERT_TRUE(p);
  std::vector<std::uint8_t> frame(36);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(10 + (i * 13) % 200);
  // Taken before the hot bytes are set, so O() gives clean neighbours; a neighbour that is still
  // hot when it is read has to be written as 255 explicitly.
  const std::vector<std::uint8_t> original = frame;
  auto O = [&](int x, int y, int c) { return unsigned(original[std::size_t(y) * 12 + 3 * x + c]); };
  auto B = [](std::vector<std::uint8_t>& v, int x, int y, int c) -> std::uint8_t& {
    return v[std::size_t(y) * 12 + 3 * x + c];
  };
  for (int c = 0; c < 3; ++c) {
    B(frame, 1, 1, c) = B(frame, 3, 2, c) = 255;
    for (int x = 0; x < 4; ++x) B(frame, x, 0, c) = 255;
  }
  // The order of correction matters here: pixels first, then the row segment. For byte 0 of pixel
  // (1, 1) that means (166 + 44 + 255 + 161) / 4 = 156, and row 0 then copies this 156 instead of
  // the 255 that stood there.
  std::vector<std::uint8_t> expected = frame;
  for (int c = 0; c < 3; ++c) {
    // Interior: left, right, above (still hot: the row segment runs last), below.
    B(expected, 1, 1, c) = static_cast<std::uint8_t>((O(0, 1, c) + O(2, 1, c) + 255u + O(1, 2, c)) / 4);
    // Bottom-right corner: left and above.
    B(expected, 3, 2, c) = static_cast<std::uint8_t>((O(2, 2, c) + O(3, 1, c)) / 2);
    // Row 0 takes row 1 as corrected by then.
    for (int x = 0; x < 4; ++x) B(expected, x, 0, c) = B(expected, x, 1, c);
  }
  const std::vector<DefectEntry> entries = {Pixel(1, 1), Pixel(3, 2), Segment(6, 0, 3, 0)};
  const DefectTable table = TableOf(entries);
  PL_CorrectDefects(*p, &table, 4, 3, frame.data(), nullptr);
  EXPECT_EQ(frame, expected);
}

// ---------------------------------------------------------------- still frames

struct HookCall {
  std::uint8_t code;
  bool still;
  std::uint32_t fourcc;
  std::int32_t w, h;
  const void* buffer;
  std::uint8_t format;
};

// A plain function pointer cannot capture anything, so the list of calls arrives through
// `context`. That pointer must be a std::vector<HookCall> that lives as long as the pipeline may
// call the hook.
void RecordHook(std::uint8_t code, bool still, std::uint32_t fourcc, std::int32_t w, std::int32_t h,
                const void* buffer, std::uint8_t format, void* context) {
  static_cast<std::vector<HookCall>*>(context)->push_back({code, still, fourcc, w, h, buffer, format});
}

TEST(StillFrames, RunTheRawStepsOnceWithTheStillHookCall) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24, 4, 2);
  ASSERT_TRUE(p);
  std::vector<HookCall> calls;
  p->frameHook = RecordHook;
  p->frameHookContext = &calls;
  std::array<std::uint8_t, 256> lut{};
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint8_t>(255 - i);
  p->hostLut = lut.data();
  std::vector<std::uint8_t> raw = {0, 1, 2, 3, 250, 251, 252, 253};
  std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(4, 3) * 2);
  // Both switches are set before the call so that a still which turns them off for its own work
  // and does not restore them would be noticed below.
  p->useIpp = p->useIppLut = 1;
  EXPECT_TRUE(PL_ProcessStill(*p, raw.data(), out.data(), 24, 4, 2));
  // The raw steps call the hook once (0x46, never 0x42); the demosaic's own 0x44 follows.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const HookCall& c) { return c.code == 0x46; }), 1);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const HookCall& c) { return c.code == 0x42; }), 0);
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].code, 0x44);
  EXPECT_EQ(calls[0].code, 0x46);
  EXPECT_TRUE(calls[0].still);
  EXPECT_EQ(calls[0].fourcc, 0x59595959u);
  EXPECT_EQ(calls[0].w, 4);
  EXPECT_EQ(calls[0].h, 2);
  // The hook receives the caller's own raw buffer and not a copy, and the host table later changes
  // that same buffer in place.
  EXPECT_EQ(calls[0].buffer, raw.data());
  EXPECT_EQ(calls[0].format, 0);
  // The host table ran on the raw frame.
  EXPECT_EQ(raw, (std::vector<std::uint8_t>{255, 254, 253, 252, 5, 4, 3, 2}));
  // Stills leave the accelerated switches as they were.
  EXPECT_EQ(p->useIpp, 1);
  EXPECT_EQ(p->useIppLut, 1);

  // Without the host-table bit the raw frame keeps its samples.
  LockedSettings{*p}->enableMask &= ~kEnableHostLut;
  EXPECT_TRUE(PL_ProcessStill(*p, raw.data(), out.data(), 24, 4, 2));
  EXPECT_EQ(raw, (std::vector<std::uint8_t>{255, 254, 253, 252, 5, 4, 3, 2}));
}

TEST(StillFrames, SixteenBitHostTableAndMonoBlackLevel) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::MonoModel(), 2, kOutputGrey16, 4, 1);
  ASSERT_TRUE(p);
  // One entry for each possible 16-bit value, so a sample can be used as an index without a range
  // check even though the format carries 12 bits.
  std::vector<std::uint16_t> lut(65536);
  for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<std::uint16_t>(i * 2 > 4095 ? 4095 : i * 2);
  p->hostLut = lut.data();
  LockedSettings{*p}->blackLevel[0] = 100;
  // The values tell the order of the steps apart. Black level first gives 0, 0, 1, 3900, and the
  // table makes that 0, 0, 2, 4095. The table first would end in 0, 100, 102, 3995.
  std::vector<std::uint16_t> raw = {50, 100, 101, 4000};
  std::vector<std::uint16_t> out(4);
  EXPECT_TRUE(PL_ProcessStill(*p, raw.data(), out.data(), 16, 4, 1));
  // Black level first (one level, saturating), then the table: 0, 0, 2, 3900 * 2 limited.
  EXPECT_EQ(raw, (std::vector<std::uint16_t>{0, 0, 2, 4095}));

  // The table is removed as well, so the raw frame would change only through the black level of
  // 100, which must now be skipped.
  p->hwBlackBalance = 1;
  p->hostLut = nullptr;
  raw = {50, 100, 101, 4000};
  EXPECT_TRUE(PL_ProcessStill(*p, raw.data(), out.data(), 16, 4, 1));
  EXPECT_EQ(raw, (std::vector<std::uint16_t>{50, 100, 101, 4000})) << "the camera balances black itself";
}

TEST(StillFrames, RefuseInputTheyCannotProcess) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24, 4, 2);
  std::vector<std::uint8_t> raw(8), out(24);
  // A refusal is reported by the return value alone: a missing output, a missing input and a width
  // of zero each give false.
  EXPECT_FALSE(PL_ProcessStill(*p, raw.data(), nullptr, 24, 4, 2));
  EXPECT_FALSE(PL_ProcessStill(*p, nullptr, out.data(), 24, 4, 2));
  EXPECT_FALSE(PL_ProcessStill(*p, raw.data(), out.data(), 24, 0, 2));
  // GMCY has no conversion into the output: only input already there is processed.
  auto g = MakePipeline<std::uint8_t>(services, test::ColourModel(), 9, kOutputRgb24, 4, 2);
  // The same pipeline refuses separate buffers and accepts input that already lies in the output,
  // so for this format the comparison of the two pointers decides.
  EXPECT_FALSE(PL_ProcessStill(*g, raw.data(), out.data(), 24, 4, 2));
  EXPECT_TRUE(PL_ProcessStill(*g, out.data(), out.data(), 24, 4, 2));
  auto deep = MakePipeline<std::uint16_t>(services, test::ColourModel(), 10, kOutputRgb24, 4, 2);
  std::vector<std::uint16_t> raw16(8);
  EXPECT_FALSE(PL_ProcessStill(*deep, raw16.data(), out.data(), 24, 4, 2));
  // An output sized for fewer bits per pixel than the image has is refused, not overrun:
  // 4-sample pixels into a 24-bit buffer, 4 x 16 bits into a 48-bit one.
  auto rgb32 = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb32, 4, 2);
  EXPECT_FALSE(PL_ProcessStill(*rgb32, raw.data(), out.data(), 24, 4, 2));
  auto rgb64 = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb64, 4, 2);
  // 32 samples are 64 bytes, exactly 4 x 2 pixels of 64 bits. A 48-bit image of this size has only
  // 48 bytes, so the call that states 48 is refused and the one that states 64 succeeds.
  std::vector<std::uint16_t> out16(32);
  EXPECT_FALSE(PL_ProcessStill(*rgb64, raw16.data(), out16.data(), 48, 4, 2));
  EXPECT_TRUE(PL_ProcessStill(*rgb64, raw16.data(), out16.data(), 64, 4, 2));
}

// Output buffer with a guard area behind it.
struct Guarded {
  // The 64 bytes behind the image belong to the same allocation, so a modest overrun stays inside
  // the vector and appears as a changed 0xAA. GuardIntact looks only at the bytes behind `bytes`,
  // so the image itself may be written freely.
  Guarded(std::size_t bytes) : bytes(bytes), data(bytes + 64, 0xAA) {}
  bool GuardIntact() const {
    for (std::size_t i = bytes; i < data.size(); ++i)
      if (data[i] != 0xAA) return false;
    return true;
  }
  std::size_t bytes;
  std::vector<std::uint8_t> data;
};

TEST(StillFrames, SixteenBitStillsWithEightBitKindsAreDeliveredAsEightBitSamples) {
  FakeServices services;
  const std::int32_t w = 5, h = 3;
  struct Case {
    std::uint32_t kind;
    std::uint8_t bits;
    bool eightBit;  // delivered as 8-bit samples from a work image of the call
  };
  // The stated bit count decides the sample size, not the kind alone: kOutputRgb48 with 24 bits is
  // delivered as bytes, and kOutputRgb24 with 48 bits as 16-bit samples.
  for (Case c : {Case{kOutputRgb24, 24, true}, Case{kOutputRgb32, 32, true}, Case{kOutputGrey8, 8, true},
                 Case{kOutputRgb48, 24, true}, Case{kOutputRgb24, 48, false}, Case{kOutputRgb48, 48, false},
                 Case{kOutputRgb64, 64, false}}) {
    auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, c.kind, w, h);
    ASSERT_TRUE(p);
    const std::uint32_t channels = ChannelsOfOutputKind(c.kind);
    // OutputRowPitch counts samples of its type, so the 16-bit pitch is doubled to get bytes. The
    // buffer is sized for what is delivered, so 16-bit samples written for a 24-bit request would
    // run into the guard.
    const std::size_t bytes =
        c.eightBit ? OutputRowPitch<std::uint8_t>(w, channels) * h : OutputRowPitch<std::uint16_t>(w, channels) * 2 * h;
    Guarded out(bytes);
    std::vector<std::uint16_t> raw(std::size_t(w) * h, 1000);
    EXPECT_TRUE(PL_ProcessStill(*p, raw.data(), out.data.data(), c.bits, w, h));
    EXPECT_TRUE(out.GuardIntact()) << "kind " << c.kind << " bits " << int(c.bits);
    if (c.eightBit) {
      // Every sample of the 8-bit image was written from the 16-bit work image, the row
      // padding was not.
      const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, channels);
      for (std::int32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < pitch; ++i) {
          // The first w x channels bytes of a row are samples and the rest is padding. The
          // comparison takes a byte different from 0xAA as written, so the grey level of the raw
          // frame must not come out as 0xAA.
          const bool sample = i < std::size_t(w) * channels;
          EXPECT_EQ(out.data[y * pitch + i] != 0xAA, sample) << "kind " << c.kind << " row " << y << " byte " << i;
        }
      }
    }
  }
}

TEST(StillFrames, VignettingTablesOfTheStillAreReleased) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24, 8, 6);
  LockedSettings{*p}->vignetEnable = 1;
  // Recognisable values stand in for the video's tables, sized for 8 x 6 = 48 pixels. The still
  // has 20 x 10 = 200 pixels, so it cannot index them and needs tables of its own; afterwards the
  // video must find its own contents unchanged.
  p->vignetRadius.assign(48, 7);
  p->vignetGain.assign(5, 1.5);
  std::vector<std::uint8_t> raw(20 * 10, 50), out(OutputRowPitch<std::uint8_t>(20, 3) * 10);
  EXPECT_TRUE(PL_ProcessStill(*p, raw.data(), out.data(), 24, 20, 10));
  EXPECT_EQ(p->vignetRadius, std::vector<std::int32_t>(48, 7)) << "the video's tables are back";
  EXPECT_EQ(p->vignetGain, std::vector<double>(5, 1.5));
}

// A still and a video frame of the same raw data and settings give the same image and
// leave the same corrected raw frame. (Video frames may differ where only video runs:
// calibration, balance measurement, histograms, the AE marker.)
template <class T>
void ExpectStillEqualsVideo(std::uint32_t kind, std::uint8_t bits, bool mono) {
  FakeServices services;
  const std::int32_t w = 12, h = 8;
  const std::uint8_t format = sizeof(T) == 1 ? 0 : 2;
  auto p = MakePipeline<T>(services, mono ? test::MonoModel() : test::ColourModel(), format, kind, w, h);
  // ASSERT_TRUE and GTEST_SKIP leave a function with a plain return, so this helper has to return
  // void. They end only the helper, which is enough because the test does nothing after calling
  // it.
  ASSERT_TRUE(p);
  {
    // The inner block ends the lifetime of `locked` before a driver runs, so the settings are not
    // held while the frames are processed.
    LockedSettings locked(*p);
    PipelineSettings& s = *locked;
    s.mirrorDirection = 1;
    s.flags |= settings_flags::kNegative | settings_flags::kRotate180;
    s.contrast = 30;
    s.gamma = 120;
    s.levelLow[0] = 10;
    s.levelHigh[3] = 200;
    if (!mono) s.blackLevel[0] = s.blackLevel[1] = s.blackLevel[2] = 3;
    // Video and still each have their own demosaic setting. Both get the same value, because
    // different methods would give different images from the same raw data.
    s.videoDemosaic = s.stillDemosaic = 2;
  }
  std::vector<T> rawVideo(std::size_t(w) * h);
  for (std::size_t i = 0; i < rawVideo.size(); ++i) rawVideo[i] = static_cast<T>((i * 29) % (sizeof(T) == 1 ? 256 : 4096));
  std::vector<T> rawStill = rawVideo;
  const std::uint32_t channels = ChannelsOfOutputKind(kind);
  // Tells whether the output has two bytes per sample, which decides the buffer size.
  // kOutputGrey16 counts as wide only in the 16-bit pipeline.
  const bool wide = kind == kOutputRgb48 || kind == kOutputRgb64 || (sizeof(T) == 2 && kind == kOutputGrey16);
  const std::size_t bytes = wide ? OutputRowPitch<std::uint16_t>(w, channels) * 2 * h
                                 : OutputRowPitch<std::uint8_t>(w, channels) * h;
  // Both buffers start with the same filler, so padding that neither path writes compares equal,
  // and a video image left entirely at 0x11 can be recognised as not written.
  std::vector<std::uint8_t> video(bytes, 0x11), still(bytes, 0x11);
  const PipelineFrameInfo info{};
  // The 16-bit drivers take one more pointer argument than the 8-bit ones. With `if constexpr`
  // only the branch that fits T is instantiated; an ordinary `if` would have to compile both calls
  // for each type.
  if constexpr (sizeof(T) == 1) {
    if (mono)
      PL_ProcessMono(*p, rawVideo.data(), video.data(), nullptr, 1, true, &info);
    else
      PL_ProcessBayer(*p, rawVideo.data(), video.data(), nullptr, 1, true, &info);
    EXPECT_TRUE(PL_ProcessStill(*p, rawStill.data(), still.data(), bits, w, h));
  } else {
    if (mono)
      PL_ProcessMono(*p, rawVideo.data(), video.data(), nullptr, nullptr, 1, true, &info);
    else
      PL_ProcessBayer(*p, rawVideo.data(), video.data(), nullptr, nullptr, 1, true, &info);
    EXPECT_TRUE(PL_ProcessStill(*p, rawStill.data(), still.data(), bits, w, h));
  }
  if (video == std::vector<std::uint8_t>(bytes, 0x11)) {
    GTEST_SKIP() << "the video driver wrote no image for kind " << kind << "; nothing to compare";
  }
  EXPECT_EQ(still, video) << "kind " << kind << " bits " << int(bits);
  // Both paths change their raw frame in place, so comparing the two raw buffers also checks the
  // steps before the demosaic, where the output might hide a difference.
  EXPECT_EQ(rawStill, rawVideo) << "kind " << kind << " bits " << int(bits);
}

struct ParityCase {
  bool deep;  // the 16-bit pipeline
  std::uint32_t kind;
  std::uint8_t bits;
  bool mono;
};

class StillVideoParity : public ::testing::TestWithParam<ParityCase> {};

TEST_P(StillVideoParity, StillEqualsTheVideoDriver) {
  const ParityCase c = GetParam();
  // The sample type is a template argument and has to be known when compiling, so the runtime flag
  // can only choose between two ready instances.
  if (c.deep)
    ExpectStillEqualsVideo<std::uint16_t>(c.kind, c.bits, c.mono);
  else
    ExpectStillEqualsVideo<std::uint8_t>(c.kind, c.bits, c.mono);
}

INSTANTIATE_TEST_SUITE_P(EveryOutputBitCount, StillVideoParity,
                         ::testing::Values(ParityCase{false, kOutputRgb24, 24, false},
                                           ParityCase{false, kOutputRgb32, 32, false},
                                           ParityCase{false, kOutputGrey8, 8, true},
                                           ParityCase{true, kOutputRgb24, 24, false},
                                           ParityCase{true, kOutputRgb32, 32, false},
                                           ParityCase{true, kOutputRgb48, 48, false},
                                           ParityCase{true, kOutputRgb64, 64, false},
                                           ParityCase{true, kOutputGrey16, 16, true}));

TEST(StillFrames, RgbStillsEqualTheRgbVideoDriver) {
  FakeServices services;
  const std::int32_t w = 6, h = 4;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 8, kOutputRgb24, w, h);
  ASSERT_TRUE(p);
  // Each temporary ends with its own statement, so the three settings are changed one after
  // another and none is still held when the next line asks for access.
  LockedSettings{*p}->mirrorDirection = 2;
  LockedSettings{*p}->saturation = 200;
  LockedSettings{*p}->levelHigh[1] = 180;
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(w, 3) * h);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 41);
  // Both paths read and write the same buffer here, so each needs its own copy of the image.
  // Filling and comparing the whole pitch also covers any row padding.
  std::vector<std::uint8_t> video = image, still = image;
  const PipelineFrameInfo info{};
  PL_ProcessRgb(*p, video.data(), nullptr, 1, video.data(), &info);
  EXPECT_TRUE(PL_ProcessStill(*p, still.data(), still.data(), 24, w, h));
  EXPECT_EQ(still, video);
}

}  // namespace
}  // namespace still_input_test
}  // namespace vondra
