// The simulated cameras' frames, every way they are made, sit in storage advised for huge
// pages when they are frame-sized, and hold the pattern they always held.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/heap_tuning.h"
#include "sim/sensor_scene.h"
#include "sim/sim_usb_device.h"
#include "sim/wire_encode.h"
#include "testsupport/huge_pages.h"

namespace vondra::sim {
namespace {

bool FrameAdvised(const std::vector<std::uint8_t>& v) {
  const auto at = reinterpret_cast<std::uintptr_t>(v.data());
  const auto firstWhole = (at + platform::kHugePageBytes - 1) & ~(platform::kHugePageBytes - 1);
  return testsupport::AdvisedForHugePages(reinterpret_cast<const void*>(firstWhole));
}

TEST(SimFrameMemory, FrameSizedFramesAreAdvisedAndKeepTheirPattern) {
  // A small frame first, while no advised memory has been freed into the heap: less than two
  // huge pages is left as the heap gives it.
  const std::vector<std::uint8_t> small = CounterFrame(3, 64 * 1024);
  EXPECT_FALSE(FrameAdvised(small));
  EXPECT_EQ(small[100], static_cast<std::uint8_t>(103));

  constexpr std::uint32_t kW = 4096, kH = 1536;  // 6 MiB of 8-bit samples
  constexpr std::size_t kPixels = std::size_t{kW} * kH;
  // An 8-bit grey level per pixel, and three of them for the colour encoders.
  const std::vector<std::uint8_t> grey(2 * kPixels, 0x21);
  const std::vector<std::uint8_t> bgr(3 * kPixels, 0x80);
  struct Case {
    std::string name;
    std::function<std::vector<std::uint8_t>()> make;
    std::size_t bytes;
    std::size_t probe;   // a byte whose value the rule gives
    std::uint8_t value;
  };
  const std::vector<Case> cases = {
      {"counter", [] { return CounterFrame(7, kW * kH); }, kPixels, 1000, static_cast<std::uint8_t>(1000 + 7)},
      {"colour bars", [] { return ColourBarsFrame(kW, kH, 1, 0, kW * kH); }, kPixels, kPixels - 1, 0},
      {"field scene", [] { return SceneFrame(SensorScene{}, kW, kH, 1, kW * kH + 64); }, kPixels + 64, kPixels + 5, 0},
      {"YUV 4:2:2", [&] { return EncodeYuv422(bgr.data(), kPixels, true, 2 * kPixels + 16); }, 2 * kPixels + 16,
       2 * kPixels + 3, 0},
      {"YUV 4:4:4", [&] { return EncodeYuv444(bgr.data(), kPixels, 3 * kPixels + 8); }, 3 * kPixels + 8,
       3 * kPixels + 1, 0},
      {"RAW10", [&] { return PackRaw10(grey.data(), kPixels, kPixels * 5 / 4); }, kPixels * 5 / 4, 0, 0x48},
      {"RAW12", [&] { return PackRaw12(grey.data(), kPixels, kPixels * 3 / 2); }, kPixels * 3 / 2, 0, 0x21},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> f = c.make();
    ASSERT_EQ(f.size(), c.bytes) << c.name;
    EXPECT_TRUE(FrameAdvised(f)) << c.name;
    EXPECT_EQ(f[c.probe], c.value) << c.name;
  }
}

}  // namespace
}  // namespace vondra::sim
