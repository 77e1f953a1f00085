// The live picture's geometry (one record, owned by the active live frame) and the sizes
// every live calculation derives from it, with the texts the live frame shows in the
// status bar. Plain logic: the frame fills the record from the capture engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

namespace lumavist::frames {

struct LiveSize {
  std::int32_t width = 0, height = 0;
  bool operator==(const LiveSize&) const = default;
};

struct LiveGeometry {
  LiveSize full;   // largest picture of the source
  LiveSize video;  // the live picture
  std::int32_t ratioNumerator = 0, ratioDenominator = 0;
  bool roiOn = false;
  std::int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
  LiveSize stillFull, still;
  std::int32_t stillRatioNumerator = 0, stillRatioDenominator = 0;
  std::int32_t zoomDenominator = 1, zoomNumerator = 1;
  double resolution = 0;   // pixels per metre; 0 uncalibrated
  std::int32_t binning = 1;  // the camera's
  std::int32_t binX = 1, binY = 1;  // software binning
  std::int32_t rotation = 0;  // 0, 90, 180 or 270
};

// The shown picture: the ROI (or the video) size, axes exchanged for rotation 90 or 270,
// divided by the binning and rounded down to even when binning is not 1.
std::int32_t LiveImageWidth(const LiveGeometry& g);
std::int32_t LiveImageHeight(const LiveGeometry& g);
// The shown picture at the zoom (MulDiv).
std::int32_t LiveDisplayWidth(const LiveGeometry& g);
std::int32_t LiveDisplayHeight(const LiveGeometry& g);

// ROI is on when the rectangle is not the whole video picture; off clears its values.
void SetLiveRoiState(LiveGeometry& g, std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y);

// The full size from a source's sizes: the largest area (32-bit product), the first of
// equal ones; 0 x 0 for none.
LiveSize LargestSize(const std::vector<LiveSize>& sizes);
// The still full size: walking the sizes from 0 x 0, one wider or taller (signed) than
// the one taken so far is taken.
LiveSize StillFullSize(const std::vector<LiveSize>& sizes);

// The engine's buffer counts as the settings give them, kept within 2..1024.
std::int32_t ClampBufferCount(std::int32_t value);

// Status pane 173: "<rate label>: <rate>; <frame label>: <frames>", or empty when the
// engine gave either text empty.
wxString LiveStatusText(const wxString& rateLabel, const wxString& rate, const wxString& frameLabel,
                        const wxString& frames);
// Status pane 147 of a live window: the shown picture as "<width> <mul> <height>"; empty
// without a session.
wxString LiveSizeText(const LiveGeometry& g, bool session, const wxString& mul);
// Status pane 31262 of a live window: the current magnification's resolution. In pixels a
// metre (with the pixel unit, ratio not above 0) or in pixels a current unit with the unit
// table's decimals; the abbreviations, which the user edits, go in as text. Without a
// resolution "<pixel>: <n/a>".
struct LiveResolutionFacts {
  bool known = false;       // a current magnification gives a resolution
  double resolution = 0;    // pixels a metre
  wxString magnification;   // its name
  double unitRatio = 0;     // current unit, units a metre
  std::uint32_t decimals = 2;
  wxString pixelAbbreviation, unitAbbreviation;
};
wxString LiveResolutionText(const LiveResolutionFacts& f, const wxString& pixelLabel, const wxString& naLabel);
// Status pane 31261 of a video file: position and duration (100-ns units) as
// "h:mm:ss/h:mm:ss"; empty without a duration.
wxString PlaybackPositionText(std::int64_t position, std::int64_t duration);
// Status pane 31260: tenths of a degree Celsius as "%.1f" with the unit, in Fahrenheit
// when Celsius display is off.
wxString TemperatureText(std::int16_t tenths, bool celsius, const wxString& celsiusUnit,
                         const wxString& fahrenheitUnit);

// The seek bar (0..100) after a scroll: line ±1, page ±10, thumb to `thumb`, top 0,
// bottom 100.
enum class SeekScroll { LineLeft, LineRight, PageLeft, PageRight, Thumb, Top, Bottom };
std::int32_t SeekBarPosition(SeekScroll scroll, std::int32_t position, std::int32_t thumb);
// The playback position of a seek-bar position (MulDiv of the duration), and back.
std::int64_t SeekPositionToTime(std::int32_t position, std::int64_t duration);
std::int32_t TimeToSeekPosition(std::int64_t time, std::int64_t duration);

// The frame's display name of an entry: a video file's file-name part, else the name.
wxString LiveDisplayName(const wxString& name, bool videoFile);

}  // namespace lumavist::frames
