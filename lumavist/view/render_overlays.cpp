/*
 * Burns measurements or custom marks into a copy of an image and converts such pictures to wxImage
 * or PNG. Both RenderWithOverlays overloads feed Render, which turns the source into 32-bit rows,
 * copies them into a wxImage, draws on a bitmap of it through a memory DC and converts the result
 * back to a 24-bit DIB. The set's own zoom and scroll are borrowed for that drawing and put back
 * afterwards. PictureToPng reuses PictureToWxImage for 24-bit input and narrows deep colour
 * itself.
 */
#include "view/render_overlays.h"

#include <algorithm>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "image/clipboard_image.h"
#include "measure/draw/wx_draw_targets.h"

namespace lumavist::view {
namespace {

// A non-empty `marks` takes precedence over `set`. The first overload passes an empty function,
// which tests false and so lets the set draw.
image::PackedDib Render(const image::PackedDib& image, measure::MeasurementSet* set, const ExportOptions& options,
                        const wxFont& labelFont, const OverlayPainter& marks) {
  if (!image::IsValidPackedDib(image)) return {};
  image::PackedDib reduced;
  if (image::IsDeepColorDib(image)) {
    reduced = image::Dib48To24(&image);
    if (!reduced) return {};
  }
  // Refers to the reduction only when one was made. `image` itself is still needed at the end for
  // its pixels per metre.
  const image::PackedDib& source = reduced ? reduced : image;
  const image::BitmapInfoHeader h = source.Header();
  const std::int32_t width = h.biWidth, height = std::abs(h.biHeight);
  // Top-down 32-bit rows of every supported depth, palettes resolved.
  const image::PackedDib rows = image::DibCropTo32(source, {0, 0, width, height});
  if (!rows) return {};
  wxImage picture(width, height, false);
  if (!picture.IsOk()) return {};
  unsigned char* rgb = picture.GetData();
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rows.Pixels() + static_cast<std::size_t>(y) * rows.Stride();
    unsigned char* out = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (std::int32_t x = 0; x < width; ++x) {
      // DIB pixels are stored blue first and wxImage wants red first, so the bytes swap ends. For
      // x = 2, bytes 10, 9 and 8 of the input go to 6, 7 and 8 of the output, and input byte 11 is
      // dropped.
      out[3 * x] = in[4 * x + 2];
      out[3 * x + 1] = in[4 * x + 1];
      out[3 * x + 2] = in[4 * x];
    }
  }
  wxBitmap bitmap(picture, 24);
  if (!bitmap.IsOk()) return {};
  if (marks) {
    wxMemoryDC dc(bitmap);
    if (!dc.IsOk()) return {};
    marks(dc, width, height);
    // The bitmap has to be out of the DC before it is converted below, as wxWidgets does not
    // guarantee its contents while it is selected.
    dc.SelectObject(wxNullBitmap);
  } else if (set && set->CountObjects() > 0) {
    wxMemoryDC dc(bitmap);
    if (!dc.IsOk()) return {};
    measure::SelectionSet& sel = set->Selection();
    // The set draws with the zoom and scroll kept in its selection, so they are saved, replaced by
    // 1/1 and 0, and restored below. An early return added between the two steps would leave the
    // caller's set at the export scale.
    const auto zoomN = sel.zoomNumerator, zoomD = sel.zoomDenominator;
    const auto scrollX = sel.scrollX, scrollY = sel.scrollY;
    sel.zoomNumerator = sel.zoomDenominator = 1;
    sel.scrollX = sel.scrollY = 0;
    // Raised after each change of zoom and scroll, here and after the restore, so that labels
    // worked out for one scale are not kept for the other.
    set->labelsDirty = true;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    {
      // The inner scope ends the target's life while its DC still holds the bitmap.
      measure::DcDrawTarget target(dc, labelFont);
      set->DrawGdi(&target, measure::ExportLabelFont{options.labelSize, FontWeightOfChoice(options.weightChoice)});
    }
    sel.zoomNumerator = zoomN;
    sel.zoomDenominator = zoomD;
    sel.scrollX = scrollX;
    sel.scrollY = scrollY;
    set->labelsDirty = true;
    dc.SelectObject(wxNullBitmap);
  }
  image::PackedDib out = image::ImageTo24(bitmap.ConvertToImage());
  if (!out) return {};
  image::BitmapInfoHeader oh = out.Header();
  // The trip through wxImage is for pixels only, so the resolution is taken from the caller's
  // image, not from the reduction.
  oh.biXPelsPerMeter = image.Header().biXPelsPerMeter;
  oh.biYPelsPerMeter = image.Header().biYPelsPerMeter;
  oh.biClrUsed = oh.biClrImportant = 0;
  out.SetHeader(oh);
  return out;
}

}  // namespace

image::PackedDib RenderWithOverlays(const image::PackedDib& image, measure::MeasurementSet* set,
                                    const ExportOptions& options, const wxFont& labelFont) {
  return Render(image, set, options, labelFont, {});
}

image::PackedDib RenderWithOverlays(const image::PackedDib& image, const OverlayPainter& marks) {
  return Render(image, nullptr, {}, wxFont(), marks);
}

wxImage PictureToWxImage(const image::PackedDib& picture) {
  if (!image::IsValidPackedDib(picture) || picture.Header().biBitCount != 24) return {};
  const std::int32_t width = picture.Header().biWidth, height = std::abs(picture.Header().biHeight);
  const bool bottomUp = picture.Header().biHeight > 0;
  wxImage out(width, height, false);
  unsigned char* rgb = out.GetData();
  for (std::int32_t y = 0; y < height; ++y) {
    // A positive height means the last row comes first in memory: with 3 rows, output row 0 reads
    // memory row 2.
    const std::uint8_t* in = picture.Pixels() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * picture.Stride();
    unsigned char* o = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (std::int32_t x = 0; x < width; ++x) {
      o[3 * x] = in[3 * x + 2];
      o[3 * x + 1] = in[3 * x + 1];
      o[3 * x + 2] = in[3 * x];
    }
  }
  return out;
}

std::vector<std::uint8_t> PictureToPng(const image::PackedDib& picture) {
  if (!image::IsValidPackedDib(picture)) return {};
  const image::BitmapInfoHeader& h = picture.Header();
  wxImage out;
  if (h.biBitCount == 24) {
    out = PictureToWxImage(picture);
  } else if (image::StorageBitsPerPixel(h.biBitCount) == 48) {
    const std::int32_t width = h.biWidth, height = std::abs(h.biHeight);
    // Brings a sample down to its top 8 bits: a bit count of 48 gives a shift of 8, and 36 would
    // give 4. The clamp below catches samples above their nominal depth, as 5000 >> 4 is 312 and
    // becomes 255.
    const int shift = h.biBitCount / 3 - 8;
    out.Create(width, height, false);
    unsigned char* rgb = out.GetData();
    for (std::int32_t y = 0; y < height; ++y) {
      const auto* in = reinterpret_cast<const std::uint16_t*>(
          picture.Pixels() + static_cast<std::size_t>(h.biHeight > 0 ? height - 1 - y : y) * picture.Stride());
      unsigned char* o = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
      for (std::int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) o[3 * x + c] = static_cast<unsigned char>(std::min(255, in[3 * x + 2 - c] >> shift));
    }
  }
  if (!out.IsOk()) return {};
  // Registered only when absent. wxImage takes ownership of the handler, so it is not deleted
  // here.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxMemoryOutputStream stream;
  if (!out.SaveFile(stream, wxBITMAP_TYPE_PNG)) return {};
  std::vector<std::uint8_t> png(stream.GetLength());
  stream.CopyTo(png.data(), png.size());
  return png;
}

}  // namespace lumavist::view
