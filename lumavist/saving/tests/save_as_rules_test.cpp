// The Save As rules without a window.
#include <gtest/gtest.h>

#include "quessel/quessel.h"
#include "saving/save_as_rules.h"

namespace lumavist::saving {
namespace {

// Only the bar splits the filter, so the parentheses and semicolons inside a description survive.
// Descriptions and patterns alternate: six fields give three types, and the closing "||" adds no
// fourth.
TEST(SaveAsRules, FilterTypesAndTheirExtensions) {
  const auto types = SplitFilter("TIFF (*.tif;*.tiff)|*.tif;*.tiff|PNG|*.png|All files|*.*||");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].description, "TIFF (*.tif;*.tiff)");
  EXPECT_EQ(PatternExtensions(types[0].patterns), (std::vector<wxString>{"tif", "tiff"}));
  EXPECT_EQ(PatternExtensions(types[2].patterns), (std::vector<wxString>{"*"}));
}

// The edition decides between the two raw formats: "*.fit" has an id with astronomy on and "*.raw"
// with it off. The opposite pairing gives 0, like an unknown or empty pattern. Case is ignored.
TEST(SaveAsRules, FormatIdPerEdition) {
  struct Case {
    const char* patterns;
    bool astronomy;
    std::uint32_t id;
  };
  for (const Case& c : {Case{"*.fit;*.fits", true, kFormatFits}, Case{"*.FITS", true, kFormatFits},
                        Case{"*.fit", false, 0}, Case{"*.raw", false, kFormatRaw}, Case{"*.raw", true, 0},
                        Case{"*.png", true, kQuesselPng}, Case{"*.TIF;*.tiff", false, kQuesselTiff},
                        Case{"*.jpg;*.jpeg", false, kQuesselJpeg}, Case{"*.xyz", false, 0}, Case{"", false, 0}}) {
    EXPECT_EQ(FormatIdOfPatterns(c.patterns, c.astronomy), c.id) << c.patterns << " " << c.astronomy;
  }
}

TEST(SaveAsRules, ExtensionFollowsTheType) {
  struct Case {
    const char* name;
    const char* patterns;
    const char* expected;
  };
  // Only the last extension is replaced, so "a.b.jpg" becomes "a.b.png". One the type already
  // lists keeps its spelling ("x.TIF"), an added one is lower case, any folder is dropped, and
  // "*.*" changes nothing.
  for (const Case& c : {Case{"a.b.jpg", "*.png", "a.b.png"}, Case{"x.TIF", "*.tif;*.tiff", "x.TIF"},
                        Case{"x.tiff", "*.tif;*.tiff", "x.tiff"}, Case{"noext", "*.PNG", "noext.png"},
                        Case{"/home/u/pics/a.png", "*.fit;*.fits", "a.fit"}, Case{"a.png", "*.*", "a.png"}}) {
    EXPECT_EQ(SyncExtension(c.name, c.patterns), c.expected) << c.name;
  }
}

TEST(SaveAsRules, InitialTypeFromNameThenPreferredThenStored) {
  const auto types = SplitFilter("BMP|*.bmp|TIFF|*.tif;*.tiff|PNG|*.png|FITS|*.fit;*.fits");
  // The name's extension wins: TIFF is index 1, although "png" would give 2 and "bmp" 0.
  EXPECT_EQ(SelectInitialType(types, "a.TIFF", "png", "bmp"), 1u);
  EXPECT_EQ(SelectInitialType(types, "a", "png", "bmp"), 2u);
  // "xyz" fits no type and nothing is preferred, so the stored text decides, matched despite its
  // "(FITS)" tail.
  EXPECT_EQ(SelectInitialType(types, "a.xyz", "", "fits (FITS)"), 3u);
  EXPECT_EQ(SelectInitialType(types, "", "", ""), 0u);
  // An empty pattern ends the search and is taken.
  const auto withEmpty = SplitFilter("BMP|*.bmp|Any||PNG|*.png");
  EXPECT_EQ(SelectInitialType(withEmpty, "a.png", "", ""), 1u);
}

TEST(SaveAsRules, OptionOfferedAndBitsPerChannel) {
  EXPECT_TRUE(OptionOffered(kFormatFits));
  EXPECT_TRUE(OptionOffered(kFormatRaw));
  EXPECT_TRUE(OptionOffered(kFormatTft));
  EXPECT_TRUE(OptionOffered(kQuesselJpeg));
  EXPECT_FALSE(OptionOffered(kQuesselBmp));
  EXPECT_FALSE(OptionOffered(0));
  EXPECT_EQ(BitsPerChannelOf(12), 12);
  EXPECT_EQ(BitsPerChannelOf(8), 8);
  // A pixel's total is divided among its channels: 24 / 3 = 8, 36 / 3 = 12, 48 / 3 = 16. 32 also
  // gives 8, while 8 and 12 count as one channel.
  EXPECT_EQ(BitsPerChannelOf(24), 8);
  EXPECT_EQ(BitsPerChannelOf(32), 8);
  EXPECT_EQ(BitsPerChannelOf(36), 12);
  EXPECT_EQ(BitsPerChannelOf(48), 16);
}

}  // namespace
}  // namespace lumavist::saving
