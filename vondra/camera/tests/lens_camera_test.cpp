// The lens port on the camera object: a controller for a model with a lens port (none
// with "disableaf" or without the port), the AF operations on it, lens messages handed
// over, and the worker stopped at close, also in the middle of its work.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "api/camera_open.h"
#include "api/library.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "device/tests/usb_test_support.h"
#include "lens/lens_controller.h"
#include "models/model_table.h"

namespace vondra {
namespace {

constexpr std::uint16_t kLensCameraProduct = 0x61F6;

// The plain colour camera's record with a lens port, under a product id of its own.
std::optional<sim::Persona> LensCameraPersona() {
  if (!ModelTable().FindByProductId(kLensCameraProduct)) {
    const CameraModel* base = ModelTable().FindByProductId(0x6130);
    if (!base) return std::nullopt;
    CameraModel m = *base;
    m.name = u"VD1300C EF";
    m.classCode = "VD1300CEF";
    m.flags |= model_flag::kAutoFocus;
    m.productIds[0] = kLensCameraProduct;
    m.productIds[1] = m.productIds[2] = 0;
    const CameraModelRecord* record = ModelTable().RecordOf(base);
    if (!record || !ModelTable().Register(m, record->family)) return std::nullopt;
  }
  sim::Persona p = *sim::UsbPersona("usb");
  p.productId = kLensCameraProduct;
  p.registers16[lens_reg::kReady] = lens_reg::kReadyValue;
  return p;
}

class LensCameraTest : public ::testing::Test {
 protected:
  LensCameraTest() { TraceFlags.store(0); }
  ~LensCameraTest() override {
    if (cam_) cam_->close();
    ProcessLibrary().SimulatedUsb().DetachAll();
  }
  BaseImpl* Open(const sim::Persona& p, const char16_t* params = u"") {
    dev_ = ProcessLibrary().SimulatedUsb().Attach(p);
    const std::u16string id = dev_->Path() + params;
    cam_ = OpenInternal(id.c_str());
    return cam_;
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(LensCameraTest, ACameraWithALensPortGetsAControllerAndItsOperationsAnswer) {
  const auto persona = LensCameraPersona();
  ASSERT_TRUE(persona);
  BaseImpl* cam = Open(*persona);
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(cam->Lens(), nullptr);

  VondraAfState state{};
  ASSERT_EQ(cam->get_AFState(&state), S_OK);
  EXPECT_EQ(state.mode, 5u);
  EXPECT_EQ(cam->get_AFState(nullptr), E_POINTER);
  EXPECT_EQ(cam->put_AFMode(5, 0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(cam->get_LensInfo(nullptr), E_POINTER);
  VondraLensInfo info{};
  EXPECT_EQ(cam->get_LensInfo(&info), S_OK);

  // The AF rectangle: cleared, refused, and set with its vertical offset from the bottom.
  EXPECT_EQ(cam->put_AFRoi(0, 0, 0, 100), S_OK);
  EXPECT_EQ(cam->put_AFRoi(0, 0, 7, 100), E_INVALIDARG);
  EXPECT_EQ(cam->put_AFRoi(16, 8, 64, 32), S_OK);
  const std::uint32_t h = cam->BinnedHeight();
  EXPECT_EQ(dev_->Register16(lens_reg::kRoiFollows), 1);
  EXPECT_EQ(dev_->Register16(lens_reg::kRoiX), 4);
  EXPECT_EQ(dev_->Register16(lens_reg::kRoiY), h - 8 - 32);
  EXPECT_EQ(dev_->Register16(lens_reg::kRoiWidth), 16);
  EXPECT_EQ(dev_->Register16(lens_reg::kRoiHeight), 32);
  std::uint32_t x = 0, y = 0, w = 0, hh = 0;
  EXPECT_EQ(cam->get_AFRoi(&x, &y, &w, &hh), S_OK);
  EXPECT_EQ(x, 16u);
  EXPECT_EQ(y, 8u);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(hh, 32u);
  EXPECT_EQ(cam->get_AFRoi(nullptr, nullptr, nullptr, nullptr), S_OK);

  EXPECT_EQ(cam->put_AFAperture(0x103), S_OK);
  EXPECT_EQ(cam->Lens()->Info().apertureIndex, 3);
  EXPECT_EQ(cam->put_AFFMPos(250), S_OK);
  EXPECT_EQ(cam->Lens()->Info().target, 250);

  // Lens messages are taken; other messages are not.
  const std::uint8_t sample[17] = {4, 100, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(cam->LensMessage(sample, sizeof sample));
  const std::uint8_t other[4] = {1, 0, 0, 0};
  EXPECT_FALSE(cam->LensMessage(other, sizeof other));
}

TEST_F(LensCameraTest, NoControllerWithoutALensPortOrWithDisableAf) {
  const auto persona = LensCameraPersona();
  ASSERT_TRUE(persona);
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    BaseImpl* cam = disabled ? Open(*persona, u";disableaf=1") : Open(*sim::UsbPersona("usb"));
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->Lens(), nullptr);
    VondraAfState state{};
    EXPECT_EQ(cam->get_AFState(&state), E_NOTIMPL);
    EXPECT_EQ(cam->put_AFMode(2, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(cam->put_AFRoi(16, 8, 64, 32), E_NOTIMPL);
    EXPECT_FALSE(cam->LensMessage(std::array<std::uint8_t, 6>{3, 0, 0, 0, 0, 0}.data(), 6));
    cam->close();
    cam_ = nullptr;
    ProcessLibrary().SimulatedUsb().DetachAll();
  }
}

TEST_F(LensCameraTest, CloseStopsTheWorkerInTheMiddleOfItsWork) {
  const auto persona = LensCameraPersona();
  ASSERT_TRUE(persona);
  BaseImpl* cam = Open(*persona);
  ASSERT_NE(cam, nullptr);
  // Identification waits for motion messages that never come from this camera.
  ASSERT_EQ(cam->put_AFMode(0, 0, 0, 0), S_OK);
  ASSERT_EQ(cam->put_AFMode(2, 0, 0, 0), S_OK);
  cam->close();
  cam_ = nullptr;
  EXPECT_FALSE(dev_->IsOpen());
}

}  // namespace
}  // namespace vondra
