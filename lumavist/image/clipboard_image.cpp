/*
 * Puts text on the clipboard and turns its picture, or any toolkit image, into a 24-bit packed
 * image. Each clipboard access holds a locker that closes the clipboard again on return.
 */
#include "image/clipboard_image.h"

#include <cstring>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace lumavist::image {

void CopyTextToClipboard(const wxString* text) {
  if (!text) return;
  wxClipboardLocker lock;
  if (!lock) return;
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(*text));
  // Asks the clipboard to keep the text after the program exits.
  wxTheClipboard->Flush();
}

PackedDib ImageTo24(const wxImage& image) {
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return {};
  BitmapInfoHeader h;
  h.biWidth = image.GetWidth();
  h.biHeight = image.GetHeight();
  h.biBitCount = 24;
  PackedDib out = NewPackedDib(h);
  if (!out) return {};
  const std::size_t stride = out.Stride();
  const unsigned char* rgb = image.GetData();
  for (int row = 0; row < h.biHeight; ++row) {
    // The toolkit stores the top row first, the packed image the bottom row.
    std::uint8_t* o = out.Pixels() + static_cast<std::size_t>(h.biHeight - 1 - row) * stride;
    const unsigned char* src = rgb + static_cast<std::size_t>(row) * h.biWidth * 3;
    for (int c = 0; c < h.biWidth; ++c) {
      // Red and blue change places, from RGB to BGR.
      o[3 * c] = src[3 * c + 2];
      o[3 * c + 1] = src[3 * c + 1];
      o[3 * c + 2] = src[3 * c];
    }
  }
  return out;
}

PackedDib ClipboardPictureTo24() {
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDF_BITMAP)) return {};
  wxBitmapDataObject data;
  if (!wxTheClipboard->GetData(data) || !data.GetBitmap().IsOk()) return {};
  return ImageTo24(data.GetBitmap().ConvertToImage());
}

}  // namespace lumavist::image
