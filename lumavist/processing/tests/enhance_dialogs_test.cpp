// The previewing enhancement commands: their slider tables, the frame (refusals, one entry
// on OK under the command's name, Cancel back to the committed image) and each filter's
// effect on a small scene whose channels differ.
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "processing/enhance_dialogs.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

// 24 x 16: left half (200, 90, 30), right half (40, 120, 220), with a checker of +-12 noise.
PackedDib Scene() {
  std::vector<Rgb> pixels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const int n = (x + y) % 2 ? 12 : -12;
      const Rgb base = x < 12 ? Rgb{200, 90, 30} : Rgb{40, 120, 220};
      pixels.push_back({static_cast<std::uint8_t>(base[0] + n), static_cast<std::uint8_t>(base[1] + n),
                        static_cast<std::uint8_t>(base[2] + n)});
    }
  return ColourImage(24, 16, 24, pixels);
}

TEST(EnhanceDialogs, SliderTablesAndWindows) {
  struct Expect {
    std::int32_t id;
    std::vector<std::int32_t> ranges;  // min, max, start per slider
  };
  const Expect expect[] = {
      {kCmdNonLocalMeans, {1, 20, 5, 1, 28, 7, 5, 84, 21}},
      {kCmdBm3d, {1, 4, 1, 1, 16, 4, 4, 64, 16}},
      {kCmdBilateral, {1, 10, 5, 1, 100, 20}},
      {kCmdHistogramEqualization, {1, 200, 10}},
      {kCmdUnsharpMask, {1, 5, 1, 1, 255, 5, 1, 255, 1}},
      {kCmdLocalColorCorrection, {1, 100, 50}},
      {kCmdEdgePreservingSmooth, {0, 200, 60, 0, 100, 40}},
      {kCmdDetailEnhance, {0, 200, 60, 0, 100, 40}},
  };
  for (const Expect& e : expect) {
    const PreviewSpec* spec = FindEnhanceSpec(e.id);
    ASSERT_NE(spec, nullptr) << e.id;
    std::vector<std::int32_t> got;
    for (const SliderSpec& s : spec->models[0].sliders) got.insert(got.end(), {s.min, s.max, s.start});
    EXPECT_EQ(got, e.ranges) << e.id;
  }
  EXPECT_EQ(FindEnhanceSpec(kCmdEdgePreservingSmooth)->models.size(), 2u);
  EXPECT_EQ(OddWindow(8), 9);
  EXPECT_EQ(OddWindow(7), 7);
  EXPECT_EQ(OddWindow(0), 1);
  // BM3D: template slider to block edge, search slider to search window.
  const std::pair<std::int32_t, std::int32_t> blocks[] = {{0, 2}, {1, 2}, {2, 4}, {3, 4}, {4, 8}, {5, 8}, {7, 8},
                                                          {8, 16}, {15, 16}, {16, 32}};
  for (const auto& [slider, block] : blocks) EXPECT_EQ(Bm3dBlockSize(slider), block) << slider;
  EXPECT_EQ(Bm3dSearchWindow(16, 8), 16);
  EXPECT_EQ(Bm3dSearchWindow(64, 32), 64);
  EXPECT_EQ(Bm3dSearchWindow(8, 8), 9);
  EXPECT_EQ(Bm3dSearchWindow(4, 32), 33);
}

class EnhanceDialogFrame : public ::testing::Test {
 protected:
  void SetUp() override { Open(Scene()); }
  void Open(PackedDib image) {
    histories_.DeleteUndoHistory(owner_);
    image_ = std::move(image);
    undotest::OpenIntoHistory(histories_, owner_, image_, "scene.bmp");
  }
  EnhanceOutcome Run(std::int32_t id, const std::function<bool(PreviewSession&)>& dialog) {
    return RunEnhanceDialogCommand(target_, *FindEnhanceCommand(id), [this] { ++redraws_; },
                                   [this](std::int32_t r) { failures_.push_back(r); }, dialog);
  }
  const undo::UndoHistory& History() { return *histories_.FindUndoList(owner_); }
  int key_ = 0;
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key_);
  undo::UndoHistories histories_;
  PackedDib image_;
  int edits_ = 0, redraws_ = 0;
  std::vector<std::int32_t> failures_;
  CommandTarget target_{histories_, owner_, image_, {}, [this] { ++edits_; }, {}};
};

// Each filter on the noisy scene: the noise goes (denoisers) or grows (sharpeners), the
// two halves keep their own colours, one entry under the command's name, undo restores.
TEST_F(EnhanceDialogFrame, EachFilterCommitsItsResult) {
  const auto original = BlockBytes(image_);
  const auto spread = [](const PackedDib& i) {  // difference of two neighbours in the left half, red
    return std::abs(int(ColourAt(i, 4, 4)[0]) - int(ColourAt(i, 5, 4)[0]));
  };
  ASSERT_EQ(spread(image_), 24);
  struct Case {
    std::int32_t id;
    PreviewValues values;
    const char* name;
    bool smoother;  // less noise afterwards (else more)
  };
  const Case cases[] = {
      {kCmdNonLocalMeans, {15, 7, 21}, "ids_den", true},
      {kCmdBilateral, {6, 20}, "ids_den", true},
      {kCmdUnsharpMask, {1, 5, 2}, "ids_sharpen", false},
      {kCmdEdgePreservingSmooth, {60, 40}, "ids_smooth", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const EnhanceOutcome out = Run(c.id, [&](PreviewSession& s) {
      s.Change(c.values);
      return true;
    });
    ASSERT_EQ(out.kind, EnhanceOutcome::Done);
    EXPECT_EQ(History().entries().back().name, ui::UiText(c.name));
    if (c.smoother) EXPECT_LT(spread(image_), 24);
    else EXPECT_GT(spread(image_), 24);
    // Left stays red-dominant, right blue-dominant.
    EXPECT_GT(ColourAt(image_, 2, 8)[0], ColourAt(image_, 2, 8)[2]);
    EXPECT_GT(ColourAt(image_, 21, 8)[2], ColourAt(image_, 21, 8)[0]);
    histories_.UndoStep();
    EXPECT_EQ(BlockBytes(image_), original);
  }
  EXPECT_TRUE(failures_.empty());
}

TEST_F(EnhanceDialogFrame, CancelRefusalsAndStrengthOne) {
  const auto original = BlockBytes(image_);
  // Cancel after previews: the committed image, nothing recorded.
  EXPECT_EQ(Run(kCmdDetailEnhance, [](PreviewSession& s) {
              s.Change({100, 50});
              return false;
            }).kind,
            EnhanceOutcome::NotRun);
  EXPECT_EQ(BlockBytes(image_), original);
  // Non Local Means at strength 1 commits the unfiltered image.
  ASSERT_EQ(Run(kCmdNonLocalMeans, [](PreviewSession& s) {
              s.Change({1, 8, 21});
              return true;
            }).kind,
            EnhanceOutcome::Done);
  EXPECT_EQ(BlockBytes(image_), original);
  EXPECT_EQ(History().entries().size(), 2u);

  // Deep colour: Non Local Means is refused silently; Bilateral runs on 48 bits.
  Open(DeepColourImage(4, 4, 48, std::vector<std::array<std::uint16_t, 3>>(16, {{50000, 20000, 1000}})));
  EXPECT_EQ(Run(kCmdNonLocalMeans, [](PreviewSession&) { return true; }).kind, EnhanceOutcome::RefusedSilently);
  ASSERT_EQ(Run(kCmdBilateral, [](PreviewSession&) { return true; }).kind, EnhanceOutcome::Done);
  EXPECT_EQ(SampleAt(image_, 1, 1, 2), 50000);  // a flat picture stays flat
  // A grey palette out of index order: the message.
  Open(PaletteImage(2, 1, 8, {{255, 255, 255}, {0, 0, 0}}, {0, 1}));
  EXPECT_EQ(Run(kCmdHistogramEqualization, [](PreviewSession&) { return true; }).kind,
            EnhanceOutcome::RefusedWithMessage);
}

// BM3D takes grey pictures only. A 2 x 2 picture with block edge 2 (template 1) is one
// block: at strength 2 (deviation 10, threshold 27) its horizontal term (100-104+100-104)/2
// = -4 goes and the mean term 204 stays: 102 per pixel.
TEST_F(EnhanceDialogFrame, Bm3dOpensUnfilteredAndCommitsTheFilteredPicture) {
  Open(GreyImage(2, 2, {100, 104, 100, 104}));
  const auto original = BlockBytes(image_);
  std::vector<std::int32_t> seen;
  const auto progress = [&](std::int32_t percent) {
    seen.push_back(percent);
    return true;
  };
  const EnhanceOutcome out = RunEnhanceDialogCommand(
      target_, *FindEnhanceCommand(kCmdBm3d), [this] { ++redraws_; }, [this](std::int32_t r) { failures_.push_back(r); },
      [&](PreviewSession& s) {
        EXPECT_EQ(BlockBytes(image_), original);  // strength 1: the unfiltered picture
        EXPECT_TRUE(seen.empty());
        s.Change({2, 1, 4});
        EXPECT_EQ(IndexAt(image_, 1, 0), 102u);
        return true;
      },
      progress);
  ASSERT_EQ(out.kind, EnhanceOutcome::Done);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
    EXPECT_EQ(IndexAt(image_, x, y), 102u) << x << "," << y;
  EXPECT_EQ(History().entries().back().name, "BM3D");
  EXPECT_EQ(History().entries().size(), 2u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  histories_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), original);

  // Colour is refused with the message, a non-grey palette silently.
  Open(Scene());
  EXPECT_EQ(Run(kCmdBm3d, [](PreviewSession&) { return true; }).kind, EnhanceOutcome::RefusedWithMessage);
  Open(PaletteImage(2, 1, 8, {{255, 255, 255}, {0, 0, 0}}, {0, 1}));
  EXPECT_EQ(Run(kCmdBm3d, [](PreviewSession&) { return true; }).kind, EnhanceOutcome::RefusedSilently);
  EXPECT_TRUE(failures_.empty());
}

// Stopping the filter from its progress: the committed picture stays, nothing is recorded
// and there is no failure to report.
TEST_F(EnhanceDialogFrame, StoppedBm3dRecordsNothing) {
  Open(GreyImage(4, 4, {10, 200, 10, 200, 200, 10, 200, 10, 10, 200, 10, 200, 200, 10, 200, 10}));
  const auto original = BlockBytes(image_);
  const EnhanceOutcome out = RunEnhanceDialogCommand(
      target_, *FindEnhanceCommand(kCmdBm3d), [this] { ++redraws_; }, [this](std::int32_t r) { failures_.push_back(r); },
      [&](PreviewSession& s) {
        s.Change({4, 4, 16});
        return true;
      },
      [](std::int32_t) { return false; });
  EXPECT_EQ(out.kind, EnhanceOutcome::Failed);
  EXPECT_EQ(BlockBytes(image_), original);
  EXPECT_EQ(History().entries().size(), 1u);
  ASSERT_FALSE(failures_.empty());
  EXPECT_EQ(ProcessingErrorKey(failures_.front()), nullptr);
}

}  // namespace
