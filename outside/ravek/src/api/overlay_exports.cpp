// The marker store and the overlays of a session: markers, watermark, scale bar.
#include <cmath>
#include <functional>

#include "api/handles.h"
#include "overlay/marker_store.h"
#include "overlay/overlay.h"
#include "platform/utf16.h"

namespace {

using ravek::OverlayState;

// Finds the session behind the handle and gives it the change; an unknown handle answers
// E_INVALIDARG and the edit never runs. The local shared_ptr keeps the session alive during the
// edit even if its handle is removed meanwhile. The edits below capture their caller's locals by
// reference, so they must not be kept past this call.
HRESULT Edit(RavekCapture* capture, const std::function<HRESULT(OverlayState&)>& edit) {
  auto s = ravek::FindSession(capture);
  return s ? s->EditOverlay(edit) : E_INVALIDARG;
}

std::string Text(const char16_t* text) { return text ? platform::Utf16ToUtf8(text) : std::string(); }

}  // namespace

extern "C" {

HRESULT marker_init(std::uint64_t root, const char16_t* company, const char16_t* application) {
  if (!company || !application) return E_POINTER;
  return ravek::TheMarkerStore().Open(root, company, application);
}

void marker_fini(void) { ravek::TheMarkerStore().Close(); }

HRESULT marker_get_geo(MarkerGeo* geo) { return ravek::TheMarkerStore().GetGeo(geo); }
// A null has to be turned away here because the setter dereferences it; the getter hands its
// pointer on as it came.
HRESULT marker_set_geo(const MarkerGeo* geo) { return geo ? ravek::TheMarkerStore().SetGeo(*geo) : E_POINTER; }
HRESULT marker_get_txt(MarkerText* text) { return ravek::TheMarkerStore().GetText(text); }
HRESULT marker_set_txt(const MarkerText* text) { return text ? ravek::TheMarkerStore().SetText(*text) : E_POINTER; }
BOOL marker_get_captureafter(void) { return ravek::TheMarkerStore().CaptureAfter() ? TRUE : FALSE; }
HRESULT marker_set_captureafter(BOOL on) { return ravek::TheMarkerStore().SetCaptureAfter(on != FALSE); }

HRESULT ravek_put_markergeo(RavekCapture* capture, const MarkerGeo* geo) {
  if (!geo) return E_POINTER;
  // Runs before the handle is looked up, so a refused marker leaves the session unchanged.
  if (!ravek::IsValid(*geo)) return E_INVALIDARG;
  return Edit(capture, [&](OverlayState& o) {
    // The "none" shape removes the marker. geoDx and geoDy are not touched either way, so a marker
    // put later keeps the earlier moves.
    if (geo->shape == RAVEK_MARKER_NONE) {
      o.geo.reset();
    } else {
      o.geo = *geo;
    }
    return S_OK;
  });
}

HRESULT ravek_put_markertxt(RavekCapture* capture, const MarkerText* text) {
  if (!text) return E_POINTER;
  if (!ravek::IsValid(*text)) return E_INVALIDARG;
  return Edit(capture, [&](OverlayState& o) {
    o.text = *text;
    return S_OK;
  });
}

BOOL ravek_markergeo_can(RavekCapture* capture) {
  auto s = ravek::FindSession(capture);
  return s && s->Overlay().geo ? TRUE : FALSE;
}

// Adds to the stored offsets and returns the new totals packed in one value, not the step. An
// unknown handle returns 0. No marker needs to be set.
std::int64_t ravek_markergeo_move(RavekCapture* capture, std::int32_t dx, std::int32_t dy) {
  std::int64_t packed = 0;
  Edit(capture, [&](OverlayState& o) {
    o.geoDx = ravek::MoveOffset(o.geoDx, dx);
    o.geoDy = ravek::MoveOffset(o.geoDy, dy);
    packed = ravek::PackOffset(o.geoDx, o.geoDy);
    return S_OK;
  });
  return packed;
}

HRESULT ravek_set_water(RavekCapture* capture, const RavekWatermarkSource* source, std::int32_t liveWidth,
                        std::int32_t liveHeight, double resolution) {
  if (!source) return E_POINTER;
  // Saves reading the picture for an unknown handle. Edit looks the handle up again, since the
  // session may be freed in between.
  if (!ravek::FindSession(capture)) return E_INVALIDARG;
  if (source->drawing && source->picture) return E_INVALIDARG;
  // Drawings would need a renderer of their own, which the engine does not have.
  if (source->drawing) return E_NOTIMPL;
  // Stays null when the source names no picture, and storing that null removes the watermark.
  std::shared_ptr<ravek::WatermarkPicture> picture;
  if (source->picture) {
    picture = std::make_shared<ravek::WatermarkPicture>();
    // Read before the edit, so a failure leaves the old watermark in place.
    if (const HRESULT hr = ravek::ReadWatermarkPicture(source->picture, picture.get()); FAILED(hr)) return hr;
  }
  return Edit(capture, [&](OverlayState& o) {
    // Moves the picture out, so this edit may run only once: a second run would store null.
    o.water = std::move(picture);
    // Drops the moves and turns made on the previous watermark.
    o.waterPlacement = {};
    o.waterPlacement.liveWidth = liveWidth > 0 ? liveWidth : 0;
    o.waterPlacement.liveHeight = liveHeight > 0 ? liveHeight : 0;
    o.waterResolution = resolution > 0 ? resolution : 0;
    return S_OK;
  });
}

BOOL ravek_water_can(RavekCapture* capture) {
  auto s = ravek::FindSession(capture);
  return s && s->Overlay().water ? TRUE : FALSE;
}

std::int64_t ravek_water_move(RavekCapture* capture, std::int32_t dx, std::int32_t dy) {
  std::int64_t packed = 0;
  Edit(capture, [&](OverlayState& o) {
    // The code is not passed on; without a watermark the caller just gets 0.
    if (!o.water) return E_UNEXPECTED;
    o.waterPlacement.dx = ravek::MoveOffset(o.waterPlacement.dx, dx);
    o.waterPlacement.dy = ravek::MoveOffset(o.waterPlacement.dy, dy);
    packed = ravek::PackOffset(o.waterPlacement.dx, o.waterPlacement.dy);
    return S_OK;
  });
  return packed;
}

// Returns the new total angle, not the step. 0 can also mean an unknown handle or no watermark.
std::int32_t ravek_water_rotate(RavekCapture* capture, std::int32_t delta) {
  std::int32_t angle = 0;
  Edit(capture, [&](OverlayState& o) {
    if (!o.water) return E_UNEXPECTED;
    o.waterPlacement.angle = ravek::TurnAngle(o.waterPlacement.angle, delta);
    angle = o.waterPlacement.angle;
    return S_OK;
  });
  return angle;
}

HRESULT ravek_set_scale(RavekCapture* capture, double lengthPerPixel, const char16_t* scaleText,
                        double stillLengthPerPixel, const char16_t* stillScaleText,
                        const char16_t* magnificationName) {
  return Edit(capture, [&](OverlayState& o) {
    // Unusable lengths are stored as 0 rather than refused: 0.5 stays, while -2.5, NaN and
    // infinity become 0.
    o.scale.lengthPerPixel = std::isfinite(lengthPerPixel) && lengthPerPixel > 0 ? lengthPerPixel : 0;
    o.scale.stillLengthPerPixel = std::isfinite(stillLengthPerPixel) && stillLengthPerPixel > 0 ? stillLengthPerPixel : 0;
    // A null text clears the earlier one.
    o.scale.text = Text(scaleText);
    o.scale.stillText = Text(stillScaleText);
    o.scale.magnification = Text(magnificationName);
    return S_OK;
  });
}

HRESULT ravek_set_tick(RavekCapture* capture, double tickLength) {
  // NaN < 0 is false, so the sign test alone would let NaN through. Zero is accepted.
  if (!std::isfinite(tickLength) || tickLength < 0) return E_INVALIDARG;
  return Edit(capture, [&](OverlayState& o) {
    o.scale.tickLength = tickLength;
    return S_OK;
  });
}

}  // extern "C"
