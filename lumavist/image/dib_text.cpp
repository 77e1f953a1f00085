/*
 * Draws text into a 24-bit or deep-colour image by rendering it white on black in a memory bitmap,
 * cutting that to a black-and-white mask and drawing the mask in the wanted colour. BeginDibText
 * must come first, as it sets the image and font that DibDrawText uses.
 */
#include "image/dib_text.h"

#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

namespace lumavist::image {

bool BeginDibText(DibTextState& state, PackedDib& image) {
  // Only the address is kept, so the image must outlive the use of the state.
  state.image = &image;
  state.font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  if (!state.font.IsOk()) state.font = *wxNORMAL_FONT;
  return state.font.IsOk();
}

void DibDrawText(DibTextState& state, const wxString& text, int x, int y, ColorRef colour, bool inverted) {
  if (!state.image || !IsValidPackedDib(*state.image) || text.empty()) return;
  const BitmapInfoHeader h = state.image->Header();
  const bool deep = IsDeepColorDib(*state.image);
  if (h.biBitCount != 24 && !deep) return;

  wxMemoryDC dc;
  dc.SetFont(state.font);
  const wxSize size = dc.GetTextExtent(text);
  if (size.x <= 0 || size.y <= 0) return;
  wxBitmap bitmap(size.x, size.y, 24);
  dc.SelectObject(bitmap);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(*wxWHITE);
  dc.DrawText(text, 0, 0);
  // The bitmap is released from the DC before its pixels are read, so that the drawing is
  // complete.
  dc.SelectObject(wxNullBitmap);
  const wxImage rendered = bitmap.ConvertToImage();

  // The mask as a bottom-up 24-bit DIB with padded rows.
  const std::size_t stride = static_cast<std::size_t>(RowBytes(24, static_cast<std::uint64_t>(size.x)));
  std::vector<std::uint8_t> mask(stride * static_cast<std::size_t>(size.y), 0);
  const unsigned char* rgb = rendered.GetData();
  for (int row = 0; row < size.y; ++row) {
    std::uint8_t* m = mask.data() + static_cast<std::size_t>(size.y - 1 - row) * stride;
    const unsigned char* src = rgb + static_cast<std::size_t>(row) * size.x * 3;
    // The toolkit draws text antialiased; cutting at half intensity gives the hard-edged
    // glyphs the mask needs (only bytes of 255 count).
    for (int c = 0; c < size.x; ++c) {
      // The three channels are averaged: 200, 100 and 90 give 130, which counts as text.
      const unsigned level = (src[3 * c] + src[3 * c + 1] + src[3 * c + 2]) / 3;
      m[3 * c] = m[3 * c + 1] = m[3 * c + 2] = level >= 128 ? 255 : 0;
    }
  }
  const ColorRef use = inverted ? Rgb(255, 255, 255) : colour;
  // The point is the centre of the text: at x = 100 a width of 41 starts at 80.
  const int left = x - size.x / 2, first = y - size.y / 2;
  if (deep) {
    // Dividing by the three channels gives the bits of each one, 16 for a 48-bit image.
    DrawMaskIntoDeepDib(state.image->Pixels(), mask.data(), h.biBitCount / 3, size.x, size.y, h.biWidth, h.biHeight,
                        left, first, use, 0, inverted);
  } else {
    DrawMaskIntoDib24(state.image->Pixels(), mask.data(), 8, size.x, size.y, h.biWidth, h.biHeight, left, first, use,
                      0, inverted);
  }
}

}  // namespace lumavist::image
