// SER frames through the camera library's real demosaic, reached the way the program
// reaches it: the library loaded by name and its export bound.
#include <gtest/gtest.h>

#include <cstring>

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

class SerThroughCameraLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = shell::LoadProgramLibrary(std::string(PROGRAM_BIN_DIR) + "/libvondra.so");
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

}  // namespace
}  // namespace lumavist::image
