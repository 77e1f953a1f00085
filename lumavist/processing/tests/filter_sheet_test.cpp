// The filter sheet without windows: applied steps and their undo entries, the sheet's own
// undo, only the current page applying, the kernel page's apply, the previews' samples and
// drags, and the kernel editor's storing rules.
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "platform/registry.h"
#include "processing/color_quantize.h"
#include "processing/enhance_filters.h"
#include "processing/filter_kernels.h"
#include "processing/filter_sheet_model.h"
#include "processing/image_commands.h"
#include "processing/morphology.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

PackedDib Sample() {
  std::vector<std::uint8_t> v(16 * 12);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 29 + i / 16 * 7) % 256);
  return GreyImage(16, 12, v);
}

class FilterSheet : public ::testing::Test {
 protected:
  FilterSheet() {
    undotest::OpenIntoHistory(undo_, owner_, image_, "Open");
  }
  FilterSheetTarget Target() {
    return {&image_, [this] { ++redraws_; },
            [this](const wxString& label) {
              undo_.AddUndoEntry(owner_, label, &image_, undo::UndoEntryType::Image, 0);
              labels_.push_back(label);
            },
            [this] { undo_.DropNewestUndoEntry(owner_); }};
  }
  std::size_t Entries() { return undo_.FindUndoList(owner_)->entries().size(); }
  void Store(const char* sub, const char* name, std::int32_t v) {
    FilterSettingsStore(key_).Write(sub, name, v);
  }

  testsupport::TempDir dir_{"filter-sheet"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  std::string key_ = "SOFTWARE\\Company\\App\\pddll";
  undo::UndoHistories undo_;
  int ownerTag_ = 0;
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&ownerTag_);
  PackedDib image_ = Sample();
  int redraws_ = 0;
  std::vector<wxString> labels_;
};

TEST_F(FilterSheet, AppliedStepsAreUndoEntriesAndTheSheetTakesThemBack) {
  const auto opened = BlockBytes(image_);
  Store(kShareData, "CurrentPage", 0);
  Store(kEnhancePage, "FilterType", 2);  // Gauss 3 x 3, strength 10 by the readers' default
  KeepOriginalImage(undo_, owner_);      // as the command does before the sheet opens
  FilterSheetModel sheet(Target(), key_, dir_.path());
  EXPECT_EQ(sheet.StartPage(), 0);
  ASSERT_TRUE(sheet.ApplyPage(0));
  const auto once = BlockBytes(image_);
  PackedDib expected = Sample();
  DibConvolve(expected, *BuiltInKernel(u"gauss 3x3"), 1, 10);
  EXPECT_EQ(once, BlockBytes(expected));
  ASSERT_TRUE(sheet.ApplyPage(0));
  EXPECT_NE(BlockBytes(image_), once);
  EXPECT_EQ(sheet.AppliedCount(), 2);
  EXPECT_EQ(Entries(), 3u);
  ASSERT_EQ(labels_.size(), 2u);
  EXPECT_EQ(labels_[0], ui::UiText("ids_pdenhancement"));
  sheet.Undo();
  EXPECT_EQ(sheet.AppliedCount(), 1);
  EXPECT_EQ(BlockBytes(image_), once);
  EXPECT_EQ(Entries(), 2u);
  sheet.Undo();
  EXPECT_EQ(sheet.AppliedCount(), 0);
  EXPECT_EQ(BlockBytes(image_), opened);
  sheet.Undo();  // nothing left: no change
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(BlockBytes(image_), opened);
}

// The sheet on the target Process > Filter gives it: a step's undo entry, copied by the pool's
// threads in huge-page pieces, gives back every byte of a picture of several such pieces
// (4.5 MB: two whole and a part), and so does the opening entry.
TEST_F(FilterSheet, StepsOnTheMenusTargetUndoToTheirExactBytes) {
  constexpr std::int32_t kWidth = 1500, kHeight = 1000;
  std::vector<Rgb> px(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = Rgb{static_cast<std::uint8_t>(i * 37 % 251), static_cast<std::uint8_t>(i / kWidth * 11 + i % 7),
                static_cast<std::uint8_t>((i * i) % 253)};
  undo_.DeleteUndoHistory(owner_);
  image_ = ColourImage(kWidth, kHeight, 24, px);
  undotest::OpenIntoHistory(undo_, owner_, image_, "Open");
  const auto opened = BlockBytes(image_);
  Store(kShareData, "CurrentPage", 0);
  Store(kEnhancePage, "FilterType", 2);  // Gauss 3 x 3
  KeepOriginalImage(undo_, owner_);
  CommandTarget command{undo_, owner_, image_, {}, {}, {}};
  FilterSheetModel sheet(SheetTargetOf(command), key_, dir_.path());
  ASSERT_TRUE(sheet.ApplyPage(0));
  const auto once = BlockBytes(image_);
  ASSERT_NE(once, opened);
  ASSERT_TRUE(sheet.ApplyPage(0));
  ASSERT_NE(BlockBytes(image_), once);
  EXPECT_EQ(Entries(), 3u);
  sheet.Undo();
  EXPECT_EQ(BlockBytes(image_), once);
  undo_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), opened);
  undo_.RedoStep();
  EXPECT_EQ(BlockBytes(image_), once);
}

TEST_F(FilterSheet, ChoicesWithoutAnOperationAndOtherPagesRecordNothing) {
  const auto opened = BlockBytes(image_);
  struct Row {
    std::int32_t page;
    const char* sub;
    std::int32_t filter;
  } table[] = {{0, kEnhancePage, 6}, {1, kEdgePage, 4}};
  for (const Row& r : table) {
    Store(kShareData, "CurrentPage", r.page);
    Store(r.sub, "FilterType", r.filter);
    FilterSheetModel sheet(Target(), key_, dir_.path());
    EXPECT_FALSE(sheet.ApplyPage(r.page));
    EXPECT_EQ(sheet.AppliedCount(), 0);
  }
  // A page that is not the current one does not apply.
  Store(kShareData, "CurrentPage", 1);
  Store(kEdgePage, "FilterType", 0);
  FilterSheetModel sheet(Target(), key_, dir_.path());
  EXPECT_FALSE(sheet.ApplyPage(2));
  EXPECT_EQ(BlockBytes(image_), opened);
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(redraws_, 0);
  // The current page does: Sobel.
  EXPECT_TRUE(sheet.ApplyPage(1));
  PackedDib expected = Sample();
  DibSobel(expected);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
  EXPECT_EQ(redraws_, 1);
}

// An image of another depth: the sheet asks for a new one, converts it as a step of its own
// ("Color Quantize: 8") and then filters the converted picture. 12-bit grey keeps its top 8
// bits: 4095 -> 255, 2048 -> 128, 16 -> 1; 48-bit colour its top bytes.
TEST_F(FilterSheet, OtherDepthsAreConvertedWhenTheUserChoosesADepth) {
  const std::vector<std::uint16_t> deep{4095, 2048, 16, 0, 1000, 3000, 4000, 500, 64, 4095, 0, 2048};
  const std::vector<std::uint8_t> top{255, 128, 1, 0, 62, 187, 250, 31, 4, 255, 0, 128};
  const auto reopen = [this](PackedDib image) {
    undo_.DeleteUndoHistory(owner_);
    image_ = std::move(image);
    undotest::OpenIntoHistory(undo_, owner_, image_, "Open");
  };
  Store(kShareData, "CurrentPage", 1);
  Store(kEdgePage, "FilterType", 0);  // Sobel

  // No answer, or a refused question: nothing happens.
  reopen(DeepGreyImage(4, 3, 12, deep));
  const auto opened = BlockBytes(image_);
  std::vector<std::uint32_t> asked;
  for (bool answer : {false, true}) {
    FilterSheetTarget target = Target();
    target.askColorBits = [&asked, answer](std::uint32_t& bits) {
      asked.push_back(bits);
      bits = 1;  // a depth the filters cannot take either
      return answer;
    };
    FilterSheetModel sheet(std::move(target), key_, dir_.path());
    EXPECT_FALSE(sheet.ApplyPage(1));
  }
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{12, 12}));
  EXPECT_EQ(BlockBytes(image_), opened);
  EXPECT_EQ(Entries(), 1u);

  // 8 bits chosen: the conversion, then Sobel on the converted picture.
  FilterSheetTarget target = Target();
  target.askColorBits = [](std::uint32_t& bits) {
    bits = 8;
    return true;
  };
  FilterSheetModel sheet(std::move(target), key_, dir_.path());
  ASSERT_TRUE(sheet.ApplyPage(1));
  PackedDib expected = GreyImage(4, 3, top);
  DibSobel(expected);
  EXPECT_EQ(image_.Header().biBitCount, 8);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(image_, x, y), IndexAt(expected, x, y)) << x << "," << y;
  ASSERT_EQ(labels_.size(), 2u);
  EXPECT_EQ(labels_[0], wxString::Format(ui::UiText("ids_pdcolorquantize"), 8));
  EXPECT_EQ(labels_[1], ui::UiText("ids_pdedge"));
  EXPECT_EQ(Entries(), 3u);
  EXPECT_EQ(sheet.AppliedCount(), 1);
  // The sheet's Undo takes back its filter; the conversion stays in the history.
  sheet.Undo();
  EXPECT_EQ(Entries(), 2u);
  EXPECT_EQ(IndexAt(image_, 1, 0), 128u);
}

TEST(ColorBits, ChangeColorBitsAgainstHandComputedPixels) {
  PackedDib deep = DeepColourImage(2, 1, 48, {{{0x1234, 0xABCD, 0x00FF}}, {{0xFFFF, 0x0100, 0x80FF}}});
  ASSERT_TRUE(DibChangeColorBits(deep, 24));
  EXPECT_EQ(deep.Header().biBitCount, 24);
  EXPECT_EQ(ColourAt(deep, 0, 0), (Rgb{0x12, 0xAB, 0x00}));
  EXPECT_EQ(ColourAt(deep, 1, 0), (Rgb{0xFF, 0x01, 0x80}));
  // 4-bit palette to 24 bits through its palette.
  PackedDib four = PaletteImage(2, 1, 4, {{10, 20, 30}, {200, 100, 50}}, {1, 0});
  ASSERT_TRUE(DibChangeColorBits(four, 24));
  EXPECT_EQ(ColourAt(four, 0, 0), (Rgb{200, 100, 50}));
  EXPECT_EQ(ColourAt(four, 1, 0), (Rgb{10, 20, 30}));
  // Its own count, or one the conversion does not make: unchanged.
  const auto before = BlockBytes(four);
  EXPECT_FALSE(DibChangeColorBits(four, 24));
  EXPECT_FALSE(DibChangeColorBits(four, 16));
  EXPECT_EQ(BlockBytes(four), before);
}

// The sheet opens with the stored passes and strength on each of its pages, and the kernel
// page applies with them.
TEST_F(FilterSheet, EveryPageOpensWithTheStoredPassesAndStrength) {
  Store(kShareData, "Passes", 2);
  Store(kShareData, "Strength", 6);
  Store(kShareData, "CurrentPage", 3);
  FilterSheetModel sheet(Target(), key_, dir_.path());
  for (const SharedFilterValues& shared : {sheet.enhance.shared, sheet.edge.shared, sheet.morphology.shared, sheet.kernel.shared}) {
    EXPECT_EQ(shared.passes, 2);
    EXPECT_EQ(shared.strength, 6);
  }
  sheet.kernelPage.Open();
  sheet.kernelPage.Select(10);  // "laplace 5x5"
  ASSERT_TRUE(sheet.ApplyPage(3));
  PackedDib expected = Sample();
  DibConvolve(expected, *BuiltInKernel(u"laplace 5x5"), 2, 6);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
}

TEST_F(FilterSheet, MorphologyAndKernelPagesUseTheirValues) {
  Store(kShareData, "CurrentPage", 2);
  Store(kMorphologicalPage, "FilterType", 1);
  Store(kMorphologicalPage, "StructTypeOne", 3);
  Store(kShareData, "Passes", 2);
  FilterSheetModel sheet(Target(), key_, dir_.path());
  ASSERT_TRUE(sheet.ApplyPage(2));
  PackedDib expected = Sample();
  const KERNAL& cross = *BuiltInKernel(u"Cross 3x3");
  DibDilate8(expected, cross.offsets, cross.count, 2);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
  // Kernel page: the selected convolution kernel with the page's passes and strength.
  sheet.PageActivated(3);
  sheet.kernelPage.Open();
  sheet.kernel.shared = {1, 5};
  sheet.kernelPage.Select(10);  // "laplace 5x5"
  ASSERT_TRUE(sheet.ApplyPage(3));
  DibConvolve(expected, *BuiltInKernel(u"laplace 5x5"), 1, 5);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
  // Morphological with the element at position 2 ("Colomn 1x3"), Close.
  sheet.kernelPage.SetFilterType(1);
  sheet.kernel.kerFilterType = 3;
  sheet.kernelPage.Select(2);
  ASSERT_TRUE(sheet.ApplyPage(3));
  DibClose8(expected, *BuiltInKernel(u"Colomn 1x3"), 1);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(expected));
  // A position outside the list runs nothing.
  sheet.kernelPage.Select(40);
  EXPECT_FALSE(sheet.ApplyPage(3));
  sheet.kernelPage.Select(0);
  sheet.kernel.kerFilterType = 4;
  EXPECT_FALSE(sheet.ApplyPage(3));
  EXPECT_EQ(sheet.AppliedCount(), 3);
  EXPECT_EQ(Entries(), 4u);
}

TEST_F(FilterSheet, PreviewSamplesAndDrags) {
  Store(kEdgePage, "FilterType", 1);
  FilterSheetModel sheet(Target(), key_, dir_.path());
  // A preview larger than the image: the whole image, filtered; the view's image untouched.
  const auto before = BlockBytes(image_);
  PackedDib whole = sheet.PreviewSample(1, 0, 0, 200, 100);
  PackedDib expected = Sample();
  DibRoberts(expected);
  EXPECT_EQ(BlockBytes(whole), BlockBytes(expected));
  EXPECT_EQ(BlockBytes(image_), before);
  // A part: the pixels of the image at the origin.
  Store(kEdgePage, "FilterType", 4);  // Variance: the sample unfiltered
  PackedDib part = sheet.PreviewSample(1, 5, 3, 4, 2);
  ASSERT_TRUE(part);
  EXPECT_EQ(part.Header().biWidth, 4);
  for (std::int32_t y = 0; y < 2; ++y)
    for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(part, x, y), IndexAt(image_, x + 5, y + 3));
  // Drags: a move right shows the left part, clamped at 0 and at the last fitting origin.
  struct Row {
    std::int32_t x, y, dx, dy, w, h, toX, toY;
  } table[] = {
      {0, 0, -5, -2, 10, 8, 5, 2},   // dragged left and up: the origin moves right and down
      {0, 0, -50, -50, 10, 8, 6, 4}, // stops where the sample still fits
      {3, 3, 20, 20, 10, 8, 0, 0},   // stops at the top-left
      {0, 0, -5, -5, 30, 30, 0, 0},  // a preview larger than the image does not move
  };
  for (const Row& r : table) {
    std::int32_t x = r.x, y = r.y;
    sheet.DragOrigin(x, y, r.dx, r.dy, r.w, r.h);
    EXPECT_EQ(x, r.toX);
    EXPECT_EQ(y, r.toY);
  }
}

TEST_F(FilterSheet, FirstUseOfTheKernelPageAndTheEditorsRules) {
  FilterSheetModel sheet(Target(), key_, dir_.path());
  KernelPageModel& page = sheet.kernelPage;
  page.Open();
  EXPECT_EQ(FilterSettingsStore(key_).Read(kShareData, "FirstOpen"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / kElementLibraryFile));
  ASSERT_NE(page.Selected(), nullptr);
  EXPECT_EQ(page.Selected()->name, u"higauss 5x5");
  // "sculpt " in the editor: -1 top-left, 1 bottom-right, boost 128.
  const KernelEditorForm sculpt = KernelEditorForm::FromRecord(*BuiltInKernel(u"sculpt "));
  EXPECT_EQ(sculpt.cells, (std::vector<std::int32_t>{-1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(sculpt.boost, 128);
  // Refusals keep the library as it was.
  KernelEditorForm form;
  EXPECT_EQ(page.Store(form, true, {}), KernelStoreResult::NoName);
  form.name = u"mine";
  EXPECT_EQ(page.Store(form, true, {}), KernelStoreResult::NoValue);
  // A 3 x 3 of ones: a convolution kernel keeps weights 1 ...
  form.Rebuild(3, 3, 1);
  EXPECT_EQ(page.Store(form, true, {}), KernelStoreResult::Stored);
  EXPECT_EQ(page.Selected()->name, u"mine");
  EXPECT_EQ(page.Position(), 12);
  EXPECT_EQ(page.Selected()->weights, std::vector<std::int32_t>(9, 1));
  EXPECT_EQ(page.CurrentList().size(), 26u);
  // ... a structuring element stores them as 0 and shows them as 1 again.
  page.SetFilterType(1);
  form.name = u"Blob";
  EXPECT_EQ(page.Store(form, true, {}), KernelStoreResult::Stored);
  EXPECT_EQ(page.Selected()->weights, std::vector<std::int32_t>(9, 0));
  EXPECT_EQ(KernelEditorForm::FromRecord(*page.Selected()).cells, std::vector<std::int32_t>(9, 1));
  // "Cross" unchanged: nothing changes; changed: the overwrite question, No keeps it.
  KernelEditorForm cross = KernelEditorForm::FromRecord(*BuiltInKernel(u"Cross 3x3"));
  EXPECT_EQ(page.Store(cross, false, {}), KernelStoreResult::Unchanged);
  cross.Cell(0, 0) = 1;
  int asked = 0;
  EXPECT_EQ(page.Store(cross, true, [&] { ++asked; return false; }), KernelStoreResult::Declined);
  EXPECT_EQ(page.CurrentList().size(), 10u);
  EXPECT_EQ(page.Store(cross, true, [&] { ++asked; return true; }), KernelStoreResult::Stored);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(page.CurrentList().size(), 10u);
  EXPECT_EQ(page.Selected()->count, 6);
  // The files hold what the page shows.
  KernelLibraries reread;
  reread.LoadLibraries(FilterSettingsStore(key_), dir_.path());
  EXPECT_EQ(reread.morList, page.Libraries().morList);
  EXPECT_EQ(reread.conList, page.Libraries().conList);
  // Deleting down to an empty list: position 0, nothing selected.
  page.SetFilterType(0);
  while (!page.CurrentList().empty()) {
    page.Select(0);
    ASSERT_EQ(page.Delete({}), KernelDeleteResult::Deleted);
  }
  EXPECT_EQ(page.Position(), 0);
  EXPECT_EQ(page.Selected(), nullptr);
  EXPECT_EQ(page.Delete({}), KernelDeleteResult::EmptyList);
}

}  // namespace
