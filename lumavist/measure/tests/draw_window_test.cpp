// A measurement object and its label drawn into pixels on both drawing paths: the cross in
// its pen colour, the label text in the label colour inside the laid-out label rectangle,
// the selection's frame and handles on screen only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "measure/draw/wx_draw_targets.h"
#include "measure/label_items.h"
#include "measure/label_layout.h"
#include "measure/point.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

using Pixel = std::function<bool(unsigned char r, unsigned char g, unsigned char b)>;

const Pixel kRed = [](unsigned char r, unsigned char g, unsigned char b) { return r > 200 && g < 90 && b < 90; };
const Pixel kGreen = [](unsigned char r, unsigned char g, unsigned char b) { return g > 100 && r < 110 && b < 110; };
// The device context draws its dotted frame lighter than the pure colour.
const Pixel kBlue = [](unsigned char r, unsigned char g, unsigned char b) {
  return b > 200 && r < 180 && g < 180 && b - r > 60;
};
const Pixel kBlack = [](unsigned char r, unsigned char g, unsigned char b) { return r < 60 && g < 60 && b < 60; };
const Pixel kPureBlue = [](unsigned char r, unsigned char g, unsigned char b) { return b > 200 && r < 60 && g < 60; };
const Pixel kWhite = [](unsigned char r, unsigned char g, unsigned char b) { return r > 240 && g > 240 && b > 240; };

enum class Path { DeviceContext, GraphicsContext };

class DrawFixture : public SetFixture {
 protected:
  explicit DrawFixture(Path p) : SetFixture(1, 0), path(p) {
    auto o = std::make_unique<CrossKind>(IRect{30, 60, 90, 120});
    o->logpen = {kPenSolid, 3, 0x0000FF};
    o->labelMix = std::uint64_t{1} << kLabelArea;
    o->labelColor = 0x00B000;
    object = o.get();
    set->Layers()[0]->AddObject(std::move(o));
    font = wxFont(wxFontInfo(16).Family(wxFONTFAMILY_SWISS).Bold());
  }

  wxImage Draw(const std::optional<ExportLabelFont>& exportFont = std::nullopt) {
    wxBitmap bitmap(200, 160, 24);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      if (path == Path::GraphicsContext) {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        EXPECT_TRUE(gc);
        if (gc) {
          GcDrawTarget target(*gc, font);
          set->labelsDirty = true;
          set->UpdateLabelRectsD2D(target);
          set->DrawD2D(&target);
        }
      } else {
        DcDrawTarget target(dc, font);
        set->Layers()[0]->UpdateLabelRectsGdi(target);
        set->DrawGdi(&target, exportFont);
      }
      dc.SelectObject(wxNullBitmap);
    }
    wxImage image = bitmap.ConvertToImage();
    if (const char* dir = std::getenv("MEASURE_DRAW_PNG_DIR")) {
      const std::string name = std::string(dir) + "/" +
                               (path == Path::GraphicsContext ? "graphics" : "device") +
                               (object->IsSelected() ? "_selected" : "") + (exportFont ? "_export" : "") + ".png";
      if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
      image.SaveFile(name, wxBITMAP_TYPE_PNG);
    }
    return image;
  }

  static bool Is(const wxImage& im, int x, int y, const Pixel& p) {
    return p(im.GetRed(x, y), im.GetGreen(x, y), im.GetBlue(x, y));
  }
  // Pixels of the kind inside (or, with `inside` false, outside) the rectangle.
  static int Count(const wxImage& im, const IRect& r, const Pixel& p, bool inside = true) {
    int n = 0;
    for (int y = 0; y < im.GetHeight(); ++y) {
      for (int x = 0; x < im.GetWidth(); ++x) {
        const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (in == inside && Is(im, x, y, p)) ++n;
      }
    }
    return n;
  }

  Path path;
  CrossKind* object = nullptr;
  wxFont font;
};

class DrawWindowTest : public ::testing::TestWithParam<Path>, public DrawFixture {
 protected:
  DrawWindowTest() : DrawFixture(GetParam()) {}
};

// Exports draw on the device-context path.
class ExportDrawTest : public ::testing::Test, public DrawFixture {
 protected:
  ExportDrawTest() : DrawFixture(Path::DeviceContext) {}
};

// The curves on both paths: a filled ring leaves its inner disc alone, and an arc from pi
// clockwise by pi passes over the top of its circle (y grows downwards), not the bottom.
TEST_P(DrawWindowTest, RingsEllipsesAndArcsWhereTheyBelong) {
  wxBitmap bitmap(200, 160, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    auto draw = [](DrawTarget& t) {
      t.FillRing({60, 80}, 15, 30, 0x0000FF);
      t.StrokeEllipse({60, 80}, 30, 30, StrokePen{0x000000, kPenSolid, 1});
      t.StrokeArc({150, 80}, 30, 3.14159265358979323846, 3.14159265358979323846, StrokePen{0x00B000, kPenSolid, 3});
      t.FillEllipse({30, 140}, 8, 8, 0xFF0000);
    };
    if (path == Path::GraphicsContext) {
      std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
      ASSERT_TRUE(gc);
      GcDrawTarget target(*gc, font);
      draw(target);
    } else {
      DcDrawTarget target(dc, font);
      draw(target);
    }
    dc.SelectObject(wxNullBitmap);
  }
  const wxImage im = bitmap.ConvertToImage();
  EXPECT_TRUE(Is(im, 82, 80, kRed)) << "in the ring";
  EXPECT_TRUE(Is(im, 60, 58, kRed));
  EXPECT_TRUE(Is(im, 60, 80, kWhite)) << "the inner disc stays";
  EXPECT_TRUE(Is(im, 68, 84, kWhite));
  EXPECT_GT(Count(im, {88, 76, 93, 85}, kBlack), 0) << "the outline at radius 30";
  EXPECT_GT(Count(im, {144, 46, 157, 54}, kGreen), 0) << "the arc over the top";
  EXPECT_EQ(Count(im, {140, 100, 161, 115}, kGreen), 0) << "nothing at the bottom";
  EXPECT_GT(Count(im, {117, 70, 124, 82}, kGreen), 0) << "from the left end";
  EXPECT_GT(Count(im, {176, 70, 183, 82}, kGreen), 0) << "to the right end";
  EXPECT_TRUE(Is(im, 30, 140, kPureBlue));
}

TEST_P(DrawWindowTest, CrossAndLabelInTheirColours) {
  const wxImage im = Draw();
  // The cross: both arms through the centre (60, 90) in the pen colour; the box elsewhere white.
  EXPECT_TRUE(Is(im, 60, 90, kRed));
  EXPECT_TRUE(Is(im, 60, 65, kRed));
  EXPECT_TRUE(Is(im, 35, 90, kRed));
  EXPECT_TRUE(Is(im, 40, 70, kWhite));
  // The label "12" above the top-left corner of the box, inside its laid-out rectangle.
  const IRect r = object->labelRect;
  ASSERT_FALSE(r.IsEmpty());
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 60);
  EXPECT_GT(r.right - r.left, 8);
  EXPECT_GT(r.bottom - r.top, 8);
  EXPECT_GT(Count(im, r, kGreen), 10);
  EXPECT_EQ(Count(im, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, kGreen, false), 0);
  // Not selected: no frame, no handles.
  EXPECT_EQ(Count(im, {0, 0, 200, 160}, kBlue), 0);
  EXPECT_EQ(Count(im, {0, 0, 200, 160}, kBlack), 0);
}

TEST_P(DrawWindowTest, SelectedObjectGetsAFramedLabelAndHandles) {
  set->Selection().SelectObject(object, false, false, false);
  const wxImage im = Draw();
  const IRect r = object->labelRect;
  ASSERT_FALSE(r.IsEmpty());
  // The frame runs along the label box's top edge, broken into dashes or dots.
  const int frame = Count(im, {r.left, r.top, r.right + 1, r.top + 1}, kBlue);
  EXPECT_GT(frame, 2);
  EXPECT_LT(frame, r.right - r.left + 1);
  // Handle 1 is the square round the corner (30, 60): black on white on the device-context
  // path, in the pen colour on the graphics-context path.
  EXPECT_TRUE(Is(im, 28, 57, path == Path::DeviceContext ? kBlack : kRed));
  // Handle 6, bottom middle (60, 120): the device context's rectangle ends a pixel earlier.
  if (path == Path::DeviceContext) {
    EXPECT_TRUE(Is(im, 60, 123, kBlack));
  } else {
    EXPECT_TRUE(Is(im, 60, 124, kRed));
  }
}

TEST_F(ExportDrawTest, NoFrameAndNoHandles) {
  set->Selection().SelectObject(object, false, false, false);
  const wxImage im = Draw(MakeExportLabelFont(24, 96, 1));
  EXPECT_TRUE(Is(im, 60, 90, kRed));
  EXPECT_EQ(Count(im, {0, 0, 200, 160}, kBlue), 0);
  EXPECT_EQ(Count(im, {0, 0, 200, 160}, kBlack), 0);
  // The label in the export font: larger than the screen label, still in the label colour.
  EXPECT_GT(Count(im, {0, 0, 200, 60}, kGreen), 10);
}

// A labelled point beside the box: its cross in the pen colour and its coordinates in the
// label colour just above the top end of the cross, starting at the point's column.
TEST_P(DrawWindowTest, LabelledPointAtItsAnchor) {
  auto p = std::make_unique<Point>(IPoint{100, 140}, 8);
  p->logpen = {kPenSolid, 0, 0x0000FF};
  p->labelMix = std::uint64_t{1} << kLabelCoordinates;
  p->labelColor = 0x00B000;
  Point* point = p.get();
  set->Layers()[0]->AddObject(std::move(p));
  session.decimals = [] { return 0; };
  const wxImage im = Draw();
  EXPECT_TRUE(Is(im, 100, 140, kRed));
  EXPECT_TRUE(Is(im, 100, 133, kRed));
  EXPECT_TRUE(Is(im, 93, 140, kRed));
  EXPECT_TRUE(Is(im, 96, 136, kWhite));
  const IRect r = point->labelRect;
  ASSERT_FALSE(r.IsEmpty());
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 132);  // the anchor: 140 - 8
  EXPECT_GT(Count(im, r, kGreen), 10);
  // No label ink below the anchor or left of it.
  EXPECT_EQ(Count(im, {0, 132, 200, 160}, kGreen), 0);
  EXPECT_EQ(Count(im, {91, 100, 100, 132}, kGreen), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, DrawWindowTest, ::testing::Values(Path::DeviceContext, Path::GraphicsContext),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           return info.param == Path::DeviceContext ? std::string("DeviceContext")
                                                                    : std::string("GraphicsContext");
                         });

}  // namespace
}  // namespace measuretest
