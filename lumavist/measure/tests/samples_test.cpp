// The property grid's arrow-head and line-style samples drawn into pixels: background,
// the line stopping 4 pixels short of the right edge, open and closed heads, the bar, and
// nothing at all for a style out of range.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "measure/draw/samples.h"

namespace lumavist::measure {
namespace {

constexpr std::uint32_t kInk = 0x000000;
constexpr std::uint32_t kPaper = 0xFFFFFF;

enum class Sample { Arrow, LineStyle };

// A 60 x 20 item on magenta, so that an untouched pixel stands out.
wxImage Draw(Sample sample, std::int32_t style) {
  wxBitmap bitmap(60, 20, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
    dc.Clear();
    if (sample == Sample::Arrow) {
      DrawArrowSample(dc, {0, 0, 60, 20}, kInk, kPaper, style);
    } else {
      DrawLineStyleSample(dc, {0, 0, 60, 20}, kInk, kPaper, style);
    }
    dc.SelectObject(wxNullBitmap);
  }
  return bitmap.ConvertToImage();
}

char At(const wxImage& im, int x, int y) {
  const int r = im.GetRed(x, y), g = im.GetGreen(x, y), b = im.GetBlue(x, y);
  if (r < 80 && g < 80 && b < 80) return 'k';
  if (r > 200 && g > 200 && b > 200) return 'w';
  if (r > 200 && g < 80 && b > 200) return 'm';
  return '?';
}

TEST(Samples, ArrowHeadsByStyle) {
  // (x, y) probes: the shaft, past the shaft's end, the upper wing's line, inside the
  // head, the bar above the tip.
  struct Case {
    std::int32_t style;
    char shaft, pastEnd, wing, inside, bar;
  } const cases[] = {
      {0, 'k', 'w', 'w', 'w', 'w'}, {1, 'k', 'w', 'k', 'w', 'w'}, {2, 'k', 'w', 'k', 'k', 'w'},
      {3, 'k', 'w', 'w', 'w', 'k'}, {4, 'k', 'w', 'k', 'w', 'k'}, {5, 'k', 'w', 'k', 'k', 'k'},
      {6, 'k', 'w', 'w', 'w', 'w'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const wxImage im = Draw(Sample::Arrow, c.style);
    EXPECT_EQ(At(im, 2, 2), 'w');  // the background fills the item
    EXPECT_EQ(At(im, 20, 10), c.shaft);
    EXPECT_EQ(At(im, 58, 10), c.pastEnd);
    EXPECT_EQ(At(im, 44, 7), c.wing);  // on the line from (40, 6) to the tip (56, 10)
    EXPECT_EQ(At(im, 48, 9), c.inside);
    EXPECT_EQ(At(im, 56, 7), c.bar);
  }
}

TEST(Samples, LineStylesAndTheStyleOutOfRange) {
  // Broken pens are drawn lighter than the pure colour: anything darker than the paper counts.
  auto inked = [](const wxImage& im) {
    int n = 0;
    for (int x = 0; x < 60; ++x) n += im.GetRed(x, 10) < 200;
    return n;
  };
  const wxImage solid = Draw(Sample::LineStyle, 0);
  EXPECT_EQ(At(solid, 2, 2), 'w');
  EXPECT_EQ(At(solid, 58, 10), 'w');
  EXPECT_GE(inked(solid), 55);
  for (std::int32_t style = 1; style <= 4; ++style) {
    SCOPED_TRACE(style);
    const wxImage broken = Draw(Sample::LineStyle, style);
    EXPECT_EQ(At(broken, 2, 2), 'w');
    EXPECT_GT(inked(broken), 5);
    EXPECT_LT(inked(broken), inked(solid));
  }
  // Style 5 leaves the item as it was: no background either.
  const wxImage none = Draw(Sample::LineStyle, 5);
  EXPECT_EQ(At(none, 2, 2), 'm');
  EXPECT_EQ(At(none, 20, 10), 'm');
}

}  // namespace
}  // namespace lumavist::measure
