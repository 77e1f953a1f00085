// The simulator's feature records: a pixel-format list with the device's own HDR format,
// three choices, three conversion gains, and a heater whose level reaches the device.
#include <gtest/gtest.h>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "device/tests/usb_test_support.h"
#include "models/camera_model.h"
#include "sim/sim_models.h"
#include "vondra/options.h"

namespace vondra {
namespace {

namespace mf = model_flag;

class SimFeatureModels : public test::UsbSimTest {
 protected:
  ~SimFeatureModels() override {
    if (cam_) cam_->close();
  }
  BaseImpl* Open(const char* persona) {
    dev_ = Attach(persona);
    cam_ = OpenInternal(dev_->Path().c_str());
    return cam_;
  }
  int Option(unsigned option) {
    int v = -1;
    EXPECT_EQ(cam_->get_Option(option, &v), S_OK) << option;
    return v;
  }
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(SimFeatureModels, RecordsCarryTheirFlags) {
  struct Case {
    const char* persona;
    std::uint16_t productId;
    std::uint64_t flags;
    std::uint64_t absent;
  };
  const Case cases[] = {
      {"usb-formats", sim::kFormatListProductId,
       mf::kRaw8 | mf::kRaw10 | mf::kRaw12 | mf::kRaw16 | mf::kRgb888 | mf::kConversionGain,
       mf::kConversionGainHdr | mf::kConversionGain3 | mf::kMono},
      {"usb-threeformat", sim::kThreeFormatProductId,
       mf::kRaw8 | mf::kRaw12 | mf::kConversionGain | mf::kConversionGain3, mf::kRaw16 | mf::kConversionGainHdr},
      {"usb-mono-heat", sim::kHeatedMonoProductId,
       mf::kMono | mf::kHeater | mf::kTecTarget | mf::kConversionGain | mf::kConversionGainHdr, mf::kConversionGain3},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(sim::UsbPersona(c.persona).has_value()) << c.persona;
    const CameraModel* m = ModelTable().FindByProductId(c.productId);
    ASSERT_NE(m, nullptr) << c.persona;
    EXPECT_EQ(m->flags & c.flags, c.flags) << c.persona;
    EXPECT_EQ(m->flags & c.absent, 0u) << c.persona;
    EXPECT_NE(ModelTable().FactoryOf(m), nullptr) << c.persona;
  }
  // The base records keep the family's device class.
  EXPECT_EQ(ModelTable().FactoryOf(ModelTable().FindByProductId(0x6130)),
            ModelTable().FactoryOf(ModelTable().FindByProductId(sim::kSelfTriggerProductId)));
}

TEST_F(SimFeatureModels, DeviceAddsItsHdrFormatAndTheCameraTakesIt) {
  ASSERT_NE(Open("usb-formats"), nullptr);
  std::uint32_t count = 0, code = 0;
  ASSERT_EQ(cam_->get_DeviceListValue(-1, &count), S_OK);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(cam_->get_DeviceListValue(0, &code), S_OK);
  EXPECT_EQ(code, sim::kOwnHdrPixelFormat);
  EXPECT_EQ(cam_->get_DeviceListValue(1, &code), E_INVALIDARG);
  EXPECT_EQ(Option(VONDRA_OPTION_PIXEL_FORMAT), 0);
  for (int format : {2, 17, 8, 4, 0}) {
    EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, format), S_OK) << format;
    EXPECT_EQ(Option(VONDRA_OPTION_PIXEL_FORMAT), format);
  }
  // Not one of the camera's formats.
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, 3), E_NOTIMPL);
  // Two conversion gains only.
  for (int cg : {0, 1}) {
    EXPECT_GE(cam_->putAccessoryOption(VONDRA_OPTION_CG, cg), 0) << cg;
    EXPECT_EQ(Option(VONDRA_OPTION_CG), cg);
  }
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_CG, 2), E_INVALIDARG);
}

TEST_F(SimFeatureModels, ThreeConversionGains) {
  ASSERT_NE(Open("usb-threeformat"), nullptr);
  for (int cg : {2, 0, 1}) {
    EXPECT_GE(cam_->putAccessoryOption(VONDRA_OPTION_CG, cg), 0) << cg;
    EXPECT_EQ(Option(VONDRA_OPTION_CG), cg);
  }
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_CG, 3), E_INVALIDARG);
}

TEST_F(SimFeatureModels, HeaterLevelReachesTheDevice) {
  ASSERT_NE(Open("usb-mono-heat"), nullptr);
  EXPECT_EQ(Option(VONDRA_OPTION_HEATER_MAX), 4);
  for (int level : {3, 0, 4}) {
    EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_HEAT, level), S_OK) << level;
    EXPECT_EQ(Option(VONDRA_OPTION_HEAT), level);
    EXPECT_EQ(dev_->Register16(sim::kHeaterLevelRegister), level);
  }
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_HEAT, 5), E_INVALIDARG);
  EXPECT_EQ(dev_->Register16(sim::kHeaterLevelRegister), 4) << "a refused level reaches nothing";
}

}  // namespace
}  // namespace vondra
