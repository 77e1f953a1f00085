// The program's capture outlet over real queues: time-lapse frames reach the AVI writer in
// order and the end marker closes the file once they are written; the memory gate looks at
// the queue a picture would join; pictures are named by the shared saver.
#include "autocapture/capture_outlet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"

namespace lumavist::autocapture {
namespace {

using namespace std::chrono_literals;

image::PackedDib Picture(std::uint8_t value, std::int32_t w = 4, std::int32_t h = 2) {
  image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(header);
  for (std::size_t i = 0; i < dib.Stride() * static_cast<std::size_t>(h); ++i) dib.Pixels()[i] = value;
  return dib;
}

// A file the writer fills: the first byte of each picture, then whether it was closed.
struct FakeAvi {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint8_t> written;
  bool closed = false;
  std::atomic<bool> hold{false};  // the writer waits before each picture while set
};

class Outlet : public ::testing::Test {
 protected:
  void SetUp() override {
    capture::AviFileCalls calls;
    calls.write = [](void* avi, const void* pixels) {
      auto* file = static_cast<FakeAvi*>(avi);
      while (file->hold) std::this_thread::sleep_for(1ms);
      std::lock_guard lock(file->mutex);
      file->written.push_back(*static_cast<const std::uint8_t*>(pixels));
      return true;
    };
    calls.close = [](void* avi) {
      auto* file = static_cast<FakeAvi*>(avi);
      std::lock_guard lock(file->mutex);
      file->closed = true;
      file->changed.notify_all();
    };
    writer_ = std::make_unique<capture::AviWriter>(aviQueue_, calls, [this] { ++closedNotices_; });
    outlet_ = std::make_unique<QueuedCaptureOutlet>(
        nullptr, saveQueue_, aviQueue_, *writer_,
        [this](const AviOpenRequest& r) -> void* {
          opened_.push_back(r);
          return refuseOpen_ ? nullptr : &file_;
        },
        [this] { return freeMemory_.load(); });
  }
  void TearDown() override {
    aviQueue_.Stop();
    writer_.reset();
  }
  bool WaitClosed() {
    std::unique_lock lock(file_.mutex);
    return file_.changed.wait_for(lock, 20s, [this] { return file_.closed; });
  }

  capture::SaveQueue saveQueue_;
  capture::AviQueue aviQueue_;
  std::unique_ptr<capture::AviWriter> writer_;
  std::unique_ptr<QueuedCaptureOutlet> outlet_;
  FakeAvi file_;
  std::vector<AviOpenRequest> opened_;
  bool refuseOpen_ = false;
  std::atomic<std::uint64_t> freeMemory_{4ull << 30};
  std::atomic<int> closedNotices_{0};
};

TEST_F(Outlet, AviFramesAreWrittenInOrderAndTheEndMarkerClosesTheFileAfterThem) {
  AviOpenRequest request;
  request.path = "/tmp/run.avi";
  request.width = 4;
  request.height = 2;
  request.quality = -1;
  ASSERT_TRUE(outlet_->OpenAvi(request));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].path, request.path);
  EXPECT_TRUE(outlet_->AviOpen());
  file_.hold = true;  // the writer lags: frames wait in the queue
  for (std::uint8_t v : {10, 20, 30, 40}) ASSERT_TRUE(outlet_->QueueAviFrame(Picture(v)));
  outlet_->EndAvi();
  EXPECT_GE(outlet_->Pending(), 3u);  // one may be under way
  EXPECT_TRUE(outlet_->AviOpen()) << "the file stays open until its frames are written";
  file_.hold = false;
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(file_.written, (std::vector<std::uint8_t>{10, 20, 30, 40}));
  for (int i = 0; i < 2000 && (outlet_->AviOpen() || closedNotices_ == 0); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(outlet_->AviOpen());
  EXPECT_EQ(closedNotices_.load(), 1);
  EXPECT_EQ(outlet_->Pending(), 0u);
  // Only 24-bit pictures go to the file; a refused open opens nothing.
  image::BitmapInfoHeader deep;
  deep.biWidth = 2;
  deep.biHeight = 2;
  deep.biBitCount = 48;
  EXPECT_FALSE(outlet_->QueueAviFrame(image::NewPackedDib(deep)));
  refuseOpen_ = true;
  EXPECT_FALSE(outlet_->OpenAvi(request));
  EXPECT_FALSE(outlet_->AviOpen());
}

TEST_F(Outlet, TheMemoryGateLooksAtTheQueueThePictureWouldJoin) {
  freeMemory_ = (1ull << 30) - 1;  // below 1 GiB
  EXPECT_TRUE(outlet_->CanQueue(true));
  EXPECT_TRUE(outlet_->CanQueue(false));
  // Four AVI frames waiting (no file open: nothing takes them before the writer starts).
  for (int i = 0; i < 4; ++i) aviQueue_.Push(std::make_unique<capture::AviPicture>(Picture(1).Release(), 40));
  EXPECT_FALSE(outlet_->CanQueue(true));
  EXPECT_TRUE(outlet_->CanQueue(false));
  freeMemory_ = 1ull << 30;
  EXPECT_TRUE(outlet_->CanQueue(true));
  // Without a saver a picture cannot be handed on.
  EXPECT_FALSE(outlet_->SaveCapture(saving::CaptureToSave{Picture(1)}));
}

}  // namespace
}  // namespace lumavist::autocapture
