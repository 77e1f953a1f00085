/*
 * Shows a focus-stacking composite with a small live picture in one corner, and turns mouse events
 * into dragging that picture between corners. On the graphics path UploadFrom fills the queue on
 * the fusion thread, while DrawPicture pumps the entries into bitmaps and draws the newest one.
 * The atomic uploads_ is the switch both threads read: once it is cleared, DrawPicture draws
 * nothing and returns false. The inset's geometry is worked out afresh before each drawing, press
 * or motion, so these act on the present window size.
 */
#include "mainframe/live_edf_inset.h"

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/rawbmp.h>

#include "context/app_context.h"
#include "ravek/ravek.h"
#include "shell/startup_state.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

namespace {

// The engine's drawing slot of the focus-stacking window.
constexpr std::int32_t kFocusStackSlot = 2;

// An entry's picture as the graphics context draws it; made once per entry and written over
// each time the entry is handed over again.
struct EntryBitmap final : compose::FrameSurface {
  wxBitmap bitmap;
};

// Top-down 32-bit rows (blue, green, red, x) into the bitmap.
void WriteBitmap(wxBitmap& bitmap, const std::uint8_t* pixels, int width, int height) {
  // Tests false when the bitmap gives no access to its pixels; the bitmap then stays as it was.
  wxAlphaPixelData data(bitmap);
  if (!data) return;
  wxAlphaPixelData::Iterator row(data);
  for (int y = 0; y < height; ++y) {
    wxAlphaPixelData::Iterator p = row;
    // The cast comes first so that the whole product is computed as size_t. Source rows are
    // packed, with no padding between them.
    const std::uint8_t* from = pixels + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, ++p, from += 4) {
      p.Red() = from[2];
      p.Green() = from[1];
      p.Blue() = from[0];
      // The fourth source byte is not an alpha value, so each pixel is made opaque here.
      p.Alpha() = 255;
    }
    // Steps from the row's start, not from p, which has already moved width pixels along; the
    // iterator knows the bitmap's own row stride.
    row.OffsetY(data, 1);
  }
}

void HandOver(compose::FrameUploadEntry& e, int width, int height) {
  if (!e.bitmap) {
    auto made = std::make_unique<EntryBitmap>();
    made->bitmap.Create(width, height, 32);
    if (!made->bitmap.IsOk()) return;
    e.bitmap = std::move(made);
  }
  WriteBitmap(static_cast<EntryBitmap&>(*e.bitmap).bitmap, e.staging.data(), width, height);
}

const wxColour kDragColour(255, 0, 0);

}  // namespace

// uploads_ starts false and turns true as the last step, so each early return leaves the upload
// path off. Both buffers hold four bytes per pixel: a 1920 x 1080 picture takes 8,294,400 bytes in
// each.
LiveEdfInset::LiveEdfInset(const view::ImageViewWindow& live, std::int32_t storedCorner, std::int32_t storedSize,
                           bool uploads)
    : live_(live), capture_(live.LiveCapture()), inset_(storedCorner, storedSize), uploads_(false) {
  const view::PixelSize size = live.LivePictureSize();
  if (!uploads || size.width < 1 || size.height < 1) return;
  try {
    surface_.assign(static_cast<std::size_t>(size.width) * size.height * 4, 0);
    uiSurface_.assign(surface_.size(), 0);
  } catch (const std::bad_alloc&) {
    return;  // the composite is then copied into the image as on the device-context path
  }
  if (!queue_.Create(size.width, size.height)) return;
  // The upload timing goes to the diagnostic output at the level the program runs with.
  const int level = live.Context().startup.diagnosticLevel;
  // The level is captured by value, so the callback does not reach back into the context. Only the
  // text before the first newline is passed on; without a newline, find gives npos and the whole
  // line goes.
  queue_.SetDiagnostics([level] { return level; }, [](const std::string& line) {
    shell::DiagnosticLine(1, wxString::FromUTF8(line.substr(0, line.find('\n'))));
  });
  uploads_.store(true);
}

void LiveEdfInset::UploadFrom(const compose::LiveFocusStack& stack) {
  if (!uploads_.load()) return;
  if (!stack.ReadDataBgra(surface_.data(), queue_.Width(), queue_.Height())) {
    uploads_.store(false);  // another size: the window takes it as an image from now on
    return;
  }
  queue_.Upload(surface_.data());
}

// Compares the queue's skipped count with the one last seen, so several misses cost one upload: a
// count going from 3 to 5 leads to a single read of the stack. The count is noted before the read,
// so a failed read is not tried again until the count changes.
bool LiveEdfInset::UploadMissed(const compose::LiveFocusStack& stack) {
  const std::uint32_t skipped = queue_.Counts().skipped;
  if (!uploads_.load() || skipped == skippedSeen_) return false;
  skippedSeen_ = skipped;
  PumpQueue();
  if (!stack.ReadDataBgra(uiSurface_.data(), queue_.Width(), queue_.Height())) return false;
  return queue_.Upload(uiSurface_.data());
}

void LiveEdfInset::PumpQueue() {
  const int w = queue_.Width(), h = queue_.Height();
  queue_.Pump([w, h](compose::FrameUploadEntry& e) { HandOver(e, w, h); });
}

bool LiveEdfInset::DrawPicture(wxGraphicsContext& gc, const view::IntRect& picture) {
  if (!uploads_.load()) return false;
  PumpQueue();
  compose::FrameUploadEntry* e = queue_.Newest();
  if (!e) return false;
  // Made again after the drawing target was (ResetAll).
  if (!e->bitmap) HandOver(*e, queue_.Width(), queue_.Height());
  if (!e->bitmap) return false;
  // The context belongs to the caller, so its interpolation setting is put back after the bitmap
  // is drawn.
  const wxInterpolationQuality before = gc.GetInterpolationQuality();
  gc.SetInterpolationQuality(wxINTERPOLATION_GOOD);
  gc.DrawBitmap(static_cast<EntryBitmap&>(*e->bitmap).bitmap, picture.left, picture.top, picture.Width(),
                picture.Height());
  gc.SetInterpolationQuality(before);
  queue_.EndDraw(*e);
  return true;
}

void LiveEdfInset::Place(view::PixelSize client) {
  const view::PixelSize live = live_.LivePictureSize();
  inset_.SetGeometry({0, 0, client.width, client.height}, live.width, live.height);
}

void LiveEdfInset::Draw(wxDC& dc, view::PixelSize client) {
  Place(client);
  const compose::InsetRect r = inset_.Rect();
  if (r.IsEmpty()) return;
  const view::PixelSize live = live_.LivePictureSize();
  const RavekRoiRect place{r.left, r.top, r.right, r.bottom};
  const RavekRoiRect source{0, 0, live.width, live.height};
  const RavekDrawRecord record{&place, &place, &source, live.width, live.height, 1, 1, 0, 0};
  // The picture sits at the client's corner whatever the scrolling.
  const wxPoint origin = dc.GetDeviceOrigin();
  dc.SetDeviceOrigin(0, 0);
  // The two engine calls report differently: here 1 leads to the black fill, while in the graphics
  // version below 0 does.
  if (ravek_draw_gdi(capture_, &dc, &record, nullptr) == 1) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  if (inset_.Dragging() && inset_.DragTarget() != 0) {
    const compose::InsetRect t = inset_.RectAt(inset_.DragTarget());
    dc.SetPen(wxPen(kDragColour, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(t.left, t.top, t.right - t.left, t.bottom - t.top);
  }
  dc.SetDeviceOrigin(origin.x, origin.y);
}

void LiveEdfInset::Draw(wxGraphicsContext& gc, view::PixelSize client) {
  Place(client);
  const compose::InsetRect r = inset_.Rect();
  if (r.IsEmpty()) return;
  const view::PixelSize live = live_.LivePictureSize();
  gc.PushState();
  // The inset may lie outside the clip set by the caller; PopState brings that clip back.
  gc.ResetClip();
  const RavekRoiRect place{r.left, r.top, r.right, r.bottom};
  if (ravek_draw_dx(capture_, kFocusStackSlot, &gc, &place, live.width, live.height, nullptr) == 0) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxBLACK_BRUSH);
    gc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  if (inset_.Dragging() && inset_.DragTarget() != 0) {
    const compose::InsetRect t = inset_.RectAt(inset_.DragTarget());
    gc.SetPen(wxPen(kDragColour, 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Half a pixel in from each edge, a one-pixel pen fills whole pixels: for a target from 10 to
    // 110 the line runs from 10.5 to 109.5 and covers pixels 10 to 109.
    gc.DrawRectangle(t.left + 0.5, t.top + 0.5, t.right - t.left - 1, t.bottom - t.top - 1);
  }
  gc.PopState();
}

view::ViewLiveInset::Reaction LiveEdfInset::LeftDown(view::IntPoint client, view::PixelSize clientSize) {
  Place(clientSize);
  Reaction r;
  if (!inset_.Press(client.x, client.y)) return r;
  r.taken = r.capture = r.repaint = true;
  r.cursor = view::ViewCursor::InsetDrag;
  return r;
}

// A drag is handled before the hover test, so the motion stays taken even when the pointer has
// left the inset. hovering_ makes the arrow cursor come back once on leaving, not with each later
// motion.
view::ViewLiveInset::Reaction LiveEdfInset::Motion(view::IntPoint client, view::PixelSize clientSize) {
  Place(clientSize);
  Reaction r;
  if (inset_.Dragging()) {
    r.taken = true;
    r.repaint = inset_.Move(client.x, client.y);
    return r;
  }
  if (inset_.Over(client.x, client.y)) {
    hovering_ = true;
    r.taken = true;
    r.cursor = view::ViewCursor::InsetHover;
    return r;
  }
  // Off the inset the view's own cursor comes back with its next effect.
  if (hovering_) r.cursor = view::ViewCursor::Arrow;
  hovering_ = false;
  return r;
}

namespace {

// A drag that ended (dropped or cancelled): the mouse is let go over the inset.
view::ViewLiveInset::Reaction EndedDrag(bool ended) {
  view::ViewLiveInset::Reaction r;
  if (!ended) return r;
  r.taken = r.release = r.repaint = true;
  r.cursor = view::ViewCursor::InsetHover;
  return r;
}

}  // namespace

view::ViewLiveInset::Reaction LiveEdfInset::LeftUp() { return EndedDrag(inset_.Release()); }

view::ViewLiveInset::Reaction LiveEdfInset::Key() { return EndedDrag(inset_.Cancel()); }

}  // namespace lumavist::mainframe
