// The picture formats the program opens until the image-file library exists.
#include <gtest/gtest.h>

#include "image/image_files.h"

using namespace lumavist::image;

namespace {

TEST(ImageFiles, FormatsByExtensionWithoutRegardToCase) {
  const ToolkitImageFormats formats;
  EXPECT_EQ(formats.FormatForPath("/a/b.PNG"), 3u);
  EXPECT_EQ(formats.FormatForPath("/a/b.jpeg"), 2u);
  EXPECT_EQ(formats.FormatForPath("/a/b.tft"), 0u);
  EXPECT_EQ(formats.FormatForPath("/a.png/b"), 0u);
  ASSERT_TRUE(formats.GetFormatInfo(1));
  EXPECT_EQ(formats.GetFormatInfo(1)->extension, "tif");
  EXPECT_FALSE(formats.GetFormatInfo(9));
}

}  // namespace
