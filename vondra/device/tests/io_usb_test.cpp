// The I/O lines: the bridge-register state machine on a register file that mirrors its
// writes, and the camera object's checks in front of it on a simulated camera with lines.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "device/io_usb.h"
#include "device/tests/usb_test_support.h"
#include "testsupport/temp_dir.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

// A bridge whose 0xEA registers mirror the 0xEC ones; every write is recorded.
struct Bridge {
  std::map<std::uint16_t, std::uint16_t> regs;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;
  HRESULT failWrite = S_OK;
  IoRegisterPort Port() {
    IoRegisterPort p;
    p.write = [this](std::uint16_t r, std::uint16_t v) {
      if (FAILED(failWrite)) return failWrite;
      writes.emplace_back(r, v);
      regs[r] = v;
      if ((r & 0xFF00) == 0xEC00) regs[static_cast<std::uint16_t>(r - 0x200)] = v;
      return S_OK;
    };
    p.read = [this](std::uint16_t r, std::uint16_t* v) {
      *v = regs.count(r) ? regs[r] : 0;
      return S_OK;
    };
    return p;
  }
};

TEST(IoLines, SourceTimeGoesToTheCurrentSourceAndRewritesTheOthers) {
  Bridge b;
  CIoUsb io(b.Port());
  int out = 0;
  ASSERT_EQ(io.IoControl(0, 14, 0, nullptr), S_OK);
  ASSERT_EQ(io.IoControl(0, 16, 7, nullptr), S_OK);  // source 0: 350 ticks
  ASSERT_EQ(io.IoControl(0, 14, 1, nullptr), S_OK);
  b.writes.clear();
  ASSERT_EQ(io.IoControl(0, 16, 20, nullptr), S_OK);  // 20 us at 50 ticks per us
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> want = {
      {0xEC11, 0}, {0xEC12, 350}, {0xEC13, 0}, {0xEC14, 1000}, {0xEC15, 0}, {0xEC16, 0}, {0xEC17, 0}, {0xEC18, 0}};
  EXPECT_EQ(b.writes, want);
  ASSERT_EQ(io.IoControl(0, 15, 0, &out), S_OK);
  EXPECT_EQ(out, 20);
  // Source 3 takes its time slot from selector A; a time beyond 16 bits of ticks splits.
  ASSERT_EQ(io.IoControl(0, 20, 2, nullptr), S_OK);
  ASSERT_EQ(io.IoControl(0, 14, 3, nullptr), S_OK);
  ASSERT_EQ(io.IoControl(0, 16, 100000, nullptr), S_OK);  // 5,000,000 ticks
  EXPECT_EQ(b.regs[0xEC15], 5000000 >> 16);
  EXPECT_EQ(b.regs[0xEC16], 5000000 & 0xFFFF);
  ASSERT_EQ(io.IoControl(0, 15, 0, &out), S_OK);
  EXPECT_EQ(out, 100000);
}

TEST(IoLines, InverterDirectionAndLineValues) {
  Bridge b;
  CIoUsb io(b.Port());
  int out = -1;
  // Line 3 with 1 stores 0 (inverted) and clears bit 2; lines 1 and 2 stay not inverted.
  ASSERT_EQ(io.IoControl(3, 8, 1, nullptr), S_OK);
  EXPECT_EQ(b.regs[0xEC22], 1 + 2);
  ASSERT_EQ(io.IoControl(3, 7, 0, &out), S_OK);
  EXPECT_EQ(out, 1);
  ASSERT_EQ(io.IoControl(1, 7, 0, &out), S_OK);
  EXPECT_EQ(out, 0);
  // Direction of lines 2 and 3 share one register; line 1 has none.
  ASSERT_EQ(io.IoControl(2, 4, 1, nullptr), S_OK);
  ASSERT_EQ(io.IoControl(3, 4, 1, nullptr), S_OK);
  EXPECT_EQ(b.regs[0xEC04], 3);
  ASSERT_EQ(io.IoControl(3, 3, 0, &out), S_OK);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(io.IoControl(1, 4, 1, nullptr), S_FALSE);
  // Line values exist for lines 1 to 3 only.
  ASSERT_EQ(io.IoControl(2, 32, 9, nullptr), S_OK);
  ASSERT_EQ(io.IoControl(2, 31, 0, &out), S_OK);
  EXPECT_EQ(out, 9);
  EXPECT_EQ(io.IoControl(0, 32, 1, nullptr), E_INVALIDARG);
  // Modes and formats by line.
  ASSERT_EQ(io.IoControl(1, 1, 0, &out), S_OK);
  EXPECT_EQ(out, 2);
  ASSERT_EQ(io.IoControl(2, 5, 0, &out), S_OK);
  EXPECT_EQ(out, 2);
}

TEST(IoLines, CountersPeriodsAndRefusals) {
  Bridge b;
  CIoUsb io(b.Port());
  b.writes.clear();
  EXPECT_EQ(io.IoControl(0, 18, 0x20000, nullptr), E_INVALIDARG);
  EXPECT_EQ(io.IoControl(0, 22, 0x10000, nullptr), E_INVALIDARG);
  EXPECT_TRUE(b.writes.empty());
  for (unsigned type : {2u, 6u, 23u, 60u}) EXPECT_EQ(io.IoControl(0, type, 0, nullptr), E_NOTIMPL) << type;
  // The period goes to the pair the alternative counter selects; the other is zeroed.
  int out = 0;
  ASSERT_EQ(io.IoControl(0, 36, 10, nullptr), S_OK);
  EXPECT_EQ(b.regs[0xEC1D], 500);
  EXPECT_EQ(b.regs[0xEC21], 0);
  ASSERT_EQ(io.IoControl(0, 34, 1, nullptr), S_OK);
  ASSERT_EQ(io.IoControl(0, 36, 4, nullptr), S_OK);
  EXPECT_EQ(b.regs[0xEC21], 200);
  EXPECT_EQ(b.regs[0xEC1D], 0);
  ASSERT_EQ(io.IoControl(0, 35, 0, &out), S_OK);
  EXPECT_EQ(out, 4);
  // The pulse register goes 0, 1, 0.
  b.writes.clear();
  ASSERT_EQ(io.IoControl(0, 24, 0, nullptr), S_OK);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> pulse = {{0xEC27, 0}, {0xEC27, 1}, {0xEC27, 0}};
  EXPECT_EQ(b.writes, pulse);
  // A failing write is passed on.
  b.failWrite = E_FAIL;
  EXPECT_EQ(io.IoControl(0, 10, 1, nullptr), E_FAIL);
  EXPECT_EQ(io.WriteUART(reinterpret_cast<const std::uint8_t*>("ab"), 2), E_FAIL);
  b.failWrite = S_OK;
  EXPECT_EQ(io.WriteUART(reinterpret_cast<const std::uint8_t*>("ab"), 2), 2);
  EXPECT_EQ(b.regs[0xEC58], 'b');
}

class CameraIoLines : public test::UsbSimTest {
 protected:
  CameraIoLines() { TraceFlags.store(0); }
  ~CameraIoLines() override {
    if (cam_) cam_->close();
  }
  testsupport::TempDir dir_;
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(CameraIoLines, ChecksInFrontOfTheLinesAndStoredSettings) {
  dev_ = Attach("usb-mono");  // four I/O lines
  const std::string ini = (dir_.path() / "cam.ini").string();
  cam_ = OpenInternal((dev_->Path() + u";ini=" + platform::Utf8ToUtf16(ini)).c_str());
  ASSERT_NE(cam_, nullptr);
  ASSERT_EQ(cam_->Model()->ioLineCount, 4u);
  // Line 4 is beyond the lines, except for the source time.
  EXPECT_EQ(cam_->IoControl(4, 8, 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam_->IoControl(4, 16, 10, nullptr), S_OK);
  // The value table.
  EXPECT_EQ(cam_->IoControl(0, 12, 20001, nullptr), E_INVALIDARG);
  ASSERT_EQ(cam_->IoControl(0, 12, 20000, nullptr), S_OK);
  EXPECT_EQ(cam_->Store()->GetUInt("Io0x12", 0, 0, 0xFFFFFFFFu), 20000u);
  int out = 0;
  ASSERT_EQ(cam_->IoControl(0, 11, 0, &out), S_OK);
  EXPECT_EQ(out, 20000);
  // Line-independent types are kept under line 0.
  ASSERT_EQ(cam_->IoControl(3, 10, 2, nullptr), S_OK);
  EXPECT_EQ(cam_->Store()->GetUInt("Io0x10", 0, 0, 0xFFFFFFFFu), 2u);
  EXPECT_EQ(cam_->Store()->GetUInt("Io3x10", 77, 0, 0xFFFFFFFFu), 77u);
  // Type 58 is sent and never stored.
  ASSERT_EQ(cam_->IoControl(0, 58, 1, nullptr), S_OK);
  EXPECT_EQ(cam_->Store()->GetUInt("Io0x58", 77, 0, 0xFFFFFFFFu), 77u);
  EXPECT_EQ(cam_->IoControl(0, 14, 6, nullptr), E_INVALIDARG);
  // Beyond the camera's longest exposure, although the table allows 5 s.
  std::uint32_t minimum = 0, maximum = 0, standard = 0;
  ASSERT_EQ(cam_->get_ExpTimeRange(&minimum, &maximum, &standard), S_OK);
  if (maximum < 5000000) {
    EXPECT_EQ(cam_->IoControl(0, 16, static_cast<int>(maximum) + 1, nullptr), E_INVALIDARG);
  }
  // A read without a place for its answer never reaches the lines.
  EXPECT_EQ(cam_->IoControl(0, 5, 0, nullptr), E_POINTER);
  // The trigger source reads back through the bridge mirror.
  ASSERT_EQ(cam_->IoControl(0, 14, 2, nullptr), S_OK);
  ASSERT_EQ(cam_->IoControl(0, 13, 0, &out), S_OK);
  EXPECT_EQ(out, 2);
}

TEST_F(CameraIoLines, ColourCameraWithoutLinesAnswersNotImplemented) {
  dev_ = Attach("usb");
  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  int out = 0;
  EXPECT_EQ(cam_->IoControl(0, 13, 0, &out), E_NOTIMPL);
}

// The settings a camera kept are put back at its next first open, after another user
// without a store changed the lines.
TEST_F(CameraIoLines, StoredSettingsComeBackAtTheNextOpen) {
  const std::string ini = (dir_.path() / "cam.ini").string();
  const std::u16string withStore = u";ini=" + platform::Utf8ToUtf16(ini);
  dev_ = Attach("usb-mono");
  cam_ = OpenInternal((dev_->Path() + withStore).c_str());
  ASSERT_NE(cam_, nullptr);
  struct Setting {
    unsigned line, type;
    int value, other;
  };
  const Setting kept[] = {{2, 12, 77, 6}, {3, 12, 300, 7}, {0, 10, 2, 0}};
  for (const Setting& k : kept) ASSERT_EQ(cam_->IoControl(k.line, k.type, k.value, nullptr), S_OK) << k.type;
  ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_DUMP_CFG, -1), S_OK);  // the store written out
  cam_->close();

  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  for (const Setting& k : kept) ASSERT_EQ(cam_->IoControl(k.line, k.type, k.other, nullptr), S_OK) << k.type;
  cam_->close();

  cam_ = OpenInternal((dev_->Path() + withStore).c_str());
  ASSERT_NE(cam_, nullptr);
  for (const Setting& k : kept) {
    SCOPED_TRACE(k.type);
    int out = -1;
    ASSERT_EQ(cam_->IoControl(k.line, k.type - 1, 0, &out), S_OK);
    EXPECT_EQ(out, k.value);
  }
}

}  // namespace
}  // namespace vondra
