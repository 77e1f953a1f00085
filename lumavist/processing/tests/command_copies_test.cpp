// How many copies of the image a command makes: besides the snapshot its undo entry keeps,
// at most one. The program's malloc is replaced by a counting one that hands every request
// to the C library's own (testsupport/counting_malloc.h), so blocks taken by OpenCV and the
// C++ library are seen as well.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include <opencv2/core/utility.hpp>

#include "image/packed_dib.h"
#include "processing/enhance_commands.h"
#include "processing/filter_settings.h"
#include "processing/filter_sheet_model.h"
#include "processing/image_commands.h"
#include "testsupport/counting_malloc.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using lumavist::image::PackedDib;
namespace proc = lumavist::processing;
namespace undo = lumavist::undo;

// A 24-bit image whose channels differ, large enough that no other block of a command
// comes near its size.
PackedDib Scene(int width, int height) {
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  PackedDib image = lumavist::image::NewPackedDib(h);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.Pixels() + static_cast<std::size_t>(y) * image.Stride();
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(20 + (x * 7 + y) % 200);
      row[3 * x + 1] = static_cast<std::uint8_t>(30 + (x + y * 5) % 180);
      row[3 * x + 2] = static_cast<std::uint8_t>(10 + (x * y) % 220);
    }
  }
  return image;
}

// Large blocks asked for while `work` runs: at least a tenth of the image.
template <typename Work>
int LargeBlocksDuring(std::size_t imageBytes, Work&& work) {
  testsupport::MallocRecorder recorder(imageBytes / 10);
  work();
  recorder.Stop();
  return static_cast<int>(recorder.Large());
}

class CommandCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::kMallocRecorded) GTEST_SKIP() << "the sanitizer owns the allocator";
  }
  // A history whose opening entry already holds the original, so the measure sees only
  // the command's own snapshot.
  void Open(PackedDib image) {
    image_ = std::move(image);
    undotest::OpenIntoHistory(histories_, owner_, image_, "scene.bmp");
    ASSERT_TRUE(proc::KeepOriginalImage(histories_, owner_));
  }
  std::size_t Entries() { return histories_.FindUndoList(owner_)->entries().size(); }

  testsupport::TempDir dir_{"command-copies"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  int key_ = 0;
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key_);
  undo::UndoHistories histories_;
  PackedDib image_;
  proc::CommandTarget target_{histories_, owner_, image_, {}, {}, {}};
};

// The Image menu's direct commands: the kernel's working block, if it needs one, and the
// snapshot; a second working copy would make three.
TEST_F(CommandCopies, DirectCommandsCopyAtMostOnceBeyondTheSnapshot) {
  const std::int32_t ids[] = {proc::kCmdGrayScale,    proc::kCmdInvert,    proc::kCmdFlipHorizontal,
                              proc::kCmdFlipVertical, proc::kCmdRotate90,  proc::kCmdRotate180,
                              proc::kCmdRotate270,    proc::kCmdAutoLevel, proc::kCmdAutoContrast};
  for (std::int32_t id : ids) {
    SCOPED_TRACE(id);
    histories_.DeleteUndoHistory(owner_);
    Open(Scene(640, 480));
    const std::size_t bytes = image_.size();
    const auto kernel = proc::DirectKernel(id, "SOFTWARE\\none\\none\\pddll");
    bool done = false;
    const int large = LargeBlocksDuring(bytes, [&] {
      done = proc::RunKernelCommand(target_, *proc::FindImageCommand(id), proc::UndoNameOf(id), kernel);
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(2u, Entries());
    EXPECT_GE(large, 1);  // the snapshot: the count sees the command's blocks
    EXPECT_LE(large, 2);
  }
}

// The enhancement commands: the frame around the image-processing call adds the snapshot
// and nothing else to what the call itself takes.
TEST_F(CommandCopies, EnhancementFrameAddsOnlyTheSnapshot) {
  // The banded filters keep scratch rows per worker thread; which workers take a band varies
  // from call to call, so the count runs the bands on this thread alone.
  const int threads = cv::getNumThreads();
  cv::setNumThreads(0);
  struct Restore {
    int n;
    ~Restore() { cv::setNumThreads(n); }
  } restore{threads};
  for (const proc::EnhanceCommand& command : proc::EnhanceCommandTable()) {
    const proc::EnhanceOperation op = proc::DirectOperation(command.id);
    if (!op) continue;
    SCOPED_TRACE(command.id);
    // The call alone, once to warm its caches and once measured.
    PackedDib alone = Scene(320, 240);
    const std::size_t bytes = alone.size();
    ASSERT_GE(op(alone), 0);
    alone = Scene(320, 240);
    const int call = LargeBlocksDuring(bytes, [&] { op(alone); });

    histories_.DeleteUndoHistory(owner_);
    Open(Scene(320, 240));
    proc::EnhanceOutcome outcome;
    const int whole = LargeBlocksDuring(bytes, [&] { outcome = proc::RunEnhanceCommand(target_, command, op); });
    ASSERT_EQ(proc::EnhanceOutcome::Done, outcome.kind);
    EXPECT_EQ(2u, Entries());
    EXPECT_LE(whole, call + 1) << "the call alone takes " << call;
    EXPECT_GE(whole, 1);
  }
}

// Process > Filter with every step kept, as a user's steps are: each step takes one picture-
// sized block, for its result; its undo entry shares it, and undo and redo take none.
TEST_F(CommandCopies, AKeptFilterSheetStepTakesOneBlockForItsResultAndNoneForItsUndo) {
  Open(Scene(640, 480));
  const std::size_t bytes = image_.size();
  const std::string key = "SOFTWARE\\none\\none\\pddll";
  proc::FilterSettingsStore(key).Write(proc::kShareData, "CurrentPage", proc::kEnhancePageIndex);
  proc::FilterSettingsStore(key).Write(proc::kEnhancePage, "FilterType", 2);  // Gauss 3 x 3
  proc::FilterSheetModel sheet(proc::SheetTargetOf(target_), key, dir_.path());
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    bool done = false;
    EXPECT_EQ(1, LargeBlocksDuring(bytes, [&] { done = sheet.ApplyPage(proc::kEnhancePageIndex); }));
    ASSERT_TRUE(done);
    EXPECT_EQ(static_cast<std::size_t>(step) + 1, Entries());
    EXPECT_TRUE(histories_.FindUndoList(owner_)->entries().back().snapshot.SharesWith(image_));
  }
  EXPECT_EQ(0, LargeBlocksDuring(bytes, [&] {
    histories_.UndoStep();
    histories_.RedoStep();
  }));
}

}  // namespace
