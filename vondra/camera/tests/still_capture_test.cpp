// Stills at a resolution of their own on the simulated camera: the stream is parked, the
// sensor switches to the still resolution (the register writes the camera sees), one
// frame of the still size is read and delivered, and video resumes at the preview size.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "device/tests/usb_test_support.h"
#include "device/standin/standin_family.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace still_capture_test {
namespace {

using namespace std::chrono_literals;

// The "usb-isp" persona's model: previews and stills 4048x3040, 2024x1520, 1012x760.
constexpr unsigned kPreview = 2;
constexpr std::uint32_t kPreviewWidth = 1012, kPreviewHeight = 760;
constexpr unsigned kStill = 1;
constexpr std::uint32_t kStillWidth = 2024, kStillHeight = 1520;

struct StillSink {
  std::mutex m;
  std::atomic<int> frames{0}, stills{0};
  std::set<std::pair<std::uint32_t, std::uint32_t>> videoSizes;
  std::vector<VondraFrameInfo> stillInfos;
  std::vector<int> framesBeforeStill;  // video frames delivered when each still came
  bool copyRaw = false;
  std::vector<std::uint8_t> raw;

  static void DataV4(const void* image, const VondraFrameInfo* info, int still, void* ctx) {
    auto* s = static_cast<StillSink*>(ctx);
    if (!image || !info) return;
    std::lock_guard<std::mutex> lock(s->m);
    if (still) {
      s->stillInfos.push_back(*info);
      s->framesBeforeStill.push_back(s->frames.load());
      if (s->copyRaw) {
        const auto* bytes = static_cast<const std::uint8_t*>(image);
        s->raw.assign(bytes, bytes + std::size_t{kStillWidth} * kStillHeight);
      }
      ++s->stills;
    } else {
      s->videoSizes.emplace(info->v4.width, info->v4.height);
      ++s->frames;
    }
  }
  static void Event(unsigned, void*) {}
};

class StillCaptureTest : public test::UsbSimTest {
 protected:
  StillCaptureTest() { TraceFlags.store(0); }
  ~StillCaptureTest() override {
    if (cam_) cam_->close();
  }
  // Frames come whenever the camera reads, at the size of the sensor's current mode.
  void OpenAtPreview() {
    dev_ = Attach("usb-isp");
    cam_ = OpenInternal(dev_->Path().c_str());
    ASSERT_NE(cam_, nullptr);
    ASSERT_EQ(cam_->put_eSize(kPreview), S_OK);
    ASSERT_EQ(cam_->start(nullptr, nullptr, &StillSink::DataV4, nullptr, nullptr, &sink_, &StillSink::Event,
                          nullptr, &sink_, nullptr, 0),
              S_OK);
  }
  static bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }
  // Values the camera wrote to one register, in order.
  std::vector<std::uint16_t> Writes(std::uint16_t reg) const {
    std::vector<std::uint16_t> values;
    for (const sim::RequestRecord& r : dev_->Log(0x0B))
      if (r.plainIndex == reg) values.push_back(r.plainValue);
    return values;
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  StillSink sink_;
};

TEST_F(StillCaptureTest, AStillAtItsOwnResolutionComesAtThatSizeBetweenPreviewFrames) {
  OpenAtPreview();
  ASSERT_TRUE(Until([&] { return sink_.frames.load() >= 3; }));
  ASSERT_EQ(cam_->snap(kStill, 1, 0, nullptr), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.stills.load() == 1; }));
  const int atStill = sink_.frames.load();
  ASSERT_TRUE(Until([&] { return sink_.frames.load() >= atStill + 3; })) << "video resumes after the still";
  cam_->stop();
  EXPECT_GE(cam_->Stream().GrabStatus(), 0) << "no grab error";

  std::lock_guard<std::mutex> lock(sink_.m);
  ASSERT_EQ(sink_.stillInfos.size(), 1u);
  EXPECT_EQ(sink_.stillInfos[0].v4.width, kStillWidth);
  EXPECT_EQ(sink_.stillInfos[0].v4.height, kStillHeight);
  EXPECT_TRUE(sink_.stillInfos[0].v4.flag & VONDRA_FRAMEINFO_FLAG_STILL);
  EXPECT_GE(sink_.framesBeforeStill[0], 3);
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(sink_.videoSizes, (std::set<Size>{{kPreviewWidth, kPreviewHeight}})) << "no video frame at the still size";

  // The sensor went to the still's full window and resolution and came back to the preview's.
  EXPECT_EQ(Writes(standin::kRegStillCapture), (std::vector<std::uint16_t>{1, 0}));
  EXPECT_EQ(Writes(standin::kRegResolution), (std::vector<std::uint16_t>{kPreview, kStill, kPreview}));
  EXPECT_EQ(Writes(standin::kRegWindowWidth), (std::vector<std::uint16_t>{kPreviewWidth, kStillWidth, kPreviewWidth}));
  EXPECT_EQ(Writes(standin::kRegWindowHeight),
            (std::vector<std::uint16_t>{kPreviewHeight, kStillHeight, kPreviewHeight}));
}

TEST_F(StillCaptureTest, ARawStillCarriesTheWholeStillSizeFrameTheCameraSent) {
  OpenAtPreview();
  ASSERT_TRUE(Until([&] { return sink_.frames.load() >= 1; }));
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    sink_.copyRaw = true;
  }
  ASSERT_EQ(cam_->snap(kStill, 1, 1, nullptr), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.stills.load() == 1; }));
  const int atStill = sink_.frames.load();
  ASSERT_TRUE(Until([&] { return sink_.frames.load() >= atStill + 2; }));
  cam_->stop();

  std::lock_guard<std::mutex> lock(sink_.m);
  ASSERT_EQ(sink_.raw.size(), std::size_t{kStillWidth} * kStillHeight);
  // A generated frame starts with its number; every later byte is (offset + number).
  const std::uint32_t number = sink_.raw[0] | sink_.raw[1] << 8 | sink_.raw[2] << 16 | sink_.raw[3] << 24;
  EXPECT_EQ(sink_.raw, sim::CounterFrame(number, kStillWidth * kStillHeight));
  EXPECT_EQ(sink_.stillInfos[0].v4.width, kStillWidth);
  EXPECT_EQ(sink_.stillInfos[0].v4.height, kStillHeight);
}

}  // namespace
}  // namespace still_capture_test
}  // namespace vondra
