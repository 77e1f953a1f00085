#include "viewfile/view_file.h"

#include <gtest/gtest.h>

namespace lumavist::viewfile {
namespace {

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
  EXPECT_FALSE(IsUrl("/tmp/http://x"));
  EXPECT_FALSE(IsUrl("://x"));
}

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
