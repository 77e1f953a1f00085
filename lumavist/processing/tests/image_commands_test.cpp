// The command table and the frame the Image commands run in, on a real undo history.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kernel_fixtures.h"
#include "platform/registry.h"
#include "processing/image_commands.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/ui_text.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;
namespace undo = lumavist::undo;

TEST(ImageCommandTable, IdsTextsRulesAndUndoKeys) {
  struct Row {
    std::int32_t id;
    const char* text;
    EnableRule enable;
    AcceptRule accept;
    const char* undoKey;
    After after;
  };
  using E = EnableRule;
  using A = AcceptRule;
  const Row expected[] = {
      {30890, "C&olor...", E::EditablePlus, A::NotDeepColour, "ids_pdcoloradj", After::Changed},
      {30891, "&HMS...", E::EditablePlus, A::NotDeepColour, "ids_pdhmsadj", After::Changed},
      {30889, "Brightness/Contr&ast...", E::Editable, A::Any, "ids_pdbcadj", After::Changed},
      {30892, "&Gamma...", E::Editable, A::Any, "ids_pdgammaadj", After::Changed},
      {30910, "&Pseudo Color...", E::EditablePseudo, A::PseudoDepths, "ids_pdpseudocolor", After::PseudoLayout},
      {30884, "C&urve...", E::EditablePlus, A::NotDeepColour, "ids_pdcurve", After::Changed},
      {30906, "&Range...\tCtrl+Shift+R", E::EditablePlus, A::NotDeepColour, "ids_pdrange", After::Changed},
      {30908, "&Binary...\tCtrl+Shift+B", E::EditablePlus, A::NotDeepColour, "ids_pdbinary", After::Changed},
      {30882, "Color &Quantize...", E::Editable, A::Any, "ids_pdcolorquantize", After::Changed},
      {30883, "&Gray Scale", E::EditableColour, A::Colour, "ids_pdgray", After::Changed},
      {30895, "&Invert", E::Editable, A::Any, "ids_pdinvert", After::Changed},
      {30893, "&Filter Color...", E::Editable, A::Any, "ids_pdfiltercolor", After::Changed},
      {30894, "&Extract Color...", E::EditablePlus, A::NotDeepColour, "ids_pdextractcolor", After::Changed},
      {30885, "Auto &Level", E::EditablePlus, A::NotDeepColour, "ids_pdautolevel", After::Changed},
      {30886, "Auto Contras&t", E::EditablePlus, A::NotDeepColour, "ids_pdautocontrast", After::Changed},
      {30900, "Flip &Horizontal", E::Editable, A::Any, "ids_pdfliphorz", After::Changed},
      {30901, "Flip &Vertical", E::Editable, A::Any, "ids_pdflipvert", After::Changed},
      {30896, "&90(CW)", E::EditablePlus, A::NotDeepColour, "ids_rotate", After::Layout},
      {30897, "&180(CW)", E::EditablePlus, A::NotDeepColour, "ids_rotate", After::Layout},
      {30898, "&270(CW)", E::EditablePlus, A::NotDeepColour, "ids_rotate", After::Layout},
      {30899, "&Arbitary...", E::EditablePlus, A::NotDeepColour, "ids_pdrotatecw", After::Layout},
      {30902, "&Crop\tCtrl+Shift+C", E::EditableSelection, A::Any, "ids_pdcrop", After::Layout},
      {30903, "&Image Size...", E::Editable, A::Any, "ids_pdimagescale", After::Layout},
      {30905, "F&ilter...\tCtrl+Shift+I", E::EditableFilter, A::NotDeepColour, "ids_pdfilters", After::Changed},
      {31686, "Merge to &Image", E::MergeGrid, A::DeepColourOr24, "ids_gridm", After::Changed},
  };
  ASSERT_EQ(ImageCommandTable().size(), std::size(expected));
  for (const Row& r : expected) {
    SCOPED_TRACE(r.id);
    const ImageCommand* c = FindImageCommand(r.id);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->menuText, r.text);
    EXPECT_EQ(c->enable, r.enable);
    EXPECT_EQ(c->accept, r.accept);
    EXPECT_STREQ(c->undoKey, r.undoKey);
    EXPECT_EQ(c->after, r.after);
  }
  EXPECT_EQ(FindImageCommand(30887), nullptr);
}

// The enabled commands of each kind of image, against the rule's lists of what stays on.
TEST(ImageCommandTable, EnableRulesByDepth) {
  const std::set<std::int32_t> all = [] {
    std::set<std::int32_t> s;
    for (const ImageCommand& c : ImageCommandTable()) s.insert(c.id);
    return s;
  }();
  const auto enabled = [](const PackedDib& image, bool selection, std::int32_t grid, bool lines, bool editable) {
    std::set<std::int32_t> s;
    const ImageFacts f = FactsOf(image, editable, selection, grid, lines);
    for (const ImageCommand& c : ImageCommandTable())
      if (CommandEnabled(c, f)) s.insert(c.id);
    return s;
  };
  // Deep colour keeps BC, Gamma, Pseudo Color, Quantize, Invert, the flips, Filter Color,
  // Crop and Image Size (and the grid merge in grid mode 1).
  EXPECT_EQ(enabled(DeepColourImage(1, 1, 48, {{{1, 2, 3}}}), true, 1, false, true),
            (std::set<std::int32_t>{30889, 30892, 30910, 30882, 30883, 30895, 30900, 30901, 30893, 30902, 30903,
                                    31686}));
  // 16-bit grey: no Pseudo Color, Gray Scale, Filter; no grid merge.
  std::set<std::int32_t> grey16 = all;
  for (std::int32_t id : {30910, 30883, 30905, 31686}) grey16.erase(id);
  EXPECT_EQ(enabled(DeepGreyImage(1, 1, 16, {1}), true, 1, false, true), grey16);
  // Grey palette: no Gray Scale; 24 bits: everything but nothing off when a selection and
  // guide lines exist.
  std::set<std::int32_t> greyPalette = all;
  for (std::int32_t id : {30883, 31686}) greyPalette.erase(id);
  EXPECT_EQ(enabled(GreyImage(1, 1, {1}), true, 2, true, true), greyPalette);
  EXPECT_EQ(enabled(ColourImage(1, 1, 24, {{1, 2, 3}}), true, 3, true, true), all);
  // Without a selection no Crop; grid mode 2 without lines or mode 0: no merge; 32 bits: no Filter.
  std::set<std::int32_t> noSelection = all;
  for (std::int32_t id : {30902, 31686, 30905}) noSelection.erase(id);
  EXPECT_EQ(enabled(ColourImage(1, 1, 32, {{1, 2, 3}}), false, 2, false, true), noSelection);
  EXPECT_EQ(enabled(ColourImage(1, 1, 32, {{1, 2, 3}}), false, 0, true, true), noSelection);
  // Not editable (no image, SER, counting): nothing.
  EXPECT_TRUE(enabled(ColourImage(1, 1, 24, {{1, 2, 3}}), true, 1, true, false).empty());
  EXPECT_TRUE(enabled(PackedDib(), true, 1, true, true).empty());
}

TEST(CropSelection, HalfAddedTruncatedAndInclusive) {
  const struct {
    float l, t, r, b;
    std::optional<InclusiveRect> rect;
  } cases[] = {
      {10.f, 5.f, 20.f, 15.f, InclusiveRect{10, 5, 19, 14}},
      {10.4f, 5.6f, 20.49f, 15.5f, InclusiveRect{10, 6, 19, 15}},
      {10.f, 5.f, 12.f, 7.f, InclusiveRect{10, 5, 11, 6}},
      {10.f, 5.f, 11.f, 15.f, std::nullopt},  // one pixel wide
      {10.f, 5.f, 20.f, 6.f, std::nullopt},   // one pixel high
      {-3.f, 0.f, 5.f, 5.f, InclusiveRect{-2, 0, 4, 4}},  // left of the image: the command stops
      {20.f, 5.f, 10.f, 15.f, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = CropRectFromSelection(c.l, c.t, c.r, c.b);
    EXPECT_EQ(r, c.rect) << c.l << "," << c.t << "," << c.r << "," << c.b;
  }
}

class AutoSettings : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{"image-commands"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  const std::string key_ = ProcessingKey("Varnoth", "Lumavist");
  void Set(const char* name, const platform::RegValue& v) {
    platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key_ + "\\Adjust", name, v);
  }
};

TEST_F(AutoSettings, MissingOrMistypedValuesCountAsFifty) {
  EXPECT_EQ(key_, "SOFTWARE\\Varnoth\\Lumavist\\pddll");
  AutoFractions f = ReadAutoFractions(key_, true);
  EXPECT_DOUBLE_EQ(f.low, 0.005);
  EXPECT_DOUBLE_EQ(f.high, 0.995);
  Set("low_contrast", platform::RegValue::String("200"));
  Set("high_contrast", platform::RegValue::Qword(200));
  f = ReadAutoFractions(key_, true);
  EXPECT_DOUBLE_EQ(f.low, 0.005);
  EXPECT_DOUBLE_EQ(f.high, 0.995);
  Set("low_contrast", platform::RegValue::Dword(100));
  Set("high_contrast", platform::RegValue::Dword(300));
  Set("low_level", platform::RegValue::Dword(0));
  f = ReadAutoFractions(key_, true);
  EXPECT_DOUBLE_EQ(f.low, 0.01);
  EXPECT_DOUBLE_EQ(f.high, 0.97);
  // The level values are their own pair.
  f = ReadAutoFractions(key_, false);
  EXPECT_DOUBLE_EQ(f.low, 0.0);
  EXPECT_DOUBLE_EQ(f.high, 0.995);
}

TEST(UndoNames, RotationsAndChannels) {
  using lumavist::ui::UiText;
  EXPECT_EQ(UndoNameOf(kCmdRotate180), UiText("ids_rotate") + ": 180" + UiText("ids_anglesym1"));
  EXPECT_EQ(UndoNameOf(kCmdRotate270), UiText("ids_rotate") + ": 270" + UiText("ids_anglesym1"));
  EXPECT_EQ(UndoNameOf(kCmdExtractColor, Channel::Green), UiText("ids_pdextractcolor") + ": " + UiText("ids_green"));
  EXPECT_EQ(UndoNameOf(kCmdFilterColor, Channel::Blue), UiText("ids_pdfiltercolor") + ": " + UiText("ids_blue"));
  EXPECT_EQ(UndoNameOf(kCmdInvert), UiText("ids_pdinvert"));
  EXPECT_TRUE(UndoNameOf(12345).empty());
}

// A history owner that is only a key, with the view's side done on `image`.
class CommandFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    undotest::OpenIntoHistory(histories_, owner_, image_, "test.bmp");
  }
  bool Run(std::int32_t id, std::function<bool(PackedDib&)> kernel = {}) {
    if (!kernel) kernel = DirectKernel(id, "SOFTWARE\\none\\none\\pddll");
    return RunKernelCommand(target_, *FindImageCommand(id), UndoNameOf(id), kernel);
  }
  const undo::UndoHistory& History() { return *histories_.FindUndoList(owner_); }

  testsupport::TempDir dir_{"image-commands"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  int key_ = 0;
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key_);
  undo::UndoHistories histories_;
  // Values 1..250: the auto commands have a range to stretch.
  PackedDib image_ = ColourImage(3, 2, 24, {{200, 100, 50}, {1, 2, 3}, {9, 8, 7}, {5, 5, 5}, {250, 3, 3}, {4, 4, 4}});
  int layouts_ = 0, edits_ = 0;
  CommandTarget target_{histories_, owner_, image_, [this] { ++layouts_; }, [this] { ++edits_; }, {}};
};

TEST_F(CommandFrame, EachDirectCommandRecordsOneEntryAndUndoRestoresTheBytes) {
  const std::int32_t ids[] = {kCmdGrayScale, kCmdInvert,    kCmdFlipHorizontal, kCmdFlipVertical,  kCmdRotate90,
                              kCmdRotate180, kCmdRotate270, kCmdAutoLevel,      kCmdAutoContrast};
  const auto original = BlockBytes(image_);
  for (std::int32_t id : ids) {
    SCOPED_TRACE(id);
    // Entries up to the current one; the redo tail goes.
    const std::size_t before = static_cast<std::size_t>(History().currentIndex()) + 1;
    const int layoutsBefore = layouts_, editsBefore = edits_;
    ASSERT_TRUE(Run(id));
    EXPECT_NE(BlockBytes(image_), original);
    ASSERT_EQ(History().entries().size(), before + 1);
    EXPECT_EQ(History().entries().back().name, UndoNameOf(id));
    EXPECT_EQ(BlockBytes(History().entries().back().snapshot), BlockBytes(image_));
    EXPECT_EQ(edits_, editsBefore + 1);
    EXPECT_EQ(layouts_, layoutsBefore + (FindImageCommand(id)->after == After::Layout ? 1 : 0));
    histories_.UndoStep();
    EXPECT_EQ(BlockBytes(image_), original);
    // The next command drops the redo tail: the history stays at two entries.
    EXPECT_EQ(History().currentIndex(), 0);
  }
  EXPECT_EQ(History().entries().size(), 2u);
}

// The snapshot of a picture of several huge pages, copied piece by piece on the pool's
// threads, is the whole picture: undo and redo give back both states byte for byte.
TEST_F(CommandFrame, ALargePictureIsSnapshottedWhole) {
  std::vector<Rgb> px(1201 * 1003);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i / 5), static_cast<std::uint8_t>(i >> 11)};
  image_ = ColourImage(1201, 1003, 24, px);
  histories_.DeleteUndoHistory(owner_);
  undotest::OpenIntoHistory(histories_, owner_, image_, "large.bmp");
  const auto original = BlockBytes(image_);
  ASSERT_TRUE(Run(kCmdRotate90));
  const auto turned = BlockBytes(image_);
  ASSERT_EQ(History().entries().size(), 2u);
  EXPECT_EQ(BlockBytes(History().entries().back().snapshot), turned);
  histories_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), original);
  histories_.RedoStep();
  EXPECT_EQ(BlockBytes(image_), turned);
  EXPECT_EQ(image_.Header().biWidth, 1003);
}

TEST_F(CommandFrame, TheOpenedImageIsKeptOnceBeforeTheFirstChange) {
  EXPECT_FALSE(History().entries()[0].snapshot);
  const auto original = BlockBytes(image_);
  ASSERT_TRUE(Run(kCmdInvert));
  EXPECT_EQ(BlockBytes(History().entries()[0].snapshot), original);
  // A second command finds the opening entry filled and stores nothing into it.
  const std::uint8_t* kept = History().entries()[0].snapshot.data();
  ASSERT_TRUE(Run(kCmdFlipVertical));
  EXPECT_EQ(History().entries()[0].snapshot.data(), kept);
  histories_.UndoStep();
  histories_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), original);
  // KeepOriginalImage alone: only a lone opening entry without an image is filled.
  EXPECT_FALSE(KeepOriginalImage(histories_, owner_));
}

TEST_F(CommandFrame, FailedKernelOrRefusedImageLeavesImageAndHistoryUnchanged) {
  const auto original = BlockBytes(image_);
  EXPECT_FALSE(Run(kCmdInvert, [](PackedDib&) { return false; }));
  EXPECT_EQ(BlockBytes(image_), original);
  EXPECT_EQ(History().entries().size(), 1u);
  EXPECT_EQ(History().currentIndex(), 0);
  EXPECT_EQ(edits_, 0);
  // Gray Scale on a grey image: refused by its rule before anything is kept.
  image_ = GreyImage(2, 1, {3, 4});
  const auto grey = BlockBytes(image_);
  EXPECT_FALSE(Run(kCmdGrayScale));
  EXPECT_EQ(BlockBytes(image_), grey);
  EXPECT_EQ(History().entries().size(), 1u);
  // A rotation of deep colour is refused by the accept rule.
  image_ = DeepColourImage(1, 2, 48, {{{1, 2, 3}}, {{4, 5, 6}}});
  EXPECT_FALSE(Run(kCmdRotate90));
  EXPECT_EQ(image_.Header().biWidth, 1);
  EXPECT_EQ(History().entries().size(), 1u);
  EXPECT_EQ(edits_ + layouts_, 0);
}

TEST_F(CommandFrame, SixteenBitAndPaletteImages) {
  image_ = DeepGreyImage(2, 1, 16, {100, 60000});
  ASSERT_TRUE(Run(kCmdInvert));
  EXPECT_EQ(SampleAt(image_, 0, 0), 65435);
  EXPECT_EQ(SampleAt(image_, 1, 0), 5535);
  ASSERT_TRUE(Run(kCmdRotate90));
  EXPECT_EQ(image_.Header().biWidth, 1);
  EXPECT_EQ(SampleAt(image_, 0, 0), 65435);  // source (0, 0) of a 2 x 1 image
  image_ = PaletteImage(2, 1, 4, {{200, 100, 50}, {0, 0, 0}}, {0, 1});
  ASSERT_TRUE(Run(kCmdGrayScale));
  EXPECT_EQ(image_.Header().biBitCount, 4);
  EXPECT_EQ(ColourAt(image_, 0, 0), (Rgb{124, 124, 124}));
  EXPECT_EQ(History().entries().size(), 4u);
  histories_.UndoStep();
  EXPECT_EQ(image_.Header().biBitCount, 16);
  EXPECT_EQ(image_.Header().biWidth, 1);
}

}  // namespace
