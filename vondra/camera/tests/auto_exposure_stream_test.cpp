// Auto exposure on a streaming simulated camera: each frame the test queues shows a scene
// exposed with the time and gain the control layer last sent, and the search running on
// the camera's frame thread brings it to the target and reports convergence as event 13.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "control/pl_base.h"
#include "pipeline/settings_access.h"
#include "vondra/options.h"
#include "device/tests/usb_test_support.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

constexpr std::uint32_t kW = 1280, kH = 1024;  // "usb": colour RAW8

struct Codes {
  std::mutex m;
  std::vector<unsigned> seen;
  static void Event(unsigned code, void* ctx) {
    auto* c = static_cast<Codes*>(ctx);
    std::lock_guard<std::mutex> lock(c->m);
    c->seen.push_back(code);
  }
  int Count(unsigned code) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<int>(std::count(seen.begin(), seen.end(), code));
  }
};

class AutoExposureStream : public test::UsbSimTest {
 protected:
  AutoExposureStream() { TraceFlags.store(0); }
  ~AutoExposureStream() override {
    if (cam_) cam_->close();
  }
  Codes codes_;
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(AutoExposureStream, ConvergesOnTheSceneAndReportsIt) {
  for (const std::uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    dev_ = Attach("usb");
    dev_->SetFrameSource({});
    cam_ = OpenInternal(dev_->Path().c_str());
    ASSERT_NE(cam_, nullptr);
    PlBase& control = *cam_->Control();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Codes::Event, nullptr, &codes_,
                          nullptr, 0),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(control.SetAutoExpoEnable(mode)));
    // The scene shows the target at 60 ms and unity gain.
    auto level = [&] {
      const double v = 120.0 * control.lastExpoTime.load() * control.gain.load() / 100.0 / 60000.0;
      return static_cast<std::uint8_t>(std::min(255.0, std::floor(v)));
    };
    std::vector<std::uint8_t> image(std::size_t{kW} * kH * 3 + 64);
    std::uint8_t last = 0;
    int frames = 0;
    for (; frames < 60 && codes_.Count(13) == 0; ++frames) {
      const int images = codes_.Count(VONDRA_EVENT_IMAGE);
      last = level();
      clock_.Advance(50);
      dev_->QueueFrame(std::vector<std::uint8_t>(std::size_t{kW} * kH, last));
      ASSERT_TRUE(testsupport::WaitUntil([&] { return codes_.Count(VONDRA_EVENT_IMAGE) > images; }));
      ASSERT_EQ(cam_->pull_image_wait(1000, image.data(), 24, 0, nullptr), S_OK);
    }
    ASSERT_LT(frames, 60) << "no convergence";
    EXPECT_LT(std::abs(int{last} - 120), 5);
    EXPECT_EQ(codes_.Count(14), 0);
    if (mode == 2) {
      std::uint32_t now = 9;
      control.WithPipeline([&](auto& p) {
        now = PL_Settings(p).aeEnable;
        return S_OK;
      });
      EXPECT_EQ(now, 0u) << "once mode switches itself off";
    }
    cam_->close();
    cam_ = nullptr;
    bus_.DetachAll();
    std::lock_guard<std::mutex> lock(codes_.m);
    codes_.seen.clear();
  }
}

// Digital binning that adds 2 x 2 samples makes the picture four times the raw frame: auto
// exposure judges the picture, so a binned picture settles on the target as an unbinned one
// does instead of staying white.
TEST_F(AutoExposureStream, ABinnedPictureSettlesLikeAnUnbinnedOne) {
  struct Settled {
    int frames = 0;
    std::uint8_t raw = 0;
    double pictureMean = 0;
  };
  const auto run = [&](int binning, std::uint32_t width, std::uint32_t height) {
    Settled out;
    dev_ = Attach("usb");
    dev_->SetFrameSource({});
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    if (!cam_) return out;
    PlBase& control = *cam_->Control();
    EXPECT_TRUE(SUCCEEDED(cam_->putAccessoryOption(VONDRA_OPTION_BINNING, binning)));
    EXPECT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Codes::Event, nullptr, &codes_,
                          nullptr, 0),
              S_OK);
    EXPECT_TRUE(SUCCEEDED(control.SetAutoExpoEnable(1)));
    // The raw scene shows the target at 60 ms and unity gain.
    auto level = [&] {
      const double v = 120.0 * control.lastExpoTime.load() * control.gain.load() / 100.0 / 60000.0;
      return static_cast<std::uint8_t>(std::min(255.0, std::floor(v)));
    };
    std::vector<std::uint8_t> image(std::size_t{kW} * kH * 3 + 64);
    for (; out.frames < 80 && codes_.Count(13) == 0; ++out.frames) {
      const int images = codes_.Count(VONDRA_EVENT_IMAGE);
      out.raw = level();
      clock_.Advance(50);
      dev_->QueueFrame(std::vector<std::uint8_t>(std::size_t{kW} * kH, out.raw));
      if (!testsupport::WaitUntil([&] { return codes_.Count(VONDRA_EVENT_IMAGE) > images; })) break;
      if (cam_->pull_image_wait(1000, image.data(), 24, 0, nullptr) != S_OK) break;
    }
    // The picture the user gets at that exposure: its middle, away from the edges.
    std::uint64_t sum = 0, n = 0;
    const std::size_t stride = (std::size_t{width} * 3 + 3) & ~std::size_t{3};
    for (std::uint32_t y = height / 4; y < height * 3 / 4; ++y)
      for (std::uint32_t x = width / 4 * 3; x < width * 3 / 4 * 3; ++x, ++n) sum += image[y * stride + x];
    out.pictureMean = n ? static_cast<double>(sum) / static_cast<double>(n) : 0;
    cam_->close();
    cam_ = nullptr;
    bus_.DetachAll();
    std::lock_guard<std::mutex> lock(codes_.m);
    codes_.seen.clear();
    return out;
  };
  const Settled plain = run(1, kW, kH);
  ASSERT_LT(plain.frames, 80) << "no convergence unbinned";
  const Settled added = run(0x02, kW / 2, kH / 2);  // factor 2, method "add" (sum clipped at white)
  ASSERT_LT(added.frames, 80) << "no convergence with 2 x 2 added";
  EXPECT_LT(added.pictureMean, 240) << "the binned picture stayed white";
  EXPECT_NEAR(added.pictureMean, plain.pictureMean, 10);
  EXPECT_NEAR(added.raw, 30, 5) << "a quarter of the raw level makes the target";
}

}  // namespace
}  // namespace vondra
