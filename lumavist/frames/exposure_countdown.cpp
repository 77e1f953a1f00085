/*
 * Turns a start time and a clock reading into the countdown's caption: DescribeCountdown works out
 * the tenths elapsed and the percentage, and CountdownTimeText builds the time part from two
 * TimeOf results.
 */
#include "frames/exposure_countdown.h"

#include <algorithm>

namespace lumavist::frames {

namespace {

// One time in the form chosen by the total's whole seconds.
wxString TimeOf(std::uint32_t tenths, std::uint32_t totalSeconds) {
  const std::uint32_t s = tenths / 10, t = tenths % 10;
  if (totalSeconds >= 3600) return wxString::Format("%u:%02u:%02u.%u", s / 3600, s / 60 % 60, s % 60, t);
  if (totalSeconds >= 600) return wxString::Format("%02u:%02u.%u", s / 60, s % 60, t);
  if (totalSeconds >= 60) return wxString::Format("%u:%02u.%u", s / 60, s % 60, t);
  if (totalSeconds >= 10) return wxString::Format("%02u.%u", s, t);
  return wxString::Format("%u.%u", s, t);
}

}  // namespace

wxString CountdownTimeText(std::uint32_t elapsed, std::uint32_t total, std::uint32_t repeat, const wxString& mul) {
  // Both times take the form chosen by the total, so they line up: 50 of 6050 tenths gives 605
  // seconds and reads "00:05.0 / 10:05.0".
  const std::uint32_t seconds = total / 10;
  const wxString done = TimeOf(elapsed, seconds), whole = TimeOf(total, seconds);
  if (repeat > 1) return wxString::Format("%s / (%s %s %u)", done, whole, mul, repeat);
  return done + " / " + whole;
}

std::optional<CountdownShown> DescribeCountdown(const ExposureCountdown& countdown, std::uint64_t nowMs,
                                                const wxString& label, const wxString& mul) {
  if (!countdown.Long()) return std::nullopt;
  const std::uint64_t total = countdown.tenths;
  // A clock reading before the start counts as zero, since the unsigned difference would wrap to a
  // huge value.
  const std::uint64_t passed = nowMs >= countdown.startMs ? (nowMs - countdown.startMs) / 100 : 0;
  const auto elapsed = static_cast<std::uint32_t>(std::min(passed, total));
  CountdownShown shown;
  // Long() has ruled out a zero exposure or repeat count, so the divisor is at least 30.
  shown.percent = static_cast<int>(std::uint64_t{elapsed} * 100 / (total * countdown.repeat));
  shown.text = wxString::Format("%s: %d%%; %s", label, shown.percent,
                                CountdownTimeText(elapsed, countdown.tenths, countdown.repeat, mul));
  return shown;
}

}  // namespace lumavist::frames
