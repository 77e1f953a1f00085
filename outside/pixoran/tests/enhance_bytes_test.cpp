// The sharpening and denoising operations' output bytes, pinned on small scenes of every
// depth they take: any change of their kernels must keep these bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "enhance_fixture.h"
#include "pixoran/pixoran.h"

namespace {

using pixoran_test::Fnv1a;
using pixoran_test::SceneBlock;

// One operation at one depth. The hash covers the whole block, so header, palette and row padding
// are pinned along with the samples.
struct PinnedCase {
  const char* name;
  int bits;
  std::function<std::int32_t(void*)> op;
  std::uint64_t hash;
};

TEST(PixoranBytes, OutputsArePinned) {
  // Each PIN line expands to four cases; its hashes go in the order 8, 24, 12, 48 bits.
  const PinnedCase cases[] = {
#define PIN(name, op, h8, h24, h12, h48)                                                          \
  {name, 8, op, h8}, {name, 24, op, h24}, {name, 12, op, h12}, { name, 48, op, h48 }
      PIN("laplacian", quex_laplaciansharp, 0xdece85501da5c988ull, 0x87110ea7ca71a995ull, 0xb0310cdc113611ebull, 0x4c7fd98ad98138e8ull),
      PIN("wiener", quex_awf, 0xeb86b23056d36fecull, 0xc40d7cc80c46d077ull, 0x9f9840d6938c51baull, 0x9bde74c4199d722dull),
      PIN("unsharp 1 5 1", [](void* d) { return quex_unsharp_mask(d, 1, 5, 1); }, 0xc39f11fc1b26c12bull, 0x8bd6a1dc6a0f8635ull, 0x64e61145b262e098ull, 0x149f09f682897399ull),
      PIN("unsharp 3 0 4", [](void* d) { return quex_unsharp_mask(d, 3, 0, 4); }, 0x305b692b19fe07c3ull, 0xc6d0052c39d39b4eull, 0xa66231b4923df23bull, 0xcdaef86fd4988abfull),
      PIN("bilateral 5 20", [](void* d) { return quex_bilateral(d, 5, 20); }, 0x425b35d9231c8ecaull, 0xefbb123bcde52886ull, 0x5f9e72a19bb74275ull, 0x21c9231c04eda3f4ull),
      PIN("bilateral 2 45", [](void* d) { return quex_bilateral(d, 2, 45); }, 0x425392c64eadc636ull, 0xdd7cf5f29f02ddc7ull, 0xeb4985a0de09c7a3ull, 0x8df60c9f18e084cfull),
#undef PIN
  };
  for (const PinnedCase& c : cases) {
    // A width of 67 leaves padding at each of these depths, such as 67 bytes in a 68-byte row at 8
    // bits or 201 in 204 at 24. Each case needs a new block because the operation overwrites it.
    std::vector<std::uint8_t> block = SceneBlock(67, 45, c.bits, 11);
    ASSERT_EQ(c.op(block.data()), kQuexOk) << c.name << " at " << c.bits << " bits";
    const std::uint64_t hash = Fnv1a(block);
    // On a mismatch the message gives the new hash in hex, the form the table holds.
    EXPECT_EQ(hash, c.hash) << c.name << " at " << c.bits << " bits: 0x" << std::hex << hash;
  }
}

}  // namespace

#include <opencv2/core.hpp>

#include "enhance_reference.h"

namespace {

// The rows of a SceneBlock as a matrix, and its largest sample value.
cv::Mat Rows(std::vector<std::uint8_t>& block, int bits, double& max) {
  int w, h;
  std::memcpy(&w, &block[4], 4);
  std::memcpy(&h, &block[8], 4);
  const bool deep = bits > 24, wide = bits > 8 && bits <= 16;
  const int type = bits == 8 ? CV_8UC1 : bits == 24 ? CV_8UC3 : wide ? CV_16UC1 : CV_16UC3;
  // Samples of 9 to 16 bits share 16-bit storage but keep their own limit: 12 bits gives 4095,
  // while 48 bits is three channels of 16 and gives 65535.
  max = deep ? (1 << (bits / 3)) - 1 : wide ? (1 << bits) - 1 : 255;
  // Must agree with BlockStride, or the rows after the first shift: 181 pixels at 24 bits take 543
  // bytes, rounded up to 544.
  const std::size_t stride = (static_cast<std::size_t>(wide ? 16 : deep ? 48 : bits) * w + 31) / 32 * 4;
  // The matrix borrows the block's memory: writes land in the block, which must outlive it and not
  // be resized.
  return cv::Mat(h, w, type, block.data() + 40 + (bits == 8 ? 1024 : 0), stride);
}

struct ReferenceCase {
  const char* name;
  std::function<std::int32_t(void*)> op;
  std::function<void(cv::Mat&, double)> reference;
};

// Sizes that cut into many bands, leave a short last band, or fit in one; odd widths pad rows.
TEST(PixoranBytes, BandedKernelsMatchTheWholeImageReference) {
  namespace ref = pixoran_reference;
  // Both sides of a case must be given the same numbers, or the comparison means nothing.
  const ReferenceCase cases[] = {
      {"laplacian", quex_laplaciansharp, ref::LaplacianSharpen},
      {"wiener", quex_awf, ref::Wiener},
      {"unsharp 1 5 1", [](void* d) { return quex_unsharp_mask(d, 1, 5, 1); },
       [](cv::Mat& m, double max) { ref::UnsharpMask(m, max, 1, 5, 1); }},
      {"unsharp 2 3 3", [](void* d) { return quex_unsharp_mask(d, 2, 3, 3); },
       [](cv::Mat& m, double max) { ref::UnsharpMask(m, max, 2, 3, 3); }},
      {"unsharp 5 0 2", [](void* d) { return quex_unsharp_mask(d, 5, 0, 2); },
       [](cv::Mat& m, double max) { ref::UnsharpMask(m, max, 5, 0, 2); }},
      {"bilateral 5 20", [](void* d) { return quex_bilateral(d, 5, 20); },
       [](cv::Mat& m, double max) { ref::Bilateral(m, max, 5, 20); }},
  };
  // At 1 x 1 every neighbour comes from the border rule; width 64 needs no row padding at any of
  // the depths.
  const int sizes[][2] = {{1, 1}, {2, 3}, {5, 1}, {181, 203}, {333, 77}, {64, 130}};
  for (const ReferenceCase& c : cases)
    for (int bits : {8, 24, 12, 16, 48})
      for (const auto& size : sizes) {
        std::vector<std::uint8_t> ours = SceneBlock(size[0], size[1], bits, 5u + static_cast<std::uint32_t>(bits));
        std::vector<std::uint8_t> theirs = ours;
        double max = 0;
        cv::Mat rows = Rows(theirs, bits, max);
        c.reference(rows, max);
        ASSERT_EQ(c.op(ours.data()), kQuexOk);
        // Whole blocks are compared, so an operation that changed the header, palette or padding
        // fails here too.
        EXPECT_TRUE(ours == theirs) << c.name << " at " << bits << " bits, " << size[0] << " x " << size[1];
      }
}

}  // namespace
