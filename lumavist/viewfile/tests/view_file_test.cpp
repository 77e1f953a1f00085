/*
 * Tests the rules for a view's name and title, and the rectangle that marks the middle of a
 * picture. AssignAttachedPath turns the path a view is given into its stored name, its hasFile
 * flag and, for an empty path, a number from a shared counter; TitleName and WindowTitle build the
 * caption from that state. The paths are treated as text and need not exist.
 */
#include "viewfile/view_file.h"

#include <gtest/gtest.h>

namespace lumavist::viewfile {
namespace {

// One counter serves the three views, and an empty path takes its next number. Four digits are a
// minimum: 42 gives "0042" and 10000 keeps its five.
TEST(UntitledTest, NumbersCountUpAndPrintWithFourDigitsAtLeast) {
  UntitledCounter counter;
  ViewFile a, b, c;
  AssignAttachedPath(a, "", counter);
  AssignAttachedPath(b, "", counter);
  AssignAttachedPath(c, wxString(), counter);
  EXPECT_EQ(a.path, "0001");
  EXPECT_EQ(b.path, "0002");
  EXPECT_EQ(c.path, "0003");
  EXPECT_EQ(c.untitledNumber, 3u);
  EXPECT_FALSE(a.hasFile);
  EXPECT_EQ(UntitledName(10000), "10000");
  EXPECT_EQ(UntitledName(42), "0042");
}

// A leading star marks a name without a file and is removed, even when an extension follows.
// Otherwise the last part of the path needs a non-empty extension to count as a file, so the dot
// in "/data.d/noext" and the one ending "/data/a." do not help.
TEST(AttachPathTest, StarNamesWithoutAFileAndExtensionsMakeAFile) {
  struct Case {
    const char* path;
    const char* stored;
    bool hasFile;
  };
  const Case cases[] = {
      {"*Stitched", "Stitched", false},  {"*a.png", "a.png", false},       {"/data/a.png", "/data/a.png", true},
      {"/data/noext", "/data/noext", false}, {"/data.d/noext", "/data.d/noext", false}, {"/data/a.", "/data/a.", false},
  };
  UntitledCounter counter;
  for (const Case& c : cases) {
    ViewFile file;
    AssignAttachedPath(file, c.path, counter);
    EXPECT_EQ(file.path, c.stored) << c.path;
    EXPECT_EQ(file.hasFile, c.hasFile) << c.path;
  }
  EXPECT_EQ(counter.Next(), 1u) << "named images take no number";
}

// For a web address the query is dropped and the escapes are decoded before the last part is
// taken: "a%2Fb.png" becomes "a/b.png" and shows as "b.png". If the decoded bytes are not UTF-8,
// as with "%FF", the name is shown with its escapes.
TEST(TitleTest, NamesOfFilesAndWebAddresses) {
  struct Case {
    const char* path;
    bool url;
    const char* title;
  };
  const Case cases[] = {
      {"http://example.org/pics/a%20b.png?size=2&x=%41", true, "a b.png"},
      {"https://example.org/a%2Fb.png", true, "b.png"},
      {"http://example.org/%E2%82%AC.jpg", true, "\xE2\x82\xAC.jpg"},
      {"http://example.org/bad%FF.jpg", true, "bad%FF.jpg"},
      {"/home/u/pictures/cell.tif", false, "cell.tif"},
      {"0001", false, "0001"},
  };
  for (const Case& c : cases) {
    ViewFile file;
    file.path = wxString::FromUTF8(c.path);
    file.isUrl = c.url;
    EXPECT_EQ(TitleName(file), wxString::FromUTF8(c.title)) << c.path;
    file.imageModified = true;
    EXPECT_EQ(WindowTitle(file, false), wxString::FromUTF8(c.title) + "*") << c.path;
  }
  EXPECT_TRUE(IsUrl("http://a/b"));
  EXPECT_TRUE(IsUrl("HTTPS://a/b"));
  // The scheme must stand at the very start, in either case, and must not be empty.
  EXPECT_FALSE(IsUrl("/tmp/http://x"));
  EXPECT_FALSE(IsUrl("://x"));
}

// Changed measurements earn a star when they could be kept: for a view not marked as opened from a
// file, or for one that has layers. With neither, the title stays plain.
TEST(TitleTest, MeasurementsMarkTheTitleOnlyInTheMicroscopeEdition) {
  ViewFile file;
  file.path = "/a/b.tft";
  file.measurementsModified = true;
  file.openedFromFile = false;  // TFT files
  EXPECT_EQ(WindowTitle(file, true), "b.tft*");
  EXPECT_EQ(WindowTitle(file, false), "b.tft");
  file.openedFromFile = true;
  EXPECT_EQ(WindowTitle(file, true), "b.tft") << "opened file, no layer: nothing to keep";
  file.layerCount = 2;
  EXPECT_EQ(WindowTitle(file, true), "b.tft*");
}

}  // namespace
}  // namespace lumavist::viewfile

namespace lumavist::viewfile {
namespace {

// For 300 x 150 the rectangle runs from 100 to 200 across and from 50 to 100 down. The comparison
// allows a few units in the last place, so the final digits in the table are not binding; the two
// checks at the end rule out whole pixels.
TEST(GreyRectTest, TheCentreThirdIsKeptInSinglePrecisionWithoutRounding) {
  struct Case {
    std::int32_t width, height;
    GreyRect expected;
  };
  const Case cases[] = {
      {300, 150, {100.0f, 50.0f, 200.0f, 100.0f}},
      {100, 50, {33.3333321f, 16.6666660f, 66.6666718f, 33.3333359f}},
      {2, 1, {0.666666686f, 0.333333343f, 1.33333325f, 0.666666627f}},
      {0, 0, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    const GreyRect r = CentreThird(c.width, c.height);
    EXPECT_FLOAT_EQ(r.left, c.expected.left);
    EXPECT_FLOAT_EQ(r.top, c.expected.top);
    EXPECT_FLOAT_EQ(r.right, c.expected.right);
    EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom);
  }
  // Not rounded to whole pixels.
  EXPECT_NE(CentreThird(100, 50).left, 33.0f);
  EXPECT_NE(CentreThird(100, 50).right, 67.0f);
}

}  // namespace
}  // namespace lumavist::viewfile
