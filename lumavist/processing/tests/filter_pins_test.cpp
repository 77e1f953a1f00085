// The filter kernels' output bytes, pinned: every convolution kernel, the rank filter and flat
// morphology over grey and colour pictures of many shapes (one-pixel rows and columns, odd
// sizes, pictures tall enough to be filtered in several bands, rows stored top-down). A faster
// kernel must give the same bytes. FILTER_PINS_PRINT=1 prints the table of today's hashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kernel_fixtures.h"
#include "processing/enhance_filters.h"
#include "processing/filter_kernels.h"
#include "processing/image_kernels.h"
#include "processing/morphology.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

std::uint64_t Fnv(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Random bytes, with runs so that ranks and minima are not all alike; channels differ.
PackedDib Picture(std::int32_t w, std::int32_t h, bool colour, bool topDown, std::uint32_t seed) {
  std::uint32_t s = seed * 2654435761u + 1;
  const auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  PackedDib p;
  if (colour) {
    std::vector<Rgb> px(n);
    for (auto& v : px) {
      const std::uint32_t r = next();
      v = (r & 0x700) == 0 ? Rgb{255, 255, 255} : (r & 0x7000) == 0 ? Rgb{0, 0, 0}
                                                                   : Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 16),
                                                                         static_cast<std::uint8_t>(r >> 24)};
    }
    p = ColourImage(w, h, 24, px);
  } else {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
      const std::uint32_t r = next();
      b = (r & 0x700) == 0 ? 255 : (r & 0x7000) == 0 ? 0 : static_cast<std::uint8_t>(r >> 16);
    }
    p = GreyImage(w, h, v);
  }
  if (topDown) {
    auto hd = p.Header();
    hd.biHeight = -hd.biHeight;
    p.SetHeader(hd);
  }
  return p;
}

struct Shape {
  std::int32_t w, h;
  bool topDown;
};
const Shape kShapes[] = {{1, 1, false},  {1, 6, false},  {6, 1, false},   {2, 2, false},  {3, 5, false},
                         {8, 7, false},  {33, 29, false}, {31, 27, true}, {61, 301, false}, {17, 203, true}};

// One hash over the operation's result on every shape, grey and colour, and its answer.
std::uint64_t PinOf(const std::function<int(PackedDib&)>& op) {
  std::uint64_t h = 1469598103934665603ull;
  std::uint32_t seed = 1;
  for (const Shape& s : kShapes)
    for (const bool colour : {false, true}) {
      PackedDib p = Picture(s.w, s.h, colour, s.topDown, seed++);
      const int r = op(p);
      h = Fnv(h, reinterpret_cast<const std::uint8_t*>(&r), sizeof r);
      h = Fnv(h, p.data(), p.size());
    }
  return h;
}

KERNAL Custom(std::vector<KernelOffset> offsets, std::vector<std::int32_t> weights, std::int32_t boost = 0,
              std::int32_t count = -1) {
  KERNAL k;
  k.width = 3;
  k.height = 3;
  k.anchorX = 1;
  k.anchorY = 1;
  k.boost = boost;
  k.count = count >= 0 ? count : static_cast<std::int32_t>(offsets.size());
  k.offsets = std::move(offsets);
  k.weights = std::move(weights);
  return k;
}

struct Case {
  std::string name;
  std::function<int(PackedDib&)> op;
  // For a convolution: the same written from the picture into a new block (a step on a
  // picture the undo history shares).
  std::function<int(const PackedDib&, PackedDib&)> into = {};
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::vector<std::u16string> convolutions{u"lopass 3x3", u"lopass 5x5", u"lopass 7x7",
                                           u"gauss 3x3",  u"gauss 5x5",  u"gauss 7x7"};
  for (const char16_t* n : BuiltInConvolutionNames()) convolutions.emplace_back(n);
  for (const auto& n : convolutions) {
    const KERNAL* k = BuiltInKernel(n);
    const std::string label(n.begin(), n.end());
    for (const auto& setting : {std::pair{1, 10}, std::pair{2, 7}, std::pair{1, 3}, std::pair{1, -4}}) {
      const int passes = setting.first, strength = setting.second;
      cases.push_back({"convolve " + label + " " + std::to_string(passes) + "/" + std::to_string(strength),
                       [k, passes, strength](PackedDib& p) { return DibConvolve(p, *k, passes, strength); },
                       [k, passes, strength](const PackedDib& from, PackedDib& to) {
                         return DibConvolveInto(from, to, *k, passes, strength);
                       }});
    }
  }
  // Hand-made records: a lopsided anchor and boost, a zero weight sum, weights whose sums need
  // 64 bits, a cell beyond the frame, a count below the cells listed, no cells.
  const std::vector<std::pair<std::string, KERNAL>> records{
      {"lopsided", Custom({{0, 0}, {1, 0}, {2, 1}, {-1, -2}}, {3, -1, 5, 2}, 40)},
      {"zero sum", Custom({{-1, 0}, {1, 0}, {0, 1}, {0, -1}}, {1, 1, -1, -1}, 128)},
      {"huge", Custom({{0, 0}, {1, 1}, {-1, -1}}, {2000000000, 2000000000, -1999999999}, -7)},
      {"huge boost", Custom({{0, 0}, {0, 1}}, {1, 1}, 2147483647)},
      {"far", Custom({{0, 0}, {9, -4}}, {1, 1})},
      {"counted", Custom({{0, 0}, {1, 0}, {0, 1}}, {1, 1, 1}, 0, 2)},
      {"empty", Custom({}, {})},
      // A power-of-two weight sum whose sums go below zero (the quotient truncates towards 0).
      {"negative quarter", Custom({{0, 0}, {1, 0}, {0, 1}}, {6, -3, 1}, 9)},
      // Sums of one weight (no shift) reaching past 256 either way, against a boost near -256.
      {"boosted down", Custom({{0, 0}, {1, 0}}, {3, -2}, -200)},
      // Weights all above 0 over a power of two, with a boost.
      {"boosted mean", Custom({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {1, 1, 1, 1}, 40)}};
  for (const auto& [label, kernel] : records)
    for (const int strength : {10, 6})
      cases.push_back({"convolve " + label + " " + std::to_string(strength),
                       [k = kernel, strength](PackedDib& p) { return DibConvolve(p, k, 2, strength); },
                       [k = kernel, strength](const PackedDib& from, PackedDib& to) {
                         return DibConvolveInto(from, to, k, 2, strength);
                       }});
  for (const int window : {1, 3, 4, 5, 7, 9})
    for (const int percentile : {0, 30, 50, 100})
      for (const int passes : {1, 2})
        cases.push_back({"rank " + std::to_string(window) + " " + std::to_string(percentile) + " " +
                             std::to_string(passes),
                         [=](PackedDib& p) { return DibRankFilter(p, window, passes, percentile); }});
  std::vector<std::pair<std::string, KERNAL>> elements;
  for (const char16_t* n : {u"Square 2x2", u"Row 3x1", u"Colomn 1x3", u"Cross 3x3", u"Circle 5x5", u"Circle 7x7",
                            u"Circle 11x11", u"Square 3x3", u"Square 5x5", u"Square 7x7", u"Ring 3x3", u"Ring 5x5",
                            u"Ring 7x7"})
    elements.emplace_back(std::string(n, n + std::char_traits<char16_t>::length(n)), *BuiltInKernel(n));
  elements.emplace_back("offside", Custom({{2, 1}, {3, -1}}, {0, 0}));
  elements.emplace_back("far", Custom({{0, 0}, {40, 0}}, {0, 0}));
  elements.emplace_back("counted", Custom({{0, 0}, {1, 0}, {0, 1}}, {0, 0, 0}, 0, 2));
  elements.emplace_back("empty", Custom({}, {}));
  for (const auto& [label, element] : elements)
    for (const int passes : {1, 2}) {
      const std::string tail = " " + label + " " + std::to_string(passes);
      cases.push_back({"erode" + tail, [e = element, passes](PackedDib& p) {
                         return (p.Header().biBitCount == 8 ? DibErode8 : DibErode24)(p, e.offsets, e.count, passes);
                       }});
      cases.push_back({"dilate" + tail, [e = element, passes](PackedDib& p) {
                         return (p.Header().biBitCount == 8 ? DibDilate8 : DibDilate24)(p, e.offsets, e.count, passes);
                       }});
      cases.push_back({"open" + tail, [e = element, passes](PackedDib& p) {
                         return (p.Header().biBitCount == 8 ? DibOpen8 : DibOpen24)(p, e, passes);
                       }});
      cases.push_back({"close" + tail, [e = element, passes](PackedDib& p) {
                         return (p.Header().biBitCount == 8 ? DibClose8 : DibClose24)(p, e, passes);
                       }});
    }
  return cases;
}

#include "filter_pins.inc"

TEST(FilterPins, EveryKernelGivesTodaysBytes) {
  const bool print = std::getenv("FILTER_PINS_PRINT") != nullptr;
  const std::vector<Case> cases = Cases();
  if (!print) {
    ASSERT_EQ(cases.size(), std::size(kPins)) << "a case was added or dropped: print the table again";
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::uint64_t h = PinOf(cases[i].op);
    if (print) std::printf("    {\"%s\", 0x%016llxull},\n", cases[i].name.c_str(), static_cast<unsigned long long>(h));
    if (i >= std::size(kPins)) continue;
    EXPECT_EQ(cases[i].name, kPins[i].name);
    EXPECT_EQ(h, kPins[i].hash) << cases[i].name;
  }
}

// A convolution written into a new block gives the bytes pinned for it in place; a refusal
// leaves the picture as it was.
TEST(FilterPins, ConvolutionsIntoANewBlockGiveTodaysBytes) {
  const std::vector<Case> cases = Cases();
  ASSERT_EQ(cases.size(), std::size(kPins));
  int checked = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].into) continue;
    const auto into = cases[i].into;
    const std::uint64_t h = PinOf([&into](PackedDib& p) {
      PackedDib to = PackedDib::AllocateForOverwrite(p.size());
      const int r = into(std::as_const(p), to);
      if (r != 0) p = std::move(to);
      return r;
    });
    EXPECT_EQ(h, kPins[i].hash) << cases[i].name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// The median and the 3 x 3 elements on pictures wide enough that a grey row fills the row
// kernels' vectors several times over, with odd tails, and on the narrowest pictures they
// change (three pixels each way).
TEST(FilterPins, WidePicturesGiveTodaysBytes) {
  const Shape shapes[] = {{203, 97, false}, {130, 70, true}, {3, 3, false}, {3, 67, false}, {67, 3, true}};
  std::vector<std::pair<std::string, std::function<int(PackedDib&)>>> ops;
  for (const int passes : {1, 2}) {
    const std::string tail = " " + std::to_string(passes);
    ops.emplace_back("median 3" + tail, [=](PackedDib& p) { return DibRankFilter(p, 3, passes, 50); });
    for (const char16_t* n : {u"Cross 3x3", u"Square 3x3"}) {
      const KERNAL e = *BuiltInKernel(n);
      const std::string label = std::string(n, n + std::char_traits<char16_t>::length(n)) + tail;
      ops.emplace_back("erode " + label, [=](PackedDib& p) {
        return (p.Header().biBitCount == 8 ? DibErode8 : DibErode24)(p, e.offsets, e.count, passes);
      });
      ops.emplace_back("dilate " + label, [=](PackedDib& p) {
        return (p.Header().biBitCount == 8 ? DibDilate8 : DibDilate24)(p, e.offsets, e.count, passes);
      });
      ops.emplace_back("open " + label, [=](PackedDib& p) { return (p.Header().biBitCount == 8 ? DibOpen8 : DibOpen24)(p, e, passes); });
      ops.emplace_back("close " + label,
                       [=](PackedDib& p) { return (p.Header().biBitCount == 8 ? DibClose8 : DibClose24)(p, e, passes); });
    }
  }
  const bool print = std::getenv("FILTER_PINS_PRINT") != nullptr;
  if (!print) {
    ASSERT_EQ(ops.size(), std::size(kWidePins));
  }
  for (std::size_t i = 0; i < ops.size(); ++i) {
    std::uint64_t h = 1469598103934665603ull;
    std::uint32_t seed = 101;
    for (const Shape& s : shapes)
      for (const bool colour : {false, true}) {
        PackedDib p = Picture(s.w, s.h, colour, s.topDown, seed++);
        const int r = ops[i].second(p);
        h = Fnv(h, reinterpret_cast<const std::uint8_t*>(&r), sizeof r);
        h = Fnv(h, p.data(), p.size());
      }
    if (print) std::printf("    {\"%s\", 0x%016llxull},\n", ops[i].first.c_str(), static_cast<unsigned long long>(h));
    if (print) continue;
    EXPECT_EQ(ops[i].first, kWidePins[i].name);
    EXPECT_EQ(h, kWidePins[i].hash) << ops[i].first;
  }
}

// The quarter and half turns over every pixel layout the Image menu turns, large enough for
// the turn to be shared among threads.
TEST(RotatePins, QuarterAndHalfTurnsGiveTodaysBytes) {
  struct Turn {
    std::uint16_t bits;
    std::int32_t w, h;
    bool topDown;
  };
  const Turn turns[] = {{8, 1, 1, false},    {8, 7, 3, false},    {8, 301, 97, false}, {8, 97, 301, true},
                        {24, 1, 5, false},   {24, 5, 1, false},   {24, 33, 65, false}, {24, 301, 130, false},
                        {24, 131, 257, true}, {32, 67, 35, false}, {16, 45, 71, false}, {48, 23, 41, true},
                        {1, 37, 29, false},  {4, 29, 37, false}};
  const bool print = std::getenv("FILTER_PINS_PRINT") != nullptr;
  std::vector<std::uint64_t> hashes;
  for (const Turn& t : turns) {
    lumavist::image::BitmapInfoHeader hd;
    hd.biWidth = t.w;
    hd.biHeight = t.h;
    hd.biBitCount = t.bits;
    for (const int angle : {90, 180, 270}) {
      PackedDib p = lumavist::image::NewPackedDib(hd);
      ASSERT_TRUE(p);
      if (t.topDown) {
        auto flipped = p.Header();
        flipped.biHeight = -flipped.biHeight;
        p.SetHeader(flipped);
      }
      std::uint32_t s = 12345u + static_cast<std::uint32_t>(t.w * 7 + t.h);
      for (std::size_t i = 40; i < p.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        p.data()[i] = static_cast<std::uint8_t>(s >> 24);
      }
      const bool turned = DibRotate(p, angle, 3);
      hashes.push_back(Fnv(turned ? 1469598103934665603ull : 7, p.data(), p.size()));
      if (print) std::printf("    0x%016llxull,\n", static_cast<unsigned long long>(hashes.back()));
    }
  }
  if (print) return;
  ASSERT_EQ(hashes.size(), std::size(kTurnPins));
  for (std::size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(hashes[i], kTurnPins[i]) << "turn " << i;
}

}  // namespace
