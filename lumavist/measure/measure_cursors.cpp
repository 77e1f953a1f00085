#include "measure/measure_cursors.h"

#include <vector>

#include <wx/settings.h>
#include <wx/window.h>

#include "settings/mul_div.h"

namespace lumavist::measure {

namespace {

wxImage TransparentImage(int w, int h) {
  wxImage image(w, h);
  image.SetMaskColour(1, 2, 3);
  image.SetRGB(wxRect(0, 0, w, h), 1, 2, 3);
  return image;
}

void SetHotSpot(wxImage& image, int x, int y) {
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, x);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, y);
}

// A bar of black edge and white core, `horizontal` or not, from (x0,y0) `length` long.
void Arm(wxImage& image, int x0, int y0, int length, bool horizontal) {
  for (int i = 0; i < length; ++i) {
    for (int j = -1; j <= 1; ++j) {
      const int x = horizontal ? x0 + i : x0 + j;
      const int y = horizontal ? y0 + j : y0 + i;
      const bool edge = j != 0 || i == 0 || i == length - 1;
      const unsigned char c = edge ? 0 : 255;
      image.SetRGB(x, y, c, c, c);
    }
  }
}

}  // namespace

wxImage CrossHairCursorImage() {
  wxImage image = TransparentImage(32, 32);
  // Four arms 8 pixels long and 3 wide around an open centre of 3 pixels.
  Arm(image, 7, 16, 8, true);   // left: x 7..14
  Arm(image, 18, 16, 8, true);  // right: x 18..25
  Arm(image, 16, 7, 8, false);  // top: y 7..14
  Arm(image, 16, 18, 8, false);  // bottom: y 18..25
  SetHotSpot(image, 16, 16);
  return image;
}

wxImage DotCursorImage() {
  wxImage image = TransparentImage(32, 32);
  image.SetRGB(0, 0, 0, 0, 0);
  SetHotSpot(image, 0, 0);
  return image;
}

wxImage BlankCursorImage() {
  wxImage image = TransparentImage(32, 32);
  SetHotSpot(image, 0, 0);
  return image;
}

namespace {

// Black on a white halo, so the shape shows on dark and light pictures alike.
void Ink(wxImage& image, int x, int y) { image.SetRGB(x, y, 0, 0, 0); }
void Halo(wxImage& image, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= image.GetWidth() || py >= image.GetHeight()) continue;
      if (image.GetRed(px, py) == 1 && image.GetGreen(px, py) == 2 && image.GetBlue(px, py) == 3)
        image.SetRGB(px, py, 255, 255, 255);
    }
}

// A cross of two lines `reach` pixels either side of (cx,cy), a head of `head` rows at
// each end; the points are collected first so the halo never covers the ink.
void FourArrows(wxImage& image, int cx, int cy, int reach, int head) {
  std::vector<wxPoint> ink;
  for (int i = -reach; i <= reach; ++i) {
    ink.emplace_back(cx + i, cy);
    ink.emplace_back(cx, cy + i);
  }
  for (int d = 1; d <= head; ++d) {
    for (int s = -d; s <= d; ++s) {
      ink.emplace_back(cx - reach + d, cy + s);
      ink.emplace_back(cx + reach - d, cy + s);
      ink.emplace_back(cx + s, cy - reach + d);
      ink.emplace_back(cx + s, cy + reach - d);
    }
  }
  for (const wxPoint& p : ink) Halo(image, p.x, p.y);
  for (const wxPoint& p : ink) Ink(image, p.x, p.y);
}

}  // namespace

wxImage FourArrowCursorImage() {
  wxImage image = TransparentImage(32, 32);
  // A thin cross with open heads, centred on (9,9): it reads as "move the text".
  std::vector<wxPoint> ink;
  for (int i = 1; i <= 17; ++i) {
    ink.emplace_back(i, 9);
    ink.emplace_back(9, i);
  }
  for (int d = 1; d <= 3; ++d) {
    for (int s : {-d, d}) {
      ink.emplace_back(1 + d, 9 + s);
      ink.emplace_back(17 - d, 9 + s);
      ink.emplace_back(9 + s, 1 + d);
      ink.emplace_back(9 + s, 17 - d);
    }
  }
  for (const wxPoint& p : ink) Halo(image, p.x, p.y);
  for (const wxPoint& p : ink) Ink(image, p.x, p.y);
  SetHotSpot(image, 9, 9);
  return image;
}

wxImage MoveCursorImage() {
  wxImage image = TransparentImage(32, 32);
  // A bold cross with filled heads, centred on (15,15): it reads as "move the object".
  FourArrows(image, 15, 15, 12, 4);
  for (int i = -12; i <= 12; ++i) {  // two pixels wide, edged like the rest
    Halo(image, 15 + i, 16);
    Halo(image, 16, 15 + i);
    Ink(image, 15 + i, 16);
    Ink(image, 16, 15 + i);
  }
  SetHotSpot(image, 15, 15);
  return image;
}

void MeasureCursors::Load() {
  const wxStockCursor sizing[4] = {wxCURSOR_SIZENWSE, wxCURSOR_SIZENS, wxCURSOR_SIZENESW, wxCURSOR_SIZEWE};
  for (std::size_t i = 0; i < 4; ++i) handle[1 + i] = handle[5 + i] = wxCursor(sizing[i]);
  label = wxCursor(FourArrowCursorImage());
  point = wxCursor(wxCURSOR_SIZING);
  move = wxCursor(MoveCursorImage());
  tool[0] = wxCursor(wxCURSOR_CROSS);
  tool[1] = wxCursor(CrossHairCursorImage());
  tool[2] = wxCursor(DotCursorImage());
  tool[3] = wxCursor(BlankCursorImage());
  loaded = true;
}

const wxCursor& MeasureCursors::ToolCursor(std::int32_t style) const {
  return (style >= 1 && style <= 3) ? tool[static_cast<std::size_t>(style)] : tool[0];
}

void SetToolCursor(wxWindow* window, const MeasureCursors& cursors, std::int32_t style) {
  if (window) window->SetCursor(cursors.ToolCursor(style));
}

wxFont MakeLabelFont(std::int32_t pointSize, std::int32_t dpiY, const wxString& fallbackFace) {
  wxFont ui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const wxString face = ui.IsOk() && !ui.GetFaceName().empty() ? ui.GetFaceName() : fallbackFace;
  // The height in pixels of `pointSize` points on this screen.
  return wxFont(wxFontInfo(wxSize(0, settings::MulDiv(pointSize, dpiY, 72))).FaceName(face));
}

}  // namespace lumavist::measure
