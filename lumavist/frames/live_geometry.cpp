/*
 * Works out the live picture's sizes, picks sizes from lists, converts between playback time and
 * the seek bar, and formats status texts. Image sizes start from the ROI or the full video, swap
 * sides for a quarter turn, are binned, and are zoomed last for display. Everything is computed
 * from the arguments; SetLiveRoiState alone changes the geometry it is given.
 */
#include "frames/live_geometry.h"

#include <algorithm>
#include <array>

#include <wx/filename.h>

#include "settings/mul_div.h"

namespace lumavist::frames {
namespace {

bool Exchanged(const LiveGeometry& g) { return g.rotation == 90 || g.rotation == 270; }

// A binning of 0 counts as none, which also avoids a division by zero. Binned sizes are cut down
// to an even number, so 1001 at binning 3 gives 333 and then 332; unbinned sizes may stay odd.
std::int32_t Binned(std::int32_t value, std::int32_t binning) {
  if (binning == 1 || binning == 0) return value;
  return (value / binning) & ~1;
}

std::int32_t SourceWidth(const LiveGeometry& g) { return g.roiOn ? g.roiWidth : g.video.width; }
std::int32_t SourceHeight(const LiveGeometry& g) { return g.roiOn ? g.roiHeight : g.video.height; }

// a x b / c of 64-bit values, rounded half away from zero; 0 when c is 0.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  // The 128-bit product cannot overflow. The sign of c moves to the numerator so that adding or
  // subtracting half the divisor rounds away from zero: 7 / 2 gives 4 and -7 / 2 gives -4.
  const __int128 product = static_cast<__int128>(a) * b;
  const __int128 d = c < 0 ? -static_cast<__int128>(c) : c;
  const __int128 n = c < 0 ? -product : product;
  return static_cast<std::int64_t>(n >= 0 ? (n + d / 2) / d : (n - d / 2) / d);
}

}  // namespace

std::int32_t LiveImageWidth(const LiveGeometry& g) {
  // Sides are swapped before binning: 1920 x 1080 turned by 90 degrees at binning 2 is 540 wide
  // and 960 high.
  return Binned(Exchanged(g) ? SourceHeight(g) : SourceWidth(g), g.binning);
}

std::int32_t LiveImageHeight(const LiveGeometry& g) {
  return Binned(Exchanged(g) ? SourceWidth(g) : SourceHeight(g), g.binning);
}

std::int32_t LiveDisplayWidth(const LiveGeometry& g) {
  return settings::MulDiv(LiveImageWidth(g), g.zoomNumerator, g.zoomDenominator);
}

std::int32_t LiveDisplayHeight(const LiveGeometry& g) {
  return settings::MulDiv(LiveImageHeight(g), g.zoomNumerator, g.zoomDenominator);
}

void SetLiveRoiState(LiveGeometry& g, std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y) {
  // A rectangle that covers the whole video from the origin counts as no ROI, so g.video must hold
  // the current size before this call.
  g.roiOn = width != g.video.width || height != g.video.height || x != 0 || y != 0;
  if (g.roiOn) {
    g.roiX = x;
    g.roiY = y;
    g.roiWidth = width;
    g.roiHeight = height;
  } else {
    // Cleared so that no old rectangle stays behind while the ROI is off.
    g.roiX = g.roiY = g.roiWidth = g.roiHeight = 0;
  }
}

LiveSize LargestSize(const std::vector<LiveSize>& sizes) {
  LiveSize best;
  std::int32_t bestArea = 0;
  for (const LiveSize& s : sizes) {
    // The area as a 32-bit product, as the sizes are compared.
    const auto area = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.width) * static_cast<std::uint32_t>(s.height));
    // The first of several equal areas wins. An empty list returns the default LiveSize.
    if (area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  return best;
}

// Unlike LargestSize, one longer side is enough to replace the size taken so far, so list order
// matters: 3000 x 3500 replaces an earlier 4000 x 3000.
LiveSize StillFullSize(const std::vector<LiveSize>& sizes) {
  LiveSize taken;
  for (const LiveSize& s : sizes)
    if (s.width > taken.width || s.height > taken.height) taken = s;
  return taken;
}

std::int32_t ClampBufferCount(std::int32_t value) { return std::clamp(value, 2, 1024); }

wxString LiveStatusText(const wxString& rateLabel, const wxString& rate, const wxString& frameLabel,
                        const wxString& frames) {
  if (rate.empty() || frames.empty()) return {};
  return wxString::Format("%s: %s; %s: %s", rateLabel, rate, frameLabel, frames);
}

wxString LiveSizeText(const LiveGeometry& g, bool session, const wxString& mul) {
  if (!session) return {};
  // Negative sizes become 0 first, since the unsigned cast would show them as huge numbers.
  return wxString::Format("%u %s %u", static_cast<unsigned>(std::max(LiveImageWidth(g), 0)), mul,
                          static_cast<unsigned>(std::max(LiveImageHeight(g), 0)));
}

wxString LiveResolutionText(const LiveResolutionFacts& f, const wxString& pixelLabel, const wxString& naLabel) {
  if (!f.known) return wxString::Format("%s: %s", pixelLabel, naLabel);
  // Without a positive unit ratio the value is given per metre and not divided; written this way,
  // the test also catches NaN.
  if (!(f.unitRatio > 0))
    return wxString::Format("%s: %.2f %s/m", f.magnification, f.resolution, f.pixelAbbreviation);
  // Only the decimals shape the format; names and abbreviations are arguments.
  return wxString::Format("%s: %.*f %s/%s", f.magnification, static_cast<int>(std::min(f.decimals, 6u)),
                          f.resolution / f.unitRatio, f.pixelAbbreviation, f.unitAbbreviation);
}

wxString PlaybackPositionText(std::int64_t position, std::int64_t duration) {
  if (duration == 0) return {};
  const auto hms = [](std::int64_t units) {
    // Times count 100 ns units, and part seconds are dropped: 36610000000 units are 3661 seconds,
    // shown as 1:01:01.
    const std::int64_t seconds = units / 10000000;
    return std::array<int, 3>{static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                              static_cast<int>(seconds % 60)};
  };
  const auto p = hms(position), d = hms(duration);
  return wxString::Format("%d:%02d:%02d/%d:%02d:%02d", p[0], p[1], p[2], d[0], d[1], d[2]);
}

wxString TemperatureText(std::int16_t tenths, bool celsius, const wxString& celsiusUnit,
                         const wxString& fahrenheitUnit) {
  const double c = tenths / 10.0;
  if (celsius) return wxString::Format("%.1f%s", c, celsiusUnit);
  // A reading of 253 tenths is 25.3 Celsius, or 77.5 Fahrenheit after rounding.
  return wxString::Format("%.1f%s", c * 1.8 + 32, fahrenheitUnit);
}

std::int32_t SeekBarPosition(SeekScroll scroll, std::int32_t position, std::int32_t thumb) {
  std::int32_t p = position;
  switch (scroll) {
    case SeekScroll::LineLeft: p -= 1; break;
    case SeekScroll::LineRight: p += 1; break;
    case SeekScroll::PageLeft: p -= 10; break;
    case SeekScroll::PageRight: p += 10; break;
    case SeekScroll::Thumb: p = thumb; break;
    case SeekScroll::Top: p = 0; break;
    case SeekScroll::Bottom: p = 100; break;
  }
  // Steps may overshoot before this: a page right from 98 reaches 108 and ends at 100.
  return std::clamp(p, 0, 100);
}

std::int64_t SeekPositionToTime(std::int32_t position, std::int64_t duration) {
  return MulDiv64(duration, position, 100);
}

std::int32_t TimeToSeekPosition(std::int64_t time, std::int64_t duration) {
  // An unknown or empty duration puts the bar at its start.
  if (duration <= 0) return 0;
  // Rounding to the nearest percent means 995 of 1000 already shows 100; times outside the
  // duration are held at the ends.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(MulDiv64(time, 100, duration), 0, 100));
}

wxString LiveDisplayName(const wxString& name, bool videoFile) {
  // Only a video file's name is parsed as a path; a camera name containing a slash must stay
  // whole.
  if (!videoFile) return name;
  return wxFileName(name).GetFullName();
}

}  // namespace lumavist::frames
