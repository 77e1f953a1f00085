// A bounded mutation run over the readers' fuzz entry, for builds without libFuzzer:
// valid files of every format as seeds, then a fixed-seed sequence of bit flips, edge
// values written over header fields, truncations and extensions. Passing means no
// crash, no sanitizer report and a reason for every refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <random>

#include "fuzz_entry.h"
#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

Bytes Mutate(Bytes b, std::mt19937& rng) {
  static const std::uint32_t kEdges[] = {0, 1, 7, 8, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 65536};
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 5) {
      case 0:
        if (!b.empty()) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (b.size() >= 4) {
          const std::size_t at = rng() % std::min<std::size_t>(b.size() - 3, 200);
          const std::uint32_t v = kEdges[rng() % std::size(kEdges)];
          std::memcpy(b.data() + at, &v, 4);
        }
        break;
      case 2: b.resize(b.empty() ? 0 : rng() % b.size()); break;
      case 3: b.insert(b.end(), rng() % 64, static_cast<std::uint8_t>(rng())); break;
      default:
        if (!b.empty()) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        break;
    }
  }
  return b;
}

// A JPEG file whose EXIF segment holds every fact the writer knows.
Bytes JpegWithExif() {
  testsupport::TempDir dir("quessel-fuzz");
  const Bytes dib = MakeDib(24, 9, 5);
  QuesselOptions o{};
  o.formatId = kQuesselJpeg;
  std::strcpy(o.model, "Vondra 533");
  std::strcpy(o.serialNumber, "A1B2");
  std::strcpy(o.observer, "Ada");
  std::strcpy(o.copyright, "(c) Lab");
  std::strcpy(o.comment, "K\xC3\xBChl");
  std::strcpy(o.description, "M42");
  std::strcpy(o.dateTimeOriginal, "2026-12-13T21:36:15");
  o.exposureNumerator = 1;
  o.exposureDenominator = 100;
  o.latitude = 47208333;
  o.longitude = 8500000;
  o.imageId = 1;
  const std::string path = (dir / "x.jpg").string();
  if (!Quessel_Save(path.c_str(), dib.data(), &o)) return {};
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(QuesselFuzzSmoke, MutatedExifSegments) {
  const Bytes file = JpegWithExif();
  const std::string text(file.begin(), file.end());
  const auto at = text.find(std::string("Exif\0\0", 6));
  ASSERT_NE(at, std::string::npos);
  // The APP1 length in front of the payload says where it ends.
  const std::size_t length = std::size_t{file[at - 2]} << 8 | file[at - 1];
  const Bytes segment(file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + length - 2));
  fuzz::FuzzExif(segment.data(), segment.size());
  std::mt19937 rng(977);
  for (int i = 0; i < 20000; ++i) {
    const Bytes m = Mutate(segment, rng);
    fuzz::FuzzExif(m.data(), m.size());
  }
}

TEST(QuesselFuzzSmoke, MutatedFilesOfEveryFormat) {
  std::vector<Bytes> seeds;
  for (const std::uint32_t id : {kQuesselBmp, kQuesselJpeg, kQuesselPng, kQuesselTiff, kQuesselWebp}) {
    for (const std::uint16_t bits : {8, 24}) seeds.push_back(EncodedFile(id, bits, 9, 5));
  }
  seeds.push_back(EncodedFile(kQuesselPng, 48, 6, 3));
  seeds.push_back(EncodedFile(kQuesselTiff, 16, 6, 3));
  seeds.push_back(JpegWithExif());
  // QUESSEL_FUZZ_SEED_DIR: where to leave the seeds as a starting corpus for the fuzzer.
  const char* seedDir = std::getenv("QUESSEL_FUZZ_SEED_DIR");
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const Bytes& s = seeds[i];
    ASSERT_FALSE(s.empty());
    fuzz::FuzzReaders(s.data(), s.size());
    if (seedDir) {
      std::ofstream out(std::string(seedDir) + "/seed" + std::to_string(i), std::ios::binary);
      out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    }
  }
  std::mt19937 rng(4242);
  for (int i = 0; i < 6000; ++i) {
    const Bytes m = Mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], rng);
    fuzz::FuzzReaders(m.data(), m.size());
  }
}

}  // namespace
}  // namespace quessel::test
