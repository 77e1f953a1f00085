/*
 * Pure geometry, colour and text rules for the rectangles drawn over a live picture, with no state
 * kept between calls. Camera readings enter through the two load functions, which check them
 * against the picture or region, substitute a default where the check fails, and turn the result
 * to the shown orientation with MapOverlayRect. OverlayScreenRect then scales a shown rectangle to
 * the zoom, and the colour, label, handle and clipping helpers supply the rest of what is drawn.
 * The focus-zone functions use one row-by-row numbering, so a zone picked from a point can be
 * drawn again from its index alone. The last two functions reduce the facts of a source to what
 * the mouse rules need.
 */
#include "frames/live_overlays.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "settings/mul_div.h"

namespace lumavist::frames {
namespace {

// Flips and rotations can exchange left with right or top with bottom, so the two mapped corners
// are sorted again before anything measures a width or tests containment.
OverlayRect Ordered(float x0, float y0, float x1, float y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The offset is subtracted: it moves a rectangle from sensor coordinates to ones that start at the
// region's corner.
OverlayRect Offset(const OverlayRect& r, float dx, float dy) {
  return {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// Multiplies in double before dividing, so a large coordinate times the zoom can't overflow 32
// bits, then truncates toward zero. A zero denominator gives 0.
std::int32_t Scale(float v, std::int32_t numerator, std::int32_t denominator) {
  if (denominator == 0) return 0;
  return static_cast<std::int32_t>(static_cast<double>(v) * numerator / denominator);
}

}  // namespace

// Width and height are those of the unrotated camera picture in both directions. For 640 x 480 at
// rotation 90, (10, 20, 110, 70) has its corners sent to (460, 10) and (410, 110), which are
// ordered to (410, 10, 460, 110); mapping that back to the camera gives the first rectangle again.
OverlayRect MapOverlayRect(const OverlayRect& r, bool toCamera, const OverlayTransform& t) {
  const float w = t.width, h = t.height;
  float x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  // Coordinates are edges, not pixel indexes, so a flip is w - x with no further 1 taken off: 0 to
  // 100 in a width of 640 becomes 540 to 640 and keeps its size.
  const auto mirror = [&](float& x, float& y) {
    if (t.hflip) x = w - x;
    if (t.vflip) y = h - y;
  };
  if (!toCamera) {
    mirror(x0, y0);
    mirror(x1, y1);
    const auto rotate = [&](float& x, float& y) {
      const float ox = x, oy = y;
      switch (t.rotation) {
        case 90: x = h - oy; y = ox; break;
        case 180: x = w - ox; y = h - oy; break;
        case 270: x = oy; y = w - ox; break;
        default: break;
      }
    };
    rotate(x0, y0);
    rotate(x1, y1);
  } else {
    // The flips are defined on the unrotated axes, so the rotation must be undone before
    // mirroring. At 90 and 270 the incoming x runs up to h and the incoming y up to w, which is
    // why h and w look exchanged here.
    const auto unrotate = [&](float& x, float& y) {
      const float ox = x, oy = y;
      switch (t.rotation) {
        case 90: x = oy; y = h - ox; break;
        case 180: x = w - ox; y = h - oy; break;
        case 270: x = w - oy; y = ox; break;
        default: break;
      }
    };
    unrotate(x0, y0);
    unrotate(x1, y1);
    mirror(x0, y0);
    mirror(x1, y1);
  }
  return Ordered(x0, y0, x1, y1);
}

// The shorter side decides the margin for both directions. A 640 x 480 region at the origin gets
// 0.4 and gives (256, 192, 384, 288); a 640 x 100 region gets 0.2 and gives (128, 20, 512, 80).
// The region's own offset stays in the result.
OverlayRect DefaultAutoRect(const OverlayRect& region) {
  const double w = region.Width(), h = region.Height();
  const double c = (w < 64 || h < 64) ? 0.1 : (w < 128 || h < 128) ? 0.2 : (w < 256 || h < 256) ? 0.3 : 0.4;
  const double left = region.left + c * w, top = region.top + c * h;
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + (1 - 2 * c) * w),
          static_cast<float>(top + (1 - 2 * c) * h)};
}

OverlayRect CentreRect(float width, float height) {
  // Fifths, so that whole sides give whole pixels.
  return {width * 2 / 5, height * 2 / 5, width * 3 / 5, height * 3 / 5};
}

// Minimums of 0 still reject a reversed rectangle, but let one without area pass.
std::optional<OverlayRect> AcceptReportedRect(const std::optional<OverlayRect>& reported, const OverlayRect& bounds,
                                              float minWidth, float minHeight) {
  if (!reported || reported->Width() < minWidth || reported->Height() < minHeight || !RectInside(*reported, bounds))
    return std::nullopt;
  return reported;
}

// Readings are tested in the camera's own coordinates and mapped only afterwards. A send field is
// filled just when a default replaced the reading, and holds that default unmapped, ready for the
// camera. An unknown family leaves every field empty.
FamilyOverlayRects LoadFamilyOverlayRects(const FamilyRectReadings& in, const OverlayTransform& transform) {
  FamilyOverlayRects out;
  const float vw = static_cast<float>(in.videoWidth), vh = static_cast<float>(in.videoHeight);
  const float w = in.roiOn ? static_cast<float>(in.roiWidth) : vw, h = in.roiOn ? static_cast<float>(in.roiHeight) : vh;
  const OverlayRect video{0, 0, vw, vh};
  const auto shown = [&](const OverlayRect& r) { return MapOverlayRect(r, false, transform); };
  // vreld and his: a white-balance rectangle of at least 48 x 32 inside the video picture.
  const auto videoRect = [&](const std::optional<OverlayRect>& read, std::optional<OverlayRect>& send) {
    if (const auto r = AcceptReportedRect(read, video, 48, 32)) return shown(*r);
    send = CentreRect(vw, vh);
    return shown(*send);
  };
  // Tested before the family, and returns early: such a camera gets a white-balance rectangle
  // only, and its default is not offered for sending.
  if (in.networkHis) {
    std::optional<OverlayRect> r = in.whiteBalance;
    if (r && in.captureWidth > 0 && in.captureHeight > 0 &&
        (in.captureWidth != in.videoWidth || in.captureHeight != in.videoHeight)) {
      // The camera counts in its capture size.
      const auto scale = [](float v, std::int32_t num, std::int32_t den) {
        return static_cast<float>(settings::MulDiv(static_cast<std::int32_t>(v), num, den));
      };
      const float left = scale(r->left, in.videoWidth, in.captureWidth);
      const float top = scale(r->top, in.videoHeight, in.captureHeight);
      // The size is scaled by itself and added to the scaled corner. From 1920 to 960 wide, a left
      // of 200 and a width of 400 become 100 and 200, so right is 300.
      r = OverlayRect{left, top, left + scale(r->Width(), in.videoWidth, in.captureWidth),
                      top + scale(r->Height(), in.videoHeight, in.captureHeight)};
    }
    const auto kept = AcceptReportedRect(r, video, 0, 0);
    out.whiteBalance = shown(kept ? *kept : CentreRect(vw, vh));
    return out;
  }
  if (in.family == kSourceFamilyVreld) {
    out.whiteBalance = videoRect(in.whiteBalance, out.sendWhiteBalance);
  } else if (in.family == kSourceFamilyHis) {
    out.whiteBalance = videoRect(in.whiteBalance, out.sendWhiteBalance);
    out.roi = OverlayRect{0, 0, w, h};
  } else if (in.family == kSourceFamilyQuib) {
    // Inside the ROI and kept relative to it; the default is the middle of the ROI.
    const float x = in.roiOn ? static_cast<float>(in.roiX) : 0, y = in.roiOn ? static_cast<float>(in.roiY) : 0;
    const OverlayRect region{x, y, x + w, y + h};
    // The test uses sensor coordinates, the picture uses ROI ones. With a 640 x 480 ROI at (100,
    // 50), a reading of (200, 100, 300, 200) becomes (100, 50, 200, 150) before mapping. The
    // default is built at the ROI's origin as (256, 192, 384, 288), shown like that, and sent with
    // the offset added back as (356, 242, 484, 338).
    const auto roiRect = [&](const std::optional<OverlayRect>& read, std::optional<OverlayRect>& send) {
      if (const auto r = AcceptReportedRect(read, region, 32, 32))
        return shown({r->left - x, r->top - y, r->right - x, r->bottom - y});
      const OverlayRect d = CentreRect(w, h);
      send = OverlayRect{d.left + x, d.top + y, d.right + x, d.bottom + y};
      return shown(d);
    };
    out.exposure = roiRect(in.exposure, out.sendExposure);
    out.whiteBalance = roiRect(in.whiteBalance, out.sendWhiteBalance);
    out.roi = OverlayRect{0, 0, w, h};
  }
  return out;
}

// The last two comparisons reject a reversed rectangle, which could otherwise pass the edge tests.
// Touching edges count as inside, and a NaN coordinate fails.
bool RectInside(const OverlayRect& inner, const OverlayRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom && inner.left <= inner.right && inner.top <= inner.bottom;
}

// The reset flags tell the caller which rectangles must go back to the camera; the rectangles
// themselves are already in shown orientation without the ROI offset, so they have to be mapped
// and shifted back first. White balance without colour, and focus without focus support, stay zero
// with their flag clear.
CameraOverlayRects LoadCameraOverlayRects(const CameraRectReadings& in, const OverlayTransform& transform) {
  CameraOverlayRects out;
  const OverlayRect region =
      in.roiOn ? OverlayRect{static_cast<float>(in.roiX), static_cast<float>(in.roiY),
                             static_cast<float>(in.roiX + in.roiWidth), static_cast<float>(in.roiY + in.roiHeight)}
               : OverlayRect{0, 0, static_cast<float>(in.videoWidth), static_cast<float>(in.videoHeight)};
  const float dx = in.roiOn ? static_cast<float>(in.roiX) : 0, dy = in.roiOn ? static_cast<float>(in.roiY) : 0;
  // A rectangle the camera gave outside the region (or none) becomes the default one.
  const auto take = [&](const std::optional<OverlayRect>& read, bool& reset, bool zeroIsBad) {
    OverlayRect r = read.value_or(OverlayRect{});
    const bool empty = zeroIsBad && (r.Width() <= 0 || r.Height() <= 0);
    if (!read || empty || !RectInside(r, region)) {
      reset = true;
      r = DefaultAutoRect(region);
    }
    return MapOverlayRect(Offset(r, dx, dy), false, transform);
  };
  if (in.colour) out.whiteBalance = take(in.whiteBalance, out.whiteBalanceReset, false);
  out.blackBalance = take(in.blackBalance, out.blackBalanceReset, false);
  out.exposure = take(in.exposure, out.exposureReset, false);
  if (in.hasFocus) out.focus = take(in.focus, out.focusReset, true);
  // The ROI rectangle skips MapOverlayRect, so its sides are exchanged here: 640 x 480 is shown as
  // 480 x 640 at 90 or 270.
  float w = region.Width(), h = region.Height();
  if (transform.rotation == 90 || transform.rotation == 270) std::swap(w, h);
  out.roi = {0, 0, w, h};
  return out;
}

ScreenRect OverlayScreenRect(OverlayKind kind, const OverlayRect& r, std::int32_t numerator, std::int32_t denominator,
                             std::int32_t binning) {
  const bool shownPixels = kind == OverlayKind::GreyCalibration || kind == OverlayKind::ViewRoi;
  // Binning goes into the denominator so that there is one truncation instead of two. At zoom 1/2
  // and binning 2 the divisor is 4, and a camera x of 400 lands on 100. A binning of 0 counts as
  // 1.
  const std::int32_t d = shownPixels ? denominator : denominator * std::max(binning, 1);
  return {Scale(r.left, numerator, d), Scale(r.top, numerator, d), Scale(r.right, numerator, d),
          Scale(r.bottom, numerator, d)};
}

OverlayColour OverlayColourOf(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::WhiteBalance: return {0x0000FF, 0x0000FF};
    case OverlayKind::BlackBalance: return {0x8000FF, 0x0000FF};  // purple, red
    case OverlayKind::Exposure: return {0x00FF00, 0x00FF00};
    case OverlayKind::Focus:
    case OverlayKind::Roi: return {0xFF0000, 0xFF0000};
    case OverlayKind::GreyCalibration: return {0x8080FF, 0x808080};
    default: return {0xFFFFFF, 0xFFFFFF};
  }
}

const char* OverlayLabelId(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::WhiteBalance: return "ids_whitebalance";
    case OverlayKind::BlackBalance: return "ids_blackbalance";
    case OverlayKind::Exposure: return "ids_exposure";
    case OverlayKind::Roi: return "ids_roi";
    case OverlayKind::Focus: return "ids_focus";
    case OverlayKind::GreyCalibration: return "ids_toolbargray";
    default: return "";
  }
}

// Unlike OverlayLabelId this returns null for an unknown code, so a caller must test it before
// building a string from it.
const char* FocusStateTextId(std::int32_t code) {
  switch (code) {
    case 1: return "ids_affocused";
    case 2: return "ids_afdefocus";
    case 3: return "ids_tooclose";
    case 4: return "ids_toofar";
    case 5: case 6: case 7: case 8: return "ids_affocusing";
    default: return nullptr;
  }
}

// A luminance of 0 drops the figures, which also keeps the division away from zero. The focus
// value is a whole quotient: a total of 5000 at luminance 120 shows FV = 41. Text beyond 511 bytes
// is cut off.
std::string FormatFocusText(const std::string& focusLabel, const std::string& state, std::uint64_t focusTotal,
                            std::uint32_t luminance) {
  char buffer[512];
  if (!state.empty()) {
    if (luminance)
      std::snprintf(buffer, sizeof buffer, "%s: %s, FV = %u, Lum = %u", focusLabel.c_str(), state.c_str(),
                    static_cast<unsigned>(focusTotal / luminance), luminance);
    else
      std::snprintf(buffer, sizeof buffer, "%s: %s", focusLabel.c_str(), state.c_str());
  } else if (luminance) {
    std::snprintf(buffer, sizeof buffer, "%s: FV = %u, Lum = %u", focusLabel.c_str(),
                  static_cast<unsigned>(focusTotal / luminance), luminance);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s", focusLabel.c_str());
  }
  return buffer;
}

std::string RoiLabel(const std::string& roi, const std::string& times, const OverlayRect& shown,
                     std::int32_t rotation, std::int32_t binning) {
  // Converting a negative float to unsigned is undefined in C++, so a reversed rectangle is raised
  // to 0 first.
  auto w = static_cast<std::uint32_t>(std::max(0.0f, shown.Width()));
  auto h = static_cast<std::uint32_t>(std::max(0.0f, shown.Height()));
  if (rotation == 90 || rotation == 270) std::swap(w, h);
  if (binning > 1) {
    // Division binds tighter than the mask, so the quotient is what gets rounded down to even: 640
    // at binning 3 gives 213, then 212.
    w = w / static_cast<std::uint32_t>(binning) & ~1u;
    h = h / static_cast<std::uint32_t>(binning) & ~1u;
  }
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%s (%u%s%u)", roi.c_str(), w, times.c_str(), h);
  return buffer;
}

std::int32_t ZoneAt(float x, float y, std::int32_t columns, std::int32_t rows, std::int32_t liveWidth,
                    std::int32_t liveHeight) {
  if (columns <= 0 || rows <= 0) return -1;
  // Cells have whole-pixel sizes, as in FocusZoneRect, so that both agree on the borders. 640
  // pixels in 17 columns give cells of 37, and the 11 left over fall to the last column: x = 635
  // computes column 17 and is clamped to 16. Points outside the picture also take the nearest edge
  // zone. A picture narrower than its column count has a cell width of 0 and uses column 0.
  const float cellW = static_cast<float>(liveWidth / columns), cellH = static_cast<float>(liveHeight / rows);
  const std::int32_t column = cellW > 0 ? std::clamp(static_cast<std::int32_t>(x / cellW), 0, columns - 1) : 0;
  const std::int32_t row = cellH > 0 ? std::clamp(static_cast<std::int32_t>(y / cellH), 0, rows - 1) : 0;
  return column + row * columns;
}

std::optional<ZoneGrid> NetworkFocusZoneGrid(bool unsupported, std::int32_t maximum) {
  if (unsupported || maximum <= 2) return std::nullopt;
  // A maximum of 0x110009 gives 17 columns and 9 rows. Bits 24 to 31 are ignored, and a value
  // below 0x10000 has no columns and so no grid.
  const auto bits = static_cast<std::uint32_t>(maximum);
  const ZoneGrid grid{static_cast<std::int32_t>((bits >> 16) & 0xFF), static_cast<std::int32_t>(bits & 0xFFFF)};
  if (grid.columns == 0 || grid.rows == 0) return std::nullopt;
  return grid;
}

std::optional<ScreenRect> FocusZoneRect(std::int32_t index, std::int32_t columns, std::int32_t rows,
                                        std::int32_t liveWidth, std::int32_t liveHeight, std::int32_t numerator,
                                        std::int32_t denominator) {
  if (index < 0 || columns <= 0 || rows <= 0 || denominator == 0) return std::nullopt;
  const std::int32_t cellW = liveWidth / columns, cellH = liveHeight / rows;
  // Reverses the numbering of ZoneAt: with 17 columns, index 37 is column 3, row 2. An index past
  // the last row gives no rectangle, as can happen when a zone outlives a change of grid.
  const std::int32_t column = index % columns, row = index / columns;
  if (row >= rows) return std::nullopt;
  using settings::MulDiv;
  // Each far edge is scaled from the next cell's start, not from a scaled width, so neighbouring
  // zones share an edge at any zoom. For that zone in a 640 x 360 picture with 9 rows at zoom 2,
  // the result is (222, 160, 296, 240).
  return ScreenRect{MulDiv(cellW * column, numerator, denominator), MulDiv(cellH * row, numerator, denominator),
                    MulDiv(cellW * (column + 1), numerator, denominator),
                    MulDiv(cellH * (row + 1), numerator, denominator)};
}

// The order is clockwise from the top left corner, with corners at even indexes and edge centres
// at odd ones.
std::array<ScreenRect, 8> HandleSquares(const ScreenRect& r, std::int32_t half) {
  const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const std::pair<std::int32_t, std::int32_t> centres[8] = {{r.left, r.top},    {cx, r.top},      {r.right, r.top},
                                                            {r.right, cy},      {r.right, r.bottom}, {cx, r.bottom},
                                                            {r.left, r.bottom}, {r.left, cy}};
  std::array<ScreenRect, 8> squares{};
  for (std::size_t i = 0; i < 8; ++i)
    squares[i] = {centres[i].first - half, centres[i].second - half, centres[i].first + half,
                  centres[i].second + half};
  return squares;
}

// A rectangle wholly outside comes back reversed, not empty: 700 to 800 against a picture from 0
// to 640 gives left 700 and right 639.
ScreenRect ClipToPicture(const ScreenRect& r, const ScreenRect& picture) {
  return {std::max(r.left, picture.left), std::max(r.top, picture.top), std::min(r.right, picture.right - 1),
          std::min(r.bottom, picture.bottom - 1)};
}

// The flags word has a different meaning for each kind of source, so each case tests its own mask.
// Kind 3 looks only at the level and relies on it being 0 for families other than his.
bool HasFocusControl(const LiveSourceFacts& s) {
  switch (s.kind) {
    case 1: return s.cameraObject && (s.flags & kModelFlagFocusControl) != 0;
    case 2: return (s.flags & kNetworkFlagFocusControl) != 0;
    case 3: return s.hisLevel >= 80;
    default: return false;
  }
}

view::OverlayCameraFacts OverlayCameraOf(const LiveSourceFacts& s) {
  using view::OverlayCamera;
  view::OverlayCameraFacts facts;
  switch (s.kind) {
    case 1:
      // Without a borrowed camera object the facts keep their default camera, and the ROI line
      // below then reports no region support unless that default is something other than None.
      if (!s.cameraObject) break;
      facts.camera = OverlayCamera::Library;
      facts.libraryModelFlag10 = (s.flags & kModelFlagMono) != 0;
      break;
    case 2:
      facts.camera = OverlayCamera::Network;
      facts.networkFlag800 = (s.flags & kNetworkFlagHisType) != 0;
      break;
    case 3:
      facts.camera = s.family == kSourceFamilyVreld  ? OverlayCamera::DirectShowVreld
                     : s.family == kSourceFamilyQuib ? OverlayCamera::DirectShowQuib
                                                     : OverlayCamera::DirectShowOther;
      // The level is passed on for his cameras only and never below 0, so level rules can't apply
      // to another family.
      facts.hisLevel = s.family == kSourceFamilyHis ? std::max(s.hisLevel, 0) : 0;
      break;
    default: break;
  }
  facts.roiSupported = facts.camera != OverlayCamera::None && s.roiSupported;
  facts.hasFocusControl = HasFocusControl(s);
  return facts;
}

}  // namespace lumavist::frames
