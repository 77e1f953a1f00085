// The simulated trigger camera with I/O lines as the trigger sheet's Advanced page uses it:
// the capabilities its firmware reports, the serial port and exposure-active settings it
// keeps, the low-power time, and its serial port whose loopback plug brings back what is
// sent while the port is on; a scripted peer's bytes arrive in order, two a read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "device/tests/usb_test_support.h"
#include "vondra/options.h"

namespace vondra {
namespace {

class SimTriggerIo : public test::UsbSimTest {
 protected:
  ~SimTriggerIo() override {
    if (cam_) cam_->close();
  }
  void Open(const char* persona) {
    dev_ = Attach(persona);
    cam_ = OpenInternal(dev_->Path().c_str());
    ASSERT_NE(cam_, nullptr);
  }
  // A 2-byte read: its result and the two bytes.
  std::pair<HRESULT, std::vector<std::uint8_t>> Read() {
    std::uint8_t b[2] = {0xAA, 0xAA};
    const HRESULT hr = cam_->read_UART(b, 2);
    return {hr, {b[0], b[1]}};
  }
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(SimTriggerIo, AdvancedSettingsAreOfferedAndKept) {
  Open("usb-trigger-io");
  EXPECT_EQ(cam_->query_Value("triggermix"), 1);
  EXPECT_EQ(cam_->query_Value("lowpowertime"), 50000);
  int v = -1;
  ASSERT_EQ(cam_->get_Option(VONDRA_OPTION_LOW_POWER_EXPOTIME, &v), S_OK);
  EXPECT_EQ(v, 50000);  // the model's default
  ASSERT_GE(cam_->putAccessoryOption(VONDRA_OPTION_LOW_POWER_EXPOTIME, 1200), 0);
  ASSERT_EQ(cam_->get_Option(VONDRA_OPTION_LOW_POWER_EXPOTIME, &v), S_OK);
  EXPECT_EQ(v, 1200);

  struct Case {
    unsigned type;
    int value;
  } cases[] = {
      {42, 1},     // serial port on (read back through type 41)
      {44, 4},     // 115200 baud
      {46, 1},     // TX on GPIO1
      {48, 1},     // exposure-active mode
      {50, 120},   // its start line
      {52, 1000},  // its end line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type);
    ASSERT_EQ(cam_->IoControl(0, c.type, c.value, nullptr), S_OK);
    int back = -1;
    ASSERT_EQ(cam_->IoControl(0, c.type - 1, 0, &back), S_OK);
    EXPECT_EQ(back, c.value);
  }
  // The library's ranges still hold: a baud-rate index past 115200.
  EXPECT_EQ(cam_->IoControl(0, 44, 5, nullptr), E_INVALIDARG);

  // The trigger camera without I/O lines has none of them; its serial port is the
  // device's own.
  cam_->close();
  cam_ = nullptr;
  Open("usb-trigger");
  int out = 0;
  for (unsigned type : {41u, 47u}) EXPECT_EQ(cam_->IoControl(0, type, 0, &out), E_NOTIMPL) << type;
  EXPECT_EQ(cam_->query_Value("triggermix"), 0);
  std::uint8_t byte = 1;
  EXPECT_EQ(cam_->write_UART(&byte, 1), 1);
  EXPECT_EQ(dev_->UartOutput(), std::vector<std::uint8_t>{1});
}

TEST_F(SimTriggerIo, TheSerialPortLoopsBackWhileOnAndTakesAPeersBytes) {
  Open("usb-trigger-io");
  const std::uint8_t sent[] = {0x12, 0x34, 0xFF};
  // Off: nothing goes out, nothing comes back.
  ASSERT_EQ(cam_->IoControl(0, 42, 0, nullptr), S_OK);
  EXPECT_EQ(cam_->write_UART(sent, 1), 1);
  EXPECT_TRUE(dev_->UartOutput().empty());
  EXPECT_EQ(Read(), (std::pair<HRESULT, std::vector<std::uint8_t>>{2, {0, 0}}));

  ASSERT_EQ(cam_->IoControl(0, 42, 1, nullptr), S_OK);
  EXPECT_EQ(cam_->write_UART(sent, 3), 3);
  EXPECT_EQ(dev_->UartOutput(), std::vector<std::uint8_t>(sent, sent + 3));
  using R = std::pair<HRESULT, std::vector<std::uint8_t>>;
  EXPECT_EQ(Read(), (R{2, {0x12, 0x34}}));
  EXPECT_EQ(Read(), (R{2, {0xFF, 0x00}}));  // one byte left
  EXPECT_EQ(Read(), (R{2, {0x00, 0x00}}));

  dev_->QueueUartInput({0x41, 0x42, 0x43});
  EXPECT_EQ(Read(), (R{2, {0x41, 0x42}}));
  EXPECT_EQ(Read(), (R{2, {0x43, 0x00}}));
  std::uint8_t one[1];
  EXPECT_EQ(cam_->read_UART(one, 1), E_INVALIDARG);  // a read takes two bytes
}

}  // namespace
}  // namespace vondra
