// The hand-over queue of fused pictures: the cycle of its four entries, rows turned the right
// way up, the oldest unshown picture overwritten when the drawing side lags, surfaces kept
// across pumps and dropped by ResetAll, and a writer thread racing the drawing thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "compose/frame_upload_queue.h"

namespace lumavist::compose {
namespace {

using Ints = std::vector<int>;

// A 2 x 3 picture, bottom-up: row r (from the bottom) holds bytes 10 * r + 1 .. 10 * r + 8,
// plus `tag` on every byte, so pictures and rows are told apart.
std::vector<std::uint8_t> Picture(std::uint8_t tag) {
  std::vector<std::uint8_t> p(2 * 3 * 4);
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 8; ++b) p[static_cast<std::size_t>(r * 8 + b)] = static_cast<std::uint8_t>(tag + 10 * r + b + 1);
  return p;
}

// The tag of the picture an entry holds (its top row is the source's row 2).
int TagOf(const FrameUploadEntry& e) { return e.staging[0] - 21; }

struct Surface final : FrameSurface {
  explicit Surface(int t) : tag(t) {}
  int tag;
};

class UploadQueue : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(queue.Create(2, 3)); }
  void Upload(std::uint8_t tag) {
    const auto p = Picture(tag);
    uploaded = queue.Upload(p.data());
  }
  // A pump whose hand-over makes the entry's surface from its pixels, once.
  void Pump() {
    queue.Pump([this](FrameUploadEntry& e) {
      ++handedOver;
      if (!e.bitmap) e.bitmap = std::make_unique<Surface>(TagOf(e));
    });
  }
  // Draws the newest entry; its tag, or -1 when there is nothing to draw.
  int Draw() {
    FrameUploadEntry* e = queue.Newest();
    if (!e) return -1;
    queue.EndDraw(*e);
    return TagOf(*e);
  }
  FrameUploadQueue queue;
  bool uploaded = false;
  int handedOver = 0;
};

TEST_F(UploadQueue, FourEntriesStartFreeAndWritable) {
  const auto q = queue.Queues();
  EXPECT_EQ(q.free, (Ints{0, 1, 2, 3}));
  EXPECT_TRUE(q.filled.empty() && q.ready.empty() && q.retiring.empty());
  for (int i = 0; i < FrameUploadQueue::kEntries; ++i) {
    EXPECT_EQ(queue.Entry(i).staging.size(), 24u);
    EXPECT_EQ(queue.Entry(i).mapped, queue.Entry(i).staging.data());
    EXPECT_EQ(queue.Entry(i).rowPitch, 8u);
  }
  FrameUploadQueue none;
  EXPECT_FALSE(none.Create(0, 3));
  EXPECT_FALSE(none.Created());
  const auto p = Picture(0);
  EXPECT_FALSE(none.Upload(p.data())) << "nothing to write into";
}

TEST_F(UploadQueue, RowsAreTurnedTopDown) {
  Upload(100);
  ASSERT_TRUE(uploaded);
  const FrameUploadEntry& e = queue.Entry(0);
  // Top row = the source's last row (bytes 121..128), then 111..118, then 101..108.
  const std::vector<std::uint8_t> expected{121, 122, 123, 124, 125, 126, 127, 128, 111, 112, 113, 114,
                                           115, 116, 117, 118, 101, 102, 103, 104, 105, 106, 107, 108};
  EXPECT_EQ(e.staging, expected);
  EXPECT_EQ(e.mapped, nullptr) << "written entries are not written again until recycled";
  EXPECT_EQ(queue.Queues().filled, (Ints{0}));
  EXPECT_EQ(queue.Queues().free, (Ints{1, 2, 3}));
}

TEST_F(UploadQueue, PumpHandsOverAndRetiresAllButTheNewest) {
  for (std::uint8_t tag : {0, 40, 80}) Upload(tag);
  Pump();
  auto q = queue.Queues();
  EXPECT_EQ(handedOver, 3);
  EXPECT_EQ(q.ready, (Ints{2}));
  EXPECT_EQ(q.retiring, (Ints{0, 1}));
  EXPECT_EQ(q.free, (Ints{3}));
  EXPECT_EQ(Draw(), 80);
  // The retired ones were never drawn: the next pump frees them without waiting.
  Pump();
  q = queue.Queues();
  EXPECT_EQ(q.free, (Ints{3, 0, 1}));
  EXPECT_TRUE(q.retiring.empty());
  EXPECT_EQ(queue.Entry(0).mapped, queue.Entry(0).staging.data()) << "free entries are writable again";
  // A newer picture retires the drawn one, which comes back after its draw ended.
  Upload(120);
  Pump();
  EXPECT_EQ(queue.Queues().retiring, (Ints{2}));
  EXPECT_EQ(Draw(), 120);
  Pump();
  EXPECT_EQ(queue.Queues().free, (Ints{0, 1, 2}));
  EXPECT_EQ(queue.Entry(2).useCount, 0u);
}

TEST_F(UploadQueue, ADrawStillRunningHoldsItsEntryBack) {
  Upload(0);
  Pump();
  FrameUploadEntry* drawing = queue.Newest();
  ASSERT_NE(drawing, nullptr);
  drawing->useCount = 1;  // drawn, but the draw has not ended
  Upload(40);
  Pump();
  Pump();
  EXPECT_EQ(queue.Queues().retiring, (Ints{0}));
  queue.EndDraw(*drawing);
  Pump();
  EXPECT_TRUE(queue.Queues().retiring.empty());
}

TEST_F(UploadQueue, AWriterAheadOfTheDrawingOverwritesTheOldestUnshownPicture) {
  // Four written, none taken: the fifth and sixth overwrite the oldest two.
  for (std::uint8_t tag : {0, 40, 80, 120}) Upload(tag);
  EXPECT_TRUE(queue.Queues().free.empty());
  Upload(160);
  EXPECT_TRUE(uploaded);
  Upload(200);
  EXPECT_EQ(queue.Queues().filled, (Ints{2, 3, 0, 1}));
  FrameUploadCounts c = queue.Counts();
  EXPECT_EQ(c.uploads, 6u);
  EXPECT_EQ(c.replaced, 2u);
  EXPECT_EQ(c.skipped, 0u);
  Pump();
  EXPECT_EQ(Draw(), 200) << "the newest picture is the one shown";
  // Every entry with the drawing side (one ready, three retiring): a picture now is skipped.
  Upload(20);
  EXPECT_FALSE(uploaded);
  c = queue.Counts();
  EXPECT_EQ(c.skipped, 1u);
  EXPECT_EQ(c.uploads, 6u);
}

TEST_F(UploadQueue, ResetAllDropsSurfacesAndKeepsPicturesAndQueues) {
  Upload(40);
  Pump();
  ASSERT_NE(queue.Newest()->bitmap, nullptr);
  EXPECT_EQ(static_cast<Surface*>(queue.Newest()->bitmap.get())->tag, 40);
  const auto before = queue.Queues();
  queue.ResetAll();
  EXPECT_EQ(queue.Newest()->bitmap, nullptr);
  EXPECT_EQ(TagOf(*queue.Newest()), 40);
  const auto after = queue.Queues();
  EXPECT_EQ(after.ready, before.ready);
  EXPECT_EQ(after.free, before.free);
  queue.Release();
  EXPECT_FALSE(queue.Created());
  EXPECT_EQ(queue.Newest(), nullptr);
  EXPECT_TRUE(queue.Queues().free.empty());
}

TEST(UploadLogLine, WritesEveryUploadAtLevelTwoAndEveryHundredthAtLevelOne) {
  EXPECT_EQ(UploadLogLine(2, 7, 2), std::optional<std::string>("upload: 3.5, total = 2\n"));
  EXPECT_EQ(UploadLogLine(1, 250, 100), std::optional<std::string>("upload: 2.5, total = 100\n"));
  EXPECT_EQ(UploadLogLine(1, 250, 99), std::nullopt);
  EXPECT_EQ(UploadLogLine(0, 250, 100), std::nullopt);
}

TEST(UploadQueueLog, ThePrinterGetsTheLineAtTheLevelAsked) {
  FrameUploadQueue queue;
  ASSERT_TRUE(queue.Create(2, 3));
  std::vector<std::string> lines;
  int level = 2;
  queue.SetDiagnostics([&] { return level; }, [&](const std::string& l) { lines.push_back(l); });
  const auto p = Picture(0);
  queue.Upload(p.data());
  level = 1;
  queue.Upload(p.data());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("upload: ", 0), 0u);
  EXPECT_NE(lines[0].find(", total = 1\n"), std::string::npos);
}

// A writer thread uploads pictures whose every pixel is its number while the drawing thread
// pumps and draws: each drawn picture is whole (one number throughout) and the numbers
// drawn only grow.
TEST(UploadQueueThreads, AWriterAndTheDrawingSideNeverShareAnEntry) {
  constexpr int kWidth = 64, kHeight = 48;
  constexpr std::uint32_t kPictures = 3000;
  FrameUploadQueue queue;
  ASSERT_TRUE(queue.Create(kWidth, kHeight));
  const auto fill = [](std::vector<std::uint32_t>& picture, std::uint32_t n) {
    std::fill(picture.begin(), picture.end(), n);
  };
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<std::uint32_t> picture(kWidth * kHeight);
    for (std::uint32_t n = 1; n <= kPictures; ++n) {
      fill(picture, n);
      queue.Upload(reinterpret_cast<const std::uint8_t*>(picture.data()));
    }
    done.store(true);
  });
  std::uint32_t last = 0;
  int draws = 0, torn = 0, backwards = 0;
  const auto drawOnce = [&] {
    queue.Pump({});
    FrameUploadEntry* e = queue.Newest();
    if (!e) return;
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    std::memcpy(pixels.data(), e->staging.data(), e->staging.size());
    for (std::uint32_t p : pixels) torn += p != pixels[0];
    backwards += pixels[0] < last;
    last = pixels[0];
    ++draws;
    queue.EndDraw(*e);
  };
  while (!done.load()) drawOnce();
  writer.join();
  drawOnce();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(backwards, 0);
  EXPECT_GT(draws, 0);
  const FrameUploadCounts c = queue.Counts();
  EXPECT_EQ(c.uploads + c.skipped, kPictures);
  // A last picture that found every entry with the drawing side gets through once the
  // drawing side has pumped (the window then uploads it again itself).
  if (last != kPictures) {
    std::vector<std::uint32_t> again(kWidth * kHeight);
    fill(again, kPictures);
    EXPECT_TRUE(queue.Upload(reinterpret_cast<const std::uint8_t*>(again.data())));
    drawOnce();
  }
  EXPECT_EQ(last, kPictures) << "the last picture is the one shown at the end";
}

}  // namespace
}  // namespace lumavist::compose
