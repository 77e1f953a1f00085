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
#include "testsupport/wait.h"
#include "vondra/options.h"

namespace vondra {
namespace {

constexpr std::uint16_t kLensCameraProduct = 0x61F6;
constexpr std::uint16_t kEventLensCameraProduct = 0x61F7;

// The plain colour camera's record with a lens port under a product id of its own, and a
// second one that reports its lens messages over the event pipe as a streaming camera
// does.
bool RegisterLensModels() {
  static const bool registered = [] {
    const CameraModel* base = sim::StandInColourModel();
    if (!base) return false;
    auto add = [&](std::uint16_t product, const char16_t* name, const char* classCode, std::uint64_t flags) {
      CameraModel m = *base;
      m.name = name;
      m.classCode = classCode;
      m.flags |= flags;
      m.productIds[0] = product;
      m.productIds[1] = m.productIds[2] = 0;
      return sim::RegisterStandInColourVariant(m) != nullptr;
    };
    return add(kLensCameraProduct, u"VD1300C EF", "VD1300CEF", model_flag::kAutoFocus) &&
           add(kEventLensCameraProduct, u"VD1310C EF", "VD1310CEF", model_flag::kAutoFocus | model_flag::kEvents);
  }();
  return registered;
}

std::optional<sim::Persona> LensCameraPersona() {
  if (!RegisterLensModels()) return std::nullopt;
  sim::Persona p = *sim::UsbPersona("usb");
  p.productId = kLensCameraProduct;
  p.registers16[lens_reg::kReady] = lens_reg::kReadyValue;
  return p;
}

std::optional<sim::Persona> EventLensCameraPersona() {
  auto p = LensCameraPersona();
  if (!p) return std::nullopt;
  p->productId = kEventLensCameraProduct;
  p->eventEndpoint = 2;
  return p;
}

void NoEvents(unsigned, void*) {}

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

TEST_F(LensCameraTest, TheAutoFocusOptionsReachTheController) {
  const auto persona = LensCameraPersona();
  ASSERT_TRUE(persona);
  BaseImpl* cam = Open(*persona);
  ASSERT_NE(cam, nullptr);
  int v = -1;
  EXPECT_EQ(cam->get_Option(VONDRA_OPTION_AFMODE, &v), S_OK);
  EXPECT_EQ(v, 5);  // idle until the host asks
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_AFMODE, 5), E_INVALIDARG);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_AFMODE, 1), S_OK);
  EXPECT_EQ(cam->get_Option(VONDRA_OPTION_AFMODE, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cam->get_Option(VONDRA_OPTION_AFPOSITION, &v), S_OK);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_AFPOSITION, 3), E_NOTIMPL);
  EXPECT_EQ(cam->get_Option(VONDRA_OPTION_LENSSTATE, &v), E_INVALIDARG);

  // Without a controller the same options say so.
  cam->close();
  cam_ = nullptr;
  ProcessLibrary().SimulatedUsb().DetachAll();
  cam = Open(*persona, u";disableaf=1");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->get_Option(VONDRA_OPTION_AFMODE, &v), E_NOTIMPL);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_AFMODE, 1), E_NOTIMPL);
  EXPECT_EQ(cam->get_Option(VONDRA_OPTION_AFPOSITION, &v), E_NOTIMPL);
  EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_LENSSTATE, 1), E_UNEXPECTED);
}

TEST_F(LensCameraTest, LensMessagesArriveThroughTheEventThreadOfAStreamingCamera) {
  const auto persona = EventLensCameraPersona();
  ASSERT_TRUE(persona);
  BaseImpl* cam = Open(*persona);
  ASSERT_NE(cam, nullptr);
  dev_->SetFrameSource({});
  ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &NoEvents, nullptr, nullptr, nullptr, 0),
            S_OK);
  ASSERT_NE(cam->Lens(), nullptr);

  // In manual mode, once the controller polls the lens status, a target beyond the known
  // travel drives the motor to its high end; the end of that motion is reported by the
  // lens, and that report only comes through the camera's event pipe.
  ASSERT_EQ(cam->put_AFMode(1, 0, 0, 0), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dev_->Register16(lens_reg::kRequestStatus) == 0x9000; }));
  ASSERT_EQ(cam->put_AFFMPos(250), S_OK);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dev_->Register16(lens_reg::kDriveHigh) == 0x0500; }));
  dev_->SetRegister16(lens_reg::kMotor, 250);
  dev_->QueueEvent({3, 0, 250, 0, 0x10, 0});  // position 250, end stop

  // The controller learnt the high end from the motor it read after the end stop.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return cam->Lens()->Info().highEnd == 250; }));
  EXPECT_EQ(cam->Lens()->Info().position, 250);
  int position = 0;
  EXPECT_EQ(cam->get_Option(VONDRA_OPTION_AFPOSITION, &position), S_OK);
  EXPECT_EQ(position, 250);
  cam->stop();
}

}  // namespace
}  // namespace vondra
