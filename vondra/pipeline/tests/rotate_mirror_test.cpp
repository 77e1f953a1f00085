// Mirror and the turns: the fast forms give the plain forms' bytes, padding included, for
// both sample widths, every channel count and sizes on both sides of the tile edges.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/rotate_mirror.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace rotate_mirror_test {
namespace {

// The Into forms turn from a separate source block into the image; the Stripes forms do the
// same by stripes of source columns, last stripe first, as threads sharing a turn would.
enum class Op {
  kMirrorH,
  kMirrorV,
  kMirrorBoth,
  kTurn90,
  kTurn180,
  kTurn270,
  kTurn90Into,
  kTurn270Into,
  kTurn90Stripes,
  kTurn270Stripes
};

struct Size {
  std::uint32_t width;
  std::uint32_t rows;
};

template <class T>
std::vector<T> RandomImage(std::size_t samples, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(samples);
  for (auto& s : v) s = static_cast<T>(rng());
  return v;
}

template <class T, bool kFast>
void Apply(Op op, std::vector<T>& image, std::vector<T>& scratch, Size z, std::uint32_t ch) {
  switch (op) {
    case Op::kMirrorH:
    case Op::kMirrorV:
    case Op::kMirrorBoth: {
      const auto dir = static_cast<std::uint8_t>(op == Op::kMirrorH ? 1 : op == Op::kMirrorV ? 2 : 3);
      if constexpr (kFast) MirrorIpp<T>(dir, z.width, z.rows, image.data(), ch, true);
      else reference::Mirror<T>(dir, z.width, z.rows, image.data(), ch);
      break;
    }
    case Op::kTurn90:
      if constexpr (kFast) Rotate90<T>(image.data(), scratch.data(), z.width, z.rows, ch);
      else reference::Rotate90<T>(image.data(), scratch.data(), z.width, z.rows, ch);
      break;
    case Op::kTurn180:
      if constexpr (kFast) Rotate180<T>(image.data(), z.width, z.rows, ch);
      else reference::Rotate180<T>(image.data(), z.width, z.rows, ch);
      break;
    case Op::kTurn270:
      if constexpr (kFast) Rotate270<T>(image.data(), scratch.data(), z.width, z.rows, ch);
      else reference::Rotate270<T>(image.data(), scratch.data(), z.width, z.rows, ch);
      break;
    case Op::kTurn90Into:
    case Op::kTurn270Into:
    case Op::kTurn90Stripes:
    case Op::kTurn270Stripes: {
      const bool ninety = op == Op::kTurn90Into || op == Op::kTurn90Stripes;
      const bool stripes = op == Op::kTurn90Stripes || op == Op::kTurn270Stripes;
      if constexpr (kFast) {
        const std::vector<T> source(image);
        constexpr std::uint32_t kStripe = 13;
        for (std::uint32_t end = z.width; stripes && end > 0;) {
          const std::uint32_t first = end > kStripe ? end - kStripe : 0;
          if (ninety) Rotate90Into<T>(source.data(), image.data(), z.width, z.rows, ch, first, end);
          else Rotate270Into<T>(source.data(), image.data(), z.width, z.rows, ch, first, end);
          end = first;
        }
        if (!stripes && ninety) Rotate90Into<T>(source.data(), image.data(), z.width, z.rows, ch);
        else if (!stripes) Rotate270Into<T>(source.data(), image.data(), z.width, z.rows, ch);
      } else if (ninety) {
        reference::Rotate90<T>(image.data(), scratch.data(), z.width, z.rows, ch);
      } else {
        reference::Rotate270<T>(image.data(), scratch.data(), z.width, z.rows, ch);
      }
      break;
    }
  }
}

template <class T>
void CheckAll() {
  // Odd sizes, single rows and columns, sizes just over the 32-pixel tile, and rows
  // wide enough for several vectors from both ends with a middle left over.
  const Size sizes[] = {{1, 1},   {1, 5},   {7, 1},  {5, 3},   {31, 33}, {33, 31}, {67, 3},
                        {3, 67},  {65, 97}, {203, 5}, {36, 35}, {32, 70}};
  const Op ops[] = {Op::kMirrorH, Op::kMirrorV,     Op::kMirrorBoth, Op::kTurn90,
                    Op::kTurn180,  Op::kTurn270, Op::kTurn90Into, Op::kTurn270Into,
                    Op::kTurn90Stripes, Op::kTurn270Stripes};
  std::uint32_t seed = 1;
  for (std::uint32_t ch : {1u, 3u, 4u}) {
    for (const Size z : sizes) {
      const std::size_t samples = std::max(ImageRowPitch<T>(z.width, ch) * z.rows, ImageRowPitch<T>(z.rows, ch) * z.width);
      const auto source = RandomImage<T>(samples, ++seed);
      for (const Op op : ops) {
        auto fast = source;
        auto plain = source;
        std::vector<T> scratchA(samples), scratchB(samples);
        Apply<T, true>(op, fast, scratchA, z, ch);
        Apply<T, false>(op, plain, scratchB, z, ch);
        ASSERT_EQ(fast, plain) << "op " << static_cast<int>(op) << " channels " << ch << " size " << z.width << "x"
                               << z.rows << " sample bytes " << sizeof(T);
      }
    }
  }
}

TEST(RotateMirrorFast, MatchesThePlainFormsByteForByte8) { CheckAll<std::uint8_t>(); }
TEST(RotateMirrorFast, MatchesThePlainFormsByteForByte16) { CheckAll<std::uint16_t>(); }

TEST(RotateMirrorFast, TurnsPutTheCornersWhereTheRuleSays) {
  // 40 x 35 RGB: beyond one tile in both directions. Source (i, j) holds (i, j, i ^ j).
  const std::uint32_t w = 40, rows = 35, ch = 3;
  const std::size_t pitch = ImageRowPitch<std::uint8_t>(w, ch), outPitch = ImageRowPitch<std::uint8_t>(rows, ch);
  std::vector<std::uint8_t> source(std::max(pitch * rows, outPitch * w));
  for (std::uint32_t i = 0; i < rows; ++i)
    for (std::uint32_t j = 0; j < w; ++j) {
      std::uint8_t* p = source.data() + pitch * i + j * ch;
      p[0] = static_cast<std::uint8_t>(i);
      p[1] = static_cast<std::uint8_t>(j);
      p[2] = static_cast<std::uint8_t>(i ^ j);
    }
  std::vector<std::uint8_t> scratch(source.size());
  auto r90 = source;
  Rotate90(r90.data(), scratch.data(), w, rows, ch);
  auto r270 = source;
  Rotate270(r270.data(), scratch.data(), w, rows, ch);
  for (std::uint32_t i = 0; i < rows; ++i)
    for (std::uint32_t j = 0; j < w; ++j) {
      const std::uint8_t* a = r90.data() + outPitch * (w - 1 - j) + i * ch;
      const std::uint8_t* b = r270.data() + outPitch * j + (rows - 1 - i) * ch;
      ASSERT_EQ(a[0], i);
      ASSERT_EQ(a[1], j);
      ASSERT_EQ(b[0], i);
      ASSERT_EQ(b[1], j);
      ASSERT_EQ(b[2], static_cast<std::uint8_t>(i ^ j));
    }
}

// The quarter turns read their scratch copy only within its block: a copy that ends at
// an unmapped page (rows without padding, so the last pixel ends the block) turns
// without a fault, and the turned image is the plain form's.
TEST(RotateMirrorFast, TurnsReadNothingPastTheScratchBlock) {
  const long page = sysconf(_SC_PAGESIZE);
  for (const Size z : {Size{36, 35}, Size{4, 3}, Size{64, 33}}) {
    const std::size_t bytes = RotateScratchBytes<std::uint8_t>(z.width, z.rows, 3);
    ASSERT_EQ(bytes, std::size_t{z.width} * 3 * z.rows);
    const std::size_t mapped = (bytes + page - 1) / page * page;
    void* block = mmap(nullptr, mapped + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    auto* base = static_cast<std::uint8_t*>(block);
    ASSERT_EQ(mprotect(base + mapped, page, PROT_NONE), 0);
    std::uint8_t* scratch = base + mapped - bytes;
    // The turned image has rows of its own pitch: room for both shapes.
    const std::size_t turned = ImageRowPitch<std::uint8_t>(z.rows, 3) * z.width;
    const auto source = RandomImage<std::uint8_t>(std::max(bytes, turned), z.width * 7 + z.rows);
    for (const bool ninety : {true, false}) {
      auto fast = source, plain = source;
      std::vector<std::uint8_t> plainScratch(bytes);
      if (ninety) {
        Rotate90<std::uint8_t>(fast.data(), scratch, z.width, z.rows, 3);
        reference::Rotate90<std::uint8_t>(plain.data(), plainScratch.data(), z.width, z.rows, 3);
      } else {
        Rotate270<std::uint8_t>(fast.data(), scratch, z.width, z.rows, 3);
        reference::Rotate270<std::uint8_t>(plain.data(), plainScratch.data(), z.width, z.rows, 3);
      }
      EXPECT_EQ(fast, plain) << z.width << "x" << z.rows << " ninety " << ninety;
    }
    munmap(block, mapped + page);
  }
}

}  // namespace
}  // namespace rotate_mirror_test
}  // namespace vondra
