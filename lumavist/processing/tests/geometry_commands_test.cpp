// Rotation by any angle and resizing: the samplers by their rules, the kernels' sizes and
// refusals, the stored choices, the size form and the two commands with their entries.
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "processing/geometry_commands.h"
#include "processing/image_kernels.h"
#include "processing/resample_kernels.h"
#include "platform/registry.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

TEST(Resampling, CubicWeightsAndBilinearMidpoint) {
  EXPECT_FLOAT_EQ(CubicWeight(0), 1);
  EXPECT_FLOAT_EQ(CubicWeight(1), 0);
  EXPECT_FLOAT_EQ(CubicWeight(2), 0);
  EXPECT_FLOAT_EQ(CubicWeight(2.5f), 0);
  EXPECT_FLOAT_EQ(CubicWeight(-1.5f), CubicWeight(1.5f));
  for (float f : {0.0f, 0.25f, 0.5f, 0.9f})
    EXPECT_NEAR(CubicWeight(1 + f) + CubicWeight(f) + CubicWeight(1 - f) + CubicWeight(2 - f), 1.0f, 1e-6f) << f;

  // A grey palette image twice as wide, bilinear: the new pixel between 0 and 100 is 50.
  PackedDib grey = GreyImage(4, 1, {0, 100, 100, 100});
  ASSERT_TRUE(DibResample(grey, 8, 1, 1));
  EXPECT_EQ(grey.Header().biWidth, 8);
  EXPECT_EQ(IndexAt(grey, 0, 0), 0u);
  EXPECT_EQ(IndexAt(grey, 1, 0), 50u);
  EXPECT_EQ(IndexAt(grey, 2, 0), 100u);
  // A colour palette takes the nearest entry of the blend.
  PackedDib palette = PaletteImage(2, 1, 4, {{0, 0, 0}, {200, 0, 0}, {90, 0, 0}}, {0, 1});
  ASSERT_TRUE(DibResample(palette, 4, 1, 1));
  EXPECT_EQ(IndexAt(palette, 1, 0), 2u);  // 100, 0, 0 is nearest (90, 0, 0)
}

TEST(Resampling, SizesResolutionAndLibraryPath) {
  // 24 bits through the library: a uniform colour whose channels differ stays that colour.
  std::vector<Rgb> flat(12, Rgb{200, 120, 40});
  PackedDib colour = ColourImage(4, 3, 24, flat);
  image::BitmapInfoHeader h = colour.Header();
  h.biXPelsPerMeter = 4000;
  h.biYPelsPerMeter = 3000;
  colour.SetHeader(h);
  for (int method : {-1, 1, 2, 3, 4}) {
    PackedDib c = PackedDib::CopyOf(colour.data(), colour.size());
    ASSERT_TRUE(DibResample(c, 7, 5, method)) << method;
    EXPECT_EQ(c.Header().biWidth, 7);
    EXPECT_EQ(c.Header().biHeight, 5);
    EXPECT_EQ(c.Header().biXPelsPerMeter, 7000);
    EXPECT_EQ(c.Header().biYPelsPerMeter, 5000);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(ColourAt(c, x, y), (Rgb{200, 120, 40})) << method << " " << x << "," << y;
  }
  // 36-bit samples stay within 12 bits.
  PackedDib deep = DeepColourImage(2, 1, 36, {{{4095, 0, 2000}}, {{0, 4095, 2000}}});
  ASSERT_TRUE(DibResample(deep, 5, 3, 4));
  for (int x = 0; x < 5; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_LE(SampleAt(deep, x, 1, c), 4095);
  EXPECT_EQ(SampleAt(deep, 2, 1, 0), 2000);
  // The same size, or none, changes nothing.
  const auto before = BlockBytes(colour);
  EXPECT_FALSE(DibResample(colour, 4, 3, 1));
  EXPECT_FALSE(DibResample(colour, 0, 3, 1));
  EXPECT_EQ(BlockBytes(colour), before);
}

TEST(Resampling, RotationByAnyAngle) {
  // Under 0.01 degrees after reducing by whole turns nothing happens.
  for (float angle : {0.0f, 360.0f, 0.005f, -720.0f}) {
    PackedDib image = NumberedImage(3, 2, 24);
    const auto before = BlockBytes(image);
    EXPECT_FALSE(DibRotateAngle(image, angle, 0)) << angle;
    EXPECT_EQ(BlockBytes(image), before);
  }
  // 450 is an exact quarter turn.
  PackedDib a = NumberedImage(3, 2, 24), b = NumberedImage(3, 2, 24);
  ASSERT_TRUE(DibRotateAngle(a, 450, 0));
  ASSERT_TRUE(DibRotate(b, 90, 3));
  EXPECT_EQ(BlockBytes(a), BlockBytes(b));
  // 45 degrees of 100 x 50: 106 x 106 with white corners and the source colour inside.
  PackedDib c = ColourImage(100, 50, 24, std::vector<Rgb>(5000, Rgb{10, 120, 230}));
  ASSERT_TRUE(DibRotateAngle(c, 45, 1));
  EXPECT_EQ(c.Header().biWidth, 106);
  EXPECT_EQ(c.Header().biHeight, 106);
  for (auto [x, y] : {std::pair{0, 0}, {105, 0}, {0, 105}, {105, 105}}) EXPECT_EQ(ColourAt(c, x, y), (Rgb{255, 255, 255}));
  EXPECT_EQ(ColourAt(c, 53, 53), (Rgb{10, 120, 230}));
  // -90 is resampled (no exact path): the size swaps and the centre keeps its colour.
  PackedDib d = ColourImage(6, 4, 24, std::vector<Rgb>(24, Rgb{1, 2, 3}));
  ASSERT_TRUE(DibRotateAngle(d, -90, 0));
  EXPECT_EQ(d.Header().biWidth, 4);
  EXPECT_EQ(d.Header().biHeight, 6);
  EXPECT_EQ(ColourAt(d, 2, 3), (Rgb{1, 2, 3}));
  // Deep colour has no general path.
  PackedDib deep = DeepColourImage(2, 2, 48, {{{1, 2, 3}}, {{1, 2, 3}}, {{1, 2, 3}}, {{1, 2, 3}}});
  EXPECT_FALSE(DibRotateAngle(deep, 30, 0));
}

class GeometryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    undotest::OpenIntoHistory(histories_, owner_, image_, "test.bmp");
  }
  const undo::UndoHistory& History() { return *histories_.FindUndoList(owner_); }
  testsupport::TempDir dir_{"geometry-commands"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  const std::string key_ = ProcessingKey("Varnoth", "Lumavist");
  int key = 0;
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key);
  undo::UndoHistories histories_;
  PackedDib image_ = NumberedImage(6, 4, 24);
  int layouts_ = 0, edits_ = 0;
  CommandTarget target_{histories_, owner_, image_, [this] { ++layouts_; }, [this] { ++edits_; }, {}};
};

TEST_F(GeometryCommands, RotateExactAndAskedWithTheirNames) {
  const auto original = BlockBytes(image_);
  ASSERT_TRUE(RunRotateCommand(target_, 90, key_, {}));
  EXPECT_EQ(History().entries().back().name,
            wxString::Format("%s: 90%s", ui::UiText("ids_rotate"), ui::UiText("ids_anglesym1")));
  EXPECT_EQ(image_.Header().biWidth, 4);
  // The asked angle: counter-clockwise 30 with the stored quality offered.
  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key_ + "\\Rotate", "Quality",
                                    platform::RegValue::Dword(7));
  int offered = -1;
  ASSERT_TRUE(RunRotateCommand(target_, 50, key_, [&](RotateChoice& c) {
    offered = c.quality;
    c.angle = 30;
    c.direction = -1;
    c.quality = 0;
    return true;
  }));
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(ReadRotateQuality(key_), 0);
  EXPECT_EQ(History().entries().back().name,
            wxString::Format("%s: 30.00%s", ui::UiText("ids_pdrotateccw"), ui::UiText("ids_anglesym1")));
  EXPECT_EQ(History().entries().size(), 3u);
  EXPECT_EQ(layouts_, 2);
  EXPECT_EQ(edits_, 2);
  // Cancel, and an angle of 0, record nothing.
  EXPECT_FALSE(RunRotateCommand(target_, 50, key_, [](RotateChoice&) { return false; }));
  EXPECT_FALSE(RunRotateCommand(target_, 50, key_, [](RotateChoice& c) { return c.angle = 0, true; }));
  EXPECT_EQ(History().entries().size(), 3u);
  histories_.UndoStep();
  histories_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), original);
}

TEST_F(GeometryCommands, ImageSizeFormAndCommand) {
  ScaleForm form(640, 480, 0);
  EXPECT_FALSE(form.OkEnabled());
  form.TypeWidth("100");
  EXPECT_EQ(form.HeightText(), "75");
  EXPECT_TRUE(form.OkEnabled());
  form.TypeWidth("640");
  EXPECT_FALSE(form.OkEnabled());  // the initial size again
  form.SetConstrain(false);
  form.TypeHeight("65535");
  EXPECT_EQ(form.WidthText(), "640");
  EXPECT_EQ(form.Check().badField, 0);
  form.TypeHeight("0");
  EXPECT_EQ(form.Check().badField, 0);
  form.TypeHeight("10");
  form.TypeWidth("x");
  EXPECT_EQ(form.Check().badField, 1);
  form.Reset();
  EXPECT_EQ(form.WidthText(), "640");
  EXPECT_FALSE(form.OkEnabled());

  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key_ + "\\ImageScale", "Method",
                                    platform::RegValue::Dword(9));
  EXPECT_EQ(ReadScaleMethod(key_), 4);
  const auto original = BlockBytes(image_);
  ASSERT_TRUE(RunImageSizeCommand(target_, key_, [](ScaleForm& f) {
    f.TypeWidth("3");  // constrained: 3 x 2
    f.method = 1;
    return true;
  }));
  EXPECT_EQ(image_.Header().biWidth, 3);
  EXPECT_EQ(image_.Header().biHeight, 2);
  EXPECT_EQ(ReadScaleMethod(key_), 1);
  EXPECT_EQ(History().entries().back().name,
            wxString::Format("%s: 3 %s 2", ui::UiText("ids_pdimagescale"), ui::UiText("ids_mul")));
  EXPECT_EQ(layouts_, 1);
  // The size unchanged: nothing recorded.
  EXPECT_FALSE(RunImageSizeCommand(target_, key_, [](ScaleForm&) { return true; }));
  EXPECT_EQ(History().entries().size(), 2u);
  histories_.UndoStep();
  EXPECT_EQ(BlockBytes(image_), original);
}

}  // namespace
