// Steady-state frames make no heap allocation: a counting operator new around frames
// after the first ones, through the band threads, for 8-bit and deep input and every
// colour output kind, with the histogram stages on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "pipeline/frame_drivers.h"
#include "pipeline/pipeline.h"
#include "pipeline/settings_access.h"
#include "test_support.h"
#include "testsupport/counting_new.h"

namespace vondra {
namespace {

using test::FakeServices;

struct AllocCase {
  bool deep;
  std::uint32_t outputKind;
  std::uint32_t processors;
  std::uint8_t method = 0;  // demosaic method
};

template <class T>
long AllocationsPerSteadyFrames(const AllocCase& c, std::int32_t w, std::int32_t h, int frames) {
  FakeServices services;
  services.processors = c.processors;
  auto p = test::MakePipeline<T>(services, test::ColourModel(), {c.deep ? std::uint8_t{2} : std::uint8_t{0},
                                                                 c.outputKind, w, h, true, 2, true});
  EXPECT_TRUE(p);
  if (!p) return -1;
  PL_Start(p.get());
  PL_SetDemosaic(*p, c.method, true, false);
  const std::uint32_t channels = ChannelsOfOutputKind(c.outputKind);
  const bool wide = c.outputKind == kOutputRgb48 || c.outputKind == kOutputRgb64;
  std::vector<T> raw(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<T>((i * 13) % (sizeof(T) == 1 ? 256 : 4096));
  std::vector<std::uint8_t> out8(OutputRowPitch<std::uint8_t>(w, channels) * h);
  std::vector<std::uint16_t> out16(OutputRowPitch<std::uint16_t>(w, channels) * h);
  auto frame = [&] {
    p->histogramRequest = 1;
    if constexpr (sizeof(T) == 1) {
      PL_ProcessBayer(*p, raw.data(), out8.data(), nullptr, 1, false, nullptr);
    } else {
      PL_ProcessBayer(*p, raw.data(), wide ? static_cast<void*>(out16.data()) : out8.data(), nullptr, nullptr, 1,
                      false, nullptr);
    }
  };
  for (int i = 0; i < 3; ++i) frame();  // first frames may size their buffers
  const long before = testsupport::allocationCount.load();
  for (int i = 0; i < frames; ++i) frame();
  const long after = testsupport::allocationCount.load();
  PL_Stop(p.get());
  return after - before;
}

TEST(PipelineAllocations, NonePerFrameAfterTheFirstFrames) {
  const AllocCase cases[] = {{false, kOutputRgb24, 1}, {false, kOutputRgb24, 8}, {false, kOutputRgb32, 4},
                             {true, kOutputRgb24, 1},  {true, kOutputRgb24, 8},  {true, kOutputRgb32, 8},
                             {true, kOutputRgb48, 8},  {true, kOutputRgb64, 4}};
  for (const AllocCase& c : cases) {
    const long n = c.deep ? AllocationsPerSteadyFrames<std::uint16_t>(c, 96, 41, 10)
                          : AllocationsPerSteadyFrames<std::uint8_t>(c, 96, 41, 10);
    EXPECT_EQ(n, 0) << "deep " << c.deep << " kind " << c.outputKind << " processors " << c.processors;
  }
}

// The whole-frame demosaics in bands: their per-worker scratch is sized by the first
// frames and kept.
TEST(PipelineAllocations, NonePerFrameWithEveryDemosaicMethod) {
  for (const std::uint8_t method : {1, 2, 3}) {
    for (const std::uint32_t processors : {1u, 8u}) {
      const AllocCase c8{false, kOutputRgb24, processors, method};
      const AllocCase c16{true, kOutputRgb24, processors, method};
      EXPECT_EQ(AllocationsPerSteadyFrames<std::uint8_t>(c8, 96, 41, 5), 0)
          << "method " << int(method) << " processors " << processors;
      EXPECT_EQ(AllocationsPerSteadyFrames<std::uint16_t>(c16, 96, 41, 5), 0)
          << "deep, method " << int(method) << " processors " << processors;
    }
  }
}

// The counter itself counts: a vector's storage is one allocation.
TEST(PipelineAllocations, TheCounterSeesAnAllocation) {
  const long before = testsupport::allocationCount.load();
  auto* v = new std::vector<int>(100);
  const long after = testsupport::allocationCount.load();
  delete v;
  EXPECT_EQ(after - before, 2);
}

}  // namespace
}  // namespace vondra
