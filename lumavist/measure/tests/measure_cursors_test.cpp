// The drawn cursor pictures: their size, hot spots and shapes.
#include <gtest/gtest.h>

#include <functional>

#include "measure/measure_cursors.h"

namespace lumavist::measure {
namespace {

enum class Px { Clear, Black, White };
// The mask is tested first because a clear pixel is stored as an ordinary colour and is clear only
// by matching the mask colour. Any colour beyond the three fails the test but lets it run on.
Px At(const wxImage& image, int x, int y) {
  const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
  if (image.HasMask() && r == image.GetMaskRed() && g == image.GetMaskGreen() && b == image.GetMaskBlue())
    return Px::Clear;
  if (r == 0 && g == 0 && b == 0) return Px::Black;
  if (r == 255 && g == 255 && b == 255) return Px::White;
  ADD_FAILURE() << "a colour outside black, white and clear at " << x << "," << y;
  return Px::Clear;
}
int Count(const wxImage& image, Px px) {
  int n = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) n += At(image, x, y) == px;
  return n;
}

TEST(MeasureCursors, PicturesHaveTheirHotSpotsAndShapes) {
  struct Case {
    const char* name;
    // The picture is made inside the loop, so a failure while drawing it is reported under the
    // name of its case.
    std::function<wxImage()> make;
    int hotX, hotY;
    Px atHotSpot;
    bool symmetric;  // mirrored about the hot spot both ways
    bool halo;       // black edged in white, to show on any picture
  } cases[] = {
      {"cross-hair", CrossHairCursorImage, 16, 16, Px::Clear, true, false},
      {"dot", DotCursorImage, 0, 0, Px::Black, false, false},
      {"blank", BlankCursorImage, 0, 0, Px::Clear, false, false},
      {"label", FourArrowCursorImage, 9, 9, Px::Black, true, true},
      {"move", MoveCursorImage, 15, 15, Px::Black, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wxImage image = c.make();
    // These two stop the test, since the loops below read pixels up to 31 in both directions.
    ASSERT_EQ(image.GetWidth(), 32);
    ASSERT_EQ(image.GetHeight(), 32);
    EXPECT_TRUE(image.HasMask());
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), c.hotX);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), c.hotY);
    EXPECT_EQ(At(image, c.hotX, c.hotY), c.atHotSpot);
    if (c.symmetric) {
      // Compares only the row and the column through the hot spot. The nearest hot spot to an edge
      // is 9, so 7 steps reach 2 at the lowest and, from 16, 23 at the highest, always inside the
      // picture.
      for (int d = 1; d < 8; ++d) {
        EXPECT_EQ(At(image, c.hotX - d, c.hotY), At(image, c.hotX + d, c.hotY)) << d;
        EXPECT_EQ(At(image, c.hotX, c.hotY - d), At(image, c.hotX, c.hotY + d)) << d;
      }
    }
    if (c.halo) {
      EXPECT_GT(Count(image, Px::White), Count(image, Px::Black) / 2);
      // Every black pixel touches white or black only: no ink against the clear area.
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          if (At(image, x, y) != Px::Black) continue;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int px = x + dx, py = y + dy;
              // Black may lie on the picture's border, where some neighbours don't exist and must
              // not be read.
              if (px < 0 || py < 0 || px >= 32 || py >= 32) continue;
              EXPECT_NE(At(image, px, py), Px::Clear) << x << "," << y;
            }
        }
    }
  }
  EXPECT_EQ(Count(DotCursorImage(), Px::Black), 1);
  EXPECT_EQ(Count(BlankCursorImage(), Px::Clear), 32 * 32);
  // The move cursor reaches 12 pixels every way with heads, the label cursor 8.
  const wxImage move = MoveCursorImage();
  // The hot spot is 15, so the tips are at 15 - 12 = 3 and 15 + 12 = 27.
  for (const auto& [x, y] : {std::pair{3, 15}, {27, 15}, {15, 3}, {15, 27}}) EXPECT_EQ(At(move, x, y), Px::Black);
  const wxImage label = FourArrowCursorImage();
  // Likewise 9 - 8 = 1 and 9 + 8 = 17.
  for (const auto& [x, y] : {std::pair{1, 9}, {17, 9}, {9, 1}, {9, 17}}) EXPECT_EQ(At(label, x, y), Px::Black);
}

}  // namespace
}  // namespace lumavist::measure
