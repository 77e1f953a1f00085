// SER frames through the camera library's real demosaic, reached the way the program
// reaches it: the library loaded by name and its export bound.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "image/ser_file.h"
#include "image_fixtures.h"
#include "library_binding.h"
#include "testsupport/temp_dir.h"

namespace lumavist::image {
namespace {

struct Colour {
  std::uint16_t r, g, b;
};

// A SER frame of one flat colour seen through the Bayer order the colour id names
// (first two letters: the first row of the file).
imagetest::Bytes MosaicSer(std::int32_t colorId, const char* order, std::int32_t w, std::int32_t h,
                           std::int32_t depth, Colour c) {
  imagetest::SerSpec spec;
  spec.colorId = colorId;
  spec.width = w;
  spec.height = h;
  spec.depth = depth;
  spec.frames = 1;
  imagetest::Bytes b = imagetest::SerFileBytes(spec);
  b.resize(178);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const char letter = order[(y % 2) * 2 + x % 2];
      const std::uint16_t v = letter == 'R' ? c.r : letter == 'G' ? c.g : letter == 'B' ? c.b : c.g;
      b.push_back(static_cast<std::uint8_t>(v));
      if (depth > 8) b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return b;
}

// A SER file of `frames` frames whose sample at (x, y) of frame f is sample(f, x, y); 16-bit
// samples are written high byte first when `littleEndian` is set (the reader swaps them).
imagetest::Bytes SceneSer(std::int32_t colorId, std::int32_t w, std::int32_t h, std::int32_t depth,
                          std::int32_t littleEndian, std::int32_t frames,
                          const std::function<std::uint16_t(int, int, int)>& sample) {
  imagetest::SerSpec spec;
  spec.colorId = colorId;
  spec.littleEndian = littleEndian;
  spec.width = w;
  spec.height = h;
  spec.depth = depth;
  spec.frames = frames;
  imagetest::Bytes b = imagetest::SerFileBytes(spec);
  b.resize(178);
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint16_t v = sample(f, x, y);
        if (depth <= 8) {
          b.push_back(static_cast<std::uint8_t>(v));
        } else if (littleEndian != 0) {
          b.push_back(static_cast<std::uint8_t>(v >> 8));
          b.push_back(static_cast<std::uint8_t>(v));
        } else {
          b.push_back(static_cast<std::uint8_t>(v));
          b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
      }
    }
  }
  return b;
}

class SerThroughCameraLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = shell::LoadProgramLibrary(PROGRAM_BIN_DIR "/libvondra.so");
    ASSERT_TRUE(lib.ok()) << lib.error;
    deBayer = BoundDeBayer(shell::BindCameraLibrary(shell::LookupIn(*lib.library)));
    ASSERT_NE(deBayer, nullptr);
  }
  shell::LoadedLibrary lib;
  DeBayerV2Fn deBayer = nullptr;
  testsupport::TempDir dir{"serlib"};
};

TEST_F(SerThroughCameraLibrary, EveryBayerOrderGivesTheSceneColoursBack) {
  struct Order {
    std::int32_t id;
    const char* letters;
  };
  struct Depth {
    std::int32_t depth;
    Colour scene;
    std::uint16_t bitCount;
  };
  for (const Order o : {Order{8, "GRBG"}, Order{9, "BGGR"}, Order{10, "RGGB"}, Order{11, "GBRG"}}) {
    for (const Depth d : {Depth{8, {200, 100, 50}, 24}, Depth{12, {3200, 1600, 800}, 36},
                          Depth{16, {51200, 25600, 12800}, 48}}) {
      // Even and odd heights: the pattern must not slip by a row when the rows are turned.
      for (const std::int32_t h : {12, 11}) {
        testsupport::WriteFile(dir / "scene.ser", imagetest::AsString(MosaicSer(o.id, o.letters, 16, h, d.depth, d.scene)));
        const PackedDib img = LoadSerFirstFrame(dir / "scene.ser", deBayer);
        ASSERT_TRUE(img) << o.letters;
        ASSERT_EQ(img.Header().biBitCount, d.bitCount);
        for (int row = 0; row < h; ++row) {
          for (int x = 0; x < 16; ++x) {
            std::uint16_t bgr[3];
            for (int k = 0; k < 3; ++k) {
              if (d.depth > 8) {
                std::memcpy(&bgr[k], img.Pixels() + row * img.Stride() + 6 * x + 2 * k, 2);
              } else {
                bgr[k] = img.Pixels()[row * img.Stride() + 3 * x + k];
              }
            }
            ASSERT_EQ(bgr[0], d.scene.b) << o.letters << " depth " << d.depth << " h " << h << " at " << x << "," << row;
            ASSERT_EQ(bgr[1], d.scene.g) << o.letters << " depth " << d.depth << " at " << x << "," << row;
            ASSERT_EQ(bgr[2], d.scene.r) << o.letters << " depth " << d.depth << " at " << x << "," << row;
          }
        }
      }
    }
  }
}

TEST_F(SerThroughCameraLibrary, MonoFramesBecomeGrey) {
  for (const std::int32_t depth : {8, 12}) {
    imagetest::SerSpec spec;
    spec.depth = depth;
    spec.frames = 1;
    testsupport::WriteFile(dir / "mono.ser", imagetest::AsString(imagetest::SerFileBytes(spec)));
    const PackedDib img = LoadSerFirstFrame(dir / "mono.ser", deBayer);
    ASSERT_TRUE(img);
    // File row 0 is the top: the last row in memory.
    const std::uint8_t* top = img.Pixels() + 7 * img.Stride();
    const std::uint16_t want = imagetest::SerSample(spec, 0, 3);
    std::uint16_t got;
    if (depth > 8) {
      std::memcpy(&got, top + 6 * 3 + 2, 2);
    } else {
      got = top[3 * 3 + 1];
    }
    EXPECT_EQ(got, want) << depth;
  }
}

struct OnePassCase {
  std::int32_t colorId;
  const char* letters;  // the file's top-left 2 x 2, row by row
  std::int32_t depth, littleEndian;
};

std::vector<OnePassCase> OnePassCases() {
  std::vector<OnePassCase> cases;
  const std::pair<std::int32_t, const char*> orders[] = {{8, "GRBG"}, {9, "BGGR"}, {10, "RGGB"}, {11, "GBRG"},
                                                         {0, "YYYY"}};
  for (const auto& [id, letters] : orders) {
    for (const std::int32_t depth : {7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
      cases.push_back({id, letters, depth, 0});
      if (depth > 8) cases.push_back({id, letters, depth, 1});
    }
  }
  return cases;
}

// The one-pass read against the rule: a scene of one colour whose channels differ, in
// range for the depth, comes back as that colour shifted down to 8 bits (by the deep
// code's significant bits; grey is the green value in all three).
TEST_F(SerThroughCameraLibrary, OnePassReadGivesTheSceneColourAtEightBits) {
  for (const OnePassCase& c : OnePassCases()) {
    const std::uint32_t maxv = (1u << c.depth) - 1;
    const Colour scene{static_cast<std::uint16_t>(maxv * 9 / 10), static_cast<std::uint16_t>(maxv / 2),
                       static_cast<std::uint16_t>(maxv / 5)};
    const unsigned shift = c.depth <= 8 ? 0 : SerImageBitCount(c.depth) / 3 - 8;
    const std::uint8_t want[3] = {static_cast<std::uint8_t>((c.colorId == 0 ? scene.g : scene.b) >> shift),
                                  static_cast<std::uint8_t>(scene.g >> shift),
                                  static_cast<std::uint8_t>((c.colorId == 0 ? scene.g : scene.r) >> shift)};
    for (const std::int32_t h : {12, 11}) {
      const auto path = dir / "rule.ser";
      testsupport::WriteFile(path, imagetest::AsString(SceneSer(c.colorId, 40, h, c.depth, c.littleEndian, 1,
                                                                [&](int, int x, int y) {
                                                                  const char l = c.letters[(y % 2) * 2 + x % 2];
                                                                  return l == 'R' ? scene.r : l == 'B' ? scene.b : scene.g;
                                                                })));
      SerFile ser;
      ASSERT_EQ(SerOpen(path, ser), 0);
      const PackedDib img = SerReadFrameTo24(ser, kSerFirst, deBayer);
      ASSERT_TRUE(img) << c.letters << " depth " << c.depth;
      ASSERT_EQ(img.Header().biBitCount, 24);
      for (int row = 0; row < h; ++row) {
        for (int x = 0; x < 40; ++x) {
          for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(img.Pixels()[row * img.Stride() + 3 * x + k], want[k])
                << c.letters << " depth " << c.depth << " swap " << c.littleEndian << " h " << h << " at " << x
                << "," << row << " sample " << k;
          }
        }
      }
    }
  }
}

// The one-pass read and the deep read followed by the reduction give the same bytes on a
// scene that varies everywhere, samples above the depth included (they wrap alike), for
// a fresh block and for the recycled block of the frame shown before.
TEST_F(SerThroughCameraLibrary, OnePassReadGivesTheBytesOfTheDeepReadAndTheReduction) {
  for (const OnePassCase& c : OnePassCases()) {
    for (const std::int32_t h : {12, 11}) {
      std::mt19937 rng(static_cast<unsigned>(c.depth * 100 + c.colorId * 10 + h));
      const std::uint32_t top = c.depth <= 8 ? 0xFF : 0xFFFF;
      const auto path = dir / "random.ser";
      testsupport::WriteFile(path, imagetest::AsString(SceneSer(c.colorId, 40, h, c.depth, c.littleEndian, 2,
                                                                [&](int, int, int) {
                                                                  return static_cast<std::uint16_t>(rng() & top);
                                                                })));
      SerFile ser;
      ASSERT_EQ(SerOpen(path, ser), 0);
      PackedDib shown = SerReadFrameTo24(ser, kSerFirst, deBayer);
      ASSERT_TRUE(shown);
      for (const std::int32_t frame : {0, 1}) {
        PackedDib deep = SerReadFrame(ser, ~frame, deBayer);
        ASSERT_TRUE(deep);
        const PackedDib twoSteps = c.depth <= 8 ? std::move(deep) : Dib48To24(&deep);
        ASSERT_TRUE(twoSteps);
        const PackedDib fresh = SerReadFrameTo24(ser, kSerCurrent, deBayer);
        shown = SerReadFrameTo24(ser, kSerCurrent, deBayer, &shown);
        const PackedDib* const reads[] = {&fresh, &shown};
        for (const PackedDib* one : reads) {
          ASSERT_TRUE(*one);
          ASSERT_EQ(one->size(), twoSteps.size());
          EXPECT_EQ(std::memcmp(one->data(), twoSteps.data(), twoSteps.size()), 0)
              << c.letters << " depth " << c.depth << " swap " << c.littleEndian << " h " << h << " frame " << frame;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumavist::image
