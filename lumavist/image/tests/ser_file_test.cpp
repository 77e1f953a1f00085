#include "image/ser_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "testsupport/temp_dir.h"

namespace lumavist::image {
namespace {

using imagetest::Bytes;
using imagetest::SerSpec;

// What the demosaic was handed, and a copy of the input it saw. It writes the first
// sample of each input row into every byte of the matching output row, so the row order
// of the result can be checked.
struct DemosaicCall {
  std::uint32_t fourcc = 0;
  int width = 0, height = 0;
  std::uint8_t inBits = 0, outBits = 0;
  Bytes input;
  int calls = 0;
};
DemosaicCall g_call;

void RecordingDeBayer(std::uint32_t fourcc, int width, int height, const void* input, void* output,
                      std::uint8_t inBits, std::uint8_t outBits) {
  g_call.calls++;
  g_call.fourcc = fourcc;
  g_call.width = width;
  g_call.height = height;
  g_call.inBits = inBits;
  g_call.outBits = outBits;
  const std::size_t sample = inBits > 8 ? 2 : 1;
  const auto* in = static_cast<const std::uint8_t*>(input);
  g_call.input.assign(in, in + static_cast<std::size_t>(width) * height * sample);
  const std::size_t stride = RowBytes(outBits, width);
  for (int r = 0; r < height; ++r) {
    std::memset(static_cast<std::uint8_t*>(output) + r * stride, in[r * width * sample], stride);
  }
}

// The first sample of the file's top row in the last demosaic input (its last row).
std::uint8_t TopLeftOfLastCall() {
  const std::size_t sample = g_call.inBits > 8 ? 2 : 1;
  return g_call.input[static_cast<std::size_t>(g_call.height - 1) * g_call.width * sample];
}

std::string FourccText(std::uint32_t f) { return std::string(reinterpret_cast<const char*>(&f), 4); }

class SerFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"ser"};
  std::filesystem::path Write(const SerSpec& spec, const char* name = "in.ser") {
    testsupport::WriteFile(dir / name, imagetest::AsString(imagetest::SerFileBytes(spec)));
    return dir / name;
  }
  int Open(const SerSpec& spec) {
    SerFile ser;
    return SerOpen(Write(spec), ser);
  }
};

TEST_F(SerFiles, OpenTable) {
  struct Case {
    const char* name;
    SerSpec spec;
    int result;
    std::int32_t frames = 3;  // opened with this many, when it opens
    bool countMatches = true;
  };
  auto with = [](auto change) {
    SerSpec s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"8 x 8", SerSpec{}, 0},
      {"7 wide", with([](SerSpec& s) { s.width = 7; }), -2},
      {"7 high", with([](SerSpec& s) { s.height = 7; }), -2},
      {"8193 wide", with([](SerSpec& s) { s.width = 8193, s.height = 8, s.frames = 1; }), -2},
      {"8193 high", with([](SerSpec& s) { s.width = 8, s.height = 8193, s.frames = 1; }), -2},
      {"8192 x 8192", with([](SerSpec& s) { s.width = 8192, s.height = 8192, s.frames = 1; }), 0, 1},
      {"no frames", with([](SerSpec& s) { s.frames = 0; }), -2},
      {"depth 0", with([](SerSpec& s) { s.depth = 0; }), -2},
      {"depth 17", with([](SerSpec& s) { s.depth = 17; }), -2},
      {"depth 16", with([](SerSpec& s) { s.depth = 16; }), 0},
      {"colour id 100 (RGB)", with([](SerSpec& s) { s.colorId = 100; }), 0},
      {"colour id 101 (BGR)", with([](SerSpec& s) { s.colorId = 101; }), 0},
      {"colour id 102", with([](SerSpec& s) { s.colorId = 102; }), -3},
      {"colour id 7", with([](SerSpec& s) { s.colorId = 7; }), -3},
      {"every Bayer id", with([](SerSpec& s) { s.colorId = 11; }), 0},
      {"time-stamp trailer", with([](SerSpec& s) { s.trailer = 8 * 3; }), 0},
      {"part of the trailer", with([](SerSpec& s) { s.trailer = 8 * 2 + 5; }), 0},
      {"frame count negative", with([](SerSpec& s) { s.frames = -1; }), -2},
      // Cut short (a full disk): the whole frames open, and the reader says the count differs.
      {"one byte short", with([](SerSpec& s) { s.sizeAdjust = -1; }), 0, 2, false},
      {"BGR one byte short", with([](SerSpec& s) { s.colorId = 101, s.sizeAdjust = -1; }), 0, 2, false},
      {"16-bit one byte short", with([](SerSpec& s) { s.depth = 12, s.sizeAdjust = -1; }), 0, 2, false},
      {"header counts five", with([](SerSpec& s) { s.headerFrames = 5; }), 0, 3, false},
      {"not one whole frame", with([](SerSpec& s) { s.frames = 1, s.sizeAdjust = -1; }), -2},
      // A killed recording: the header counts none, or fewer than the data holds.
      {"header counts none", with([](SerSpec& s) { s.headerFrames = 0; }), 0, 3, false},
      {"header counts none, times behind", with([](SerSpec& s) { s.headerFrames = 0, s.trailer = 8 * 3; }), 0, 3,
       false},
      {"header counts one", with([](SerSpec& s) { s.headerFrames = 1; }), 0, 3, false},
      {"header negative", with([](SerSpec& s) { s.headerFrames = -1; }), 0, 3, false},
      {"a frame and a half", with([](SerSpec& s) { s.frames = 2, s.headerFrames = 0, s.sizeAdjust = -32; }), 0, 1,
       false},
  };
  for (const Case& c : cases) {
    SerFile ser;
    EXPECT_EQ(SerOpen(Write(c.spec), ser), c.result) << c.name;
    if (c.result != 0) continue;
    EXPECT_EQ(+ser.header.frameCount, c.frames) << c.name;  // a copy: the header is packed
    EXPECT_EQ(ser.CountMatches(), c.countMatches) << c.name;
    EXPECT_EQ(ser.headerFrameCount, c.spec.headerFrames.value_or(c.spec.frames)) << c.name;
    // The last frame reads whole, and nothing past it.
    if (ser.FrameBytes() > (1u << 20)) continue;  // a large frame reads the same way, only slower
    EXPECT_TRUE(SerReadFrame(ser, ~(c.frames - 1), RecordingDeBayer)) << c.name;
    EXPECT_EQ(ser.index, c.frames - 1) << c.name;
    EXPECT_TRUE(SerReadFrame(ser, kSerNext, RecordingDeBayer)) << c.name;
    EXPECT_EQ(ser.index, c.frames - 1) << c.name;
  }

  // Headers that are cut or carry another file id.
  Bytes cut = imagetest::SerFileBytes({});
  cut.resize(177);
  testsupport::WriteFile(dir / "cut.ser", imagetest::AsString(cut));
  SerFile ser;
  EXPECT_EQ(SerOpen(dir / "cut.ser", ser), -2);
  EXPECT_FALSE(ser.IsOpen());
  Bytes other = imagetest::SerFileBytes({});
  other[0] = 'X';
  testsupport::WriteFile(dir / "other.ser", imagetest::AsString(other));
  EXPECT_EQ(SerOpen(dir / "other.ser", ser), -2);
  EXPECT_EQ(SerOpen(dir / "missing.ser", ser), -1);
}

TEST_F(SerFiles, OpenIsRefusedForReadOnlyFilesAndWhileAnotherViewHoldsIt) {
  const auto path = Write({});
  SerFile first;
  ASSERT_EQ(SerOpen(path, first), 0);
  SerFile second;
  EXPECT_EQ(SerOpen(path, second), -1);
  EXPECT_FALSE(LoadSerFirstFrame(path, RecordingDeBayer));
  first.Close();
  EXPECT_EQ(SerOpen(path, second), 0);
  second.Close();
  if (geteuid() != 0) {  // root may write anything
    chmod(path.c_str(), 0444);
    EXPECT_EQ(SerOpen(path, second), -1);
  }
}

TEST_F(SerFiles, ReadModesPickTheFrame) {
  SerSpec spec;
  spec.frames = 6;
  SerFile ser;
  ASSERT_EQ(SerOpen(Write(spec), ser), 0);
  struct Step {
    std::int32_t mode;
    std::int32_t frame;
  };
  // From frame 0: previous stays, -1 is frame 0, -5 frame 4, next, current, first, past the end.
  const Step steps[] = {{kSerPrevious, 0}, {-1, 0}, {-5, 4}, {kSerNext, 5}, {kSerNext, 5}, {kSerCurrent, 5},
                        {kSerPrevious, 4}, {kSerFirst, 0}, {-100, 5}, {7, 5}, {INT32_MAX, 5}};
  for (const Step& s : steps) {
    const PackedDib d = SerReadFrame(ser, s.mode, RecordingDeBayer);
    ASSERT_TRUE(d) << s.mode;
    EXPECT_EQ(ser.index, s.frame) << s.mode;
    EXPECT_EQ(TopLeftOfLastCall(), imagetest::SerSample(spec, s.frame, 0)) << s.mode;
  }
}

TEST_F(SerFiles, FramesGoToTheDemosaicBottomUpWithThePatternOfTheirFirstRow) {
  struct Case {
    std::int32_t colorId;
    const char* fourcc;
  };
  // The file's pattern names its top row; the bottom row of an even height leads in memory.
  for (const Case c : {Case{0, "YYYY"}, Case{8, "BGGR"}, Case{9, "GRBG"}, Case{10, "GBRG"}, Case{11, "RGGB"}}) {
    SerSpec spec;
    spec.colorId = c.colorId;
    spec.width = 9;
    spec.height = 10;
    SerFile ser;
    ASSERT_EQ(SerOpen(Write(spec), ser), 0);
    const PackedDib d = SerReadFrame(ser, -2, RecordingDeBayer);
    ASSERT_TRUE(d);
    EXPECT_EQ(FourccText(g_call.fourcc), c.fourcc);
    EXPECT_EQ(g_call.width, 9);
    EXPECT_EQ(g_call.height, 10);
    EXPECT_EQ(g_call.inBits, 8);
    EXPECT_EQ(g_call.outBits, 24);
    // The input is frame 1 with its rows turned bottom-up.
    for (std::size_t k = 0; k < g_call.input.size(); ++k) {
      ASSERT_EQ(g_call.input[k], imagetest::SerSample(spec, 1, (9 - k / 9) * 9 + k % 9)) << k;
    }
    // The top row of the picture (file row 0) is the last row in memory.
    EXPECT_EQ(d.Pixels()[9 * d.Stride()], imagetest::SerSample(spec, 1, 0));
    EXPECT_EQ(d.Pixels()[0], imagetest::SerSample(spec, 1, 9 * 9));
    const BitmapInfoHeader h = d.Header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 9);
    EXPECT_EQ(h.biHeight, 10);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 28u * 10);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(d.size(), 40u + 28 * 10);
  }
}

TEST(SerPatterns, FourccPerColourIdAndPerRow) {
  EXPECT_EQ(FourccText(SerFourcc(0)), "YYYY");
  EXPECT_EQ(FourccText(SerFourcc(8)), "GRBG");
  EXPECT_EQ(FourccText(SerFourcc(9)), "BGGR");
  EXPECT_EQ(FourccText(SerFourcc(10)), "RGGB");
  EXPECT_EQ(FourccText(SerFourcc(11)), "GBRG");
  EXPECT_EQ(SerFourcc(1), 0u);
  EXPECT_EQ(FourccText(SerFourccOfRow(SerFourcc(10), 4)), "RGGB");
  EXPECT_EQ(FourccText(SerFourccOfRow(SerFourcc(10), 7)), "GBRG");
  EXPECT_EQ(FourccText(SerFourccOfRow(SerFourcc(0), 7)), "YYYY");
}

TEST_F(SerFiles, DeepSamplesSwapOnlyWhenTheByteOrderFieldIsSet) {
  struct Case {
    std::int32_t depth, littleEndian;
    bool swapped;
    std::uint16_t bitCount;
  };
  const Case cases[] = {{16, 0, false, 48}, {16, 1, true, 48}, {12, 7, true, 36}, {8, 1, false, 24},
                        {10, 0, false, 30}, {11, 0, false, 33}, {14, 0, false, 42}, {9, 0, false, 30},
                        {13, 0, false, 42}, {15, 0, false, 48}, {3, 1, false, 24}};
  for (const Case& c : cases) {
    SerSpec spec;
    spec.colorId = 10;
    spec.depth = c.depth;
    spec.littleEndian = c.littleEndian;
    Bytes file = imagetest::SerFileBytes(spec);
    // Sample 0 of frame 0 made asymmetric.
    file[178] = 0x12;
    if (c.depth > 8) file[179] = 0x34;
    testsupport::WriteFile(dir / "deep.ser", imagetest::AsString(file));
    SerFile ser;
    ASSERT_EQ(SerOpen(dir / "deep.ser", ser), 0);
    const PackedDib d = SerReadFrame(ser, kSerFirst, RecordingDeBayer);
    ASSERT_TRUE(d);
    EXPECT_EQ(d.Header().biBitCount, c.bitCount) << c.depth;
    // The demosaic refuses Bayer frames below 8 bits; their byte samples go as 8-bit.
    EXPECT_EQ(g_call.inBits, std::max(c.depth, 8));
    EXPECT_EQ(g_call.outBits, c.depth > 8 ? 48 : 24);
    const std::size_t top = 7 * 8 * (c.depth > 8 ? 2 : 1);  // the file's first row, last in memory
    if (c.depth > 8) {
      EXPECT_EQ(g_call.input[top], c.swapped ? 0x34 : 0x12) << c.depth << " " << c.littleEndian;
      EXPECT_EQ(g_call.input[top + 1], c.swapped ? 0x12 : 0x34);
      EXPECT_EQ(d.Stride(), RowBytes(48, 8));
    } else {
      EXPECT_EQ(g_call.input[top], 0x12);
      EXPECT_EQ(g_call.input[top + 1], imagetest::SerSample(spec, 0, 1));
    }
  }
}

TEST_F(SerFiles, ReadFailures) {
  SerFile closed;
  EXPECT_FALSE(SerReadFrame(closed, kSerFirst, RecordingDeBayer));
  SerFile ser;
  ASSERT_EQ(SerOpen(Write({}), ser), 0);
  EXPECT_FALSE(SerReadFrame(ser, kSerFirst, nullptr));
  // The file shrinks under the view: the read fails, the state stays usable.
  ASSERT_EQ(ftruncate(ser.fd, 178 + 64 + 10), 0);
  EXPECT_FALSE(SerReadFrame(ser, -2, RecordingDeBayer));
  EXPECT_TRUE(SerReadFrame(ser, kSerFirst, RecordingDeBayer));
}

// Frames of a file on disk, by their first sample.
std::vector<int> FrameMarks(const std::filesystem::path& path, std::size_t frameBytes, std::size_t* trailer) {
  const std::string bytes = testsupport::ReadFile(path);
  std::int32_t count;
  std::memcpy(&count, bytes.data() + 38, 4);
  std::vector<int> marks;
  for (int f = 0; f < count; ++f) marks.push_back(static_cast<std::uint8_t>(bytes[178 + f * frameBytes]));
  *trailer = bytes.size() - 178 - count * frameBytes;
  return marks;
}

TEST_F(SerFiles, RemovalWithAndWithoutTrailer) {
  struct Case {
    const char* name;
    std::size_t trailer;
    std::int32_t removeAt;
    std::vector<int> framesAfter;  // frame numbers left, in order
    std::int32_t indexAfter;
    std::int32_t shownNext;  // the frame mode 1 shows afterwards
  };
  const Case cases[] = {
      {"middle", 0, 1, {0, 2, 3}, 0, 2},
      {"first", 0, 0, {1, 2, 3}, -1, 1},
      {"last without trailer", 0, 3, {0, 1, 2}, 3, 2},
      {"middle with trailer", 16, 2, {0, 1, 3}, 1, 3},
      {"last with trailer", 16, 3, {0, 1, 2}, 2, 2},
  };
  for (const Case& c : cases) {
    SerSpec spec;
    spec.frames = 4;
    spec.trailer = c.trailer;
    const auto path = Write(spec);
    SerFile ser;
    ASSERT_EQ(SerOpen(path, ser), 0);
    ASSERT_TRUE(SerReadFrame(ser, ~c.removeAt, RecordingDeBayer));
    ASSERT_TRUE(SerRemoveFrames(ser)) << c.name;
    EXPECT_EQ(ser.index, c.indexAfter) << c.name;
    EXPECT_EQ(std::int32_t{ser.header.frameCount}, 3) << c.name;
    std::size_t trailer = 0;
    std::vector<int> expected;
    for (int f : c.framesAfter) expected.push_back(imagetest::SerSample(spec, f, 0));
    EXPECT_EQ(FrameMarks(path, 64, &trailer), expected) << c.name;
    EXPECT_EQ(trailer, c.trailer) << c.name;
    if (c.trailer) {
      const std::string bytes = testsupport::ReadFile(path);
      EXPECT_EQ(static_cast<std::uint8_t>(bytes.back()), 0xEE);
    }
    ASSERT_TRUE(SerReadFrame(ser, kSerNext, RecordingDeBayer));
    EXPECT_EQ(TopLeftOfLastCall(), imagetest::SerSample(spec, c.shownNext, 0)) << c.name;
  }
}

TEST_F(SerFiles, RemovingTheOnlyFrameLeavesAFileTheNextOpenRefuses) {
  SerSpec spec;
  spec.frames = 1;
  const auto path = Write(spec);
  {
    SerFile ser;
    ASSERT_EQ(SerOpen(path, ser), 0);
    ASSERT_TRUE(SerRemoveFrames(ser));
    EXPECT_EQ(std::int32_t{ser.header.frameCount}, 0);
    EXPECT_FALSE(SerReadFrame(ser, kSerFirst, RecordingDeBayer));
    EXPECT_FALSE(SerRemoveFrames(ser));
  }
  EXPECT_EQ(std::filesystem::file_size(path), 178u);
  SerFile again;
  EXPECT_EQ(SerOpen(path, again), -2);
}

TEST_F(SerFiles, AFailedCopyNeverCutsTheFile) {
  SerSpec spec;
  spec.frames = 4;
  const auto path = Write(spec);
  SerFile ser;
  ASSERT_EQ(SerOpen(path, ser), 0);
  ASSERT_TRUE(SerReadFrame(ser, ~1, RecordingDeBayer));
  const auto before = testsupport::ReadFile(path);
  // Writes fail once the handle is read-only: a descriptor of the same file opened for
  // reading stands in for a disk that refuses writes.
  const int readOnly = open(path.c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  const int writable = ser.fd;
  ser.fd = readOnly;
  EXPECT_FALSE(SerRemoveFrames(ser));
  ser.fd = writable;
  close(readOnly);
  EXPECT_EQ(testsupport::ReadFile(path), before);
  EXPECT_EQ(std::int32_t{ser.header.frameCount}, 4);
  EXPECT_EQ(ser.index, 1);
}

TEST_F(SerFiles, FirstFrameOfAFile) {
  SerSpec spec;
  spec.colorId = 10;
  const auto path = Write(spec);
  const PackedDib d = LoadSerFirstFrame(path, RecordingDeBayer);
  ASSERT_TRUE(d);
  EXPECT_EQ(g_call.input[7 * 8 + 5], imagetest::SerSample(spec, 0, 5));
  // The file is free again afterwards.
  SerFile ser;
  EXPECT_EQ(SerOpen(path, ser), 0);
  EXPECT_FALSE(LoadSerFirstFrame(dir / "missing.ser", RecordingDeBayer));
}

}  // namespace
}  // namespace lumavist::image

namespace lumavist::image {
namespace {

TEST_F(SerFiles, ARecycledBlockIsRefilledOnlyWhenItFits) {
  SerSpec spec;
  spec.frames = 2;
  SerFile ser;
  ASSERT_EQ(SerOpen(Write(spec), ser), 0);
  PackedDib first = SerReadFrame(ser, kSerFirst, RecordingDeBayer);
  ASSERT_TRUE(first);
  const std::uint8_t* block = first.data();
  PackedDib second = SerReadFrame(ser, kSerNext, RecordingDeBayer, &first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second.data(), block);
  EXPECT_FALSE(first);
  EXPECT_EQ(second.Pixels()[7 * second.Stride()], imagetest::SerSample(spec, 1, 0));
  PackedDib wrongSize = imagetest::MakeImage(3, 3, 24);
  const std::uint8_t* other = wrongSize.data();
  PackedDib third = SerReadFrame(ser, kSerFirst, RecordingDeBayer, &wrongSize);
  EXPECT_NE(third.data(), other);
  EXPECT_TRUE(wrongSize);
  EXPECT_EQ(third.Header().biSizeImage, 24u * 8);
}

// The one-pass read hands the demosaic the bottom-up frame with 24 output bits; the
// depths without a deep code of their own take the deep read and the reduction.
TEST_F(SerFiles, OnePassReadAsksForTwentyFourBits) {
  struct Case {
    std::int32_t colorId, depth, littleEndian, libraryBits, libraryOut;
  };
  const Case cases[] = {{10, 16, 0, 16, 24}, {10, 16, 1, 16, 24}, {8, 12, 0, 12, 24}, {11, 10, 0, 10, 24},
                        {9, 14, 0, 14, 24},  {10, 8, 1, 8, 24},   {10, 3, 0, 8, 24},   {0, 8, 0, 8, 24},
                        {10, 13, 0, 13, 48}, {10, 9, 1, 9, 48},   {10, 15, 0, 15, 48}};
  for (const Case& c : cases) {
    SerSpec spec;
    spec.colorId = c.colorId;
    spec.depth = c.depth;
    spec.littleEndian = c.littleEndian;
    spec.width = 9;
    spec.height = 10;
    Bytes file = imagetest::SerFileBytes(spec);
    // Frame 1's first sample made asymmetric, so a swap shows.
    const std::size_t sample = c.depth > 8 ? 2 : 1;
    const std::size_t frame1 = 178 + 90 * sample;
    file[frame1] = 0x12;
    if (sample == 2) file[frame1 + 1] = 0x34;
    testsupport::WriteFile(dir / "one.ser", imagetest::AsString(file));
    SerFile ser;
    ASSERT_EQ(SerOpen(dir / "one.ser", ser), 0);
    g_call = {};
    const PackedDib d = SerReadFrameTo24(ser, kSerNext, RecordingDeBayer);
    ASSERT_TRUE(d) << c.depth;
    EXPECT_EQ(ser.index, 1);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(FourccText(g_call.fourcc), FourccText(SerFourccOfRow(SerFourcc(c.colorId), 9))) << c.colorId;
    EXPECT_EQ(g_call.inBits, c.libraryBits) << c.depth;
    EXPECT_EQ(g_call.outBits, c.libraryOut) << c.depth;
    // The file's top row is the last in memory, its bytes in host order.
    const std::size_t top = 9 * 9 * sample;
    const bool swap = sample == 2 && c.littleEndian != 0;
    EXPECT_EQ(g_call.input[top], swap ? 0x34 : 0x12) << c.depth;
    if (sample == 2) {
      EXPECT_EQ(g_call.input[top + 1], swap ? 0x12 : 0x34);
    }
    const BitmapInfoHeader h = d.Header();
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biWidth, 9);
    EXPECT_EQ(h.biHeight, 10);
    EXPECT_EQ(h.biSizeImage, 28u * 10);
    EXPECT_EQ(d.size(), 40u + 28 * 10);
    if (c.libraryOut == 24) {
      // The library wrote the rows itself (the recording demosaic copies each row's first byte).
      EXPECT_EQ(d.Pixels()[9 * 28], g_call.input[top]);
    } else {
      // Deep rows of the recording demosaic's byte, shifted by the deep code.
      const std::uint16_t v = static_cast<std::uint16_t>(g_call.input[top] * 257);
      EXPECT_EQ(d.Pixels()[9 * 28], static_cast<std::uint8_t>(v >> (SerImageBitCount(c.depth) / 3 - 8)));
    }
  }
}

TEST_F(SerFiles, OnePassReadRecyclesTheShownFrameAndFailsLikeTheDeepRead) {
  SerSpec spec;
  spec.colorId = 10;
  spec.depth = 16;
  spec.frames = 2;
  SerFile ser;
  ASSERT_EQ(SerOpen(Write(spec), ser), 0);
  PackedDib shown = SerReadFrameTo24(ser, kSerFirst, RecordingDeBayer);
  ASSERT_TRUE(shown);
  const std::uint8_t* block = shown.data();
  PackedDib next = SerReadFrameTo24(ser, kSerNext, RecordingDeBayer, &shown);
  ASSERT_TRUE(next);
  EXPECT_EQ(next.data(), block);
  EXPECT_FALSE(shown);
  EXPECT_EQ(next.Pixels()[7 * next.Stride()], imagetest::SerSample(spec, 1, 0) & 0xFF);

  EXPECT_FALSE(SerReadFrameTo24(ser, kSerFirst, nullptr));
  SerFile closed;
  EXPECT_FALSE(SerReadFrameTo24(closed, kSerFirst, RecordingDeBayer));
  // The file shrinks under the view: the read fails part way through a row, and the
  // frame handed in for recycling is still the one shown.
  ASSERT_EQ(ftruncate(ser.fd, 178 + 128 + 21), 0);
  EXPECT_FALSE(SerReadFrameTo24(ser, -2, RecordingDeBayer, &next));
  ASSERT_TRUE(next);
  EXPECT_EQ(next.data(), block);
  EXPECT_EQ(next.Pixels()[7 * next.Stride()], imagetest::SerSample(spec, 1, 0) & 0xFF);
  PackedDib deepShown = SerReadFrame(ser, kSerFirst, RecordingDeBayer);
  ASSERT_TRUE(deepShown);
  EXPECT_FALSE(SerReadFrame(ser, -2, RecordingDeBayer, &deepShown));
  EXPECT_TRUE(deepShown);
  EXPECT_TRUE(SerReadFrameTo24(ser, kSerFirst, RecordingDeBayer));
}

// The camera library writes nothing for 16-bit grey: the reader fills the rows itself.
TEST_F(SerFiles, SixteenBitMonoFramesAreExpandedByTheReader) {
  SerSpec spec;
  spec.depth = 16;
  spec.littleEndian = 1;
  spec.width = 9;
  spec.frames = 1;
  Bytes file = imagetest::SerFileBytes(spec);
  // Bytes of sample k in the file: 3k, then 5k + 1 (low bytes).
  for (std::size_t k = 0; k < 72; ++k) {
    file[178 + 2 * k] = static_cast<std::uint8_t>(3 * k);
    file[178 + 2 * k + 1] = static_cast<std::uint8_t>(5 * k + 1);
  }
  testsupport::WriteFile(dir / "mono16.ser", imagetest::AsString(file));
  SerFile ser;
  ASSERT_EQ(SerOpen(dir / "mono16.ser", ser), 0);
  g_call = {};
  const PackedDib deep = SerReadFrame(ser, kSerFirst, RecordingDeBayer);
  const PackedDib shown = SerReadFrameTo24(ser, kSerCurrent, RecordingDeBayer);
  ASSERT_TRUE(deep);
  ASSERT_TRUE(shown);
  EXPECT_EQ(g_call.calls, 0);
  EXPECT_EQ(deep.Header().biBitCount, 48);
  for (std::int32_t row = 0; row < 8; ++row) {
    for (std::int32_t x = 0; x < 9; ++x) {
      // The byte order field is set: the first byte of a sample is its high byte.
      const std::size_t k = static_cast<std::size_t>(7 - row) * 9 + x;
      const auto v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(3 * k) << 8 | static_cast<std::uint8_t>(5 * k + 1));
      for (int k = 0; k < 3; ++k) {
        std::uint16_t got;
        std::memcpy(&got, deep.Pixels() + row * deep.Stride() + 6 * x + 2 * k, 2);
        ASSERT_EQ(got, v) << x << "," << row;
        ASSERT_EQ(shown.Pixels()[row * shown.Stride() + 3 * x + k], v >> 8) << x << "," << row;
      }
    }
  }
}

}  // namespace
}  // namespace lumavist::image

namespace lumavist::image {
namespace {

// RGB and BGR frames carry their three samples per pixel and need no demosaic: every
// pixel lands in the image's blue, green, red order, rows bottom-up, at 8 and 16 bits.
TEST_F(SerFiles, RgbAndBgrFramesAreReadWithoutTheDemosaic) {
  struct Case {
    std::int32_t colorId, depth;
  };
  for (const Case c : {Case{100, 8}, Case{101, 8}, Case{100, 16}, Case{101, 16}, Case{101, 12}}) {
    SerSpec spec;
    spec.colorId = c.colorId;
    spec.depth = c.depth;
    spec.width = 9;
    spec.height = 8;
    spec.frames = 2;
    SerFile ser;
    ASSERT_EQ(SerOpen(Write(spec), ser), 0) << c.colorId;
    EXPECT_EQ(ser.FrameBytes(), 9u * 8u * 3u * (c.depth > 8 ? 2u : 1u));
    g_call = {};
    const PackedDib deep = SerReadFrame(ser, ~1, nullptr);
    const PackedDib small = SerReadFrameTo24(ser, ~1, nullptr);
    ASSERT_TRUE(deep && small) << c.colorId << " " << c.depth;
    EXPECT_EQ(g_call.calls, 0);
    EXPECT_EQ(small.Header().biBitCount, 24);
    const bool wide = c.depth > 8;
    const unsigned shift = wide ? static_cast<unsigned>(c.depth - 8) : 0;
    for (std::int32_t fileRow = 0; fileRow < 8; ++fileRow) {
      const std::int32_t row = 7 - fileRow;  // bottom-up
      for (std::size_t x = 0; x < 9; ++x) {
        for (std::size_t k = 0; k < 3; ++k) {
          // k runs blue, green, red; the file's sample of that colour:
          const std::size_t fileSample = (c.colorId == 100 ? 2 - k : k);
          const std::size_t index = (static_cast<std::size_t>(fileRow) * 9 + x) * 3 + fileSample;
          const std::uint16_t v = imagetest::SerSample(spec, 1, index);
          EXPECT_EQ(small.Pixels()[row * small.Stride() + 3 * x + k], static_cast<std::uint8_t>(v >> shift));
          if (wide) {
            std::uint16_t got;
            std::memcpy(&got, deep.Pixels() + row * deep.Stride() + 6 * x + 2 * k, 2);
            EXPECT_EQ(got, v);
          } else {
            EXPECT_EQ(deep.Pixels()[row * deep.Stride() + 3 * x + k], v);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumavist::image
