// The writer's own path for colour FITS samples: every shape of row and every alignment give
// the bytes of a plain per-sample split, and the file gets each plane at its place, the zeros
// to the end of its block, and nothing else, however many threads share the bands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "saving/fits_planes.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
// Named: the test programs build their sources as one unit.
namespace planes_test {

constexpr std::uint8_t kGuard = 0xA5;

// Sample `channel` (0 blue, 1 green, 2 red) of pixel x of a row as the file holds it.
std::string FileSample(const std::uint8_t* row, std::size_t sampleBytes, std::size_t x, std::size_t channel) {
  const std::uint8_t* at = row + sampleBytes * (3 * x + channel);
  if (sampleBytes == 1) return std::string(1, static_cast<char>(at[0]));
  const auto v = static_cast<std::uint16_t>((at[0] | at[1] << 8) ^ 0x8000);
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

std::uint8_t Noise(std::size_t i) { return static_cast<std::uint8_t>((i * 131 + i / 7 + (i >> 9) * 29) & 0xFF); }

// Rows up to two wide steps and the sixteen-byte steps and single pixels after them, with the
// wide steps and without (on a processor that has them).
TEST(FitsPlanes, RowsOfEveryLengthAndAlignmentSplitAsSampleBySample) {
  for (const bool wide : {true, false}) {
    if (wide && !WideSplitStepsOffered()) continue;
    AllowWideSplitSteps(wide);
    for (const std::size_t sampleBytes : {1u, 2u}) {
      for (std::size_t pixels = 0; pixels <= 150; ++pixels) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
          SCOPED_TRACE(std::to_string(sampleBytes) + " bytes, " + std::to_string(pixels) + " pixels, offset " +
                       std::to_string(offset) + (wide ? ", wide steps" : ""));
          std::vector<std::uint8_t> row(offset + 3 * sampleBytes * pixels);
          for (std::size_t i = 0; i < row.size(); ++i) row[i] = Noise(i + pixels);
          const std::size_t planeBytes = sampleBytes * pixels;
          // Each plane with guards after it: nothing is written past a plane's row.
          std::vector<std::uint8_t> out(3 * (planeBytes + 16) + offset, kGuard);
          std::uint8_t* red = out.data() + offset;
          std::uint8_t* green = red + planeBytes + 16;
          std::uint8_t* blue = green + planeBytes + 16;
          BgrToFitsPlanes(row.data() + offset, sampleBytes, pixels, red, green, blue);
          std::string expected[3], got[3];
          for (std::size_t x = 0; x < pixels; ++x) {
            for (std::size_t p = 0; p < 3; ++p) expected[p] += FileSample(row.data() + offset, sampleBytes, x, 2 - p);
          }
          std::size_t guards = 0;
          for (std::size_t p = 0; p < 3; ++p) {
            const std::uint8_t* plane = p == 0 ? red : p == 1 ? green : blue;
            got[p].assign(reinterpret_cast<const char*>(plane), planeBytes);
            for (std::size_t g = 0; g < 16; ++g) guards += plane[planeBytes + g] == kGuard;
            EXPECT_EQ(got[p], expected[p]) << "plane " << p;
          }
          EXPECT_EQ(guards, 48u);
        }
      }
    }
  }
  AllowWideSplitSteps(true);
}

struct Picture {
  std::size_t width, height, sampleBytes, stride;
  std::vector<std::uint8_t> bytes;  // bottom-up rows
  const std::uint8_t* Row(std::size_t fromTop) const { return bytes.data() + (height - 1 - fromTop) * stride; }
};

Picture MakePicture(std::size_t width, std::size_t height, std::size_t sampleBytes) {
  Picture p{width, height, sampleBytes, (3 * sampleBytes * width + 3) / 4 * 4, {}};
  p.bytes.resize(p.stride * height);
  for (std::size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = Noise(i);
  return p;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FitsPlanes, TheFileHoldsEachPlaneAtItsPlaceAndZerosToTheBlockEnd) {
  testsupport::TempDir dir{"fits-planes"};
  struct Case {
    std::size_t width, height, sampleBytes;
    unsigned threads;
    std::uint64_t dataStart;
  };
  // Tall pictures of many bands for several threads; rows wider than a band; one pixel.
  const Case cases[] = {{1, 1, 1, 1, 2880},     {37, 23, 1, 2, 2880},     {37, 23, 2, 4, 5760},
                        {1401, 1203, 1, 2, 2880}, {1401, 1203, 1, 4, 8640}, {1203, 901, 2, 3, 2880},
                        {1203, 901, 2, 1, 2880},  {300001, 3, 1, 2, 2880},  {200001, 2, 2, 4, 2880}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.sampleBytes) +
                 " bytes, " + std::to_string(c.threads) + " threads");
    const Picture picture = MakePicture(c.width, c.height, c.sampleBytes);
    const auto path = dir / "planes.fits";
    const std::string header(c.dataStart, 'H');
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << header;
    }
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const FitsSampleLayout layout{c.dataStart, c.width, c.height, 3, c.sampleBytes};
    const bool written = WriteBgrAsFitsPlanes(fd, layout, picture.bytes.data(), picture.stride, c.threads);
    ::close(fd);
    ASSERT_TRUE(written) << std::strerror(errno);
    const std::size_t s = c.sampleBytes, planeBytes = s * c.width * c.height;
    std::string expected = header;
    expected.resize((header.size() + 3 * planeBytes + 2879) / 2880 * 2880, '\0');
    for (std::size_t p = 0; p < 3; ++p) {
      for (std::size_t y = 0; y < c.height; ++y) {
        const std::uint8_t* row = picture.Row(y);
        char* out = expected.data() + header.size() + p * planeBytes + y * s * c.width;
        for (std::size_t x = 0; x < c.width; ++x) {
          // Red, green, blue planes of blue, green, red pixels; two-byte samples big-endian less 32768.
          const std::uint8_t* in = row + s * (3 * x + 2 - p);
          if (s == 1) {
            out[x] = static_cast<char>(in[0]);
          } else {
            out[2 * x] = static_cast<char>(in[1] ^ 0x80);
            out[2 * x + 1] = static_cast<char>(in[0]);
          }
        }
      }
    }
    const std::string file = FileBytes(path);
    ASSERT_EQ(file.size(), expected.size());
    if (file != expected) {
      const auto wrong = std::mismatch(file.begin(), file.end(), expected.begin());
      ADD_FAILURE() << "byte " << (wrong.first - file.begin()) << " of " << file.size() << " differs";
    }
  }
}

TEST(FitsPlanes, AFailedWriteOrAnotherLayoutIsRefusedWithItsReason) {
  testsupport::TempDir dir{"fits-planes-fail"};
  const Picture picture = MakePicture(600, 500, 1);
  const FitsSampleLayout layout{2880, 600, 500, 3, 1};
  std::ofstream(dir / "read-only.fits") << "x";
  for (const unsigned threads : {1u, 2u}) {
    const int fd = ::open((dir / "read-only.fits").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(WriteBgrAsFitsPlanes(fd, layout, picture.bytes.data(), picture.stride, threads));
    EXPECT_EQ(errno, EBADF) << threads << " threads";
    ::close(fd);
  }
  for (const FitsSampleLayout& odd : {FitsSampleLayout{2880, 600, 500, 1, 1}, FitsSampleLayout{2880, 600, 500, 3, 4},
                                      FitsSampleLayout{2880, 0, 500, 3, 1}, FitsSampleLayout{2880, 601, 500, 3, 1}}) {
    errno = 0;
    EXPECT_FALSE(WriteBgrAsFitsPlanes(-1, odd, picture.bytes.data(), picture.stride, 1));
    EXPECT_EQ(errno, EINVAL);
  }
}

}  // namespace planes_test
}  // namespace lumavist::saving
