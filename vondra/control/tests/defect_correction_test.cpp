// Static defect tables on the simulated USB camera: the control layer reads them (and
// the serial number behind them) from the camera's data port at first open, or at start
// on devices that load them there, and hands the grab thread's defect step the table of
// the frame's resolution. The pipeline's correction stage does not change pixels yet, so
// these tests watch the table the frame step receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstring>
#include <vector>

#include "api/library.h"
#include "control/pl_base.h"
#include "device/cusb.h"
#include "device/tests/usb_test_support.h"

namespace vondra {
namespace {

constexpr std::uint16_t kColourPid = 0x6130;  // 3 resolutions: 1280x1024, 640x512, 320x256

struct Pixel {
  std::uint8_t xHigh, yHigh, xLow, yLow;
  std::int16_t X() const { return static_cast<std::int16_t>(xHigh * 255 + xLow); }
  std::int16_t Y() const { return static_cast<std::int16_t>(yHigh * 255 + yLow); }
};

// One hot pixel per resolution, version '2' body.
std::vector<std::uint8_t> Body(const std::vector<Pixel>& hot) {
  std::vector<std::uint8_t> b{'2', static_cast<std::uint8_t>(hot.size()), 0};
  for (const Pixel& p : hot) {
    const std::uint8_t section[] = {1, 0, 0, 0, p.xHigh, p.yHigh, 1, 0, p.yLow, p.xLow};
    b.insert(b.end(), std::begin(section), std::end(section));
  }
  return b;
}

// Container: L, '2', body length, bzip2 stream; then the 32-byte serial record.
std::vector<std::uint8_t> Block(const std::vector<std::uint8_t>& body, const char* serial) {
  std::vector<char> stream(body.size() + 700);
  unsigned n = static_cast<unsigned>(stream.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(stream.data(), &n, reinterpret_cast<char*>(const_cast<std::uint8_t*>(body.data())),
                                     static_cast<unsigned>(body.size()), 9, 0, 30),
            BZ_OK);
  std::vector<std::uint8_t> b(9 + n + 32, 0);
  const std::uint32_t l = 9 + n;
  const std::uint32_t orig = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<std::uint8_t>(l >> (8 * i));
    b[5 + i] = static_cast<std::uint8_t>(orig >> (8 * i));
  }
  b[4] = '2';
  std::memcpy(b.data() + 9, stream.data(), n);
  std::memcpy(b.data() + l, serial, std::strlen(serial));
  return b;
}

// The device and its control layer in one object; records what the frame step receives.
class SimCamera final : public CUsb, public PlBase {
 public:
  SimCamera(std::uint8_t* owner, const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model,
            Implcfg* cfg, bool atStart)
      : CUsb(ProcessLibrary().Host(), owner, 1, model, cfg, dev->Path().c_str(), 4, 0),
        PlBase(model, cfg, this, ProcessLibrary().Config()), atStart_(atStart) {}

  bool LoadDefectsAtStart() override { return atStart_; }
  void OnDefectData(const std::uint8_t*, std::uint32_t length) override { handed.push_back(length); }
  std::shared_ptr<const void> FrameDefectTable(std::uint8_t res, bool isp, DefectTable& view) override {
    auto table = PlBase::FrameDefectTable(res, isp, view);
    seen.push_back({res, table != nullptr, view});
    return table;
  }

  struct Seen {
    std::uint8_t resolution;
    bool table;
    DefectTable view;
  };
  std::vector<Seen> seen;
  std::vector<std::uint32_t> handed;

 private:
  bool atStart_;
};

class DefectsOnSimulator : public test::UsbSimTest {
 protected:
  void SetUp() override {
    test::UsbSimTest::SetUp();
    model_ = ModelFor(kColourPid);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(model_->resolutionCount, 3u);
    ASSERT_EQ(model_->flags & model_flag::kBinSkip, 0u);
  }
  std::unique_ptr<SimCamera> Open(const std::vector<std::uint8_t>& block, bool atStart) {
    dev_ = Attach("usb");
    dev_->SetDataPort(0, block);
    auto camera = std::make_unique<SimCamera>(&owner_, dev_, model_, nullptr, atStart);
    EXPECT_EQ(camera->bOpenUSB(true, false), S_OK);
    camera->OpenState = S_OK;
    camera->PlbFirstOpen1();
    camera->PlbFirstOpen2();
    return camera;
  }
  // One raw frame of the current resolution through the grab thread's frame step.
  void Frame(SimCamera& camera) {
    const auto [w, h] = camera.FrameSize();
    pixels_.assign(static_cast<std::size_t>(w) * h * 2, 0);
    FrontBuffer frame;
    frame.data = pixels_.data();
    frame.pixelFormat = kFormatRaw8;
    camera.OnFrame(frame);
  }

  const CameraModel* model_ = nullptr;
  std::shared_ptr<sim::SimUsbDevice> dev_;
  std::uint8_t owner_ = 0;
  std::vector<std::uint8_t> pixels_;
  // x-high 1, x-low 0 is column 255: the tables count 255 per high step.
  const std::vector<Pixel> hot_{{1, 2, 0, 7}, {0, 1, 200, 3}, {1, 0, 1, 250}};
};

TEST_F(DefectsOnSimulator, FirstOpenLoadsTheTablesAndEachFrameGetsItsResolutionsTable) {
  const auto block = Block(Body(hot_), "VD12345678");
  auto camera = Open(block, false);
  EXPECT_TRUE(camera->defectsLoaded);
  EXPECT_STREQ(camera->GetSerialText(), "VD12345678");
  char copy[32] = {};
  EXPECT_EQ(camera->CopySerial(copy), S_OK);
  EXPECT_STREQ(copy, "VD12345678");
  EXPECT_THAT(camera->handed, ::testing::ElementsAre(block.size()));

  for (std::uint8_t r = 0; r < 3; ++r) {
    camera->resolution = r;
    camera->seen.clear();
    Frame(*camera);
    ASSERT_EQ(camera->seen.size(), 1u) << int{r};
    const auto& s = camera->seen[0];
    EXPECT_EQ(s.resolution, r);
    ASSERT_TRUE(s.table);
    EXPECT_EQ(s.view.idx, r);
    EXPECT_EQ(s.view.res, r);
    ASSERT_EQ(s.view.count, 1);
    EXPECT_EQ(s.view.entries[0].x, hot_[r].X());
    EXPECT_EQ(s.view.entries[0].y, hot_[r].Y());
  }
  EXPECT_EQ(hot_[0].X(), 255);
  EXPECT_EQ(hot_[0].Y(), 517);

  // Loaded once: a second load does not ask the device.
  dev_->ClearLog();
  EXPECT_EQ(camera->PlbInitDefect(), S_FALSE);
  EXPECT_TRUE(dev_->Log().empty());

  // Cleared: frames get no table until the tables are read again.
  camera->DefectClear();
  EXPECT_FALSE(camera->defectsLoaded);
  camera->seen.clear();
  Frame(*camera);
  ASSERT_EQ(camera->seen.size(), 1u);
  EXPECT_FALSE(camera->seen[0].table);
  EXPECT_EQ(camera->PlbInitDefect(), S_OK);
  EXPECT_TRUE(camera->defectsLoaded);
  camera->seen.clear();
  Frame(*camera);
  ASSERT_EQ(camera->seen.size(), 1u);
  EXPECT_TRUE(camera->seen[0].table);
  camera->StopPipeline();
}

TEST_F(DefectsOnSimulator, DevicesThatLoadAtStartReadTheTablesWhenTheStreamIsPrepared) {
  auto camera = Open(Block(Body(hot_), "VD12345678"), true);
  EXPECT_FALSE(camera->defectsLoaded);
  EXPECT_TRUE(camera->handed.empty());
  EXPECT_EQ(camera->GetSerialText(), nullptr);
  // The stream is prepared at the resolution its frames will have.
  camera->resolution = 1;
  camera->InitPipeLineStep1(1);
  camera->InitPipeLineStep2();
  EXPECT_TRUE(camera->defectsLoaded);
  EXPECT_STREQ(camera->GetSerialText(), "VD12345678");
  Frame(*camera);
  ASSERT_FALSE(camera->seen.empty());
  EXPECT_TRUE(camera->seen.back().table);
  EXPECT_EQ(camera->seen.back().view.res, 1);
  camera->StopPipeline();
}

TEST_F(DefectsOnSimulator, ABlockThatDoesNotParseLeavesNoTableAndNoSerialButTheCameraWorks) {
  auto block = Block(Body(hot_), "not a serial\x01");
  block[9 + 4] ^= 0xFF;  // corrupt the stream
  auto camera = Open(block, false);
  EXPECT_TRUE(camera->HasPipeline());
  EXPECT_FALSE(camera->defectsLoaded);
  EXPECT_EQ(camera->PlbInitDefect(), E_FAIL);
  EXPECT_EQ(camera->GetSerialText(), nullptr);
  char copy[32] = {};
  EXPECT_EQ(camera->CopySerial(copy), E_NOTIMPL);
  Frame(*camera);
  ASSERT_FALSE(camera->seen.empty());
  EXPECT_FALSE(camera->seen.back().table);
  camera->StopPipeline();
}

}  // namespace
}  // namespace vondra
