// The small colour controls of the dye editor and the colour selection: the strip that
// paints the hue ramp above a hue slider, and the swatch button that shows one colour.
#pragma once

#include <cstdint>

#include <wx/control.h>

#include "compose/hue_ramp.h"

namespace lumavist::compose {

// Paints the hue ramp of its base colour (red in every use): column i of w shows entry
// min(i x 360 / w, 359), so a 0..359 slider of the same width selects the hue under its thumb.
class CGradient : public wxControl {
 public:
  CGradient(wxWindow* parent, wxWindowID id, const wxSize& size, std::uint32_t baseColour = 0x0000FF);
  const HueRamp& Ramp() const { return ramp_; }
  // The ramp entry a column of a strip `width` pixels wide shows.
  static std::int32_t ColumnHue(std::int32_t column, std::int32_t width);

 private:
  void OnPaint();
  HueRamp ramp_;
};

// A push button filled with its colour, 3 pixels inside the frame; a click sends wxEVT_BUTTON.
class CExtraColorButton : public wxControl {
 public:
  CExtraColorButton(wxWindow* parent, wxWindowID id, const wxSize& size, std::uint32_t colour = 0xC0C0C0);
  void SetColour(std::uint32_t colour);
  std::uint32_t Colour() const { return colour_; }
  bool AcceptsFocusFromKeyboard() const override { return IsEnabled(); }

 private:
  void OnPaint();
  void Click();
  std::uint32_t colour_;
  bool pressed_ = false;
};

}  // namespace lumavist::compose
