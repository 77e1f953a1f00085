// The database window's offered date range over a change of day: its end follows the clock
// while it is shown as offered, and stays once the user or the program set another.
#include "database/db_clock_range.h"

#include <gtest/gtest.h>

namespace lumavist::database {
namespace {

wxDateTime At(int day, int hour, int minute, int second) {
  return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), wxDateTime::Dec, 2026,
                    static_cast<wxDateTime::wxDateTime_t>(hour), static_cast<wxDateTime::wxDateTime_t>(minute),
                    static_cast<wxDateTime::wxDateTime_t>(second));
}

std::string Text(const std::optional<wxDateTime>& t) {
  return t ? t->FormatISOCombined(' ').utf8_string() : std::string("nothing");
}

TEST(DbClockRange, TheOfferedRangeFollowsTheClockAcrossMidnight) {
  DbClockRange range(At(18, 22, 15, 3));
  ASSERT_EQ(range.Offered().first, At(18, 0, 0, 0));
  ASSERT_EQ(range.Offered().second, At(18, 23, 59, 59));
  // The clock's readings in turn, each looked at with the range shown as offered.
  const struct {
    wxDateTime now;
    const char* end;  // the end taken, or "nothing"
  } looks[] = {
      {At(18, 23, 59, 59), "nothing"},               // still the first day
      {At(19, 0, 0, 0), "2026-12-19 23:59:59"},      // the new day
      {At(19, 0, 30, 0), "nothing"},                 // looked at again that day
      {At(18, 23, 0, 0), "nothing"},                 // a clock set back keeps the range
      {At(21, 3, 0, 0), "2026-12-21 23:59:59"},      // two days on (a machine that slept)
  };
  for (const auto& look : looks) {
    EXPECT_EQ(Text(range.Follow(range.Offered(), look.now)), look.end) << look.now.FormatISOCombined(' ');
    EXPECT_EQ(range.Offered().first, At(18, 0, 0, 0)) << "the start stays";
  }
  EXPECT_TRUE(range.Follows());
}

TEST(DbClockRange, ARangeSetByTheUserOrTheProgramStays) {
  // The user moved one end (by a second at least): that range is theirs from then on, even
  // when the pickers show the offered one again later.
  for (const DbDateRange& typed : {DbDateRange{At(17, 0, 0, 0), At(18, 23, 59, 59)},
                                   DbDateRange{At(18, 0, 0, 0), At(18, 23, 59, 58)},
                                   DbDateRange{wxDateTime(), At(18, 23, 59, 59)}}) {
    DbClockRange range(At(18, 8, 0, 0));
    const DbDateRange offered = range.Offered();
    EXPECT_EQ(Text(range.Follow(typed, At(19, 0, 0, 1))), "nothing");
    EXPECT_FALSE(range.Follows());
    EXPECT_EQ(Text(range.Follow(offered, At(20, 0, 0, 1))), "nothing");
  }
  // A range restored from the last window.
  DbClockRange restored(At(18, 8, 0, 0));
  restored.Keep();
  EXPECT_EQ(Text(restored.Follow(restored.Offered(), At(19, 0, 0, 1))), "nothing");
  EXPECT_FALSE(restored.Follows());
}

TEST(DbClockRange, TheClockIsLookedAtJustPastMidnightAndAtLeastEveryMinute) {
  EXPECT_EQ(DbClockRange::MsToNextLook(At(18, 23, 59, 50)), 10'500);
  EXPECT_EQ(DbClockRange::MsToNextLook(At(18, 23, 59, 0)), 60'000);
  EXPECT_EQ(DbClockRange::MsToNextLook(At(18, 12, 0, 0)), 60'000);
  EXPECT_EQ(DbClockRange::MsToNextLook(At(18, 23, 59, 59).SetMillisecond(900)), 600);
}

}  // namespace
}  // namespace lumavist::database
