// The vector forms of the pixel kernels against their scalar rules on every compiled
// target, over run lengths and start offsets that exercise the scalar head, the aligned
// body and the tail; the documented sample values; and the packed-raw unpackers.
#include "kernels/pixel_kernels.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_test_util.h"
#include "kernels/unpack_raw.h"

namespace vondra::kernels {
namespace {

using test::ForEachTarget;
using test::Rng;

// A 64-byte aligned byte arena; kernels get a pointer `offset` bytes into it, and
// everything around the run is compared too, so a stray write shows.
struct Arena {
  // The size is rounded up because std::aligned_alloc wants a multiple of the alignment: 100 bytes
  // asked gives size 292 and a 320-byte block. The 192 extra bytes give stray writes past a run
  // somewhere to land and be seen. The memory starts uninitialised, so callers fill it first.
  explicit Arena(size_t bytes) : size(bytes + 192), mem(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64))) {}
  ~Arena() { std::free(mem); }
  // The destructor frees mem, so a copy would free the same block twice.
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // Must stay declared before mem: members initialise in declaration order, and the allocation
  // reads size.
  size_t size;
  uint8_t* mem;
};

// Two 64-byte vectors of byte samples plus 2 left over, so the longest runs have a full vector
// body and a tail even with the widest registers.
constexpr size_t kMaxRun = 130;
// Exclusive bound: with a 64-byte aligned base, offsets below 64 cover each possible position
// relative to a vector boundary.
constexpr size_t kMaxOffset = 64;

// Runs `vec` and `ref` on identical random arenas at each start offset and requires
// identical bytes. `bytes(len)` is how many bytes the kernel may touch.
void CompareForms(size_t sampleSize, const std::function<size_t(size_t)>& bytes,
                  const std::function<void(uint8_t*, size_t)>& vec, const std::function<void(uint8_t*, size_t)>& ref) {
  // The arenas are sized once, for the longest run, so bytes() must not give more for a shorter
  // len than for kMaxRun.
  const size_t maxBytes = bytes(kMaxRun);
  Arena a(maxBytes + kMaxOffset), b(maxBytes + kMaxOffset), master(maxBytes + kMaxOffset);
  // A fixed seed makes each call start from the same contents, so a failure repeats exactly.
  Rng(7).Fill(master.mem, master.size);
  for (size_t len = 0; len <= kMaxRun; ++len) {
    // Stepping by the sample size keeps 16-bit runs on even addresses, which the cast in As needs.
    for (size_t off = 0; off < kMaxOffset; off += sampleSize) {
      // Both copies are restored in full before each run, because the kernels work in place and
      // would otherwise start from the previous run's output.
      std::memcpy(a.mem, master.mem, a.size);
      std::memcpy(b.mem, master.mem, b.size);
      vec(a.mem + off, len);
      ref(b.mem + off, len);
      // Compares the whole arena, not just bytes(len), so a write before the offset or past the
      // run fails as well.
      if (std::memcmp(a.mem, b.mem, a.size) != 0) {
        // The search needs no bound, since memcmp has already found a difference within size.
        size_t i = 0;
        while (a.mem[i] == b.mem[i]) ++i;
        // FAIL returns from this function only; the calling test goes on with its next kernel, so
        // one broken kernel does not hide the others.
        FAIL() << "run " << len << " at offset " << off << ": first difference at byte " << i << " ("
               << int(a.mem[i]) << " vs " << int(b.mem[i]) << ")";
      }
    }
  }
}

// The caller must pass a pointer aligned for T. The tests reach 16-bit samples through even
// offsets from an aligned arena.
template <typename T>
T* As(uint8_t* p) {
  return reinterpret_cast<T*>(p);
}

// Padded-row kernels get runs of `len` pixels per row over 3 rows; flat ones len x 2.
size_t Rows8(size_t w, uint32_t ch) { return PaddedRowBytes8(static_cast<uint32_t>(w), ch) * 3; }
// PaddedRowSamples16 counts samples, so the last factor of 2 turns the total into bytes, the unit
// CompareForms works in. Callers that need samples again halve the result.
size_t Rows16(size_t w, uint32_t ch) { return PaddedRowSamples16(static_cast<uint32_t>(w), ch) * 3 * 2; }

// Each kernel is called with its last argument true, and the function of the same name in scalar::
// serves as the reference. The arenas hold random bits, so 16-bit samples also exceed the tested
// depth, and both forms must agree on those too.
TEST(PixelKernels, VectorFormsEqualScalarRulesOnEveryTarget) {
  ForEachTarget([] {
    for (uint32_t ch : {1u, 3u, 4u}) {
      SCOPED_TRACE(ch);
      CompareForms(1, [&](size_t w) { return Rows8(w, ch); },
                   [&](uint8_t* p, size_t w) { Negative8(p, uint32_t(w), 3, ch, true); },
                   [&](uint8_t* p, size_t w) { scalar::Negative8(p, uint32_t(w), 3, ch); });
      for (uint32_t depth : {10u, 12u, 16u}) {
        CompareForms(2, [&](size_t w) { return Rows16(w, ch); },
                     [&](uint8_t* p, size_t w) { Negative16(As<uint16_t>(p), uint32_t(w), 3, ch, depth, true); },
                     [&](uint8_t* p, size_t w) { scalar::Negative16(As<uint16_t>(p), uint32_t(w), 3, ch, depth); });
        CompareForms(2, [&](size_t w) { return Rows16(w, ch); },
                     [&](uint8_t* p, size_t w) { ClampDepth16(As<uint16_t>(p), uint32_t(w), 3, ch, depth, true); },
                     [&](uint8_t* p, size_t w) { scalar::ClampDepth16(As<uint16_t>(p), uint32_t(w), 3, ch, depth); });
      }
    }
    CompareForms(1, [](size_t w) { return Rows8(w, 1); },
                 [](uint8_t* p, size_t w) { SubtractBlack8(p, uint32_t(w), 3, 10, true); },
                 [](uint8_t* p, size_t w) { scalar::SubtractBlack8(p, uint32_t(w), 3, 10); });
    CompareForms(2, [](size_t w) { return Rows16(w, 1); },
                 [](uint8_t* p, size_t w) { SubtractBlack16(As<uint16_t>(p), uint32_t(w), 3, 0x106, true); },
                 [](uint8_t* p, size_t w) { scalar::SubtractBlack16(As<uint16_t>(p), uint32_t(w), 3, 0x106); });
    CompareForms(2, [](size_t w) { return Rows16(w, 1); },
                 [](uint8_t* p, size_t w) { ShiftLeft16(As<uint16_t>(p), uint32_t(w), 3, 4, true); },
                 [](uint8_t* p, size_t w) { scalar::ShiftLeft16(As<uint16_t>(p), uint32_t(w), 3, 4); });
    // The flat kernels take two rows of n with no padding between them, hence n * 2 bytes here and
    // n * 4 for 16-bit samples.
    CompareForms(1, [](size_t n) { return n * 2; },
                 [](uint8_t* p, size_t n) { SubtractSat8(uint32_t(n), 2, p, 100, true); },
                 [](uint8_t* p, size_t n) { scalar::SubtractSat8(uint32_t(n), 2, p, 100); });
    // A level above 0x7FFF, together with samples across the full 16 bits, catches a saturating
    // subtraction or comparison done as signed.
    CompareForms(2, [](size_t n) { return n * 4; },
                 [](uint8_t* p, size_t n) { SubtractSat16(uint32_t(n), 2, As<uint16_t>(p), 0x8106, true); },
                 [](uint8_t* p, size_t n) { scalar::SubtractSat16(uint32_t(n), 2, As<uint16_t>(p), 0x8106); });
    for (uint32_t depth : {9u, 10u, 12u, 16u}) {
      for (uint32_t ch : {1u, 3u, 4u}) {
        // Source rows at the arena offset, destination rows behind them.
        const auto bytes = [&](size_t w) { return Rows16(w, ch) + Rows8(w, ch); };
        CompareForms(2, bytes,
                     [&](uint8_t* p, size_t w) {
                       // The extra byte puts the destination at an odd address while the source
                       // stays even, so the two never share an alignment. It also moves the output
                       // one byte past bytes(w), which the arena's slack absorbs.
                       Depth16To8(As<uint16_t>(p), p + Rows16(w, ch) + 1, uint32_t(w), 3, ch, depth, true);
                     },
                     [&](uint8_t* p, size_t w) {
                       scalar::Depth16To8(As<uint16_t>(p), p + Rows16(w, ch) + 1, uint32_t(w), 3, ch, depth);
                     });
      }
    }
  });
}

// These kernels take no flag to choose a form; they return whether they did the work. The expected
// true matters, because a declined call would leave its arena unprocessed.
TEST(PixelKernels, GainAndUnsharpVectorFormsEqualScalarRules) {
  ForEachTarget([] {
    Rng rng(3);
    // Room for one gain per sample of two rows of kMaxRun, plus spare entries so the table can be
    // read from one element further on.
    std::vector<uint32_t> gain(kMaxRun * 2 + 8);
    for (auto& g : gain) g = rng.Next() % 12000;  // up to about 2.9x
    gain[5] = 0xFFFFFFFFu;                         // the 32-bit product wraps
    // Starting one entry later moves the gains by 4 bytes against the samples, so their loads
    // cannot depend on both pointers being aligned together.
    for (size_t shift : {0, 1}) {
      const uint32_t* g = gain.data() + shift;
      CompareForms(1, [](size_t n) { return n * 2; },
                   [&](uint8_t* p, size_t n) { EXPECT_TRUE(ApplyGain8(uint32_t(n), 2, p, g)); },
                   [&](uint8_t* p, size_t n) { scalar::ApplyGain8(uint32_t(n), 2, p, g); });
      CompareForms(2, [](size_t n) { return n * 4; },
                   [&](uint8_t* p, size_t n) { EXPECT_TRUE(ApplyGain16(uint32_t(n), 2, As<uint16_t>(p), 12, g)); },
                   [&](uint8_t* p, size_t n) { scalar::ApplyGain16(uint32_t(n), 2, As<uint16_t>(p), 12, g); });
    }
    for (int32_t threshold : {0, 5}) {
      // A negative amount reverses the sign of the correction, so both signs of the product go
      // through the shift and the clamp.
      for (int32_t amount : {1, 96, -40}) {
        // Source, blur and destination laid one after another in the arena.
        CompareForms(1, [](size_t w) { return Rows8(w, 3) * 3; },
                     [&](uint8_t* p, size_t w) {
                       const size_t n = Rows8(w, 3);
                       // The destination sits 3 bytes beyond the end of the blur, giving it an
                       // alignment unlike that of the source. Those bytes also fall in the arena's
                       // slack.
                       EXPECT_TRUE(UnsharpMask8(p, p + n, p + 2 * n + 3, uint32_t(w), 3, 3, amount, threshold));
                     },
                     [&](uint8_t* p, size_t w) {
                       const size_t n = Rows8(w, 3);
                       scalar::UnsharpMask8(p, p + n, p + 2 * n + 3, uint32_t(w), 3, 3, amount, threshold);
                     });
        CompareForms(2, [](size_t w) { return Rows16(w, 1) * 3; },
                     [&](uint8_t* p, size_t w) {
                       // Rows16 gives bytes, and the pointers below advance in samples, so the
                       // distance between the planes is halved.
                       const size_t n = Rows16(w, 1) / 2;
                       auto* s = As<uint16_t>(p);
                       EXPECT_TRUE(UnsharpMask16(s, s + n, s + 2 * n, uint32_t(w), 3, 1, 12, amount, threshold));
                     },
                     [&](uint8_t* p, size_t w) {
                       const size_t n = Rows16(w, 1) / 2;
                       auto* s = As<uint16_t>(p);
                       scalar::UnsharpMask16(s, s + n, s + 2 * n, uint32_t(w), 3, 1, 12, amount, threshold);
                     });
      }
    }
  });
}

// Both arenas start on a 64-byte boundary, so one shared offset gives image and dark frame equal
// alignment. The last part breaks that and expects a refusal.
TEST(PixelKernels, FrameSubtractionRunsOnlyAtEqualAlignment) {
  ForEachTarget([] {
    Arena image(512), dark(512);
    Rng rng(11);
    for (size_t off = 0; off < 64; ++off) {
      rng.Fill(image.mem, image.size);
      rng.Fill(dark.mem, dark.size);
      // The expected copy lives in a vector with its own alignment. That is fine for the
      // reference, since only the call under test has to meet the alignment condition.
      std::vector<uint8_t> expected(image.mem, image.mem + image.size);
      scalar::SubtractFrameSat8(200, 1, expected.data() + off, dark.mem + off);
      ASSERT_TRUE(SubtractFrameSat8(200, 1, image.mem + off, dark.mem + off));
      ASSERT_EQ(0, std::memcmp(expected.data(), image.mem, image.size)) << off;
    }
    // The dark frame keeps the bytes of the last 8-bit round; only the image needs fresh ones, as
    // it is what the subtraction overwrites.
    for (size_t off = 0; off < 64; off += 2) {
      rng.Fill(image.mem, image.size);
      std::vector<uint8_t> expected(image.mem, image.mem + image.size);
      scalar::SubtractFrameSat16(100, 1, As<uint16_t>(expected.data() + off), As<uint16_t>(dark.mem + off));
      ASSERT_TRUE(SubtractFrameSat16(100, 1, As<uint16_t>(image.mem + off), As<uint16_t>(dark.mem + off)));
      ASSERT_EQ(0, std::memcmp(expected.data(), image.mem, image.size)) << off;
    }
    // Different offsets from the alignment: declined, nothing touched.
    rng.Fill(image.mem, image.size);
    const std::vector<uint8_t> before(image.mem, image.mem + image.size);
    EXPECT_FALSE(SubtractFrameSat8(200, 1, image.mem, dark.mem + 2));
    EXPECT_FALSE(SubtractFrameSat16(100, 1, As<uint16_t>(image.mem + 2), As<uint16_t>(dark.mem)));
    EXPECT_EQ(0, std::memcmp(before.data(), image.mem, image.size));
  });
}

TEST(PixelKernels, DocumentedSampleValues) {
  ForEachTarget([] {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(simd);
      // Wrap versus saturation.
      std::vector<uint8_t> b8(64, 4);
      // 4 - 10 = -6, which wraps to 250 in 8 bits. The first and last samples are checked so both
      // ends of the run are covered.
      SubtractBlack8(b8.data(), 64, 1, 10, simd);
      EXPECT_EQ(250, b8[0]);
      EXPECT_EQ(250, b8[63]);
      // The wrapped result was written in place, so the samples are set back to 4 before the
      // saturating form gets the same subtraction.
      std::fill(b8.begin(), b8.end(), 4);
      SubtractSat8(64, 1, b8.data(), 10, simd);
      EXPECT_EQ(0, b8[0]);
      EXPECT_EQ(0, b8[63]);
      // 0x0105 - 0x0106 saturates to 0 at every position.
      std::vector<uint16_t> s16(77, 0x0105);
      SubtractSat16(77, 1, s16.data() + 0, 0x0106, simd);
      for (uint16_t v : s16) ASSERT_EQ(0, v);
      // Negative16 at 12 and 16 bits.
      std::vector<uint16_t> n16 = {0, 4095, 0, 4095, 0, 4095, 0, 4095, 0, 4095, 0, 4095, 0, 4095, 0, 4095, 0, 4095};
      // Each sample becomes 4095 - v. Index 16 lies past the first sixteen samples, so the end of
      // the row is checked as well as its start.
      Negative16(n16.data(), 18, 1, 1, 12, simd);
      EXPECT_EQ(4095, n16[0]);
      EXPECT_EQ(0, n16[1]);
      EXPECT_EQ(4095, n16[16]);
      std::vector<uint16_t> f16(40, 0x1234);
      Negative16(f16.data(), 40, 1, 1, 16, simd);
      // 0xFFFF - 0x1234 = 0xEDCB.
      EXPECT_EQ(0xEDCB, f16[39]);
      // Depth16To8 keeps the low byte: 1023 -> 255, 1024 -> 0 at 10 bits.
      std::vector<uint16_t> src(40);
      for (size_t i = 0; i < src.size(); ++i) src[i] = i % 2 ? 1024 : 1023;
      // The 0x55 fill makes a stored 0 distinguishable from a byte that was never written.
      std::vector<uint8_t> dst(40, 0x55);
      // At 10 bits the shift is 2: 1023 >> 2 = 255, while 1024 >> 2 = 256, whose low byte is 0.
      // Samples above the depth therefore wrap instead of clamping to 255.
      Depth16To8(src.data(), dst.data(), 40, 1, 1, 10, simd);
      EXPECT_EQ(255, dst[0]);
      EXPECT_EQ(0, dst[1]);
      EXPECT_EQ(0, dst[39]);
    }
    // Gains of 2.0 saturate at the limit.
    std::vector<uint8_t> g8(50, 200);
    // 8192 stands for 2.0, so 4096 is unity: 200 becomes 400 and stops at 255, and 3000 becomes
    // 6000 and stops at 4095, the 12-bit limit.
    std::vector<uint32_t> gain(50, 8192);
    ASSERT_TRUE(ApplyGain8(50, 1, g8.data(), gain.data()));
    EXPECT_EQ(255, g8[0]);
    EXPECT_EQ(255, g8[49]);
    std::vector<uint16_t> g16(50, 3000);
    ASSERT_TRUE(ApplyGain16(50, 1, g16.data(), 12, gain.data()));
    EXPECT_EQ(4095, g16[0]);
    EXPECT_EQ(4095, g16[49]);
    // The arithmetic shift rounds toward minus infinity: at amount 1 a sample 1 below
    // its blur loses 1, one 1 above keeps its value.
    std::vector<uint8_t> o = {100, 100, 100, 100}, blur = {101, 99, 101, 99}, out(4);
    ASSERT_TRUE(UnsharpMask8(o.data(), blur.data(), out.data(), 4, 1, 1, 1, 0));
    EXPECT_EQ((std::vector<uint8_t>{99, 100, 99, 100}), out);
  });
}

// The calls pass true, so the rule is checked through the vector entry points, on rows of three
// pixels where a whole-vector store would run over the pad and into the next row.
TEST(PixelKernels, ScalarRuleTouchesNoPadding) {
  // Rows of 3 one-channel pixels are padded to 4 bytes; the pad byte stays.
  std::vector<uint8_t> img = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
  Negative8(img.data(), 3, 2, 1, true);
  EXPECT_EQ((std::vector<uint8_t>{254, 253, 252, 0xEE, 251, 250, 249, 0xEE}), img);
  std::vector<uint16_t> img16 = {1, 2, 3, 0xEEEE, 4, 5, 6, 0xEEEE};
  ShiftLeft16(img16.data(), 3, 2, 4, true);
  EXPECT_EQ((std::vector<uint16_t>{16, 32, 48, 0xEEEE, 64, 80, 96, 0xEEEE}), img16);
  // A shift outside 1..15 changes nothing.
  ShiftLeft16(img16.data(), 3, 2, 16, true);
  EXPECT_EQ(16, img16[0]);
}

// --- Unpackers ---

// Packs samples as the camera does, into a buffer sized for the unpacked result.
std::vector<uint8_t> Pack12(const std::vector<uint16_t>& px, size_t trailer) {
  // Two pixels share three bytes: the low 8 bits of the first, then its high 4 bits beneath the
  // low 4 of the second, then the second's high 8. 0x234 and 0xAB1 pack to 34 12 AB.
  const size_t n = px.size();
  std::vector<uint8_t> buf(n * 2 + trailer + 32, 0xCD);
  for (size_t k = 0; 2 * k < n; ++k) {
    const uint16_t p0 = px[2 * k], p1 = 2 * k + 1 < n ? px[2 * k + 1] : 0;
    // Needs no bound check, unlike the next two: for odd n = 2m + 1 the packed size is 3m + 1, so
    // byte 3m still fits and the last pixel's high nibble is what gets dropped.
    buf[3 * k] = static_cast<uint8_t>(p0 & 0xFF);
    if (3 * k + 1 < n * 3 / 2) buf[3 * k + 1] = static_cast<uint8_t>((p0 >> 8) | ((p1 & 0xF) << 4));
    if (3 * k + 2 < n * 3 / 2) buf[3 * k + 2] = static_cast<uint8_t>(p1 >> 4);
  }
  // The trailer starts at the packed size rounded up to 16: 5 pixels take 7 bytes, so it begins at
  // byte 16.
  const size_t at = (n * 3 / 2 + 15) / 16 * 16;
  // Counting up from 0xA0 exposes a shifted or reordered trailer; the longest one used, 40 bytes,
  // ends at 0xC7 and so never equals the 0xCD fill.
  for (size_t i = 0; i < trailer; ++i) buf[at + i] = static_cast<uint8_t>(0xA0 + i);
  return buf;
}

std::vector<uint8_t> Pack10(const std::vector<uint16_t>& px, size_t trailer) {
  const size_t n = px.size();
  std::vector<uint8_t> buf(n * 2 + trailer + 32, 0xCD);
  // Rounds down, so an incomplete group keeps only part of its bytes: 5 pixels give 6 bytes, one
  // of them for the second group.
  const size_t packed = n * 5 / 4;
  for (size_t g = 0; 4 * g < n; ++g) {
    uint64_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
      const uint64_t p = 4 * g + i < n ? px[4 * g + i] : 0;
      v |= p << (10 * i);
    }
    // Pixels fill v from the low bits up, but bytes are stored from the top down. A cut group thus
    // keeps its high bytes and loses the low ones that hold its first pixels, which is why the
    // test cannot expect those pixels back.
    for (size_t i = 0; i < 5; ++i)
      if (5 * g + i < packed) buf[5 * g + i] = static_cast<uint8_t>(v >> (8 * (4 - i)));
  }
  const size_t at = (packed + 15) / 16 * 16;
  for (size_t i = 0; i < trailer; ++i) buf[at + i] = static_cast<uint8_t>(0xA0 + i);
  return buf;
}

// First pixel: 0x34 plus the low nibble of 0x12 shifted up 8, 0x234. Second: the high nibble of
// 0x12 plus 0xAB shifted up 4, 0xAB1.
TEST(UnpackRaw, TwelveBitExampleAndLayout) {
  std::vector<uint8_t> buf = {0x34, 0x12, 0xAB, 0, 0, 0, 0, 0};
  UnpackRaw12Pack(buf.data(), 0, 2, 1, true);
  uint16_t px[2];
  std::memcpy(px, buf.data(), 4);
  EXPECT_EQ(0x234, px[0]);
  EXPECT_EQ(0xAB1, px[1]);
}

// Input and output share one buffer and the output is longer, so unpacking must not overwrite
// packed bytes it has yet to read, nor the trailer before it is moved. The small and odd sizes put
// these regions closest together.
TEST(UnpackRaw, InPlaceWithTrailerOnEveryTargetAndSize) {
  ForEachTarget([] {
    Rng rng(5);
    for (uint32_t w : {1u, 2u, 3u, 5u, 8u, 13u, 16u, 31u, 64u, 97u}) {
      for (uint32_t h : {1u, 2u, 3u}) {
        for (uint32_t trailer : {0u, 7u, 40u}) {
          for (bool simd : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " trailer " << trailer << " simd " << simd);
            std::vector<uint16_t> px(size_t{w} * h);
            for (auto& p : px) p = static_cast<uint16_t>(rng.Next() & 0xFFF);
            auto b12 = Pack12(px, trailer);
            UnpackRaw12Pack(b12.data(), trailer, w, h, simd);
            for (size_t i = 0; i < px.size(); ++i) {
              uint16_t v;
              std::memcpy(&v, b12.data() + 2 * i, 2);
              // An odd last pixel has no second byte in the packed data: its high nibble reads 0.
              const uint16_t want = (px.size() % 2 && i + 1 == px.size()) ? px[i] & 0xFF : px[i];
              ASSERT_EQ(want, v) << "12-bit pixel " << i;
            }
            // The trailer must have moved from its 16-byte boundary to directly behind the
            // unpacked samples, at two bytes per pixel.
            for (size_t i = 0; i < trailer; ++i) ASSERT_EQ(0xA0 + i, b12[px.size() * 2 + i]);

            // Cuts the same samples to 10 bits, since Pack10 ORs them together unmasked and a
            // wider value would spill into its neighbour.
            for (auto& p : px) p &= 0x3FF;
            auto b10 = Pack10(px, trailer);
            UnpackRaw10Pack(b10.data(), trailer, w, h, simd);
            for (size_t i = 0; i < px.size(); ++i) {
              // The pixels of an incomplete last group come from bytes read as 0 past
              // the packed data; whole groups come back exactly.
              if (i >= px.size() / 4 * 4) continue;
              uint16_t v;
              std::memcpy(&v, b10.data() + 2 * i, 2);
              ASSERT_EQ(px[i], v) << "10-bit pixel " << i;
            }
            for (size_t i = 0; i < trailer; ++i) ASSERT_EQ(0xA0 + i, b10[px.size() * 2 + i]);
          }
        }
      }
    }
  });
}

TEST(UnpackRaw, TenBitBitLayout) {
  // v = 0x0123456789: pixel 0 = v & 0x3FF, 1 = bits 10..19, 2 = bits 20..29, 3 = v >> 30.
  std::vector<uint8_t> buf = {0x01, 0x23, 0x45, 0x67, 0x89, 0, 0, 0};
  // The expected pixels come to 0x389, 0x159, 0x234 and 0x4. Reading the five bytes in the
  // opposite order would give different values.
  UnpackRaw10Pack(buf.data(), 0, 4, 1, true);
  const uint64_t v = 0x0123456789ull;
  uint16_t px[4];
  std::memcpy(px, buf.data(), 8);
  EXPECT_EQ(v & 0x3FF, px[0]);
  EXPECT_EQ((v >> 10) & 0x3FF, px[1]);
  EXPECT_EQ((v >> 20) & 0x3FF, px[2]);
  // Needs no mask: v has 40 bits, so only the top 10 remain after the shift.
  EXPECT_EQ(v >> 30, px[3]);
}

// Functions that return bool must answer false when a buffer is null. The void ones have no result
// to check, so for them the test passes by returning without a crash.
TEST(PixelKernels, NullBuffersDeclineOrDoNothing) {
  uint8_t b[4] = {};
  uint32_t g[4] = {};
  EXPECT_FALSE(SubtractFrameSat8(4, 1, nullptr, b));
  EXPECT_FALSE(ApplyGain8(4, 1, b, nullptr));
  EXPECT_FALSE(UnsharpMask8(b, nullptr, b, 4, 1, 1, 1, 0));
  EXPECT_FALSE(ApplyGain16(4, 1, nullptr, 12, g));
  for (bool simd : {false, true}) {
    Negative8(nullptr, 4, 4, 1, simd);
    Negative16(nullptr, 4, 4, 1, 12, simd);
    SubtractBlack8(nullptr, 4, 4, 1, simd);
    SubtractBlack16(nullptr, 4, 4, 1, simd);
    ShiftLeft16(nullptr, 4, 4, 4, simd);
    SubtractSat8(4, 4, nullptr, 1, simd);
    SubtractSat16(4, 4, nullptr, 1, simd);
    Depth16To8(nullptr, b, 4, 1, 1, 12, simd);
    ClampDepth16(nullptr, 4, 4, 1, 12, simd);
  }
  UnpackRaw10Pack(nullptr, 0, 4, 4, true);
  UnpackRaw12Pack(nullptr, 0, 4, 4, true);
}

}  // namespace
}  // namespace vondra::kernels
