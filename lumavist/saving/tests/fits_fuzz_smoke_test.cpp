// A bounded mutation run over the FITS reader's fuzz entry, for builds without libFuzzer:
// files the writers made, then a fixed-seed sequence of byte flips, header-card
// overwrites, truncations and extensions. Passing means no crash and no sanitizer report.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "fuzz/fuzz_fits_entry.h"
#include "saving/fits_file.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Bytes> Seeds(const testsupport::TempDir& dir) {
  std::vector<Bytes> seeds;
  const Bytes samples(2 * 6 * 4, 0x21);
  const RawImageView bayer{6, 4, 12, 0x42474752, samples.data(), 12};
  const RawImageView mono{6, 4, 12, 0x59595959, samples.data(), 12};
  for (const auto& [view, stretch] : {std::pair{bayer, 0}, std::pair{mono, 1}}) {
    EXPECT_EQ(WriteFitsRaw(dir / "s.fits", view, {}, {}, 0, stretch), 0);
    seeds.push_back(ReadAll(dir / "s.fits"));
  }
  image::BitmapInfoHeader h;
  h.biWidth = 5;
  h.biHeight = 3;
  h.biBitCount = 36;
  const image::PackedDib colour = image::NewPackedDib(h);
  EXPECT_EQ(WriteFitsImage(dir / "c.fits", colour, {}, {}, 0, 1, false), 0);
  seeds.push_back(ReadAll(dir / "c.fits"));
  return seeds;
}

// Overwrites the value field of a random header card with an edge value.
void PutCardValue(Bytes& b, std::mt19937& rng) {
  static const char* kValues[] = {"0", "-1", "3", "4", "8", "16", "32", "-32", "2147483647", "99999999999",
                                  "'RGGB'", "'GBRG    '", "1.0E300"};
  if (b.size() < 80) return;
  const std::size_t cards = std::min<std::size_t>(b.size() / 80, 36);
  const std::size_t at = (rng() % cards) * 80 + 10;
  const char* v = kValues[rng() % std::size(kValues)];
  char field[21];
  std::snprintf(field, sizeof field, "%20s", v);
  std::memcpy(b.data() + at, field, 20);
}

TEST(FitsFuzzSmoke, MutatedFilesNeverCrashTheReader) {
  testsupport::TempDir dir{"fitsfuzz"};
  const std::vector<Bytes> seeds = Seeds(dir);
  std::mt19937 rng(4242);
  for (const Bytes& s : seeds) fuzz::FuzzFitsReader(s.data(), s.size());
  for (int round = 0; round < 1500; ++round) {
    Bytes b = seeds[rng() % seeds.size()];
    const int steps = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < steps; ++s) {
      switch (rng() % 4) {
        case 0: b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: PutCardValue(b, rng); break;
        case 2: b.resize(rng() % b.size() + 1); break;
        default: b.insert(b.end(), 2880, static_cast<std::uint8_t>(rng())); break;
      }
    }
    fuzz::FuzzFitsReader(b.data(), b.size());
  }
}

// Shapes and alignments at random, the samples just enough, or a few bytes short or over.
TEST(FitsFuzzSmoke, RowsOfEveryShapeNeverStoreOutsideThePicture) {
  std::mt19937 rng(977);
  for (int round = 0; round < 400; ++round) {
    Bytes b(8);
    for (std::uint8_t& v : b) v = static_cast<std::uint8_t>(rng());
    const std::size_t width = 1 + (b[0] | (b[1] & 1) << 8), height = 1 + b[2] % 64;
    const std::size_t samples = width * height * (b[3] & 1 ? 3 : 1) * (b[3] & 2 ? 2 : 1);
    const std::size_t around = rng() % 5, size = samples + around < 2 ? 0 : samples + around - 2;
    for (std::size_t i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(rng()));
    fuzz::FuzzFitsRows(b.data(), b.size());
  }
}

}  // namespace
}  // namespace lumavist::saving
