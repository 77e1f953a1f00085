// The reader's own path for plain FITS samples: every shape of row, every alignment of the
// picture's rows and both ways of storing them give the bytes of a plain per-pixel widening,
// and leave every byte outside the rows alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "saving/fits_rows.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
namespace {

constexpr std::uint8_t kGuard = 0xA5, kUnwritten = 0x5A;

struct Case {
  std::size_t width, height, planes, sampleBytes;
  std::size_t extraPadding;  // beyond the packed image's own, to four bytes
  unsigned threads;
};

// The file's samples: `planes` planes of top-first rows after a 2880-byte header.
std::string Samples(const Case& c) {
  std::string bytes(2880, 'H');
  const std::size_t n = c.width * c.height * c.planes * c.sampleBytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 131 + i / 7 + (i >> 9) * 29) & 0xFF);
  return bytes;
}

// Pixel (x, y of the file) channel (0 blue, 1 green, 2 red) byte `b`, in native order.
std::uint8_t Expected(const std::string& file, const Case& c, std::size_t x, std::size_t y, std::size_t channel,
                      std::size_t b) {
  const std::size_t plane = c.planes == 3 ? 2 - channel : 0;
  const std::size_t at = 2880 + ((plane * c.height + y) * c.width + x) * c.sampleBytes;
  if (c.sampleBytes == 1) return static_cast<std::uint8_t>(file[at]);
  const auto v = static_cast<std::uint16_t>((static_cast<std::uint8_t>(file[at]) << 8 | static_cast<std::uint8_t>(file[at + 1])) ^ 0x8000);
  return static_cast<std::uint8_t>(b == 0 ? v & 0xFF : v >> 8);
}

// Reads the file's samples into rows `stride` apart, `offset` bytes past a 16-byte boundary,
// and counts the bytes of the block (rows and guards around them) that differ from the plain
// per-pixel widening; `first` says where the first one is.
std::size_t WrongBytes(const std::filesystem::path& path, const std::string& file, const Case& c, std::size_t stride,
                       RowStores stores, std::size_t offset, std::string& first) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    first = " (the file does not open)";
    return 1;
  }
  const std::size_t rowBytes = 3 * c.sampleBytes * c.width;
  const FitsSampleLayout layout{2880, c.width, c.height, c.planes, c.sampleBytes};
  // Guards before and after the rows; the rows unwritten; the padding zero, as a new picture's is.
  std::vector<std::uint8_t> block(64 + stride * c.height + 64, kGuard);
  std::uint8_t* pixels = block.data() + 32 + offset;
  for (std::size_t y = 0; y < c.height; ++y) {
    std::fill_n(pixels + y * stride, rowBytes, kUnwritten);
    std::fill_n(pixels + y * stride + rowBytes, stride - rowBytes, std::uint8_t{0});
  }
  const bool read = ReadFitsPlanesToBgr(fd, layout, pixels, stride, c.threads, stores);
  ::close(fd);
  if (!read) {
    first = " (the read failed)";
    return 1;
  }
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) - 32 - static_cast<std::ptrdiff_t>(offset);
    std::uint8_t want = kGuard;
    if (at >= 0 && static_cast<std::size_t>(at) < stride * c.height) {
      const std::size_t row = static_cast<std::size_t>(at) / stride, column = static_cast<std::size_t>(at) % stride;
      const std::size_t pixel = column / (3 * c.sampleBytes), within = column % (3 * c.sampleBytes);
      want = column >= rowBytes ? 0
                                : Expected(file, c, pixel, c.height - 1 - row, within / c.sampleBytes, within % c.sampleBytes);
    }
    if (block[i] != want && wrong++ == 0) first = " first at block byte " + std::to_string(i);
  }
  return wrong;
}

std::string Label(const Case& c, std::size_t stride, RowStores stores, std::size_t offset) {
  return "width " + std::to_string(c.width) + " height " + std::to_string(c.height) + " planes " + std::to_string(c.planes) +
         " bytes " + std::to_string(c.sampleBytes) + " padding " + std::to_string(stride - 3 * c.sampleBytes * c.width) +
         (stores == RowStores::Streamed ? " streamed" : " cached") + " offset " + std::to_string(offset) + " threads " +
         std::to_string(c.threads);
}

// Grey and colour, one and two bytes a sample; widths around a step of sixteen bytes (and of
// 64 for grey) and the aligned start; bands of rows several threads share, ending inside the picture (a band of
// 256 KiB of samples of every plane: 1020 rows of 257 grey samples, 337 of 259 colour ones, 1008
// of 130 two-byte ones); padding the seam between rows can hold and padding it cannot.
TEST(FitsRows, EveryAlignmentAndBothStoresGiveThePlainWidening) {
  const Case cases[] = {
      {1, 1, 1, 1, 0, 1},     {5, 3, 1, 1, 0, 1},     {17, 4, 1, 2, 0, 1},    {31, 5, 1, 1, 0, 1},
      {32, 5, 1, 1, 0, 1},    {47, 6, 3, 1, 0, 2},    {48, 6, 1, 1, 0, 1},    {49, 7, 1, 2, 0, 2},
      {63, 9, 3, 2, 0, 3},    {100, 11, 1, 1, 12, 2}, {101, 12, 3, 1, 40, 2}, {257, 2100, 1, 1, 0, 3},
      {259, 700, 3, 1, 0, 3}, {130, 1100, 1, 2, 0, 4}, {257, 2041, 1, 1, 0, 4}, {259, 673, 3, 1, 4, 4},
      {143, 5, 1, 1, 0, 1},   {191, 6, 1, 1, 8, 2},   {200, 7, 1, 2, 0, 1},   {321, 4, 1, 1, 12, 2},
  };
  testsupport::TempDir dir("fitsrows");
  // The wide grey steps where the processor has them, and the narrow ones every processor with
  // SSSE3 takes.
  for (const bool wide : {true, false}) {
    if (wide && !WideRowStepsOffered()) continue;
    AllowWideRowSteps(wide);
    for (const Case& c : cases) {
      const std::string file = Samples(c);
      const auto path = dir / "samples.fits";
      testsupport::WriteFile(path, file);
      const std::size_t stride = (3 * c.sampleBytes * c.width + 3) / 4 * 4 + c.extraPadding;
      for (const RowStores stores : {RowStores::Cached, RowStores::Streamed}) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
          std::string first;
          EXPECT_EQ(WrongBytes(path, file, c, stride, stores, offset, first), 0u)
              << Label(c, stride, stores, offset) << (wide ? " wide steps" : " narrow steps") << first;
        }
      }
    }
  }
  AllowWideRowSteps(true);
}

// A row of more samples than a thread keeps a buffer for (1 MiB): each band, one row of an
// odd width, gets a buffer of its own, on every thread.
TEST(FitsRows, RowsWiderThanTheKeptBufferAreRead) {
  testsupport::TempDir dir("fitsrows");
  const Case cases[] = {{(std::size_t{1} << 20) + 7, 5, 1, 1, 0, 4}, {(std::size_t{1} << 19) + 3, 3, 3, 1, 0, 2}};
  for (const Case& c : cases) {
    const std::string file = Samples(c);
    const auto path = dir / "wide.fits";
    testsupport::WriteFile(path, file);
    const std::size_t stride = (3 * c.sampleBytes * c.width + 3) / 4 * 4;
    for (const RowStores stores : {RowStores::Cached, RowStores::Streamed}) {
      for (const std::size_t offset : {std::size_t{0}, std::size_t{7}}) {
        std::string first;
        EXPECT_EQ(WrongBytes(path, file, c, stride, stores, offset, first), 0u) << Label(c, stride, stores, offset) << first;
      }
    }
  }
}

// The writer's way back: each channel of a row as one plane's row, for widths around a step
// of sixteen bytes and rows that start anywhere, one and two bytes a sample.
TEST(FitsRows, EveryChannelOfARowBecomesItsPlaneRow) {
  for (const std::size_t sampleBytes : {std::size_t{1}, std::size_t{2}}) {
    for (std::size_t width = 1; width <= 70; ++width) {
      for (std::size_t offset = 0; offset < 4; ++offset) {
        std::vector<std::uint8_t> row(offset + 3 * sampleBytes * width + 16);
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 37 + 11);
        for (std::size_t channel = 0; channel < 3; ++channel) {
          std::vector<std::uint8_t> plane(sampleBytes * width + 16, kGuard);
          BgrToPlane(row.data() + offset, sampleBytes, channel, width, plane.data());
          std::size_t wrong = 0;
          for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t b = 0; b < sampleBytes; ++b) {
              wrong += plane[sampleBytes * x + b] != row[offset + sampleBytes * (3 * x + channel) + b];
            }
          }
          for (std::size_t i = sampleBytes * width; i < plane.size(); ++i) wrong += plane[i] != kGuard;
          EXPECT_EQ(wrong, 0u) << "width " << width << " bytes " << sampleBytes << " channel " << channel << " offset " << offset;
        }
      }
    }
  }
}

TEST(FitsRows, ShortFilesAndRowsWiderThanTheStrideAreRefused) {
  testsupport::TempDir dir("fitsrows");
  const auto path = dir / "short.fits";
  testsupport::WriteFile(path, std::string(2880 + 10 * 10 - 1, 'x'));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> pixels(32 * 10);
  for (const RowStores stores : {RowStores::Cached, RowStores::Streamed}) {
    EXPECT_FALSE(ReadFitsPlanesToBgr(fd, {2880, 10, 10, 1, 1}, pixels.data(), 32, 2, stores));
    EXPECT_FALSE(ReadFitsPlanesToBgr(fd, {2880, 10, 9, 1, 1}, pixels.data(), 29, 2, stores));
    EXPECT_TRUE(ReadFitsPlanesToBgr(fd, {2880, 10, 9, 1, 1}, pixels.data(), 32, 2, stores));
  }
  ::close(fd);
}

}  // namespace
}  // namespace lumavist::saving
