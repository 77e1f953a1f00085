// What the tests of the CMOS families 12, 15, 16 and 18 share: a camera object of a family's
// own class on its simulated camera (opened through the class's factory), and a stream check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "sensors/tests/frame_means.h"
#include "sim/sim_usb_device.h"

namespace vondra::test {

class WindowFamilyTest : public UsbSimTest {
 protected:
  WindowFamilyTest() { TraceFlags.store(0); }
  ~WindowFamilyTest() override { Close(); }

  template <class Impl>
  Impl* Open(const char* persona, std::uint16_t productId) {
    Close();
    dev_ = Attach(persona);
    BaseImpl* cam = Impl::Create(ProcessLibrary().Host(), dev_->Path().c_str(), Store(), ModelFor(productId));
    cam_ = cam;
    EXPECT_EQ(cam->OpenResult(), S_OK) << persona;
    dev_->ClearLog();
    return static_cast<Impl*>(cam);
  }
  void Close() {
    if (cam_) cam_->close();
    cam_ = nullptr;
  }
  static PlBase* ControlOf(BaseImpl* cam) { return dynamic_cast<PlBase*>(cam); }

  // Frames twice as bright for twice the exposure (manual exposure, unity gain).
  void ExpectBrightnessFollowsExposure(BaseImpl* cam, std::uint32_t us) {
    cam->Store()->rawOn = true;
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
    ASSERT_EQ(cam->put_ExpoTime(us), S_OK);
    FrameMeans<std::uint8_t> frames;
    ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr,
                         nullptr, nullptr, nullptr, 0),
              S_OK);
    const double once = frames.Settled(1);
    ASSERT_GT(once, 0.0);
    ASSERT_EQ(cam->put_ExpoTime(2 * us), S_OK);
    const double twice = frames.Settled(1, once);
    EXPECT_NEAR(twice / once, 2.0, 0.06) << once << " " << twice;
    ExpectRangeEnds(cam, *cam->Model());
    cam->stop();
  }

  // The model's exposure and gain range ends, as the simulated sensor sees them programmed:
  // the time within a few sensor lines (a tenth of a millisecond or so), the gain within a step.
  void ExpectRangeEnds(BaseImpl* cam, const CameraModel& model) {
    const auto programmed = [&] {
      sim::SensorExposure e;
      dev_->WithSensorModel([&](sim::SensorModel& s) { e = s.Exposure({}); });
      return e;
    };
    for (const std::uint32_t us : {model.expoMin, model.expoMax}) {
      ASSERT_EQ(cam->put_ExpoTime(us), S_OK) << us;
      EXPECT_NEAR(programmed().timeUs, us, std::max(us * 0.01, 300.0)) << us;
    }
    for (const std::uint16_t gain : {model.gainMin, model.gainMax}) {
      ASSERT_EQ(cam->put_ExpoAGain(gain), S_OK) << gain;
      EXPECT_NEAR(programmed().gainPercent, gain, gain * 0.03 + 1) << gain;
    }
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

}  // namespace vondra::test
