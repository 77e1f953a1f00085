// A bounded mutation run over the reader fuzz entries, for builds without libFuzzer:
// valid seeds, then a fixed-seed sequence of byte flips, header-field overwrites with
// edge values, truncations and extensions. Passing means no crash and no sanitizer report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "fuzz/fuzz_entries.h"
#include "image_fixtures.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::image::fuzz {
namespace {

using imagetest::Bytes;

// The seed comes in by value, so the caller's copy stays intact. One to four steps stack on each
// other, and a step may therefore meet a buffer that an earlier truncation emptied.
Bytes Mutate(Bytes b, std::mt19937& rng) {
  // 0x7FFFFFFF and 0x80000000 lie on either side of the sign change when a field is read as a
  // signed 32-bit number.
  static const std::uint32_t kEdges[] = {0, 1, 7, 8, 40, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 8192, 8193};
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 5) {
      case 0:
        if (!b.empty()) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        // Four bytes fit at b.size() - 3 offsets, so this guard also keeps the modulo from being
        // zero. A 4-byte input allows offset 0 only, while a 1000-byte input is capped at offsets
        // 0 to 179.
        if (b.size() >= 4) {
          // Header fields live in the first 180 bytes.
          const std::size_t at = (rng() % std::min<std::size_t>(b.size() - 3, 180));
          imagetest::Put32(b, at, kEdges[rng() % std::size(kEdges)]);
        }
        break;
      case 2:
        // The new length is strictly below the old one and may be 0.
        b.resize(b.empty() ? 0 : rng() % b.size());
        break;
      case 3:
        // Appends 0 to 63 copies of a single byte value.
        b.insert(b.end(), rng() % 64, static_cast<std::uint8_t>(rng()));
        break;
      default:
        if (!b.empty()) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        break;
    }
  }
  return b;
}

// Seeds must not be empty, because its size is a divisor below. The untouched seeds run first, so
// a failure on well-formed input shows before any mutation.
void RunMutations(void (*entry)(const std::uint8_t*, std::size_t), const std::vector<Bytes>& seeds, int rounds) {
  std::mt19937 rng(12345);
  for (const Bytes& s : seeds) entry(s.data(), s.size());
  for (int i = 0; i < rounds; ++i) {
    // Each round starts again from a seed, so damage does not pile up across rounds. With nine
    // seeds, 3000 rounds give each one 333 or 334 variants.
    const Bytes m = Mutate(seeds[i % seeds.size()], rng);
    entry(m.data(), m.size());
  }
}

std::vector<Bytes> BmpSeeds() {
  std::vector<Bytes> s;
  for (const std::uint16_t bits : {1, 4, 8, 24}) {
    s.push_back(imagetest::PlainBmp(5, 3, bits));
    s.push_back(imagetest::Bz2(imagetest::PlainBmp(3, 2, bits)));
  }
  // The length 52 matches what follows: a 40-byte info header and 12 more bytes.
  Bytes jpeg = imagetest::WrappedJpegHeader(52);
  const Bytes block = imagetest::Concat(imagetest::InfoHeader(1, 1, 24), Bytes{1, 2, 3, 0, 9, 9, 9, 9, 9, 9, 9, 9});
  jpeg.insert(jpeg.end(), block.begin(), block.end());
  s.push_back(jpeg);
  return s;
}

std::vector<Bytes> TftSeeds() {
  const Bytes blob(40, 0xB1);
  Bytes len(4);
  imagetest::Put32(len, 0, 40);
  std::vector<Bytes> s = BmpSeeds();
  s.push_back(imagetest::Concat(imagetest::PlainBmp(4, 2, 8), blob));
  // Here a length field of 40 precedes the blob and all of it is compressed; the seed above has
  // the bare blob.
  s.push_back(imagetest::Bz2(imagetest::Concat(imagetest::Concat(imagetest::PlainBmp(2, 2, 24), len), blob)));
  return s;
}

std::vector<Bytes> SerSeeds() {
  std::vector<Bytes> s;
  for (const std::int32_t id : {0, 8, 10}) {
    for (const std::int32_t depth : {8, 12, 16}) {
      imagetest::SerSpec spec;
      spec.colorId = id;
      spec.depth = depth;
      // The flag is 1 for depth 16 and 0 for 8 and 12.
      spec.littleEndian = depth == 16;
      spec.trailer = id == 8 ? 24 : 0;
      s.push_back(imagetest::SerFileBytes(spec));
    }
  }
  return s;
}

// With FUZZ_SEED_DIR set, the seeds are written there for the libFuzzer programs.
void WriteSeeds(const char* name, const std::vector<Bytes>& seeds) {
  const char* dir = std::getenv("FUZZ_SEED_DIR");
  if (!dir) return;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    testsupport::WriteFile(std::filesystem::path(dir) / name / ("seed" + std::to_string(i)), imagetest::AsString(seeds[i]));
  }
}

// The order of the members matters: tmp reads the path from dir, so dir must be built first, and
// it is destroyed last.
class FuzzSmoke : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"fuzzsmoke"};
  testsupport::ScopedEnv tmp{"TMPDIR", dir.path().string()};
};

TEST_F(FuzzSmoke, BmpReadersSurviveMutatedInput) {
  WriteSeeds("bmp", BmpSeeds());
  RunMutations(FuzzBmpReaders, BmpSeeds(), 3000);
}

TEST_F(FuzzSmoke, TftReaderSurvivesMutatedInput) {
  WriteSeeds("tft", TftSeeds());
  RunMutations(FuzzTftReader, TftSeeds(), 3000);
}

TEST_F(FuzzSmoke, SerReaderSurvivesMutatedInput) {
  WriteSeeds("ser", SerSeeds());
  RunMutations(FuzzSerReader, SerSeeds(), 3000);
}

}  // namespace
}  // namespace lumavist::image::fuzz
