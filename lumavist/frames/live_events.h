// What the live window does with a camera event of the capture engine (message 1128),
// and the texts of its timers: the triggered-run status text and the temperature.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "capture/trigger_state.h"

namespace lumavist::frames {

// The camera-pane group an event refreshes (when that group is open).
enum class PaneGroup : std::int32_t {
  None = 0,
  ColourTemperature,  // 2: temperature and tint
  WhiteBalance,       // 6
  FlatField,          // 9
  DarkField,          // 10
  FrameRate,          // 11: the precise frame-rate group, else the frame-rate group
  HistogramRange,     // 12: the live histogram's level range
  FixedPatternNoise,  // 15
  CameraParameter,    // 132 and every network-camera event: the pane's parameter refresh
};

struct CameraEventPlan {
  bool stop = false;              // ravek_stop with stopCode
  std::int32_t stopCode = 0;
  bool stopTimeLapse = false;     // a running time-lapse ends first
  bool stopExposureCountdown = false;
  bool repaint = false;           // the active live view is drawn again
  bool defaultsRestored = false;  // sizes and ratios are read again
  bool triggerFailed = false;     // the trigger group is told of a failed trigger
  PaneGroup pane = PaneGroup::None;
};

// The camera kinds of the engine (RAVEK_KIND_*) that the table tells apart.
inline constexpr std::int32_t kCameraKindLibrary = 1, kCameraKindNetwork = 2;

// The event table: by the source's kind, the event code (wParam, signed) and the trigger mode.
CameraEventPlan PlanCameraEvent(std::int32_t cameraKind, std::intptr_t code, capture::TriggerMode mode);

// Pane 173 while a counted run of triggers goes: "<sw|hw>: counted/expected; rate; frame",
// or "counted/expected" with the prefix alone when the engine gives no texts. Empty when
// no such run goes.
struct TriggerTexts {
  wxString hardware, software;  // "ids_hw", "ids_sw"
  wxString rateLabel, frameLabel;
};
wxString TriggerStatusText(const capture::TriggerState& s, std::uint32_t counted, const TriggerTexts& texts,
                           const wxString& rate, const wxString& frames);

// Batch recording: recordings repeated a number of times at an interval.
struct BatchRecording {
  bool on = false;
  std::uint32_t done = 0, total = 0;
  std::uint32_t intervalSeconds = 0;
};
// A recording stopped (message 1126 with wParam 1, the engine no longer capturing): while
// batch recording is on, the repetition is counted; below the total the answer is the
// delay in milliseconds before the next one (timer 66), at the total the batch ends (0).
std::uint32_t OnRecordingStopped(BatchRecording& b, bool stopped, bool capturing);

// The grey-calibration label: "Gray (Mean: m; Sum: s; Std: d)" with the sum (bit 0 of
// `flags`) and the deviation (bit 1) when asked for.
struct GreyTexts {
  wxString label, mean, sum, deviation;  // "ids_toolbargray", "ids_mean", "ids_sum", "ids_sstd"
};
wxString GreyCalibrationText(const GreyTexts& t, std::uint64_t sum, double mean, double deviation, std::int32_t flags);

}  // namespace lumavist::frames
