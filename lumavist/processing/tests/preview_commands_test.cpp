// The previewing adjustment commands: their slider tables, the preview session (every
// preview starts from the committed image) and the command frame (one undo entry on OK,
// nothing on Cancel, undo gives the original bytes back).
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "processing/adjust_kernels.h"
#include "processing/preview_commands.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

// Slider numbers are integers even where the dialog shows a fraction: the gamma slider runs 1 to
// 30 and starts at 10, which stands for 1.0.
TEST(PreviewSpecs, CaptionsSlidersAndStartValues) {
  struct Expect {
    std::int32_t id;
    const char* caption;
    std::vector<std::vector<std::int32_t>> sliders;  // per model: min, max, start, tick for each slider
  };
  const Expect expect[] = {
      {kCmdBrightnessContrast, "Adjust Brightness/Contrast", {{-150, 150, 0, 10, -200, 200, 0, 10}}},
      {kCmdGamma, "Gamma Adjustment", {{1, 30, 10, 1}}},
      {kCmdAdjustHms, "Hightlight/Midtone/Shadow", {{-100, 100, 0, 10, -100, 100, 0, 10, -100, 100, 0, 10}}},
      {kCmdAdjustColor,
       "Adjust Color",
       {{-100, 100, 0, 10, -100, 100, 0, 10, -100, 100, 0, 10},
        {-100, 100, 0, 10, -100, 100, 0, 10, -100, 100, 0, 10},
        {-180, 180, 0, 20, -275, 275, 0, 20, -442, 442, 0, 20},
        {-180, 180, 0, 20, -100, 100, 0, 10, -100, 100, 0, 10}}},
      {kCmdRange, "Range", {{0, 255, 0, 16, 0, 255, 255, 16}}},
      {kCmdBinary, "Threshold", {{0, 255, 255, 16}}},
  };
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.caption);
    const PreviewSpec* spec = FindPreviewSpec(e.id);
    // The fatal form leaves the test on a null spec, so the dereferences below, and those of the
    // colour spec after the loop, are reached only with a spec found.
    ASSERT_NE(spec, nullptr);
    EXPECT_STREQ(spec->caption, e.caption);
    // The model counts must agree before the loop indexes spec->models by the expected table's
    // positions.
    ASSERT_EQ(spec->models.size(), e.sliders.size());
    for (std::size_t m = 0; m < e.sliders.size(); ++m) {
      std::vector<std::int32_t> got;
      // Four numbers per slider are laid end to end, so one vector comparison also catches a
      // missing, extra or swapped slider.
      for (const SliderSpec& s : spec->models[m].sliders) got.insert(got.end(), {s.min, s.max, s.start, s.tick});
      EXPECT_EQ(got, e.sliders[m]) << "model " << m;
    }
  }
  const PreviewSpec* color = FindPreviewSpec(kCmdAdjustColor);
  EXPECT_STREQ(color->models[2].button, "HSI");
  EXPECT_STREQ(color->models[3].sliders[1].label, "L");
  // A command without a preview spec gives null, which callers have to test before use.
  EXPECT_EQ(FindPreviewSpec(kCmdInvert), nullptr);
}

// A view stand-in: the committed image is `committed_`, restore puts it back into `image_`.
class Session : public ::testing::Test {
 protected:
  // The lambdas hold this and the target holds the address of image_. Restore assigns into that
  // same object, so the pointer stays valid across previews.
  PreviewTarget Target() {
    return {&image_,
            [this] {
              ++restores_;
              image_ = PackedDib::CopyOf(committed_.data(), committed_.size());
              return true;
            },
            [this] { ++redraws_; }};
  }
  // Declared before image_, whose initializer copies these bytes. Members are initialized in
  // declaration order, so swapping the two would copy from an unconstructed image.
  PackedDib committed_ = ColourImage(3, 1, 24, {{200, 100, 50}, {10, 20, 30}, {128, 128, 128}});
  PackedDib image_ = PackedDib::CopyOf(committed_.data(), committed_.size());
  int restores_ = 0, redraws_ = 0;
};

// The counters trace the session: a repeat of the current values touches nothing, while an
// accepted change restores first, then applies the kernel and redraws once.
TEST_F(Session, EveryPreviewStartsFromTheCommittedImage) {
  PreviewSession s(*FindPreviewSpec(kCmdBrightnessContrast), Target());
  EXPECT_FALSE(s.okEnabled());
  EXPECT_FALSE(s.Change({0, 0}));  // nothing changed
  EXPECT_EQ(restores_ + redraws_, 0);
  ASSERT_TRUE(s.Change({20, 0}));
  EXPECT_TRUE(s.okEnabled());
  EXPECT_NE(BlockBytes(image_), BlockBytes(committed_));
  // Back at 0 the values still differ from the previous 20, so this counts as a change, and the
  // bytes return exactly because the preview is not stacked on the last one.
  ASSERT_TRUE(s.Change({0, 0}));
  EXPECT_EQ(BlockBytes(image_), BlockBytes(committed_));
  EXPECT_EQ(restores_, 2);
  EXPECT_EQ(redraws_, 2);
  // Values are clamped to the slider ranges.
  ASSERT_TRUE(s.Change({999, -999}));
  EXPECT_EQ(s.values(), (PreviewValues{150, -200}));
  s.Finish(false);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(committed_));
  // Three accepted changes made three redraws; cancelling puts the committed image back and adds
  // the fourth.
  EXPECT_EQ(redraws_, 4);
}

TEST_F(Session, GammaAtOneRestoresWithoutRedraw) {
  PreviewSession s(*FindPreviewSpec(kCmdGamma), Target());
  ASSERT_TRUE(s.Change({20}));
  EXPECT_EQ(redraws_, 1);
  ASSERT_TRUE(s.Change({10}));
  EXPECT_EQ(restores_, 2);
  // Value 20 (gamma 2.0) restored and redrew. Value 10 (gamma 1.0) restores again but has nothing
  // to apply, so the redraw count stays at 1 although Change returned true.
  EXPECT_EQ(redraws_, 1);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(committed_));
  EXPECT_EQ(s.UndoName(), ui::UiText("ids_pdgammaadj") + ": 1.0");
}

TEST_F(Session, AnotherColourModelStartsAgainAtZero) {
  PreviewSession s(*FindPreviewSpec(kCmdAdjustColor), Target());
  ASSERT_TRUE(s.Change({50, 0, 0}));
  const auto rgbPreview = BlockBytes(image_);
  // Index 2 is the HSI model. Switching resets the values and turns OK off but leaves the picture
  // alone, so the screen shows the RGB preview until a slider moves.
  s.SetModel(2);
  EXPECT_EQ(s.values(), (PreviewValues{0, 0, 0}));
  EXPECT_FALSE(s.okEnabled());
  EXPECT_EQ(s.sliders()[2].max, 442);
  // The view keeps the last preview until the next change.
  EXPECT_EQ(BlockBytes(image_), rgbPreview);
  ASSERT_TRUE(s.Change({0, 0, 10}));
  // The expected image applies HSI alone to the committed bytes; any remainder of the earlier red
  // +50 would make the comparison fail.
  PackedDib expected = PackedDib::CopyOf(committed_.data(), committed_.size());
  ASSERT_TRUE(DibAdjustColor(expected, ColourModel::Hsi, 0, 0, 10));
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
}

TEST_F(Session, BinaryPreviewsFromItsOwnCopy) {
  PreviewSession s(*FindPreviewSpec(kCmdBinary), Target());
  // Unlike the other adjustments tested here, Binary can be confirmed before a slider has moved.
  EXPECT_TRUE(s.okEnabled());
  ASSERT_TRUE(s.Change({100}));
  EXPECT_EQ(image_.Header().biBitCount, 1);
  EXPECT_EQ(IndexAt(image_, 0, 0), 1u);  // grey 124.5
  EXPECT_EQ(IndexAt(image_, 1, 0), 0u);
  ASSERT_TRUE(s.Change({130}));
  // Pixel 0 lies above 100 but below 130, so it flips to 0. A second preview built on the 1-bit
  // result would have lost the grey level this decision needs.
  EXPECT_EQ(IndexAt(image_, 0, 0), 0u);
  EXPECT_EQ(s.UndoName(), ui::UiText("ids_pdbinary") + ": 130");
  s.Finish(false);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(committed_));
  // Previews and cancel both went back to the session's own copy, so the restore callback was not
  // called.
  EXPECT_EQ(restores_, 0);  // never through the history
  // Best Fit of the unprocessed image.
  EXPECT_EQ(s.spec().bestFit(s.Original()), (PreviewValues{DibBestFitThreshold(committed_)}));
}

TEST_F(Session, RangeNamesTheLevelsItUsed) {
  PreviewSession s(*FindPreviewSpec(kCmdRange), Target());
  ASSERT_TRUE(s.Change({100, 100}));
  // Equal levels leave no span, so the high one is raised to 101. The undo name reports the levels
  // applied, not the ones requested, and the 128 pixel lies above both and turns white.
  EXPECT_EQ(s.UndoName(), ui::UiText("ids_pdrange") + ": 100 101");
  EXPECT_EQ(ColourAt(image_, 2, 0), (Rgb{255, 255, 255}));
  const PreviewValues fit = s.spec().bestFit(s.Original());
  ASSERT_EQ(fit.size(), 2u);
  EXPECT_LE(fit[0], fit[1]);
}

// The command frame on a real undo history.
class PreviewFrame : public ::testing::Test {
 protected:
  void SetUp() override { Open(std::move(image_)); }
  // A newly opened image: a history of its own with the opening entry.
  void Open(PackedDib image) {
    // SetUp also comes through here before a history exists. On later calls the old entries go
    // first, so entry counts start again at one.
    histories_.DeleteUndoHistory(owner_);
    image_ = std::move(image);
    undotest::OpenIntoHistory(histories_, owner_, image_, "test.bmp");
  }
  bool Run(std::int32_t id, const std::function<bool(PreviewSession&)>& dialog) {
    // The dialog callback stands in for the user: it drives the session and returns true for OK,
    // false for Cancel.
    return RunPreviewCommand(target_, id, [this] { ++redraws_; }, dialog);
  }
  const undo::UndoHistory& History() { return *histories_.FindUndoList(owner_); }

  int key_ = 0;
  // The address of key_ serves as a handle distinct from that of other live objects.
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key_);
  undo::UndoHistories histories_;
  PackedDib image_ = ColourImage(2, 2, 24, {{200, 100, 50}, {10, 20, 30}, {90, 90, 90}, {250, 240, 230}});
  int layouts_ = 0, edits_ = 0, redraws_ = 0;
  // Kept last because it is built from the members above. Open assigns into image_ rather than
  // replacing the object, so the target needs no rebuilding.
  CommandTarget target_{histories_, owner_, image_, [this] { ++layouts_; }, [this] { ++edits_; }, {}};
};

TEST_F(PreviewFrame, OkRecordsOneEntryAndUndoRestoresTheBytes) {
  struct Case {
    std::int32_t id;
    PreviewValues values;
    std::function<bool(PackedDib&)> kernel;  // the same change by the kernel alone
  };
  const Case cases[] = {
      {kCmdBrightnessContrast, {20, -30}, [](PackedDib& i) { return DibBrightness(i, 20) && DibContrast(i, -30); }},
      {kCmdGamma, {15}, [](PackedDib& i) { return DibGamma(i, 1.5); }},
      {kCmdAdjustHms, {10, -10, 5}, [](PackedDib& i) { return DibAdjustHms(i, 10, -10, 5); }},
      {kCmdAdjustColor, {5, 6, 7}, [](PackedDib& i) { return DibAdjustColor(i, ColourModel::Rgb, 5, 6, 7); }},
      {kCmdRange, {20, 200}, [](PackedDib& i) { std::int32_t l = 20, h = 200; return DibRange(i, l, h); }},
      {kCmdBinary, {95}, [](PackedDib& i) { return DibBinarize(i, 95); }},
  };
  const auto original = BlockBytes(image_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each round ends with an undo, so image_ holds the original bytes again and the kernel starts
    // from the same input as the command.
    PackedDib expected = PackedDib::CopyOf(image_.data(), image_.size());
    ASSERT_TRUE(c.kernel(expected));
    // A fresh baseline for each round keeps anything counted during the previous undo out of the
    // check below.
    const int edits = edits_;
    // Two previews, then OK with the second values.
    ASSERT_TRUE(Run(c.id, [&](PreviewSession& s) {
      PreviewValues other = c.values;
      // The first preview differs by one step, so a second preview stacked on it would not match
      // the kernel's single pass.
      other[0] += 1;
      s.Change(other);
      s.Change(c.values);
      return true;
    }));
    EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
    // Still two entries in later rounds: the entry undone in the round before is replaced by the
    // new one, not kept beside it.
    ASSERT_EQ(History().entries().size(), 2u);
    EXPECT_EQ(BlockBytes(History().entries()[0].snapshot), original);
    EXPECT_EQ(BlockBytes(History().entries()[1].snapshot), BlockBytes(expected));
    EXPECT_EQ(edits_, edits + 1);
    histories_.UndoStep();
    EXPECT_EQ(BlockBytes(image_), original);
  }
  // Not even Binary, which takes the image from 24 bits to 1, asks for a new layout.
  EXPECT_EQ(layouts_, 0);
}

TEST_F(PreviewFrame, CancelRecordsNothingAndLeavesTheCommittedImage) {
  const auto original = BlockBytes(image_);
  // The commands run in turn on one image, so a cancel that left a trace would also spoil the next
  // round.
  for (std::int32_t id : {kCmdBrightnessContrast, kCmdBinary, kCmdAdjustColor}) {
    EXPECT_FALSE(Run(id, [](PreviewSession& s) {
      PreviewValues v = s.values();
      v[0] = 40;
      s.Change(v);
      return false;
    }));
    EXPECT_EQ(BlockBytes(image_), original);
  }
  // The opened image was kept before the first dialog, and nothing else recorded.
  ASSERT_EQ(History().entries().size(), 1u);
  EXPECT_EQ(BlockBytes(History().entries()[0].snapshot), original);
  EXPECT_EQ(edits_, 0);
}

TEST_F(PreviewFrame, DepthRulesAndOtherDepths) {
  // Deep colour: Color, HMS, Range and Binary refuse; Brightness/Contrast and Gamma run.
  Open(DeepColourImage(1, 1, 48, {{{1000, 2000, 3000}}}));
  for (std::int32_t id : {kCmdAdjustColor, kCmdAdjustHms, kCmdRange, kCmdBinary})
    EXPECT_FALSE(Run(id, [](PreviewSession&) { return true; })) << id;
  EXPECT_EQ(History().entries().size(), 1u);
  ASSERT_TRUE(Run(kCmdGamma, [](PreviewSession& s) { return s.Change({20}); }));
  // Sample 2 is red, as the pixel is stored blue, green, red; slider value 20 means an exponent of
  // 2.0.
  EXPECT_EQ(SampleAt(image_, 0, 0, 2), 15);  // 1000^2 / 65535, rounded
  // 16-bit grey through Brightness/Contrast.
  Open(DeepGreyImage(2, 1, 16, {1000, 65000}));
  ASSERT_TRUE(Run(kCmdBrightnessContrast, [](PreviewSession& s) { return s.Change({-51, 0}); }));
  // Brightness -51 scales by 204/255, or 0.8: 1000 becomes 800, and 65000 becomes 52000 below.
  EXPECT_EQ(SampleAt(image_, 0, 0), 800);
  EXPECT_EQ(SampleAt(image_, 1, 0), 52000);
  // A palette image changes its palette, the indices stay.
  Open(PaletteImage(2, 1, 8, {{10, 20, 30}, {100, 100, 100}}, {1, 0}));
  ASSERT_TRUE(Run(kCmdAdjustColor, [](PreviewSession& s) { return s.Change({10, 0, 0}); }));
  // Pixel 0 uses palette entry 1, {100, 100, 100}, so red +10 gives 110.
  EXPECT_EQ(ColourAt(image_, 0, 0), (Rgb{110, 100, 100}));
  EXPECT_EQ(IndexAt(image_, 0, 0), 1u);
}

}  // namespace

namespace {

// A false result therefore does not mean Cancel alone: OK also returns it when the final values
// leave the image as it was.
TEST_F(PreviewFrame, OkWithNothingChangedRecordsNothing) {
  const auto original = BlockBytes(image_);
  // Brightness moved and back to 0, Gamma back at 1.0: OK, but no change to record.
  EXPECT_FALSE(Run(kCmdBrightnessContrast, [](PreviewSession& s) {
    s.Change({30, 0});
    s.Change({0, 0});
    return true;
  }));
  EXPECT_FALSE(Run(kCmdGamma, [](PreviewSession& s) {
    s.Change({12});
    s.Change({10});
    return true;
  }));
  EXPECT_EQ(BlockBytes(image_), original);
  EXPECT_EQ(History().entries().size(), 1u);
  EXPECT_EQ(edits_, 0);
  // Binary of 16-bit grey: the kernel cannot take it, OK records nothing.
  Open(DeepGreyImage(2, 1, 16, {1, 2}));
  const auto grey = BlockBytes(image_);
  EXPECT_FALSE(Run(kCmdBinary, [](PreviewSession& s) {
    // The result of Change is ignored on purpose: the dialog still answers OK, and the command
    // itself must notice that no preview was made.
    s.Change({100});
    return true;
  }));
  EXPECT_EQ(BlockBytes(image_), grey);
  EXPECT_EQ(History().entries().size(), 1u);
}

}  // namespace
