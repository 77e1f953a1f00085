// The camera object's routes into the sensor settings and the defect tables of its control
// layer: the gates the camera object owns (model flags, started state), default values,
// arguments that must not be truncated, the serial number as a C string and the software
// defect reset.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/tests/camera_test_support.h"
#include "models/model_table.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace sensor_ops_test {
namespace {

namespace mf = model_flag;

const CameraModel* Colour() { return ModelTable().FindByProductId(0x6130); }

// A model with a fan and a cooler with a target.
const CameraModel* Cooled() {
  const CameraModelTable& table = ModelTable();
  for (std::size_t i = 0; i < table.Count(); ++i) {
    const CameraModel* m = table.At(i);
    const std::uint64_t need = mf::kFan | mf::kTecOnOff | mf::kTecTarget;
    if (m != nullptr && (m->flags & need) == need && m->maxFanSpeed > 1 && m->tecTargetMin < m->tecTargetMax &&
        (m->flags & mf::kTransport) == 0)
      return m;
  }
  return nullptr;
}

TEST(SensorOps, FanAndCoolerTakeTheirDefaultsAndRefuseWhatTheModelLacks) {
  const CameraModel* cooled = Cooled();
  ASSERT_NE(cooled, nullptr);
  test::ScriptedCamera camera(cooled, test::NoStore());
  PlBase& layer = camera.Layer();

  // Bit 15 asks for the model's default speed.
  layer.fanSpeed = 0;
  camera.put_Fan(0x8000);
  EXPECT_EQ(layer.fanSpeed, cooled->fanSpeedDefault);
  // A speed beyond 16 bits is refused, never truncated into another speed.
  layer.fanSpeed = 1;
  EXPECT_EQ(camera.put_Fan(0x10000 | 2), E_INVALIDARG);
  EXPECT_EQ(layer.fanSpeed, 1);
  EXPECT_EQ(camera.put_Fan(static_cast<int>(cooled->maxFanSpeed) + 1), E_INVALIDARG);

  // At or below absolute zero: the model's default target.
  layer.tecTarget = cooled->tecTargetMax;
  camera.put_TECTarget(-3000);
  EXPECT_EQ(layer.tecTarget, cooled->tecTargetDefault);
  EXPECT_EQ(camera.put_TECTarget(cooled->tecTargetMax + 1), E_INVALIDARG);
  EXPECT_EQ(layer.tecTarget, cooled->tecTargetDefault);

  camera.put_Tec(1);
  EXPECT_EQ(layer.tecOn, 1u);

  const CameraModel* plain = Colour();
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->flags & (mf::kFan | mf::kTecOnOff), 0u);
  test::ScriptedCamera uncooled(plain, test::NoStore());
  EXPECT_EQ(uncooled.put_Fan(1), E_NOTIMPL);
  EXPECT_EQ(uncooled.put_Tec(1), E_NOTIMPL);
  EXPECT_EQ(uncooled.put_TECTarget(0), E_NOTIMPL);
}

TEST(SensorOps, CalibrationsNeedAStartedCameraAndStatusSwitchesAPipeline) {
  test::ScriptedCamera camera(Colour(), test::NoStore());
  EXPECT_EQ(camera.FfcOnce(), E_UNEXPECTED);
  EXPECT_EQ(camera.DfcOnce(), E_UNEXPECTED);
  EXPECT_EQ(camera.FpncOnce(), E_UNEXPECTED);
  EXPECT_EQ(camera.put_FfcStatus(0), E_UNEXPECTED);
  EXPECT_EQ(camera.put_DfcStatus(0), E_UNEXPECTED);
  EXPECT_EQ(camera.put_FpncStatus(0), E_UNEXPECTED);
  ASSERT_NE(camera.Sensor(), nullptr);
}

TEST(SensorOps, SerialNumberIsACStringOrNotImplementedWithoutOne) {
  test::ScriptedCamera camera(Colour(), test::NoStore());
  EXPECT_EQ(camera.get_SerialNumber(nullptr), E_POINTER);
  char buffer[32];
  EXPECT_EQ(camera.get_SerialNumber(buffer), E_NOTIMPL);

  PlBase& layer = camera.Layer();
  std::strcpy(layer.serial, "VD12345678");
  layer.serialLength = 10;
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(camera.get_SerialNumber(buffer), S_OK);
  EXPECT_STREQ(buffer, "VD12345678");
}

TEST(SensorOps, SoftwareDefectResetClearsAndRereadsTheTables) {
  test::ScriptedCamera camera(Colour(), test::NoStore());
  ASSERT_EQ(camera.Scripted().GetCaps() & 0x10000, 0u);
  camera.Layer().defectsLoaded = true;
  // The scripted device has no defect block: the tables stay empty and the reset says so.
  EXPECT_EQ(static_cast<BaseImpl&>(camera).ResetDefect(), E_FAIL);
  EXPECT_FALSE(camera.Layer().defectsLoaded);
}

}  // namespace
}  // namespace sensor_ops_test
}  // namespace vondra
