// The export label size and weight from the settings and the picture's height.
#include "view/export_options.h"

#include <gtest/gtest.h>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::view {
namespace {

// The expected sizes follow height / 64 in whole numbers, then the zoom percentage: 1,023 rows
// give 15, and 400 % of that is 60, where dividing last would give 63. The weight passes through
// as the stored choice, not as a font weight.
TEST(ExportOptionsTest, SizesFollowTheHeightAndTheStoredZoom) {
  struct Case {
    std::int32_t zoom, weight, height;
    ExportOptions expected;
  };
  const Case cases[] = {
      {50, 1, 1024, {8, 1}},     // 1,024 rows at 50 %: 8-pixel labels
      {100, 0, 1024, {16, 0}},
      {400, 2, 1023, {60, 2}},   // base 15 (integer division)
      {25, 1, 63, {0, 1}},       // base 0
      {100, 1, 4096, {64, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zoom << "% of " << c.height);
    EXPECT_EQ(ExportOptionsOf({c.zoom, c.weight}, c.height), c.expected);
  }
  EXPECT_EQ(FontWeightOfChoice(0), 400);
  EXPECT_EQ(FontWeightOfChoice(1), 700);
  EXPECT_EQ(FontWeightOfChoice(2), 900);
}

TEST(ExportOptionsTest, StoredChoicesAreClampedAndDefaulted) {
  testsupport::TempDir dir("export-options-test");
  // Declared after the directory and before the profile: locals go in reverse order, so the
  // directory outlives both.
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", (dir.path() / "reg").string());
  const settings::Profile profile("Software\\Test\\Export\\Export");
  // Nothing has been written yet, so these are the defaults.
  ExportChoices c = ReadExportChoices(&profile);
  EXPECT_EQ(c.zoom, 100);
  EXPECT_EQ(c.weight, 1);
  EXPECT_TRUE(ExportAsksFirst(&profile));
  struct Stored {
    std::uint32_t zoom, weight;
    std::int32_t readZoom, readWeight;
  };
  // Zoom is held to 25..400 and weight to 0..2. 0xFFFFFFFF must read as -1 and land on the lower
  // limits, not the upper ones.
  for (const Stored s : {Stored{10, 5, 25, 2}, Stored{1000, 0, 400, 0}, Stored{0xFFFFFFFF, 0xFFFFFFFF, 25, 0},
                         Stored{75, 2, 75, 2}}) {
    profile.WriteInt("ExportOptions", "fontzoom", s.zoom);
    profile.WriteInt("ExportOptions", "fontweight", s.weight);
    c = ReadExportChoices(&profile);
    EXPECT_EQ(c.zoom, s.readZoom) << s.zoom;
    EXPECT_EQ(c.weight, s.readWeight) << s.weight;
  }
  WriteExportChoices(const_cast<settings::Profile*>(&profile), {500, 7});
  // Read directly, because ReadExportChoices clamps too and would hide an unclamped 500 in the
  // store.
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontzoom", 0), 400);
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontweight", 0), 2);
  profile.WriteInt("ExportOptions", "ShowDlg", 0);
  EXPECT_FALSE(ExportAsksFirst(&profile));
  // Without settings: the defaults, and the dialog asks.
  EXPECT_EQ(ReadExportChoices(nullptr).zoom, 100);
  EXPECT_TRUE(ExportAsksFirst(nullptr));
}

}  // namespace
}  // namespace lumavist::view
