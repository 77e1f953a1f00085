#include "database/db_clock_range.h"

#include <algorithm>

namespace lumavist::database {
namespace {

constexpr int kLookAtMost = 60 * 1000;
// Past midnight by this much, so the timer's look finds the new day even when it fires a
// little early.
constexpr int kPastMidnight = 500;

bool SameSecond(const wxDateTime& a, const wxDateTime& b) {
  return a.IsValid() && b.IsValid() && a.GetTicks() == b.GetTicks();
}

}  // namespace

wxDateTime DbEndOfDay(const wxDateTime& when) {
  return wxDateTime(when).ResetTime().SetHour(23).SetMinute(59).SetSecond(59);
}

DbClockRange::DbClockRange(const wxDateTime& now) : offered_(wxDateTime(now).ResetTime(), DbEndOfDay(now)) {}

std::optional<wxDateTime> DbClockRange::Follow(const DbDateRange& shown, const wxDateTime& now) {
  if (!follows_) return std::nullopt;
  if (!SameSecond(shown.first, offered_.first) || !SameSecond(shown.second, offered_.second)) {
    follows_ = false;
    return std::nullopt;
  }
  const wxDateTime end = DbEndOfDay(now);
  // A clock set back keeps the range as it is.
  if (!end.IsValid() || !end.IsLaterThan(offered_.second)) return std::nullopt;
  offered_.second = end;
  return end;
}

int DbClockRange::MsToNextLook(const wxDateTime& now) {
  // Midnight by the calendar: a day of a clock change is 23 or 25 hours long.
  const wxDateTime midnight = wxDateTime(now).ResetTime() + wxDateSpan::Day();
  const wxLongLong left = (midnight - now).GetMilliseconds() + kPastMidnight;
  return static_cast<int>(std::clamp<long long>(left.GetValue(), kPastMidnight, kLookAtMost));
}

}  // namespace lumavist::database
