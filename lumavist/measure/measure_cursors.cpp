#include "measure/measure_cursors.h"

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

wxImage FourArrowCursorImage() {
  wxImage image = TransparentImage(32, 32);
  // A cross of two lines with an arrow head at each end, centred on (9,9).
  for (int i = 1; i <= 17; ++i) {
    image.SetRGB(i, 9, 0, 0, 0);
    image.SetRGB(9, i, 0, 0, 0);
  }
  for (int d = 1; d <= 3; ++d) {
    for (int s : {-d, d}) {
      image.SetRGB(1 + d, 9 + s, 0, 0, 0);
      image.SetRGB(17 - d, 9 + s, 0, 0, 0);
      image.SetRGB(9 + s, 1 + d, 0, 0, 0);
      image.SetRGB(9 + s, 17 - d, 0, 0, 0);
    }
  }
  SetHotSpot(image, 9, 9);
  return image;
}

void MeasureCursors::Load() {
  const wxStockCursor sizing[4] = {wxCURSOR_SIZENWSE, wxCURSOR_SIZENS, wxCURSOR_SIZENESW, wxCURSOR_SIZEWE};
  for (std::size_t i = 0; i < 4; ++i) handle[1 + i] = handle[5 + i] = wxCursor(sizing[i]);
  label = wxCursor(FourArrowCursorImage());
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
