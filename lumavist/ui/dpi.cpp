/*
 * Measures the screen's DPI once and keeps it for the whole run; a first call before wxTheApp
 * exists fixes 96 for good.
 */
#include "ui/dpi.h"

#include <wx/app.h>
#include <wx/dcscreen.h>

namespace lumavist::ui {
namespace {

wxSize ScreenPpi() {
  static const wxSize ppi = [] {
    if (!wxTheApp) return wxSize(96, 96);
    const wxSize s = wxScreenDC().GetPPI();
    return wxSize(s.x > 0 ? s.x : 96, s.y > 0 ? s.y : 96);
  }();
  return ppi;
}

}  // namespace

int ScreenDpiX() { return ScreenPpi().x; }
int ScreenDpiY() { return ScreenPpi().y; }

}  // namespace lumavist::ui
