// The slider dialog of the previewing commands as a user meets it: value texts, OK enabled
// by the first change, the colour models' labels and ranges, Binary opening on its Best Fit.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/frame.h>
#include <wx/slider.h>

#include "kernel_fixtures.h"
#include "processing/adjust_kernels.h"
#include "processing/enhance_dialogs.h"
#include "processing/preview_dialog.h"
#include "testsupport/wx_pump.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

class PreviewDialogs : public ::testing::Test {
 protected:
  void SetUp() override { frame_ = new wxFrame(nullptr, wxID_ANY, "host"); }
  void TearDown() override { frame_->Destroy(); }
  PreviewTarget Target() {
    return {&image_,
            [this] {
              image_ = PackedDib::CopyOf(committed_.data(), committed_.size());
              return true;
            },
            [this] { ++redraws_; }};
  }
  wxFrame* frame_ = nullptr;
  PackedDib committed_ = ColourImage(2, 1, 24, {{0, 0, 0}, {250, 250, 250}});
  PackedDib image_ = PackedDib::CopyOf(committed_.data(), committed_.size());
  int redraws_ = 0;
};

TEST_F(PreviewDialogs, ValueTextsAndOk) {
  PreviewSession session(*FindPreviewSpec(kCmdGamma), Target());
  PreviewDialog dialog(frame_, session);
  EXPECT_EQ(dialog.GetTitle(), "Gamma Adjustment");
  EXPECT_EQ(dialog.SliderLabel(0), "Gamma");
  EXPECT_EQ(dialog.ValueText(0), "1.0");
  EXPECT_FALSE(dialog.OkEnabled());
  dialog.MoveSlider(0, 15);
  EXPECT_EQ(dialog.ValueText(0), "1.5");
  EXPECT_TRUE(dialog.OkEnabled());
  EXPECT_EQ(redraws_, 1);
  // The slider cannot go below 1 (0.1).
  dialog.MoveSlider(0, 0);
  EXPECT_EQ(session.values(), (PreviewValues{1}));
}

TEST_F(PreviewDialogs, ColourModelsChangeLabelsAndRanges) {
  PreviewSession session(*FindPreviewSpec(kCmdAdjustColor), Target());
  PreviewDialog dialog(frame_, session);
  EXPECT_EQ(dialog.SliderLabel(0), "R");
  dialog.MoveSlider(0, 30);
  EXPECT_TRUE(dialog.OkEnabled());
  dialog.ChooseModel(2);
  EXPECT_EQ(dialog.SliderLabel(0), "H");
  EXPECT_EQ(dialog.SliderLabel(2), "I");
  EXPECT_EQ(dialog.ValueText(0), "0");
  EXPECT_FALSE(dialog.OkEnabled());
  dialog.MoveSlider(2, 442);
  EXPECT_EQ(dialog.ValueText(2), "442");
  dialog.ChooseModel(3);
  EXPECT_EQ(dialog.SliderLabel(1), "L");
}

TEST_F(PreviewDialogs, BinaryOpensOnItsBestFitPreviewed) {
  PreviewSession session(*FindPreviewSpec(kCmdBinary), Target());
  PreviewDialog dialog(frame_, session);
  // The automatic level of the committed image (pinned by the kernel tests), shown and previewed.
  EXPECT_EQ(dialog.ValueText(0), wxString::Format("%d", DibBestFitThreshold(committed_)));
  EXPECT_EQ(IndexAt(image_, 0, 0), 0u);
  EXPECT_EQ(IndexAt(image_, 1, 0), 1u);
  EXPECT_EQ(image_.Header().biBitCount, 1);
  EXPECT_EQ(redraws_, 1);
  EXPECT_TRUE(dialog.OkEnabled());
}

// BM3D's Defaults: off at the start, on after a slider step, and back to strength 1 (the
// unfiltered picture), template 4 and search 16. The 2 x 2 grey picture is one block: at
// strength 2 its step of 4 (under the threshold 27) goes, leaving the mean 102.
TEST_F(PreviewDialogs, Bm3dDefaultsPutTheStartValuesBack) {
  committed_ = GreyImage(2, 2, {100, 104, 100, 104});
  image_ = PackedDib::CopyOf(committed_.data(), committed_.size());
  PreviewSession session(*FindEnhanceSpec(kCmdBm3d), Target());
  PreviewDialog dialog(frame_, session);
  EXPECT_EQ(dialog.GetTitle(), "BM3D");
  EXPECT_FALSE(dialog.DefaultsEnabled());
  dialog.MoveSlider(0, 2);
  EXPECT_TRUE(dialog.DefaultsEnabled());
  EXPECT_EQ(IndexAt(image_, 1, 0), 102u);
  dialog.MoveSlider(1, 9);
  EXPECT_EQ(session.values(), (PreviewValues{2, 9, 16}));
  dialog.PressDefaults();
  EXPECT_FALSE(dialog.DefaultsEnabled());
  EXPECT_EQ(session.values(), (PreviewValues{1, 4, 16}));
  EXPECT_EQ(dialog.ValueText(0), "1");
  EXPECT_EQ(dialog.ValueText(1), "4");
  EXPECT_EQ(IndexAt(image_, 1, 0), 104u);
  // Non Local Means has the button too; the adjustment dialogs do not.
  PreviewSession gamma(*FindPreviewSpec(kCmdGamma), Target());
  PreviewDialog plain(frame_, gamma);
  plain.MoveSlider(0, 15);
  EXPECT_FALSE(plain.DefaultsEnabled());
  EXPECT_TRUE(FindEnhanceSpec(kCmdNonLocalMeans)->defaultsButton);
}

// Non Local Means and BM3D open on the unfiltered picture and preview from a 200 ms timer;
// a slider step before it fires previews instead, and the timer then does nothing.
TEST_F(PreviewDialogs, SlowDialogsPreviewFromTheirTimer) {
  const testsupport::PumpOptions loop{.rounds = 1, .nap = std::chrono::milliseconds(10)};
  const auto waitForTimer = [&](const PreviewDialog& dialog) {
    // The event loop runs until the timer's preview is done (a generous bound on a loaded machine).
    testsupport::PumpFor(std::chrono::seconds(5), loop, [&] { return !dialog.PreviewPending(); });
  };
  committed_ = GreyImage(2, 2, {100, 104, 100, 104});
  image_ = PackedDib::CopyOf(committed_.data(), committed_.size());
  {
    PreviewSession session(*FindEnhanceSpec(kCmdNonLocalMeans), Target());
    PreviewDialog dialog(frame_, session);
    EXPECT_TRUE(dialog.PreviewPending());
    EXPECT_EQ(redraws_, 0);
    waitForTimer(dialog);
    EXPECT_FALSE(dialog.PreviewPending());
    EXPECT_EQ(redraws_, 1);
  }
  redraws_ = 0;
  {
    PreviewSession session(*FindEnhanceSpec(kCmdBm3d), Target());
    PreviewDialog dialog(frame_, session);
    EXPECT_TRUE(dialog.PreviewPending());
    dialog.MoveSlider(0, 2);  // strength 2: the step of 4 goes (see above)
    EXPECT_FALSE(dialog.PreviewPending());
    EXPECT_EQ(redraws_, 1);
    EXPECT_EQ(IndexAt(image_, 1, 0), 102u);
    testsupport::PumpFor(std::chrono::milliseconds(400), loop);  // past the timer's 200 ms
    EXPECT_EQ(redraws_, 1);
  }
  // Neither previews before it is shown; the quick dialogs still preview as they open.
  EXPECT_FALSE(FindEnhanceSpec(kCmdNonLocalMeans)->previewAtOpen);
  EXPECT_FALSE(FindEnhanceSpec(kCmdBm3d)->previewAtOpen);
  EXPECT_TRUE(FindEnhanceSpec(kCmdBilateral)->previewAtOpen);
  EXPECT_EQ(FindEnhanceSpec(kCmdBilateral)->previewAfterMs, 0);
}

}  // namespace

#include "processing/pseudo_color_dialog.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

// The pseudo-colour dialog: opens on the stored choice and previews it, a palette disables
// the colour pickers, each change maps the pixels the image had when the dialog opened.
TEST(PseudoColorDialogs, ChoicesPreviewFromTheOpenedImage) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  PackedDib image = ColourImage(3, 1, 24, {{200, 100, 50}, {0, 0, 0}, {255, 255, 255}});
  const auto original = BlockBytes(image);
  int redraws = 0;
  {
    PseudoColorSession session(image, [&] { ++redraws; });
    PseudoColorDialog dialog(frame, session, {0x00FF00, 0xFF0000, 0});
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(dialog.ColourPickersEnabled());
    EXPECT_EQ(dialog.Strip().Choice().palette, -1);
    EXPECT_EQ(ColourAt(image, 1, 0), (Rgb{0, 255, 0}));  // black takes the start colour
    dialog.ChooseItem(24);                                 // "Red"
    EXPECT_FALSE(dialog.ColourPickersEnabled());
    EXPECT_EQ(dialog.Strip().Choice().palette, 24);
    EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{124, 0, 0}));
    EXPECT_EQ(ColourAt(image, 2, 0), (Rgb{255, 0, 0}));
    dialog.ChooseItem(0);
    dialog.PickStartColour(0x0000FF);
    EXPECT_EQ(ColourAt(image, 1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(dialog.Settings().start, 0x0000FFu);
    EXPECT_EQ(dialog.Settings().end, 0xFF0000u);
    session.Cancel();
    EXPECT_EQ(BlockBytes(image), original);
  }
  frame->Destroy();
}

}  // namespace

#include <wx/tglbtn.h>

#include "processing/curve_dialog.h"
#include "undo/undo_history.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

// The Curve dialog: a point added and released in the field previews on the image; the
// channel buttons of a grey image leave the master curve selected; Apply records.
TEST(CurveDialogs, FieldEditsPreviewAndApplyRecords) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  undo::UndoHistories histories;
  int key = 0;
  const auto owner = reinterpret_cast<undo::UndoOwner>(&key);
  PackedDib image = ColourImage(2, 1, 24, {{128, 128, 128}, {0, 0, 0}});
  histories.CreateUndoHistory("c.bmp", owner, {});
  histories.AddUndoEntry(owner, "Open", &image, undo::UndoEntryType::Image, 0);
  CommandTarget target{histories, owner, image, {}, {}, {}};
  int redraws = 0;
  {
    CurveSession session(target, [&] { ++redraws; });
    CurveDialog dialog(frame, session);
    dialog.Field().PressAt(128, 200);
    dialog.Field().DragTo(128, 210);
    EXPECT_EQ(redraws, 0);  // nothing while the button is held
    dialog.Field().ReleaseAt();
    EXPECT_EQ(redraws, 1);
    const Rgb mid = ColourAt(image, 0, 0);
    EXPECT_NEAR(mid[0], 210, 1);
    EXPECT_EQ(mid[0], mid[1]);
    dialog.ChooseChannel(1);
    EXPECT_EQ(session.data().channel, 1);
    dialog.PressApply();
    EXPECT_EQ(histories.FindUndoList(owner)->entries().size(), 2u);
  }
  {
    PackedDib grey = GreyImage(1, 1, {50});
    CommandTarget greyTarget{histories, owner, grey, {}, {}, {}};
    CurveSession session(greyTarget, {});
    CurveDialog dialog(frame, session);
    dialog.ChooseChannel(2);
    EXPECT_EQ(session.data().channel, 0);
  }
  frame->Destroy();
}

}  // namespace

#include "processing/geometry_dialogs.h"

namespace {

using namespace lumavist::processing;

// The rotate dialog needs a direction before OK; the size dialog's edits follow each other.
TEST(GeometryDialogs, RotateAndScaleAsAUserMeetsThem) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  {
    RotateChoice choice;
    choice.quality = 1;
    RotateDialog dialog(frame, choice);
    dialog.TypeAngle("12.5");
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.PickDirection(-1);
    EXPECT_TRUE(dialog.OkEnabled());
    dialog.PickQuality(0);
    ASSERT_TRUE(dialog.TakeValues());
    EXPECT_DOUBLE_EQ(choice.angle, 12.5);
    EXPECT_EQ(choice.direction, -1);
    EXPECT_EQ(choice.quality, 0);
  }
  {
    ScaleForm form(640, 480, 2);
    ScaleDialog dialog(frame, form);
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.TypeWidth("100");
    EXPECT_EQ(form.HeightText(), "75");
    EXPECT_TRUE(dialog.OkEnabled());
    dialog.PressReset();
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.ToggleConstrain();
    dialog.TypeHeight("0");
    EXPECT_FALSE(dialog.TakeValues(false));
    dialog.TypeHeight("240");
    EXPECT_EQ(form.WidthText(), "640");  // not constrained any more
    EXPECT_TRUE(dialog.TakeValues(false));
  }
  frame->Destroy();
}

}  // namespace

#include "processing/quantize_dialog.h"

namespace {

using namespace lumavist::processing;

// The colour channel of Filter Color and Extract Color: opens on red, hands back the choice.
TEST(ChoiceDialogs, ChannelOpensOnRed) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  {
    ChannelSelectDialog dialog(frame);
    EXPECT_EQ(dialog.GetTitle(), "Select Color");
    EXPECT_EQ(dialog.Chosen(), Channel::Red);
    dialog.Choose(Channel::Blue);
    EXPECT_EQ(dialog.Chosen(), Channel::Blue);
  }
  ChannelSelectDialog again(frame);
  EXPECT_EQ(again.Chosen(), Channel::Red);
  frame->Destroy();
}

// The filter sheet's Change Color Bits: the button of 1, 8 or 24 bits is checked at the
// start, none for another count, which OK then hands back; "1 Bit" cannot be chosen.
TEST(ChoiceDialogs, ColorBitsChecksOnlyAKnownCount) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  struct Case {
    std::uint32_t start, checked;
  } cases[] = {{24, 24}, {8, 8}, {1, 1}, {16, 0}, {48, 0}, {4, 0}};
  for (const Case& c : cases) {
    ColorBitsDialog dialog(frame, c.start);
    EXPECT_EQ(dialog.GetTitle(), "Change Color Bits");
    EXPECT_EQ(dialog.Checked(), c.checked) << c.start;
    EXPECT_EQ(dialog.Bits(), c.start) << c.start;
  }
  ColorBitsDialog dialog(frame, 16);
  EXPECT_FALSE(dialog.CanChoose(1));
  dialog.Choose(1);
  EXPECT_EQ(dialog.Bits(), 16u);
  EXPECT_EQ(dialog.Checked(), 0u);
  dialog.Choose(8);
  EXPECT_EQ(dialog.Bits(), 8u);
  EXPECT_EQ(dialog.Checked(), 8u);
  dialog.Choose(24);
  EXPECT_EQ(dialog.Checked(), 24u);
  frame->Destroy();
}

}  // namespace
