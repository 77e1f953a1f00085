// Drawing a session's newest frame: into a wxDC (the plain path) and into a
// wxGraphicsContext (the accelerated path of the views).
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "api/handles.h"
#include "draw/overlay_paint.h"

namespace ravek {
namespace {

// The part of the frame in the picture's own rows (top-down), from a source rectangle
// in shown-picture pixels with bottom-up rows.
struct Cut {
  // The edges are half-open: right and bottom lie one past the last pixel, so a width is right −
  // left, and a reversed rectangle counts as empty too.
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// Flips the rows, scales from shown to frame pixels, then clamps to the frame. With a 640×480
// frame shown as 1280×960, a source with top 0 and bottom 240 becomes shown rows 720 to 960, and
// so frame rows 360 to 480. A shown size of zero or less means the frame's own size; the picture
// must not be empty, since that size is the divisor.
Cut SourceCut(const Plane& picture, const RavekRoiRect& source, std::int32_t shownWidth, std::int32_t shownHeight) {
  const std::int32_t w = shownWidth > 0 ? shownWidth : picture.width;
  const std::int32_t h = shownHeight > 0 ? shownHeight : picture.height;
  // Bottom-up rows back to top-down ones.
  std::int64_t top = h - source.bottom, bottom = h - source.top;
  // The edges are held in 64 bits, so the multiplication by the frame size in `scale` has room
  // before the division brings it down again.
  std::int64_t left = source.left, right = source.right;
  // The frame may be another size than the shown picture (engine binning).
  auto scale = [](std::int64_t v, std::int32_t frame, std::int32_t shown) { return v * frame / shown; };
  Cut c;
  // A source rectangle may reach outside the picture; clamping keeps the later row and column
  // reads inside the frame, and one that lies wholly outside comes out as an empty cut.
  c.left = static_cast<std::int32_t>(std::clamp<std::int64_t>(scale(left, picture.width, w), 0, picture.width));
  c.right = static_cast<std::int32_t>(std::clamp<std::int64_t>(scale(right, picture.width, w), 0, picture.width));
  c.top = static_cast<std::int32_t>(std::clamp<std::int64_t>(scale(top, picture.height, h), 0, picture.height));
  c.bottom = static_cast<std::int32_t>(std::clamp<std::int64_t>(scale(bottom, picture.height, h), 0, picture.height));
  return c;
}

// Copies the cut pixel for pixel. The cut must lie inside the picture and not be empty, as no
// bounds are tested here.
wxImage ImageOf(const Plane& picture, const Cut& cut) {
  const int w = cut.right - cut.left, h = cut.bottom - cut.top;
  // The false leaves the new image's memory uncleared, which is fine because the loops below write
  // each of its bytes.
  wxImage image(w, h, false);
  unsigned char* out = image.GetData();
  const bool grey = picture.kind == PixelKind::Grey8;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = picture.Row(cut.top + y);
    for (int x = 0; x < w; ++x, out += 3) {
      if (grey) {
        out[0] = out[1] = out[2] = src[cut.left + x];
      } else {
        const std::uint8_t* p = src + static_cast<std::size_t>(cut.left + x) * 3;
        // Colour planes hold blue first and wxImage wants red first, so the outer two bytes change
        // places.
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
    }
  }
  return image;
}

// The cut stretched to w × h in one pass, one source pixel to a block of the destination
// (the same pixel choice as wxImage's nearest rescale), so a large frame is never copied
// whole before it is made small.
wxImage ScaledImageOf(const Plane& picture, const Cut& cut, int w, int h) {
  const int cw = cut.right - cut.left, ch = cut.bottom - cut.top;
  if (w == cw && h == ch) return ImageOf(picture, cut);
  wxImage image(w, h, false);
  unsigned char* out = image.GetData();
  const bool grey = picture.kind == PixelKind::Grey8;
  const int bpp = grey ? 1 : 3;
  // Steps in 16.16 fixed point. A cut 100 wide drawn 40 wide gives a step of 163840, which is 2.5,
  // so the columns read are 0, 2, 5, 7, 10 and so on. The division rounds down, so the last step
  // still lands inside the cut.
  const unsigned long xDelta = (static_cast<unsigned long>(cw) << 16) / static_cast<unsigned long>(w);
  const unsigned long yDelta = (static_cast<unsigned long>(ch) << 16) / static_cast<unsigned long>(h);
  // Byte offsets of the chosen columns, worked out once because all rows use the same ones.
  std::vector<std::size_t> columns(static_cast<std::size_t>(w));
  unsigned long fx = 0;
  for (int x = 0; x < w; ++x, fx += xDelta)
    columns[static_cast<std::size_t>(x)] = static_cast<std::size_t>(cut.left + static_cast<int>(fx >> 16)) * bpp;
  unsigned long fy = 0;
  for (int y = 0; y < h; ++y, fy += yDelta) {
    // When enlarging, the high part of fy stays the same for several rows, and the same source row
    // is read again for each.
    const std::uint8_t* src = picture.Row(cut.top + static_cast<int>(fy >> 16));
    if (grey) {
      for (int x = 0; x < w; ++x, out += 3) out[0] = out[1] = out[2] = src[columns[static_cast<std::size_t>(x)]];
    } else {
      for (int x = 0; x < w; ++x, out += 3) {
        const std::uint8_t* p = src + columns[static_cast<std::size_t>(x)];
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
    }
  }
  return image;
}

// A null record means the caller wants no measures, and then none are asked of the session.
void FillOverlay(Session& session, const FramePtr& frame, RavekOverlayRecord* overlay) {
  if (!overlay) return;
  const PictureMeasures m = session.MeasuresOf(frame);
  overlay->luminance = m.luminance;
  overlay->focusTotal = m.focusTotal;
}

// The picture with the watermark laid over it, when the session has one.
const Plane& PictureToShow(const Plane& picture, const OverlayState& overlay, Plane& scratch) {
  // Without a watermark the frame's own picture is returned and nothing is copied.
  if (!overlay.water) return picture;
  // The frame is shared, so the blend goes into the caller's scratch plane instead. The returned
  // reference may point to that plane, which must therefore live as long as the reference is used.
  scratch = picture;
  BlendWatermark(scratch, *overlay.water, overlay.waterPlacement);
  return scratch;
}

std::tm LocalNow() {
  // localtime_r fills the caller's own struct, where localtime would use one static buffer shared
  // by all threads.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The focus total averaged over the pixels: 1,536,000 over 640×480 gives 5.0. The width becomes a
// double before the product, so a large picture cannot overflow an int, and a picture without
// pixels gives 0.
double Clarity(Session& session, const FramePtr& frame) {
  const double pixels = static_cast<double>(frame->picture.width) * frame->picture.height;
  return pixels > 0 ? static_cast<double>(session.MeasuresOf(frame).focusTotal) / pixels : 0;
}

// Values 3 and 4 both give the best quality, and a value outside 1 to 4 gives none. ravek_draw_dx
// takes none as its sign to stretch the picture itself.
wxInterpolationQuality QualityOf(std::int32_t interpolation) {
  switch (interpolation) {
    case 1: return wxINTERPOLATION_FAST;
    case 2: return wxINTERPOLATION_GOOD;
    case 3:
    case 4: return wxINTERPOLATION_BEST;
    default: return wxINTERPOLATION_NONE;
  }
}

}  // namespace
}  // namespace ravek

extern "C" {

// Returns 0 on success and 1 when there is no frame or a needed argument is null, the reverse of
// ravek_draw_dx. An empty cut or destination draws nothing but still fills the overlay record and
// returns 0.
std::int32_t ravek_draw_gdi(RavekCapture* capture, void* dc, const RavekDrawRecord* record,
                            RavekOverlayRecord* overlay) {
  auto session = ravek::FindSession(capture);
  // Holding the frame here keeps its pixels alive for the whole draw, even when a newer frame
  // takes its place meanwhile.
  ravek::FramePtr frame = session ? session->Shown() : nullptr;
  if (!frame || frame->picture.Empty()) return 1;
  if (!dc || !record || !record->destination || !record->source) return 1;
  const RavekRoiRect& dest = *record->destination;
  const ravek::Size shown = session->ShownSize();
  // The record's size says in which pixels the source rectangle is measured. Zero falls back to
  // the session's shown size, and SourceCut in turn falls back to the frame's.
  const ravek::Cut cut = ravek::SourceCut(frame->picture, *record->source, record->width > 0 ? record->width : shown.width,
                                          record->height > 0 ? record->height : shown.height);
  const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  // One local state serves the watermark, the test for overlays and the painting, so all three
  // agree.
  const ravek::OverlayState overlays = session->Overlay();
  auto& out = *static_cast<wxDC*>(dc);
  if (!cut.Empty() && dw > 0 && dh > 0) {
    ravek::Plane scratch;
    // Plain stretching, one source pixel to a block of the destination.
    const wxImage image = ravek::ScaledImageOf(ravek::PictureToShow(frame->picture, overlays, scratch), cut, dw, dh);
    out.DrawBitmap(wxBitmap(image), dest.left, dest.top, false);
    if (overlays.Any()) {
      ravek::ScreenMap map;
      // Scale and offset put the cut's corner on the destination's. For a cut from 100 to 300
      // drawn 400 wide at 10, the scale is 2 and the offset −190, so picture column 100 lands on
      // 10 and column 300 on 410.
      map.scaleX = static_cast<double>(dw) / (cut.right - cut.left);
      map.scaleY = static_cast<double>(dh) / (cut.bottom - cut.top);
      map.offsetX = dest.left - cut.left * map.scaleX;
      map.offsetY = dest.top - cut.top * map.scaleY;
      session->NoteDrawZoom(map.scaleX);
      // The destination may be just one part of the shown picture. The text block is placed by the
      // whole picture's corner, so partial draws agree on where it stands.
      const RavekRoiRect& w = record->whole ? *record->whole : dest;
      ravek::DcPainter painter(out);
      // Lines and texts can reach past the part being drawn; the clip cuts them at its edges and
      // is taken off again after painting.
      out.SetClippingRegion(wxRect(dest.left, dest.top, dw, dh));
      ravek::PaintOverlays(painter, overlays, map, frame->picture.width, frame->picture.height,
                           wxRect(w.left, w.top, w.right - w.left, w.bottom - w.top), ravek::LocalNow(),
                           ravek::Clarity(*session, frame));
      out.DestroyClippingRegion();
    }
  }
  ravek::FillOverlay(*session, frame, overlay);
  return 0;
}

// Returns 1 when drawn and 0 otherwise. Unlike in ravek_draw_gdi, an empty destination counts as
// not drawn and leaves the overlay record untouched.
std::int32_t ravek_draw_dx(RavekCapture* capture, std::int32_t slot, void* target, const RavekRoiRect* destination,
                           std::int32_t width, std::int32_t height, RavekOverlayRecord* overlay) {
  if (slot < 0 || slot > 4 || !target || !destination) return 0;
  auto session = ravek::FindSession(capture);
  ravek::FramePtr frame = session ? session->Shown() : nullptr;
  if (!frame || frame->picture.Empty()) return 0;
  // Source and shown size are the same here, so the scaling cancels out and the cut is the entire
  // frame, whatever size the caller names.
  const RavekRoiRect whole{0, 0, width > 0 ? width : frame->picture.width, height > 0 ? height : frame->picture.height};
  const ravek::Cut cut = ravek::SourceCut(frame->picture, whole, whole.right, whole.bottom);
  const int dw = destination->right - destination->left, dh = destination->bottom - destination->top;
  if (cut.Empty() || dw <= 0 || dh <= 0) return 0;
  auto* gc = static_cast<wxGraphicsContext*>(target);
  const ravek::OverlayState overlays = session->Overlay();
  ravek::Plane scratch;
  const wxInterpolationQuality quality = ravek::QualityOf(session->interpolation());
  // Without interpolation the picture is stretched here: the context's own "none" still
  // blends neighbours on some back ends. With it, a picture much larger than its place is
  // first made twice the place's size, so the context never filters a whole large frame.
  const int cw = cut.right - cut.left, ch = cut.bottom - cut.top;
  // Both directions must be more than twice too large. A 4000×3000 frame for an 800×600 place is
  // first made 1600×1200; a 1500×1100 one goes to the context as it is.
  const bool reduce = cw > 2 * dw && ch > 2 * dh;
  const int iw = quality == wxINTERPOLATION_NONE ? dw : reduce ? 2 * dw : cw;
  const int ih = quality == wxINTERPOLATION_NONE ? dh : reduce ? 2 * dh : ch;
  const wxImage image = ravek::ScaledImageOf(ravek::PictureToShow(frame->picture, overlays, scratch), cut, iw, ih);
  const wxGraphicsBitmap bitmap = gc->CreateBitmapFromImage(image);
  // The context belongs to the caller, so its own quality is put back after the bitmap is drawn.
  const wxInterpolationQuality before = gc->GetInterpolationQuality();
  gc->SetInterpolationQuality(quality);
  gc->DrawBitmap(bitmap, destination->left, destination->top, dw, dh);
  gc->SetInterpolationQuality(before);
  if (overlays.Any()) {
    ravek::ScreenMap map;
    map.scaleX = static_cast<double>(dw) / (cut.right - cut.left);
    map.scaleY = static_cast<double>(dh) / (cut.bottom - cut.top);
    // The cut starts at 0 in both directions, so the offsets come to the destination's corner.
    map.offsetX = destination->left - cut.left * map.scaleX;
    map.offsetY = destination->top - cut.top * map.scaleY;
    // Only slot 0 reports its zoom; drawing another slot leaves the noted value as it was.
    if (slot == 0) session->NoteDrawZoom(map.scaleX);
    ravek::GcPainter painter(*gc);
    // The saved state brings back the caller's clip at PopState, which must stay paired with this
    // call.
    gc->PushState();
    gc->Clip(destination->left, destination->top, dw, dh);
    ravek::PaintOverlays(painter, overlays, map, frame->picture.width, frame->picture.height,
                         wxRect(destination->left, destination->top, dw, dh), ravek::LocalNow(),
                         ravek::Clarity(*session, frame));
    gc->PopState();
  }
  ravek::FillOverlay(*session, frame, overlay);
  return 1;
}

}  // extern "C"
