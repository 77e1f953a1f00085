// The region-of-interest group's arithmetic: the size text of the live view's rectangle
// in binned pixels, the typed offset and size and their checks, and the rectangle a
// typed region gives in the view (pushed back inside the picture).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <wx/string.h>

namespace lumavist::camerapane {

// The view's rectangle: unbinned sensor pixels of the picture as shown.
struct RoiEdges {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Offset and size in binned pixels (the fields of the typing dialog).
struct RoiEntry {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const RoiEntry&) const = default;
};

// The quotient truncated, lowered to even (offsets) or raised to even (far edges).
std::int64_t BinnedDown(float value, std::int32_t bin);
std::int64_t BinnedUp(float value, std::int32_t bin);

// The binned width and height the size button shows.
std::pair<std::int64_t, std::int64_t> RoiShownSize(const RoiEdges& r, std::int32_t bin);
// "%u %s %u" of the shown size with the translated multiplication sign.
wxString RoiSizeText(const RoiEdges& r, std::int32_t bin, const wxString& mul);
// The dialog's starting values for a present rectangle (all zero without one).
RoiEntry InitialRoiEntry(const std::optional<RoiEdges>& r, std::int32_t bin);

// The four fields of the dialog, in the order they are checked.
enum class RoiField { X = 0, Y = 1, Width = 2, Height = 3 };
// Control ids of the fields.
inline constexpr std::array<int, 4> kRoiFieldIds = {1039, 1041, 1050, 1057};

// The outcome of OK: the values, or the field that failed and why.
struct RoiEntryCheck {
  enum class Problem { None, Even, OutOfRange, SumTooLarge } problem = Problem::None;
  RoiField field = RoiField::X;
  std::uint64_t sum = 0, maximum = 0;  // SumTooLarge: x + width (or y + height) and the limit
  RoiEntry values;
  bool Ok() const { return problem == Problem::None; }
};
// Each field must read as an unsigned number and be even, then lie in its range (offsets
// 0..maximum, sizes 8..maximum); then x + width and y + height must not pass the maxima.
RoiEntryCheck CheckRoiEntry(const std::array<wxString, 4>& texts, std::uint32_t maxWidth, std::uint32_t maxHeight);
// The box text of a failed check: "ids_even", "ids_outofrange", or
// "%s\r\n%s + %s = %u > %u" of "ids_outofrange", the offset's and the size's names;
// `text` translates a key.
wxString RoiEntryMessage(const RoiEntryCheck& check, const std::function<wxString(const char*)>& text);

// The view rectangle of typed values: offsets and sizes times the binning, pushed back
// inside the picture's full width and height (sensor pixels), never below 0.
RoiEdges PlaceTypedRoi(const RoiEntry& entry, std::int32_t bin, std::int64_t boundWidth, std::int64_t boundHeight);

// What the region dialog reads of the active live camera view: its rectangle (when
// present: the region Apply gives the camera, the rectangle the user drew made to the
// camera's steps, so its size and offset are what the camera gets), the binning, the shown picture's size (the dialog's maxima) and the picture's
// full width and height in sensor pixels (the bounds a typed region is pushed into).
struct LiveRoiView {
  std::optional<RoiEdges> rect;
  std::int32_t bin = 1;
  std::int32_t liveWidth = 0, liveHeight = 0;
  std::int64_t boundWidth = 0, boundHeight = 0;
  // The camera takes a region (set when its capture started); without it the dialog's
  // commands stay disabled and its size shows nothing.
  bool supported = false;
};

// The region dialog's way to the live window.
struct LiveRoiHost {
  // Nothing without an active live camera view.
  std::function<std::optional<LiveRoiView>()> view;
  // A new view rectangle (redrawn).
  std::function<void(const RoiEdges&)> setRect;
  // Apply (true): the view rectangle to the camera ("ids_roitosmall" when too small);
  // Maximum (false): the camera back to its full frame.
  std::function<void(bool apply)> setLiveRoi;
  // A preset: left, top, right, bottom in pixels of the current resolution and binning
  // (all zero: the full frame) to the camera.
  std::function<void(const std::array<std::int32_t, 4>& rect)> applyPreset;
  // A trigger capture runs (a camera-library camera's region then stays as it is).
  std::function<bool()> triggerCapturing;
};

}  // namespace lumavist::camerapane
