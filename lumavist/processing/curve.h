// Tone curves: up to four curves (master, red, green, blue) shaped by control points or
// drawn freehand in a 256 x 256 field; the interpolating cubic B-spline that turns points
// into a 256-entry table; the kernel that applies the tables; the editor's point and
// stroke rules; and the Curve command that previews and commits them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "image/packed_dib.h"
#include "processing/image_commands.h"

namespace lumavist::processing {

struct CurvePoint {
  std::int32_t x = 0, y = 0;  // input level, output level
  bool operator==(const CurvePoint&) const = default;
};
using ToneTable = std::array<std::int32_t, 256>;
using ToneTables = std::array<ToneTable, 4>;  // master, red, green, blue

// The traced spline as a chain of integer pixels (at most 16,384).
inline constexpr std::size_t kMaxChainPixels = 16384;
enum class TraceResult { Ok = 0, ChainFull = 1, Unsolvable = 2 };
struct ChainPixel {
  std::int32_t x = 0, y = 0;
  bool operator==(const ChainPixel&) const = default;
};
TraceResult TraceCurve(const std::vector<std::array<double, 2>>& points, std::vector<ChainPixel>& chain);

// The table of one channel's points in screen orientation (0 at the top): the points are
// mirrored, traced, and one value per level read off the chain. None when the trace fails.
std::optional<ToneTable> BuildChannelTable(const std::vector<CurvePoint>& points);

// Every sample through the tables: palette entries of 1- and 4-bit images and the grey
// palette of 8-bit ones through the master table; colour palettes and 24-bit pixels through
// the master, then each channel through its own. Other depths are left. False only for a
// malformed image.
bool DibApplyCurve(image::PackedDib& image, const ToneTables& tables);

// What the curve dialog edits.
struct CurveData {
  bool grey = false;     // a grey image: edits stay on the master curve
  bool grid = true;
  std::int32_t mode = 0;  // 0 points, 1 freehand
  std::int32_t channel = 0;
  ToneTables freehand{};
  std::array<std::vector<CurvePoint>, 4> points;
  ToneTables tables{};  // point mode, final orientation
  CurveData();
  // The tables of the current mode.
  const ToneTables& Current() const { return mode == 1 ? freehand : tables; }
};
ToneTable IdentityTable();

// The editor's rules on the data, in levels (y as the output level, 0 at the bottom).
class CurveEditor {
 public:
  explicit CurveEditor(CurveData& data) : data_(data) {}
  CurveData& data() { return data_; }
  std::int32_t selected() const { return selected_; }

  // Point mode: a press hits a point within 4 levels (selecting it when y is within 4
  // too), or moves an end point left of the first or right of the last, or inserts a point.
  void Press(std::int32_t x, std::int32_t y);
  // A drag of the selected point (clamped, held between its neighbours; within 8 levels of
  // another point it is deleted instead, unless only two points are left). Freehand mode:
  // the stroke paints the table from the last position.
  void Drag(std::int32_t x, std::int32_t y);
  // The end of a press: true when the edit is finished and the tables should be previewed.
  bool Release();
  // A right click deletes the point it hits (at least three points). True when it did.
  bool RightClick(std::int32_t x, std::int32_t y);
  // Point mode: every channel back to (0, 0)-(255, 255); freehand: every table the identity.
  void Reset();
  // The point-mode tables of all four channels in final orientation; false at the first
  // channel whose trace fails. Freehand mode: nothing to do.
  bool BuildTables();

 private:
  std::vector<CurvePoint>& Points() { return data_.points[static_cast<std::size_t>(data_.channel)]; }
  std::int32_t HitTest(std::int32_t x, std::int32_t y) const;
  bool DeleteSelected();

  CurveData& data_;
  std::int32_t selected_ = -1;
  std::int32_t lastX_ = 0, lastY_ = 0;  // freehand, y in screen orientation
  bool pressed_ = false;
};

// One run of the Curve dialog on the view's image: previews and Apply start from the copy
// taken when the command began.
class CurveSession {
 public:
  CurveSession(CommandTarget& target, std::function<void()> redraw);
  CurveData& data() { return data_; }
  bool HasCopy() const { return static_cast<bool>(copy_); }
  // The copy back into the image, the current tables applied, a redraw.
  void Preview();
  // Preview, then one undo entry "ids_pdcurve"; the dialog stays open.
  void Apply();
  bool Committed() const { return committed_; }

 private:
  friend bool RunCurveCommand(CommandTarget&, const std::function<void()>&,
                              const std::function<bool(CurveSession&)>&);
  CommandTarget& target_;
  std::function<void()> redraw_;
  image::PackedDib copy_;
  CurveData data_;
  bool committed_ = false;
};

// The Curve command: accept rule, KeepOriginalImage, the dialog (`runDialog`, true for OK).
// OK: the final tables on the copy, one entry "ids_pdcurve", changed. Cancel: the history's
// current image back (the opened one, or the last Apply's) and a redraw. True when
// anything was committed (a Cancel after an Apply too).
bool RunCurveCommand(CommandTarget& target, const std::function<void()>& redraw,
                     const std::function<bool(CurveSession&)>& runDialog);

}  // namespace lumavist::processing
