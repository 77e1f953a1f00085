// The control layer on the simulated USB camera: a device class built as the model
// classes are (the USB device and the control layer in one object), opened over the
// simulated bus, prepared and started. What the layer decides must arrive in the
// camera's registers and tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "api/library.h"
#include "control/pl_base.h"
#include "device/cusb.h"
#include "device/tests/usb_test_support.h"
#include "pipeline/white_balance.h"

namespace vondra {
namespace {

constexpr std::uint16_t kIspPid = 0x132B;

// The device and its control layer in one object, as every device class is.
class SimIspCamera final : public CUsb, public PlBase {
 public:
  SimIspCamera(std::uint8_t* owner, const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model,
               Implcfg* cfg)
      : CUsb(ProcessLibrary().Host(), owner, 1, model, cfg, dev->Path().c_str(), 4, 0),
        PlBase(model, cfg, this, ProcessLibrary().Config()) {}
};

class ControlOnSimulator : public test::UsbSimTest {
 protected:
  std::unique_ptr<Implcfg> MemoryStore() {
    ImplcfgDefaults d;
    d.cfgEeprom = true;
    return std::make_unique<Implcfg>(u"VD12300C", nullptr, d);
  }
  std::uint8_t resolution_ = 0;
};

TEST_F(ControlOnSimulator, StartPushesTheModelGainsMatrixAndToneTableIntoTheIsp) {
  const CameraModel* model = ModelFor(kIspPid);
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(model->flags & model_flag::kIsp);
  auto dev = Attach("usb-isp");
  auto store = MemoryStore();
  store->ispMode = 1;  // the camera's own processor does white balance, matrix and tone
  SimIspCamera camera(&resolution_, dev, model, store.get());
  ASSERT_EQ(camera.bOpenUSB(true, false), S_OK);
  camera.OpenState = S_OK;

  camera.PlbFirstOpen1();
  camera.PlbFirstOpen2();
  ASSERT_TRUE(camera.HasPipeline());
  camera.InitPipeLineStep1(2);
  camera.InitPipeLineStep2();
  EXPECT_TRUE(camera.ispOn);

  // Neutral temperature and tint: the camera receives the model's initial gains
  // relative to the smallest (green).
  EXPECT_EQ(dev->Register16(0xD400), model->wbGain[0] * 256 / model->wbGain[1]);
  EXPECT_EQ(dev->Register16(0xD600), 256);
  EXPECT_EQ(dev->Register16(0xD800), model->wbGain[2] * 256 / model->wbGain[1]);
  // The colour matrix reached the camera: never an all-zero one.
  EXPECT_NE(dev->Register16(0x6000), 0);
  EXPECT_NE(dev->Register16(0x6800), 0);
  EXPECT_NE(dev->Register16(0x7000), 0);

  // A warmer white balance: the camera gets the effective gains (user x initial)
  // relative to the smallest.
  ASSERT_EQ(camera.SetTempTint(3000, 1000), S_OK);
  std::int32_t user[3];
  TempTintToRgbGain(3000, 1000, user);
  std::int64_t e[3];
  for (int c = 0; c < 3; ++c) e[c] = std::int64_t{user[c]} * model->wbGain[c];
  const std::int64_t m = std::min({e[0], e[1], e[2]});
  EXPECT_EQ(dev->Register16(0xD400), e[0] * 256 / m);
  EXPECT_EQ(dev->Register16(0xD600), e[1] * 256 / m);
  EXPECT_EQ(dev->Register16(0xD800), e[2] * 256 / m);

  // The AE rectangle reaches the camera in its bottom-up coordinates.
  const auto [w, h] = camera.FrameSize();
  ASSERT_EQ(camera.SetAEAuxRect(RoiRect{100, 40, 300, 140}), S_OK);
  EXPECT_EQ(dev->Register16(0x7200), 100 / 4);
  EXPECT_EQ(dev->Register16(0x7400), h - 140);
  EXPECT_EQ(dev->Register16(0x7600), 200 / 4);
  EXPECT_EQ(dev->Register16(0x7800), 100);
  (void)w;
  camera.StopPipeline();
}

TEST_F(ControlOnSimulator, AnIspNotInUseIsSetNeutral) {
  const CameraModel* model = ModelFor(kIspPid);
  ASSERT_NE(model, nullptr);
  auto dev = Attach("usb-isp");
  auto store = MemoryStore();
  store->ispMode = -1;
  SimIspCamera camera(&resolution_, dev, model, store.get());
  ASSERT_EQ(camera.bOpenUSB(true, false), S_OK);
  camera.OpenState = S_OK;
  camera.PlbFirstOpen1();
  camera.PlbFirstOpen2();
  camera.InitPipeLineStep1(2);
  camera.InitPipeLineStep2();
  EXPECT_EQ(dev->Register16(0xD400), 256);
  EXPECT_EQ(dev->Register16(0xD600), 256);
  EXPECT_EQ(dev->Register16(0xD800), 256);
  // Identity matrix: the diagonal registers carry the same coefficient, the others 0.
  EXPECT_EQ(dev->Register16(0x6000), dev->Register16(0x6800));
  EXPECT_EQ(dev->Register16(0x6000), dev->Register16(0x7000));
  EXPECT_EQ(dev->Register16(0x6200), 0);
  // An identity tone table went out as data-port blocks.
  EXPECT_FALSE(dev->Log(0xD9).empty());
  // The software white balance does not reach the camera while its ISP is not in use.
  dev->ClearLog();
  ASSERT_EQ(camera.SetTempTint(3000, 1000), S_OK);
  EXPECT_TRUE(dev->Log(0x0B).empty());
  camera.StopPipeline();
}

}  // namespace
}  // namespace vondra
