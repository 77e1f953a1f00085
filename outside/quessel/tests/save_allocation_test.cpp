// A save streams the picture's rows into the file: after the first save (which may fill
// the libraries' caches) no save asks for memory anywhere near a frame's size, counting
// every malloc of the codecs as well as operator new.
#include <gtest/gtest.h>

#include <string>

#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/counting_malloc.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

struct Case {
  const char* label;
  std::uint32_t id;
  std::uint16_t bitCount;
  std::uint32_t word;
};

class SaveAllocation : public ::testing::TestWithParam<Case> {};

TEST_P(SaveAllocation, NoFrameSizedBlockAfterTheFirstSave) {
  if (!testsupport::kMallocRecorded) GTEST_SKIP() << "the sanitizer owns malloc";
  const Case& c = GetParam();
  // 4,000 x 3,000: 12 MB at 8 bits, 36 MB at 24, 72 MB at 48.
  const Bytes dib = MakeDib(c.bitCount, 4000, 3000);
  testsupport::TempDir dir("quessel-alloc");
  const std::string path = (dir / "picture.out").string();
  QuesselOptions o{};
  o.formatId = c.id;
  o.optionWord = c.word;
  ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o));
  testsupport::MallocRecorder recorder;
  ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o));
  recorder.Stop();
  // The file's write buffer (256 KiB) is the largest block a save may ask for; all of a
  // save's blocks together (that buffer, zlib's state, a few rows) stay below 1 MiB, less
  // than a tenth of the smallest frame here.
  EXPECT_LE(recorder.Largest(), std::size_t{256} * 1024) << c.label;
  EXPECT_LT(recorder.Bytes(), std::size_t{1} << 20) << c.label << ": " << recorder.Count() << " blocks";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SaveAllocation,
    ::testing::Values(Case{"tiff_colour", kQuesselTiff, 24, 0}, Case{"tiff_colour48", kQuesselTiff, 48, 0},
                      Case{"tiff_lzw_grey", kQuesselTiff, 8, 1}, Case{"jpeg_q90", kQuesselJpeg, 24, 90},
                      Case{"jpeg_q75", kQuesselJpeg, 24, 75}, Case{"png_fast", kQuesselPng, 24, 0},
                      Case{"png_level6", kQuesselPng, 24, 7}, Case{"png_grey16", kQuesselPng, 16, 0},
                      Case{"bmp_colour", kQuesselBmp, 24, 0}, Case{"dng_colour", kQuesselDng, 24, 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quessel::test
