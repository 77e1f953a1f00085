// Logical pixels: fixed sizes are given at 96 DPI and scaled to the screen's DPI, read once.
#pragma once

#include "settings/mul_div.h"

class wxWindow;

namespace lumavist::ui {

// Horizontal and vertical DPI of the screen, read on first use (96 without a display).
int ScreenDpiX();
int ScreenDpiY();

inline int ScaleX(int logical) { return settings::MulDiv(logical, ScreenDpiX(), 96); }
inline int ScaleY(int logical) { return settings::MulDiv(logical, ScreenDpiY(), 96); }

}  // namespace lumavist::ui
