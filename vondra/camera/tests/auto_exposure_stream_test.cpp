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

}  // namespace
}  // namespace vondra
