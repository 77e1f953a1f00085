// The live window's long-exposure countdown: which exposure it counts, since when, and the
// status-bar text and percentage it shows at a moment. Exposures are in tenths of a second.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

namespace lumavist::frames {

enum class CountdownMode : std::int32_t {
  Stopped = 0,
  Single = 1,     // one exposure, counted again from each new frame
  Triggered = 2,  // restarted by the trigger group for each triggered frame
  Delay = 3,      // the delay before a trigger-sequence step
};

struct ExposureCountdown {
  CountdownMode mode = CountdownMode::Stopped;
  std::uint32_t repeat = 0;  // exposures summed into one frame
  std::uint32_t tenths = 0;  // one exposure
  std::uint64_t startMs = 0;
  // Shown only from 3.0 s (exposure x repeat count) on.
  bool Long() const { return std::uint64_t{tenths} * repeat >= kShortestShownTenths; }
  static constexpr std::uint64_t kShortestShownTenths = 30;
};

// `elapsed` of `total` tenths in the form the total's length asks for (h:mm:ss.t down to
// s.t); with a repeat count above 1 the total reads "(<total> <mul> <repeat>)".
wxString CountdownTimeText(std::uint32_t elapsed, std::uint32_t total, std::uint32_t repeat, const wxString& mul);

struct CountdownShown {
  wxString text;  // "<label>: <percent>%; <time text>"
  int percent = 0;
};
// What the status bar shows at `nowMs`; none for a countdown too short to show. `label` is
// the exposure's (or, in Delay mode, the delay's) caption.
std::optional<CountdownShown> DescribeCountdown(const ExposureCountdown& countdown, std::uint64_t nowMs,
                                                const wxString& label, const wxString& mul);

}  // namespace lumavist::frames
