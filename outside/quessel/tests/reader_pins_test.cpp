// The readers' bytes, pinned: every format and pixel kind, odd sizes, opened from a file
// on disk, gives exactly the block it gave when these digests were taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

std::uint64_t Fnv1a(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

struct ReadPin {
  std::uint32_t id;
  std::uint16_t bits;
  std::int32_t width, height;
  std::uint32_t optionWord;  // TIFF: 1 LZW
  bool keepMono;
  std::uint64_t digest;
};

class ReaderPins : public ::testing::TestWithParam<ReadPin> {};

TEST_P(ReaderPins, BlockAsPinned) {
  const ReadPin& pin = GetParam();
  testsupport::TempDir dir("quessel-reader-pins");
  const auto path = dir / "picture";
  {
    const Bytes dib = MakeDib(pin.bits, pin.width, pin.height);
    QuesselOptions o{};
    o.formatId = pin.id;
    o.optionWord = pin.optionWord;
    o.optionBytes[0] = pin.id == kQuesselWebp ? 0 : o.optionBytes[0];
    ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o));
  }
  QuesselOptions back{};
  back.keepMono = pin.keepMono ? 1 : 0;
  void* block = Quessel_Open(path.c_str(), &back);
  ASSERT_NE(block, nullptr);
  const std::size_t size = Quessel_BlockSize(block);
  const std::uint64_t digest = Fnv1a(static_cast<const std::uint8_t*>(block), size);
  Quessel_Free(block);
  EXPECT_EQ(digest, pin.digest) << "0x" << std::hex << digest << std::dec << " " << size << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    EveryReader, ReaderPins,
    ::testing::Values(
        ReadPin{kQuesselBmp, 8, 37, 23, 0, true, 0x38d7666ac2a641b6ull}, ReadPin{kQuesselBmp, 8, 37, 23, 0, false, 0xca0358881a064d97ull},
        ReadPin{kQuesselBmp, 24, 37, 23, 0, true, 0xc941bf7b400d034cull}, ReadPin{kQuesselBmp, 24, 1, 1, 0, true, 0x9497faa8fda28a21ull},
        ReadPin{kQuesselBmp, 24, 641, 3, 0, true, 0x58e0c7c0f5bba76aull}, ReadPin{kQuesselJpeg, 8, 37, 23, 0, true, 0x2874a3a0be4d9b93ull},
        ReadPin{kQuesselJpeg, 24, 37, 23, 0, true, 0x121be73f0c322ebaull}, ReadPin{kQuesselJpeg, 24, 641, 3, 0, true, 0xa8afac2d9bfc51b4ull},
        ReadPin{kQuesselJpeg, 24, 1, 1, 0, true, 0x9497faa8fda28a21ull}, ReadPin{kQuesselPng, 8, 37, 23, 0, true, 0x38d7666ac2a641b6ull},
        ReadPin{kQuesselPng, 16, 37, 23, 0, true, 0x2bfb36b64024cb81ull}, ReadPin{kQuesselPng, 24, 37, 23, 0, true, 0xc941bf7b400d034cull},
        ReadPin{kQuesselPng, 48, 37, 23, 0, true, 0x5a18b90df84cd5b8ull}, ReadPin{kQuesselTiff, 8, 37, 23, 0, true, 0x38d7666ac2a641b6ull},
        ReadPin{kQuesselTiff, 8, 37, 23, 0, false, 0xca0358881a064d97ull}, ReadPin{kQuesselTiff, 16, 37, 23, 0, true, 0x2bfb36b64024cb81ull},
        ReadPin{kQuesselTiff, 24, 37, 23, 0, true, 0xc941bf7b400d034cull}, ReadPin{kQuesselTiff, 48, 37, 23, 0, true, 0x5a18b90df84cd5b8ull},
        ReadPin{kQuesselTiff, 24, 641, 3, 1, true, 0x58e0c7c0f5bba76aull}, ReadPin{kQuesselTiff, 48, 1, 1, 1, true, 0x42179e14f50c1d8bull},
        ReadPin{kQuesselWebp, 24, 37, 23, 0, true, 0xc941bf7b400d034cull}),
    [](const auto& info) {
      const ReadPin& p = info.param;
      return std::to_string(info.index) + "_" + std::to_string(p.id) + "_" + std::to_string(p.bits) + "_" +
             std::to_string(p.width) + "x" + std::to_string(p.height);
    });

}  // namespace
}  // namespace quessel::test
