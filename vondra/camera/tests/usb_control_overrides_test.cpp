// What the USB family's control layer adds to the plain one, seen on simulated cameras:
// the device processor's white-balance and colour-matrix stages are switched on when the
// stream is prepared, bridge-mode devices load their defect tables at stream start, and
// the flicker mode goes to the pipeline.
#include <gtest/gtest.h>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "pipeline/settings_access.h"

namespace vondra {
namespace {

// Checks control-layer effects by reading the simulated device's registers and the pipeline's
// settings, not images, so Open removes the frame source. Two tests start a stream and look at the
// stage registers afterwards; the others ask the control object directly without streaming. The
// fixture closes the camera before its device goes.
class UsbControlOverrides : public test::UsbSimTest {
 protected:
  UsbControlOverrides() { TraceFlags.store(0); }
  ~UsbControlOverrides() override {
    if (cam_) cam_->close();
  }
  BaseImpl* Open(const char* persona) {
    dev_ = Attach(persona);
    dev_->SetFrameSource({});
    cam_ = OpenInternal(dev_->Path().c_str());
    return cam_;
  }
  // Does nothing; it gives start an event callback, which makes it a pull-mode start.
  static void Event(unsigned, void*) {}

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(UsbControlOverrides, StartingAnIspCameraWritesBothStageEnables) {
  ASSERT_NE(Open("usb-isp"), nullptr);
  ASSERT_NE(cam_->Control(), nullptr);
  ASSERT_TRUE(cam_->Control()->model->flags & model_flag::kIsp);
  // Both registers must read 0 after opening, so that the 1s below can only come from the start.
  EXPECT_EQ(dev_->Register16(0xFC00), 0);
  EXPECT_EQ(dev_->Register16(0xF800), 0);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Event, nullptr, this, nullptr, 0), S_OK);
  EXPECT_EQ(dev_->Register16(0xFC00), 1) << "white-balance stage";
  EXPECT_EQ(dev_->Register16(0xF800), 1) << "colour-matrix stage";
}

TEST_F(UsbControlOverrides, CamerasWithoutAnIspLeaveTheStageRegistersAlone) {
  ASSERT_NE(Open("usb"), nullptr);
  ASSERT_FALSE(cam_->Control()->model->flags & model_flag::kIsp);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Event, nullptr, this, nullptr, 0), S_OK);
  EXPECT_EQ(dev_->Register16(0xFC00), 0);
  EXPECT_EQ(dev_->Register16(0xF800), 0);
}

TEST_F(UsbControlOverrides, BridgeModeDevicesLoadDefectsAtStreamStart) {
  struct Case {
    const char* persona;
    bool atStart;
  };
  for (const Case c : {Case{"usb-2630", true}, Case{"usb", false}}) {
    SCOPED_TRACE(c.persona);
    ASSERT_NE(Open(c.persona), nullptr);
    // Asks only whether defects would be loaded at a start; no stream runs here.
    EXPECT_EQ(cam_->Control()->LoadDefectsAtStart(), c.atStart);
    cam_->close();
    cam_ = nullptr;
    bus_.DetachAll();
  }
}

TEST_F(UsbControlOverrides, TheFlickerModeReachesThePipeline) {
  ASSERT_NE(Open("usb"), nullptr);
  PlBase& control = *cam_->Control();
  ASSERT_TRUE(control.HasPipeline());
  for (const std::uint8_t mode : {1, 0, 2}) {
    control.SetLightFrequency(mode);
    // 255 is none of the modes tried, so the check fails if the pipeline callback never runs.
    std::uint8_t seen = 255;
    control.WithPipeline([&](auto& p) {
      seen = PL_Settings(p).lightFrequency;
      return S_OK;
    });
    EXPECT_EQ(seen, mode);
  }
}

}  // namespace
}  // namespace vondra
