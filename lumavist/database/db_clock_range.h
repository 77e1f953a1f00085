// The capture-time range a database window offers, and how it follows the clock. A new
// window shows today, from its first to its last second. Left as offered, the range
// follows the clock: once the day has changed its end moves to the end of the new day and
// its start stays, so the records of a night that goes past midnight stay in view. A range
// the user set, or one restored from an earlier window, stays as it is.
#pragma once

#include <optional>
#include <utility>

#include <wx/datetime.h>

namespace lumavist::database {

using DbDateRange = std::pair<wxDateTime, wxDateTime>;

// The last second of the day of `when` (local time).
wxDateTime DbEndOfDay(const wxDateTime& when);

class DbClockRange {
 public:
  explicit DbClockRange(const wxDateTime& now);
  const DbDateRange& Offered() const { return offered_; }
  bool Follows() const { return follows_; }
  // The range was set by other hands (restored or given by the program): it stays.
  void Keep() { follows_ = false; }
  // `shown`: the range the window shows. The end it takes when it shows the offered range
  // and the day of `now` ends later; nothing otherwise. A shown range other than the
  // offered one (to the second) was the user's: from then on the range stays.
  std::optional<wxDateTime> Follow(const DbDateRange& shown, const wxDateTime& now);
  // Milliseconds until the clock is looked at again: just past the next midnight, at most a
  // minute, so a clock set anew or a machine woken from sleep is caught up within a minute.
  static int MsToNextLook(const wxDateTime& now);

 private:
  DbDateRange offered_;
  bool follows_ = true;
};

}  // namespace lumavist::database
