// RAW files pinned byte for byte, and the file left alone when a write fails.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "saving/atomic_file.h"
#include "saving/raw_file.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that does not open gives no bytes, the same as an empty one, so a missing file shows up
// as a mismatch in the comparisons below.
Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Samples of w x h with 16-bit value f(x, y), rows as stored (first row first).
struct Samples {
  // `view` points into `bytes`, so the samples must outlive every use of the view. A copy's view
  // would still point at the buffer of the object it was copied from.
  Bytes bytes;
  RawImageView view;
};
// Rows are packed two bytes a sample with no fill, so the stride is 2 * w. The values are stored
// in native order and unshifted; `bits` only goes into the view.
Samples Make16(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t code,
               std::uint16_t (*f)(std::int32_t, std::int32_t)) {
  Samples s;
  s.bytes.resize(static_cast<std::size_t>(w) * h * 2);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint16_t v = f(x, y);
      std::memcpy(s.bytes.data() + 2 * (static_cast<std::size_t>(y) * w + x), &v, 2);
    }
  }
  s.view = RawImageView{w, h, bits, code, s.bytes.data(), static_cast<std::size_t>(w) * 2};
  return s;
}

// Entry i takes two bytes of the layout, its kind at 2 * i and its size at 2 * i + 1, in the order
// the fields take in the file. Size 0 leaves a field out of the header.
RawSettings Layout(std::initializer_list<std::pair<RawField, std::uint8_t>> entries, std::uint32_t byteOrder,
                   std::uint32_t stretch) {
  RawSettings s;
  s.byteOrder = byteOrder;
  s.stretch = stretch;
  std::size_t i = 0;
  for (const auto& [kind, size] : entries) {
    s.layout[2 * i] = static_cast<std::uint8_t>(kind);
    s.layout[2 * i + 1] = size;
    ++i;
  }
  return s;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files, and the exact
// count of directory entries in the last test holds.
class RawFile : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"rawfile"};
};

TEST_F(RawFile, DefaultLayoutIsJustTheSamples) {
  const Bytes samples8 = {1, 2, 3, 4, 5, 6};
  const RawImageView v8{3, 2, 8, kMonoCode, samples8.data(), 3};
  ASSERT_TRUE(WriteRawFile(dir / "a.raw", v8, RawSettings{}, {}));
  EXPECT_EQ(ReadAll(dir / "a.raw"), samples8);

  // Defaults: stretch on, little-endian; 12 bits shifted up by 4.
  const Samples s = Make16(2, 1, 12, kMonoCode, [](std::int32_t x, std::int32_t) -> std::uint16_t { return x ? 0x0ABC : 0x0001; });
  ASSERT_TRUE(WriteRawFile(dir / "b.raw", s.view, RawSettings{}, {}));
  // 0x0001 becomes 0x0010 and 0x0ABC becomes 0xABC0, each stored low byte first.
  EXPECT_EQ(ReadAll(dir / "b.raw"), (Bytes{0x10, 0x00, 0xC0, 0xAB}));
}

TEST_F(RawFile, WidthHeightBitDepthBigEndianHeader) {
  // The factor 7 makes neighbouring rows differ, so swapped or shifted rows would show; the mask
  // keeps values within 12 bits.
  const Samples s = Make16(1920, 1080, 12, kMonoCode, [](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint16_t>((x + 7 * y) & 0x0FFF);
  });
  const RawSettings layout =
      Layout({{RawField::Width, 4}, {RawField::Height, 4}, {RawField::BitDepth, 1}, {RawField::Bayer, 0},
              {RawField::ExposureTime, 0}, {RawField::Gain, 0}},
             1, 0);
  ASSERT_TRUE(WriteRawFile(dir / "c.raw", s.view, layout, {}));
  const Bytes file = ReadAll(dir / "c.raw");
  // The header is 4 + 4 + 1 bytes, as the three fields of size 0 add nothing; a row is 1920
  // samples of two bytes, 3840.
  ASSERT_EQ(file.size(), 9u + 1080u * 3840u);
  // 1920 is 0x780, 1080 is 0x438 and the depth is 12, the significant bits and not the 16 each
  // sample occupies.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 9), (Bytes{0x00, 0x00, 0x07, 0x80, 0x00, 0x00, 0x04, 0x38, 0x0C}));
  // First stored row first, each sample most significant byte first, unshifted.
  const std::uint16_t last = static_cast<std::uint16_t>((1919 + 7 * 1079) & 0x0FFF);
  // Sample 5 of the first row has the value 5; with the high byte first it reads 00 05.
  EXPECT_EQ(file[9 + 2 * 5], 0x00);
  EXPECT_EQ(file[9 + 2 * 5 + 1], 0x05);
  // The last sample is 1919 + 7553 = 9472, masked to 0x500, so the file ends in 05 00.
  EXPECT_EQ(file[file.size() - 2], last >> 8);
  EXPECT_EQ(file[file.size() - 1], last & 0xFF);
}

TEST_F(RawFile, SampleStretchAndByteOrder) {
  struct Case {
    std::uint16_t bits;
    std::uint32_t stretch, byteOrder;
    Bytes expected;
  };
  // Stretching moves 12-bit 0x0ABC up to 0xABC0, while 16-bit samples already fill their two bytes
  // and keep their value with stretch on.
  for (const Case& c : {Case{12, 1, 1, {0xAB, 0xC0}}, Case{12, 1, 0, {0xC0, 0xAB}}, Case{12, 0, 1, {0x0A, 0xBC}},
                        Case{12, 0, 0, {0xBC, 0x0A}}, Case{16, 1, 1, {0x0A, 0xBC}}}) {
    const Samples s = Make16(1, 1, c.bits, kMonoCode, [](std::int32_t, std::int32_t) -> std::uint16_t { return 0x0ABC; });
    RawSettings settings;
    settings.stretch = c.stretch;
    settings.byteOrder = c.byteOrder;
    ASSERT_TRUE(WriteRawFile(dir / "d.raw", s.view, settings, {}));
    EXPECT_EQ(ReadAll(dir / "d.raw"), c.expected) << c.bits << " " << c.stretch << " " << c.byteOrder;
  }
}

TEST_F(RawFile, BayerFirstThenExposureAndGainInTheirOrder) {
  const Bytes samples = {9, 8};
  const RawImageView v{2, 1, 8, 0x42474752, samples.data(), 2};  // "RGGB"
  const RawSettings layout =
      Layout({{RawField::Bayer, 4}, {RawField::ExposureTime, 4}, {RawField::Gain, 2}, {RawField::Width, 2},
              {RawField::Height, 0}, {RawField::BitDepth, 2}},
             1, 1);
  // Fourteen header bytes: code 4, exposure 4, gain 2, width 2, depth 2, with height left out.
  // Stretch is on, yet the 8-bit samples 9 and 8 come through unchanged.
  ASSERT_TRUE(WriteRawFile(dir / "e.raw", v, layout, RawHeaderFacts{0x01020304, 0x0506}));
  EXPECT_EQ(ReadAll(dir / "e.raw"),
            (Bytes{'R', 'G', 'G', 'B', 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x02, 0x00, 0x08, 9, 8}));
  // Little-endian: the code keeps its memory order, the numbers turn round.
  RawSettings little = layout;
  little.byteOrder = 0;
  ASSERT_TRUE(WriteRawFile(dir / "e.raw", v, little, RawHeaderFacts{0x01020304, 0x0506}));
  EXPECT_EQ(ReadAll(dir / "e.raw"),
            (Bytes{'R', 'G', 'G', 'B', 0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x02, 0x00, 0x08, 0x00, 9, 8}));
}

TEST(RawFieldSizes, OnlyBitDepthOffersOneByteAndBayerAndExposureOnlyFour) {
  // Rows: kinds 0..5; columns: sizes 1, 2, 4.
  const bool expected[6][3] = {{false, true, true},  {false, true, true},  {false, false, true},
                               {true, true, true},   {false, false, true}, {false, true, true}};
  const std::uint8_t sizes[3] = {1, 2, 4};
  for (std::uint8_t k = 0; k < 6; ++k) {
    // Size 0, a field left out, must be accepted for every kind, so it is checked apart from the
    // table.
    EXPECT_TRUE(RawFieldSizeOffered(k, 0));
    for (int s = 0; s < 3; ++s) EXPECT_EQ(RawFieldSizeOffered(k, sizes[s]), expected[k][s]) << int{k} << " " << int{sizes[s]};
  }
  // Kind 6 is the first past the table, and is refused even with a size that all six kinds offer.
  EXPECT_FALSE(RawFieldSizeOffered(6, 4));
  EXPECT_STREQ(RawFieldTextKey(4), "ids_expti");
}

TEST_F(RawFile, AFailedWriteLeavesTheOlderFileAndNoTemporaryFile) {
  testsupport::WriteFile(dir / "keep.raw", "older content");
  const Bytes samples = {1, 2, 3, 4};
  const RawImageView v{2, 2, 8, kMonoCode, samples.data(), 2};
  // A writer that fails after writing part of its data.
  EXPECT_FALSE(WriteFileAtomically(dir / "keep.raw", [&](std::FILE* out) {
    // Two bytes go out before the failure, so a write straight into keep.raw would already have
    // damaged the older content.
    std::fwrite(samples.data(), 1, 2, out);
    return false;
  }));
  // A full device: the writer itself sees the short write.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without a buffer, the failure reaches the write call itself; with one, these four bytes could
  // sit in memory until the flush or close.
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_FALSE(WriteRawTo(full, v, RawSettings{}, {}));
  std::fclose(full);
  // A folder that cannot take the file.
  EXPECT_FALSE(WriteRawFile(dir / "missing" / "x.raw", v, RawSettings{}, {}));
  // Here the parent exists but is an ordinary file, so nothing can be created beneath it.
  testsupport::WriteFile(dir / "plain", "x");
  EXPECT_FALSE(WriteRawFile(dir / "plain" / "x.raw", v, RawSettings{}, {}));

  // Checked after all the failures, so one look covers leftovers from each of them, including a
  // "missing" folder created on the way.
  const Bytes older = ReadAll(dir / "keep.raw");
  EXPECT_EQ(std::string(older.begin(), older.end()), "older content");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // keep.raw and plain only
}

}  // namespace
}  // namespace lumavist::saving
